// Plain files and folders named by DOS paths.
//
// Index
//   reading ....... host_open_plain, host_resolved_folder, host_fopen, host_fopen_inside
//   writing ....... host_fopen_new, host_write_file, host_write_native
//   host_remove, host_mkdir, host_rmdir, host_exists, host_is_dir, host_is_link
//   host_copy_mode, host_copy_file, host_same_file
//
// Decisions:
// - Every file is read only when it is a plain file: it is opened without
//   waiting (O_NONBLOCK, so a FIFO planted where a log or a CD file should
//   be cannot hold the program in open() for good) and refused unless fstat
//   says it is a regular file, which also keeps devices (a link to /dev/zero,
//   a file without end) out.
// - Files are never written through what stands at their name: the writers
//   make a new file (host_fopen_new, or a temporary file renamed into place:
//   host_write_file, host_copy_target), so a symbolic link planted there is
//   replaced and a hard link's other names keep their content.
#include "lib/host/host.h"
#include "lib/host/internal.h"
#include "lib/host/replace.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A mode that only reads ("r", "rb", "rt").
bool reads_only(const char* mode) {
    return std::strchr(mode, 'r') && !std::strpbrk(mode, "wa+");
}

bool path_inside(const std::string& p, const std::string& folder) {
    if (folder == "/") return p.size() > 1 && p[0] == '/';
    return p.size() > folder.size() && p.compare(0, folder.size(), folder) == 0 &&
           p[folder.size()] == '/';
}

FILE* open_stream(int fd, const char* mode) {
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, mode);
    if (!f) {
        host_errno_result(errno);
        close(fd);
    }
    return f;
}

} // namespace

int host_open_plain(const std::string& p, const std::string& inside) {
    int fd = open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return host_errno_result(errno);
    auto refuse = [fd](int e) {
        close(fd);
        int rc = host_errno_result(e);
        return e == EINVAL ? int(HOST_EINVAL) : rc;
    };
    struct stat st;
    if (fstat(fd, &st) != 0) return refuse(errno);
    if (!S_ISREG(st.st_mode)) return refuse(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    if (!inside.empty()) {
        // The file the descriptor holds, wherever links led.
        char real[PATH_MAX];
        std::string link = "/proc/self/fd/" + std::to_string(fd);
        ssize_t n = readlink(link.c_str(), real, sizeof real - 1);
        if (n > 0) {
            real[n] = '\0';
        } else if (!realpath(p.c_str(), real)) {
            return refuse(errno);
        }
        if (!path_inside(real, inside)) return refuse(EACCES);
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool host_resolved_folder(const char* dos, std::string& out) {
    std::string p;
    char real[PATH_MAX];
    if (host_map(dos, p) != HOST_OK) return false;
    if (!realpath(p.c_str(), real)) return host_errno_result(errno), false;
    out = real;
    return true;
}

FILE* host_fopen(const char* dos, const char* mode) {
    std::string p;
    if (!mode || host_map(dos, p) != HOST_OK) return nullptr;
    if (reads_only(mode)) return open_stream(host_open_plain(p, ""), mode);
    FILE* f = fopen(p.c_str(), mode);
    if (!f) host_errno_result(errno);
    return f;
}

FILE* host_fopen_inside(const char* dos, const char* folder_dos) {
    std::string p, folder;
    if (host_map(dos, p) != HOST_OK) return nullptr;
    if (folder_dos && !host_resolved_folder(folder_dos, folder)) return nullptr;
    return open_stream(host_open_plain(p, folder), "rb");
}

FILE* host_fopen_new(const char* dos) {
    std::string p;
    if (host_map(dos, p) != HOST_OK) return nullptr;
    struct stat st;
    if (lstat(p.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return host_errno_result(EISDIR), nullptr;
        if (unlink(p.c_str()) != 0) return host_errno_result(errno), nullptr;
    }
    int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return host_errno_result(errno), nullptr;
    return open_stream(fd, "wb");
}

int host_remove(const char* dos) {
    std::string p;
    int rc = host_map(dos, p);
    if (rc != HOST_OK) return rc;
    struct stat st;
    if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return host_errno_result(EISDIR);
    if (unlink(p.c_str()) != 0) return host_errno_result(errno);
    return HOST_OK;
}

int host_mkdir(const char* dos) {
    std::string p;
    int rc = host_map(dos, p);
    if (rc != HOST_OK) return rc;
    if (mkdir(p.c_str(), 0777) != 0) return host_errno_result(errno);
    return HOST_OK;
}

int host_rmdir(const char* dos) {
    std::string p;
    int rc = host_map(dos, p);
    if (rc != HOST_OK) return rc;
    if (rmdir(p.c_str()) != 0) return host_errno_result(errno == EEXIST ? ENOTEMPTY : errno);
    return HOST_OK;
}

int host_exists(const char* dos) {
    std::string p;
    struct stat st;
    return host_map(dos, p) == HOST_OK && lstat(p.c_str(), &st) == 0;
}

int host_is_dir(const char* dos) {
    std::string p;
    struct stat st;
    return host_map(dos, p) == HOST_OK && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int host_is_link(const char* dos) {
    std::string p;
    struct stat st;
    return host_map(dos, p) == HOST_OK && lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

unsigned host_exec_mode(unsigned src, unsigned dst) {
    unsigned x = src & 0111;
    x &= (dst & 0444) >> 2; // only where the class may read
    return (dst | x) & 07777;
}

int host_copy_mode(const char* src_dos, const char* dst_dos) {
    std::string s, d;
    int rc = host_map(src_dos, s);
    if (rc == HOST_OK) rc = host_map(dst_dos, d);
    if (rc != HOST_OK) return rc;
    struct stat ss, ds;
    if (stat(s.c_str(), &ss) != 0 || stat(d.c_str(), &ds) != 0) return host_errno_result(errno);
    unsigned m = host_exec_mode(ss.st_mode, ds.st_mode);
    if (m != (ds.st_mode & 07777) && chmod(d.c_str(), m) != 0) return host_errno_result(errno);
    return HOST_OK;
}

int host_copy_file(const char* src_dos, const char* dst_dos) {
    int in = host_copy_source(src_dos, nullptr);
    if (in < 0) return in;
    int out = host_copy_target(dst_dos, in);
    if (out < 0) {
        host_copy_close(in);
        return out;
    }
    int64_t n;
    while ((n = host_copy_piece(in, out, size_t(1) << 20, nullptr)) > 0) {
    }
    int rc = n < 0 ? int(n) : host_copy_exec_bits(in, out);
    host_copy_close(in);
    if (rc != HOST_OK) {
        int e = host_last_errno();
        host_copy_close(out); // the temporary file goes; dst stays as it was
        return host_errno_result(e), rc;
    }
    return host_copy_commit(out);
}

int host_same_file(const char* a_dos, const char* b_dos) {
    std::string a, b;
    struct stat sa, sb;
    return a_dos && b_dos && host_map(a_dos, a) == HOST_OK && host_map(b_dos, b) == HOST_OK &&
           stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

int host_write_file(const char* dos, const void* data, size_t size) {
    std::string p;
    int rc = host_map(dos, p);
    if (rc != HOST_OK) return rc;
    return host_write_native(p, data, size);
}

int host_write_native(const std::string& p, const void* data, size_t size) {
    if (!data && size) return host_errno_result(EINVAL), HOST_EINVAL;
    HostReplace r;
    int rc = host_replace_open_native(p.c_str(), HOST_REPLACE_SYNC, &r);
    if (rc != HOST_OK) return rc;
    if (size && std::fwrite(data, 1, size, r.fp) != size) {
        int e = errno ? errno : EIO;
        host_replace_abort(&r);
        return host_errno_result(e);
    }
    if (host_replace_commit(&r) != HOST_OK) return host_errno_result(r.error);
    return HOST_OK;
}
