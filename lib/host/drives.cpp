// Drives: the letters C to Z of the drive map, their free space, the CD
// drive and the Windows directory.
//
// Free space is what an unprivileged user may still write (f_bavail), the
// figure Windows reports as free to the caller. The CD reports 0 so it is
// never offered as a target. host_drive_free32 clamps at 0xFFFFFFFF rather
// than keeping the low 32 bits, so a drive with more than 4 GB free never
// looks nearly full.
#include "lib/host/host.h"
#include "lib/host/internal.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/statvfs.h>

static char up(char c) {
    return (c >= 'a' && c <= 'z') ? (char)(c - 32) : c;
}

int host_drive_type(char letter) {
    if (!host_ready()) return HOST_DRIVE_NONE;
    std::string f;
    if (!host_drive_folder(letter, f)) return HOST_DRIVE_NONE;
    return up(letter) == g_host.cd ? HOST_DRIVE_CDROM : HOST_DRIVE_FIXED;
}

int host_drive_free(char letter, uint64_t* bytes) {
    if (bytes) *bytes = 0;
    if (!host_ready()) return HOST_EFAIL;
    std::string f;
    if (!host_drive_folder(letter, f)) return host_errno_result(ENOENT);
    if (up(letter) == g_host.cd) return HOST_OK;
    struct statvfs vs;
    if (statvfs(f.c_str(), &vs) != 0) return host_errno_result(errno);
    if (bytes) {
        unsigned __int128 b = (unsigned __int128)vs.f_bavail * vs.f_frsize;
        *bytes = b > UINT64_MAX ? UINT64_MAX : (uint64_t)b;
    }
    return HOST_OK;
}

int host_drive_free32(char letter, uint32_t* bytes) {
    uint64_t b = 0;
    int rc = host_drive_free(letter, &b);
    if (bytes) *bytes = b > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)b;
    return rc;
}

int host_drive_list(char out[27]) {
    int n = 0;
    if (out) out[0] = 0;
    if (!host_ready() || !out) return 0;
    for (char l = 'C'; l <= 'Z'; l++) {
        std::string f;
        if (host_drive_folder(l, f)) out[n++] = l;
    }
    out[n] = 0;
    return n;
}

char host_cd_drive(void) {
    if (!host_ready()) return 0;
    return g_host.cd;
}

int host_windows_dir(char* out, size_t outsize) {
    static const char dir[] = "C:\\WINDOWS";
    if (!out || outsize < sizeof dir) return HOST_ERANGE;
    memcpy(out, dir, sizeof dir);
    return (int)(sizeof dir - 1);
}
