// The status bar and text fields on the headless screen: the installer's
// 300 x 20 progress bar moved by one pixel (pixels that reach the screen
// through the screen blit, counted, and processor time) against a redraw of
// the whole bar; and one key typed into a 340-pixel field holding 259
// characters (the install panel's directory box, scrolled).
#include "bench/reporter.h"
#include "install/memdbg.h"
#include "install/toolkit/widget.h"
#include "install/toolkit/window.h"
#include "lib/db/db.h"
#include "lib/host/video.h"
#include "lib/pyx/pyx.h"
#include "lib/pyx/svga.h"
#include "lib/pyx/winmain.h"
#include "tests/pyx/text_font.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int BAR_W = 300, BAR_H = 20;

// Pixels sent to the screen through scr_blit.
PYX_blit_func g_blit = nullptr;
long long g_pixels = 0;
void countingBlit(unsigned char* src, int pitch, int srch, int sx, int sy, int w, int h, int dx,
                  int dy) {
    g_pixels += (long long)w * h;
    g_blit(src, pitch, srch, sx, sy, w, h, dx, dy);
}

// A version-5 PCX of one colour; every byte coded as a run of one.
std::string pcx(int w, int h, unsigned char index) {
    std::string out(128, '\0');
    out[0] = 10, out[1] = 5, out[2] = 1, out[3] = 8;
    out[8] = char((w - 1) & 0xFF), out[9] = char((w - 1) >> 8);
    out[10] = char((h - 1) & 0xFF), out[11] = char((h - 1) >> 8);
    out[65] = 1, out[66] = char(w & 0xFF), out[67] = char(w >> 8);
    for (int i = 0; i < w * h; i++) out += char(0xC1), out += char(index);
    out += char(12);
    out += std::string(768, '\0');
    return out;
}

struct Toolkit {
    fs::path dir;
    bool ok = false;
    char field[260];

    Toolkit() {
        dir = fs::temp_directory_path() / ("qv_widget_bench_" + std::to_string(getpid()));
        fs::create_directories(dir / "root");
        setenv("QV_ROOT", (dir / "root").c_str(), 1);
        fs::current_path(dir);
        texttest::FontFile f;
        f.height = 7;
        f.spacing = 1;
        f.glyphs.assign(128, {5, {"#####", "#...#", "#####"}});
        std::ofstream("font0.fon", std::ios::binary) << texttest::encode(f);
        std::ofstream("EMPTY.PCX", std::ios::binary) << pcx(BAR_W, BAR_H, 10);
        std::ofstream("FULL.PCX", std::ios::binary) << pcx(BAR_W, BAR_H, 20);
        if (video_select("headless") != 0 || db_init(nullptr, nullptr, "") == -1) return;
        win_set_minimized_title("widget bench");
        initWindow(1, PYX_INIT_SCREEN_BUFFER);
        initWidgets();
        createWindow("Main", 0, 0, 640, 480, 3, 0);
        selectWindow("Main");
        windowDraw();
        real_win_add_status_bar(windowGetPYXID(), "Progress", "FULL.PCX", "EMPTY.PCX", -1, -1,
                                __FILE__, __LINE__);
        real_win_update_status_bar("Progress", 0.0f, 0.0f, __FILE__, __LINE__);
        int r = windowAddTextRegion(60, 200, 340, 0, JUSTIFY_LEFT, 15, 0);
        std::string text(259, 'x');
        std::snprintf(field, sizeof field, "%s", text.c_str());
        winSetupBackgroundTextInputRegion(r, field, 259, nullptr, 0);
        g_blit = scr_blit;
        scr_blit = countingBlit;
        ok = statusBarActive != 0;
    }
    ~Toolkit() {
        if (g_blit) scr_blit = g_blit;
        winDeleteBackgroundTextInputRegion();
        widgetsClose();
        windowClose();
        std::error_code ec;
        fs::current_path(fs::temp_directory_path(), ec);
        fs::remove_all(dir, ec);
    }
};

Toolkit& toolkit() {
    static Toolkit t;
    return t;
}

std::map<std::string, double> g_pixelsPerCall;

// The bar moved one pixel forward and back, as an installation's updates do.
void BM_StatusBarOnePixel(benchmark::State& state) {
    Toolkit& t = toolkit();
    if (!t.ok) return state.SkipWithError("the toolkit did not start");
    real_win_set_status_bar("Progress", 150, 150, __FILE__, __LINE__);
    long long before = g_pixels;
    int p = 150;
    for (auto _ : state) {
        p = p == 150 ? 151 : 150;
        real_win_set_status_bar("Progress", p, p, __FILE__, __LINE__);
        benchmark::ClobberMemory();
    }
    double per = double(g_pixels - before) / double(state.iterations());
    state.counters["screen_pixels"] = per;
    g_pixelsPerCall["one pixel"] = per;
}

// The whole bar redrawn and refreshed.
void BM_StatusBarWhole(benchmark::State& state) {
    Toolkit& t = toolkit();
    if (!t.ok) return state.SkipWithError("the toolkit did not start");
    long long before = g_pixels;
    for (auto _ : state) {
        drawStatusBar();
        benchmark::ClobberMemory();
    }
    double per = double(g_pixels - before) / double(state.iterations());
    state.counters["screen_pixels"] = per;
    g_pixelsPerCall["whole bar"] = per;
}

// A character typed and taken back at the end of a full field: the text
// scrolls and the box is redrawn twice.
void BM_FieldKeyScrolled(benchmark::State& state) {
    Toolkit& t = toolkit();
    if (!t.ok) return state.SkipWithError("the toolkit did not start");
    for (auto _ : state) {
        winManualUpdateTextInputRegion(8);
        winManualUpdateTextInputRegion('y');
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_StatusBarOnePixel);
BENCHMARK(BM_StatusBarWhole);
BENCHMARK(BM_FieldKeyScrolled);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TimesReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    auto& t = rep.cpu_ns;
    if (t.count("BM_StatusBarOnePixel") && t.count("BM_StatusBarWhole")) {
        std::printf("\nProgress bar %d x %d, processor time per update:\n", BAR_W, BAR_H);
        std::printf("  one pixel:  %6.0f pixels to the screen (limit %d = height x 1 column), "
                    "%.2f us\n",
                    g_pixelsPerCall["one pixel"], BAR_H, t["BM_StatusBarOnePixel"] / 1e3);
        std::printf("  whole bar:  %6.0f pixels to the screen, %.2f us (%.1fx the one-pixel "
                    "update)\n",
                    g_pixelsPerCall["whole bar"], t["BM_StatusBarWhole"] / 1e3,
                    t["BM_StatusBarWhole"] / t["BM_StatusBarOnePixel"]);
    }
    if (t.count("BM_FieldKeyScrolled"))
        std::printf("  a key typed and erased in a full 259-character field: %.2f us\n",
                    t["BM_FieldKeyScrolled"] / 1e3);
    return 0;
}
