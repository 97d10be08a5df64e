// The compositor on the headless screen: a full-screen refresh of ten
// overlapping windows with the cursor in the middle, against one copy of a
// 640x480 buffer to the same screen (every visible pixel copied once is the
// goal); the cursor moved by one pixel against that refresh; and the
// allocations made by 1,000 refreshes once the rectangle free list is warm.
// The ratios, all from this one run, are printed after the table, in
// processor time (steadier than real time on a busy machine).
#include "bench/reporter.h"
#include "lib/db/db.h"
#include "lib/host/video.h"
#include "lib/pyx/memory.h"
#include "lib/pyx/mouse.h"
#include "lib/pyx/pyx.h"
#include "lib/pyx/svga.h"
#include "lib/pyx/winmain.h"
#include "tests/pyx/text_font.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int W = 640, H = 480, WINDOWS = 10;

// Allocations through the library allocator.
long g_allocs = 0;
void* counting_malloc(size_t n) {
    g_allocs++;
    return my_malloc(n);
}
void* counting_realloc(void* p, size_t n) {
    g_allocs++;
    return my_realloc(p, n);
}

struct Screen {
    fs::path dir;
    std::vector<unsigned char> full; // a 640x480 buffer for the plain copy
    bool ok = false;

    std::vector<int> windows;
    int shown = -1;

    // Layout 0, a cascade: ten 320 x 240 windows, each 34 pixels right and
    // 26 down from the one below, so all but the top one show as thin strips
    // (the most row pieces per pixel). Layout 1, scattered: ten windows of
    // mixed sizes at fixed pseudo-random places.
    void show(int layout) {
        if (layout == shown) return;
        for (int id : windows) win_delete(id);
        windows.clear();
        uint32_t seed = 7;
        auto next = [&](int n) {
            seed = seed * 1103515245u + 12345u;
            return int((seed >> 16) % uint32_t(n));
        };
        for (int i = 0; i < WINDOWS; i++) {
            int w = layout ? 120 + next(300) : 320, h = layout ? 90 + next(220) : 240;
            int x = layout ? next(W - w) : i * 34, y = layout ? next(H - h) : i * 26;
            int id = win_add(x, y, w, h, 16 + i * 20, 0);
            win_border(id);
            win_draw(id);
            windows.push_back(id);
        }
        shown = layout;
    }

    Screen() : full(size_t(W) * H, 7) {
        dir = fs::temp_directory_path() / ("qv_pyx_bench_" + std::to_string(getpid()));
        fs::create_directories(dir / "root");
        setenv("QV_ROOT", (dir / "root").c_str(), 1);
        fs::current_path(dir);
        texttest::FontFile f;
        f.height = 7;
        f.spacing = 1;
        f.glyphs.assign(128, {5, {"#####", "#...#", "#####"}});
        std::ofstream("font0.fon", std::ios::binary) << texttest::encode(f);
        mem_register_func(counting_malloc, counting_realloc, my_free);
        if (video_select("headless") != 0 || db_init(nullptr, nullptr, "") == -1) return;
        win_set_minimized_title("pyx bench");
        if (win_init(init_mode_640_480, reset_mode, PYX_INIT_SCREEN_BUFFER) != PYX_INIT_OK) return;
        show(0);
        mouse_set_position(W / 2, H / 2);
        mouse_show();
        ok = true;
    }
    ~Screen() {
        win_exit();
        db_exit();
        std::error_code ec;
        fs::current_path(fs::temp_directory_path(), ec);
        fs::remove_all(dir, ec);
    }
};

Screen& screen() {
    static Screen s;
    return s;
}

void BM_memcpy(benchmark::State& state) {
    std::vector<unsigned char> a(size_t(W) * H, 1), b(size_t(W) * H);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::ClobberMemory();
    }
}

// One copy of a 640x480 buffer to the screen through the screen blit.
void BM_ScreenCopyOnce(benchmark::State& state) {
    Screen& s = screen();
    if (!s.ok) return state.SkipWithError("the window system did not start");
    for (auto _ : state) {
        scr_blit(s.full.data(), W, H, 0, 0, W, H, 0, 0);
        benchmark::ClobberMemory();
    }
}

// range(0): the layout; range(1): buffered mode.
void BM_FullRefresh10Windows(benchmark::State& state) {
    Screen& s = screen();
    if (!s.ok) return state.SkipWithError("the window system did not start");
    s.show(int(state.range(0)));
    win_buffering(int(state.range(1)));
    for (auto _ : state) {
        win_refresh_all(&scr_size);
        benchmark::ClobberMemory();
    }
    win_buffering(0);
}

void BM_CursorMoveOnePixel(benchmark::State& state) {
    Screen& s = screen();
    if (!s.ok) return state.SkipWithError("the window system did not start");
    s.show(int(state.range(0)));
    int step = 1;
    for (auto _ : state) {
        mouse_simulate_input(step, 0, 0);
        step = -step;
        benchmark::ClobberMemory();
    }
}

// Allocations made during 1,000 full refreshes (after one to warm the
// rectangle free list).
void BM_AllocationsPer1000Refreshes(benchmark::State& state) {
    Screen& s = screen();
    if (!s.ok) return state.SkipWithError("the window system did not start");
    s.show(0);
    win_refresh_all(&scr_size);
    long allocs = 0;
    for (auto _ : state) {
        long before = g_allocs;
        for (int i = 0; i < 1000; i++) win_refresh_all(&scr_size);
        allocs += g_allocs - before;
    }
    state.counters["allocs_per_1000"] = double(allocs) / double(state.iterations());
    state.counters["free_rect_nodes"] = PYX_rect_free_count();
}

BENCHMARK(BM_memcpy);
BENCHMARK(BM_ScreenCopyOnce);
BENCHMARK(BM_FullRefresh10Windows)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"layout", "buffered"});
BENCHMARK(BM_CursorMoveOnePixel)->Arg(0)->Arg(1)->ArgName("layout");
BENCHMARK(BM_AllocationsPer1000Refreshes)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TimesReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    auto& t = rep.cpu_ns;
    if (t.count("BM_ScreenCopyOnce")) {
        double copy = t["BM_ScreenCopyOnce"], mem = t.count("BM_memcpy") ? t["BM_memcpy"] : 0;
        std::printf("\nProcessor time per call; one 640x480 copy to the screen %.1f us "
                    "(memcpy of 307200 bytes %.1f us):\n",
                    copy / 1e3, mem / 1e3);
        for (int layout = 0; layout < 2; layout++) {
            const char* name = layout ? "scattered" : "cascade";
            std::string full =
                "BM_FullRefresh10Windows/layout:" + std::to_string(layout) + "/buffered:0";
            std::string move = "BM_CursorMoveOnePixel/layout:" + std::to_string(layout);
            if (!t.count(full)) continue;
            std::printf("  %-9s full refresh %6.1f us = %.2fx the screen copy", name, t[full] / 1e3,
                        t[full] / copy);
            if (mem > 0) std::printf(", %.2fx memcpy", t[full] / mem);
            std::printf("\n");
            if (t.count(move))
                std::printf("  %-9s cursor moved one pixel %.2f us = %.2f%% of the full refresh\n",
                            name, t[move] / 1e3, 100 * t[move] / t[full]);
        }
    }
    benchmark::Shutdown();
    return 0;
}
