// Managed windows: the table of named windows and its stack, the hooks and
// seams, text style and printing, word wrap and justification, input
// filters, and the start-up failure messages.
#include "tests/toolkit/toolkit_fixture.h"

#include "install/memdbg.h"
#include "install/settings.h"

#include <gmock/gmock.h>

#include <cstring>
#include <sstream>

using namespace tktest;

namespace {

// ---- the window table -------------------------------------------------------

TEST_F(ToolkitTest, ANameReplacesItsWindowInAnyCaseAndASeventeenthWindowIsRefused) {
    EXPECT_EQ(createWindow("Main", 0, 0, 640, 480, 0, 0), 0);
    EXPECT_EQ(createWindow("Box", 10, 10, 100, 50, 0, WINDOW_HIDDEN), 1);
    EXPECT_EQ(windows[1].flags, WINDOW_HIDDEN | WINDOW_USE_DEFAULTS | WINDOW_ALIGN_X4);
    ASSERT_TRUE(selectWindow("box") == 1);
    int pyxWindows = PYX_window_count();

    EXPECT_EQ(createWindow("BOX", 20, 20, 60, 30, 0, 0), 1);
    EXPECT_EQ(PYX_window_count(), pyxWindows) << "the old pyx window is gone";
    EXPECT_EQ(windows[1].width, 60);
    EXPECT_EQ(currentWindow, 1) << "the current slot is kept";

    for (int i = 2; i < WINDOW_MAX; i++)
        ASSERT_EQ(createWindow(("W" + std::to_string(i)).c_str(), 0, 0, 8, 8, 0, 0), i);
    pyxWindows = PYX_window_count();
    EXPECT_EQ(createWindow("Seventeen", 0, 0, 8, 8, 0, 0), -1);
    EXPECT_EQ(PYX_window_count(), pyxWindows);
    EXPECT_FALSE(windowGetDefined("Seventeen"));

    EXPECT_EQ(deleteWindow("w5"), 1);
    EXPECT_EQ(deleteWindow("W5"), 0);
    EXPECT_EQ(windowGetSpecificPYXID(5), -1);
    EXPECT_EQ(createWindow("Again", 0, 0, 8, 8, 0, 0), 5) << "the free slot is reused";

    // A 32-character name is cut to 31 and stays terminated.
    std::string longName(40, 'n');
    EXPECT_EQ(deleteWindow("W6"), 1);
    EXPECT_EQ(createWindow(longName.c_str(), 0, 0, 8, 8, 0, 0), 6);
    EXPECT_EQ(std::string(windows[6].name), longName.substr(0, 31));
}

TEST_F(ToolkitTest, SelectingNeedsALiveWindow) {
    createWindow("Main", 0, 0, 640, 480, 0, 0);
    createWindow("Other", 0, 0, 40, 40, 0, 0);
    EXPECT_EQ(selectWindowID(16), 0);
    EXPECT_EQ(selectWindowID(-1), 0);
    EXPECT_EQ(selectWindowID(7), 0);
    EXPECT_EQ(windowGetName(), nullptr);
    EXPECT_EQ(windowDraw(), 0);
    EXPECT_EQ(selectWindow("OTHER"), 1);
    EXPECT_STREQ(windowGetName(), "Other");
    EXPECT_EQ(windowGetPYXID(), windows[1].winId);
    deleteWindow("Other");
    EXPECT_EQ(windowGetID(), 1) << "deleting the current window leaves the slot current";
    EXPECT_EQ(windowGetPYXID(), -1);
    EXPECT_EQ(windowGetName(), nullptr);
    EXPECT_EQ(windowFill(1, 1, 1), 0);
    EXPECT_EQ(windowOutput("x"), 0);
    EXPECT_EQ(selectWindow("Other"), -1);
}

TEST_F(ToolkitTest, TheStackHoldsEachSlotOnceAndSixteenEntries) {
    for (int i = 0; i < WINDOW_MAX; i++)
        createWindow(("W" + std::to_string(i)).c_str(), 0, 0, 8, 8, 0, 0);

    // Pushing the current window pushes it; pushing a window whose slot is
    // already on the stack moves that entry to the top.
    EXPECT_EQ(pushWindow("W0"), 0); // from no window: -1 is pushed
    EXPECT_EQ(pushWindow("W0"), 0); // W0 is current: pushed
    EXPECT_EQ(pushWindow("W1"), 1); // W0 is on the stack already: moved
    EXPECT_EQ(pushWindow("W2"), 2);
    EXPECT_EQ(pushWindow("W0"), 0);
    EXPECT_EQ(winTOS, 3);
    EXPECT_THAT(std::vector<int>(winStack, winStack + 4), ::testing::ElementsAre(-1, 0, 1, 2));
    EXPECT_EQ(pushWindow("W1"), 1);
    EXPECT_THAT(std::vector<int>(winStack, winStack + 4), ::testing::ElementsAre(-1, 1, 2, 0));
    EXPECT_EQ(pushWindow("none"), -1);
    EXPECT_EQ(winTOS, 3) << "a failed push leaves the stack";

    EXPECT_EQ(popWindow(), 0);
    EXPECT_EQ(popWindow(), 2);
    deleteWindow("W1");
    EXPECT_EQ(popWindow(), -1) << "a deleted window selects nothing";
    EXPECT_EQ(windowGetID(), 2);
    EXPECT_EQ(popWindow(), -1) << "the entry of no window";
    EXPECT_EQ(popWindow(), -1) << "empty";

    // Sixteen distinct entries fill the stack (slot 2 is current now).
    createWindow("W1", 0, 0, 8, 8, 0, 0);
    for (int i : {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2})
        ASSERT_EQ(pushWindow(("W" + std::to_string(i)).c_str()), i) << i;
    EXPECT_EQ(winTOS, 15);
    EXPECT_EQ(pushWindow("W5"), -1);
    EXPECT_EQ(windowGetID(), 2);
    EXPECT_EQ(popWindow(), 1);
}

struct HookLog {
    static std::vector<std::string>& lines() {
        static std::vector<std::string> l;
        return l;
    }
    static void add(const std::string& s) { lines().push_back(s); }
};

TEST_F(ToolkitTest, HooksAndSeamsRunInOrderAndDeletingReleasesRegions) {
    HookLog::lines().clear();
    windowSetWindowFuncs(
        [](int slot, ManagedWindow* w, int* flags) {
            HookLog::add("create " + std::to_string(slot) + " " + w->name);
            *flags |= WINDOW_MOVE_ON_TOP;
        },
        [](int slot, ManagedWindow*) { HookLog::add("select " + std::to_string(slot)); },
        [](int slot, const char* name) {
            HookLog::add("delete " + std::to_string(slot) + " " + name + " live " +
                         std::to_string(PYX_find(windows[slot].winId) != nullptr));
        },
        nullptr);
    windowWidgetHooks.deleteWidgets = [](int winId) {
        HookLog::add("widgets live " + std::to_string(PYX_find(winId) != nullptr));
    };
    EXPECT_EQ(createWindow("Main", 0, 0, 64, 64, 0, 0), 0);
    EXPECT_TRUE(windows[0].flags & WINDOW_MOVE_ON_TOP) << "the create hook may change the flags";
    selectWindow("main");
    selectWindow("main"); // already current: no hook
    // Two regions (the fixture checks that every byte comes back).
    for (int i = 0; i < 2; i++) {
        windowStartRegion(4);
        windowAddRegionRect(0, 0, 10, 10, 0);
        windowEndRegion();
    }
    int32_t before = get_current_memory();
    EXPECT_EQ(deleteWindow("MAIN"), 1);
    EXPECT_LT(get_current_memory(), before) << "the region array is released";
    EXPECT_EQ(windows[0].regions, nullptr);
    EXPECT_THAT(HookLog::lines(), ::testing::ElementsAre("create 0 Main", "select 0",
                                                         "delete 0 MAIN live 1", "widgets live 1"));
    windowWidgetHooks = {};
}

// ---- text -----------------------------------------------------------------------

TEST_F(ToolkitTest, TextStyleColoursAndPrintingAtTheScaledCursor) {
    EXPECT_EQ(windowGetTextColor(), colorTable[0x7FFF]);
    EXPECT_EQ(windowGetHighlightColor(), colorTable[0x7FE0]);
    EXPECT_EQ(windowGetTextFlags(), TEXT_NO_FILL | TEXT_SHADOW);
    windowSetTextColor(2.0f, -1.0f, 0.5f); // held to the range
    EXPECT_EQ(windowGetTextColor(), colorTable[(31 << 10) | 15]);
    windowSetTextFlags(0);
    windowResetTextAttributes();
    EXPECT_EQ(windowGetTextColor(), colorTable[0x7FFF]);
    EXPECT_EQ(windowGetTextFlags(), 0x2010000);

    createWindow("Main", 0, 0, 200, 100, 0, 0);
    selectWindow("Main");
    windowFill(0, 0, 0);
    windows[0].scaleX = 2.0f;
    windows[0].scaleY = 0.5f;
    windowSetTextColor(1, 0, 0);
    windowSetTextFlags(0);
    ASSERT_EQ(windowGotoXY(10, 40), 1);
    EXPECT_EQ(windows[0].cursorX, 20);
    EXPECT_EQ(windows[0].cursorY, 20);
    windowOutput("H");
    int red = colorTable[31 << 10];
    EXPECT_EQ(at(0, 20, 20), red) << "column 0 of every glyph is lit";
    EXPECT_EQ(at(0, 19, 20), colorTable[0]);

    windowFillRect(5, 10, 5, 10, 0, 1, 0); // scaled to (10, 5) 10 x 5
    int green = colorTable[31 << 5];
    EXPECT_EQ(at(0, 10, 5), green);
    EXPECT_EQ(at(0, 19, 9), green);
    EXPECT_NE(at(0, 20, 9), green);
    EXPECT_NE(at(0, 10, 10), green);

    text_font(0);
    windowPrintFont("x", 0, 0, 0, red, 5); // font 5 does not exist: nothing changes
    EXPECT_EQ(text_curr(), 0);
}

struct WrapCase {
    const char* text;
    int width, indent;
    std::vector<std::string> lines;
    int numLines;
};

// The lines of text at width as the wrap index gives them.
std::vector<std::string> indexedLines(const char* text, int width) {
    WrapIndex index;
    int count = windowWrapIndexBuild(&index, text, width);
    std::vector<std::string> got;
    for (int i = 0; i < count; i++) {
        const char* start = nullptr;
        int length = windowWrapIndexLine(&index, i, &start);
        got.emplace_back(start ? std::string(start, size_t(length)) : "(none)");
    }
    windowWrapIndexFree(&index);
    return got;
}

// A letter advances 5 pixels (4 wide, spacing 1), a space 3; "abc" spans 14
// pixels, "abc d" 22.
TEST_F(ToolkitTest, WordWrapTable) {
    const WrapCase cases[] = {
        // Width for the first word, the space and one more letter.
        {"abc def", 22, 0, {"abc", "def"}, 2},
        // Exact fits: the whole text, the first word, the first word before a newline.
        {"abc", 14, 0, {"abc"}, 1},
        {"abc def", 14, 0, {"abc", "def"}, 2},
        {"abc\ndef", 14, 0, {"abc", "def"}, 2},
        {"abc def", 37, 0, {"abc def"}, 1},
        // One pixel short: the word is broken inside.
        {"abc", 13, 0, {"ab", "c"}, 2},
        {"abcdefgh", 14, 0, {"abc", "def", "gh"}, 3},
        // Not even one letter fits: one letter a line.
        {"ab", 2, 0, {"a", "b"}, 3},
        // Newlines: an empty line between two, none after the last.
        {"a\n\nb", 50, 0, {"a", "", "b"}, 3},
        {"abc\n", 50, 0, {"abc"}, 2},
        {"a\n", 50, 0, {"a"}, 2},
        {"\n", 50, 0, {""}, 2},
        // Spaces at a break are dropped, also at the start of the next line.
        {"ab   cd", 12, 0, {"ab", "cd"}, 2},
        {"ab\n  cd", 50, 0, {"ab", "cd"}, 2},
        {"ab cd ", 9, 0, {"ab", "cd"}, 3},
        // The indent is on the first line only (and on every line for the count).
        {"abc def", 22, 10, {"ab", "c def"}, 4},
        // Nothing to wrap.
        {"", 50, 0, {}, 1},
    };
    for (const WrapCase& c : cases) {
        int count = -1;
        char** lines = windowWordWrap(c.text, c.width, c.indent, &count);
        std::vector<std::string> got;
        for (int i = 0; i < count; i++) got.emplace_back(lines[i]);
        windowFreeWordList(lines, count);
        EXPECT_EQ(got, c.lines) << '"' << c.text << "\" at " << c.width;
        EXPECT_EQ(windowNumLines(c.text, c.width, c.indent), c.numLines)
            << '"' << c.text << "\" at " << c.width;
        if (c.indent == 0) {
            EXPECT_EQ(indexedLines(c.text, c.width), c.lines) << c.text;
        }
    }
    int count = -1;
    EXPECT_EQ(windowWordWrap(nullptr, 10, 0, &count), nullptr);
    EXPECT_EQ(count, 0);
}

// A long text through the wrap index: every line as the word wrap makes it,
// on both sides of each mark, and nothing past the last.
TEST_F(ToolkitTest, WrapIndexFindsEveryLine) {
    std::string text;
    for (int i = 0; i < 400; i++) {
        text += std::string(size_t(i % 7), 'a') + " b" + std::string(size_t(i % 13), 'c');
        text += i % 5 ? " " : "\n";
        if (i % 31 == 0) text += "\n\n  ";
    }
    int count = 0;
    char** lines = windowWordWrap(text.c_str(), 40, 0, &count);
    std::vector<std::string> want(lines, lines + count);
    windowFreeWordList(lines, count);
    ASSERT_GT(count, 3 * WRAP_INDEX_STEP);
    EXPECT_EQ(indexedLines(text.c_str(), 40), want);
    WrapIndex index;
    windowWrapIndexBuild(&index, text.c_str(), 40);
    const char* line = text.c_str();
    EXPECT_EQ(windowWrapIndexLine(&index, count, &line), 0);
    EXPECT_EQ(line, nullptr);
    windowWrapIndexFree(&index);
    EXPECT_EQ(windowWrapIndexBuild(&index, "", 40), 0);
    EXPECT_EQ(index.marks, nullptr);
}

// The lit columns of row y of a window between x0 and x1, as '#' and '.'.
std::string litRow(int slot, int y, int x0, int x1) {
    std::string s;
    for (int x = x0; x < x1; x++) s += at(slot, x, y) ? '#' : '.';
    return s;
}

TEST_F(ToolkitTest, JustifiedLinesShowTheirStartEndOrMiddleWhenTooWide) {
    createWindow("Main", 0, 0, 300, 100, 0, 0);
    int id = windows[0].winId;
    const int color = 200 | TEXT_NO_FILL;
    const char* text = "Quorvale"; // 8 letters: 40 pixels with spacing
    ASSERT_EQ(text_width(text), 40);
    // The whole line, left in a wide box, is the reference.
    windowPrintBuf(id, text, 255, 100, 100, 0, 0, color, JUSTIFY_LEFT);
    std::vector<std::string> full;
    for (int y = 0; y < 5; y++) full.push_back(litRow(0, y, 0, 40));

    struct Case {
        int justify, boxWidth, firstColumn;
    } cases[] = {
        {JUSTIFY_LEFT, 17, 0},  {JUSTIFY_RIGHT, 17, 23}, {JUSTIFY_CENTER, 17, 11},
        {JUSTIFY_RIGHT, 60, 0}, {JUSTIFY_CENTER, 61, 0},
    };
    int y = 10;
    for (const Case& c : cases) {
        int x = 50;
        windowPrintBuf(id, text, 255, c.boxWidth, 100, x, y, color, c.justify);
        int shown = c.boxWidth < 40 ? c.boxWidth : 40;
        int at = c.boxWidth < 40               ? x
                 : c.justify == JUSTIFY_RIGHT  ? x + c.boxWidth - 40
                 : c.justify == JUSTIFY_CENTER ? x + (c.boxWidth - 40) / 2
                                               : x;
        for (int r = 0; r < 5; r++) {
            EXPECT_EQ(litRow(0, y + r, at, at + shown),
                      full[size_t(r)].substr(size_t(c.firstColumn), size_t(shown)))
                << "justify " << c.justify << " box " << c.boxWidth << " row " << r;
            EXPECT_EQ(litRow(0, y + r, x - 5, at), std::string(size_t(at - x + 5), '.'));
            EXPECT_EQ(litRow(0, y + r, at + shown, x + c.boxWidth + 5),
                      std::string(size_t(x + c.boxWidth + 5 - at - shown), '.'));
        }
        y += 8;
    }
}

TEST_F(ToolkitTest, PrintBufFillsTheCellUnlessNoFillAndSkipsLinesPastMaxY) {
    createWindow("Main", 0, 0, 100, 40, 0, 0);
    int id = windows[0].winId;
    unsigned char* buf = win_get_buf(id);
    std::memset(buf, 77, 100 * 40);
    windowPrintBuf(id, "ab", 255, 100, 40, 0, 0, 200, JUSTIFY_LEFT);
    EXPECT_EQ(at(0, 0, 0), 200);
    EXPECT_EQ(at(0, 4, 0), 0) << "the spacing column is cleared";
    EXPECT_EQ(at(0, 10, 0), 77) << "outside the cell";
    windowPrintBuf(id, "ab", 255, 100, 40, 0, 10, 200 | TEXT_NO_FILL, JUSTIFY_LEFT);
    EXPECT_EQ(at(0, 4, 10), 77);
    windowPrintBuf(id, "ab", 255, 100, 24, 0, 20, 200, JUSTIFY_LEFT); // 20 + 5 > 24
    EXPECT_EQ(at(0, 0, 20), 77);
    windowPrintBuf(id, "ab", 1, 100, 40, 0, 30, 200, JUSTIFY_LEFT); // the first letter only
    EXPECT_EQ(at(0, 5, 30), 77);
    // Clipped at every edge of the window, never written outside it.
    windowPrintBuf(id, "abcdef", 255, 100, 400, -3, -2, 200, JUSTIFY_LEFT);
    windowPrintBuf(id, "abcdef", 255, 100, 400, 90, 37, 200, JUSTIFY_LEFT);
    EXPECT_EQ(at(0, 99, 39), 0);
}

TEST_F(ToolkitTest, WrappedParagraphsStepByLineHeightAndSpacing) {
    createWindow("Main", 0, 0, 200, 100, 0, 0);
    selectWindow("Main");
    int id = windows[0].winId;
    windowFill(0, 0, 0);
    // Three lines of two letters, 7 pixels apart; the box holds two of them.
    EXPECT_EQ(windowWrapLineWithSpacing(id, "ab cd ef", 12, 14, 10, 20, 200, 0, 2), 3);
    EXPECT_EQ(at(0, 10, 20), 200);
    EXPECT_EQ(at(0, 10, 27), 200);
    EXPECT_EQ(at(0, 10, 34), colorTable[0]) << "the third line would cross the box";
    EXPECT_EQ(windowWrapLine(id, nullptr, 12, 14, 0, 0, 200, 0), 0);

    // In the text colour, without background, from the cursor to the bottom.
    windowFill(0, 0, 1);
    windowSetTextColor(1, 1, 0);
    windowGotoXY(0, 92);
    EXPECT_EQ(windowPrintRect("ab cd ef", 12, JUSTIFY_LEFT), 1);
    EXPECT_EQ(at(0, 0, 92), colorTable[0x7FE0]);
    EXPECT_EQ(at(0, 4, 92), colorTable[31]) << "no background";
    EXPECT_EQ(at(0, 0, 97), colorTable[31]) << "the second line would pass the bottom";
    EXPECT_EQ(windowFormatMessage("ab cd", 50, 0, 12, 100, JUSTIFY_RIGHT), 1);
    EXPECT_EQ(at(0, 51, 0), colorTable[31]);
    EXPECT_EQ(at(0, 52, 0), colorTable[0x7FE0]) << "right-justified: 2 pixels in";
    EXPECT_EQ(at(0, 52, 5), colorTable[0x7FE0]);
}

// ---- input ----------------------------------------------------------------------

TEST_F(ToolkitTest, InputFiltersTakeCodesInOrder) {
    script("type ab\n");
    EXPECT_EQ(windowAddInputFunc([](int c) { return c == 'a' ? 1 : 0; }), 1);
    EXPECT_EQ(windowAddInputFunc([](int c) { return c == 'a' ? 0 : 0; }), 2);
    std::vector<int> codes;
    for (int i = 0; i < 12; i++) {
        int c = getInput();
        if (c != -1) codes.push_back(c);
    }
    EXPECT_THAT(codes, ::testing::ElementsAre('b'));
    updateWindows(); // no regions or widgets: nothing happens
}

// ---- start-up failures ------------------------------------------------------------

// The start-up failure box: initWindow in a child with a script whose texts
// are given, and the transcript it leaves.
std::string startFailure(int mode, const std::string& strings) {
    fs::path dir = fs::temp_directory_path() / ("qv_toolkit_start_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "root");
    write_file(dir / "font0.fon", texttest::encode(wrap_font()));
    write_file(dir / "install.ini", "[Strings]\n" + strings);
    fs::path transcript = dir / "transcript.txt";
    fs::path old = fs::current_path();
    EXPECT_EXIT(
        {
            setenv("QV_ROOT", (dir / "root").c_str(), 1);
            setenv("QV_TRANSCRIPT", transcript.c_str(), 1);
            fs::current_path(dir);
            video_select("headless");
            db_init(nullptr, nullptr, "");
            initSettings();
            win_set_minimized_title("qv toolkit start test");
            initWindow(mode, PYX_INIT_SCREEN_BUFFER);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    std::ifstream in(transcript);
    std::stringstream ss;
    ss << in.rdbuf();
    fs::remove_all(dir);
    return ss.str();
}

TEST(ToolkitStart, FailuresShowTheScriptsTextAndEndWithStatusOne) {
    EXPECT_THAT(startFailure(2, "ErrInitVideo=No %d x %d screen.\n"),
                ::testing::HasSubstr("\"No 640 x 240 screen.\""));
    // A text that would read other arguments is shown as it stands.
    EXPECT_THAT(startFailure(4, "ErrInitVideo=No %s screen.\n"),
                ::testing::HasSubstr("\"No %s screen.\""));
    EXPECT_THAT(startFailure(99, "ErrInitVideo=Bad mode %d x %d.\n"),
                ::testing::HasSubstr("\"Bad mode 0 x 0.\""));
    EXPECT_THAT(startFailure(2, ""), ::testing::HasSubstr("*STRING ERROR!*"));
}

} // namespace
