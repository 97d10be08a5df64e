// setup /VERIFY at scale: a product of 10,000 and of 100,000 one-byte files
// (its uninstall log, its Uninstall entry and the CD it came from, made
// directly rather than by installing), checked by the real setup /VERIFY.
// What counts is how the time grows with the log: the ratio of the CPU time
// (user and system) at 100,000 entries to that at 10,000. Goal: at most 15x
// (a check that takes the same time per file gives 10x; one that grows with
// the square of the log gives 100x).
//
//   verify_bench [SMALL LARGE]      entries of the two runs (10000 100000)
//
// The trees are made in $QV_BENCH_DIR (default /tmp) and removed afterwards.
#include "bench/install/child.h"
#include "lib/host/host.h"
#include "lib/host/registry.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 100; // files spread over this many folders

using qvbench::ChildRun;
using qvbench::runChild;

// A product of n files on its CD and installed in C:\GAME, then setup /VERIFY.
ChildRun verifyOf(const fs::path& top, int n) {
    fs::path cd = top / "cd", pack = top / "pack", root = top / "root";
    fs::create_directories(pack);
    fs::create_directories(root);
    setenv("QV_ROOT", root.c_str(), 1);
    host_exit();
    host_init();
    fs::path game = root / "drive_c" / "GAME";
    std::ofstream list(pack / "BIG.LST");
    std::ofstream log(top / "uninst.log", std::ios::binary);
    log << "Quorvale Uninstaller Version 1.0 (Jul 10 1997)\r\n\r\nInstallation Report\r\n\r\n"
           "Program: Bench\r\n\r\n-- Log Begin --\r\nMadeDir C:\\GAME\r\n";
    list << "s=" << n << "\nd=GAME\n";
    for (int d = 0; d < kFolders; d++) {
        std::string dir = "D" + std::to_string(d);
        fs::create_directories(cd / "GAME" / dir);
        fs::create_directories(game / dir);
        list << "d=GAME\\" << dir << "\n";
        log << "MadeDir C:\\GAME\\" << dir << "\r\n";
    }
    for (int i = 0; i < n; i++) {
        std::string rel = "D" + std::to_string(i % kFolders) + "/F" + std::to_string(i) + ".DAT";
        std::string dos = "D" + std::to_string(i % kFolders) + "\\F" + std::to_string(i) + ".DAT";
        std::ofstream(cd / "GAME" / rel) << 'x';
        std::ofstream(game / rel) << 'x';
        list << "f=GAME\\" << dos << "\n";
        log << "Copied C:\\GAME\\" << dos << "\r\n";
    }
    log << "-- Log End--\r\n";
    log.close();
    list.close();
    fs::copy_file(top / "uninst.log", game / "uninst.log");
    std::ofstream(pack / "INSTALL.INI")
        << "[Install]\nTitle=Bench\nInstallTypes=Big\n[Big]\nList=BIG.LST\n"
           "[Registry Settings]\nTitle=Bench\nCompany=Quorvale\nExecutable=BENCH.EXE\n"
           "Version=1.0\n[Strings]\nDriveListEntry=%c: %u MB\n";
    std::string cmd = std::string("'") + QVDAT_BIN + "' create '" + (cd / "install.dat").string() +
                      "' '" + pack.string() + "' >/dev/null";
    if (std::system(cmd.c_str()) != 0) return ChildRun{};
    fs::copy_file(SETUP_BIN, cd / "setup");
    HostRegKey* key = nullptr;
    int created = 0;
    std::string uninstall = std::string(HOST_REG_UNINSTALL) + "\\Bench";
    if (host_reg_create(HOST_HKEY_LOCAL_MACHINE, uninstall.c_str(), &key, &created) == HOST_OK) {
        host_reg_set_string(key, "DisplayName", "Bench");
        host_reg_set_string(key, "UninstallString",
                            "C:\\WINDOWS\\qvuninst.exe -fC:\\GAME\\uninst.log");
        host_reg_close(key);
    }
    ChildRun r = runChild({(cd / "setup").string(), "/VERIFY"}, cd);
    host_exit();
    return r;
}

} // namespace

int main(int argc, char** argv) {
    int small = argc > 2 ? std::atoi(argv[1]) : 10000;
    int large = argc > 2 ? std::atoi(argv[2]) : 100000;
    if (small <= 0 || large <= small) {
        std::fprintf(stderr, "verify_bench: usage: verify_bench [SMALL LARGE]\n");
        return 2;
    }
    const char* base = std::getenv("QV_BENCH_DIR");
    setenv("QV_VIDEO", "headless", 1);
    ChildRun runs[2];
    int sizes[2] = {small, large};
    for (int k = 0; k < 2; k++) {
        fs::path top = fs::path(base && *base ? base : "/tmp") /
                       ("qvbench_verify" + std::to_string(getpid()) + "_" + std::to_string(k));
        std::printf("Making a product of %d files in %s ...\n", sizes[k], top.c_str());
        std::fflush(stdout);
        runs[k] = verifyOf(top, sizes[k]);
        std::error_code ec;
        fs::remove_all(top, ec);
        std::printf("  setup /VERIFY: exit status %d, %.2f s CPU (%.2f s wall), %.1f us a file\n",
                    runs[k].status, runs[k].cpu, runs[k].seconds, runs[k].cpu * 1e6 / sizes[k]);
    }
    double ratio = runs[0].cpu > 0 ? runs[1].cpu / runs[0].cpu : 0;
    std::printf("\nsetup /VERIFY, %d entries against %d: %.1fx the CPU time for %.0fx the log "
                "(goal <= %.0fx)\n",
                large, small, ratio, double(large) / small, 1.5 * large / small);
    return runs[0].status == 0 && runs[1].status == 0 ? 0 : 1;
}
