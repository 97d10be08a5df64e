// Full-screen (640x480) copies against memcpy of the same bytes, the same
// copies into a wider destination (a window into an 800-pixel screen row),
// copies inside one buffer (a screen's contents moved by 16 rows up or down,
// or by one column to the right), and small copies (a 16x16 cursor) that
// show the cost of each call. After the run, the ratios of each copy to
// memcpy, all measured in this one run, are printed for real and processor
// time.
#include "bench/reporter.h"
#include "lib/pyx/grasm.h"
#include "lib/pyx/grbuf.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int W = 640, H = 480, WIDE = 800;

// The buffers sit at fixed places in one block: each starts on a page and
// the destination 2 KiB into its page, so every run and every build copies
// between the same page offsets (copy speed depends on them).
struct Buffers {
    static constexpr size_t PAGE = 4096, SCREEN = size_t(W) * H;
    static constexpr size_t pages(size_t n) { return (n + PAGE - 1) / PAGE * PAGE; }
    std::vector<unsigned char> mem;
    unsigned char *src, *dst, *scratch;
    Buffers() : mem(PAGE + pages(SCREEN) * 2 + pages(size_t(WIDE) * H + PAGE / 2)) {
        unsigned char* base = mem.data() + (PAGE - reinterpret_cast<uintptr_t>(mem.data()) % PAGE);
        src = base;
        scratch = base + pages(SCREEN);
        dst = scratch + pages(SCREEN) + PAGE / 2;
        uint32_t x = 1;
        for (size_t i = 0; i < SCREEN; i++) {
            x = x * 1664525u + 1013904223u;
            src[i] = (x >> 29) < 3 ? 0 : (unsigned char)(x >> 24); // about 3/8 transparent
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
        std::memcpy(b.dst, b.src, W * H);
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
        buf_to_buf(b.src, W, H, W, b.dst, pitch);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * W * H);
}

void BM_trans_buf_to_buf(benchmark::State& state) {
    Buffers& b = buffers();
    mmxEnabled = int(state.range(0));
    int pitch = int(state.range(1));
    for (auto _ : state) {
        trans_buf_to_buf(b.src, W, H, W, b.dst, pitch);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * W * H);
}

// range(0): the vector path; range(1): the destination's offset from the
// source in bytes inside one 640x480 buffer (W * 16: 16 rows down). The
// block leaves room for the move: 639 columns and 448 rows from row 16.
// The buffer's contents are put back between runs, outside the timing.
void BM_move_in_buffer(benchmark::State& state, bool trans) {
    Buffers& b = buffers();
    mmxEnabled = int(state.range(0));
    int offset = int(state.range(1));
    constexpr int MW = W - 1, MH = H - 32;
    std::memcpy(b.scratch, b.src, Buffers::SCREEN);
    unsigned char* base = b.scratch + W * 16;
    for (auto _ : state) {
        if (trans)
            trans_buf_to_buf(base, MW, MH, W, base + offset, W);
        else
            buf_to_buf(base, MW, MH, W, base + offset, W);
        benchmark::ClobberMemory();
        state.PauseTiming();
        std::memcpy(b.scratch, b.src, Buffers::SCREEN);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * MW * MH);
}
void BM_move_plain(benchmark::State& state) {
    BM_move_in_buffer(state, false);
}
void BM_move_trans(benchmark::State& state) {
    BM_move_in_buffer(state, true);
}

// A 16x16 block into the screen buffer: range(0) the vector path,
// range(1) 0 for a plain copy and 1 for a transparent one.
void BM_cursor(benchmark::State& state) {
    Buffers& b = buffers();
    mmxEnabled = int(state.range(0));
    bool trans = state.range(1) != 0;
    int x = 0;
    for (auto _ : state) {
        unsigned char* d = b.dst + (x & 255) * WIDE + (x * 7 & 511);
        if (trans)
            trans_buf_to_buf(b.src, 16, 16, 16, d, WIDE);
        else
            buf_to_buf(b.src, 16, 16, 16, d, WIDE);
        x++;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_memcpy);
BENCHMARK(BM_buf_to_buf)->ArgsProduct({{1, 0}, {W, WIDE}})->ArgNames({"vector", "pitch"});
BENCHMARK(BM_trans_buf_to_buf)->ArgsProduct({{1, 0}, {W, WIDE}})->ArgNames({"vector", "pitch"});
BENCHMARK(BM_move_plain)->ArgsProduct({{1, 0}, {-W * 16, W * 16, 1}})->ArgNames({"vector", "by"});
BENCHMARK(BM_move_trans)->ArgsProduct({{1, 0}, {-W * 16, W * 16, 1}})->ArgNames({"vector", "by"});
BENCHMARK(BM_cursor)->ArgsProduct({{1, 0}, {0, 1}})->ArgNames({"vector", "trans"});

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (!reporter.real_ns.count("BM_memcpy")) return 0;
    double real0 = reporter.real_ns["BM_memcpy"], cpu0 = reporter.cpu_ns["BM_memcpy"];
    std::printf("\nPer call against memcpy of %d bytes (real %.1f us, cpu %.1f us):\n", W * H,
                real0 / 1e3, cpu0 / 1e3);
    for (const auto& [name, real] : reporter.real_ns) {
        if (name == "BM_memcpy" || name.starts_with("BM_cursor")) continue;
        double cpu = reporter.cpu_ns[name];
        std::printf("  %-40s real %7.1f us %5.2fx   cpu %7.1f us %5.2fx\n", name.c_str(),
                    real / 1e3, real / real0, cpu / 1e3, cpu / cpu0);
    }
    std::printf("Per call of a 16x16 copy:\n");
    for (const auto& [name, real] : reporter.real_ns)
        if (name.starts_with("BM_cursor"))
            std::printf("  %-40s real %7.1f ns   cpu %7.1f ns\n", name.c_str(), real,
                        reporter.cpu_ns[name]);
    benchmark::Shutdown();
    return 0;
}
