// The standard dialogs on the headless screen: the message box and the
// question answered by scripts (keys and clicks), their sizes and lines, and
// timed messages on the virtual clock (expiry in order, clicks, rows, the
// limit of five).
#include "lib/pyx/button.h"
#include "lib/pyx/intrface.h"
#include "tests/pyx/wm_fixture.h"
#include "tests/support/files.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace wmtest;

// The box font: every character 6 pixels with its spacing, 7 high.
constexpr int TH = 7;

class Dialogs : public WmTest {
protected:
    void SetUp() override {
        WmTest::SetUp();
        mouse_set_shape(test_cursor(), 7, 9, 7, 1, 1, 0);
        mouse_show();
        box = {};
        box_pixels.clear();
        add_bk_process(watch_top);
    }
    void TearDown() override {
        script("release 0 0\n");
        get_input();
        WmTest::TearDown();
    }

    // The topmost window as the dialog's own loop runs: its rectangle and
    // pixels when it first shows up.
    static inline rect box;
    static inline std::vector<uint8_t> box_pixels;
    static void watch_top() {
        win_window* w = PYX_window_slot(PYX_window_count() - 1);
        if (!w || w->id == 0 || !box_pixels.empty()) return;
        box = w->rect;
        box_pixels.assign(w->buf, w->buf + w->width * w->height);
    }
    static int box_width() { return box.lrx - box.ulx + 1; }
    static int box_height() { return box.lry - box.uly + 1; }
};

TEST_F(Dialogs, MessageBoxEndsOnEscEnterSpaceOrDoneAndSwallowsTheRest) {
    // "AB" is 12 pixels: the box is 96 wide (at least 80 + 16), 3 lines high;
    // "Done" (24 pixels) is a 40 x 13 button at (96 / 2 - 32, h - 14 - 7).
    for (const char* end : {"key Esc\n", "key Enter\n", "key Space\n", "key KPEnter\n",
                            "move 180 222\nwait 1\nclick 180 222\n"}) {
        SCOPED_TRACE(end);
        box_pixels.clear();
        script((std::string("key A\nkey Y\nkey N\n") + end + "key B\n").c_str());
        EXPECT_EQ(win_msg("AB", 150, 200, 0x10104), 0);
        EXPECT_EQ(box_width(), 96);
        EXPECT_EQ(box_height(), 3 * TH + 16);
        EXPECT_EQ(box.ulx, 150);
        EXPECT_EQ(box.uly, 200);
        EXPECT_EQ(get_input(), 'b'); // nothing before it was left in the queue
        EXPECT_EQ(PYX_window_count(), 1);
    }
}

// Relative luminance of a palette entry as the screen shows it.
double luminance(int index) {
    const unsigned char* pal = PYX95_GetPalette();
    double l = 0;
    const double weight[3] = {0.2126, 0.7152, 0.0722};
    for (int k = 0; k < 3; k++) {
        double c = pal[index * 3 + k] / 63.0;
        l += weight[k] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return l;
}

double contrast(int a, int b) {
    double x = luminance(a) + 0.05, y = luminance(b) + 0.05;
    return x > y ? x / y : y / x;
}

// The text reads on the box: a colour asked for that does (4.5 : 1 or more)
// is kept, one that does not (the copy messages' light grey on grey) gives
// way to the palette's best.
TEST_F(Dialogs, BoxTextTakesAColourThatReadsOnTheBox) {
    const int grey = colorTable[PYX_wcolor[0]], light = colorTable[PYX_wcolor[3]];
    const int white = colorTable[0x7FFF], dark = colorTable[0x0C63];
    ASSERT_LT(contrast(light, grey), 4.5) << "the fault this guards against";
    ASSERT_GE(contrast(white, grey), 4.5);
    int best = 0;
    for (int i = 0; i < 256; i++)
        if (contrast(i, grey) > contrast(best, grey)) best = i;
    struct Case {
        int code, shown;
    } cases[] = {
        {0x10104, best},               // scheme colour 3 with a shadow
        {light | TEXT_SHADOW, best},   // the same as an index
        {dark, best},                  // a dark grey
        {white | TEXT_NO_FILL, white}, // the installer's error boxes read already
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        box_pixels.clear();
        script("key Esc\n");
        EXPECT_EQ(win_msg("AB", 150, 200, k.code), 0);
        // The label's first glyph has its corner at (16, 8).
        EXPECT_EQ(box_pixels[size_t(8) * 96 + 16], k.shown);
    }
}

// A scripted run answers the boxes with its answer lines (a shot before the
// answer shows the box), keys answer them when no answer is due, and every
// box goes to the transcript with the window's title as its caption.
TEST_F(Dialogs, ScriptAnswersTheBoxesAndTheTranscriptNamesThem) {
    const fs::path tr = dir / "transcript.txt", shot = dir / "box.png";
    setenv("QV_TRANSCRIPT", tr.c_str(), 1);
    script(("shot " + shot.string() +
            "\nanswer yes\nanswer no\nkey Y\nanswer ok\nkey Enter\nwait 5\nanswer no\nkey Y\n")
               .c_str());
    EXPECT_EQ(win_yes_no("Cancel the installation?", 150, 200, 0x10104), 1);
    EXPECT_TRUE(fs::exists(shot)) << "the shot ran before the answer";
    EXPECT_EQ(win_yes_no("Remove it?", 150, 200, 0x10104), 0);
    EXPECT_EQ(win_yes_no("By key?", 150, 200, 0x10104), 1);
    EXPECT_EQ(win_msg("Cannot read\nA.DAT", 150, 200, 0x10104), 0);
    EXPECT_EQ(win_msg("By Enter", 150, 200, 0x10104), 0);
    // An answer the script reaches while the box waits answers it too.
    EXPECT_EQ(win_yes_no("After a wait?", 150, 200, 0x10104), 0);
    EXPECT_EQ(get_input(), 'y');
    unsetenv("QV_TRANSCRIPT");
    EXPECT_EQ(PYX_window_count(), 1);
    EXPECT_EQ(qvtest::readWhole(tr), "box \"qv wm test\" \"Cancel the installation?\" -> yes\n"
                                     "box \"qv wm test\" \"Remove it?\" -> no\n"
                                     "box \"qv wm test\" \"By key?\" -> yes\n"
                                     "box \"qv wm test\" \"Cannot read\\nA.DAT\" -> ok\n"
                                     "box \"qv wm test\" \"By Enter\" -> ok\n"
                                     "box \"qv wm test\" \"After a wait?\" -> no\n");
}

TEST_F(Dialogs, MessageBoxLinesAreSplitAndWrappedToTheScreen) {
    script("key Esc\n");
    EXPECT_EQ(win_msg("one\ntwo lines", 0, 0, 0x104), 0);
    EXPECT_EQ(box_height(), 4 * TH + 16); // one text height more per line
    EXPECT_EQ(box_width(), 96);
    // 150 characters of 6 pixels do not fit 640 - 32: wrapped at the spaces.
    std::string longer;
    for (int i = 0; i < 30; i++) longer += "word ";
    box_pixels.clear();
    script("key Esc\n");
    EXPECT_EQ(win_msg(longer.c_str(), 150, 200, 0x104), 0);
    // 20 words make the widest line (119 characters, 594 pixels); the box is
    // moved left to stay on the screen.
    EXPECT_EQ(box_width(), 594 + 32);
    EXPECT_EQ(box.lrx, 639);
    EXPECT_EQ(box_height(), (2 + 2) * TH + 16);
    // One word with no space to break at is cut where the screen ends.
    box_pixels.clear();
    script("key Esc\n");
    EXPECT_EQ(win_msg(std::string(250, 'x').c_str(), 0, 0, 0x104), 0);
    EXPECT_EQ(box_height(), (3 + 2) * TH + 16);
}

TEST_F(Dialogs, QuestionAnswersFromKeysAndButtons) {
    struct Case {
        const char* script;
        int answer;
    };
    // The box at (150, 200) is 160 x 37; "Yes" at (16, 16), "No" at (96, 16).
    const Case cases[] = {
        {"key Esc\n", 0},
        {"key N\n", 0},
        {"key Shift+N\n", 0},
        {"key Enter\n", 1},
        {"key Space\n", 1},
        {"key Y\n", 1},
        {"key Shift+Y\n", 1},
        {"key A\nkey Tab\nkey Y\n", 1},
        {"move 175 222\nwait 1\nclick 175 222\n", 1},
        {"move 255 222\nwait 1\nclick 255 222\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        box_pixels.clear();
        script((std::string(c.script) + "key Z\n").c_str());
        EXPECT_EQ(win_yes_no("Sure?", 150, 200, 0x10104), c.answer);
        EXPECT_EQ(box_width(), 160);
        EXPECT_EQ(get_input(), 'z');
        EXPECT_EQ(PYX_window_count(), 1);
    }
}

TEST_F(Dialogs, ModalBoxesNeedTheLibrary) {
    win_exit();
    EXPECT_EQ(win_msg("x", 0, 0, 1), -1);
    EXPECT_EQ(win_yes_no("x", 0, 0, 1), -1);
    EXPECT_EQ(win_timed_msg("x", 1), -1);
}

// Polls until the number of timed messages falls below n; the clock then.
uint32_t poll_until_fewer(int n) {
    for (int i = 0; i < 100000 && PYX_timed_msg_count() >= n; i++) get_input();
    return get_time();
}

TEST_F(Dialogs, TimedMessagesExpireInOrderOnTheClock) {
    script("wait 1000\n");
    uint32_t shown[3];
    for (int i = 0; i < 3; i++) {
        if (i) pause_for_tocks(1000);
        shown[i] = get_time();
        ASSERT_EQ(win_timed_msg(("message " + std::to_string(i)).c_str(), 0x104), 0);
    }
    EXPECT_EQ(PYX_window_count(), 4);
    // Rows from the top: 119, 178, 237 on a 640 x 480 screen; 16-pixel margins.
    EXPECT_EQ(PYX_window_slot(1)->rect.uly, 119);
    EXPECT_EQ(PYX_window_slot(3)->rect.uly, 237);
    EXPECT_EQ(PYX_window_slot(1)->height, TH + 32);
    EXPECT_EQ(PYX_window_slot(1)->rect.ulx, 319 - (9 * 6 + 32) / 2);
    for (int i = 0; i < 3; i++) {
        uint32_t gone = poll_until_fewer(3 - i);
        EXPECT_EQ(gone - shown[i], 3000u) << i;
        EXPECT_EQ(PYX_window_count(), 3 - i);
    }
    EXPECT_EQ(pixel(319, 130), 0); // the screen behind them again
}

TEST_F(Dialogs, ClickingTheMiddleMessageRemovesOnlyIt) {
    script("wait 50\nmove 319 190\nwait 1\nclick 319 190\nwait 1000\n");
    uint32_t shown[3];
    for (int i = 0; i < 3; i++) {
        shown[i] = get_time();
        ASSERT_EQ(win_timed_msg("message", 0x104), 0);
        for (int k = 0; k < 10; k++) get_input(); // 100 ms apart
    }
    int top = PYX_window_slot(3)->id;
    int bottom = PYX_window_slot(1)->id;
    poll_until_fewer(3);
    EXPECT_LT(get_time() - shown[0], 3000u); // clicked, long before it expires
    EXPECT_EQ(PYX_window_count(), 3);
    EXPECT_NE(PYX_find(top), nullptr);
    EXPECT_NE(PYX_find(bottom), nullptr);
    EXPECT_EQ(poll_until_fewer(2) - shown[0], 3000u);
    EXPECT_EQ(PYX_find(bottom), nullptr);
    EXPECT_EQ(poll_until_fewer(1) - shown[2], 3000u);
}

TEST_F(Dialogs, RowsAreReusedLowestFirstAndFiveAtMost) {
    script("wait 100000\n");
    win_timed_msg_defaults(500);
    for (int i = 0; i < 5; i++) {
        ASSERT_EQ(win_timed_msg("m", 0x104), 0);
        get_input();
    }
    EXPECT_EQ(win_timed_msg("sixth", 0x104), -1);
    EXPECT_EQ(PYX_timed_msg_count(), 5);
    poll_until_fewer(5); // the oldest, in the top row, went first
    ASSERT_EQ(win_timed_msg("again", 0x104), 0);
    EXPECT_EQ(PYX_window_slot(PYX_window_count() - 1)->rect.uly, 119);
    EXPECT_EQ(PYX_timed_msg_count(), 5);
    // Stopping the library removes them; a new start has none.
    win_exit();
    start();
    EXPECT_EQ(PYX_timed_msg_count(), 0);
    EXPECT_EQ(win_timed_msg("fresh", 0x104), 0);
    EXPECT_EQ(PYX_window_slot(1)->rect.uly, 119);
}

} // namespace
