// File copies in pieces: host_copy_source, host_copy_target, host_copy_piece,
// host_copy_exec_bits, host_copy_close (see host.h).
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
// - host_copy_target refuses the source file itself under another name (the
//   same device and inode, through a link, a case variant or a folder link):
//   truncating it would lose the only copy. The target is opened without
//   O_TRUNC and truncated only after that check.
#include "lib/host/host.h"
#include "lib/host/internal.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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

} // namespace

int host_copy_source(const char* dos) {
    std::string p;
    int rc = host_map(dos, p);
    if (rc != HOST_OK) return rc;
    int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return host_errno_result(errno);
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        return host_errno_result(EISDIR);
    }
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

int host_copy_target(const char* dos, int source) {
    std::string p;
    int rc = host_map(dos, p);
    if (rc != HOST_OK) return rc;
    int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return host_errno_result(errno);
    struct stat t, s;
    if (fstat(fd, &t) != 0) {
        rc = host_errno_result(errno);
        close(fd);
        return rc;
    }
    if (source >= 0 && fstat(source, &s) == 0 && t.st_dev == s.st_dev && t.st_ino == s.st_ino) {
        close(fd);
        return host_errno_result(EINVAL), HOST_EINVAL;
    }
    // Only an old file is emptied: a file system may flush a file emptied
    // and written again when it is closed (ext4 does), which costs a new
    // file dearly.
    if (t.st_size > 0 && ftruncate(fd, 0) != 0) {
        rc = host_errno_result(errno);
        close(fd);
        return rc;
    }
    return fd;
}

int64_t host_copy_piece(int source, int target, size_t max, int* side) {
    int ignored;
    if (!side) side = &ignored;
    *side = 0;
    if (max == 0) return 0;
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

int host_copy_exec_bits(int source, int target) {
    struct stat s, d;
    if (fstat(source, &s) != 0 || fstat(target, &d) != 0) return host_errno_result(errno);
    mode_t x = s.st_mode & 0111;
    x &= (d.st_mode & 0444) >> 2; // only where the class may read
    if ((d.st_mode | x) == d.st_mode) return HOST_OK;
    if (fchmod(target, (d.st_mode | x) & 07777) != 0) return host_errno_result(errno);
    return HOST_OK;
}

int host_copy_close(int handle) {
    if (handle < 0) return HOST_EINVAL;
    if (close(handle) != 0 && errno != EINTR) return host_errno_result(errno);
    return HOST_OK;
}
