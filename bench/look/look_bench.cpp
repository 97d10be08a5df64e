// Darkening a 400 x 300 panel (dimBuffer at 0.6, as the install panel does)
// against a plain loop that replaces every pixel through a 256-byte table,
// the least any per-pixel shade can cost. Both report ns per pixel
// ("ns/px"); the ratio of the two is the figure to watch.
#include "install/instutil.h"
#include "lib/color/color.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int kW = 400, kH = 300, kPitch = 640; // a panel inside a 640-wide screen

std::vector<unsigned char> screen() {
    std::vector<unsigned char> s(size_t(kPitch) * 480);
    for (size_t i = 0; i < s.size(); i++) s[i] = uint8_t(i * 37 + i / 640);
    return s;
}

void fillTable() {
    for (int c = 0; c < 256; c++)
        for (int l = 0; l < 256; l++) intensityColorTable[c][l] = uint8_t((c * l) >> 7);
}

void BM_DimPanel(benchmark::State& state) {
    fillTable();
    auto s = screen();
    for (auto _ : state) {
        dimBuffer(s.data() + 40 * kPitch + 90, kPitch, kW, kH, 0.6f);
        benchmark::ClobberMemory();
    }
    state.counters["ns/px"] =
        benchmark::Counter(double(state.iterations()) * kW * kH,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DimPanel);

void BM_PlainTableLoop(benchmark::State& state) {
    unsigned char table[256];
    for (int i = 0; i < 256; i++) table[i] = uint8_t((i * 76) >> 7);
    auto s = screen();
    for (auto _ : state) {
        unsigned char* row = s.data() + 40 * kPitch + 90;
        for (int y = 0; y < kH; y++, row += kPitch)
            for (int x = 0; x < kW; x++) row[x] = table[row[x]];
        benchmark::ClobberMemory();
    }
    state.counters["ns/px"] =
        benchmark::Counter(double(state.iterations()) * kW * kH,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainTableLoop);

} // namespace

BENCHMARK_MAIN();
