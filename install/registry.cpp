// registry: product, App Paths and Uninstall entries (see registry.h).
//
// Decisions of our own:
// - A key path or value that does not fit its 260-byte buffer is refused, not
//   cut: a cut key path would name another key.
// - A value that cannot be set is not reported (as for the target system),
//   only written to the debug channel.
// - A key directly below the root is created when missing (the root is its
//   parent): a fresh machine root has no HKEY_LOCAL_MACHINE\SOFTWARE.
// - The uninstall command names the log exactly as the installer places it:
//   a destination ending with a backslash gives no doubled backslash.
// - A key is logged just before it is made, so no key of the product exists
//   that its log does not name, whatever moment the run ends at.
// - A title, company, version or executable containing a backslash would make
//   extra key levels; they are used as they stand, as the target system does,
//   and every level made is logged.
#include "install/registry.h"

#include <cstdio>
#include <cstring>

#include "install/instutil.h"
#include "lib/host/host.h"

namespace {

regLogFunc logFunc;

// Makes sure key path exists; logs each level made. With out, leaves it open.
int createLevels(int root, const char* path, HostRegKey** out) {
    char key[REG_PATH_SIZE];
    size_t len = strlen(path);
    if (len >= sizeof key) return 0;
    memcpy(key, path, len + 1);
    if (len > 0 && key[len - 1] == '\\') key[--len] = '\0';
    if (len == 0) return 0;

    HostRegKey* k = nullptr;
    int rc = host_reg_open(root, key, &k);
    if (rc == HOST_OK) {
        if (out)
            *out = k;
        else
            host_reg_close(k);
        return 1;
    }
    if (rc != HOST_ENOENT) return 0; // the registry cannot be read: nothing is made
    // A key directly below the root has the root, which always exists, as
    // its parent (a fresh machine has no HKEY_LOCAL_MACHINE\SOFTWARE yet).
    if (char* slash = strrchr(key, '\\')) {
        *slash = '\0';
        int parentOk = createLevels(root, key, nullptr);
        *slash = '\\';
        if (!parentOk) return 0;
    }

    // Logged before it is made: a run killed in between leaves an entry for
    // a key that may not exist (removing it then is no fault), never a key
    // that no log names.
    if (logFunc) logFunc("AddedRegKey \\\\HKEY_LOCAL_MACHINE\\%s", key);
    int created = 0;
    if (host_reg_create(root, key, &k, &created) != HOST_OK) return 0;
    if (!created) { // someone else made it between our two calls
        host_reg_close(k);
        return 0;
    }
    if (out)
        *out = k;
    else
        host_reg_close(k);
    return 1;
}

void setString(HostRegKey* key, const char* name, const char* value) {
    if (host_reg_set_string(key, name, value) != HOST_OK)
        instDebugPrintf("Couldn't set value '%s': %s\n", name ? name : "", host_reg_last_error());
}

// Another edition of the product (the same title, installed into another
// folder whose log is still there) keeps an Uninstall entry of its own: its
// values move to "<title> (N)", the first free N from 2, before this
// installation takes the title's entry (the launcher finds the product by
// it). So the earlier edition can still be removed, and the shared
// uninstaller stays while any entry names it. The moved entry is that
// edition's, not this installation's: it is not logged here, and the
// uninstaller finds it as the one naming that edition's log.
void keepOtherEdition(const char* path, const char* command) {
    HostRegKey* k = nullptr;
    if (host_reg_open(HOST_HKEY_LOCAL_MACHINE, path, &k) != HOST_OK) return;
    char other[2 * REG_PATH_SIZE] = "", name[REG_PATH_SIZE] = "";
    bool named = host_reg_query_string(k, "UninstallString", other, sizeof other) == HOST_OK;
    if (host_reg_query_string(k, "DisplayName", name, sizeof name) != HOST_OK) name[0] = '\0';
    host_reg_close(k);
    const char* log = named ? strstr(other, " -f") : nullptr;
    if (!log || host_ieq(other, command) || !host_exists(log + 3)) return;
    for (int i = 2; i < 100; i++) {
        char moved[REG_PATH_SIZE];
        int n = snprintf(moved, sizeof moved, "%s (%d)", path, i);
        if (n < 0 || static_cast<size_t>(n) >= sizeof moved) return;
        int created = 0;
        if (host_reg_create(HOST_HKEY_LOCAL_MACHINE, moved, &k, &created) != HOST_OK) return;
        if (created) {
            if (name[0]) setString(k, "DisplayName", name);
            setString(k, "UninstallString", other);
        }
        host_reg_close(k);
        if (created) return;
    }
}

} // namespace

void regSetLogFunc(regLogFunc f) {
    logFunc = f;
}

int regCreateKey(int root, const char* path, HostRegKey** out) {
    if (out) *out = nullptr;
    if (!path || !out) return 0;
    return createLevels(root, path, out);
}

int regAddAppKeys(const char* company, const char* title, const char* version,
                  const char* destination, const char* executable) {
    char path[REG_PATH_SIZE];
    HostRegKey* key = nullptr;
    int n = snprintf(path, sizeof path, "SOFTWARE\\%s\\%s\\%s", company, title, version);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return 0;
    if (!regCreateKey(HOST_HKEY_LOCAL_MACHINE, path, &key)) return 0;
    host_reg_close(key);

    n = snprintf(path, sizeof path, "%s\\%s", HOST_REG_APP_PATHS, executable);
    char program[REG_PATH_SIZE];
    if (n < 0 || static_cast<size_t>(n) >= sizeof path ||
        !joinPath(program, sizeof program, destination, executable))
        return 0;
    if (!regCreateKey(HOST_HKEY_LOCAL_MACHINE, path, &key)) return 0;
    setString(key, nullptr, program);
    setString(key, "Path", destination);
    host_reg_close(key);
    return 1;
}

int regAddUninstallKey(const char* title, const char* destination) {
    char path[REG_PATH_SIZE];
    HostRegKey* key = nullptr;
    int n = snprintf(path, sizeof path, "%s\\%s", HOST_REG_UNINSTALL, title);
    bool fits = n >= 0 && static_cast<size_t>(n) < sizeof path;
    char windows[REG_PATH_SIZE];
    if (host_windows_dir(windows, sizeof windows) < 0) windows[0] = '\0';
    char logPath[REG_PATH_SIZE];
    char command[2 * REG_PATH_SIZE];
    int c = joinPath(logPath, sizeof logPath, destination, "uninst.log")
                ? snprintf(command, sizeof command, "%s\\%s -f%s", windows, "qvuninst.exe", logPath)
                : -1;
    bool commandFits = c >= 0 && static_cast<size_t>(c) < sizeof command;
    if (fits && commandFits) keepOtherEdition(path, command);
    if (!fits || !regCreateKey(HOST_HKEY_LOCAL_MACHINE, path, &key)) {
        showStringBox("ErrCreateRegKey", path);
        return 0;
    }
    setString(key, "DisplayName", title);
    if (commandFits) setString(key, "UninstallString", command);
    host_reg_close(key);
    return 1;
}
