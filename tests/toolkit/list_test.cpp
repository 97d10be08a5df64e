// List devices: drawing only what fits from the head, the arrow keys at both
// ends and held, type-ahead sequences and the timed report, presses and
// double clicks under scripted headless input, the last page of wrapped
// lists, a saved background, and a list coupled with a scroll device.
#include "tests/toolkit/scroll_fixture.h"

#include <gmock/gmock.h>

using namespace tktest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

const char* const kTen[] = {"Alpha", "Beta",    "Bravo", "Charlie", "Delta",
                            "Echo",  "Foxtrot", "Golf",  "Hotel",   "India"};
const char* const kFour[] = {"Alpha", "Beta", "Bravo", "Charlie"};

constexpr int kColor = 20, kHighlight = 30;

void logSelected(int i) {
    logEvent("sel " + std::to_string(i));
}
void logTimed(int i) {
    logEvent("timed " + std::to_string(i));
}
void logDouble(int i) {
    logEvent("double " + std::to_string(i));
}
void logThumb(int head) {
    logEvent("thumb " + std::to_string(head));
}
void logPage() {
    logEvent("page");
}
void logFill(int x, int y, int w, int h) {
    logEvent("fill");
    scrollDefaultFill(x, y, w, h);
}

// The box (20, 20) 100 x 30 of the window: rows of 6 pixels (the font's 5
// and a spacing of 1), 5 rows.
class ListTest : public ScrollFixture {
protected:
    ListDevice* dev = nullptr;

    void SetUp() override {
        ScrollFixture::SetUp();
        dev = createListDevice(20, 20, 100, 30, 0);
        ASSERT_NE(dev, nullptr);
        setListDeviceFuncs(dev, logSelected, logThumb, logPage, logDouble);
        setListDeviceTimedSelectedFunc(dev, logTimed);
    }

    void TearDown() override {
        cleanupListDevice(dev);
        ScrollFixture::TearDown();
    }

    void show(const char* const* items, int count) {
        activateListDevice(dev, nullptr, items, count, 0, kColor, kHighlight);
        calls().clear();
    }

    // The colours lit in a row of the box: 'h' highlighted, 'n' normal,
    // '.' nothing drawn.
    static char row(int r) {
        char seen = '.';
        for (int y = 20 + r * 6; y < 25 + r * 6; y++)
            for (int x = 20; x < 120; x++) {
                if (at(0, x, y) == kHighlight) return 'h';
                if (at(0, x, y) == kColor) seen = 'n';
            }
        return seen;
    }
    static std::string rows() {
        std::string s;
        for (int r = 0; r < 5; r++) s += row(r);
        return s;
    }

    int key(int code) { return doListDeviceKeyHandling(dev, code, 13); }
};

TEST_F(ListTest, OnlyTheItemsThatFitFromTheHeadAreDrawn) {
    setListDeviceCallbacks(dev, nullptr, logFill, nullptr);
    attachListToListDevice(dev, kTen, 10, 0, 1, kColor, kHighlight);
    EXPECT_THAT(calls(), IsEmpty()) << "attaching draws nothing";
    setListDeviceHead(dev, 7);
    EXPECT_EQ(dev->visible, 3);
    EXPECT_EQ(rows(), "nnn..");
    setListDeviceHead(dev, 7);
    EXPECT_THAT(calls(), ElementsAre("fill")) << "the same head redraws nothing";
    setListDeviceHead(dev, 0);
    EXPECT_EQ(dev->visible, 5);
    EXPECT_EQ(selectListItem(dev, 2), 1);
    EXPECT_EQ(rows(), "nnhnn");
    EXPECT_EQ(pixel(100 + 70, 50 + 20 + 12 + 2), kHighlight) << "shown on the screen";
    EXPECT_EQ(selectListItem(dev, 10), 0);
    EXPECT_EQ(selectListItem(dev, -1), 0);
    EXPECT_EQ(dev->selection, 2);
    unselectAll(dev);
    EXPECT_EQ(rows(), "nnnnn");
    // An empty list: the fill and the draw, nothing else.
    calls().clear();
    attachListToListDevice(dev, kTen, 0, 0, 1, kColor, kHighlight);
    setListDeviceHead(dev, 0);
    EXPECT_EQ(rows(), ".....");
    EXPECT_EQ(key(SCROLL_KEY_DOWN) + key(-1) + key(SCROLL_KEY_UP) + key('a'), 0);
    EXPECT_EQ(dev->selection, -1);
    EXPECT_THAT(calls(), ElementsAre("fill"));
}

TEST_F(ListTest, ArrowKeysMoveTheSelectionAndKeepItInView) {
    // Each case starts on a fresh list of ten (head 0, five rows) after
    // selecting `start` without a report; keys are separate presses.
    struct Case {
        const char* what;
        int start;
        std::vector<int> keys;
        int selection, head;
        std::vector<std::string> calls;
        std::string rows;
    } cases[] = {
        {"down from none", -1, {SCROLL_KEY_DOWN}, 0, 0, {"sel 0"}, "hnnnn"},
        {"up from none", -1, {SCROLL_KEY_UP}, 0, 0, {"sel 0"}, "hnnnn"},
        {"down past the page",
         3,
         {SCROLL_KEY_DOWN, SCROLL_KEY_DOWN, SCROLL_KEY_DOWN},
         6,
         2,
         {"sel 4", "thumb 1", "sel 5", "thumb 2", "sel 6"},
         "nnnnh"},
        {"up at the top", 0, {SCROLL_KEY_UP}, 0, 0, {}, "hnnnn"},
        {"down at the bottom", 9, {SCROLL_KEY_DOWN}, 9, 5, {}, "nnnnh"},
        {"up above the head",
         9,
         {SCROLL_KEY_UP, SCROLL_KEY_UP, SCROLL_KEY_UP, SCROLL_KEY_UP, SCROLL_KEY_UP},
         4,
         4,
         {"sel 8", "sel 7", "sel 6", "sel 5", "thumb 4", "sel 4"},
         "hnnnn"},
        {"home, end and the page keys",
         4,
         {SCROLL_KEY_HOME, SCROLL_KEY_END, SCROLL_KEY_PGUP, SCROLL_KEY_PGDN},
         4,
         0,
         {},
         "nnnnh"},
        {"down from none with the list scrolled",
         -2,
         {SCROLL_KEY_DOWN},
         0,
         0,
         {"thumb 0", "sel 0"},
         "hnnnn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        show(kTen, 10);
        if (c.start >= 0) selectListItem(dev, c.start);
        if (c.start == -2) setListDeviceHead(dev, 3);
        calls().clear();
        for (int k : c.keys) {
            key(k);
            key(-1); // released before the next press
        }
        EXPECT_EQ(dev->selection, c.selection);
        EXPECT_EQ(dev->head, c.head);
        EXPECT_EQ(calls(), c.calls);
        EXPECT_EQ(rows(), c.rows);
        dev->selectPending = 0;
    }
}

TEST_F(ListTest, AHeldArrowRepeatsAfterHalfASecondAndTheSelectionIsReportedOnceAfter) {
    show(kTen, 10);
    // Down arrives on every tick for 60 ticks, then nothing: one step at
    // once, none until 500 ms, then one per call; the first call more than
    // 500 ms after the last key reports the selection once.
    run("wait 120\n", 120, [&](int) { key(g_tick <= 55 ? SCROLL_KEY_DOWN : -1); });
    EXPECT_THAT(calls(), ElementsAre("1:sel 0", "51:sel 1", "52:sel 2", "53:sel 3", "54:sel 4",
                                     "55:thumb 1", "55:sel 5", "106:timed 5"));
    EXPECT_EQ(dev->keyHeld, 0);
}

TEST_F(ListTest, TypeAheadMatchesFirstLettersAndEndsOnAMiss) {
    struct Case {
        const char* what;
        const char* const* items;
        int count;
        const char* typed;
        int selection;
        std::vector<int> results;
    } cases[] = {
        {"b", kFour, 4, "b", 1, {1}},
        {"b r", kFour, 4, "br", 2, {1, 1}},
        {"upper case", kFour, 4, "BR", 2, {1, 1}},
        {"b z ends matching", kFour, 4, "bzr", 1, {1, 0, 0}},
        {"no item", kFour, 4, "xa", -1, {0, 0}},
        {"b e: the selection itself", kFour, 4, "be", 1, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        show(c.items, c.count);
        std::vector<int> results;
        for (const char* p = c.typed; *p; p++) results.push_back(key(*p));
        EXPECT_EQ(dev->selection, c.selection);
        EXPECT_EQ(results, c.results);
        dev->selectPending = 0;
    }
    // In a list that is not sorted, b r still finds Bravo past Charlie.
    const char* const unsorted[] = {"Beta", "Charlie", "Bravo"};
    show(unsorted, 3);
    key('b');
    EXPECT_EQ(key('r'), 1);
    EXPECT_EQ(dev->selection, 2);
    EXPECT_THAT(calls(), ElementsAre("sel 0", "sel 2"));
    // A key that is not a character matches nothing.
    dev->selectPending = 0;
    EXPECT_EQ(key(0x13B), 0);
}

TEST_F(ListTest, TypeAheadWrapsToTheTopAfterTheTimedReport) {
    show(kTen, 10);
    selectListItem(dev, 9);
    calls().clear();
    // i at tick 1: India again; the call at tick 52 (more than 500 ms later)
    // reports it and drops its key; a at tick 60 starts a new sequence from
    // the top.
    run("wait 70\n", 70, [&](int) {
        key(g_tick == 1 ? 'i' : g_tick == 52 ? 'c' : g_tick == 60 ? 'a' : -1);
    });
    EXPECT_THAT(calls(), ElementsAre("1:sel 9", "52:timed 9", "60:thumb 0", "60:sel 0"));
    EXPECT_EQ(dev->head, 0);
    EXPECT_EQ(rows(), "hnnnn");
}

TEST_F(ListTest, PressesSelectAndADoubleClickIsReportedOnce) {
    show(kTen, 10);
    auto poll = [&](int code) { processScrollInput(0, dev, code, 1); };
    // Rows are 6 pixels from window y 20, the window at (100, 50): row 2 at
    // screen y 82..87.
    run("click 150 84\nclick 150 84\nclick 150 84\nwait 30\nclick 150 84\nclick 150 90\n", 40,
        poll);
    EXPECT_THAT(calls(), ElementsAre("1:sel 2", "3:double 2", "39:sel 3"))
        << "the third press starts a new window, the fourth comes too late";
    calls().clear();
    g_tick = 0;
    // Outside the box, or below the last item drawn: nothing.
    const char* const two[] = {"Alpha", "Beta"};
    show(two, 2);
    run("click 150 69\nclick 150 96\nclick 220 72\nclick 219 72\n", 8, poll);
    EXPECT_THAT(calls(), ElementsAre("7:sel 0"));
    // With multipleSelect a second press reports the item again.
    calls().clear();
    g_tick = 0;
    setMultipleSelectFlag(dev, 1);
    run("wait 30\nclick 150 78\nclick 150 78\n", 34, poll);
    EXPECT_THAT(calls(), ElementsAre("31:sel 1", "33:sel 1"));
    // Keys wait while the button is down.
    run("press 150 72\n", 1, poll);
    EXPECT_EQ(key(SCROLL_KEY_UP), 0);
    run("release 150 72\n", 1, poll);
    EXPECT_EQ(key(SCROLL_KEY_DOWN), 1);
}

TEST_F(ListTest, WrappedItemsFillTheLastPageFromTheEnd) {
    // 20 letters fit a line of 100 pixels; 25 need two lines of 5 pixels.
    const std::string two(25, 'x');
    const char* const items[] = {"one", two.c_str(), "three", two.c_str()};
    setListDeviceFlags(dev, LIST_DEVICE_MULTILINE);
    activateListDevice(dev, nullptr, items, 4, 0, kColor, kHighlight);
    // From the end: 10, + 1 + 5, + 1 + 10 = 27 pixels; "one" would make 33.
    EXPECT_EQ(numUnclippedTopicsOnLastPage(dev), 3);
    EXPECT_EQ(dev->visible, 4) << "the box shows the head's lines that fit";
    EXPECT_THAT(calls(), ElementsAre("page"));
    // A press on the second line of item 1 (window y 20 + 5 + 1 + 7).
    run("click 150 83\n", 2, [&](int) { doListDeviceInterface(dev); });
    EXPECT_EQ(dev->selection, 1);
    // Three items drawn now: the page count changed.
    calls().clear();
    g_tick = 0;
    setListDeviceHead(dev, 1);
    EXPECT_EQ(dev->visible, 3);
    EXPECT_THAT(calls(), ElementsAre("page"));
    setListDeviceTextRegion(dev, 20, 20, 100, 4);
    EXPECT_EQ(numUnclippedTopicsOnLastPage(dev), 0) << "not even the last item fits";
}

TEST_F(ListTest, ATransparentListPutsItsBackgroundBack) {
    windowFillRect(0, 0, 400, 300, 0.5f, 0.5f, 0.5f);
    const int grey = at(0, 200, 200);
    ListDevice* clear = createListDevice(380, 10, 40, 20, LIST_DEVICE_TRANSPARENT);
    ASSERT_NE(clear, nullptr) << "a rectangle reaching past the window";
    activateListDevice(clear, nullptr, kFour, 4, 0, kColor | TEXT_NO_FILL, kHighlight);
    EXPECT_EQ(at(0, 399, 27), grey) << "between two rows";
    cleanupListDevice(clear);
    clear = createListDevice(200, 100, 60, 30, LIST_DEVICE_TRANSPARENT);
    windowFillRect(200, 100, 60, 30, 0, 0, 0);
    activateListDevice(clear, nullptr, kFour, 4, 0, kColor | TEXT_NO_FILL, kHighlight);
    int greyLeft = 0;
    for (int x = 200; x < 260; x++) greyLeft += at(0, x, 102) == grey;
    EXPECT_GT(greyLeft, 30) << "around the glyphs the saved pixels, not black";
    cleanupListDevice(clear);
}

TEST_F(ListTest, ACoupledScrollDeviceFollowsTheListAndMovesIt) {
    static ListDevice* list;
    static ScrollDevice* bar;
    list = dev;
    bar = createScrollDevice(130, 20, 10, 30, SCROLL_DEVICE_VERTICAL);
    setScrollDeviceCallbacks(
        bar, [](int pos) { setListDeviceHead(list, pos); }, nullptr, nullptr);
    setListDeviceMoveThumbFunc(dev, [](int head) { setThumbPosition(bar, head); });
    activateListDevice(dev, bar, kTen, 10, 0, kColor, kHighlight);
    EXPECT_EQ(bar->divisions, 5) << "ten items, five on the last page";
    EXPECT_EQ(bar->pageInc, 5);
    EXPECT_EQ(bar->position, 0);
    for (int i = 0; i < 8; i++) key(SCROLL_KEY_DOWN), key(-1);
    EXPECT_EQ(dev->selection, 7);
    EXPECT_EQ(bar->position, 3);
    EXPECT_EQ(doScrollDeviceKeyHandling(bar, SCROLL_KEY_END, SCROLL_KEYS_HOME_END), 1);
    EXPECT_EQ(dev->head, 5);
    EXPECT_EQ(rows(), "nnhnn");
    deleteScrollDevice(bar);
}

} // namespace
