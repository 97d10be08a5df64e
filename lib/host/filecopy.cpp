// File copies in pieces: host_copy_source, host_copy_target, host_copy_piece,
// host_copy_exec_bits, host_copy_commit, host_copy_close (see host.h).
//
// Decisions:
// - A piece moves with copy_file_range, so the data stays in the kernel (and
//   a file system that can share blocks shares them). Where that call is not
//   offered for the pair of files (another file system on an older kernel,
//   special files, a kernel without it) the piece falls back to read and
//   write through one buffer of 1 MiB kept for the whole process.
// - copy_file_range does not tell which side failed. A full disk, a quota or
//   a file-size limit are the target's; any other failure is retried once by
//   read and write, which names the side (a failing disk fails again there).
// - The source is read with the kernel's sequential read-ahead
//   (POSIX_FADV_SEQUENTIAL), the largest win on a cold cache.
// - A source is a plain file only (host_open_plain: a FIFO or a device is
//   refused, and opening never waits), and the copy takes no more bytes than
//   it had when it was opened, so a file that grows while it is read cannot
//   fill the disk. With a folder named (the CD's), the file reached, links
//   resolved, must lie in it: a CD's link to /etc/shadow is not copied.
// - The target is a new file beside the destination, renamed over it by
//   host_copy_commit: a symbolic link standing at the destination is
//   replaced, never written through, a hard link's other names keep their
//   content, and a copy that fails or is given up leaves the old file as it
//   was. The new file gets owner read/write and, for the group and the
//   others, no more than the source allows them (then the execute bits of
//   host_copy_exec_bits), so a copy never makes a file readable to more
//   people than its source.
// - host_copy_target refuses the source file itself under another name (the
//   same device and inode, through a link, a case variant or a folder link):
//   replacing it would only copy it onto itself.
// - The handles' extra state (a source's bytes left, a target's names) is
//   kept in two short lists: a copy has one source and one target open.
#include "lib/host/host.h"
#include "lib/host/internal.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kBufferSize = size_t(1) << 20;

char* copyBuffer() {
    static char* buffer = static_cast<char*>(std::malloc(kBufferSize));
    return buffer;
}

bool targetsFault(int e) {
    return e == ENOSPC || e == EDQUOT || e == EFBIG;
}

int64_t readWritePiece(int source, int target, size_t max, int* side) {
    char* buf = copyBuffer();
    if (!buf) {
        *side = HOST_COPY_READ;
        return host_errno_result(ENOMEM);
    }
    size_t want = max < kBufferSize ? max : kBufferSize;
    ssize_t got;
    do got = read(source, buf, want);
    while (got < 0 && errno == EINTR);
    if (got < 0) {
        *side = HOST_COPY_READ;
        return host_errno_result(errno);
    }
    for (ssize_t done = 0; done < got;) {
        ssize_t w = write(target, buf + done, size_t(got - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            *side = HOST_COPY_WRITE;
            return host_errno_result(w < 0 ? errno : EIO);
        }
        done += w;
    }
    return got;
}

int64_t movePiece(int source, int target, size_t max, int* side) {
    ssize_t n;
    do n = copy_file_range(source, nullptr, target, nullptr, max, 0);
    while (n < 0 && errno == EINTR);
    if (n >= 0) return n;
    if (targetsFault(errno)) {
        *side = HOST_COPY_WRITE;
        return host_errno_result(errno);
    }
    // Not offered for this pair (EXDEV, EINVAL, ENOSYS ...), or a failure of
    // either side: the plain way moves the piece or names the side.
    return readWritePiece(source, target, max, side);
}

// What a handle stands for beyond its descriptor.
struct Source {
    int fd;
    uint64_t left; // bytes the file had when it was opened, not yet moved
};
struct Target {
    int fd;
    std::string temp;   // the new file, being written
    std::string target; // the name it takes on commit
};
std::vector<Source> sources;
std::vector<Target> targets;

template <class T> T* find(std::vector<T>& v, int fd) {
    for (T& x : v)
        if (x.fd == fd) return &x;
    return nullptr;
}
template <class T> void forget(std::vector<T>& v, int fd) {
    for (size_t i = 0; i < v.size(); i++)
        if (v[i].fd == fd) {
            v[i] = std::move(v.back());
            v.pop_back();
            return;
        }
}

} // namespace

int host_copy_source(const char* dos, const char* within) {
    std::string p, folder;
    int rc = host_map(dos, p);
    if (rc != HOST_OK) return rc;
    if (within && !host_resolved_folder(within, folder))
        return host_errno_result(host_last_errno());
    int fd = host_open_plain(p, folder);
    if (fd < 0) return fd;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        rc = host_errno_result(errno);
        close(fd);
        return rc;
    }
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    sources.push_back({fd, uint64_t(st.st_size)});
    return fd;
}

int host_copy_target(const char* dos, int source) {
    std::string p;
    int rc = host_map(dos, p);
    if (rc != HOST_OK) return rc;
    struct stat t, s;
    bool haveSource = source >= 0 && fstat(source, &s) == 0;
    if (haveSource && stat(p.c_str(), &t) == 0 && t.st_dev == s.st_dev && t.st_ino == s.st_ino)
        return host_errno_result(EINVAL), HOST_EINVAL;
    int mode = haveSource ? int((s.st_mode & 0666) | 0600) : 0666;
    std::string temp;
    int fd = host_temp_beside(p, mode, &temp);
    if (fd < 0) return fd;
    targets.push_back({fd, temp, p});
    return fd;
}

int64_t host_copy_piece(int source, int target, size_t max, int* side) {
    int ignored;
    if (!side) side = &ignored;
    *side = 0;
    Source* src = find(sources, source);
    if (src && max > src->left) max = size_t(src->left);
    if (max == 0) return 0;
    int64_t moved = movePiece(source, target, max, side);
    if (src && moved > 0) src->left -= uint64_t(moved);
    return moved;
}

int host_copy_exec_bits(int source, int target) {
    struct stat s, d;
    if (fstat(source, &s) != 0 || fstat(target, &d) != 0) return host_errno_result(errno);
    unsigned m = host_exec_mode(s.st_mode, d.st_mode);
    if (m != (d.st_mode & 07777) && fchmod(target, m) != 0) return host_errno_result(errno);
    return HOST_OK;
}

int host_copy_commit(int target) {
    Target* t = find(targets, target);
    if (!t) return host_errno_result(EINVAL), HOST_EINVAL;
    Target done = std::move(*t);
    forget(targets, target);
    int e = 0;
    if (close(done.fd) != 0 && errno != EINTR) e = errno;
    if (!e && rename(done.temp.c_str(), done.target.c_str()) != 0) e = errno;
    if (e) {
        unlink(done.temp.c_str());
        return host_errno_result(e);
    }
    return HOST_OK;
}

int host_copy_close(int handle) {
    if (handle < 0) return HOST_EINVAL;
    if (Target* t = find(targets, handle)) { // never committed: the new file goes
        std::string temp = std::move(t->temp);
        forget(targets, handle);
        close(handle);
        unlink(temp.c_str());
        return HOST_OK;
    }
    forget(sources, handle);
    if (close(handle) != 0 && errno != EINTR) return host_errno_result(errno);
    return HOST_OK;
}
