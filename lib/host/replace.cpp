// Replacing files through a fresh temporary file (see replace.h).
//
// Decisions:
//   - The temporary name is the target's name, a dot, six letters and digits
//     from a generator seeded by the time and the process, and ".tmp". A name
//     that exists (or a link planted there) makes O_EXCL fail and the next
//     name is tried, up to 100 times.
//   - A target name too long to take the suffix is cut to 200 bytes for the
//     temporary name (which lies in the same folder, so the rename stays
//     within one file system).
//   - A target that is a symbolic link is replaced by the new file, as an
//     editor saving a file does; the link's own target is left alone, and
//     its permission bits are not taken (only a plain file's are kept). A
//     target with other hard links gets a file of its own; the other names
//     keep the old content.
#include "lib/host/replace.h"

#include "lib/host/host.h"
#include "lib/host/internal.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kMaxBase = 200; // bytes of the target's name kept in the temporary name

char* dup_string(const std::string& s) {
    char* p = static_cast<char*>(std::malloc(s.size() + 1));
    if (p) std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

void release(HostReplace* r) {
    std::free(r->target);
    std::free(r->temp);
    r->fp = nullptr;
    r->target = r->temp = nullptr;
}

int failed(HostReplace* r, int e) {
    r->error = e;
    return host_errno_result(e);
}

// Flushes a folder's entries (after a rename) to the disk.
void sync_folder(const std::string& file) {
    size_t cut = file.rfind('/');
    std::string dir = cut == std::string::npos ? "." : cut == 0 ? "/" : file.substr(0, cut);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

} // namespace

int host_temp_beside(const std::string& target, int mode, std::string* temp) {
    temp->clear();
    if (target.empty()) return host_errno_result(EINVAL), HOST_EINVAL;
    if (target.back() == '/') return host_errno_result(EISDIR);
    size_t cut = target.rfind('/');
    std::string dir = cut == std::string::npos ? "" : target.substr(0, cut + 1);
    std::string base = cut == std::string::npos ? target : target.substr(cut + 1);
    if (base.size() > kMaxBase) base.resize(kMaxBase);

    // What stands at the name itself, not what a link there leads to.
    struct stat st;
    bool exists = lstat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return host_errno_result(EISDIR);
    bool keep_mode = mode < 0 && exists && S_ISREG(st.st_mode);

    static std::mt19937_64 rng(
        uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (uint64_t(getpid()) << 32));
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; attempt++) {
        std::string name = dir + base + ".";
        uint64_t v = rng();
        for (int i = 0; i < 6; i++, v /= 36) name += kLetters[v % 36];
        name += ".tmp";
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      mode < 0 ? 0666 : mode_t(mode) & 0777);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return host_errno_result(errno);
        }
        if (keep_mode) fchmod(fd, st.st_mode & 07777);
        *temp = name;
        return fd;
    }
    return host_errno_result(EEXIST);
}

int host_replace_open_native(const char* path, int flags, HostReplace* r) {
    if (!r) return HOST_EINVAL;
    *r = HostReplace{};
    r->flags = flags;
    if (!path || !*path) return failed(r, EINVAL);
    std::string target = path, temp;
    int fd = host_temp_beside(target, -1, &temp);
    if (fd < 0) return failed(r, host_last_errno());
    FILE* fp = fdopen(fd, "wb");
    if (!fp) {
        int e = errno;
        close(fd);
        unlink(temp.c_str());
        return failed(r, e);
    }
    r->fp = fp;
    r->target = dup_string(target);
    r->temp = dup_string(temp);
    if (!r->target || !r->temp) {
        host_replace_abort(r);
        return failed(r, ENOMEM);
    }
    return HOST_OK;
}

int host_replace_open(const char* dos, int flags, HostReplace* r) {
    if (!r) return HOST_EINVAL;
    *r = HostReplace{};
    std::string p;
    int rc = host_map(dos, p);
    if (rc != HOST_OK) {
        r->error = host_last_errno() ? host_last_errno() : ENOENT;
        return rc;
    }
    return host_replace_open_native(p.c_str(), flags, r);
}

int host_replace_commit(HostReplace* r) {
    if (!r || !r->fp) return HOST_EINVAL;
    // A write that failed earlier left the stream's error flag (and, as a
    // rule, errno); otherwise the flush says whether everything reached the
    // file.
    int e = 0;
    if (std::ferror(r->fp)) {
        e = errno ? errno : EIO;
    } else {
        errno = 0;
        if (std::fflush(r->fp) != 0) e = errno ? errno : EIO;
    }
    if (!e && (r->flags & HOST_REPLACE_SYNC) && fsync(fileno(r->fp)) != 0) e = errno;
    if (std::fclose(r->fp) != 0 && !e) e = errno ? errno : EIO;
    r->fp = nullptr;
    if (!e && rename(r->temp, r->target) != 0) e = errno;
    if (e) {
        unlink(r->temp);
        release(r);
        return failed(r, e);
    }
    if (r->flags & HOST_REPLACE_SYNC) sync_folder(r->target);
    release(r);
    r->error = 0;
    return HOST_OK;
}

void host_replace_abort(HostReplace* r) {
    if (!r) return;
    if (r->fp) std::fclose(r->fp);
    r->fp = nullptr;
    if (r->temp) unlink(r->temp);
    release(r);
}
