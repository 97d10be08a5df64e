// Widgets: text regions rewritten in place, fields edited through the
// background field (codes fed one at a time, and keys typed on the headless
// keyboard) and the modal editor (a click, typing, Enter or Esc), scrolling
// past the box, the cursor's blink, the status bar's fill, clamping and
// refreshed columns, update regions, and everything going with its window.
#include "tests/toolkit/toolkit_fixture.h"

#include "install/toolkit/widget.h"
#include "lib/pyx/button.h"
#include "lib/pyx/input.h"
#include "lib/pyx/mouse.h"
#include "tests/pcx/pcx_fixture.h"

#include <gmock/gmock.h>

#include <cstring>
#include <limits>

using namespace tktest;
using ::testing::ElementsAre;

namespace {

// The three indexes differ, so one buffer or screen byte tells whether text, box or bare window
// was drawn there.
constexpr int INK = 200, PAPER = 17, BACK = 3; // text, box and window colours
// The editing keys lie above 0xFF, so they cannot be mistaken for the character codes fed to the
// same functions.
constexpr int HOME = 0x147, LEFT = 0x14B, RIGHT = 0x14D, END = 0x14F, DEL = 0x153;

// One log shared by the button, idle, delete and update callbacks. It is a static that outlives a
// test, so SetUp empties it.
std::vector<std::string>& events() {
    static std::vector<std::string> e;
    return e;
}

// The scr_blit of the mode, and the pixels sent through it since the count
// was cleared.
PYX_blit_func g_blit = nullptr;
long g_blitted = 0;
// Takes the place of scr_blit, adds the pixels of the rectangle and passes the call on. g_blit
// must hold the real function before this one is installed, or the forwarding call goes through a
// null pointer.
void countingBlit(unsigned char* src, int pitch, int srch, int sx, int sy, int w, int h, int dx,
                  int dy) {
    g_blitted += long(w) * long(h);
    g_blit(src, pitch, srch, sx, sy, w, h, dx, dy);
}

// Fixture with the widgets started and one window "Main" that covers the screen from (0, 0).
// Window and screen coordinates are therefore equal, and at(0, x, y) can be compared directly with
// pixel(x, y).
class WidgetTest : public ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        // The widgets start after the toolkit and are closed before it in TearDown.
        initWidgets();
        events().clear();
        createWindow("Main", 0, 0, 640, 480, BACK, 0);
        selectWindow("Main");
        windowDraw();
        showCursor();
    }

    void TearDown() override {
        // A non-null g_blit means the counting hook is installed. Restoring it here also covers a
        // test that an ASSERT ended early.
        if (g_blit) scr_blit = g_blit, g_blit = nullptr;
        // The headless display keeps its button state between tests, so a button still held is
        // released here. The poll that follows consumes the event while the widgets still exist.
        script("release 600 400\n");
        get_input();
        // This has to come before the base TearDown, which compares the tracked memory with its
        // value at the start.
        widgetsClose();
        ToolkitTest::TearDown();
    }

    // Polls the script through until it is used up (and a few polls more).
    static void run(const char* text, int polls) {
        script(text);
        // The returned key codes are dropped, so a key that no widget takes is lost here. Tests
        // that need the code call get_input themselves.
        for (int i = 0; i < polls; i++) get_input();
    }

    // A box of ten 5-pixel letters at (10, 20).
    static int box(int width = 50) {
        // Height 0 gives the region the font's height, 5 here. The returned handle counts from 1
        // and the array from 0, so handle r is textRegions[r - 1].
        return windowAddTextRegion(10, 20, width, 0, JUSTIFY_LEFT, INK, PAPER);
    }

    // Column x of the Main window's buffer in rows 20 to 24 holds ink.
    static bool inked(int x) {
        // The first column of each letter in the measuring font is fully lit, which makes it a
        // sure probe: in a left-aligned box letter n, counted from 0, starts at column 10 + 5 * n.
        for (int y = 20; y < 25; y++)
            if (at(0, x, y) == INK) return true;
        return false;
    }
};

// ---- text regions -------------------------------------------------------------------

TEST_F(WidgetTest, TextRegionsAreClearedBeforeEachPrintAndRefreshOnlyTheirBox) {
    int r = box();
    ASSERT_EQ(r, 1);
    EXPECT_EQ(textRegions[0].height, 5);
    // The eighth letter starts at 10 + 7 * 5 = 45. The shorter text printed next has to wipe it,
    // as "ab" itself ends before column 20.
    ASSERT_EQ(windowPrintTextRegion(r, "abcdefgh"), 1);
    EXPECT_TRUE(inked(45)) << "the eighth letter";
    ASSERT_EQ(windowPrintTextRegion(r, "ab"), 1);
    EXPECT_TRUE(inked(15));
    for (int x = 20; x < 60; x++) EXPECT_FALSE(inked(x)) << "nothing of the longer text at " << x;
    EXPECT_EQ(at(0, 59, 24), PAPER);
    EXPECT_EQ(at(0, 60, 24), BACK) << "the box ends at its width";
    // Printing changes only the window's buffer. The screen keeps the old pixel until
    // windowUpdateTextRegion copies the box.
    EXPECT_EQ(pixel(10, 20), BACK) << "printing does not refresh";
    ASSERT_EQ(windowUpdateTextRegion(r), 1);
    EXPECT_EQ(pixel(10, 20), INK);
    EXPECT_EQ(pixel(59, 24), PAPER);

    // Right and centred boxes; a text wider than its box is cut at its edges.
    ASSERT_EQ(windowTextRegionStyle(r, 0, JUSTIFY_RIGHT, INK, PAPER), 1);
    // Two letters advance 10 pixels, the trailing spacing included, so right-justified text starts
    // at 60 - 10 = 50.
    windowPrintTextRegion(r, "ab");
    EXPECT_TRUE(inked(50)) << "two cells end at the right edge";
    EXPECT_FALSE(inked(45));
    windowTextRegionStyle(r, 0, JUSTIFY_CENTER, INK, PAPER);
    // Centred, the 10 pixels leave 40 free, half on either side, so the text starts at 10 + 20 =
    // 30.
    windowPrintTextRegion(r, "ab");
    EXPECT_TRUE(inked(30));
    // Sixteen letters need 80 pixels in a box of 50, so the text overhangs on both sides. The
    // columns next to the box, 9 and 60, must stay untouched.
    windowPrintTextRegion(r, "abcdefghijklmnop");
    EXPECT_EQ(at(0, 60, 20), BACK);
    EXPECT_EQ(at(0, 9, 20), BACK);

    // The shadow widens and heightens the box by one, and only once.
    windowTextRegionStyle(r, 0, JUSTIFY_LEFT, INK | TEXT_SHADOW, PAPER);
    // Repeating the style must not grow the box again: 50 x 5 becomes 51 x 6 and stays there until
    // a style without the shadow takes the extra pixel back.
    windowTextRegionStyle(r, 0, JUSTIFY_LEFT, INK | TEXT_SHADOW, PAPER);
    EXPECT_EQ(textRegions[0].width, 51);
    EXPECT_EQ(textRegions[0].height, 6);
    windowTextRegionStyle(r, 0, JUSTIFY_LEFT, INK, PAPER);
    EXPECT_EQ(textRegions[0].width, 50);
    EXPECT_EQ(textRegions[0].height, 5);

    // Freed records are reused; dead handles do nothing.
    ASSERT_EQ(windowDeleteTextRegion(r), 1);
    // Handle 1 has just been deleted, 2 was never given out, and 0 and -1 are below the first
    // handle.
    for (int h : {0, 1, 2, -1}) {
        EXPECT_EQ(windowPrintTextRegion(h, "x"), 0) << h;
        EXPECT_EQ(windowUpdateTextRegion(h), 0) << h;
        EXPECT_EQ(windowDeleteTextRegion(h), 0) << h;
        EXPECT_EQ(windowTextRegionStyle(h, 0, 0, 0, 0), 0) << h;
    }
    EXPECT_EQ(box(), 1);
    EXPECT_EQ(box(), 2);
    currentWindow = -1;
    EXPECT_EQ(windowAddTextRegion(0, 0, 10, 0, 0, 0, 0), -1) << "no current window";
}

// ---- the background field, fed codes ---------------------------------------------------

struct EditCase {
    const char* name;
    const char* start;
    // Characters without the terminator, so the buffer behind the field needs at least maxLen + 1
    // bytes.
    int maxLen;
    // Codes passed to the field one by one; -1 stands for a pass without a key.
    std::vector<int> codes;
    const char* text;
    // Expected index into the text after the last code, from 0 to its length.
    int cursor;
};

// The cast keeps a character above 127 from turning into a negative code where char is signed.
std::vector<int> chars(const char* s) {
    std::vector<int> v;
    for (; *s; s++) v.push_back((unsigned char)*s);
    return v;
}

// Lets a table row join typed text and key codes in one expression. The left list is taken by
// value, so appending does not change the caller's list.
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(WidgetTest, BackgroundFieldEditsByTheKeyTable) {
    // For example "backspace": the cursor starts behind "abc" at 3, 8 leaves "ab" at 2, LEFT goes
    // to 1 and 8 removes 'a', giving "b" at 0. In "esc after enter" Enter makes "abc" the text
    // that Esc returns to, so only the 'd' is undone. In "full field" a 'z' typed at the start is
    // refused rather than pushing out the last letter.
    const EditCase cases[] = {
        {"typing", "", 20, chars("abc"), "abc", 3},
        {"starts at the end", "xy", 20, chars("z"), "xyz", 3},
        {"backspace at 0", "abc", 20, std::vector<int>{HOME, 8, 8}, "abc", 0},
        {"backspace", "abc", 20, std::vector<int>{8, LEFT, 8}, "b", 0},
        {"delete at the end", "abc", 20, std::vector<int>{DEL, DEL}, "abc", 3},
        {"delete", "abc", 20, std::vector<int>{HOME, DEL, RIGHT, DEL}, "b", 1},
        {"insert in the middle", "ad", 20, std::vector<int>{LEFT} + chars("bc"), "abcd", 3},
        {"left and right stop", "ab", 20, std::vector<int>{RIGHT, HOME, LEFT, LEFT, END, RIGHT},
         "ab", 2},
        {"full field", "abcdefgh", 8, chars("ij") + std::vector<int>{HOME} + chars("z"), "abcdefgh",
         0},
        {"other codes", "ab", 20, std::vector<int>{-1, -2, 31, 128, 0x148, 0x500, 9}, "ab", 2},
        {"esc: as it started", "ab", 20, chars("cd") + std::vector<int>{27}, "ab", 0},
        {"esc: started empty", "", 20, chars("cd") + std::vector<int>{27}, "", 0},
        {"esc after enter", "ab", 20,
         chars("c") + std::vector<int>{13} + chars("d") + std::vector<int>{27}, "abc", 0},
        {"enter of nothing", "ab", 20,
         std::vector<int>{8, 8, 13} + chars("x") + std::vector<int>{27}, "", 0},
    };
    for (const EditCase& c : cases) {
        char buf[32] = "";
        std::strcpy(buf, c.start);
        int r = box();
        // The final 0 goes with codes fed by hand; the keyboard tests pass 1, and there the keys
        // read by get_input reach the field.
        winSetupBackgroundTextInputRegion(r, buf, c.maxLen, nullptr, 0);
        ASSERT_EQ(BTIRactive, 1);
        for (int code : c.codes) winManualUpdateTextInputRegion(code);
        EXPECT_STREQ(buf, c.text) << c.name;
        EXPECT_EQ(BTIR.cursor, c.cursor) << c.name;
        // The stored length must follow each edit, as must the terminator that strlen finds.
        EXPECT_EQ(BTIR.length, int(std::strlen(buf))) << c.name;
        winDeleteBackgroundTextInputRegion();
        EXPECT_EQ(BTIRactive, 0);
        EXPECT_EQ(BTIRoldStuff, nullptr);
        EXPECT_EQ(windowPrintTextRegion(r, "x"), 0) << "the field's region goes with it";
    }
}

TEST_F(WidgetTest, ABufferOf260BytesTakesAtMost259Characters) {
    char buf[260];
    std::memset(buf, 'q', sizeof buf); // not even terminated: the field cuts it at 259
    int r = windowAddTextRegion(10, 20, 340, 0, JUSTIFY_LEFT, INK, PAPER);
    winSetupBackgroundTextInputRegion(r, buf, 259, nullptr, 0);
    EXPECT_EQ(BTIR.length, 259);
    EXPECT_EQ(buf[259], '\0');
    // More backspaces than characters: 259 empty the field and the other 41 must do nothing.
    for (int i = 0; i < 300; i++) winManualUpdateTextInputRegion(8);
    EXPECT_STREQ(buf, "");
    // The first 259 letters fit and the last 41 are refused. The final character is therefore
    // letter number 258 counted from 0, 'a' + 24, and not the last one typed.
    for (int i = 0; i < 300; i++) winManualUpdateTextInputRegion('a' + i % 26);
    EXPECT_EQ(std::strlen(buf), 259u);
    EXPECT_EQ(buf[258], 'a' + 258 % 26);
    winDeleteBackgroundTextInputRegion();

    // A second field while one exists is ignored.
    char a[8] = "a", b[8] = "b";
    winSetupBackgroundTextInputRegion(box(), a, 7, nullptr, 0);
    winSetupBackgroundTextInputRegion(box(), b, 7, nullptr, 0);
    // The first field keeps its buffer, so the single delete below is enough to remove the active
    // field.
    EXPECT_EQ(BTIR.buffer, a);
    winDeleteBackgroundTextInputRegion();
}

TEST_F(WidgetTest, TypingPastTheBoxScrollsAndHomeBringsTheStartBack) {
    char buf[64] = "";
    int r = box(40); // eight letters
    winSetupBackgroundTextInputRegion(r, buf, 63, nullptr, 0);
    // Eight letters fill the 40 pixels exactly, so nothing scrolls yet and the text stays
    // left-justified.
    for (int c : chars("abcdefgh")) winManualUpdateTextInputRegion(c);
    EXPECT_EQ(BTIR.displayStart, buf);
    EXPECT_EQ(textRegions[r - 1].justify, JUSTIFY_LEFT);
    EXPECT_TRUE(inked(10)) << "'a' at the left edge";

    for (int c : chars("ijk")) winManualUpdateTextInputRegion(c);
    // Eleven letters with room for eight leave the display starting at index 3. Those eight are 40
    // pixels wide, so right-justified they still begin at the left edge, column 10.
    EXPECT_EQ(BTIR.displayStart, buf + 3) << "the first three letters scrolled out";
    EXPECT_EQ(BTIR.displayLen, 8);
    EXPECT_EQ(textRegions[r - 1].justify, JUSTIFY_RIGHT);
    EXPECT_TRUE(inked(10)) << "'d' where 'a' was";
    EXPECT_TRUE(inked(45)) << "'k' in the last cell";
    EXPECT_EQ(at(0, 50, 20), BACK) << "nothing past the box";
    EXPECT_EQ(pixel(45, 20), INK) << "the box is refreshed";

    winManualUpdateTextInputRegion(LEFT); // still in view: nothing moves
    EXPECT_EQ(BTIR.displayStart, buf + 3);
    winManualUpdateTextInputRegion(HOME);
    EXPECT_EQ(BTIR.displayStart, buf);
    EXPECT_EQ(textRegions[r - 1].justify, JUSTIFY_LEFT);
    // END moves the cursor out of the visible part again, and the display returns to the same
    // start as after typing.
    winManualUpdateTextInputRegion(END);
    EXPECT_EQ(BTIR.displayStart, buf + 3);
    winDeleteBackgroundTextInputRegion();
}

TEST_F(WidgetTest, TheCursorBlinksOnceASecondWhateverIsTyped) {
    char buf[16] = "ab";
    int r = box();
    // A fixed clock makes the blink phases repeatable. It is set before the field is created,
    // since the phase at that moment is what the samples below build on.
    video_headless_set_time(100000);
    winSetupBackgroundTextInputRegion(r, buf, 15, nullptr, 0);
    // The cursor stands in the spacing column after 'b': 10 + 2 * 5 - 1.
    auto cursor = [] { return at(0, 19, 22); };
    std::vector<int> seen;
    for (int t = 0; t < 2000; t += 250) {
        video_headless_set_time(uint32_t(100000 + t));
        // The code -1 edits nothing but still lets the blink advance. At 500 ms a 'c' is typed and
        // then removed, which brings the cursor back to column 19, so the sample shows whether
        // typing restarted the blink.
        winManualUpdateTextInputRegion(t == 500 ? 'c' : -1);
        if (t == 500) winManualUpdateTextInputRegion(8);
        seen.push_back(cursor() == INK);
    }
    // Samples are 250 ms apart: two with the cursor shown, two without, so half a second each. The
    // sample at 500 ms is off in spite of the typing.
    EXPECT_THAT(seen, ElementsAre(1, 1, 0, 0, 1, 1, 0, 0));
    EXPECT_EQ(pixel(19, 22), at(0, 19, 22)) << "each phase reaches the screen";
    winDeleteBackgroundTextInputRegion();
}

// ---- the headless keyboard ---------------------------------------------------------------

TEST_F(WidgetTest, KeysTypedOnTheKeyboardReachTheBackgroundProcess) {
    // In the second script Backspace at the start does nothing and Delete takes the 'a', so 'x'
    // gives "xbc". In the third, Backspace between 'b' and 'c' removes the 'b', and End puts the
    // 'e' last. In the fourth, Enter keeps "path" and Esc drops what was typed after it.
    struct {
        const char* script;
        const char* text;
    } cases[] = {
        {"type hello\n", "hello"},
        {"type abc\nkey Home\nkey Backspace\nkey Delete\ntype x\n", "xbc"},
        {"type abcd\nkey Left\nkey Left\nkey Backspace\nkey End\ntype e\n", "acde"},
        {"type path\nkey Enter\ntype more\nkey Esc\n", "path"},
        {"type C\n", "C"},
        {"type C:\\GAMES\n", "C:\\GAMES"},
    };
    for (const auto& c : cases) {
        char buf[16] = "";
        winSetupBackgroundTextInputRegion(box(), buf, 15, nullptr, 1);
        run(c.script, 40);
        EXPECT_STREQ(buf, c.text) << c.script;
        winDeleteBackgroundTextInputRegion();
    }
    // Gone with its field: keys reach the program again.
    script("type q\n");
    // A poll without a key returns -1, so the loop waits up to three polls for the letter.
    int code = -1;
    for (int i = 0; i < 3 && code == -1; i++) code = get_input();
    EXPECT_EQ(code, 'q');
}

// ---- the modal editor --------------------------------------------------------------------

void idle() {
    // How often this runs depends on how long the editor waits, so repeats are folded into one
    // entry. The log then shows only the order of idling and other events.
    if (events().empty() || events().back() != "idle") events().push_back("idle");
}

TEST_F(WidgetTest, TheModalEditorStartsOnAClickAndEndsOnEnterOrEsc) {
    // Another button keeps working while the editor runs.
    ASSERT_EQ(windowAddButton("Other", 300, 300, 20, 20, 0), 1);
    windowAddButtonCfunc(
        "Other",
        [](int, int event) {
            // Only the release is logged, so a full click leaves one entry and moving onto the
            // button leaves none.
            if (event == EVENT_RELEASE) events().push_back("other");
        },
        0);
    // In the last script the other button is clicked in mid-edit and the box is clicked again. The
    // cursor is still at 2 behind "xy", Left moves it to 1 and 'z' makes "xzy" with the cursor at
    // 2.
    struct {
        const char* start;
        const char* script;
        const char* text;
        int cursor;
    } cases[] = {
        {"ab", "type cd\nkey Enter\n", "cdab", 2}, // a new field's cursor is at 0
        {"ab", "key Backspace\ntype x\nkey Esc\n", "ab", 0},
        {"", "type xyz\nkey Esc\n", "", 0},
        {"",
         "type xy\nmove 310 310\nwait 1\nclick 310 310\nclick 15 22\nkey Left\ntype z\nkey Enter\n",
         "xzy", 2},
    };
    for (const auto& c : cases) {
        events().clear();
        char buf[16];
        std::strcpy(buf, c.start);
        int r = box();
        int f = windowAddTextInputRegion(r, buf, 15, idle);
        ASSERT_GT(f, 0);
        EXPECT_TRUE(c.start[0] == 0 || inked(10)) << "the text is shown at once";
        // The pointer is moved over the box before the click that starts the editor. The editor is
        // modal and reads the typed keys itself, so a few outer polls are enough.
        std::string text = std::string("move 15 22\nclick 15 22\n") + c.script + "wait 2\n";
        run(text.c_str(), 5);
        EXPECT_STREQ(buf, c.text) << c.script;
        EXPECT_EQ(textInputRegions[f - 1].cursor, c.cursor) << c.script;
        EXPECT_EQ(textRegions[r - 1].justify, JUSTIFY_LEFT);
        // Only the script that visits (310, 310) contains "310", and only there is the idling
        // interrupted by the other button.
        bool other = std::strstr(c.script, "310") != nullptr;
        std::vector<std::string> expected = {"idle"};
        if (other) expected = {"idle", "other", "idle"};
        EXPECT_EQ(events(), expected) << c.script;
        // The callback gets the field's buffer and the number given here. It must run once, on the
        // deletion that succeeds.
        windowSetTextInputDeleteFunc(
            f,
            [](char* b, int arg) {
                events().push_back(std::string("delete ") + b + " " + std::to_string(arg));
            },
            7);
        EXPECT_EQ(windowDeleteTextInputRegion(f), 1);
        EXPECT_EQ(events().back(), std::string("delete ") + c.text + " 7");
        EXPECT_EQ(windowDeleteTextInputRegion(f), 0);
        EXPECT_EQ(windowPrintTextRegion(r, "x"), 0) << "the region went with the field";
    }

    // Started from the program, a right-justified field edits left-aligned
    // and is shown in its own justification again afterwards.
    char buf[16] = "ab";
    int r = windowAddTextRegion(10, 20, 50, 0, JUSTIFY_RIGHT, INK, PAPER);
    int f = windowAddTextInputRegion(r, buf, 15, nullptr);
    // The script has to be loaded first, because windowSelectTextInputRegion returns only when the
    // editor has ended.
    script("type c\nkey Enter\n");
    EXPECT_EQ(windowSelectTextInputRegion(f), 1);
    EXPECT_STREQ(buf, "cab");
    EXPECT_EQ(textRegions[r - 1].justify, JUSTIFY_RIGHT);
    // Right-justified, "cab" takes columns 45 to 59 and its second letter starts at 50.
    // Left-aligned it would end before column 25.
    EXPECT_TRUE(inked(50));
    EXPECT_EQ(windowSelectTextInputRegion(f + 1), 0);
    // The handle -1 stands for all fields of the current window, so deleting f afterwards finds
    // nothing.
    EXPECT_EQ(windowDeleteTextInputRegion(-1), 1);
    EXPECT_EQ(windowDeleteTextInputRegion(f), 0) << "all of the window's fields went";
}

// ---- the status bar ----------------------------------------------------------------------

class StatusBarTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // A shown cursor could cover bar pixels on the screen and add copies of its own to the
        // blit count.
        mouse_hide();
        // Solid images, so the index alone tells the filled part, 20, from the empty part, 10.
        // SMALL.PCX differs from EMPTY.PCX in width and serves as the mismatched partner.
        picture("EMPTY.PCX", 200, 4, 10);
        picture("FULL.PCX", 200, 4, 20);
        picture("SMALL.PCX", 100, 4, 20);
        picture("WIDE.PCX", 300, 20, 20);
    }

    void picture(const char* name, int w, int h, uint8_t index) {
        TestPcx p;
        p.width = w;
        p.height = h;
        p.pixels.assign(size_t(w) * size_t(h), index);
        auto bytes = makePcx(p);
        write_file(dir / name, std::string(bytes.begin(), bytes.end()));
    }

    // Columns of row y (window 0) holding the full image's index.
    static int filled(int y) {
        // The whole window row is counted, so filled pixels drawn outside the bar would show up
        // too.
        int n = 0;
        for (int x = 0; x < 640; x++) n += at(0, x, y) == 20;
        return n;
    }

    static std::vector<int> info() {
        int p, b, t;
        // Without a bar all three values come back as -1.
        real_win_get_status_info("Progress", &p, &b, &t, __FILE__, __LINE__);
        return {p, b, t};
    }
};

TEST_F(StatusBarTest, FillsFromTheLeftAndClampsWhereItDraws) {
    EXPECT_THAT(info(), ElementsAre(-1, -1, -1));
    real_win_add_status_bar(windowGetPYXID(), "Progress", "FULL.PCX", "EMPTY.PCX", 20, 30, __FILE__,
                            __LINE__);
    ASSERT_EQ(statusBarActive, 1);
    EXPECT_EQ(at(0, 20, 30), BACK) << "nothing is drawn before the first update";
    // Fractions are of the bar's 200 pixels: 0.5 is 100 and 0.75 is 150. The bar starts at column
    // 20, so 119 is the last filled column and 120 the first empty one.
    real_win_update_status_bar("Progress", 0.5f, 0.75f, __FILE__, __LINE__);
    EXPECT_THAT(info(), ElementsAre(100, 100, 150));
    EXPECT_EQ(filled(31), 100);
    EXPECT_EQ(at(0, 119, 31), 20);
    EXPECT_EQ(at(0, 120, 31), 10);
    EXPECT_EQ(pixel(119, 33), 20);
    EXPECT_EQ(pixel(120, 33), 10);
    // Moves half of the way from 100 to the target 150, to 125, and leaves the other two values as
    // they were.
    real_win_increment_status_bar("Progress", 0.5f, __FILE__, __LINE__);
    EXPECT_THAT(info(), ElementsAre(125, 100, 150));
    EXPECT_EQ(filled(31), 125);
    EXPECT_EQ(pixel(144, 33), 20);

    // The copy wrote more than it said: a fraction past 1 fills the bar and
    // no more; below 0 empties it.
    real_win_update_status_bar("Progress", 1.7f, 2.0f, __FILE__, __LINE__);
    // The stored position is not clamped: 1.7 * 200 = 340. Only the drawing stops at 200, so
    // column 220 behind the bar keeps the window colour.
    EXPECT_EQ(statusBar.position, 340);
    EXPECT_EQ(filled(31), 200);
    EXPECT_EQ(at(0, 220, 31), BACK);
    EXPECT_EQ(pixel(220, 31), BACK);
    real_win_update_status_bar("Progress", -0.5f, 0.0f, __FILE__, __LINE__);
    EXPECT_EQ(filled(31), 0);
    EXPECT_EQ(at(0, 19, 31), BACK);
    // This call takes pixels, not fractions.
    real_win_set_status_bar("Progress", 40, 80, __FILE__, __LINE__);
    EXPECT_EQ(filled(33), 40);
    EXPECT_EQ(at(0, 20, 34), BACK) << "the bar is 4 rows high";
    real_win_update_status_bar("Progress", std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN(), __FILE__, __LINE__);
    EXPECT_EQ(filled(33), 200);
    EXPECT_EQ(statusBar.target, 0) << "not a number counts as 0";
    real_win_modify_status_info("Progress", 1, 2, 3, __FILE__, __LINE__);
    EXPECT_THAT(info(), ElementsAre(1, 2, 3));
    EXPECT_EQ(filled(33), 200) << "modifying draws nothing";

    real_win_delete_status_bar("Progress", __FILE__, __LINE__);
    EXPECT_THAT(info(), ElementsAre(-1, -1, -1));
    real_win_set_status_bar("Progress", 10, 10, __FILE__, __LINE__); // no bar: ignored
}

TEST_F(StatusBarTest, OnlyTheChangedColumnsReachTheScreen) {
    real_win_add_status_bar(windowGetPYXID(), "Progress", "FULL.PCX", "EMPTY.PCX", 20, 30, __FILE__,
                            __LINE__);
    // The first update draws the bar with nothing filled. It comes before the counter is
    // installed, so the counts below cover only changes.
    real_win_update_status_bar("Progress", 0.0f, 0.0f, __FILE__, __LINE__);
    // The real function is saved before the replacement goes in, as countingBlit forwards to it.
    g_blit = scr_blit;
    scr_blit = countingBlit;
    g_blitted = 0;
    real_win_set_status_bar("Progress", 1, 1, __FILE__, __LINE__);
    EXPECT_EQ(g_blitted, 4) << "one column of the bar's height";
    g_blitted = 0;
    // From 1 to 11 ten columns change, each 4 rows high, hence 40. Going back to 6 changes five
    // columns, hence 20.
    real_win_set_status_bar("Progress", 11, 11, __FILE__, __LINE__);
    EXPECT_EQ(g_blitted, 40);
    g_blitted = 0;
    real_win_set_status_bar("Progress", 6, 6, __FILE__, __LINE__);
    EXPECT_EQ(g_blitted, 20) << "going back";
    // With six columns filled from 20 on, 25 is the last filled one.
    EXPECT_EQ(pixel(25, 30), 20);
    EXPECT_EQ(pixel(26, 30), 10);
    g_blitted = 0;
    real_win_set_status_bar("Progress", 6, 6, __FILE__, __LINE__);
    EXPECT_EQ(g_blitted, 0);
    drawStatusBar();
    EXPECT_EQ(g_blitted, 800) << "the whole bar on demand";
}

TEST_F(StatusBarTest, PlacesItselfAndRefusesImagesOfTwoSizes) {
    real_win_add_status_bar(windowGetPYXID(), "Progress", "WIDE.PCX", "WIDE.PCX", -1, -1, __FILE__,
                            __LINE__);
    ASSERT_EQ(statusBarActive, 1);
    // A coordinate of -1 lets the bar place itself, centred to within a pixel. Below it 51 rows
    // stay free: 480 - 20 - 51 = 409 here and 80 - 4 - 51 = 25 in the small window.
    EXPECT_EQ(statusBar.x, 169);
    EXPECT_EQ(statusBar.y, 409);

    // Partly outside a small window: only the part inside is drawn.
    createWindow("Small", 100, 100, 60, 80, BACK, 0);
    int small = windowGetSpecificPYXID(1);
    real_win_add_status_bar(small, "Progress", "FULL.PCX", "EMPTY.PCX", -1, -1, __FILE__, __LINE__);
    EXPECT_EQ(statusBar.x, -70);
    EXPECT_EQ(statusBar.y, 25);
    // The bar starts at -70 and half of it is 100 pixels, so the filled part ends before column 30
    // of the window.
    real_win_update_status_bar("Progress", 0.5f, 1.0f, __FILE__, __LINE__);
    EXPECT_EQ(at(1, 0, 25), 20);
    EXPECT_EQ(at(1, 29, 28), 20);
    EXPECT_EQ(at(1, 30, 28), 10);
    EXPECT_EQ(at(1, 59, 28), 10);
    EXPECT_EQ(at(1, 30, 29), BACK);
    // Only the first 10 columns of the bar fit here, and its four rows end exactly at the window's
    // last row, 79.
    real_win_add_status_bar(small, "Progress", "FULL.PCX", "EMPTY.PCX", 50, 76, __FILE__, __LINE__);
    real_win_update_status_bar("Progress", 1.0f, 1.0f, __FILE__, __LINE__);
    EXPECT_EQ(at(1, 59, 79), 20);

    // Deleting the window deletes its bar.
    deleteWindow("Small");
    EXPECT_EQ(statusBarActive, 0);

    // One image of another width and one that does not exist: either way no bar becomes active and
    // no empty image is kept.
    for (const char* empty : {"SMALL.PCX", "NONE.PCX"}) {
        real_win_add_status_bar(windowGetPYXID(), "Progress", "FULL.PCX", empty, 0, 0, __FILE__,
                                __LINE__);
        EXPECT_EQ(statusBarActive, 0) << empty;
        EXPECT_EQ(statusBar.emptyImage, nullptr);
    }
}

// ---- update regions ----------------------------------------------------------------------

TEST_F(WidgetTest, UpdateRegionsPrintTheirValueOnEveryPass) {
    // A scratch window in slot 1, where the expected text is printed for comparison with what the
    // regions print into slot 0.
    createWindow("Ref", 0, 300, 200, 100, BACK, 0);
    int main = windowGetPYXID(), ref = windowGetSpecificPYXID(1);
    // A region prints what win_print of the expected text does.
    auto same = [&](int x, int y, const char* expected) {
        win_fill(ref, 0, 0, 200, 100, BACK);
        win_print(ref, expected, 0, 0, 0, INK);
        int w = text_width(expected);
        for (int yy = 0; yy < 5; yy++)
            for (int xx = 0; xx < w; xx++)
                if (at(0, x + xx, y + yy) != at(1, xx, yy)) return false;
        // The column right after the text must be bare, otherwise a longer output that starts with
        // the expected text would pass.
        return at(0, x + w, y) == BACK;
    };
    // In 16.16 fixed point 0x18000 is 1.5; shown as an integer it loses its fraction and prints as
    // 1.
    int i = 7, fixed = 0x18000;
    float f = 0.4f;
    char s[] = "label";
    EXPECT_EQ(win_register_update(main, 10, 10, nullptr, &i, UPDATE_IN_INT | UPDATE_OUT_INT, INK),
              0);
    win_register_update(main, 10, 20, nullptr, &fixed, UPDATE_IN_FIXED | UPDATE_OUT_INT, INK);
    win_register_update(main, 10, 30, nullptr, &f, UPDATE_IN_FLOAT | UPDATE_OUT_PCT, INK);
    win_register_update(main, 10, 40, nullptr, &f, UPDATE_IN_FLOAT | UPDATE_OUT_FLOAT, INK);
    win_register_update(main, 10, 50, nullptr, s, UPDATE_IN_STRING, INK);
    win_register_update(
        main, 0, 0, [](void* v) { events().push_back("func " + std::to_string(*(int*)v)); }, &i,
        UPDATE_IN_NONE | UPDATE_OUT_FUNC, INK);
    // An unknown input kind, an unknown output kind and an input of none: these three print
    // nothing but still occupy slots.
    win_register_update(main, 10, 60, nullptr, &i, 0x20 | UPDATE_OUT_INT, INK);
    win_register_update(main, 10, 70, nullptr, &i, UPDATE_IN_INT | 0x1000, INK);
    win_register_update(main, 10, 80, nullptr, &i, UPDATE_IN_NONE | UPDATE_OUT_INT, INK);
    updateWindows();
    EXPECT_TRUE(same(10, 10, " 7 "));
    EXPECT_TRUE(same(10, 20, " 1 "));
    EXPECT_TRUE(same(10, 30, "  40.00% "));
    EXPECT_TRUE(same(10, 40, " 0.400000 "));
    EXPECT_TRUE(same(10, 50, "label"));
    EXPECT_EQ(pixel(11, 10), at(0, 11, 10)) << "numbers are refreshed";
    for (int y : {60, 70, 80})
        for (int x = 0; x < 60; x++) ASSERT_EQ(at(0, x + 10, y), BACK) << "nothing at row " << y;
    // A region keeps the address, not the value, so the next pass picks up the change. The
    // variable must therefore outlive the passes that read it.
    i = 12;
    updateWindows();
    EXPECT_TRUE(same(10, 10, " 12 "));
    EXPECT_THAT(events(), ElementsAre("func 7", "func 12"));

    // 32 slots; a deleted one is taken again; the window takes its regions along.
    int n = 9;
    while (win_register_update(ref, 0, 0, nullptr, &i, 0x101, INK) != -1) n++;
    // The nine regions registered above hold slots 0 to 8, so 23 more fit before the call returns
    // -1.
    EXPECT_EQ(n, 32);
    EXPECT_EQ(win_delete_update_region(3), 1);
    EXPECT_EQ(win_delete_update_region(3), 0);
    EXPECT_EQ(win_delete_update_region(32), 0);
    EXPECT_EQ(win_delete_update_region(-1), 0);
    // The freed slot 3 is taken again, now for the window "Ref".
    EXPECT_EQ(win_register_update(ref, 0, 0, nullptr, &i, 0x101, INK), 3);
    deleteWindow("Ref");
    for (int k = 9; k < 32; k++) EXPECT_EQ(updateRegions[k], nullptr) << k;
    // Regions of the other window must survive the deletion.
    EXPECT_NE(updateRegions[0], nullptr);
}

TEST_F(WidgetTest, DeletingAWindowTakesItsWidgetsAlong) {
    createWindow("Panel", 0, 0, 200, 100, BACK, 0);
    // Text regions are added to the current window, so the selection decides which window owns the
    // widgets below.
    selectWindow("Panel");
    char a[8] = "a", b[8] = "b";
    int label = windowAddTextRegion(0, 0, 50, 0, 0, INK, PAPER);
    int f =
        windowAddTextInputRegion(windowAddTextRegion(0, 10, 50, 0, 0, INK, PAPER), a, 7, nullptr);
    windowSetTextInputDeleteFunc(
        f, [](char* t, int) { events().push_back(t); }, 0);
    winSetupBackgroundTextInputRegion(windowAddTextRegion(0, 20, 50, 0, 0, INK, PAPER), b, 7,
                                      nullptr, 1);
    selectWindow("Main");
    int kept = box();
    deleteWindow("Panel");
    // The field's delete callback runs even though the field goes by way of its window, and it
    // runs once.
    EXPECT_THAT(events(), ElementsAre("a"));
    EXPECT_EQ(windowPrintTextRegion(label, "x"), 0);
    EXPECT_EQ(BTIRactive, 0);
    EXPECT_EQ(windowPrintTextRegion(kept, "x"), 1);
    // With the background field gone, a typed key has to come back from get_input.
    script("type z\n");
    int code = -1;
    for (int i = 0; i < 3 && code == -1; i++) code = get_input();
    EXPECT_EQ(code, 'z') << "the background process went with the field";
}

} // namespace
