// Focus controls: the focus order and its frames, replacing by name, the
// mouse moving the focus under scripted headless input, deleting, the
// limit of 32, frames of controls that reach past their window, and Tab and
// Shift+Tab cycling through every control the way a panel's loop does.
#include "tests/toolkit/scroll_fixture.h"

#include "lib/pyx/kb.h"

#include <gmock/gmock.h>

using namespace tktest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr int kOff = 40, kOn = 41;

int inputA(int key) {
    if (key != -1) logEvent("A " + std::to_string(key));
    return 1;
}
int inputB(int key) {
    if (key != -1) logEvent("B " + std::to_string(key));
    return 2;
}
int inputC(int key) {
    if (key != -1) logEvent("C " + std::to_string(key));
    return 3;
}

// Controls A (10, 10) 50 x 20, B (10, 40) and C (10, 70), the same size.
class ControlsTest : public ScrollFixture {
protected:
    void SetUp() override {
        ScrollFixture::SetUp();
        ASSERT_EQ(initControls(), 1);
        EXPECT_EQ(currentFocus, -1);
        EXPECT_EQ(getCurrentControlName(), nullptr);
        EXPECT_EQ(processControlInput('x'), 0) << "no focus";
        controlsSetColors(kOff, kOn);
        ASSERT_EQ(addControl("A", 10, 10, 50, 20, inputA), 0);
        ASSERT_EQ(addControl("B", 10, 40, 50, 20, inputB), 1);
        ASSERT_EQ(addControl("C", 10, 70, 50, 20, inputC), 2);
    }

    void TearDown() override {
        controlsClose();
        ScrollFixture::TearDown();
    }

    // The frames' colours in focus order: 'o' on, '-' off, '?' other.
    static std::string frames() {
        std::string s;
        for (int i = 0; i < 3; i++) {
            const int y = 10 + 30 * i;
            // Both corners and the right and bottom edges belong to the frame.
            const int c[] = {at(0, 10, y), at(0, 60, y + 20), at(0, 35, y + 20), at(0, 60, y + 5)};
            bool same = c[0] == c[1] && c[1] == c[2] && c[2] == c[3];
            s += !same ? '?' : c[0] == kOn ? 'o' : c[0] == kOff ? '-' : '?';
        }
        return s;
    }
};

TEST_F(ControlsTest, TheFocusStartsOnTheFirstAndMovesRoundBothWays) {
    EXPECT_EQ(frames(), "o--");
    EXPECT_EQ(pixel(100 + 60, 50 + 30), kOn) << "the frame is shown on the screen";
    EXPECT_EQ(setNextControl(), 1);
    EXPECT_EQ(setNextControl(), 2);
    EXPECT_EQ(frames(), "--o");
    EXPECT_EQ(setNextControl(), 0);
    EXPECT_EQ(setPreviousControl(), 2);
    EXPECT_STREQ(getCurrentControlName(), "C");
    EXPECT_EQ(setControlFocusByName("b"), 1);
    EXPECT_EQ(setControlFocusByName("D"), -1);
    EXPECT_EQ(setControlFocusByName(nullptr), -1);
    EXPECT_EQ(frames(), "-o-");
    EXPECT_EQ(processControlInput('k'), 2);
    EXPECT_THAT(calls(), ElementsAre("B 107"));
}

TEST_F(ControlsTest, ANameInAnotherCaseReplacesItsControlInPlace) {
    setNextControl();
    EXPECT_EQ(addControl("a", 10, 10, 50, 20, inputC), 0);
    EXPECT_EQ(numControls, 3);
    EXPECT_STREQ(controls[0].name, "a");
    EXPECT_EQ(frames(), "o--") << "slot 0 takes the focus again, B is framed off";
    EXPECT_EQ(processControlInput(5), 3);
    // Names are cut to 31 characters.
    EXPECT_EQ(addControl("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefgh", 200, 10, 10, 10, nullptr), 3);
    EXPECT_STREQ(controls[3].name, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde");
}

TEST_F(ControlsTest, APressMovesTheFocusAndItsCodeGoesToTheNewControl) {
    // The window is at (100, 50); B's rectangle is window x 10..59, y 40..59.
    // A click is a press (-2) and a release (-2) on two ticks; the routine
    // of the control pressed gets the press's code.
    run("click 130 100\nkey X\nclick 160 100\nclick 130 110\nclick 130 70\nclick 130 130\n"
        "click 300 300\n",
        13, [](int code) { processControlInput(code); });
    EXPECT_THAT(calls(),
                ElementsAre("1:B -2", "2:B -2", "3:B 120", "4:B -2", "5:B -2", "6:B -2", "7:B -2",
                            "8:A -2", "9:A -2", "10:C -2", "11:C -2", "12:C -2", "13:C -2"))
        << "the right edge (x 60) and the bottom edge (y 60) are outside; so is the empty space";
    EXPECT_EQ(frames(), "--o");
}

TEST_F(ControlsTest, DeletingLeavesTheFocusOnTheSlotAndTheFramesDrawn) {
    EXPECT_EQ(deleteControl("Z"), -1);
    EXPECT_EQ(deleteControl(nullptr), -1);
    EXPECT_EQ(deleteControl("a"), 2);
    EXPECT_EQ(currentFocus, 0);
    EXPECT_EQ(getCurrentControlName(), nullptr);
    EXPECT_EQ(processControlInput('x'), 0);
    EXPECT_EQ(frames(), "o--");
    // The free slot is reused by the next control.
    EXPECT_EQ(addControl("D", 10, 10, 50, 20, inputA), 0);
    EXPECT_EQ(controlsClose(), 1);
    EXPECT_EQ(currentFocus, -1);
    EXPECT_EQ(numControls, 0);
    EXPECT_EQ(setNextControl(), -1);
    EXPECT_EQ(frames(), "o--") << "closing leaves the frames";
}

TEST_F(ControlsTest, ThirtyTwoControlsAtMostAndFramesStayOnTheirWindow) {
    for (int i = 3; i < CONTROLS_MAX; i++)
        ASSERT_EQ(addControl(("K" + std::to_string(i)).c_str(), 100 + i, 100, 5, 5, nullptr), i);
    EXPECT_EQ(addControl("Last", 0, 0, 5, 5, nullptr), -1);
    controlsClose();
    // Frames reaching past the window are cut at its edges.
    initControls();
    controlsSetColors(kOff, kOn);
    EXPECT_EQ(addControl("Wide", 5, 290, 500, 20, nullptr), 0);
    EXPECT_EQ(at(0, 5, 290), kOn);
    EXPECT_EQ(at(0, 399, 290), kOn) << "the top edge up to the window's";
    EXPECT_EQ(at(0, 5, 299), kOn) << "the left edge down to the window's";
    EXPECT_EQ(at(0, 399, 291), colorTable[0]);
}

TEST_F(ControlsTest, TabAndShiftTabCycleThroughEveryControlAndBack) {
    // The panel's loop: Tab moves the focus, forward or with a shift key
    // held backward, then the code goes on to the focused control. (A
    // script's "key Shift+Tab" lets Shift go in the same tick, before the
    // loop can see it held, so Shift is held around the Tabs here.)
    std::vector<std::string> focus;
    run("key Tab\nkey Tab\nkey Tab\ndown Shift\nkey Tab\nkey Tab\nkey Tab\nup Shift\n", 40,
        [&](int code) {
            if (code == 9) {
                if (keys[0x2A] || keys[0x36])
                    setPreviousControl();
                else
                    setNextControl();
                focus.push_back(getCurrentControlName());
            }
            processControlInput(code);
        });
    EXPECT_THAT(focus, ElementsAre("B", "C", "A", "C", "B", "A"));
    EXPECT_EQ(frames(), "o--");
}

} // namespace
