// Full-screen (640x480) copies against memcpy of the same bytes, and the
// same copies into a wider destination (a window into an 800-pixel screen
// row). After the run, the ratios of each copy to memcpy, all measured in
// this one run, are printed for real and processor time.
#include "lib/pyx/grasm.h"
#include "lib/pyx/grbuf.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int W = 640, H = 480, WIDE = 800;

struct Buffers {
    std::vector<unsigned char> src, dst;
    Buffers() : src(W * H), dst(WIDE * H) {
        uint32_t x = 1;
        for (auto& v : src) {
            x = x * 1664525u + 1013904223u;
            v = (x >> 29) < 3 ? 0 : (unsigned char)(x >> 24); // about 3/8 transparent
        }
    }
};

Buffers& buffers() {
    static Buffers b;
    return b;
}

void BM_memcpy(benchmark::State& state) {
    Buffers& b = buffers();
    for (auto _ : state) {
        std::memcpy(b.dst.data(), b.src.data(), W * H);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * W * H);
}

// range(0): the vector path on or off; range(1): destination pitch.
void BM_buf_to_buf(benchmark::State& state) {
    Buffers& b = buffers();
    mmxEnabled = int(state.range(0));
    int pitch = int(state.range(1));
    for (auto _ : state) {
        buf_to_buf(b.src.data(), W, H, W, b.dst.data(), pitch);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * W * H);
}

void BM_trans_buf_to_buf(benchmark::State& state) {
    Buffers& b = buffers();
    mmxEnabled = int(state.range(0));
    int pitch = int(state.range(1));
    for (auto _ : state) {
        trans_buf_to_buf(b.src.data(), W, H, W, b.dst.data(), pitch);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * W * H);
}

BENCHMARK(BM_memcpy);
BENCHMARK(BM_buf_to_buf)->ArgsProduct({{1, 0}, {W, WIDE}})->ArgNames({"vector", "pitch"});
BENCHMARK(BM_trans_buf_to_buf)->ArgsProduct({{1, 0}, {W, WIDE}})->ArgNames({"vector", "pitch"});

// Keeps each run's time per call beside the usual console output.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> real_ns, cpu_ns;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.iterations <= 0) continue;
            double n = double(r.iterations);
            real_ns[r.benchmark_name()] = r.real_accumulated_time / n * 1e9;
            cpu_ns[r.benchmark_name()] = r.cpu_accumulated_time / n * 1e9;
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (!reporter.real_ns.count("BM_memcpy")) return 0;
    double real0 = reporter.real_ns["BM_memcpy"], cpu0 = reporter.cpu_ns["BM_memcpy"];
    std::printf("\nPer call against memcpy of %d bytes (real %.1f us, cpu %.1f us):\n", W * H,
                real0 / 1e3, cpu0 / 1e3);
    for (const auto& [name, real] : reporter.real_ns) {
        if (name == "BM_memcpy") continue;
        double cpu = reporter.cpu_ns[name];
        std::printf("  %-40s real %7.1f us %5.2fx   cpu %7.1f us %5.2fx\n", name.c_str(),
                    real / 1e3, real / real0, cpu / 1e3, cpu / cpu0);
    }
    benchmark::Shutdown();
    return 0;
}
