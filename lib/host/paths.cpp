// The machine root, the drive map and the DOS <-> host path mapping.
// See host.h for the rules; this file keeps the process-wide state.
//
// Index
//   state and errors ...... g_host, host_errno_result, host_last_errno
//   DOS path text ......... host_ieq, host_ieq_n, host_has_dotdot
//   machine root .......... host_init, host_exit, host_root
//   drives ................ host_drive_folder, host_native_in_machine
//   DOS -> host ........... folder listings (take_notices, listing_of, find_ci),
//                           host_map, host_to_native
//   host -> DOS ........... host_from_native, host_getcwd, host_chdir
//
// Decisions:
// - A lookup walks the path from the drive's folder through kept listings of
//   each folder (a hash map by lower-case name), so its cost does not grow
//   with the size of a folder and it makes no system call for the names it
//   passes. Lookups of the installer's files cost one read of the notice
//   queue each.
// - A listing is kept true by inotify notices, not by the calls of this
//   layer that make, rename or remove names: the notices also report what
//   other processes, plain calls of this one and the file copy (which
//   renames its fresh files into place) do, so no caller can forget to tell
//   the cache. The rule for each listing is written where they are kept
//   (Folder listings below); the time check of the old cache stays for the
//   folders no notice covers.
// - A listing is keyed by the host path it was read through. Moving or
//   removing a folder drops its listing and those below it; renaming a
//   folder above a drive's folder (outside the machine) is not followed:
//   lookups then fail as the paths they give do not exist.
// - A child of fork forgets its parent's listings at its first lookup and
//   closes its copy of the notice descriptor (reading it would take the
//   parent's notices).
#include "lib/host/host.h"
#include "lib/host/internal.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <algorithm>
#include <ctime>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

HostState g_host;

// ---------------------------------------------------------------------------
// State and errors

int host_errno_result(int e) {
    g_host.last_errno = e;
    switch (e) {
        case 0:
            return HOST_OK;
        case EEXIST:
            return HOST_EEXIST;
        case EACCES:
        case EPERM:
        case EROFS:
            return HOST_EACCES;
        case ENOENT:
        case ENOTDIR:
            return HOST_ENOENT;
        case ENOTEMPTY:
            return HOST_ENOTEMPTY;
        case ENAMETOOLONG:
            return HOST_ERANGE;
        case ENOEXEC:
            return HOST_ENOEXEC;
        default:
            return HOST_EFAIL;
    }
}

int host_last_errno(void) {
    return g_host.last_errno;
}

// ---------------------------------------------------------------------------
// DOS path text

static char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c;
}

bool host_ieq_n(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool host_ieq(const char* a, const char* b) {
    for (;; a++, b++) {
        if (lower(*a) != lower(*b)) return false;
        if (!*a) return true;
    }
}

bool host_ieq(std::string_view a, std::string_view b) {
    return a.size() == b.size() && host_ieq_n(a.data(), b.data(), a.size());
}

bool host_has_dotdot(const char* path) {
    for (const char* p = path; *p;) {
        const char* end = p;
        while (*end && !host_is_sep(*end)) end++;
        if (end - p == 2 && p[0] == '.' && p[1] == '.') return true;
        p = *end ? end + 1 : end;
    }
    return false;
}

static char upper(char c) {
    return (c >= 'a' && c <= 'z') ? (char)(c - 32) : c;
}

static bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

static bool resolve(const std::string& path, std::string& out) {
    char* r = realpath(path.c_str(), nullptr);
    if (!r) return false;
    out = r;
    free(r);
    return true;
}

static bool native_cwd(std::string& out) {
    char buf[HOST_PATH_MAX];
    if (!getcwd(buf, sizeof buf)) return false;
    out = buf;
    return true;
}

static bool is_dir_path(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir that accepts an existing folder.
static bool make_dir(const std::string& p) {
    if (mkdir(p.c_str(), 0777) == 0) return true;
    return errno == EEXIST && is_dir_path(p);
}

// mkdir -p: the default root (see host_init) and the user's menu folders.
static bool make_dirs(const std::string& p) {
    if (is_dir_path(p)) return true;
    size_t slash = p.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !make_dirs(p.substr(0, slash))) return false;
    return make_dir(p);
}

// a is b or one of b's folders (both absolute and clean).
static bool contains(const std::string& a, const std::string& b) {
    if (a == "/") return true;
    return b.compare(0, a.size(), a) == 0 && (b.size() == a.size() || b[a.size()] == '/');
}

// ---------------------------------------------------------------------------
// Machine root

// The root named by the environment; *chosen tells whether QV_ROOT named it.
static bool root_from_env(std::string& out, bool* chosen) {
    const char* r = getenv("QV_ROOT");
    *chosen = r && *r;
    if (*chosen) {
        out = r;
        return true;
    }
    if (!host_data_home(out)) return false;
    out += "/quorvale";
    return true;
}

bool host_data_home(std::string& out) {
    const char* x = getenv("XDG_DATA_HOME");
    if (x && x[0] == '/') {
        out = x;
        return true;
    }
    const char* h = getenv("HOME");
    if (h && *h) {
        out = std::string(h) + "/.local/share";
        return true;
    }
    return false;
}

bool host_make_dirs(const std::string& p) {
    return make_dirs(p);
}

static bool dosdevice_exists(char letter) {
    struct stat st;
    char name[3] = {(char)(upper(letter) + 32), ':', 0};
    std::string base = g_host.root + "/dosdevices/";
    if (lstat((base + name).c_str(), &st) == 0) return true;
    name[0] = upper(letter);
    return lstat((base + name).c_str(), &st) == 0;
}

// The dosdevices entries, read again whenever the folder changes (adding,
// removing or re-pointing an entry changes it): a notice for its watch
// tells, or, where there is no watch, its modification time, asked at every
// lookup.
struct DriveCache {
    bool valid = false;
    std::string root;
    struct timespec mtime {};
    ino_t ino = 0;
    int wd = -1;             // the folder's watch (see Folder listings), -1 when none
    bool entry[26] = {};     // an entry "x:" exists
    std::string folder[26];  // its resolved folder ("" when it does not resolve)
    unsigned generation = 0; // changes with every reading
};
static DriveCache g_drives;
constexpr uint32_t kNoticeMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                 IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

static int notify_fd();
static void take_notices();
static bool folder_watched(const std::string& dir);

static bool resolve_entry(char letter, std::string& out) {
    char name[3] = {(char)(letter + 32), ':', 0};
    std::string base = g_host.root + "/dosdevices/";
    if (resolve(base + name, out)) return true;
    name[0] = letter;
    return resolve(base + name, out);
}

// take: take the notices first (host_map has taken them already).
static void refresh_drives(bool take = true) {
    if (take) take_notices();
    if (g_drives.valid && g_drives.wd >= 0 && g_drives.root == g_host.root) return;
    std::string dir = g_host.root + "/dosdevices";
    if (g_drives.wd < 0 && notify_fd() >= 0)
        g_drives.wd = inotify_add_watch(notify_fd(), dir.c_str(), kNoticeMask);
    struct stat st;
    bool ok = stat(dir.c_str(), &st) == 0;
    if (ok && g_drives.valid && g_drives.root == g_host.root && g_drives.ino == st.st_ino &&
        g_drives.mtime.tv_sec == st.st_mtim.tv_sec && g_drives.mtime.tv_nsec == st.st_mtim.tv_nsec)
        return;
    g_drives.valid = ok;
    g_drives.root = g_host.root;
    g_drives.generation++;
    if (ok) g_drives.mtime = st.st_mtim, g_drives.ino = st.st_ino;
    for (int i = 0; i < 26; i++) {
        g_drives.entry[i] = ok && dosdevice_exists((char)('A' + i));
        g_drives.folder[i].clear();
        if (g_drives.entry[i]) resolve_entry((char)('A' + i), g_drives.folder[i]);
    }
}

static int from_native(const char* native, std::string& out);
static void clear_listings();

int host_init(void) {
    if (g_host.inited) return HOST_OK;
    std::string root;
    bool chosen = false;
    // Each failure says which folder and why.
    auto failed = [&](const std::string& folder, int e) {
        g_host.init_problem =
            "the machine root " + folder + " cannot be prepared: " + std::strerror(e) +
            (chosen && e == ENOENT ? " (QV_ROOT's parent folder must exist)" : "");
        return host_errno_result(e), HOST_EFAIL;
    };
    g_host.init_problem.clear();
    if (!root_from_env(root, &chosen)) {
        g_host.init_problem = "the machine root cannot be prepared: neither QV_ROOT, "
                              "XDG_DATA_HOME nor HOME names a folder for it";
        return host_errno_result(EINVAL), HOST_EFAIL;
    }
    if (root[0] != '/') {
        std::string cwd;
        if (!native_cwd(cwd)) return failed(root, errno);
        root = cwd + "/" + root;
    }
    // Nothing is made outside the root: a root named by QV_ROOT must have its
    // parent folder already (a mistyped QV_ROOT makes no tree of folders).
    // The default root's parents are the user's data folder, which the XDG
    // rules let a program make.
    if (!(chosen ? make_dir(root) : make_dirs(root))) return failed(root, errno);
    if (!resolve(root, g_host.root)) return failed(root, errno);
    // Programs started from here find the same machine, whatever their folder.
    const char* env = getenv("QV_ROOT");
    if (env && *env && env[0] != '/') setenv("QV_ROOT", g_host.root.c_str(), 1);
    const std::string& r = g_host.root;
    // Every missing piece of the layout is made again, so a damaged root
    // heals itself; what exists is left as it is.
    if (!make_dir(r + "/dosdevices") || !make_dir(r + "/drive_c")) {
        int e = errno;
        g_host.root.clear();
        return failed(r, e);
    }
    struct stat st;
    if (lstat((r + "/dosdevices/c:").c_str(), &st) != 0 &&
        lstat((r + "/dosdevices/C:").c_str(), &st) != 0) {
        if (symlink("../drive_c", (r + "/dosdevices/c:").c_str()) != 0 && errno != EEXIST) {
            int e = errno;
            g_host.root.clear();
            return failed(r, e);
        }
    }
    // The Windows folders only where drive C lies inside the root: a drive C
    // mapped elsewhere belongs to the user, who made its folders.
    std::string c;
    if (host_drive_folder('C', c) && contains(r, c)) {
        make_dir(c + "/WINDOWS");
        make_dir(c + "/WINDOWS/Start Menu");
        make_dir(c + "/WINDOWS/Start Menu/Programs");
    }

    // The CD: the start folder when no drive covers it.
    g_host.cd = 0;
    g_host.cd_path.clear();
    std::string cwd, resolved;
    if (native_cwd(cwd) && resolve(cwd, resolved)) {
        std::string dos;
        if (from_native(resolved.c_str(), dos) == HOST_ENOENT) {
            for (char l = 'D'; l <= 'Z'; l++) {
                if (!dosdevice_exists(l)) {
                    g_host.cd = l;
                    g_host.cd_path = resolved;
                    break;
                }
            }
        }
    }
    g_host.inited = true;
    host_reg_seed();
    return HOST_OK;
}

const char* host_init_problem(void) {
    return g_host.init_problem.empty() ? "the machine root cannot be prepared"
                                       : g_host.init_problem.c_str();
}

void host_exit(void) {
    g_host.inited = false;
    g_host.root.clear();
    g_host.cd = 0;
    g_host.cd_path.clear();
    g_drives.valid = false;
    clear_listings();
}

const char* host_root(void) {
    return g_host.root.c_str();
}

bool host_ready() {
    return host_init() == HOST_OK;
}

// ---------------------------------------------------------------------------
// Drives

// host_drive_folder without reading dosdevices again.
static bool drive_folder_cached(char letter, std::string& out) {
    letter = upper(letter);
    if (g_host.cd == letter) {
        out = g_host.cd_path;
        return true;
    }
    int i = letter - 'A';
    if (!g_drives.entry[i]) return false;
    // An entry that did not resolve may have a target by now.
    if (g_drives.folder[i].empty() && !resolve_entry(letter, g_drives.folder[i])) return false;
    if (!folder_watched(g_drives.folder[i]) && !is_dir_path(g_drives.folder[i])) return false;
    out = g_drives.folder[i];
    return true;
}

bool host_drive_folder(char letter, std::string& out) {
    if (!is_letter(letter) || g_host.root.empty()) return false;
    refresh_drives();
    return drive_folder_cached(letter, out);
}

int host_native_in_machine(const char* native) {
    if (!host_ready() || !native || native[0] != '/') return 0;
    std::string p = native;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (contains(g_host.root, p)) return 1;
    std::string home;
    const char* h = getenv("HOME");
    if (h && *h && !resolve(h, home)) home = h;
    refresh_drives();
    for (char l = 'A'; l <= 'Z'; l++) {
        std::string f;
        if (!drive_folder_cached(l, f) || !contains(f, p)) continue;
        if (contains(f, g_host.root) || (!home.empty() && contains(f, home))) continue;
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// DOS -> host

// A DOS path taken apart: drive letter (0 when none) and components.
struct DosPath {
    char drive = 0;
    std::vector<std::string> parts;
};

// Appends the components of s to p, dropping "." and stopping ".." at the
// root.
static void push_parts(DosPath& p, const char* s) {
    while (*s) {
        while (host_is_sep(*s)) s++;
        const char* b = s;
        while (*s && !host_is_sep(*s)) s++;
        if (s == b) break;
        std::string c(b, (size_t)(s - b));
        if (c == ".") continue;
        if (c == "..") {
            if (!p.parts.empty()) p.parts.pop_back();
            continue;
        }
        p.parts.push_back(c);
    }
}

static bool parse_dos(const char* s, DosPath& out) {
    out.drive = 0;
    out.parts.clear();
    if (is_letter(s[0]) && s[1] == ':') {
        out.drive = upper(s[0]);
        s += 2;
    }
    push_parts(out, s);
    return true;
}

// Folder listings for matching without regard to case: for each folder, its
// names by their lower-case form. A listing is read once and kept true from
// then on:
// - by the kernel's change notices (inotify) for the folder, which report
//   every entry made, renamed or removed in it, by this process or any
//   other, with its name, so the listing is mended in place and never read
//   again; a folder that is removed or moved away loses its listing and
//   those of the folders below it;
// - where no notice can be had (no inotify, no watch left, a network file
//   system whose other clients the kernel does not hear), by the folder's
//   identity and modification time, asked at every use: a change reads it
//   again. On file systems with coarse times (nanoseconds 0, as on FAT) a
//   folder changed in the last two seconds is read again, since a change may
//   not have moved its time.
// Notices are taken before every lookup, so a lookup sees every change made
// before it. The dosdevices folder is watched the same way for the drives.
struct DirListing {
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec mtime {};
    int wd = -1; // the folder's watch, -1 when it has none
    // lower-case name -> the names that fold to it, in byte order
    std::unordered_map<std::string, std::vector<std::string>> names;
};
static std::unordered_map<std::string, DirListing> g_listings;
// The folders listed through each watch (one folder reached by two paths
// shares its watch).
static std::unordered_map<int, std::vector<std::string>> g_watched;
static int g_notify = -1;                        // the inotify descriptor, -1 while closed
static bool g_notify_off = false;                // inotify could not be had
static bool g_forked = false;                    // a child of fork holds its parent's descriptor
static std::unordered_map<dev_t, bool> g_remote; // device -> a network file system
constexpr size_t kMaxListings = 1024;

// Forgets every listing and closes the descriptor, which ends all watches at
// once (in a child of fork, only its own copy of the descriptor is closed).
static void clear_listings() {
    g_listings.clear();
    g_watched.clear();
    g_remote.clear();
    if (g_notify >= 0) close(g_notify);
    g_notify = -1;
    g_notify_off = false;
    g_drives.wd = -1;
    g_forked = false;
}

static int notify_fd() {
    if (g_forked) clear_listings();
    if (g_notify >= 0 || g_notify_off) return g_notify;
    static bool registered = false;
    if (!registered) {
        pthread_atfork(nullptr, nullptr, [] { g_forked = g_notify >= 0; });
        registered = true;
    }
    // Without it (no inotify, no instance left) every listing is checked by
    // its time until the listings are next cleared.
    g_notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    g_notify_off = g_notify < 0;
    return g_notify;
}

static std::string fold(const std::string& s) {
    std::string r = s;
    for (char& ch : r)
        if (ch >= 'A' && ch <= 'Z') ch = (char)(ch + 32);
    return r;
}

static void add_name(DirListing& l, const std::string& name) {
    std::vector<std::string>& v = l.names[fold(name)];
    auto at = std::lower_bound(v.begin(), v.end(), name);
    if (at == v.end() || *at != name) v.insert(at, name);
}

static void remove_name(DirListing& l, const std::string& name) {
    auto n = l.names.find(fold(name));
    if (n == l.names.end()) return;
    auto at = std::lower_bound(n->second.begin(), n->second.end(), name);
    if (at != n->second.end() && *at == name) n->second.erase(at);
    if (n->second.empty()) l.names.erase(n);
}

// Ends a watch no listing (and not the drives) uses any more.
static void unwatch(int wd) {
    if (wd >= 0 && g_notify >= 0 && !g_watched.count(wd) && wd != g_drives.wd)
        inotify_rm_watch(g_notify, wd);
}

static void drop_listing(const std::string& dir) {
    auto it = g_listings.find(dir);
    if (it == g_listings.end()) return;
    int wd = it->second.wd;
    g_listings.erase(it);
    auto w = g_watched.find(wd);
    if (w == g_watched.end()) return;
    std::erase(w->second, dir);
    if (w->second.empty()) {
        g_watched.erase(w);
        unwatch(wd);
    }
}

// Drops the listing of dir and those of the folders below it.
static void drop_tree(const std::string& dir) {
    std::vector<std::string> gone;
    for (const auto& [k, l] : g_listings)
        if (k.compare(0, dir.size(), dir) == 0 && (k.size() == dir.size() || k[dir.size()] == '/'))
            gone.push_back(k);
    for (const std::string& k : gone) drop_listing(k);
}

// Mends the listings by the notices the kernel holds. False when a notice
// was lost (the queue overflowed): everything is then forgotten.
static bool apply_notice(const struct inotify_event* ev) {
    if (ev->mask & IN_Q_OVERFLOW) return false;
    if (ev->wd == g_drives.wd) {
        g_drives.valid = false;
        if (ev->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) g_drives.wd = -1;
    }
    auto w = g_watched.find(ev->wd);
    if (w == g_watched.end()) return true;
    std::vector<std::string> dirs = w->second;
    if (ev->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
        for (const std::string& d : dirs) drop_tree(d);
        return true;
    }
    if (!ev->len || !ev->name[0]) return true;
    std::string name = ev->name;
    for (const std::string& d : dirs) {
        auto it = g_listings.find(d);
        if (it == g_listings.end()) continue;
        if (ev->mask & (IN_CREATE | IN_MOVED_TO))
            add_name(it->second, name);
        else if (ev->mask & (IN_DELETE | IN_MOVED_FROM))
            remove_name(it->second, name);
        // Whatever was listed below that name (a folder, or a link to one)
        // is no longer what the name leads to.
        std::string below = d + "/" + name;
        if (g_listings.count(below)) drop_tree(below);
    }
    return true;
}

static void take_notices() {
    if (g_forked) clear_listings();
    if (g_notify < 0) return;
    alignas(struct inotify_event) char buf[16384];
    for (;;) {
        ssize_t n = read(g_notify, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0 && errno != EAGAIN) clear_listings();
            return;
        }
        for (ssize_t at = 0; at < n;) {
            const auto* ev = reinterpret_cast<const struct inotify_event*>(buf + at);
            if (!apply_notice(ev)) {
                clear_listings();
                return;
            }
            at += ssize_t(sizeof(struct inotify_event) + ev->len);
        }
        // A read that left room for the longest notice emptied the queue:
        // asking again would only find what came after it.
        if (size_t(n) + sizeof(struct inotify_event) + NAME_MAX + 1 <= sizeof buf) return;
    }
}

// Network file systems: the kernel hears only this machine's changes there.
static bool remote_fs(const struct statfs& sf) {
    switch ((unsigned long)sf.f_type) {
        case 0x6969:     // NFS
        case 0x517B:     // SMB
        case 0xFF534D42: // CIFS
        case 0xFE534D42: // SMB2
        case 0x65735546: // FUSE
        case 0x01021997: // 9P
        case 0x00C36400: // Ceph
        case 0x5346414F: // AFS
        case 0x6B414653: // kAFS
        case 0x73757245: // Coda
        case 0x7461636F: // OCFS2
        case 0x01161970: // GFS2
            return true;
        default:
            return false;
    }
}

// Whether the file system of an open folder is a network one, asked once
// for each device while the listings are kept.
static bool remote_device(int fd, dev_t dev) {
    auto it = g_remote.find(dev);
    if (it != g_remote.end()) return it->second;
    struct statfs sf;
    if (fstatfs(fd, &sf) != 0) return true;
    return g_remote[dev] = remote_fs(sf);
}

static bool listing_current(const DirListing& l, const struct stat& st) {
    if (l.dev != st.st_dev || l.ino != st.st_ino || l.mtime.tv_sec != st.st_mtim.tv_sec ||
        l.mtime.tv_nsec != st.st_mtim.tv_nsec)
        return false;
    if (st.st_mtim.tv_nsec != 0) return true;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec - st.st_mtim.tv_sec > 2;
}

static DirListing* read_listing(const std::string& dir) {
    if (g_listings.size() >= kMaxListings) clear_listings();
    // Watched before it is read: a change made while it is read comes as a
    // notice too.
    int fd = notify_fd();
    int wd = fd >= 0 ? inotify_add_watch(fd, dir.c_str(), kNoticeMask) : -1;
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    DIR* d = nullptr;
    if (dfd >= 0 && fstat(dfd, &st) == 0) d = fdopendir(dfd);
    if (!d) {
        if (dfd >= 0) close(dfd);
        unwatch(wd);
        return nullptr;
    }
    if (wd >= 0 && remote_device(dfd, st.st_dev)) {
        unwatch(wd);
        wd = -1;
    }
    drop_listing(dir);
    DirListing& l = g_listings[dir];
    l.dev = st.st_dev, l.ino = st.st_ino, l.mtime = st.st_mtim; // taken before reading
    l.wd = wd;
    if (wd >= 0) g_watched[wd].push_back(dir);
    while (struct dirent* e = readdir(d)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        add_name(l, e->d_name);
    }
    closedir(d);
    return &l;
}

// The listing of a folder, read when there is none or it is out of date;
// null when the folder cannot be read. Call take_notices first.
static DirListing* listing_of(const std::string& dir) {
    auto it = g_listings.find(dir);
    if (it != g_listings.end()) {
        if (it->second.wd >= 0) return &it->second;
        struct stat st;
        if (stat(dir.c_str(), &st) == 0 && listing_current(it->second, st)) return &it->second;
    }
    return read_listing(dir);
}

// A folder with a watched listing exists (its removal would have dropped it).
static bool folder_watched(const std::string& dir) {
    auto it = g_listings.find(dir);
    return it != g_listings.end() && it->second.wd >= 0;
}

// The entry of folder dir whose name matches comp: comp itself when it is
// there, else the smallest name that folds to it. 1 when found, 0 when there
// is none, -1 when the folder cannot be read.
static int find_ci(const std::string& dir, const std::string& comp, std::string& found) {
    DirListing* l = listing_of(dir);
    if (!l) return -1;
    auto n = l->names.find(fold(comp));
    if (n == l->names.end()) return 0;
    const std::vector<std::string>& v = n->second;
    found = std::binary_search(v.begin(), v.end(), comp) ? comp : v.front();
    return 1;
}

// base (an existing host folder) plus components, each matched without regard
// to case while it exists.
static int join_ci(std::string base, const std::vector<std::string>& parts, std::string& out) {
    bool missing = false;
    for (const std::string& c : parts) {
        if (!missing) {
            std::string found;
            int r = find_ci(base, c, found);
            if (r > 0) {
                base += "/" + found;
                continue;
            }
            // A folder that cannot be listed (execute permission only) is
            // still passed by the exact name.
            struct stat st;
            if (r < 0 && lstat((base + "/" + c).c_str(), &st) == 0) {
                base += "/" + c;
                continue;
            }
            missing = true;
        }
        base += "/" + c;
        if (base.size() >= HOST_PATH_MAX) return host_errno_result(ENAMETOOLONG);
    }
    if (base.size() >= HOST_PATH_MAX) return host_errno_result(ENAMETOOLONG);
    out = base;
    return HOST_OK;
}

int host_map(const char* dos, std::string& out) {
    if (!host_ready()) return HOST_EFAIL;
    if (!dos || !*dos) return host_errno_result(EINVAL), HOST_EINVAL;
    if (host_is_sep(dos[0]) && host_is_sep(dos[1])) return host_errno_result(EINVAL), HOST_EINVAL;
    if (strlen(dos) >= HOST_PATH_MAX) return host_errno_result(ENAMETOOLONG);
    take_notices();
    DosPath p;
    parse_dos(dos, p);
    const char* rest = (p.drive ? dos + 2 : dos);
    bool absolute = host_is_sep(rest[0]);
    if (!p.drive || !absolute) {
        char cwd_dos[HOST_PATH_MAX];
        DosPath cur;
        if (host_getcwd(cwd_dos, sizeof cwd_dos) == HOST_OK) {
            parse_dos(cwd_dos, cur);
        } else if (!p.drive && !absolute) {
            // The current directory has no DOS form: relative to it on the host.
            std::string base;
            if (!native_cwd(base)) return host_errno_result(errno);
            DosPath rel;
            push_parts(rel, rest);
            return join_ci(base, rel.parts, out);
        } else {
            cur.drive = 'C';
        }
        if (!p.drive) p.drive = cur.drive;
        if (!absolute && p.drive == cur.drive) {
            DosPath full = cur;
            push_parts(full, rest);
            p.parts = full.parts;
        }
    }
    std::string root;
    refresh_drives(false);
    if (!drive_folder_cached(p.drive, root)) return host_errno_result(ENOENT);
    return join_ci(root, p.parts, out);
}

int host_to_native(const char* dos, char* out, size_t outsize) {
    std::string r;
    int rc = host_map(dos, r);
    if (rc != HOST_OK) return rc;
    if (!out || r.size() >= outsize) return HOST_ERANGE;
    memcpy(out, r.c_str(), r.size() + 1);
    return HOST_OK;
}

// ---------------------------------------------------------------------------
// Host -> DOS

// Makes an absolute, lexically clean host path, resolving the longest part
// that exists.
static bool canonical(const char* native, std::string& out) {
    std::string p;
    if (native[0] != '/') {
        if (!native_cwd(p)) return false;
        p += "/";
    }
    p += native;
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < p.size()) {
        while (i < p.size() && p[i] == '/') i++;
        size_t b = i;
        while (i < p.size() && p[i] != '/') i++;
        if (i == b) break;
        std::string c = p.substr(b, i - b);
        if (c == ".") continue;
        if (c == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(c);
    }
    // Resolve the longest existing prefix; the rest is appended as it is.
    for (size_t n = parts.size() + 1; n-- > 0;) {
        std::string head;
        for (size_t k = 0; k < n; k++) head += "/" + parts[k];
        if (head.empty()) head = "/";
        std::string r;
        if (resolve(head, r)) {
            if (r == "/") r.clear();
            for (size_t k = n; k < parts.size(); k++) r += "/" + parts[k];
            out = r.empty() ? "/" : r;
            return true;
        }
    }
    return false;
}

static int from_native(const char* native, std::string& out) {
    if (!native || !*native) return host_errno_result(EINVAL), HOST_EINVAL;
    std::string p;
    if (!canonical(native, p)) return host_errno_result(errno ? errno : ENOENT);
    char best = 0;
    size_t best_len = 0;
    refresh_drives();
    for (char l = 'A'; l <= 'Z'; l++) {
        std::string f;
        if (!drive_folder_cached(l, f)) continue;
        size_t n = (f == "/") ? 0 : f.size();
        bool inside = p.compare(0, n, f, 0, n) == 0 && (p.size() == n || p[n] == '/');
        if (inside && (!best || n > best_len)) best = l, best_len = n;
    }
    if (!best) return host_errno_result(ENOENT);
    std::string d(1, best);
    d += ":";
    std::string rest = p.substr(best_len);
    if (rest.empty()) rest = "/";
    for (char& c : rest)
        if (c == '/') c = '\\';
    d += rest;
    out = d;
    return HOST_OK;
}

int host_from_native(const char* native, char* out, size_t outsize) {
    if (!host_ready()) return HOST_EFAIL;
    std::string d;
    int rc = from_native(native, d);
    if (rc != HOST_OK) return rc;
    if (!out || d.size() >= outsize) return HOST_ERANGE;
    memcpy(out, d.c_str(), d.size() + 1);
    return HOST_OK;
}

int host_getcwd(char* out, size_t outsize) {
    if (!host_ready()) return HOST_EFAIL;
    // The DOS form of the last folder asked for, while the drives stay the same.
    static std::string last_native, last_dos, last_root;
    static unsigned last_generation = 0;
    std::string cwd, d;
    if (!native_cwd(cwd)) return host_errno_result(errno);
    refresh_drives();
    if (cwd == last_native && last_generation == g_drives.generation && last_root == g_host.root &&
        !last_dos.empty()) {
        d = last_dos;
    } else {
        int rc = from_native(cwd.c_str(), d);
        if (rc != HOST_OK) return rc;
        last_native = cwd, last_dos = d, last_root = g_host.root;
        last_generation = g_drives.generation;
    }
    if (!out || d.size() >= outsize) return HOST_ERANGE;
    memcpy(out, d.c_str(), d.size() + 1);
    return HOST_OK;
}

int host_chdir(const char* dos) {
    std::string p;
    int rc = host_map(dos, p);
    if (rc != HOST_OK) return rc;
    if (chdir(p.c_str()) != 0) return host_errno_result(errno);
    return HOST_OK;
}
