// Test helper for the modal dialogs and menus: the window manager on the
// headless screen with the box font (every character a 5 x 7 box, 6 pixels
// with its spacing) and a shown cursor, and a background process that notes
// every window that comes up on top while a dialog runs its own loop.
#pragma once

#include "lib/pyx/button.h"
#include "lib/pyx/intrface.h"
#include "tests/pyx/wm_fixture.h"

#include <string>
#include <vector>

namespace dlgtest {

using namespace wmtest;

constexpr int TH = 7; // text height of the box font
constexpr int CW = 6; // a character with its spacing

// A window as it first showed on top.
struct Seen {
    int id;
    rect r;
    std::vector<uint8_t> pixels;
    int width() const { return r.lrx - r.ulx + 1; }
    int height() const { return r.lry - r.uly + 1; }
    uint8_t at(int x, int y) const { return pixels[size_t(y) * size_t(width()) + size_t(x)]; }
};

class DialogTest : public WmTest {
protected:
    void SetUp() override {
        WmTest::SetUp();
        mouse_set_shape(test_cursor(), 7, 9, 7, 1, 1, 0);
        mouse_show();
        seen().clear();
        add_bk_process(watch_top);
    }
    void TearDown() override {
        script("release 0 0\n");
        get_input();
        WmTest::TearDown();
    }

    static std::vector<Seen>& seen() {
        static std::vector<Seen> s;
        return s;
    }
    static void watch_top() {
        win_window* w = PYX_window_slot(PYX_window_count() - 1);
        if (!w || w->id == 0) return;
        for (const Seen& s : seen())
            if (s.id == w->id && s.r.ulx == w->rect.ulx && s.r.uly == w->rect.uly &&
                s.width() == w->width)
                return;
        seen().push_back({w->id, w->rect, {w->buf, w->buf + w->width * w->height}});
    }
    // The first window seen on top, or an empty record.
    static Seen first() { return seen().empty() ? Seen{-1, {0, 0, -1, -1}, {}} : seen()[0]; }

    static int scheme(int i) { return colorTable[PYX_wcolor[i] & 0x7FFF]; }

    // A pointer move, a tick for the hover, and a click there.
    static std::string click(int x, int y) {
        return "move " + std::to_string(x) + " " + std::to_string(y) + "\nwait 1\nclick " +
               std::to_string(x) + " " + std::to_string(y) + "\n";
    }

    // The next code other than -1 and -2 (a bounded number of polls): what
    // a dialog left behind, not the release of the click that closed it.
    static int next_code() {
        for (int i = 0; i < 1000; i++) {
            int c = get_input();
            if (c != -1 && c != -2) return c;
        }
        return -1;
    }
};

} // namespace dlgtest
