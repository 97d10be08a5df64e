// child: a program of the kit started and waited for by a benchmark, with
// what it cost.
#pragma once

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace qvbench {

struct ChildRun {
    double seconds = 0; // wall time
    double cpu = 0;     // user and system time
    long maxRssKb = 0;  // peak memory
    int status = -1;    // exit status, -1 when it did not start or was killed
};

inline double secondsOf(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// Runs args (args[0] found in PATH unless it holds a '/') in cwd, its
// standard output thrown away, and waits for it.
inline ChildRun runChild(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    ChildRun r;
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        struct rusage ru = {};
        wait4(pid, &status, 0, &ru);
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        r.cpu = secondsOf(ru.ru_utime) + secondsOf(ru.ru_stime);
        r.maxRssKb = ru.ru_maxrss;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    return r;
}

} // namespace qvbench
