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
#include "install/instlink.h"

#include <cstdio>
#include <cstring>

#include "install/settings.h"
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
    return host_lnk_write(file, &link) == HOST_OK ? 1 : 0;
}
