// instlink: Programs folder and shortcut files (see instlink.h).
//
// The target system makes shell links through COM; here lib/host writes the
// .lnk file in the published Shell Link format, so there is no COM start that
// could fail.
//
// Decisions of our own:
// - A title that is not a plain file name is refused: the title comes from
//   the CD, and "..\..\x" would put the link outside its folder.
// - Texts that do not fit the link record are refused, not cut.
// - The desktop entry follows the link, never the other way round: a link
//   that cannot be written makes no entry. An entry is logged only once it
//   and its icons are all written; a line that would not fit the log removes
//   them again, so the log names everything the menu holds of the product.
// - Icon files are read up to 1 MB; an icon that does not decode is passed
//   over for the next source. Of each size the theme knows, the image with
//   the most colours is written; other sizes are left out.
// - The launcher's archive is opened beside install.dat for the time of the
//   read, and the current archive is selected again afterwards. Its icon is
//   named by the CD but read only as a member of that archive.
#include "install/instlink.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "autoplay/icon.h"
#include "install/instutil.h"
#include "install/settings.h"
#include "install/uninst.h"
#include "lib/db/db.h"
#include "lib/host/desktop.h"
#include "lib/host/host.h"
#include "lib/host/registry.h"
#include "lib/host/shortcut.h"

namespace {

bool plainFileName(const char* name) {
    if (!name[0] || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
    for (const char* p = name; *p; p++)
        if (static_cast<unsigned char>(*p) < 32 || strchr("\\/:*?\"<>|", *p)) return false;
    return true;
}

bool copyText(char (&field)[HOST_LNK_TEXT], const char* text) {
    size_t n = strlen(text);
    if (n >= sizeof field) return false;
    memcpy(field, text, n + 1);
    return true;
}

// ---- Desktop entries --------------------------------------------------------

constexpr long kMaxIconFile = 1l << 20;

// folder is the Programs folder or lies inside it.
bool inProgramsFolder(const char* folder) {
    char programs[INST_PATH_LEN];
    if (!folder || !GetProgramsDirectory(programs, sizeof programs)) return false;
    size_t n = strlen(programs);
    while (n > 0 && host_is_sep(programs[n - 1])) n--;
    size_t f = strlen(folder);
    return n > 0 && f >= n && host_ieq_n(folder, programs, n) && (f == n || host_is_sep(folder[n]));
}

bool desktopWanted() {
    if (!host_desktop_enabled() || !uninstIsOpen()) return false;
    int on = 1;
    if (settingsInitialized && !cfgGetValue(&settings, "Shortcuts", "Desktop", &on)) on = 1;
    return on != 0;
}

const char* scriptText(const char* section, const char* key) {
    char* value = nullptr;
    if (!settingsInitialized || !cfgGetString(&settings, section, key, &value) || !value) return "";
    return value;
}

// A plain file (DOS path) whole, up to kMaxIconFile bytes.
bool readFileBytes(const char* dos, std::vector<uint8_t>& out) {
    FILE* f = host_fopen(dos, "rb");
    if (!f) return false;
    out.clear();
    uint8_t block[4096];
    size_t got;
    bool ok = true;
    while ((got = fread(block, 1, sizeof block, f)) > 0) {
        out.insert(out.end(), block, block + got);
        if (out.size() > size_t(kMaxIconFile)) {
            ok = false;
            break;
        }
    }
    if (ferror(f)) ok = false;
    fclose(f);
    return ok && !out.empty();
}

// The program's own icon: the target's name with the extension .ICO.
bool programIcon(const char* target, std::vector<uint8_t>& out) {
    char name[INST_PATH_LEN];
    snprintf(name, sizeof name, "%s", target);
    char* dot = strrchr(name, '.');
    char* sep = strrchr(name, '\\');
    if (dot && (!sep || dot > sep)) *dot = '\0';
    size_t n = strlen(name);
    if (n + 5 > sizeof name) return false;
    memcpy(name + n, ".ICO", 5);
    return readFileBytes(name, out);
}

// The launcher's icon: [General] Icon of AUTORUN.INI, a member of
// AUTORUN.DAT in the installer's folder.
bool launcherIcon(std::vector<uint8_t>& out) {
    char archive[INST_PATH_LEN];
    if (!joinPath(archive, sizeof archive, sourcePath, "AUTORUN.DAT") || !host_exists(archive))
        return false;
    int previous = db_current();
    int handle = db_init(archive, nullptr, nullptr);
    if (handle < 0) return false;
    db_select(handle);
    bool ok = false;
    Config cfg;
    if (cfgInit(&cfg, 10)) {
        char* icon = nullptr;
        if (cfgLoad(&cfg, "AUTORUN.INI", 1) && cfgGetString(&cfg, "General", "Icon", &icon) &&
            icon && *icon) {
            if (db_file* f = db_fopen(icon, "rb")) {
                long length = db_filelength(f);
                if (length > 0 && length <= kMaxIconFile) {
                    out.resize(size_t(length));
                    ok = db_fread(out.data(), 1, out.size(), f) == out.size();
                }
                db_fclose(f);
            }
        }
        cfgExit(&cfg);
    }
    if (previous >= 0) db_select(previous);
    db_close(handle);
    return ok;
}

// The images to write: per size the theme knows, the one with most colours.
std::vector<const ico_image*> iconImages(const ico_file& ico) {
    std::vector<const ico_image*> chosen;
    for (const ico_image& im : ico.images) {
        if (im.width != im.height || !host_desktop_icon_size_ok(im.width) ||
            im.pixels.pixels.size() != size_t(im.width) * size_t(im.height))
            continue;
        bool placed = false;
        for (const ico_image*& c : chosen) {
            if (c->width != im.width) continue;
            if (im.bits > c->bits) c = &im;
            placed = true;
        }
        if (!placed) chosen.push_back(&im);
    }
    return chosen;
}

bool fitsLog(const char* keyword, const char* path) {
    return strlen(keyword) + 1 + strlen(path) < UNINST_ENTRY_SIZE;
}

// The desktop entry (and icons) of one Start-menu shortcut; see instlink.h.
void addDesktopEntry(const char* title, const char* target, const char* workdir) {
    int kind = host_desktop_target_kind(target);
    if (kind < 0) return;
    char id[256];
    const char* product = scriptText("Registry Settings", "Title");
    if (host_desktop_id(scriptText("Registry Settings", "Company"), product, title,
                        workdir ? workdir : target, id, sizeof id) < 0)
        return;

    std::vector<uint8_t> bytes;
    ico_file ico;
    bool haveIcon =
        (programIcon(target, bytes) && icoDecode(bytes.data(), bytes.size(), &ico) == ICO_OK) ||
        (kind == HOST_DESKTOP_PROGRAM && launcherIcon(bytes) &&
         icoDecode(bytes.data(), bytes.size(), &ico) == ICO_OK);
    std::vector<std::string> icons;
    bool ok = true;
    if (haveIcon) {
        for (const ico_image* im : iconImages(ico)) {
            char path[HOST_PATH_MAX];
            if (host_desktop_write_icon(id, im->width, im->pixels.pixels.data(), path,
                                        sizeof path) != HOST_OK) {
                ok = false;
                break;
            }
            icons.emplace_back(path);
            ok = fitsLog(UNINST_DESKTOP_ICON, path);
            if (!ok) break;
        }
    }
    HostDesktopEntry entry{title, target, workdir, icons.empty() ? nullptr : id, product};
    char path[HOST_PATH_MAX] = "";
    if (ok) ok = host_desktop_write_entry(id, &entry, path, sizeof path) == HOST_OK;
    if (ok && !fitsLog(UNINST_DESKTOP_ENTRY, path)) {
        host_desktop_remove(path);
        ok = false;
    }
    if (!ok) {
        instDebugPrintf("%s: no desktop entry\n", title);
        for (const std::string& icon : icons) host_desktop_remove(icon.c_str());
        return;
    }
    for (const std::string& icon : icons)
        uninstLogEntry("%s %s", UNINST_DESKTOP_ICON, icon.c_str());
    uninstLogEntry("%s %s", UNINST_DESKTOP_ENTRY, path);
    host_desktop_refresh();
}

// Reads one log line of at most size - 1 characters without its line end:
// 1, 0 at the end, -1 for a longer line (skipped whole).
int readLogLine(FILE* f, char* buf, size_t size) {
    if (!fgets(buf, static_cast<int>(size), f)) return 0;
    size_t n = strlen(buf);
    if ((n == 0 || buf[n - 1] != '\n') && !feof(f)) {
        int c;
        while ((c = fgetc(f)) != EOF && c != '\n') {
        }
        return -1;
    }
    while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) buf[--n] = '\0';
    return 1;
}

} // namespace

int GetProgramsDirectory(char* buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    buffer[0] = '\0';
    HostRegKey* key = nullptr;
    if (host_reg_open(HOST_HKEY_CURRENT_USER, HOST_REG_SHELL_FOLDERS, &key) != HOST_OK) return 0;
    int rc = host_reg_query_string(key, "Programs", buffer, size);
    host_reg_close(key);
    if (rc != HOST_OK) {
        buffer[0] = '\0';
        return 0;
    }
    return 1;
}

int AddFolderIcon(const char* folder, const char* title, const char* target, const char* workdir,
                  const char* icon, int index, int flags) {
    char programs[INST_PATH_LEN];
    if (!folder) {
        if (!GetProgramsDirectory(programs, sizeof programs)) return 0;
        folder = programs;
    }
    if (!title || !target || !plainFileName(title)) return 0;

    static HostShortcut link; // 6 KB: kept off the stack
    link = HostShortcut{};
    link.show = HOST_SHOW_NORMAL;
    if (flags & FOLDERICON_MINIMIZED) link.show = HOST_SHOW_MINIMIZED;
    if (flags & FOLDERICON_MAXIMIZED) link.show = HOST_SHOW_MAXIMIZED;
    if (!copyText(link.description, title) || !copyText(link.target, target) ||
        !copyText(link.workdir, workdir ? workdir : "") || (icon && !copyText(link.icon, icon)))
        return 0;
    link.icon_index = icon ? index : 0;

    char file[INST_PATH_LEN];
    int n = snprintf(file, sizeof file, "%s\\%s.lnk", folder, title);
    if (n < 0 || static_cast<size_t>(n) >= sizeof file) return 0;
    if (host_lnk_write(file, &link) != HOST_OK) return 0;
    if (desktopWanted() && inProgramsFolder(folder)) addDesktopEntry(title, target, workdir);
    return 1;
}

int deinstallDesktop(const char* logPath, const char* destination) {
    FILE* f = logPath ? host_fopen(logPath, "rb") : nullptr;
    if (!f || !destination) {
        if (f) fclose(f);
        return 0;
    }
    struct Item {
        bool entry;
        std::string path;
    };
    std::vector<Item> items;
    char line[UNINST_ENTRY_SIZE];
    int r;
    while ((r = readLogLine(f, line, sizeof line)) != 0) {
        if (r < 0) continue;
        char* p = line;
        while (*p == ' ' || *p == '\t') p++;
        char* keyword = p;
        while (*p && *p != ' ' && *p != '\t') p++;
        if (!*p) continue;
        *p++ = '\0';
        while (*p == ' ' || *p == '\t') p++;
        if (!*p) continue;
        if (host_ieq(keyword, UNINST_DESKTOP_ENTRY))
            items.push_back({true, p});
        else if (host_ieq(keyword, UNINST_DESKTOP_ICON))
            items.push_back({false, p});
    }
    fclose(f);

    // Entries of this installation: in the user's menu, starting something in
    // the destination (or gone already). Icons only of those entries.
    std::vector<const Item*> ours;
    for (const Item& it : items)
        if (it.entry && host_desktop_place(it.path.c_str()) == HOST_DESKTOP_ENTRY) {
            int belongs = host_desktop_entry_belongs(it.path.c_str(), destination);
            if (belongs == 1 || belongs == HOST_ENOENT) ours.push_back(&it);
        }
    int failures = 0, removed = 0;
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        bool allowed = false;
        for (const Item* o : ours)
            allowed = allowed ||
                      (it->entry ? o == &*it
                                 : host_desktop_same_id(it->path.c_str(), o->path.c_str()) == 1);
        if (!allowed || (!it->entry && host_desktop_place(it->path.c_str()) != HOST_DESKTOP_ICON)) {
            instDebugPrintf("Roll-back: %s is not this installation's, left alone\n",
                            it->path.c_str());
            failures++;
            continue;
        }
        int rc = host_desktop_remove(it->path.c_str());
        if (rc == HOST_OK)
            removed++;
        else if (rc != HOST_ENOENT)
            failures++;
    }
    if (removed) host_desktop_refresh();
    return failures;
}
