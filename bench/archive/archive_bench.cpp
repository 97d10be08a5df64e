// Archive directory speed: opening an archive of 100,000 members (reading
// the whole directory) and looking up every member by name.
#include "lib/db/db.h"
#include "tools/qvdat/pack.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr int kDirs = 100, kPerDir = 1000;

// Filled once by setup() with the full upper-case member names, in the order they are packed.
std::vector<std::string>& names() {
    static std::vector<std::string> n;
    return n;
}

// The scratch folder: the archive and the machine root lib/db needs. It is
// removed when the program ends.
std::filesystem::path& scratch() {
    static std::filesystem::path p;
    return p;
}

// Leaves the scratch folder before deleting it, since setup() made it the current one. The
// error_code overloads keep a failed cleanup from throwing during exit.
void remove_scratch() {
    std::error_code ec;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
    if (!scratch().empty()) std::filesystem::remove_all(scratch(), ec);
}

// Builds the archive once in a fresh scratch folder, which becomes the
// current one.
void setup() {
    // The library may call a benchmark function several times while it settles the iteration
    // count, and each benchmark calls setup(); the flag keeps the names and the archive from being
    // made twice.
    static bool done = false;
    if (done) return;
    done = true;
    // mkdtemp replaces the six X characters in place, so it needs a writable string.
    std::string tmpl = (std::filesystem::temp_directory_path() / "qv_archive_benchXXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        std::fprintf(stderr, "cannot make a scratch folder\n");
        std::exit(1);
    }
    scratch() = tmpl;
    // Registered after scratch() has built its static path, so the handler runs before that path
    // is destroyed.
    std::atexit(remove_scratch);
    std::filesystem::path dir = scratch();
    setenv("QV_ROOT", (dir / "machine").c_str(), 1);
    // The archive is written and opened by the relative name big.dat, which depends on this folder
    // staying current.
    std::filesystem::current_path(dir);
    std::vector<pack_member> members;
    for (int d = 0; d < kDirs; d++) {
        char dn[16];
        std::snprintf(dn, sizeof dn, "DIR%03d", d);
        for (int m = 0; m < kPerDir; m++) {
            char mn[16];
            // Numbers run on across folders, so file names are unique too: d = 2, m = 5 gives
            // DIR002\M02005.BIN.
            std::snprintf(mn, sizeof mn, "M%05d.BIN", d * kPerDir + m);
            // Eight bytes a member keep the archive small, as only its directory is being
            // measured.
            members.push_back({dn, mn, std::vector<uint8_t>(8, uint8_t(m))});
            names().push_back(std::string(dn) + "\\" + mn);
        }
    }
    pack_options opt;
    opt.method = PACK_STORE;
    std::string err;
    if (pack_write_archive("big.dat", {}, members, opt, &err)) {
        std::fprintf(stderr, "cannot build the archive: %s\n", err.c_str());
        std::exit(1);
    }
}

void BM_Open(benchmark::State& st) {
    setup();
    for (auto _ : st) {
        int h = db_init("big.dat", nullptr, nullptr);
        if (h < 0) st.SkipWithError("open failed");
        db_close(h);
    }
    st.counters["members"] = kDirs * kPerDir;
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

void BM_LookupEveryName(benchmark::State& st) {
    setup();
    // Opened outside the timed loop, so only the lookups are measured.
    int h = db_init("big.dat", nullptr, nullptr);
    // db_dir_entry takes no handle, so the archive is selected beforehand.
    db_select(h);
    int64_t found = 0;
    for (auto _ : st) {
        for (const std::string& n : names()) {
            db_dir_entry_t e;
            found += db_dir_entry(n.c_str(), &e) == 0;
        }
    }
    // Each iteration must find all 100,000 names; a single miss marks the run as failed, since its
    // time would not describe successful lookups.
    if (found != int64_t(st.iterations()) * kDirs * kPerDir) st.SkipWithError("lookup failed");
    db_close(h);
    st.SetItemsProcessed(int64_t(st.iterations()) * kDirs * kPerDir);
    // The rate flag divides the number of lookups by the elapsed time and the invert flag turns
    // that over, giving time per lookup.
    st.counters["ns/lookup"] =
        benchmark::Counter(double(kDirs * kPerDir) * double(st.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LookupEveryName)->Unit(benchmark::kMillisecond);

// Lower-case names: the same lookups after upper-casing.
void BM_LookupLowerCase(benchmark::State& st) {
    setup();
    // A copy, so the shared list stays upper-case for the other benchmark; the lower-casing is
    // done before timing starts.
    std::vector<std::string> lower = names();
    for (auto& n : lower)
        for (char& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
    int h = db_init("big.dat", nullptr, nullptr);
    db_select(h);
    for (auto _ : st) {
        for (const std::string& n : lower) {
            db_dir_entry_t e;
            // Results are not counted here; DoNotOptimize only keeps the compiler from dropping
            // them.
            benchmark::DoNotOptimize(db_dir_entry(n.c_str(), &e));
        }
    }
    db_close(h);
    st.SetItemsProcessed(int64_t(st.iterations()) * kDirs * kPerDir);
}
BENCHMARK(BM_LookupLowerCase)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
