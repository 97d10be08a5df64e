// Processes: Windows command lines and program start.
//
// Index
//   command line .......... host_split_cmdline, host_free_args, host_command_line
//   program lookup ........ find_program, host_program_path
//   start ................. host_run
//   native programs ....... host_native_find, host_native_run
//
// The whole command line reaches the started program as Windows hands it
// over: in the environment variable QV_CMDLINE, set for that program alone
// (its environment is this process's with QV_CMDLINE replaced). The program
// reads it back with host_command_line, which takes it only when it splits
// into the program's own argv, so a line inherited by a program started some
// other way is never taken for its own.
//
// A program is started with fork and execv, never through a shell, so nothing
// in a command line is interpreted beyond the splitting rules. Exec failures
// travel back through a close-on-exec pipe, so a program that cannot be
// started is reported as such. A program not waited for is started from an
// intermediate child that ends at once (double fork): the program is then a
// child of init and never stays a zombie, and no SIGCHLD handler is needed
// that could steal the status of a program waited for elsewhere.
#include "lib/host/host.h"
#include "lib/host/internal.h"
#include "lib/host/video_backend.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// ---------------------------------------------------------------------------
// Command line

static bool is_space(char c) {
    return c == ' ' || c == '\t';
}

static std::vector<std::string> split(const char* p) {
    std::vector<std::string> args;
    if (!p) return args;
    while (is_space(*p)) p++;
    if (!*p) return args;
    // The program name: quotes delimit, backslashes are plain characters.
    std::string a;
    if (*p == '"') {
        for (p++; *p && *p != '"'; p++) a += *p;
        if (*p == '"') p++;
    } else {
        while (*p && !is_space(*p)) a += *p++;
    }
    args.push_back(a);
    for (;;) {
        while (is_space(*p)) p++;
        if (!*p) break;
        a.clear();
        bool quoted = false;
        while (*p && (quoted || !is_space(*p))) {
            if (*p == '\\') {
                size_t n = 0;
                while (*p == '\\') n++, p++;
                if (*p == '"') {
                    a.append(n / 2, '\\');
                    if (n % 2) a += '"', p++;
                } else {
                    a.append(n, '\\');
                }
            } else if (*p == '"') {
                if (quoted && p[1] == '"') {
                    a += '"';
                    p += 2;
                } else {
                    quoted = !quoted;
                    p++;
                }
            } else {
                a += *p++;
            }
        }
        args.push_back(a);
    }
    return args;
}

static char** to_argv(const std::vector<std::string>& args) {
    char** v = (char**)calloc(args.size() + 1, sizeof(char*));
    if (!v) return nullptr;
    for (size_t i = 0; i < args.size(); i++) {
        v[i] = strdup(args[i].c_str());
        if (!v[i]) {
            host_free_args(v);
            return nullptr;
        }
    }
    return v;
}

int host_split_cmdline(const char* cmdline, char*** argv) {
    if (!argv) return HOST_EINVAL;
    std::vector<std::string> args = split(cmdline);
    *argv = to_argv(args);
    if (!*argv) return HOST_EFAIL;
    return (int)args.size();
}

void host_free_args(char** argv) {
    if (!argv) return;
    for (char** a = argv; *a; a++) free(*a);
    free(argv);
}

static constexpr char kCmdlineVar[] = "QV_CMDLINE";

// Appends one argument written so that split() gives it back: the program
// name (first) is quoted on a space or tab and cannot hold a quote; the others
// follow the backslash and quote rules.
static void append_arg(std::string& line, const std::string& a, bool first) {
    if (!line.empty()) line += ' ';
    bool quote = a.empty() || a.find_first_of(" \t") != std::string::npos;
    if (first) {
        line += quote ? '"' + a + '"' : a;
        return;
    }
    if (quote) line += '"';
    for (size_t i = 0; i <= a.size(); i++) {
        size_t slashes = 0;
        while (i < a.size() && a[i] == '\\') slashes++, i++;
        if (i == a.size()) {
            line.append(quote ? 2 * slashes : slashes, '\\');
            break;
        }
        line.append(a[i] == '"' ? 2 * slashes + 1 : slashes, '\\');
        line += a[i];
    }
    if (quote) line += '"';
}

int host_command_line(int argc, char** argv, char* out, size_t outsize) {
    if (out && outsize) out[0] = 0;
    std::string line;
    const char* given = getenv(kCmdlineVar);
    bool taken = false;
    if (given && argc >= 1 && argv) {
        std::vector<std::string> args = split(given);
        taken = args.size() == (size_t)argc;
        for (int i = 0; taken && i < argc; i++) taken = argv[i] && args[(size_t)i] == argv[i];
        if (taken) line = given;
    }
    for (int i = 0; !taken && argv && i < argc; i++)
        if (argv[i]) append_arg(line, argv[i], i == 0);
    if (!out || line.size() >= outsize) return HOST_ERANGE;
    memcpy(out, line.c_str(), line.size() + 1);
    return (int)line.size();
}

// ---------------------------------------------------------------------------
// Program lookup

static bool has_exe_suffix(const std::string& n) {
    return n.size() > 4 && host_ieq(n.c_str() + n.size() - 4, ".exe");
}

// 0 when p is a runnable file, HOST_ENOEXEC when it exists but is not,
// HOST_ENOENT when there is nothing.
static int runnable(const std::string& p) {
    struct stat st;
    if (stat(p.c_str(), &st) != 0) return HOST_ENOENT;
    if (!S_ISREG(st.st_mode) || access(p.c_str(), X_OK) != 0) return HOST_ENOEXEC;
    return HOST_OK;
}

// name in host folder dir: exact, else without regard to case.
static bool entry_in(const std::string& dir, const std::string& name, std::string& out) {
    std::string exact = dir + "/" + name;
    struct stat st;
    if (stat(exact.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        out = exact;
        return true;
    }
    // Same matching as DOS paths use, by mapping the folder's DOS form when it
    // has one; PATH folders outside every drive are matched exactly only.
    char dos[HOST_PATH_MAX];
    if (host_from_native(dir.c_str(), dos, sizeof dos) != HOST_OK) return false;
    std::string d = std::string(dos) + "\\" + name, p;
    if (host_map(d.c_str(), p) != HOST_OK || stat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    out = p;
    return true;
}

// Tries name, then (for X.EXE that does not exist) X, at one place.
// found: 1 with out set, 0 for nothing, <0 for an entry that cannot run.
static int try_place(const std::string& dir, const std::string& name, std::string& out) {
    std::string p;
    if (entry_in(dir, name, p)) {
        out = p;
        return 1;
    }
    if (has_exe_suffix(name) && entry_in(dir, name.substr(0, name.size() - 4), p) &&
        runnable(p) == HOST_OK) {
        out = p;
        return 1;
    }
    return 0;
}

static int find_program(const std::string& name, std::string& out) {
    if (name.empty()) return HOST_EINVAL;
    bool has_dir =
        name.find_first_of("\\/") != std::string::npos || (name.size() >= 2 && name[1] == ':');
    if (has_dir) {
        std::string p;
        int rc = host_map(name.c_str(), p);
        if (rc != HOST_OK) return rc;
        struct stat st;
        if (stat(p.c_str(), &st) != 0 && has_exe_suffix(name)) {
            std::string x;
            if (host_map(name.substr(0, name.size() - 4).c_str(), x) == HOST_OK &&
                runnable(x) == HOST_OK)
                p = x;
        }
        rc = runnable(p);
        if (rc == HOST_OK) out = p;
        return rc;
    }
    std::vector<std::string> places;
    char cwd[HOST_PATH_MAX];
    bool have_cwd = getcwd(cwd, sizeof cwd) != nullptr;
    if (have_cwd) places.push_back(cwd);
    if (const char* path = getenv("PATH")) {
        const char* s = path;
        for (;;) {
            const char* e = strchr(s, ':');
            std::string d = e ? std::string(s, (size_t)(e - s)) : std::string(s);
            if (!d.empty() && d[0] == '/') places.push_back(d);
            if (!e) break;
            s = e + 1;
        }
    }
    int result = HOST_ENOENT;
    for (const std::string& d : places) {
        std::string p;
        if (try_place(d, name, p) == 1) {
            int rc = runnable(p);
            if (rc == HOST_OK) {
                out = p;
                return HOST_OK;
            }
            // The current folder's entry is what Windows would start; a
            // non-runnable one there is the answer. In PATH, look on.
            if (have_cwd && &d == &places[0]) return rc;
            result = rc;
        }
    }
    return result;
}

int host_program_path(const char* name, std::string& out) {
    out.clear();
    if (!name || !host_ready()) return HOST_EINVAL;
    int rc = find_program(name, out);
    if (rc == HOST_ENOEXEC && host_map(name, out) != HOST_OK) out.clear();
    return rc;
}

// ---------------------------------------------------------------------------
// Start

static void write_errno(int fd, int e) {
    ssize_t n;
    do n = write(fd, &e, sizeof e);
    while (n < 0 && errno == EINTR);
}

// Reads what write_errno sent from the child through fd, then closes fd:
// true with *err when the program could not be started (the pipe closes on
// exec without a word when it could).
static bool read_exec_errno(int fd, int* err) {
    *err = 0;
    ssize_t n;
    do n = read(fd, err, sizeof *err);
    while (n < 0 && errno == EINTR);
    close(fd);
    return n == (ssize_t)sizeof *err;
}

// A wait status as a process exit status: the exit code, or 128 and the
// signal's number.
static void store_exit_status(int status, int* exit_status) {
    if (!exit_status) return;
    if (WIFEXITED(status))
        *exit_status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        *exit_status = 128 + WTERMSIG(status);
}

// Descriptors above stderr are not handed to the program (no inherited
// handles, as the launcher asks): marked close-on-exec in the child.
static void no_inherit(int maxfd) {
#ifdef CLOSE_RANGE_CLOEXEC
    if (close_range(3, ~0u, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
    for (int fd = 3; fd < maxfd; fd++) fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// This process's environment with the overrides applied, for the program
// about to start: "NAME=value" sets NAME, a bare "NAME" removes it. The
// strings point into env_text.
static bool env_named(const char* entry, const std::string& over) {
    size_t n = over.find('=');
    if (n == std::string::npos) n = over.size();
    return strncmp(entry, over.data(), n) == 0 && entry[n] == '=';
}

static std::vector<char*> child_env(const std::vector<std::string>& overrides,
                                    std::vector<std::string>& env_text) {
    for (char** e = environ; e && *e; e++) {
        bool replaced = false;
        for (const std::string& o : overrides) replaced = replaced || env_named(*e, o);
        if (!replaced) env_text.push_back(*e);
    }
    for (const std::string& o : overrides)
        if (o.find('=') != std::string::npos) env_text.push_back(o);
    std::vector<char*> env;
    for (std::string& t : env_text) env.push_back(t.data());
    env.push_back(nullptr);
    return env;
}

[[noreturn]] static void child(const char* path, char** argv, char** envp, const char* dir,
                               int errfd, int maxfd) {
    no_inherit(maxfd);
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &sa, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (dir && chdir(dir) != 0) {
        write_errno(errfd, errno);
        _exit(127);
    }
    execve(path, argv, envp);
    write_errno(errfd, errno);
    _exit(127);
}

static pid_t wait_pid(pid_t pid, int* status) {
    pid_t r;
    do r = waitpid(pid, status, 0);
    while (r < 0 && errno == EINTR);
    return r;
}

int host_find_program(const char* program, char* out, size_t outsize) {
    if (out && outsize) out[0] = 0;
    if (!host_ready()) return HOST_EFAIL;
    if (!program || !*program) return HOST_EINVAL;
    std::string path;
    int rc = find_program(program, path);
    if (rc != HOST_OK) return rc;
    if (!out || path.size() >= outsize) return HOST_ERANGE;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return HOST_OK;
}

int host_run(const char* program, const char* cmdline, const char* workdir, int wait,
             int* exit_status) {
    if (exit_status) *exit_status = 0;
    if (!host_ready()) return HOST_EFAIL;
    std::vector<std::string> args = split(cmdline);
    std::string name = (program && *program) ? program : (args.empty() ? "" : args[0]);
    if (name.empty()) return host_errno_result(EINVAL), HOST_EINVAL;
    if (args.empty()) args.push_back(name);

    std::string path;
    int rc = find_program(name, path);
    if (rc != HOST_OK) {
        g_host.last_errno = rc == HOST_ENOEXEC ? ENOEXEC : ENOENT;
        return rc;
    }
    std::string dir;
    if (workdir && *workdir) {
        rc = host_map(workdir, dir);
        if (rc != HOST_OK) return rc;
        struct stat st;
        if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return host_errno_result(ENOENT);
    }
    char** argv = to_argv(args);
    if (!argv) return host_errno_result(ENOMEM);
    // The program reads its whole command line back (host_command_line), and
    // takes over a headless input script.
    std::vector<std::string> overrides;
    overrides.push_back(std::string(kCmdlineVar) + "=" + ((cmdline && *cmdline) ? cmdline : name));
    video_script_hand_down(wait, overrides);
    std::vector<std::string> env_text;
    std::vector<char*> envp = child_env(overrides, env_text);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        host_free_args(argv);
        return host_errno_result(errno);
    }
    const char* d = dir.empty() ? nullptr : dir.c_str();
    struct rlimit rl;
    int maxfd = 1024;
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
        maxfd = rl.rlim_cur < 65536 ? (int)rl.rlim_cur : 65536;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (!wait) {
            pid_t g = fork();
            if (g < 0) {
                write_errno(fds[1], errno);
                _exit(127);
            }
            if (g > 0) _exit(0);
        }
        child(path.c_str(), argv, envp.data(), d, fds[1], maxfd);
    }
    int fork_errno = errno;
    close(fds[1]);
    host_free_args(argv);
    if (pid < 0) {
        close(fds[0]);
        return host_errno_result(fork_errno);
    }
    int err = 0;
    const bool failed = read_exec_errno(fds[0], &err);

    int status = 0;
    if (!wait || failed) {
        // The intermediate child, or a program that never started.
        wait_pid(pid, &status);
        if (failed) {
            rc = host_errno_result(err);
            return rc == HOST_EACCES ? HOST_ENOEXEC : rc;
        }
        return HOST_OK;
    }
    if (wait_pid(pid, &status) < 0) return host_errno_result(errno);
    video_script_take_back();
    store_exit_status(status, exit_status);
    return HOST_OK;
}

// ---------------------------------------------------------------------------
// Native programs (host paths, no machine root)

static int native_find(const char* name, std::string* out) {
    if (!name || !*name) return HOST_EINVAL;
    auto usable = [](const std::string& p) {
        struct stat st;
        return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
    };
    if (std::strchr(name, '/')) {
        if (!usable(name)) return HOST_ENOENT;
        *out = name;
        return HOST_OK;
    }
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        size_t cut = dirs.find(':', start);
        std::string dir =
            dirs.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
        std::string p = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (usable(p)) {
            *out = p;
            return HOST_OK;
        }
        if (cut == std::string::npos) return HOST_ENOENT;
        start = cut + 1;
    }
}

int host_native_find(const char* name, char* out, size_t outsize) {
    std::string p;
    int rc = native_find(name, &p);
    if (rc != HOST_OK) return rc;
    if (p.size() >= outsize) return HOST_ERANGE;
    std::memcpy(out, p.c_str(), p.size() + 1);
    return HOST_OK;
}

namespace {

// host_native_run and host_native_run_logged: quiet throws standard output
// away; log, when given, takes standard output and standard error.
int native_run(const char* const* argv, int quiet, const char* log, int* exit_status) {
    if (exit_status) *exit_status = 0;
    if (!argv || !argv[0]) return HOST_EINVAL;
    std::string path;
    int rc = native_find(argv[0], &path);
    if (rc != HOST_OK) return rc;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return HOST_EFAIL;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (quiet) {
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, STDOUT_FILENO);
        }
        if (log) {
            int fd = open(log, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
            if (fd < 0) {
                write_errno(fds[1], errno);
                _exit(127);
            }
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
        }
        execv(path.c_str(), const_cast<char* const*>(argv));
        write_errno(fds[1], errno);
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return HOST_EFAIL;
    }
    int err = 0;
    const bool failed = read_exec_errno(fds[0], &err);
    int status = 0;
    if (wait_pid(pid, &status) < 0) return HOST_EFAIL;
    if (failed) return err == EACCES || err == ENOEXEC ? HOST_ENOEXEC : HOST_ENOENT;
    store_exit_status(status, exit_status);
    return HOST_OK;
}

} // namespace

int host_native_run(const char* const* argv, int quiet, int* exit_status) {
    return native_run(argv, quiet, nullptr, exit_status);
}

int host_native_run_logged(const char* const* argv, const char* log, int* exit_status) {
    if (!log) return HOST_EINVAL;
    return native_run(argv, 0, log, exit_status);
}
