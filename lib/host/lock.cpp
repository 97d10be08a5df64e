// lock: named locks held across processes, the runtime folder they live in
// (other host modules keep small private files there too), and the
// program's own path.
//
// A named lock is an flock on a file under the runtime directory:
// $XDG_RUNTIME_DIR/quorvale/M/NAME.lock, or /tmp/quorvale-UID/M/NAME.lock,
// where M is a hash of QV_ROOT (empty when unset), so each machine root has
// its own locks and tests with their own roots never meet. The kernel
// releases the lock when the process ends, however it ends.
//
// Names come from data (a window title): every byte outside [A-Za-z0-9._-]
// is written as %XX, and a name too long for a file name is cut and given
// the hash of the whole name, so a name can never leave the lock folder.
#include "lib/host/video_backend.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

uint64_t fnv(const char* s) {
    uint64_t h = 1469598103934665603ull;
    for (; *s; s++) h = (h ^ (unsigned char)*s) * 1099511628211ull;
    return h;
}

// Creates a private folder, or accepts one that exists as a real folder of
// this user (in /tmp another user could have put a link or a folder there).
bool make_dir(const std::string& p) {
    if (mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    return lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid();
}

std::string lock_dir() {
    std::string base;
    const char* rt = std::getenv("XDG_RUNTIME_DIR");
    if (rt && *rt == '/')
        base = std::string(rt) + "/quorvale";
    else
        base = "/tmp/quorvale-" + std::to_string(getuid());
    if (!make_dir(base)) return "";
    const char* root = std::getenv("QV_ROOT");
    char hex[20];
    std::snprintf(hex, sizeof hex, "%016llx", (unsigned long long)fnv(root ? root : ""));
    std::string dir = base + "/" + hex;
    if (!make_dir(dir)) return "";
    return dir;
}

std::string file_name(const char* name) {
    std::string out;
    for (const char* p = name; *p; p++) {
        unsigned char c = (unsigned char)*p;
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '_' || c == '-' || (c == '.' && p != name);
        if (plain)
            out += char(c);
        else {
            char esc[4];
            std::snprintf(esc, sizeof esc, "%%%02X", c);
            out += esc;
        }
    }
    if (out.size() > 180) {
        char hex[20];
        std::snprintf(hex, sizeof hex, "~%016llx", (unsigned long long)fnv(name));
        out = out.substr(0, 160) + hex;
    }
    return out + ".lock";
}

} // namespace

std::string host_runtime_folder(void) {
    return lock_dir();
}

int host_lock_named(const char* name) {
    if (!name || !*name) return VIDEO_EFAIL;
    std::string dir = lock_dir();
    if (dir.empty()) return VIDEO_EFAIL;
    std::string path = dir + "/" + file_name(name);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return VIDEO_EFAIL;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int e = errno;
        close(fd);
        return e == EWOULDBLOCK ? VIDEO_EEXIST : VIDEO_EFAIL;
    }
    return fd;
}

void host_unlock_named(int handle) {
    if (handle >= 0) close(handle); // closing drops the flock
}

int host_self_path(char* out, size_t size) {
    if (!out || size == 0) return VIDEO_EFAIL;
    out[0] = '\0';
    ssize_t n = readlink("/proc/self/exe", out, size - 1);
    if (n <= 0) {
        out[0] = '\0';
        return VIDEO_EFAIL;
    }
    out[n] = '\0'; // a longer path is cut at the buffer's end
    return VIDEO_OK;
}
