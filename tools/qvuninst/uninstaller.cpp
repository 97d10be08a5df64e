// uninstaller: removal of a product from its uninstall log (see
// uninstaller.h).
//
// Index
//   paths ............... resolveDos, isDriveRoot (the rules: places.h)
//   key kinds ........... keyLevels, uninstKeyKind, uninstPathInside
//   the product ......... Places, Run::identify
//   judging ............. Run::judgeAll, Run::judgeKey, Run::judgePath
//   removal ............. Run::undo, Run::removeRegistration, Run::removeSelfWhenUnused
//   the kept log ........ Run::rewriteLog
//   shared .............. uninstResolveDos, uninstPlaceOf, uninstReadLog, uninstLocate
//   the whole run ....... uninstRun
//
// Decisions of our own:
// - Everything is judged before anything is removed: which shortcuts point
//   into the product, which keys name it, which Start-menu folders hold its
//   shortcuts. Removing first would lose the evidence (the Uninstall entry
//   that gives the product's title is itself removed).
// - Two kinds of leftovers are told apart. A folder that still holds files
//   the installer did not log, a key that holds values it did not write or
//   keys of others, an entry refused or kept for another product: these are
//   reported, and the removal still completes (log and Uninstall entry go).
//   An error (a file that cannot be deleted, a registry change refused, a
//   folder where the log names a file) keeps the log, rewritten to hold the
//   entries that are left, and the Uninstall entry that names it, so a second
//   try is possible.
// - Paths are compared as files where the registry names them (Path,
//   UninstallString): the same folder reached in another case, with a
//   trailing backslash or through a link is the same folder.
#include "tools/qvuninst/uninstaller.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "lib/host/desktop.h"
#include "lib/host/host.h"
#include "lib/host/registry.h"
#include "lib/host/shortcut.h"
#include "tools/qvuninst/places.h"
#include "tools/qvuninst/regops.h"
#include "tools/qvuninst/uninstlog.h"

namespace fs = std::filesystem;

namespace {

// ---- Paths -------------------------------------------------------------------

std::string resolveDos(const std::string& dos) {
    return placeResolveDos(dos);
}

// A DOS path without its trailing separators ("C:\\" stays a root).
std::string trimSeps(std::string s) {
    while (s.size() > 3 && host_is_sep(s.back())) s.pop_back();
    return s;
}

// True when a host path is the root folder of a drive (or lies outside every
// drive, which is no better).
bool isDriveRoot(const std::string& native) {
    char dos[HOST_PATH_MAX];
    if (host_from_native(native.c_str(), dos, sizeof dos) != HOST_OK) return true;
    return trimSeps(dos).size() <= 3;
}

bool endsNoCase(const std::string& s, const char* suffix) {
    size_t n = strlen(suffix);
    return s.size() >= n && host_ieq(std::string_view(s).substr(s.size() - n), suffix);
}

// ---- Key kinds -----------------------------------------------------------------

// The levels of a key path; empty when a level is empty (a doubled, leading or
// trailing backslash).
std::vector<std::string> keyLevels(const std::string& path) {
    std::vector<std::string> levels;
    size_t start = 0;
    for (;;) {
        size_t end = path.find('\\', start);
        std::string level = path.substr(start, end == std::string::npos ? end : end - start);
        if (level.empty()) return {};
        levels.push_back(level);
        if (end == std::string::npos) return levels;
        start = end + 1;
    }
}

} // namespace

std::string uninstLogArgument(const std::string& cmdline) {
    // The program: up to its closing quote, or to the first blank.
    size_t i = cmdline.find_first_not_of(" \t");
    if (i == std::string::npos) return "";
    if (cmdline[i] == '"') {
        i = cmdline.find('"', i + 1);
        i = i == std::string::npos ? cmdline.size() : i + 1;
    } else {
        i = cmdline.find_first_of(" \t", i);
        if (i == std::string::npos) i = cmdline.size();
    }
    // An argument that begins -f or /f: a blank, then the option. The
    // argument may be quoted as a whole ("-fC:\MY  GAME\uninst.log"), the
    // only way a shell passes two blanks in a row in one argument.
    for (; i + 2 < cmdline.size(); i++) {
        if (cmdline[i] != ' ' && cmdline[i] != '\t') continue;
        bool quoted = cmdline[i + 1] == '"';
        size_t at = i + 1 + (quoted ? 1 : 0);
        if (at + 1 >= cmdline.size()) continue;
        char dash = cmdline[at], f = cmdline[at + 1];
        if ((dash != '-' && dash != '/') || (f != 'f' && f != 'F')) continue;
        std::string s = cmdline.substr(at + 2);
        size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
        if (b == std::string::npos) return "";
        s = s.substr(b, e - b + 1);
        if (quoted) {
            if (!s.empty() && s.back() == '"') s.pop_back();
        } else if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
            s = s.substr(1, s.size() - 2);
        }
        return s;
    }
    return "";
}

int uninstPathInside(const std::string& p, const std::string& base, int orEqual) {
    return placeInside(p, base, orEqual);
}

UninstKeyKind uninstKeyKind(const std::string& keyPath, std::string* company, std::string* title) {
    std::vector<std::string> lv = keyLevels(keyPath);
    if (lv.empty() || !host_ieq(lv[0], "SOFTWARE")) return UKEY_OTHER;
    // The registration keys and the levels above them.
    const char* const chains[] = {HOST_REG_APP_PATHS, HOST_REG_UNINSTALL};
    const UninstKeyKind entries[] = {UKEY_APP_PATH, UKEY_UNINSTALL};
    for (int c = 0; c < 2; c++) {
        std::vector<std::string> chain = keyLevels(chains[c]);
        size_t common = 0;
        while (common < lv.size() && common < chain.size() && host_ieq(lv[common], chain[common]))
            common++;
        if (common == lv.size()) return UKEY_CONTAINER;
        if (common == chain.size() && lv.size() == chain.size() + 1) return entries[c];
    }
    if (company) *company = lv.size() > 1 ? lv[1] : "";
    if (title) *title = lv.size() > 2 ? lv[2] : "";
    switch (lv.size()) {
        case 1:
            return UKEY_CONTAINER;
        case 2:
            return UKEY_COMPANY;
        case 3:
            return UKEY_TITLE;
        case 4:
            return UKEY_PRODUCT;
        default:
            return UKEY_OTHER;
    }
}

namespace {

// ---- The product -----------------------------------------------------------------

using Places = UninstPlaces;

std::string keyName(const std::string& key) {
    return "\\\\HKEY_LOCAL_MACHINE\\" + key;
}

// What became of one entry.
enum Outcome {
    PENDING, // to be removed, or not tried yet
    REMOVED, // removed, or already gone
    LEFT,    // ours, but it holds what is not ours (a user's files, other values)
    FAILED,  // ours, and removing it failed
    REFUSED, // not this product's to remove
    OTHERS,  // kept for another product
};

struct Item {
    const UlogEntry* e = nullptr;
    Outcome out = PENDING;
    std::string native;    // the resolved host path (files, folders, shortcuts)
    UninstKeyKind key{};   // AddedRegKey: what kind of key
    std::string company;   // AddedRegKey: product keys' levels
    std::string title;     //
    bool deferred = false; // not empty yet: tried again once the log is gone
    std::string kept;      // KeptFile: where the file is kept (DOS)
};

struct Run {
    Places pl;
    UninstReport* report = nullptr;
    std::vector<Item> items;
    std::vector<std::string> titles;       // the product's titles
    std::vector<std::string> ownUninstall; // its Uninstall entries (key paths)
    std::vector<std::string> ownAppPaths;  // its App Paths entries (key paths)
    std::vector<std::string> otherTitles;  // titles of Uninstall entries naming other logs
    std::vector<std::string> groups;       // Start-menu folders of its shortcuts (resolved)
    std::vector<std::string> otherGroups;  // those of shortcuts that start other programs
    bool failed = false;
    bool desktopChanged = false; // a menu entry or icon went: refresh the menu

    void problem(const char* what, const std::string& path, const std::string& why) {
        report->problems.push_back(std::string(what) + " " + path + ": " + why);
    }
    void other(const std::string& path, const std::string& why) {
        report->others.push_back("Kept " + path + ": " + why);
    }
    std::string shown(const Item& it) const {
        return it.e->kind == ULOG_ADDEDREGKEY ? keyName(it.e->path) : it.e->path;
    }
    void refuse(Item& it, const std::string& why) {
        it.out = REFUSED;
        problem("Refused", shown(it), why);
    }
    void fail(Item& it, const std::string& why) {
        it.out = FAILED;
        failed = true;
        problem("Could not remove", shown(it), why);
    }

    // ---- Identity ----------------------------------------------------------

    bool namesThisLog(const std::string& key) const {
        std::string cmd;
        if (!regopGetString(key, "UninstallString", &cmd)) return false;
        std::string named = uninstLogArgument(cmd);
        if (host_same_file(named.c_str(), pl.registeredLogDos.c_str())) return true;
        // The log kept elsewhere: the place it should have, as a path.
        std::string a = resolveDos(named), b = resolveDos(pl.registeredLogDos);
        return pl.registeredLogDos != pl.logDos && !a.empty() && a == b;
    }
    bool namesThisFolder(const std::string& key) const {
        std::string path;
        return regopGetString(key, "Path", &path) &&
               host_same_file(path.c_str(), pl.productDos.c_str());
    }
    static bool has(const std::vector<std::string>& names, const std::string& name) {
        for (const std::string& n : names)
            if (host_ieq(n, name)) return true;
        return false;
    }

    // The product's registration and titles. False when the registry cannot
    // be read.
    bool identify(const std::string& program) {
        if (!program.empty()) titles.push_back(program);
        std::vector<std::string> names;
        if (!regopSubkeys(HOST_REG_UNINSTALL, &names)) return false;
        for (const std::string& name : names) {
            std::string key = std::string(HOST_REG_UNINSTALL) + "\\" + name, cmd;
            if (namesThisLog(key)) {
                ownUninstall.push_back(key);
                if (!has(titles, name)) titles.push_back(name);
            } else if (regopGetString(key, "UninstallString", &cmd)) {
                otherTitles.push_back(name);
            }
        }
        if (!regopSubkeys(HOST_REG_APP_PATHS, &names)) return false;
        for (const std::string& name : names) {
            std::string key = std::string(HOST_REG_APP_PATHS) + "\\" + name;
            if (namesThisFolder(key)) ownAppPaths.push_back(key);
        }
        return true;
    }

    // ---- Judging -----------------------------------------------------------

    // Resolves a file entry's path; false (refused) when it has a ".."
    // component, cannot be mapped or lies outside the machine.
    bool placeOf(Item& it) {
        std::string why;
        if (!uninstPlaceOf(it.e->path, &it.native, &why)) return refuse(it, why), false;
        return true;
    }

    void judgeShortcut(Item& it) {
        if (!placeOf(it)) return;
        if (pl.programs.empty() || !uninstPathInside(it.native, pl.programs, 0) ||
            !endsNoCase(it.e->path, ".lnk"))
            return refuse(it, "no shortcut in the Start menu");
        std::error_code ec;
        if (fs::exists(fs::symlink_status(it.native, ec))) {
            static HostShortcut link; // 6 KB: kept off the stack
            link = HostShortcut{};
            if (host_lnk_read(it.e->path.c_str(), &link) != HOST_OK)
                return refuse(it, "it is not a shortcut this product made");
            std::string target = host_has_dotdot(link.target) ? "" : resolveDos(link.target);
            if (!uninstPathInside(target, pl.product, 0)) {
                // Another product's now (two editions make shortcuts of the
                // same names), or never this one's: it stays either way.
                it.out = OTHERS;
                otherGroups.push_back(fs::path(it.native).parent_path().string());
                return other(it.e->path, std::string("it starts ") + link.target +
                                             ", another product's program");
            }
        }
        groups.push_back(fs::path(it.native).parent_path().string());
    }

    // A desktop entry: in the user's menu, and starting something in the
    // product's folder. Its host path is used as it stands.
    void judgeDesktopEntry(Item& it) {
        it.native = it.e->path;
        if (host_desktop_place(it.native.c_str()) != HOST_DESKTOP_ENTRY)
            return refuse(it, "no entry of the user's desktop menu");
        int belongs = host_desktop_entry_belongs(it.native.c_str(), pl.productDos.c_str());
        if (belongs == 1 || belongs == HOST_ENOENT) return;
        if (belongs == 0) {
            it.out = OTHERS;
            return other(it.e->path, "the menu entry starts a program outside " + pl.productDos);
        }
        refuse(it, "it is not a menu entry this product made");
    }

    // An icon: in the user's icon theme, and named like one of this log's
    // entries (whose fate it shares).
    void judgeDesktopIcon(Item& it) {
        it.native = it.e->path;
        if (host_desktop_place(it.native.c_str()) != HOST_DESKTOP_ICON)
            return refuse(it, "no icon of the user's desktop menu");
        for (const Item& entry : items) {
            if (entry.e->kind != ULOG_DESKTOPENTRY || entry.out == REFUSED ||
                !host_desktop_same_id(it.native.c_str(), entry.native.c_str()))
                continue;
            if (entry.out == OTHERS) {
                it.out = OTHERS;
                return other(it.e->path, "the icon of another product's menu entry");
            }
            return;
        }
        refuse(it, "no menu entry of this product shows it");
    }

    // A file kept aside: it goes back to a place inside the product's folder,
    // from the product's kept folder, both through no link that leads out.
    void judgeKept(Item& it) {
        if (!placeOf(it)) return;
        if (!uninstPathInside(it.native, pl.product, 0))
            return refuse(it, "outside the product's folder");
        it.kept = placeKeptPath(pl.productDos, it.e->path);
        std::string kept, why;
        if (it.kept.empty() || !uninstPlaceOf(it.kept, &kept, &why) ||
            !uninstPathInside(kept, pl.product, 0))
            return refuse(it, "its kept copy has no place in the product's folder");
    }

    void judgeFolder(Item& it) {
        if (!placeOf(it)) return;
        if (uninstPathInside(it.native, pl.product, 1)) return;
        // A made parent of the product's folder, below its drive's root.
        if (uninstPathInside(pl.product, it.native, 0) && !isDriveRoot(it.native)) return;
        if (!pl.programs.empty() && uninstPathInside(it.native, pl.programs, 0)) {
            for (const std::string& g : groups)
                if (uninstPathInside(g, it.native, 1)) return;
            for (const std::string& g : otherGroups) {
                if (!uninstPathInside(g, it.native, 1)) continue;
                it.out = OTHERS;
                return other(it.e->path, "it holds another product's shortcuts");
            }
            return refuse(it, "a Start-menu folder that holds none of this product's shortcuts");
        }
        refuse(it, "outside the product's folders");
    }

    void judgeKey(Item& it) {
        if (it.e->path.empty()) return refuse(it, "not a key of HKEY_LOCAL_MACHINE");
        it.key = uninstKeyKind(it.e->path, &it.company, &it.title);
        switch (it.key) {
            case UKEY_CONTAINER:
                return; // removed only when nothing is left in it
            case UKEY_APP_PATH:
            case UKEY_UNINSTALL: {
                // The product's own, or an entry without values (its making
                // was cut short); any other is another product's now.
                bool own = has(it.key == UKEY_APP_PATH ? ownAppPaths : ownUninstall, it.e->path);
                std::string any;
                const char* value = it.key == UKEY_APP_PATH ? "Path" : "UninstallString";
                if (own || !regopGetString(it.e->path, value, &any)) return;
                it.out = OTHERS;
                return other(keyName(it.e->path), it.key == UKEY_APP_PATH
                                                      ? "another product's folder (" + any + ")"
                                                      : "another product's uninstall log (" +
                                                            uninstLogArgument(any) + ")");
            }
            case UKEY_TITLE:
            case UKEY_PRODUCT:
                if (!has(titles, it.title))
                    return refuse(it, "the key of another product (" + it.title + ")");
                if (has(otherTitles, it.title)) {
                    it.out = OTHERS;
                    return other(keyName(it.e->path),
                                 "another product is registered as " + it.title + " too");
                }
                return;
            case UKEY_COMPANY:
                for (const Item& p : items)
                    if (p.e->kind == ULOG_ADDEDREGKEY && p.out != REFUSED &&
                        (p.key == UKEY_TITLE || p.key == UKEY_PRODUCT) &&
                        host_ieq(p.company, it.company))
                        return;
                return refuse(it, "no key of this product lies below it");
            default:
                return refuse(it, "not a key the installer writes");
        }
    }

    // Judges every entry before anything is removed. Shortcuts first (their
    // folders are known then), product keys before their company keys.
    void judgeAll() {
        for (Item& it : items) {
            if (it.e->kind == ULOG_MADESHORTCUT) judgeShortcut(it);
            if (it.e->kind == ULOG_DESKTOPENTRY) judgeDesktopEntry(it);
            if (it.e->kind == ULOG_COPIED && placeOf(it) &&
                !uninstPathInside(it.native, pl.product, 0))
                refuse(it, "outside the product's folder");
            if (it.e->kind == ULOG_KEPTFILE) judgeKept(it);
        }
        for (Item& it : items) {
            if (it.e->kind == ULOG_DESKTOPICON) judgeDesktopIcon(it);
            if (it.e->kind == ULOG_MADEDIR) judgeFolder(it);
            if (it.e->kind == ULOG_ADDEDREGKEY) {
                it.key = uninstKeyKind(it.e->path, &it.company, &it.title);
                if (it.key != UKEY_COMPANY) judgeKey(it);
            }
        }
        for (Item& it : items)
            if (it.e->kind == ULOG_ADDEDREGKEY && it.key == UKEY_COMPANY) judgeKey(it);
    }

    // ---- Removal -----------------------------------------------------------

    // The values the installer writes into a key of this kind.
    static const char* const* allowedValues(UninstKeyKind kind) {
        static const char* const kNone[] = {nullptr};
        static const char* const kAppPath[] = {"", "Path", nullptr};
        static const char* const kUninstall[] = {"DisplayName", "UninstallString", nullptr};
        return kind == UKEY_APP_PATH ? kAppPath : kind == UKEY_UNINSTALL ? kUninstall : kNone;
    }

    // Undoes one entry. With last, a directory that is still not empty is
    // left and reported instead of deferred.
    void undo(Item& it, bool last) {
        const UlogEntry& e = *it.e;
        std::error_code ec;
        switch (e.kind) {
            case ULOG_COPIED:
            case ULOG_MADESHORTCUT: {
                fs::file_status st = fs::symlink_status(it.native, ec);
                if (!fs::exists(st)) return done(it); // already gone
                if (fs::is_directory(st)) return fail(it, "it is a folder");
                if (host_remove(e.path.c_str()) != HOST_OK)
                    return fail(it, strerror(host_last_errno()));
                return done(it);
            }
            case ULOG_KEPTFILE: {
                // The product's copy went first (it is logged after this).
                int rc = placePutBack(it.kept, e.path);
                if (rc == HOST_OK) return done(it);
                if (rc == HOST_EEXIST) return fail(it, "a file stands where it goes back");
                if (rc != HOST_ENOENT) return fail(it, "it cannot be moved back from " + it.kept);
                it.out = LEFT;
                return problem("Could not put back", e.path,
                               "its kept copy " + it.kept + " is gone");
            }
            case ULOG_DESKTOPENTRY:
            case ULOG_DESKTOPICON: {
                int rc = host_desktop_remove(it.native.c_str());
                if (rc != HOST_OK && rc != HOST_ENOENT)
                    return fail(it,
                                rc == HOST_EFAIL ? "it is a folder" : strerror(host_last_errno()));
                desktopChanged = true;
                return done(it);
            }
            case ULOG_MADEDIR: {
                fs::file_status st = fs::symlink_status(it.native, ec);
                if (!fs::exists(st)) return done(it);
                if (!fs::is_directory(st)) return fail(it, "it is not a folder");
                int rc = host_rmdir(e.path.c_str());
                if (rc == HOST_OK) return done(it);
                if (rc != HOST_ENOTEMPTY) return fail(it, strerror(host_last_errno()));
                if (!last) {
                    it.deferred = true;
                    return;
                }
                it.out = LEFT;
                return problem("Could not remove", e.path, "the folder is not empty");
            }
            case ULOG_ADDEDREGKEY: {
                int rc = regopDeleteKey(e.path, allowedValues(it.key));
                if (rc >= 0) return done(it);
                if (rc == REGOP_FAILED) return fail(it, regopLastError());
                if (rc == REGOP_NOTEMPTY) {
                    it.out = LEFT;
                    return problem("Could not remove", keyName(e.path),
                                   "the key holds other entries");
                }
                // Subkeys: tried again at the end; a key that still has
                // subkeys then is used by another product (or the system)
                // and stays, which is no fault.
                if (!last) {
                    it.deferred = true;
                    return;
                }
                it.out = REMOVED;
                return;
            }
        }
    }
    void done(Item& it) {
        it.out = REMOVED;
        report->removed++;
    }
    bool isOwnUninstall(const Item& it) const {
        return it.e->kind == ULOG_ADDEDREGKEY && it.key == UKEY_UNINSTALL;
    }

    // A registration entry found by what it names (an installation into the
    // same place again logs no keys).
    void removeFoundKey(const std::string& key, UninstKeyKind kind) {
        int rc = regopDeleteKey(key, allowedValues(kind));
        if (rc == REGOP_REMOVED) report->removed++;
        if (rc == REGOP_FAILED) {
            failed = true;
            problem("Could not remove", keyName(key), regopLastError());
        } else if (rc == REGOP_NOTEMPTY) {
            problem("Could not remove", keyName(key), "the key holds other entries");
        }
    }

    // The uninstaller's copy, when no product names it any more (and the
    // registry says so: when it cannot be read, the copy stays).
    void removeSelfWhenUnused() {
        std::vector<std::string> names;
        if (!regopSubkeys(HOST_REG_UNINSTALL, &names)) return;
        for (const std::string& name : names) {
            std::string cmd;
            if (!regopGetString(std::string(HOST_REG_UNINSTALL) + "\\" + name, "UninstallString",
                                &cmd))
                continue;
            for (size_t i = 0; i + 12 <= cmd.size(); i++)
                if (host_ieq_n(cmd.c_str() + i, "qvuninst.exe", 12)) return;
        }
        char win[HOST_PATH_MAX];
        if (host_windows_dir(win, sizeof win) < 0) return;
        std::string self = std::string(win) + "\\qvuninst.exe";
        if (host_exists(self.c_str())) host_remove(self.c_str());
    }

    // ---- The kept log ------------------------------------------------------

    // Rewrites the log to hold its header and the entries that are left.
    void rewriteLog(const std::string& text) {
        std::string out;
        size_t begin = text.find("-- Log Begin --");
        size_t eol = begin == std::string::npos ? begin : text.find('\n', begin);
        if (eol != std::string::npos) out = text.substr(0, eol + 1);
        for (const Item& it : items) {
            if (it.out != PENDING && it.out != LEFT && it.out != FAILED) continue;
            out += std::string(ulog_keyword(it.e->kind)) + " " + shown(it) + "\r\n";
        }
        out += "-- Log End--\r\n";
        if (host_write_file(pl.logDos.c_str(), out.data(), out.size()) != HOST_OK)
            problem("Could not rewrite", pl.logDos, strerror(host_last_errno()));
    }
};

// Reads the whole file at a DOS path (at most ULOG_SIZE_MAX + 1 bytes).
bool readAll(const char* dos, std::string* out) {
    FILE* f = host_fopen(dos, "rb");
    if (!f) return false;
    char block[4096];
    size_t got;
    while ((got = fread(block, 1, sizeof block, f)) > 0) {
        out->append(block, got);
        if (out->size() > ULOG_SIZE_MAX) break;
    }
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

} // namespace

std::string uninstResolveDos(const std::string& dos) {
    return resolveDos(dos);
}

bool uninstPlaceOf(const std::string& dos, std::string* native, std::string* why) {
    native->clear();
    if (host_has_dotdot(dos.c_str())) return *why = "the path climbs with \"..\"", false;
    *native = resolveDos(dos);
    if (native->empty()) return *why = "the path names no place on this machine", false;
    if (!host_native_in_machine(native->c_str()))
        return *why = "it lies outside the machine", false;
    return true;
}

int uninstReadLog(const char* logPath, std::string* text, UninstLog* log, std::string* why) {
    text->clear();
    if (!logPath || !*logPath || !readAll(logPath, text)) {
        // host_fopen takes plain files only (a FIFO would never end the wait).
        int e = host_last_errno();
        *why = std::string("Cannot read the uninstall log ") + (logPath ? logPath : "") + ": " +
               (e == EINVAL ? "it is not a plain file" : strerror(e));
        return UNINST_NOLOG;
    }
    char err[200];
    if (ulog_parse(text->data(), text->size(), log, err, sizeof err) != ULOG_OK) {
        *why = std::string("The uninstall log ") + logPath + " is damaged (" + err + ")";
        return UNINST_BADLOG;
    }
    return UNINST_DONE;
}

int uninstLocate(const char* logPath, UninstPlaces* pl, std::string* why, const char* productDos) {
    *pl = UninstPlaces{};
    // The log's folder, the Programs folder, the Windows directory.
    char native[HOST_PATH_MAX];
    char dos[HOST_PATH_MAX];
    if (host_to_native(logPath, native, sizeof native) != HOST_OK) {
        *why = std::string("The uninstall log ") + logPath + " names no place on this machine";
        return UNINST_NOLOG;
    }
    pl->log = placeResolve(native);
    pl->product = fs::path(pl->log).parent_path().string();
    if (host_from_native(pl->log.c_str(), dos, sizeof dos) != HOST_OK) {
        *why = std::string("The uninstall log ") + logPath + " lies on no drive of this machine";
        return UNINST_NOLOG;
    }
    pl->logDos = dos;
    pl->productDos = trimSeps(pl->logDos.substr(0, pl->logDos.find_last_of('\\')));
    pl->registeredLogDos = pl->logDos;
    if (productDos && *productDos) {
        // A log kept elsewhere (its move into the folder failed): the folder
        // is the one given, and the registry names the log it should have.
        pl->product = resolveDos(trimSeps(productDos));
        if (pl->product.empty() ||
            host_from_native(pl->product.c_str(), dos, sizeof dos) != HOST_OK) {
            *why = std::string("The folder ") + productDos + " lies on no drive of this machine";
            return UNINST_NOLOG;
        }
        pl->productDos = trimSeps(dos);
        pl->registeredLogDos =
            pl->productDos + (pl->productDos.back() == '\\' ? "" : "\\") + "uninst.log";
    }
    char win[HOST_PATH_MAX];
    if (host_windows_dir(win, sizeof win) >= 0) pl->windows = resolveDos(win);
    std::string programsDos;
    if (regopProgramsDir(&programsDos)) {
        while (programsDos.size() > 3 && host_is_sep(programsDos.back())) programsDos.pop_back();
        pl->programs = resolveDos(programsDos);
    }
    // The one rule of where a product may lie, the installer's too.
    std::string refusal = placeRefusal(pl->product);
    if (!refusal.empty()) {
        *why = "The uninstall log " + pl->logDos + " lies in " + pl->productDos +
               ", which is no product's folder (" + refusal + ")";
        return UNINST_BADLOG;
    }
    return UNINST_DONE;
}

int uninstRun(const char* logPath, uninstConfirmFunc confirm, UninstReport* report) {
    return uninstRunFor(logPath, nullptr, 0, confirm, report);
}

int uninstRunFor(const char* logPath, const char* productDos, int flags, uninstConfirmFunc confirm,
                 UninstReport* report) {
    *report = UninstReport{};
    Run run;
    run.report = report;
    Places& pl = run.pl;

    std::string text, why;
    UninstLog log;
    int rc = uninstReadLog(logPath, &text, &log, &why);
    if (rc == UNINST_DONE) rc = uninstLocate(logPath, &pl, &why, productDos);
    if (rc != UNINST_DONE) {
        report->problems.push_back(rc == UNINST_BADLOG ? why + "; nothing was removed." : why);
        return rc;
    }
    report->program = log.program;

    // Who the product is, and what the log may touch: all before removing.
    if (!run.identify(log.program)) {
        report->problems.push_back("The registry cannot be read (" + regopLastError() +
                                   "); nothing was removed.");
        return UNINST_NOREGISTRY;
    }
    for (const UlogEntry& e : log.entries) {
        Item it;
        it.e = &e;
        run.items.push_back(it);
    }
    run.judgeAll();

    if (confirm && !confirm(log.program.c_str())) {
        *report = UninstReport{log.program, {}, {}, 0, false};
        return UNINST_CANCELLED;
    }
    if (!regopCheckReadWrite()) {
        *report = UninstReport{log.program, {}, {}, 0, false};
        report->problems.push_back("The registry cannot be changed (" + regopLastError() +
                                   "); nothing was removed.");
        return UNINST_NOREGISTRY;
    }

    // The entries, last first; the product's Uninstall entry waits.
    for (auto it = run.items.rbegin(); it != run.items.rend(); ++it)
        if (it->out == PENDING && !run.isOwnUninstall(*it)) run.undo(*it, false);
    const bool found = !(flags & UNINST_LOG_ONLY);
    if (found)
        for (const std::string& key : run.ownAppPaths) run.removeFoundKey(key, UKEY_APP_PATH);

    if (!run.failed) {
        for (Item& it : run.items)
            if (it.out == PENDING && run.isOwnUninstall(it)) run.undo(it, false);
        if (found)
            for (const std::string& key : run.ownUninstall) run.removeFoundKey(key, UKEY_UNINSTALL);
    }
    if (run.failed) {
        // Something of this product is left: the log stays, holding it, and
        // so does the Uninstall entry that names the log.
        report->logKept = true;
        run.rewriteLog(text);
    } else {
        if (host_remove(pl.logDos.c_str()) == HOST_OK)
            report->removed++;
        else
            run.problem("Could not remove", pl.logDos, strerror(host_last_errno()));
        for (auto it = run.items.rbegin(); it != run.items.rend(); ++it)
            if (it->deferred && it->out == PENDING) run.undo(*it, true);
    }
    run.removeSelfWhenUnused();
    if (run.desktopChanged) host_desktop_refresh();
    return report->problems.empty() ? UNINST_DONE : UNINST_PROBLEMS;
}
