// PCX decoding of 640 x 480 pictures: MB/s of decoded pixels, against memcpy
// of the same 307200 bytes. Pictures made here: artwork (a dithered dusk sky
// over flat hills, made as qvimg makes a background), flat (large areas of one
// colour, as buttons and panels are) and noise (no runs at all, a quarter of
// the pixels needing a two-byte run of one: the slowest case); and the demo
// CD's background (demo/pictures/BACKGRND.PCX of this build) when it has been
// made. Each is decoded from memory (loadPCXMemory), from a file through the
// archive layer (loadPCX: open, read, decode, palette), and scan line by scan
// line on a stream (pcxDecodeScanline, one byte at a time: the plain form, for
// scale). Times are CPU times, as the machine may be shared.
#include "install/memdbg.h"
#include "install/pcx.h"
#include "lib/db/db.h"
#include "lib/host/host.h"
#include "tests/support/pictures.h"
#include "tools/qvimg/imgkit.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int W = 640, H = 480;
using Bytes = std::vector<uint8_t>;

struct Picture {
    const char* name;
    Bytes pcx;
    Bytes pixels;
};

Bytes artwork() {
    Bytes rgba = qvtest::duskRgba(W, H);
    qvimg_target t;
    qvtest::rampPalette(t);
    return qvimg_quantize(rgba.data(), W, H, t, true, nullptr);
}

Bytes flat() {
    Bytes px(size_t(W) * H);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            px[size_t(y) * W + x] =
                uint8_t(((x / 160) + (y / 120) * 4) * 13 + (y % 120 < 3 ? 1 : 0));
    return px;
}

Bytes noise() {
    Bytes px(size_t(W) * H);
    uint32_t s = 12345;
    uint8_t last = 0;
    for (auto& b : px) {
        do {
            s = s * 1103515245u + 12345u;
            b = uint8_t(s >> 16);
        } while (b == last);
        last = b;
    }
    return px;
}

std::string demoBackground; // demo/pictures/BACKGRND.PCX of the build

std::vector<Picture>& pictures() {
    static std::vector<Picture> v = [] {
        std::vector<Picture> p = {
            {"artwork", {}, artwork()}, {"flat", {}, flat()}, {"noise", {}, noise()}};
        qvimg_target t;
        qvtest::rampPalette(t);
        for (auto& q : p) q.pcx = qvimg_encode_pcx(q.pixels.data(), W, H, t.rgb);
        // The demo CD's own background, when the build has made it.
        std::FILE* f = std::fopen(demoBackground.c_str(), "rb");
        if (f) {
            Bytes pcx(1 << 20);
            pcx.resize(std::fread(pcx.data(), 1, pcx.size(), f));
            std::fclose(f);
            int w = 0, h = 0;
            if (unsigned char* px = loadPCXMemory(pcx.data(), pcx.size(), &w, &h, nullptr)) {
                if (w == W && h == H) p.push_back({"demo", pcx, Bytes(px, px + size_t(W) * H)});
                myfree(px, "bench", __LINE__);
            }
        }
        return p;
    }();
    return v;
}

// A machine root and a database whose patch directory holds the pictures.
std::string folder;
bool setUpFiles() {
    char templ[] = "/tmp/qvpcxbenchXXXXXX";
    if (!mkdtemp(templ)) return false;
    folder = templ;
    setenv("QV_ROOT", (folder + "/root").c_str(), 1);
    std::filesystem::create_directories(folder + "/cd");
    std::filesystem::current_path(folder + "/cd");
    if (host_init() != HOST_OK || db_init(nullptr, nullptr, "") <= 0) return false;
    for (auto& p : pictures()) {
        FILE* f = std::fopen((std::string(p.name) + ".pcx").c_str(), "wb");
        if (!f) return false;
        std::fwrite(p.pcx.data(), 1, p.pcx.size(), f);
        std::fclose(f);
    }
    return true;
}

void check(benchmark::State& st, const unsigned char* img, const Picture& p) {
    if (!img || std::memcmp(img, p.pixels.data(), p.pixels.size()) != 0)
        st.SkipWithError("decoded pixels differ");
}

void BM_Memory(benchmark::State& st, int i) {
    const Picture& p = pictures()[size_t(i)];
    unsigned char pal[768];
    for (auto _ : st) {
        int w, h;
        unsigned char* img = loadPCXMemory(p.pcx.data(), p.pcx.size(), &w, &h, pal);
        benchmark::DoNotOptimize(img);
        if (st.iterations() == 0) check(st, img, p);
        myfree(img, "bench", __LINE__);
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * W * H);
}

void BM_File(benchmark::State& st, int i) {
    const Picture& p = pictures()[size_t(i)];
    std::string name = std::string(p.name) + ".pcx";
    unsigned char pal[768];
    for (auto _ : st) {
        int w, h;
        unsigned char* img = loadPCX(name.c_str(), &w, &h, pal);
        benchmark::DoNotOptimize(img);
        if (st.iterations() == 0) check(st, img, p);
        if (img) myfree(img, "bench", __LINE__);
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * W * H);
}

void BM_Stream(benchmark::State& st, int i) {
    const Picture& p = pictures()[size_t(i)];
    std::string name = std::string(p.name) + ".pcx";
    Bytes out(size_t(W) * H);
    for (auto _ : st) {
        db_file* f = db_fopen(name.c_str(), "rb");
        PcxHeader h;
        readPcxHeader(&h, f);
        for (int y = 0; y < H; y++) pcxDecodeScanline(out.data() + size_t(y) * W, W, f);
        db_fclose(f);
        benchmark::ClobberMemory();
    }
    if (out != p.pixels) st.SkipWithError("decoded pixels differ");
    st.SetBytesProcessed(int64_t(st.iterations()) * W * H);
}

void BM_Memcpy(benchmark::State& st) {
    Bytes src(size_t(W) * H, 7), dst(src.size());
    for (auto _ : st) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * W * H);
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> best_ns; // least CPU time per call of the repetitions
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.iterations <= 0) continue;
            double ns = r.cpu_accumulated_time / double(r.iterations) * 1e9;
            auto it = best_ns.find(r.run_name.function_name);
            if (it == best_ns.end() || ns < it->second) best_ns[r.run_name.function_name] = ns;
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    demoBackground =
        (std::filesystem::absolute(argv[0]).parent_path() / "../../demo/pictures/BACKGRND.PCX")
            .string();
    if (!setUpFiles()) {
        std::fprintf(stderr, "pcx_bench: cannot set up the picture files\n");
        return 1;
    }
    benchmark::RegisterBenchmark("memcpy", BM_Memcpy)->Repetitions(5);
    for (int i = 0; i < int(pictures().size()); i++) {
        std::string n = pictures()[size_t(i)].name;
        benchmark::RegisterBenchmark(("memory/" + n).c_str(), BM_Memory, i)->Repetitions(5);
        benchmark::RegisterBenchmark(("file/" + n).c_str(), BM_File, i)->Repetitions(5);
        benchmark::RegisterBenchmark(("stream/" + n).c_str(), BM_Stream, i)->Repetitions(3);
    }
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    // The summary covers what ran: nothing after --benchmark_list_tests, and
    // "-" for a figure a --benchmark_filter left out. The ratios need memcpy.
    double mb = double(W) * H / 1e6;
    auto rate = [&](const std::string& k) {
        auto it = rep.best_ns.find(k);
        return it != rep.best_ns.end() && it->second > 0 ? mb / (it->second / 1e9) : 0.0;
    };
    double m = rate("memcpy");
    auto cell = [&](double r) {
        char buf[32] = "       -           ";
        if (r > 0 && m > 0)
            std::snprintf(buf, sizeof buf, "%8.0f %9.3fx", r, r / m);
        else if (r > 0)
            std::snprintf(buf, sizeof buf, "%8.0f %10s", r, "");
        return std::string(buf);
    };
    if (!rep.best_ns.empty()) {
        if (m > 0)
            std::printf("\nSummary: MB/s of decoded pixels (CPU time, best repetition), and x "
                        "memcpy (%.0f MB/s)\n",
                        m);
        else
            std::printf("\nSummary: MB/s of decoded pixels (CPU time, best repetition)\n");
        std::printf("%-8s %8s %10s %8s %10s %8s %10s\n", "picture", "memory", "", "file", "",
                    "stream", "");
        for (const auto& p : pictures()) {
            std::string n = p.name;
            std::printf("%-8s %s %s %s   (%zu bytes of PCX)\n", p.name,
                        cell(rate("memory/" + n)).c_str(), cell(rate("file/" + n)).c_str(),
                        cell(rate("stream/" + n)).c_str(), p.pcx.size());
        }
    }
    db_exit();
    host_exit();
    std::filesystem::current_path("/");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    benchmark::Shutdown();
    return 0;
}
