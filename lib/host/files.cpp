// Plain files and folders named by DOS paths.
//
// Index
//   host_fopen, host_remove, host_mkdir, host_rmdir, host_exists, host_is_dir
//   host_copy_mode, host_copy_file, host_same_file, host_write_file,
//   host_write_native
#include "lib/host/host.h"
#include "lib/host/internal.h"
#include "lib/host/replace.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

FILE* host_fopen(const char* dos, const char* mode) {
    std::string p;
    if (!mode || host_map(dos, p) != HOST_OK) return nullptr;
    FILE* f = fopen(p.c_str(), mode);
    if (!f) host_errno_result(errno);
    return f;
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

// Execute bits of src added to dst where dst can be read by the same class.
static int add_exec_bits(const std::string& src, int dst_fd, const std::string& dst) {
    struct stat s, d;
    if (stat(src.c_str(), &s) != 0) return host_errno_result(errno);
    int rc = dst_fd >= 0 ? fstat(dst_fd, &d) : stat(dst.c_str(), &d);
    if (rc != 0) return host_errno_result(errno);
    mode_t x = s.st_mode & 0111;
    x &= (d.st_mode & 0444) >> 2; // only where the class may read
    if ((d.st_mode | x) == d.st_mode) return HOST_OK;
    mode_t m = (d.st_mode | x) & 07777;
    rc = dst_fd >= 0 ? fchmod(dst_fd, m) : chmod(dst.c_str(), m);
    if (rc != 0) return host_errno_result(errno);
    return HOST_OK;
}

int host_copy_mode(const char* src_dos, const char* dst_dos) {
    std::string s, d;
    int rc = host_map(src_dos, s);
    if (rc == HOST_OK) rc = host_map(dst_dos, d);
    if (rc != HOST_OK) return rc;
    return add_exec_bits(s, -1, d);
}

int host_copy_file(const char* src_dos, const char* dst_dos) {
    std::string s, d;
    int rc = host_map(src_dos, s);
    if (rc == HOST_OK) rc = host_map(dst_dos, d);
    if (rc != HOST_OK) return rc;
    int in = open(s.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return host_errno_result(errno);
    int out = open(d.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        rc = host_errno_result(errno);
        close(in);
        return rc;
    }
    char buf[65536];
    rc = HOST_OK;
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            rc = host_errno_result(errno);
            break;
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buf + done, (size_t)(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                rc = host_errno_result(errno);
                break;
            }
            done += w;
        }
        if (rc != HOST_OK) break;
    }
    if (rc == HOST_OK) rc = add_exec_bits(s, out, d);
    if (close(out) != 0 && rc == HOST_OK) rc = host_errno_result(errno);
    close(in);
    return rc;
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
