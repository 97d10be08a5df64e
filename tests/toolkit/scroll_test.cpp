// Scroll devices: stepping toward the bounds, positions and pixels, the
// step buttons and the track under scripted headless mouse input (hold
// repeat on the virtual clock, moving off a held button, paging until the
// thumb reaches the pointer, dragging the thumb past both ends), the keys,
// and images loaded by name.
#include "tests/toolkit/scroll_fixture.h"

#include "tests/pcx/pcx_fixture.h"

#include <gmock/gmock.h>

using namespace tktest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// A vertical bar in a window at (100, 50): the up button (10, 10) 12 x 20,
// the track (10, 30) 12 x 100, the down button (10, 130) 12 x 20 and a
// thumb of 12 x 20, so the thumb travels 80 pixels. Images are solid:
// up 11, up pressed 12, down 13, down pressed 14, thumb 15.
class ScrollTest : public ScrollFixture {
protected:
    ScrollDevice* dev = nullptr;
    unsigned char up[240], upP[240], down[240], downP[240], thumb[240];

    void SetUp() override {
        ScrollFixture::SetUp();
        std::memset(up, 11, sizeof up);
        std::memset(upP, 12, sizeof upP);
        std::memset(down, 13, sizeof down);
        std::memset(downP, 14, sizeof downP);
        std::memset(thumb, 15, sizeof thumb);
        dev = createScrollDevice(10, 30, 12, 100, SCROLL_DEVICE_VERTICAL);
        ASSERT_NE(dev, nullptr);
        setScrollDeviceUpButton(dev, up, upP, 10, 10, 12, 20, 12);
        setScrollDeviceDownButton(dev, down, downP, 10, 130, 12, 20, 12);
        setScrollDeviceThumbButton(dev, thumb, 12, 20, 12);
        setScrollDivisions(dev, 10, 3);
        setScrollDeviceCallbacks(dev, logMove, nullptr, nullptr);
        setScrollDeviceButtons(dev, 0, 0);
        setThumbPosition(dev, 5);
        calls().clear();
    }

    void TearDown() override {
        deleteScrollDevice(dev);
        EXPECT_EQ(getCurrentScrollDevice(), nullptr);
        ScrollFixture::TearDown();
    }

    // Runs the script, polling the device on every tick.
    void runMouse(const char* text, int ticks) {
        run(text, ticks, [&](int) { doScrollDeviceInterface(dev); });
    }

    // The thumb's top row in the window (scanning the track for index 15).
    int thumbTop() {
        for (int y = 30; y < 130; y++)
            if (at(0, 15, y) == 15) return y;
        return -1;
    }
};

TEST_F(ScrollTest, StepsStopAtTheBoundsAndReportOnlyChanges) {
    struct Case {
        int from, min, max, delta, result, to;
    } cases[] = {
        {3, -1, -1, -5, 1, 0}, {8, -1, -1, 5, 1, 10},  {8, -1, 9, 5, 1, 9},
        {0, -1, -1, -1, 0, 0}, {10, -1, -1, 1, 0, 10}, {5, -1, -1, 0, 0, 5},
        {4, 2, -1, -9, 1, 2},  {2, 2, -1, -1, 0, 2},   {12, -1, -1, 1, 0, 12},
    };
    for (const Case& c : cases) {
        setMinMaxDivisions(dev, -1, -1);
        dev->position = c.from;
        setMinMaxDivisions(dev, c.min, c.max);
        calls().clear();
        SCOPED_TRACE(std::to_string(c.from) + " by " + std::to_string(c.delta));
        EXPECT_EQ(doScroll(dev, c.delta), c.result);
        EXPECT_EQ(dev->position, c.to);
        if (c.result)
            EXPECT_THAT(calls(), ElementsAre("move " + std::to_string(c.to)));
        else
            EXPECT_THAT(calls(), IsEmpty());
    }
}

TEST_F(ScrollTest, PositionsMapToWholePixelOffsetsInsideTheTrack) {
    EXPECT_EQ(thumbTop(), 30 + 40);
    EXPECT_EQ(at(0, 15, 30), colorTable[0]) << "the track is cleared before the thumb is drawn";
    EXPECT_EQ(pixel(100 + 15, 50 + 70), 15) << "the track is shown on the screen";
    setThumbPosition(dev, 10);
    EXPECT_EQ(thumbTop(), 30 + 80);
    // The same position draws and reports nothing; bounds hold it.
    calls().clear();
    setThumbPosition(dev, 10);
    setMinMaxDivisions(dev, 2, 7);
    setThumbPosition(dev, 0);
    EXPECT_EQ(dev->position, 2);
    setThumbPosition(dev, 9);
    EXPECT_EQ(dev->position, 7);
    EXPECT_THAT(calls(), ElementsAre("move 2", "move 7"));
    // A position past divisions is kept, but its thumb stays in the track.
    setMinMaxDivisions(dev, -1, -1);
    setThumbPosition(dev, 25);
    EXPECT_EQ(thumbTop(), 30 + 80);
    EXPECT_EQ(at(0, 15, 131), 13) << "the down button is untouched";
    // No divisions, or a track no longer than the thumb: offset 0.
    setScrollDivisions(dev, 0, 0);
    setThumbPosition(dev, 3);
    EXPECT_EQ(thumbTop(), 30);
    setScrollDivisions(dev, 10, 3);
    setScrollDeviceScrollRegion(dev, 10, 30, 12, 15);
    setThumbPosition(dev, 6);
    EXPECT_EQ(dev->thumbOffset, 0);
    // Paused: no change; stepping itself still works.
    setScrollDeviceScrollRegion(dev, 10, 30, 12, 100);
    pauseScrollDevice(dev);
    setThumbPosition(dev, 1);
    EXPECT_EQ(dev->position, 6);
    EXPECT_EQ(doScrollDeviceKeyHandling(dev, SCROLL_KEY_UP, SCROLL_KEYS_ARROWS), 0);
    EXPECT_EQ(doScroll(dev, -1), 1);
    unpauseScrollDevice(dev);
    // After a new thumb image the next position always draws.
    setScrollDeviceThumbButton(dev, thumb, 12, 20, 12);
    calls().clear();
    setThumbPosition(dev, 5);
    EXPECT_THAT(calls(), ElementsAre("move 5"));
}

TEST_F(ScrollTest, HitAreasUseWindowCoordinatesAndHalfOpenRectangles) {
    // Thumb at 70..89 of the window, the window at (100, 50) on the screen.
    struct Case {
        int x, y, area;
    } cases[] = {
        {110, 79, AREA_UP_BUTTON},    {110, 60, AREA_UP_BUTTON},     {121, 60, AREA_UP_BUTTON},
        {122, 60, AREA_NONE},         {110, 119, AREA_TRACK_BEFORE}, {110, 120, AREA_THUMB},
        {110, 139, AREA_THUMB},       {110, 140, AREA_TRACK_AFTER},  {110, 179, AREA_TRACK_AFTER},
        {110, 180, AREA_DOWN_BUTTON}, {110, 200, AREA_NONE},         {10, 60, AREA_NONE},
    };
    for (const Case& c : cases) EXPECT_EQ(whereIsMouse(dev, c.x, c.y), c.area) << c.x << "," << c.y;
}

TEST_F(ScrollTest, AHeldStepButtonRepeatsAfterHalfASecondUntilThePointerLeavesIt) {
    // Ticks are 10 ms. The press steps at once and draws the button pressed;
    // from 500 ms after it, every 33 ms poll steps; moving off draws it
    // released and stops; coming back steps again; the release draws it up.
    runMouse("press 110 60\nwait 60\nmove 300 300\nwait 5\nmove 110 61\nwait 5\nrelease 110 61\n",
             80);
    // Held polls run every 4 ticks (40 ms): 5, 9, .. 49, 53 (the first at
    // 500 ms or more), 57, 61; off at 62, back at 68, seen at 69.
    EXPECT_THAT(calls(),
                ElementsAre("1:move 4", "53:move 3", "57:move 2", "61:move 1", "69:move 0"));
    EXPECT_EQ(dev->position, 0);
    EXPECT_EQ(dev->upPressed, 0);
    EXPECT_EQ(at(0, 15, 15), 11) << "released image";
    EXPECT_EQ(dev->mouseDown, 0);
}

TEST_F(ScrollTest, PressedButtonImagesFollowThePointer) {
    runMouse("press 110 185\nwait 2\n", 3);
    EXPECT_EQ(at(0, 15, 135), 14) << "down button pressed";
    EXPECT_EQ(pixel(115, 185), 14);
    EXPECT_EQ(dev->position, 6);
    runMouse("wait 50\nmove 300 300\nwait 3\n", 55);
    EXPECT_EQ(at(0, 15, 135), 13) << "off the button after the delay: released";
    runMouse("release 300 300\nwait 3\n", 4);
    EXPECT_EQ(at(0, 15, 135), 13);
}

TEST_F(ScrollTest, TheTrackPagesUntilTheThumbReachesThePointer) {
    // Position 5 (thumb 70..89); a press at window y 125 (track after) pages
    // to 8 at once, then after 500 ms to 10 where the thumb (110..129) lies
    // under the pointer: no more steps. The page before the thumb likewise.
    runMouse("press 110 175\nwait 80\nrelease 110 175\n", 83);
    EXPECT_THAT(calls(), ElementsAre("1:move 8", "53:move 10"));
    setThumbPosition(dev, 10);
    calls().clear();
    g_tick = 0;
    runMouse("press 110 90\nwait 80\nrelease 110 90\n", 83);
    EXPECT_THAT(calls(), ElementsAre("1:move 7", "53:move 4", "57:move 1")) << "thumb at 38..57";
}

TEST_F(ScrollTest, DraggingTheThumbPastEitherEndReportsTheEndOnce) {
    // Grab the thumb (screen y 120..139) 5 pixels below its top and drag
    // it; each move is seen by the next poll (every 4 ticks while held).
    runMouse("press 110 125\nmove 110 134\nwait 3\nmove 110 135\nwait 3\nmove 110 400\nwait 3\n"
             "move 110 420\nwait 3\nmove 110 10\nwait 3\nmove 110 5\nwait 3\nrelease 110 5\n",
             26);
    // 134: offset 49 -> position 6 (49 / 80 x 10), the thumb at 48; 135:
    // offset 50 -> 6 again; past the bottom: 10 once; past the top: 0 once.
    EXPECT_THAT(calls(), ElementsAre("5:move 6", "13:move 10", "21:move 0"));
    EXPECT_EQ(thumbTop(), 30);
    // With bounds set, the ends are the bounds.
    setMinMaxDivisions(dev, 2, 8);
    setThumbPosition(dev, 5);
    calls().clear();
    g_tick = 0;
    runMouse("wait 4\npress 110 125\nmove 110 470\nwait 3\nmove 110 0\nwait 3\nrelease 110 0\n",
             14);
    EXPECT_THAT(calls(), ElementsAre("9:move 8", "13:move 2"));
    EXPECT_EQ(thumbTop(), 30 + 16);
}

TEST_F(ScrollTest, AClickShorterThanThePollIntervalIsSeen) {
    // Two clicks 20 ms apart on the down button: both step.
    runMouse("click 110 185\nclick 110 185\n", 5);
    EXPECT_THAT(calls(), ElementsAre("1:move 6", "3:move 7"));
}

TEST_F(ScrollTest, FewerThanTwoDivisionsIgnoreTheMouseButNotTheKeys) {
    setScrollDivisions(dev, 1, 1);
    dev->position = 0;
    runMouse("press 110 185\nrelease 110 185\n", 2);
    EXPECT_THAT(calls(), IsEmpty());
    EXPECT_EQ(doScrollDeviceKeyHandling(dev, SCROLL_KEY_DOWN, SCROLL_KEYS_ARROWS), 1);
    EXPECT_EQ(dev->position, 1);
}

TEST_F(ScrollTest, KeysStepByLinePageAndToTheEnds) {
    // Each sequence starts at position 5 with no key held; -1 is "no key".
    struct Case {
        const char* what;
        bool vertical;
        int mask;
        std::vector<int> keys;
        int to;
    } cases[] = {
        {"down, up", true, SCROLL_KEYS_ARROWS, {SCROLL_KEY_DOWN, -1, SCROLL_KEY_UP}, 5},
        {"arrows need their bit", true, SCROLL_KEYS_PAGE, {SCROLL_KEY_DOWN}, 5},
        {"left and right on a vertical bar", true, 7, {SCROLL_KEY_LEFT, -1, SCROLL_KEY_RIGHT}, 5},
        {"up and down on a horizontal bar", false, 7, {SCROLL_KEY_UP, -1, SCROLL_KEY_DOWN}, 5},
        {"right, right", false, SCROLL_KEYS_ARROWS, {SCROLL_KEY_RIGHT, -1, SCROLL_KEY_RIGHT}, 7},
        {"page down", true, SCROLL_KEYS_PAGE, {SCROLL_KEY_PGDN}, 8},
        {"page up twice", true, SCROLL_KEYS_PAGE, {SCROLL_KEY_PGUP, -1, SCROLL_KEY_PGUP}, 0},
        {"end", true, SCROLL_KEYS_HOME_END, {SCROLL_KEY_END}, 10},
        {"home", false, SCROLL_KEYS_HOME_END, {SCROLL_KEY_HOME}, 0},
        {"home needs its bit", true, SCROLL_KEYS_ARROWS, {SCROLL_KEY_HOME}, 5},
        {"home while an arrow is held", true, 7, {SCROLL_KEY_DOWN, SCROLL_KEY_HOME}, 6},
        {"held arrow waits", true, 7, {SCROLL_KEY_DOWN, SCROLL_KEY_DOWN, SCROLL_KEY_DOWN}, 6},
        {"letters", true, 15, {'a', '5', 0x13B}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setScrollDeviceFlags(dev, c.vertical ? SCROLL_DEVICE_VERTICAL : 0);
        dev->position = 5;
        doScrollDeviceKeyHandling(dev, -1, 0);
        for (int k : c.keys) doScrollDeviceKeyHandling(dev, k, c.mask);
        EXPECT_EQ(dev->position, c.to);
    }
}

TEST_F(ScrollTest, AHeldKeyRepeatsAfterHalfASecondAndKeysWaitForTheMouse) {
    // The key arrives on every tick while held (as a panel passes it on).
    std::vector<int> stepped;
    run("wait 70\n", 70, [&](int) {
        if (doScrollDeviceKeyHandling(dev, SCROLL_KEY_UP, SCROLL_KEYS_ARROWS))
            stepped.push_back(g_tick);
    });
    EXPECT_THAT(stepped, ElementsAre(1, 51, 52, 53, 54)) << "then position 0";
    EXPECT_EQ(doScrollDeviceKeyHandling(dev, -1, 0), 0);
    EXPECT_EQ(dev->keyHeld, 0);
    runMouse("press 300 300\n", 1);
    EXPECT_EQ(dev->mouseDown, 1);
    EXPECT_EQ(doScrollDeviceKeyHandling(dev, SCROLL_KEY_DOWN, SCROLL_KEYS_ARROWS), 0);
    runMouse("release 300 300\n", 1);
    EXPECT_EQ(doScrollDeviceKeyHandling(dev, SCROLL_KEY_DOWN, SCROLL_KEYS_ARROWS), 1);
}

TEST_F(ScrollTest, ImagesLoadedByNameBelongToTheDevice) {
    TestPcx small, large;
    small.width = 8, small.height = 6, small.pixels.assign(48, 7);
    large.width = 9, large.height = 7, large.pixels.assign(63, 8);
    for (auto [name, pcx] : {std::pair{"UP.PCX", small}, std::pair{"UPP.PCX", large}}) {
        std::vector<uint8_t> bytes = makePcx(pcx);
        write_file(dir / name, std::string(bytes.begin(), bytes.end()));
    }
    ScrollDevice* d = createScrollDevice(40, 30, 12, 100, SCROLL_DEVICE_VERTICAL);
    ASSERT_NE(d, nullptr);
    setScrollDeviceGfx(d, "UPP.PCX", "UP.PCX", 40, 10, nullptr, "UP.PCX", 40, 140, "NONE.PCX");
    EXPECT_EQ(d->upWidth, 9) << "the pressed image's size is kept";
    EXPECT_EQ(d->upHeight, 7);
    EXPECT_EQ(d->downWidth, 8);
    EXPECT_EQ(d->downY, 140);
    EXPECT_NE(d->ownedImages[0], nullptr);
    EXPECT_EQ(d->thumbImage, nullptr) << "a file that is not there";
    // Loading a slot again frees its old image (the fixture counts memory).
    setScrollDeviceGfx(d, nullptr, "UP.PCX", 40, 10, nullptr, nullptr, 0, 0, nullptr);
    setScrollDivisions(d, 4, 1);
    setScrollDeviceButtons(d, 1, 0);
    setThumbPosition(d, 2); // no thumb image: the track is only cleared
    EXPECT_EQ(at(0, 45, 100), colorTable[0]);
    EXPECT_EQ(getCurrentScrollDevice(), d);
    deleteScrollDevice(d);
    EXPECT_EQ(getCurrentScrollDevice(), nullptr);
    setThumbPosition(dev, 1);
    EXPECT_EQ(getCurrentScrollDevice(), dev);
}

} // namespace
