// sprintfBox once the window system runs: the box is on the screen at
// (150, 200) with the cursor shown for it, and the text reaches the message
// function only when no box can be made.
#include "install/instutil.h"
#include "lib/pyx/button.h"
#include "tests/pyx/wm_fixture.h"

#include <string>
#include <vector>

namespace {

using namespace wmtest;

std::vector<std::string> seam;
rect box;
std::vector<uint8_t> box_pixels;
int cursor_hidden_in_box = -1;

void watch_top() {
    win_window* w = PYX_window_slot(PYX_window_count() - 1);
    if (!w || w->id == 0 || !box_pixels.empty()) return;
    box = w->rect;
    box_pixels.assign(w->buf, w->buf + w->width * w->height);
    cursor_hidden_in_box = mouse_hidden();
}

class ScreenBox : public WmTest {
protected:
    void SetUp() override {
        WmTest::SetUp();
        seam.clear();
        box_pixels.clear();
        instSetMessageFunc([](const char* text) { seam.emplace_back(text); });
        add_bk_process(watch_top);
    }
    void TearDown() override {
        instSetMessageFunc(nullptr);
        WmTest::TearDown();
    }
};

TEST_F(ScreenBox, ShowsTheBoxOnTheScreenWithTheCursor) {
    ASSERT_TRUE(mouse_hidden());
    script("key Esc\n");
    EXPECT_EQ(sprintfBox("Drive %c has %u MB", 'C', 500u), 18);
    EXPECT_TRUE(seam.empty());
    EXPECT_EQ(box.ulx, 150);
    EXPECT_EQ(box.uly, 200);
    EXPECT_EQ(box.lrx - box.ulx + 1, 18 * 6 + 32);
    EXPECT_EQ(cursor_hidden_in_box, 0);
    EXPECT_TRUE(mouse_hidden()); // hidden again afterwards
    // White text with its shadow: the glyph's corner and the black copy
    // one pixel right and down inside the glyph's hollow.
    const size_t w = size_t(box.lrx - box.ulx + 1);
    EXPECT_EQ(box_pixels[8 * w + 16], colorTable[0x7FFF]);
    EXPECT_EQ(box_pixels[9 * w + 17], colorTable[0]);
    EXPECT_EQ(PYX_window_count(), 1);
}

TEST_F(ScreenBox, TakesTheMessageSeamWhenNoBoxCanBeMade) {
    for (int i = 1; i < PYX_MAX_WINDOWS; i++) ASSERT_NE(win_add(0, 0, 10, 10, 1, 0), -1);
    EXPECT_EQ(sprintfBox("No room for %s", "a box"), 17);
    EXPECT_EQ(seam, (std::vector<std::string>{"No room for a box"}));
    win_exit();
    EXPECT_EQ(sprintfBox("%s", "before the screen"), 17);
    EXPECT_EQ(seam.back(), "before the screen");
}

} // namespace
