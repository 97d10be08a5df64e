// Drawing a 60-character line into an 800x480 buffer, with the demo CD's
// fonts (made by qvfont from DejaVu at build time): the bitmap fonts of the
// text module and the AAF fonts blended through the colour blend tables. The
// "ns_per_glyph" counter is the time of one line over its 60 characters
// (shown in seconds with an SI prefix: "12n" is 12 ns).
#include "install/fontmgr.h"
#include "lib/color/color.h"
#include "lib/db/db.h"
#include "lib/pyx/text.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr int W = 800, H = 480; // wide enough for the widest demo line
const char kLine[] = "The quick brown fox jumps over the lazy dog; 12345678 times!";
static_assert(sizeof kLine - 1 == 60);

struct Setup {
    std::vector<unsigned char> screen = std::vector<unsigned char>(W * H, 17);
    bool fon = false, aaf = false;
    Setup() {
        std::filesystem::path root =
            std::filesystem::temp_directory_path() / ("qv_text_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(root);
        setenv("QV_ROOT", root.c_str(), 1);
        static std::string made = root.string();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(made, ec);
        });
        std::filesystem::current_path(QV_DEMO_FONTS);
        if (db_init(nullptr, nullptr, "") < 0) return;
        std::vector<unsigned char> pal(768);
        for (int i = 0; i < 768; i++) pal[size_t(i)] = (unsigned char)(i * 37 + i / 5);
        colorBuildColorTable(pal.data(), nullptr);
        fon = PYX_text_init() == 0;
        aaf = FMInit() == 0 && text_add_manager(&aliasMgr) == 0;
        if (!fon || !aaf)
            std::fprintf(stderr, "text_bench: demo fonts missing in %s\n", QV_DEMO_FONTS);
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

// range(0): font number; range(1): text flags.
void BM_line(benchmark::State& state) {
    Setup& s = setup();
    int font = int(state.range(0)), flags = int(state.range(1));
    if (!(font < 100 ? s.fon : s.aaf)) {
        state.SkipWithError("font not loaded");
        return;
    }
    text_font(font);
    if (text_curr() != font) {
        state.SkipWithError("font not selectable");
        return;
    }
    int width = text_width(kLine);
    state.SetLabel("font " + std::to_string(font) + ", " + std::to_string(width) + "x" +
                   std::to_string(text_height()) + " px");
    int y = 0;
    for (auto _ : state) {
        text_to_buf(s.screen.data() + y * W, kLine, W - 1, W, flags | 200);
        benchmark::ClobberMemory();
        y = (y + 23) % (H - 40);
    }
    state.counters["ns_per_glyph"] = benchmark::Counter(
        double(state.iterations()) * 60, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_line)
    ->ArgNames({"font", "flags"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, TEXT_SHADOW})
    ->Args({0, TEXT_MONO | TEXT_UNDERLINE})
    ->Args({100, 0})
    ->Args({101, 0})
    ->Args({100, TEXT_SHADOW});

} // namespace

BENCHMARK_MAIN();
