// The list device on a list of 10,000 items, in a 270 x 200 box of the
// headless screen (33 rows of the bench font): type-ahead from the top to
// the first item of the last letter, and scrolling to the end through a
// coupled scroll bar (its End key), each against one redraw of the page the
// list shows. Both must stay under 1 ms: a key redraws the rows in view,
// never the whole list. The rows drawn per key are reported as a counter,
// and the figures against the goal after the table, in processor time
// (steadier than real time on a busy machine).
#include "bench/reporter.h"
#include "install/memdbg.h"
#include "install/toolkit/scroll.h"
#include "install/toolkit/window.h"
#include "lib/color/color.h"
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

constexpr int ITEMS = 10000;

struct Bench {
    fs::path dir;
    std::vector<std::string> text;
    std::vector<const char*> items;
    ListDevice* list = nullptr;
    ScrollDevice* bar = nullptr;

    Bench() {
        dir = fs::temp_directory_path() / ("qv_list_bench_" + std::to_string(getpid()));
        fs::create_directories(dir / "root");
        setenv("QV_ROOT", (dir / "root").c_str(), 1);
        fs::current_path(dir);
        texttest::FontFile f;
        f.height = 5;
        f.spacing = 1;
        f.glyphs.assign(128, {4, {"####", "#..#", "#..#", "#..#", "####"}});
        std::ofstream("font0.fon", std::ios::binary) << texttest::encode(f);
        if (video_select("headless") != 0 || video_headless_script("", nullptr, 0) != 0) exit(1);
        PYX95_isActive = 1;
        if (db_init(nullptr, nullptr, "") == -1) exit(1);
        win_set_minimized_title("list bench");
        initWindow(1, PYX_INIT_SCREEN_BUFFER);
        createWindow("Main", 0, 0, 640, 480, colorTable[0], 0);
        selectWindow("Main");
        // Sorted names, the letters spread evenly: "A Item 00000" .. "Z Item 09999".
        for (int i = 0; i < ITEMS; i++) {
            char name[32];
            std::snprintf(name, sizeof name, "%c Item %05d", 'A' + i * 26 / ITEMS, i);
            text.push_back(name);
        }
        for (const std::string& s : text) items.push_back(s.c_str());
        list = createListDevice(100, 100, 270, 200, 0);
        bar = createScrollDevice(372, 100, 15, 200, SCROLL_DEVICE_VERTICAL);
        static Bench* self = this;
        setScrollDeviceCallbacks(
            bar, [](int pos) { setListDeviceHead(self->list, pos); }, nullptr, nullptr);
        setListDeviceMoveThumbFunc(list, [](int head) { setThumbPosition(self->bar, head); });
        activateListDevice(list, bar, items.data(), ITEMS, 0, colorTable[0x6F7B],
                           colorTable[0x7FEB]);
    }
    ~Bench() {
        deleteScrollDevice(bar);
        cleanupListDevice(list);
        windowClose();
        std::error_code ec;
        fs::current_path(fs::temp_directory_path(), ec);
        fs::remove_all(dir, ec);
    }
    // Back to the top without drawing: nothing selected, no key sequence.
    void reset() {
        list->selection = -1;
        list->head = 0;
        list->selectPending = 0;
        bar->position = 0;
    }
};

Bench& bench() {
    static Bench b;
    return b;
}

// One redraw of the rows in view: the floor of any key that scrolls.
void BM_RedrawPage(benchmark::State& state) {
    Bench& b = bench();
    b.reset();
    for (auto _ : state) updateTextList(b.list);
    state.counters["rows"] = b.list->visible;
}

// Typing z with the list at the top: the scan to item 9616, the list
// scrolled to it and redrawn, the thumb moved.
void BM_TypeAheadToLastLetter(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) {
        b.reset();
        doListDeviceKeyHandling(b.list, 'z', SCROLL_KEYS_ALPHA);
    }
    if (b.list->selection != 9616) state.SkipWithError("z did not find the first Z item");
    state.counters["rows"] = b.list->visible;
}

// End on the coupled scroll bar with the list at the top: the thumb to the
// end and the list's head to the last page.
void BM_ScrollToEnd(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) {
        b.reset();
        doScrollDeviceKeyHandling(b.bar, SCROLL_KEY_END, SCROLL_KEYS_HOME_END);
    }
    if (b.list->head != ITEMS - 33) state.SkipWithError("End did not reach the last page");
    state.counters["rows"] = b.list->visible;
}

BENCHMARK(BM_RedrawPage);
BENCHMARK(BM_TypeAheadToLastLetter);
BENCHMARK(BM_ScrollToEnd);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TimesReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    auto& t = rep.cpu_ns;
    double page = t.count("BM_RedrawPage") ? t["BM_RedrawPage"] : 0;
    for (const char* name : {"BM_TypeAheadToLastLetter", "BM_ScrollToEnd"}) {
        if (!t.count(name)) continue;
        std::printf("%-26s %8.1f us (goal < 1000 us), %.2f page redraws\n", name + 3,
                    t[name] / 1000.0, page > 0 ? t[name] / page : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
