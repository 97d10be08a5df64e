// The program's console and start: host_terminal_columns, host_catch_interrupt,
// host_interrupted, host_start_beside_program (see host.h).
//
// Decisions:
// - The interrupt flag is set by SIGINT, SIGTERM and SIGHUP. The handler puts
//   the default action back, so a second Ctrl+C ends a program that does not
//   answer the first.
// - host_start_beside_program looks for the file by its exact name first,
//   then among the folder's entries with the letters compared without case
//   (as every DOS name is). The program's folder is the folder of the file
//   the running program was started from, its links resolved
//   (/proc/self/exe): a link to a CD's installer finds the CD.
#include "lib/host/host.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int sig) {
    interrupted = 1;
    std::signal(sig, SIG_DFL);
}

bool hasFile(const std::string& dir, const char* name) {
    struct stat st;
    std::string exact = dir + "/" + name;
    if (stat(exact.c_str(), &st) == 0) return S_ISREG(st.st_mode);
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    bool found = false;
    while (const dirent* e = readdir(d)) {
        if (!host_ieq(e->d_name, name)) continue;
        std::string p = dir + "/" + e->d_name;
        if (stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            found = true;
            break;
        }
    }
    closedir(d);
    return found;
}

std::string programFolder() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    self[n] = '\0';
    char* slash = std::strrchr(self, '/');
    if (!slash) return "";
    if (slash == self) return "/";
    *slash = '\0';
    return self;
}

} // namespace

int host_terminal_columns(void) {
    if (!isatty(STDOUT_FILENO)) return 0;
    struct winsize ws = {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return 80;
}

void host_catch_interrupt(void) {
    interrupted = 0;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, onInterrupt);
}

int host_interrupted(void) {
    return interrupted ? 1 : 0;
}

void host_clear_interrupt(void) {
    interrupted = 0;
}

int host_start_beside_program(const char* name, char* looked, size_t size) {
    if (looked && size) looked[0] = '\0';
    if (!name || !*name || std::strchr(name, '/')) return HOST_EINVAL;
    char cwd[PATH_MAX];
    std::string here = getcwd(cwd, sizeof cwd) ? cwd : ".";
    if (hasFile(here, name)) return HOST_OK;
    std::string there = programFolder();
    std::string where = here;
    if (!there.empty() && there != here) {
        if (hasFile(there, name) && chdir(there.c_str()) == 0) return HOST_OK;
        where += " and " + there;
    }
    if (looked && size) std::snprintf(looked, size, "%s", where.c_str());
    return HOST_ENOENT;
}
