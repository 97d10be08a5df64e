// The installation's copy. First, the per-block costs: the Escape poll and
// the progress update of each side of the screen seam, against the share of
// one 8192-byte block in copying a warm 1 MiB piece into a fresh file. Then
// the whole thing: setup /S installing a generated type beside `cp -r` of
// the same tree, in one run, on a cold cache (the page cache dropped before
// each command, where this process may) and on a warm one, the runs of the
// two interleaved; the ratios and setup's peak memory are printed at the end.
// Three types:
//   big   1 GiB, about 3,500 files from 1 KiB to 64 MiB in 73 nested folders;
//         goals: at most 1.3x cp cold, 1.5x warm, 32 MB;
//   one   16,000 files of 4 KiB in one folder: the lookups of a large
//         folder; goal: at most 2x cp warm;
//   many  4,000 folders of 4 files of 4 KiB each: folders made and resolved.
//
//   install_bench [--no-install] [--install=big,one,many] [benchmark options]
//
// The trees are made in $QV_BENCH_DIR (default /tmp) and removed afterwards;
// big needs about 3.2 GB free there. $QV_BENCH_MIB makes it smaller (or
// larger) for a loaded machine: every file's size is scaled by it / 1024,
// so the tree keeps its number of files and its shape. Listing the
// benchmarks (--benchmark_list_tests) installs nothing.
#include "bench/install/child.h"
#include "install/instutil.h"
#include "install/panels.h"
#include "install/unattended.h"
#include "lib/host/host.h"
#include "lib/host/video.h"
#include "lib/pyx/input.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---- per-block costs -------------------------------------------------------

void BM_UnattendedPollAndProgress(benchmark::State& state) {
    std::FILE* old = stdout;
    stdout = std::fopen("/dev/null", "w"); // the percent lines
    installUnattendedUi.progressInit("", "");
    uint32_t written = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(installUnattendedUi.pollCancel());
        written += TRANSFER_BLOCK;
        installUnattendedUi.progressUpdate(written, 0xF0000000u);
    }
    installUnattendedUi.progressClose();
    std::fclose(stdout);
    stdout = old;
}
BENCHMARK(BM_UnattendedPollAndProgress);

void BM_ScreenProgressUpdate(benchmark::State& state) {
    progressInit("EMPTY.PCX", "FULL.PCX");
    uint32_t written = 0;
    for (auto _ : state) {
        written += TRANSFER_BLOCK;
        progressUpdate(written, 0xF0000000u);
    }
    progressClose();
}
BENCHMARK(BM_ScreenProgressUpdate);

// The poll of the screen side on the headless screen: get_input at every
// block (the display's pump is gated to once a millisecond instead).
void BM_ScreenPollHeadless(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(installScreenUi.pollCancel());
}
BENCHMARK(BM_ScreenPollHeadless);

// The gate of the display's poll: a clock read and a compare.
void BM_ScreenPollGate(benchmark::State& state) {
    std::chrono::steady_clock::time_point last{};
    for (auto _ : state) {
        auto now = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(now - last < std::chrono::milliseconds(1));
    }
}
BENCHMARK(BM_ScreenPollGate);

// One block's share of copying a warm 1 MiB file in one piece into a new file.
void BM_CopyBlockShare(benchmark::State& state) {
    std::string data(TRANSFER_PIECE, 'x');
    std::ofstream(fs::path(host_root()) / "drive_c" / "BLOCK.IN", std::ios::binary) << data;
    for (auto _ : state) {
        // A fresh file each time, as an installation makes them: emptying
        // an old one costs a flush when it is closed (ext4).
        state.PauseTiming();
        host_remove("C:\\BLOCK.OUT");
        state.ResumeTiming();
        int s = host_copy_source("C:\\BLOCK.IN", nullptr);
        int t = host_copy_target("C:\\BLOCK.OUT", s);
        int side;
        while (host_copy_piece(s, t, TRANSFER_PIECE, &side) > 0) {
        }
        host_copy_close(s);
        host_copy_commit(t);
    }
    const int64_t blocks = int64_t(TRANSFER_PIECE / TRANSFER_BLOCK);
    state.counters["per_block"] =
        benchmark::Counter(double(state.iterations() * blocks),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CopyBlockShare)->Unit(benchmark::kMicrosecond);

// ---- the whole installation ------------------------------------------------

using Run = qvbench::ChildRun;

bool dropCaches() {
    sync();
    std::FILE* f = std::fopen("/proc/sys/vm/drop_caches", "w");
    if (!f) return false;
    bool ok = std::fputs("3\n", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

struct Tree {
    std::vector<std::pair<std::string, size_t>> files; // DOS name, size
    std::vector<std::string> dirs;                     // in the order they are made
    uint64_t total = 0;
};

struct Rng {
    uint64_t x = 88172645463325252ull;
    uint64_t operator()() {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        return x;
    }
};

// Writes the tree's files (random bytes) under cd.
void writeTree(const fs::path& cd, const Tree& t, Rng& rnd) {
    for (const std::string& d : t.dirs) {
        std::string host = d;
        std::replace(host.begin(), host.end(), '\\', '/');
        fs::create_directories(cd / host);
    }
    std::vector<char> buf(size_t(1) << 20);
    for (const auto& [name, size] : t.files) {
        std::string host = name;
        std::replace(host.begin(), host.end(), '\\', '/');
        std::ofstream out(cd / host, std::ios::binary);
        for (size_t left = size; left > 0;) {
            size_t n = std::min(left, buf.size());
            for (size_t k = 0; k < n; k += 8) {
                uint64_t v = rnd();
                std::memcpy(&buf[k], &v, std::min<size_t>(8, n - k));
            }
            out.write(buf.data(), std::streamsize(n));
            left -= n;
        }
    }
}

// big: about 3,500 files, 1 GiB in all: many small ones, some large, four
// of 64 MiB, in 2 levels of folders.
Tree bigTree(Rng& rnd) {
    Tree t;
    auto between = [&](size_t lo, size_t hi) { return lo + size_t(rnd() % (hi - lo + 1)); };
    std::vector<size_t> sizes;
    for (int i = 0; i < 4; i++) sizes.push_back(size_t(64) << 20);
    for (int i = 0; i < 24; i++) sizes.push_back(between(size_t(4) << 20, size_t(16) << 20));
    for (int i = 0; i < 400; i++) sizes.push_back(between(256 << 10, 1 << 20));
    for (int i = 0; i < 3000; i++) sizes.push_back(between(1 << 10, 64 << 10));
    uint64_t target = uint64_t(1) << 30;
    if (const char* mib = std::getenv("QV_BENCH_MIB"); mib && std::atoi(mib) > 0) {
        target = uint64_t(std::atoi(mib)) << 20;
        for (size_t& s : sizes)
            s = std::max<size_t>(1024, size_t(double(s) * double(target) / double(1u << 30)));
    }
    uint64_t sum = 0;
    for (size_t s : sizes) sum += s;
    while (sum < target) {
        size_t s = std::min<uint64_t>(
            std::max<uint64_t>(1024, between(1 << 20, 4 << 20) * target >> 30), target - sum);
        sizes.push_back(s);
        sum += s;
    }
    for (int a = 0; a < 8; a++) {
        t.dirs.push_back("D" + std::to_string(a));
        for (int b = 0; b < 8; b++)
            t.dirs.push_back("D" + std::to_string(a) + "\\S" + std::to_string(b));
    }
    for (size_t i = 0; i < sizes.size(); i++) {
        t.files.emplace_back(t.dirs[i % t.dirs.size()] + "\\F" + std::to_string(i) + ".DAT",
                             sizes[i]);
        t.total += sizes[i];
    }
    return t;
}

// one: 16,000 files of 4 KiB in one folder.
Tree oneFolderTree(Rng&) {
    Tree t;
    t.dirs.push_back("ONE");
    for (int i = 0; i < 16000; i++)
        t.files.emplace_back("ONE\\F" + std::to_string(i) + ".DAT", 4096);
    t.total = uint64_t(16000) * 4096;
    return t;
}

// many: 4,000 folders (40 of 100) of 4 files of 4 KiB.
Tree manyFoldersTree(Rng&) {
    Tree t;
    for (int a = 0; a < 40; a++) {
        std::string top = "M" + std::to_string(a);
        t.dirs.push_back(top);
        for (int b = 0; b < 100; b++) {
            std::string dir = top + "\\N" + std::to_string(b);
            t.dirs.push_back(dir);
            for (int f = 0; f < 4; f++)
                t.files.emplace_back(dir + "\\F" + std::to_string(f) + ".DAT", 4096);
        }
    }
    t.total = uint64_t(t.files.size()) * 4096;
    return t;
}

struct Case {
    const char* name;
    Tree (*make)(Rng&);
    uint64_t space; // bytes needed in the bench folder
    double coldGoal, warmGoal;
    int warmRuns;
};

void compareInstall(const Case& k) {
    const char* base = std::getenv("QV_BENCH_DIR");
    fs::path top = fs::path(base && *base ? base : "/tmp") /
                   ("qvbench_install" + std::to_string(getpid()) + k.name);
    struct statvfs vfs;
    fs::create_directories(top);
    if (statvfs(top.c_str(), &vfs) != 0 || uint64_t(vfs.f_bavail) * vfs.f_frsize < k.space) {
        std::printf("\n%s: skipped, %s has less than %.1f GB free\n", k.name, top.c_str(),
                    double(k.space) / 1e9);
        fs::remove_all(top);
        return;
    }
    fs::path cd = top / "cd", root = top / "root", out = top / "out";
    std::printf("\n%s: making the tree in %s ...\n", k.name, cd.c_str());
    std::fflush(stdout);
    Rng rnd;
    Tree tree = k.make(rnd);
    writeTree(cd / "GAME", tree, rnd);

    // install.dat: the script, the file list, the uninstaller.
    fs::path pack = top / "pack";
    fs::create_directories(pack);
    std::ofstream(pack / "INSTALL.INI")
        << "[Install]\nTitle=Bench\nInstallTypes=Big\n[Big]\nList=BIG.LST\n"
           "[Registry Settings]\nTitle=Bench\nCompany=Quorvale\nExecutable=BENCH.EXE\n"
           "Version=1.0\n[Shortcuts]\nFolder=Bench\nProductTitle=Bench\nProductExe=BENCH.EXE\n"
           "[Strings]\nDriveListEntry=%c: %u MB\n";
    {
        std::ofstream list(pack / "BIG.LST");
        list << "s=" << tree.total << "\n";
        list << "d=GAME\n";
        for (const std::string& d : tree.dirs) list << "d=GAME\\" << d << "\n";
        for (const auto& f : tree.files) list << "f=GAME\\" << f.first << "\n";
    }
    fs::copy_file(QVUNINST_BIN, pack / "QVUNINST.EXE");
    std::string cmd = std::string("'") + QVDAT_BIN + "' create '" + (cd / "install.dat").string() +
                      "' '" + pack.string() + "' >/dev/null";
    if (std::system(cmd.c_str()) != 0) {
        std::printf("%s: qvdat failed\n", k.name);
        fs::remove_all(top);
        return;
    }
    fs::copy_file(SETUP_BIN, cd / "setup");
    fs::create_directories(root);
    fs::create_directories(out);
    setenv("QV_ROOT", root.c_str(), 1);
    setenv("QV_VIDEO", "headless", 1);
    host_exit();
    host_init();
    fs::create_directory_symlink(out, root / "dosdevices" / "e:");

    auto clean = [&] {
        std::error_code ec;
        for (auto& e : fs::directory_iterator(out)) fs::remove_all(e.path(), ec);
        fs::remove(root / "drive_c" / "uninst.log", ec);
        sync();
    };
    auto runCp = [&] {
        clean();
        return qvbench::runChild({"cp", "-r", (cd / "GAME").string(), (out / "CP").string()}, top);
    };
    auto runSetup = [&] {
        clean();
        std::error_code ec;
        fs::remove(root / "registry.reg", ec); // each run installs afresh
        return qvbench::runChild({(cd / "setup").string(), "/S", "/D=E:\\SETUP"}, cd);
    };

    bool cold = dropCaches();
    Run coldCp, coldSetup;
    if (cold) {
        dropCaches();
        coldCp = runCp();
        clean();
        dropCaches();
        coldSetup = runSetup();
    }
    std::vector<double> hotCp, hotSetup, ratio;
    long peak = coldSetup.maxRssKb;
    int status = coldSetup.status;
    runCp(); // warm both up
    runSetup();
    for (int i = 0; i < k.warmRuns; i++) {
        double c = runCp().seconds;
        Run r = runSetup();
        hotCp.push_back(c);
        hotSetup.push_back(r.seconds);
        ratio.push_back(r.seconds / c);
        peak = std::max(peak, r.maxRssKb);
        if (r.status != 0) status = r.status;
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };

    std::printf("%s: %zu files in %zu folders, %llu bytes\n", k.name, tree.files.size(),
                tree.dirs.size() + 1, static_cast<unsigned long long>(tree.total));
    if (cold)
        std::printf("  cold: cp -r %.2f s, setup /S %.2f s  -> %.2fx (goal <= %.1fx)\n",
                    coldCp.seconds, coldSetup.seconds, coldSetup.seconds / coldCp.seconds,
                    k.coldGoal);
    else
        std::printf("  cold: cannot drop the page cache here (not root?)\n");
    std::printf("  warm (median of %d paired runs): cp -r %.2f s, setup /S %.2f s  -> %.2fx "
                "(goal <= %.1fx)\n",
                k.warmRuns, median(hotCp), median(hotSetup), median(ratio), k.warmGoal);
    std::printf("  setup's peak memory (max RSS): %.1f MB (goal <= 32 MB)\n", peak / 1024.0);
    std::printf("  setup's exit status: %d\n", status);

    std::error_code ec;
    fs::remove_all(top, ec);
    host_exit();
}

const Case kCases[] = {
    {"big", bigTree, uint64_t(3300) << 20, 1.3, 1.5, 3},
    {"one", oneFolderTree, uint64_t(400) << 20, 1.3, 2.0, 5},
    {"many", manyFoldersTree, uint64_t(400) << 20, 1.3, 2.0, 5},
};

} // namespace

int main(int argc, char** argv) {
    bool install = true;
    std::string cases = "big,one,many";
    std::vector<char*> args;
    for (int i = 0; i < argc; i++) {
        if (!std::strcmp(argv[i], "--no-install"))
            install = false;
        else if (!std::strncmp(argv[i], "--install=", 10))
            cases = argv[i] + 10;
        else
            args.push_back(argv[i]);
        if (!std::strncmp(argv[i], "--benchmark_list_tests", 22) &&
            std::strcmp(argv[i], "--benchmark_list_tests=false") != 0)
            install = false;
    }
    int n = int(args.size());
    // A machine of its own, and the headless screen for the screen side's
    // poll, whose script waits long.
    fs::path micro = fs::temp_directory_path() / ("qvbench_micro" + std::to_string(getpid()));
    fs::create_directories(micro / "root");
    {
        std::ofstream script(micro / "script.txt");
        for (int i = 0; i < 100; i++) script << "wait 10000000\n";
    }
    setenv("QV_ROOT", (micro / "root").c_str(), 1);
    setenv("QV_VIDEO", "headless", 1);
    setenv("QV_SCRIPT", (micro / "script.txt").c_str(), 1);
    host_init();
    benchmark::Initialize(&n, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    unsetenv("QV_SCRIPT");
    host_exit();
    std::error_code ec;
    fs::remove_all(micro, ec);
    if (!install) return 0;
    std::printf("\nWhole installations (%s)\n",
                dropCaches() ? "cold: the page cache is dropped before each command"
                             : "cold figures need root to drop the page cache");
    for (const Case& k : kCases)
        if (("," + cases + ",").find(std::string(",") + k.name + ",") != std::string::npos)
            compareInstall(k);
    return 0;
}
