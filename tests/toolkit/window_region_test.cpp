// Regions of managed windows driven by scripted headless input: enter,
// press, hold, release and leave for both buttons in their order, a mouse
// that comes in with a button down, leaving for another window, callbacks
// that delete the regions under the check, building and naming, and the
// switches.
#include "tests/toolkit/toolkit_fixture.h"

#include "install/instutil.h"
#include "lib/pyx/debug.h"
#include "lib/pyx/input.h"
#include "lib/pyx/mouse.h"

#include <gmock/gmock.h>

#include <cstring>

using namespace tktest;
using ::testing::ElementsAre;

namespace {

// Callback events as "tick:arg:event".
std::vector<std::string>& events() {
    static std::vector<std::string> e;
    return e;
}
int g_tick = 0;
uint32_t g_pressAt = 0, g_holdAt = 0;

const char* eventName(int event) {
    const char* names[] = {"press", "release", "enter", "leave", "?", "hold"};
    return names[event >= 0 && event <= 5 ? event : 4];
}

void record(Region*, int arg, int event) {
    if (event == EVENT_PRESS) g_pressAt = get_time();
    if (event == EVENT_HOLD) g_holdAt = get_time();
    events().push_back(std::to_string(g_tick) + ":" + std::to_string(arg) + ":" + eventName(event));
}

class RegionTest : public ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        events().clear();
        g_tick = 0;
        createWindow("Main", 0, 0, 640, 480, colorTable[0], 0);
        selectWindow("Main");
        windowDraw();
        showCursor();
    }

    // No test leaves a mouse button held on the headless display.
    void TearDown() override {
        script("release 630 470\nrelease 630 470 right\n");
        tick();
        tick();
        ToolkitTest::TearDown();
    }

    // One input tick as a panel runs it: the input, then the regions.
    static void tick() {
        g_tick++;
        getInput();
        updateWindows();
    }

    static void run(const char* text, int ticks) {
        script(text);
        for (int i = 0; i < ticks; i++) tick();
    }

    // A named rectangle on the current window with both callbacks.
    static void rectRegion(const char* name, int x1, int y1, int x2, int y2, int arg) {
        ASSERT_EQ(windowStartRegion(4), 1);
        windowAddRegionRect(x1, y1, x2, y2, 0);
        ASSERT_EQ(windowAddRegionName(name), 1);
        ASSERT_GE(windowEndRegion(), 0);
        windowAddRegionCfunc(name, record, arg);
        windowAddRegionRightCfunc(name, record, arg + 100);
    }
};

TEST_F(RegionTest, EnterPressHoldReleaseLeaveForEitherButton) {
    rectRegion("Box", 100, 100, 200, 150, 1);
    // Ticks of 10 ms: held for 40 ticks, one hold once 250 ms have passed.
    run("move 50 50\n"
        "move 120 120\n"
        "press 120 120\n"
        "wait 40\n"
        "release 120 120\n"
        "move 50 50\n",
        45);
    ASSERT_THAT(events(), ElementsAre("2:1:enter", "2:101:enter", "3:1:press", ::testing::_,
                                      "44:1:release", "45:1:leave", "45:101:leave"));
    EXPECT_THAT(events()[3], ::testing::EndsWith(":1:hold"));
    EXPECT_GE(g_holdAt - g_pressAt, 250u);
    EXPECT_LT(g_holdAt - g_pressAt, 260u) << "the hold comes in the first check after 250 ms";

    events().clear();
    g_tick = 0;
    windowSetHoldTime(100);
    run("move 130 130\n"
        "press 130 130 right\n"
        "wait 20\n"
        "release 130 130 right\n"
        "move 300 300\n",
        24);
    ASSERT_THAT(events(), ElementsAre("1:1:enter", "1:101:enter", "2:101:press", ::testing::_,
                                      "23:101:release", "24:1:leave", "24:101:leave"));
    EXPECT_THAT(events()[3], ::testing::EndsWith(":101:hold"));
    EXPECT_GE(g_holdAt - g_pressAt, 100u);
    EXPECT_LT(g_holdAt - g_pressAt, 110u);
}

TEST_F(RegionTest, AClickWithoutHoldAndBothButtonsAtOnce) {
    rectRegion("Box", 100, 100, 200, 150, 1);
    run("move 120 120\npress 120 120\nrelease 120 120\n", 3);
    EXPECT_THAT(events(), ElementsAre("1:1:enter", "1:101:enter", "2:1:press", "3:1:release"));

    // The right button pressed and released while the left one is held:
    // each reports its own events.
    events().clear();
    g_tick = 0;
    run("press 120 120\npress 120 120 right\nrelease 120 120 right\nrelease 120 120\n", 4);
    EXPECT_THAT(events(), ElementsAre("1:1:press", "2:101:press", "3:101:release", "4:1:release"));
}

TEST_F(RegionTest, ComingInWithAButtonDownReportsOnlyTheEnterUntilAllAreUp) {
    rectRegion("Box", 100, 100, 200, 150, 1);
    run("move 50 50\n"
        "press 50 50\n"
        "move 120 120\n" // comes in held
        "move 125 120\n"
        "release 125 120\n" // no release: the press was not ours
        "press 125 120\n"
        "release 125 120\n",
        7);
    EXPECT_THAT(events(), ElementsAre("3:1:enter", "3:101:enter", "6:1:press", "7:1:release"));
}

TEST_F(RegionTest, PressedDraggedOffAndBackStillReleases) {
    rectRegion("Box", 100, 100, 200, 150, 1);
    run("move 120 120\npress 120 120\nmove 300 300\nmove 120 121\nrelease 120 121\n", 5);
    EXPECT_THAT(events(), ElementsAre("1:1:enter", "1:101:enter", "2:1:press", "3:1:leave",
                                      "3:101:leave", "4:1:enter", "4:101:enter", "5:1:release"));
    // Let go outside: nothing is reported on the way back in.
    events().clear();
    g_tick = 0;
    run("press 120 120\nmove 300 300\nrelease 300 300\nmove 120 120\nmove 121 120\n", 5);
    EXPECT_THAT(events(),
                ElementsAre("1:1:press", "2:1:leave", "2:101:leave", "4:1:enter", "4:101:enter"));
}

TEST_F(RegionTest, MovingToAnotherWindowLeavesTheFirstRegionBeforeTheSecondIsChecked) {
    rectRegion("Left", 100, 100, 200, 150, 1);
    createWindow("Other", 300, 0, 340, 480, colorTable[0], 0);
    selectWindow("Other");
    windowDraw();
    rectRegion("Right", 0, 100, 100, 150, 2); // screen 300..400
    run("move 150 120\n"
        "move 350 120\n" // straight from one region to the other
        "move 500 300\n" // out of the second region, still on its window
        "move 350 120\n"
        "move 150 300\n" // back on the first window, in no region
        "move 50 50\n",
        6);
    EXPECT_THAT(events(), ElementsAre("1:1:enter", "1:101:enter", "2:1:leave", "2:101:leave",
                                      "2:2:enter", "2:102:enter", "3:2:leave", "3:102:leave",
                                      "4:2:enter", "4:102:enter", "5:2:leave", "5:102:leave"));
    // Off every managed window: the region left behind hears of it too.
    events().clear();
    g_tick = 0;
    deleteWindow("Other");
    deleteWindow("Main");
    createWindow("Small", 0, 0, 300, 480, colorTable[0], 0); // the rest is no managed window
    selectWindow("Small");
    windowDraw();
    rectRegion("Left", 100, 100, 200, 150, 1);
    run("move 150 120\nmove 500 120\n", 2);
    EXPECT_THAT(events(), ElementsAre("1:1:enter", "1:101:enter", "2:1:leave", "2:101:leave"));
}

// Deletes every region of the current window from inside a callback.
void deleteAll(Region*, int arg, int event) {
    events().push_back(std::to_string(arg) + ":" + eventName(event) + " deletes");
    if (event == EVENT_PRESS) windowDeleteRegion(nullptr);
}

void deleteWindowToo(Region*, int, int event) {
    events().push_back(std::string("window goes on ") + eventName(event));
    deleteWindow("Main");
}

TEST_F(RegionTest, ACallbackThatDeletesRegionsEndsTheCheck) {
    rectRegion("A", 100, 100, 200, 150, 1);
    rectRegion("B", 100, 100, 200, 150, 2); // the same place: both see every event
    windowAddRegionCfunc("A", deleteAll, 1);
    run("move 120 120\npress 120 120\nrelease 120 120\n", 3);
    EXPECT_THAT(events(), ElementsAre("1:enter deletes", "1:101:enter", "1:2:enter", "1:102:enter",
                                      "1:press deletes"))
        << "B's press is never reported: the list changed under the check";
    EXPECT_EQ(windows[0].regions, nullptr);

    events().clear();
    rectRegion("C", 100, 100, 200, 150, 3);
    windowAddRegionCfunc("C", deleteWindowToo, 3);
    run("move 130 130\n", 1);
    EXPECT_THAT(events(), ElementsAre("window goes on enter"));
    EXPECT_EQ(windows[0].winId, -1);
    run("move 140 140\n", 1); // nothing left to check
}

TEST_F(RegionTest, BuildingNamingDeletingAndTheSwitches) {
    EXPECT_EQ(windowEndRegion(), -1) << "nothing being built";
    EXPECT_EQ(windowAddRegionPoint(1, 1, 0), 0);
    // Built from n = 0: the first vertex makes the region; scaled points.
    windows[0].scaleX = 2.0f;
    windows[0].scaleY = 0.5f;
    ASSERT_EQ(windowStartRegion(0), 1);
    EXPECT_EQ(windows[0].regions[0], nullptr);
    EXPECT_EQ(windowAddRegionRect(10, 100, 50, 300, 1), 0) << "always 0";
    EXPECT_EQ(windowAddRegionName("Scaled"), 1);
    EXPECT_EQ(windowEndRegion(), 0);
    windows[0].scaleX = windows[0].scaleY = 1.0f;
    const Region* r = windows[0].regions[0];
    EXPECT_EQ(r->minX, 20);
    EXPECT_EQ(r->maxX, 100);
    EXPECT_EQ(r->minY, 50);
    EXPECT_EQ(r->maxY, 150);
    EXPECT_EQ(r->numPoints, 5) << "the first vertex closes the outline";

    rectRegion("Other", 0, 0, 10, 10, 5);
    EXPECT_EQ(windowCheckRegionExists("OTHER"), 1);
    EXPECT_EQ(windowRegionSetUserData("other", 42), 1);
    EXPECT_EQ(windowRegionGetUserData("Other"), 42);
    EXPECT_EQ(windowRegionGetUserData("nobody"), 0);
    EXPECT_EQ(windowSetRegionFlag("Other", 8), 1);
    EXPECT_EQ(windowAddRegionCfunc("nobody", record, 1), 0);

    // A second region of the same name replaces the first; the deleted
    // slot is taken by the next region.
    int version = windows[0].regionVersion;
    rectRegion("scaled", 0, 0, 5, 5, 6);
    EXPECT_EQ(windows[0].regionVersion, version + 1);
    EXPECT_EQ(windows[0].numRegions, 3);
    EXPECT_EQ(windows[0].regions[0], nullptr);
    ASSERT_EQ(windowStartRegion(3), 1);
    EXPECT_EQ(windows[0].buildRegion, 0);
    windowAddRegionPoint(0, 0, 0);
    windowEndRegion();

    EXPECT_EQ(windowDeleteRegion("nobody"), 0);
    EXPECT_EQ(windowDeleteRegion("OTHER"), 1);
    EXPECT_EQ(windowCheckRegionExists("Other"), 0);

    // By hand: the left callback for 0 to 5, the right one for 6 and up.
    EXPECT_EQ(windowActivateRegion("scaled", 5), 1);
    EXPECT_EQ(windowActivateRegion("scaled", 7), 1);
    EXPECT_EQ(windowActivateRegion("scaled", -1), 0);
    EXPECT_EQ(windowActivateRegion("nobody", 0), 0);
    EXPECT_THAT(events(), ElementsAre("0:6:hold", "0:106:release"));

    // Switched off, nothing is checked; windowRefreshRegions enters again.
    events().clear();
    windowDisableCheckRegion();
    script("move 2 2\n");
    getInput();
    EXPECT_EQ(checkAllRegions(), 0);
    EXPECT_TRUE(events().empty());
    windowEnableCheckRegion();
    EXPECT_EQ(checkAllRegions(), 1);
    EXPECT_EQ(checkAllRegions(), 0);
    EXPECT_EQ(windowRefreshRegions(), 1);
    EXPECT_THAT(events(), ElementsAre("0:6:enter", "0:106:enter", "0:6:enter", "0:106:enter"));
}

TEST_F(RegionTest, ProceduresOnlyLogAfterTheCallback) {
    rectRegion("Box", 100, 100, 200, 150, 1);
    static std::vector<std::string> debug;
    debug.clear();
    instSetDebugFunc([](const char* text) { debug.push_back(text); });
    int context = 0;
    windowAddRegionProc("Box", &context, &context, nullptr, &context, nullptr);
    run("move 120 120\npress 120 120\nrelease 120 120\n", 3);
    instSetDebugFunc([](const char* text) { debug_printf("%s", text); });
    EXPECT_EQ(debug.size(), 2u) << "on and press have procedures, release has none";
    EXPECT_EQ(events().size(), 4u);
}

} // namespace
