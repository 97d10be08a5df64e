// Managed-window buttons: records rebuilt in place, the default artwork and
// labels, pictures and masks, callbacks reached through scripted headless
// input (clicks, holds, drags off and back, the right button), what the
// screen shows at each step, and buttons moved with a resized window.
#include "tests/toolkit/toolkit_fixture.h"

#include "install/instutil.h"
#include "lib/pyx/button.h"
#include "lib/pyx/debug.h"
#include "lib/pyx/input.h"
#include "lib/pyx/mouse.h"
#include "tests/pcx/pcx_fixture.h"

#include <gmock/gmock.h>

#include <cstring>

using namespace tktest;
using ::testing::ElementsAre;

namespace {

// Callback events as "tick:arg:event".
std::vector<std::string>& events() {
    // A function-local static is built on first use and shared by the callbacks and the tests of
    // this file, so SetUp has to empty it.
    static std::vector<std::string> e;
    return e;
}
// run advances this just before getInput, so a callback fired inside getInput is stamped with the
// tick that caused it. run does not reset it; a test that runs a second script and wants ticks
// from 1 sets it back to 0 itself.
int g_tick = 0;

void record(int arg, int event) {
    // The position in this table is the event number: 0 is a press, 2 an enter, 5 a hold. Slot 4
    // has no name and also catches numbers outside 0 to 5, so a stray event shows up as "?" and
    // does not read past the table.
    const char* names[] = {"press", "release", "enter", "leave", "?", "hold"};
    events().push_back(std::to_string(g_tick) + ":" + std::to_string(arg) + ":" +
                       names[event >= 0 && event <= 5 ? event : 4]);
}

class ButtonTest : public ToolkitTest {
protected:
    int red = 0;

    void SetUp() override {
        ToolkitTest::SetUp();
        events().clear();
        g_tick = 0;
        // The window sits at (0, 0), so window and screen coordinates agree in the tests that use
        // it, and it takes slot 0, which button() relies on.
        createWindow("Main", 0, 0, 640, 480, colorTable[0], 0);
        selectWindow("Main");
        windowFill(0, 0, 0);
        windowDraw();
        // The colour table is indexed by 5-5-5 RGB, so 0x7C00 is full red with no green or blue.
        red = colorTable[0x7C00];
        showCursor();
    }

    // The headless display outlives the test: no test starts with a mouse
    // button held.
    void TearDown() override {
        // Two lines need two ticks, hence the two get_input calls below; with one, the right
        // button's release would stay unread.
        script("release 320 300\nrelease 320 300 right\n");
        get_input();
        get_input();
        ToolkitTest::TearDown();
    }

    // Runs the script one input tick at a time (each tick reads one line),
    // counting ticks from 1; returns the codes getInput gave.
    std::vector<int> run(const char* text, int ticks) {
        script(text);
        std::vector<int> codes;
        // With fewer ticks than script lines the rest stays queued, which lets a test look at the
        // screen between a press and its release.
        for (int i = 0; i < ticks; i++) {
            g_tick++;
            int c = getInput();
            if (c != -1) codes.push_back(c);
        }
        return codes;
    }

    // A reference into the live array, so later changes to the record show through it. It must not
    // be used once the last button is deleted, as that frees the array.
    static const WindowButton& button(int i) { return windows[0].buttons[i]; }
};

TEST_F(ButtonTest, AddingAnExistingNameRebuildsTheButtonInPlace) {
    ASSERT_EQ(windowAddButton("OK", 10, 10, 60, 20, 0), 1);
    ASSERT_EQ(windowAddButton("Cancel", 80, 10, 60, 20, 0), 1);
    windowAddButtonCfunc("ok", record, 1);
    windowAddButtonRightCfunc("OK", record, 2);
    windowSetButtonFlag("ok", 0x10);
    // A new button starts with flag 1 and the setter ORs into it: 1 | 0x10 is 0x11. The rebuild
    // below drops back to 1.
    EXPECT_EQ(button(0).userFlags, 0x11);
    int id = windowGetButtonID("OK");
    // Names match without regard to case, so this hits "OK" in slot 0 and does not append. The
    // record keeps the new spelling but loses callbacks and added flags.
    ASSERT_EQ(windowAddButton("oK", 20, 40, 30, 30, 0), 1);
    ASSERT_EQ(windows[0].numButtons, 2);
    EXPECT_STREQ(button(0).name, "oK");
    EXPECT_EQ(button(0).leftFunc, nullptr);
    EXPECT_EQ(button(0).rightFunc, nullptr);
    EXPECT_EQ(button(0).userFlags, 1);
    EXPECT_EQ(button(0).width, 30);
    EXPECT_EQ(win_button_winID(windowGetButtonID("ok")), windows[0].winId);
    EXPECT_STREQ(button(1).name, "Cancel");
    int live = 0;
    // Counting the pyx list catches a rebuild that registers a new button without removing the old
    // one: that would give 3.
    for (win_button* b = PYX_find(windows[0].winId)->button_list; b; b = b->next) live++;
    EXPECT_EQ(live, 2) << "the old pyx button " << id << " is gone";

    EXPECT_EQ(windowGetButtonID("none"), -1);
    EXPECT_EQ(windowAddButtonText("none", "x"), 0);
    // The right edge would be 630 + 20 = 650, past the 640 wide window. The failed add must leave
    // no half-made record, so the count stays 2.
    EXPECT_EQ(windowAddButton("Outside", 630, 10, 20, 20, 0), 0) << "pyx refuses the rectangle";
    EXPECT_EQ(windows[0].numButtons, 2);

    // Deleting the last button frees the array; the next one starts a new one.
    EXPECT_EQ(windowDeleteButton("nothing"), 0);
    EXPECT_EQ(windowDeleteButton("CANCEL"), 1);
    EXPECT_EQ(windowDeleteButton("ok"), 1);
    EXPECT_EQ(windows[0].buttons, nullptr);
    EXPECT_EQ(windowDeleteButton("ok"), 1) << "a window without buttons";
    ASSERT_EQ(windowAddButton("New", 0, 0, 10, 10, 0), 1);
    EXPECT_EQ(windows[0].numButtons, 1);
    // A null name stands for all the buttons of the window.
    EXPECT_EQ(windowDeleteButton(nullptr), 1);
    EXPECT_EQ(windows[0].numButtons, 0);
    createWindow("Gone", 0, 0, 10, 10, 0, 0);
    selectWindow("Gone");
    // Deleting the selected window leaves none selected, and the add that follows has to fail
    // cleanly.
    deleteWindow("Gone");
    EXPECT_EQ(windowAddButton("x", 0, 0, 10, 10, 0), 0) << "no current window";
}

TEST_F(ButtonTest, DefaultArtworkAndTransparentButtons) {
    ASSERT_EQ(windowAddButton("B", 10, 10, 20, 12, 0), 1);
    const WindowButton& b = button(0);
    const int black = colorTable[0], white = colorTable[0x7FFF];
    const int light = intensityColorTable[white][89], dark = intensityColorTable[white][44];
    // The images are packed 20 bytes to a row with no padding, so (x, y) is at y * 20 + x.
    auto up = [&](int x, int y) { return b.upImage[y * 20 + x]; };
    auto down = [&](int x, int y) { return b.downImage[y * 20 + x]; };
    EXPECT_EQ(up(0, 0), black);
    EXPECT_EQ(up(19, 11), black);
    EXPECT_EQ(up(1, 1), white);
    // The light edge is two pixels thick along the top and left, the dark one along the bottom and
    // right: columns 17 and 18, rows 9 and 10 of the 20 x 12 image. The probes touch both layers.
    EXPECT_EQ(up(16, 2), white);
    EXPECT_EQ(up(2, 8), white);
    EXPECT_EQ(up(18, 10), dark);
    EXPECT_EQ(up(17, 9), dark);
    EXPECT_EQ(up(18, 1), light) << "where the light and dark edges meet";
    EXPECT_EQ(up(1, 10), light);
    EXPECT_EQ(up(9, 6), light);
    // The pressed image has its dark edge at the top and left, and the plain face colour where the
    // normal image is dark.
    EXPECT_EQ(down(1, 1), dark);
    EXPECT_EQ(down(1, 10), dark);
    EXPECT_EQ(down(18, 10), light);
    EXPECT_EQ(down(0, 5), black);
    EXPECT_EQ(at(0, 10, 10), black) << "the up image is in the window";
    EXPECT_EQ(at(0, 11, 11), white);

    // Tiny buttons draw inside their images only.
    for (int size : {1, 2, 3, 4, 5}) ASSERT_EQ(windowAddButton("Tiny", 50, 50, size, size, 0), 1);

    ASSERT_EQ(windowAddButton("Clear", 100, 10, 30, 10, BUTTON_TRANSPARENT), 1);
    // Index 2, because the five "Tiny" adds share one name and rebuild a single record.
    const WindowButton& t = button(2);
    EXPECT_EQ(std::count(t.upImage, t.upImage + 300, 0), 300);
    EXPECT_EQ(std::count(t.downImage, t.downImage + 300, 0), 300);
    win_button* pb = PYX_find(windows[0].winId)->button_list;
    EXPECT_EQ(pb->id, t.id);
    // This compares pointers, not contents: pyx reads the very memory of the normal image, so that
    // image has to live as long as the pyx button.
    EXPECT_EQ(pb->mask, t.upImage) << "the normal image doubles as the hit mask";
}

TEST_F(ButtonTest, LabelsAreCentredThePressedOneMovedAndCutAtTheEdges) {
    windowSetTextFlags(TEXT_NO_FILL);
    windowSetTextColor(1, 0, 0);
    ASSERT_EQ(windowAddButton("B", 0, 0, 100, 30, 0), 1);
    // Fixes the font width the positions below depend on. The block is one wider, 41, so x is (100
    // - 41) / 2 = 29 and y is (30 - 6) / 2 = 12; the pressed label moves by 2 both ways.
    ASSERT_EQ(text_width("abcdefgh"), 40);
    ASSERT_EQ(windowAddButtonText("b", "abcdefgh"), 1);
    // Block 41 x 6: at (29, 12) on the normal image, (31, 14) on the pressed one.
    const WindowButton& b = button(0);
    EXPECT_EQ(b.upImage[12 * 100 + 29], red);
    EXPECT_NE(b.upImage[12 * 100 + 28], red);
    EXPECT_NE(b.upImage[11 * 100 + 29], red);
    EXPECT_EQ(b.downImage[14 * 100 + 31], red);
    EXPECT_NE(b.downImage[14 * 100 + 30], red);
    EXPECT_EQ(at(0, 29, 12), red) << "the new image is drawn into the window";

    // Wider than the button: its beginning shows from column 0.
    ASSERT_EQ(windowAddButton("Narrow", 0, 40, 20, 10, 0), 1);
    // Centring gives (20 - 41) / 2, which is negative, so the label starts at column 0; the row is
    // (10 - 6) / 2 = 2. With all offsets 0 the pressed label is not shifted.
    ASSERT_EQ(windowAddButtonTextWithOffsets("narrow", "abcdefgh", 0, 0, 0, 0), 1);
    const WindowButton& n = button(1);
    EXPECT_EQ(n.upImage[2 * 20 + 0], red);
    EXPECT_EQ(n.downImage[2 * 20 + 0], red);
}

TEST_F(ButtonTest, PicturesMasksAndBuffersAreStretchedToTheButton) {
    TestPcx p;
    p.width = 2;
    p.height = 1;
    p.pixels = {1, 2};
    p.rgb[3] = 255;         // entry 1 red
    p.rgb[3 * 2 + 1] = 255; // entry 2 green
    auto bytes = makePcx(p);
    std::ofstream(dir / "UP.PCX", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_EQ(windowAddButton("Pic", 10, 10, 8, 4, 0), 1);
    // The pictures go to the pressed, normal and hover images in that order. Stretching 2 x 1 to 8
    // x 4 makes columns 0 to 3 red and 4 to 7 green.
    ASSERT_EQ(windowAddButtonGfx("pic", "NONE.PCX", "UP.PCX", "UP.PCX"), 1);
    const WindowButton& b = button(0);
    EXPECT_EQ(b.upImage[0], red);
    EXPECT_EQ(b.upImage[3 * 8 + 7], colorTable[0x03E0]);
    ASSERT_NE(b.hoverImage, nullptr);
    EXPECT_EQ(b.hoverImage[4], colorTable[0x03E0]);
    EXPECT_EQ(b.downImage[0], colorTable[0]) << "a picture that does not load leaves the image";
    EXPECT_EQ(at(0, 10, 10), red);

    // Two rows of two pixels with a pitch of 3; the 99s are padding and must not appear. Each
    // pixel covers 4 x 2 in the button, so row 3 starts with 9.
    const uint8_t src[] = {7, 8, 99, 9, 6, 99};
    // The null buffers leave their images alone, so the normal image is still red afterwards.
    ASSERT_EQ(windowAddButtonBuf("Pic", src, nullptr, nullptr, 2, 2, 3), 1);
    EXPECT_EQ(b.downImage[0], 7);
    EXPECT_EQ(b.downImage[7], 8);
    EXPECT_EQ(b.downImage[3 * 8], 9);
    EXPECT_EQ(b.upImage[0], red);

    std::vector<uint8_t> mask(32, 1);
    ASSERT_EQ(windowAddButtonMask("pic", mask.data()), 1);
    // Changing the caller's buffer and adding it again shows that a second mask replaces the
    // first.
    mask[0] = 0;
    ASSERT_EQ(windowAddButtonMask("pic", mask.data()), 1);
    EXPECT_NE(b.maskImage, mask.data()) << "a private copy";
    EXPECT_EQ(b.maskImage[0], 0);
}

TEST_F(ButtonTest, AClickReachesItsCallbackInTheTickOfThePressAndTheRelease) {
    ASSERT_EQ(windowAddButton("Go", 100, 100, 80, 30, 0), 1);
    windowAddButtonCfunc("go", record, 7);
    const int dark = intensityColorTable[colorTable[0x7FFF]][44];
    // Tick 1 moves onto the button; 2 presses; 3 lets go; 4 moves off.
    auto codes = run("move 120 110\n"
                     "press 120 110\n"
                     "release 120 110\n"
                     "move 300 300\n",
                     2);
    EXPECT_THAT(events(), ElementsAre("1:7:enter", "2:7:press"));
    // The button is at (100, 100), so this is pixel (1, 1) of its image, on the edge that turns
    // from white to dark when pressed.
    EXPECT_EQ(pixel(101, 101), dark) << "the pressed image is on the screen";
    g_tick = 2;
    // Calls getInput directly because run would need a new script, while the last two lines of the
    // first are still queued. These codes are not collected, so the check below covers ticks 1 and
    // 2.
    for (int i = 0; i < 2; i++) g_tick++, getInput();
    EXPECT_THAT(events(), ElementsAre("1:7:enter", "2:7:press", "3:7:release", "4:7:leave"));
    EXPECT_EQ(pixel(101, 101), colorTable[0x7FFF]) << "the normal image is back";
    EXPECT_THAT(codes, ::testing::Each(-2)) << "no code of the button's own; the callbacks ran";
}

TEST_F(ButtonTest, HoldingRepeatsThePressAndDraggingOffAndBackFollowsTheMouse) {
    ASSERT_EQ(windowAddButton("Go", 100, 100, 80, 30, 0), 1);
    windowAddButtonCfunc("Go", record, 1);
    // Held for 40 ticks of 10 ms: the press repeats after 250 ms.
    run("move 120 110\npress 120 110\nwait 40\nrelease 120 110\n", 43);
    ASSERT_EQ(events().size(), 4u);
    EXPECT_EQ(events()[1], "2:1:press");
    // The exact tick of the repeat depends on the timer, so just the argument and event are
    // compared. Four events in all mean one repeat within the 400 ms.
    EXPECT_THAT(events()[2], ::testing::EndsWith(":1:press"));
    EXPECT_EQ(events()[3], "43:1:release");

    // Pressed, dragged off (leave), back (enter), released over it.
    events().clear();
    g_tick = 0;
    // No enter comes first, because the previous script left the mouse over the button.
    run("press 130 110\nmove 300 300\nmove 130 112\nrelease 130 112\n", 4);
    EXPECT_THAT(events(), ElementsAre("1:1:press", "2:1:leave", "3:1:enter", "4:1:release"));
    // Pressed and let go off the button: no release.
    events().clear();
    g_tick = 0;
    run("press 130 110\nmove 300 300\nrelease 300 300\nmove 130 110\n", 4);
    EXPECT_THAT(events(), ElementsAre("1:1:press", "2:1:leave", "4:1:enter"));
}

TEST_F(ButtonTest, TheRightButtonNeedsItsOwnCallbackAndProceduresOnlyLog) {
    ASSERT_EQ(windowAddButton("Go", 100, 100, 80, 30, 0), 1);
    windowAddButtonCfunc("Go", record, 1);
    run("move 120 110\npress 120 110 right\nrelease 120 110 right\n", 3);
    EXPECT_THAT(events(), ElementsAre("1:1:enter")) << "a right press is ignored";
    windowAddButtonRightCfunc("Go", record, 2);
    events().clear();
    g_tick = 0;
    run("press 121 110 right\nrelease 121 110 right\n", 2);
    EXPECT_THAT(events(), ElementsAre("1:2:press", "2:2:release"));

    // Static so that the lambda can reach it without a capture; a capturing lambda would not
    // convert to a plain function pointer.
    static std::vector<std::string> debug;
    debug.clear();
    instSetDebugFunc([](const char* text) { debug.push_back(text); });
    int context = 0;
    windowAddButtonProc("Go", &context, nullptr, nullptr, &context, nullptr);
    events().clear();
    run("press 122 110\nrelease 122 110\n", 2);
    // Puts a forwarding hook back so that later messages do not land in the test's vector. The
    // "%s" keeps a percent sign in the text from being read as a format.
    instSetDebugFunc([](const char* text) { debug_printf("%s", text); });
    EXPECT_THAT(debug, ElementsAre("executeProc called : This shouldn't be called!\n"));
    EXPECT_EQ(events().size(), 2u) << "the callback runs after the procedure";
}

// A callback that deletes its own button and then its window.
void deleteSelf(int, int event) {
    events().push_back("delete on " + std::to_string(event));
    // The event is logged first; after these two calls neither the button nor the window exists,
    // and the input code that made the call must not touch them on return.
    windowDeleteButton("Go");
    deleteWindow("Main");
}

TEST_F(ButtonTest, ACallbackMayDeleteItsButtonAndWindow) {
    ASSERT_EQ(windowAddButton("Go", 100, 100, 80, 30, 0), 1);
    windowAddButtonCfunc("Go", deleteSelf, 0);
    run("move 120 110\npress 120 110\nrelease 120 110\n", 3);
    // Event 2 is the enter of the first tick. The press and release that follow find no button, so
    // nothing more is logged.
    EXPECT_THAT(events(), ElementsAre("delete on 2"));
    EXPECT_FALSE(windowGetDefined("Main"));
}

TEST_F(ButtonTest, ButtonsFollowAResizedWindow) {
    createWindow("Box", 0, 0, 200, 100, colorTable[0], 0);
    selectWindow("Box");
    ASSERT_EQ(windowAddButton("Go", 100, 50, 40, 20, 0), 1);
    windowAddButtonCfunc("Go", record, 3);
    windowAddButtonRightCfunc("Go", record, 4);
    std::vector<uint8_t> mask(800, 1);
    windowAddButtonMask("Go", mask.data());
    // Doubling both sides doubles the button's place and size: (100, 50) becomes (200, 100) and 40
    // x 20 becomes 80 x 40. The window itself moves to (200, 100), which puts the button at (400,
    // 200) on the screen.
    ASSERT_EQ(scaleWindow("Box", 200, 100, 400, 200), 0);
    const WindowButton& b = windows[1].buttons[0];
    EXPECT_EQ(b.x, 200);
    EXPECT_EQ(b.y, 100);
    EXPECT_EQ(b.width, 80);
    EXPECT_EQ(b.height, 40);
    EXPECT_EQ(b.upImage[79], colorTable[0]) << "the right edge of the artwork, stretched";
    EXPECT_EQ(win_button_winID(b.id), windows[1].winId);
    // On the screen the button is at (400, 200) now.
    run("move 410 210\npress 410 210\nrelease 410 210\npress 410 210 right\n", 4);
    // Arguments 3 and 4 show that both callbacks outlived the resize. The right button is still
    // down here; TearDown lets it go.
    EXPECT_THAT(events(), ElementsAre("1:3:enter", "2:3:press", "3:3:release", "4:4:press"));
    // Buttons added later are scaled with the window.
    ASSERT_EQ(windowAddButton("Late", 10, 10, 10, 10, 0), 1);
    EXPECT_EQ(windows[1].buttons[1].x, 20);
    EXPECT_EQ(windows[1].buttons[1].width, 20);
}

} // namespace
