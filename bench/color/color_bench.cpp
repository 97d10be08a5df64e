// Building the colour tables for a full palette, and one blend table.
#include "lib/color/color.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

std::vector<unsigned char> palette(uint32_t seed) {
    std::vector<unsigned char> p(768);
    uint32_t x = seed;
    for (auto& v : p) {
        x = x * 1664525u + 1013904223u;
        v = (unsigned char)(x >> 24);
    }
    return p;
}

// Every table for a full 256-colour palette: the inverse map, the intensity
// tables and both mixing tables.
void BM_colorBuildColorTable(benchmark::State& state) {
    std::vector<unsigned char> p = palette(uint32_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(colorBuildColorTable(p.data(), nullptr));
}

void BM_blend_table_build(benchmark::State& state) {
    std::vector<unsigned char> p = palette(5);
    colorBuildColorTable(p.data(), nullptr);
    for (auto _ : state) {
        // A new table counts twice (the library keeps one reference).
        benchmark::DoNotOptimize(getColorBlendTable(77));
        freeColorBlendTable(77);
        freeColorBlendTable(77);
    }
}

BENCHMARK(BM_colorBuildColorTable)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_blend_table_build)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
