// Pull-downs, menu bars and the debug window on the headless screen: hot keys
// open the right pull-down, the arrows move within and between them and stop
// at the ends, Esc and clicks elsewhere close with no choice, the mouse opens
// and chooses; the debug window takes debug lines, wraps and scrolls.
#include "lib/pyx/debug.h"
#include "tests/pyx/dialog_fixture.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace dlgtest;

const char* const kFile[] = {"Open", "Save", "", "Quit"};
const char* const kEdit[] = {"Cut", "Copy", "Paste"};
const char* const kHelp[] = {"About"};

// The input code a key of the script gives.
int code_of(const char* key) {
    char err[160] = "";
    EXPECT_EQ(video_headless_script((std::string("key ") + key + "\n").c_str(), err, sizeof err),
              0);
    for (int i = 0; i < 10; i++) {
        int c = get_input();
        if (c != -1) return c;
    }
    return -1;
}

class MenuTest : public DialogTest {
protected:
    // A window at (100, 60) with a bar at (4, 4), 292 x 13: "File" at 6,
    // "Edit" at 46, "Help" at 86; titles 6 to 12 (screen 66 to 72).
    int win = -1, key_f = 0, key_e = 0, key_h = 0;
    void SetUp() override {
        DialogTest::SetUp();
        key_f = code_of("Alt+F");
        key_e = code_of("Alt+E");
        key_h = code_of("Alt+H");
        ASSERT_GT(key_f, 0x100);
        ASSERT_NE(key_f, key_e);
        ASSERT_NE(key_e, key_h);
        win = win_add(100, 60, 300, 120, COLOR_SCHEME_0, 0);
        ASSERT_EQ(win_register_menu_bar(win, 4, 4, 292, 13, 0x104, 0x101), 0);
        ASSERT_EQ(win_register_menu_pulldown(win, 6, "File", key_f, 4, kFile, 0x104, 0x101), 0);
        ASSERT_EQ(win_register_menu_pulldown(win, 46, "Edit", key_e, 3, kEdit, 0x104, 0x101), 0);
        ASSERT_EQ(win_register_menu_pulldown(win, 86, "Help", key_h, 1, kHelp, 0x104, 0x101), 0);
        win_draw(win);
        seen().clear();
    }
    // The windows other than the bar's window that came up on top.
    std::vector<Seen> lists() const {
        std::vector<Seen> out;
        for (const Seen& s : seen())
            if (s.id != win) out.push_back(s);
        return out;
    }
    static int title_x(int i) { return 100 + 4 + 6 + 40 * i + 8; }
    static constexpr int kTitleY = 69;
    // Item k of an open pull-down of the bar: the list starts under the bar
    // (screen 77), items from 8 pixels down.
    static int item_y(int k) { return 77 + 8 + k * TH + 3; }

    // The codes get_input gives for the script (a bounded number of polls).
    static std::vector<int> codes_for(const std::string& text) {
        char err[160] = "";
        EXPECT_EQ(video_headless_script((text + "key J\n").c_str(), err, sizeof err), 0) << err;
        std::vector<int> out;
        for (int i = 0; i < 2000; i++) {
            int c = get_input();
            if (c == -1 || c == -2) continue;
            if (c == 'j') return out;
            out.push_back(c);
        }
        ADD_FAILURE() << "the script did not end";
        return out;
    }
};

TEST_F(MenuTest, HotKeysOpenTheRightPullDownAndArrowsStopAtTheEnds) {
    struct Case {
        const char* script;
        char pull_down; // whose key comes back, or 0 for none
        int item;
    };
    const Case cases[] = {
        {"key Alt+F\nkey Down\nkey Enter\n", 'F', 0},
        {"key Alt+E\nkey Down\nkey Down\nkey Enter\n", 'E', 1},
        {"key Alt+H\nkey Down\nkey Enter\n", 'H', 0},
        // Down and Up skip the separator and stop at the ends.
        {"key Alt+F\nkey Down\nkey Down\nkey Down\nkey Enter\n", 'F', 3},
        {"key Alt+F\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Enter\n", 'F', 3},
        {"key Alt+F\nkey Down\nkey Down\nkey Down\nkey Up\nkey Enter\n", 'F', 1},
        {"key Alt+F\nkey Up\nkey Up\nkey Enter\n", 'F', 0},
        {"key Alt+E\nkey Down\nkey Up\nkey Up\nkey Enter\n", 'E', 0},
        // Right and Left move to the neighbour, not past the first or last.
        {"key Alt+F\nkey Right\nkey Down\nkey Down\nkey Enter\n", 'E', 1},
        {"key Alt+E\nkey Left\nkey Down\nkey Enter\n", 'F', 0},
        {"key Alt+F\nkey Right\nkey Right\nkey Right\nkey Right\nkey Down\nkey Enter\n", 'H', 0},
        {"key Alt+F\nkey Left\nkey Down\nkey Enter\n", 'F', 0},
        {"key Alt+H\nkey Right\nkey Down\nkey Enter\n", 'H', 0},
        // Esc, or Enter with nothing lit, closes with no choice.
        {"key Alt+F\nkey Down\nkey Esc\n", 0, 0},
        {"key Alt+E\nkey Enter\n", 0, 0},
        {"key Alt+E\nkey A\nkey Tab\nkey Esc\n", 0, 0},
    };
    const std::vector<uint8_t> before(PYX_find(win)->buf, PYX_find(win)->buf + 300 * 120);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::vector<int> want;
        if (c.pull_down)
            want = {c.pull_down == 'F' ? key_f : c.pull_down == 'E' ? key_e : key_h, c.item};
        EXPECT_EQ(codes_for(c.script), want);
        EXPECT_EQ(PYX_window_count(), 2);
        // The title shown selected while open is back as it was.
        EXPECT_TRUE(std::equal(before.begin(), before.end(), PYX_find(win)->buf));
    }
}

TEST_F(MenuTest, PullDownsOpenUnderTheirTitlesWithTheTitleLit) {
    codes_for("key Alt+E\nkey Esc\n");
    ASSERT_EQ(lists().size(), 1u);
    const Seen list = lists()[0];
    // Under "Edit" (window x 50) at the bar's bottom + 1, as wide as "Paste"
    // + 4 and 3 items + 16 high, framed in black and the item colour.
    EXPECT_EQ(list.r.ulx, 150);
    EXPECT_EQ(list.r.uly, 77);
    EXPECT_EQ(list.width(), 5 * CW + 4);
    EXPECT_EQ(list.height(), 3 * TH + 16);
    EXPECT_EQ(list.at(0, 0), colorTable[0]);
    EXPECT_EQ(list.at(1, 1), scheme(3));
    EXPECT_EQ(list.at(2, 8), scheme(3)); // "Cut" at (2, 8)
}

TEST_F(MenuTest, TheMouseOpensAndChooses) {
    struct Case {
        std::string script;
        char pull_down;
        int item;
    };
    const int fx = title_x(0), ex = title_x(1);
    const Case cases[] = {
        // A click on the title opens it, a click on an item chooses.
        {click(fx, kTitleY) + "wait 2\n" + click(fx, item_y(1)), 'F', 1},
        // Pressing on the title, dragging onto an item and letting go.
        {"move " + std::to_string(fx) + " 69\nwait 1\npress " + std::to_string(fx) +
             " 69\nwait 2\nmove " + std::to_string(fx) + " " + std::to_string(item_y(3)) +
             "\nwait 2\nrelease " + std::to_string(fx) + " " + std::to_string(item_y(3)) + "\n",
         'F', 3},
        // A click on another title moves there.
        {click(fx, kTitleY) + "wait 2\n" + click(ex, kTitleY) + "wait 2\n" + click(ex, item_y(2)),
         'E', 2},
        // A separator lights nothing and a click on it chooses nothing.
        {click(fx, kTitleY) + "wait 2\n" + click(fx, item_y(2)), 0, 0},
        // A click elsewhere, or a second click on the title, closes the list.
        {click(fx, kTitleY) + "wait 2\n" + click(400, 300), 0, 0},
        {click(fx, kTitleY) + "wait 2\n" + click(fx, kTitleY), 0, 0},
        // Letting go outside the list cancels.
        {"move " + std::to_string(fx) + " 69\nwait 1\npress " + std::to_string(fx) +
             " 69\nwait 2\nmove 400 300\nwait 2\nrelease 400 300\n",
         0, 0},
        // The keys lit "Save", the pointer rests on "Quit": a click takes Quit.
        {click(fx, kTitleY) + "wait 2\nmove " + std::to_string(fx) + " " +
             std::to_string(item_y(3)) + "\nwait 2\nkey Up\n" + click(fx, item_y(3)),
         'F', 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::vector<int> want;
        if (c.pull_down) want = {c.pull_down == 'F' ? key_f : key_e, c.item};
        EXPECT_EQ(codes_for(c.script), want);
        EXPECT_EQ(PYX_window_count(), 2);
    }
}

TEST_F(MenuTest, StandAlonePullDown) {
    const char* const items[] = {"One", "", "Three"};
    struct Case {
        std::string script;
        int chosen;
    };
    // At (300, 200): items at 208 + 7 k.
    auto at = [](int k) { return 208 + k * TH + 3; };
    const Case cases[] = {
        {"key Down\nkey Enter\n", 0},
        {"key Down\nkey Down\nkey Enter\n", 2},
        {"key Up\nkey Enter\n", 0},
        {"key Enter\n", -1},
        {"key Esc\n", -1},
        {"move 310 " + std::to_string(at(2)) + "\nwait 1\nkey Enter\n", 2},
        {"move 310 " + std::to_string(at(0)) + "\nwait 1\nmove 310 " + std::to_string(at(1)) +
             "\nwait 1\nkey Enter\n",
         -1},
        {click(310, at(2)), 2},
        {click(310, at(1)), -1},
        {click(100, 100), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        script("move 10 10\nwait 1\n");
        get_input();
        get_input();
        script((c.script + "key J\n").c_str());
        EXPECT_EQ(win_pull_down(items, 3, 300, 200, 0x104), c.chosen);
        EXPECT_EQ(PYX_window_count(), 2);
        EXPECT_EQ(next_code(), 'j');
    }
}

TEST_F(MenuTest, RegistrationRules) {
    // A second bar, a bar outside its window, no window, the background.
    EXPECT_EQ(win_register_menu_bar(win, 0, 0, 10, 10, 1, 2), -1);
    int other = win_add(0, 300, 100, 50, COLOR_SCHEME_0, 0);
    EXPECT_EQ(win_register_menu_bar(other, 0, 0, 101, 10, 1, 2), -1);
    EXPECT_EQ(win_register_menu_bar(other, 0, 41, 100, 10, 1, 2), -1);
    EXPECT_EQ(win_register_menu_bar(other, -1, 0, 10, 10, 1, 2), -1);
    EXPECT_EQ(win_register_menu_bar(other, 0, 0, 0, 10, 1, 2), -1);
    EXPECT_EQ(win_register_menu_bar(42, 0, 0, 10, 10, 1, 2), -1);
    EXPECT_EQ(win_register_menu_bar(0, 0, 0, 10, 10, 1, 2), -1);
    // Pull-downs: none without a bar, 15 at most, no "nothing" keys.
    EXPECT_EQ(win_register_menu_pulldown(other, 0, "X", 0x300, 1, kHelp, 1, 2), -1);
    ASSERT_EQ(win_register_menu_bar(other, 0, 0, 100, 50, 1, 2), 0);
    EXPECT_EQ(win_register_menu_pulldown(other, 0, "X", -1, 1, kHelp, 1, 2), -1);
    EXPECT_EQ(win_register_menu_pulldown(other, 0, "X", -2, 1, kHelp, 1, 2), -1);
    EXPECT_EQ(win_register_menu_pulldown(other, 200, "X", 0x300, 1, kHelp, 1, 2), -1);
    for (int i = 0; i < 15; i++)
        EXPECT_EQ(win_register_menu_pulldown(other, i * 6, "X", 0x300 + i, 1, kHelp, 1, 2), 0);
    EXPECT_EQ(win_register_menu_pulldown(other, 0, "Y", 0x320, 1, kHelp, 1, 2), -1);
    EXPECT_EQ(PYX_find(other)->menu_bar->num_pull_downs, 15);
}

TEST_F(MenuTest, DeletingTheBarKeepsTheTitleButtons) {
    win_delete_menu_bar(win);
    EXPECT_EQ(PYX_find(win)->menu_bar, nullptr);
    // The bar's place has the window's colour again.
    EXPECT_EQ(PYX_find(win)->buf[size_t(4) * 300 + 4], scheme(0));
    EXPECT_EQ(PYX_find(win)->buf[size_t(6) * 300 + 10], scheme(0)); // "File" was there
    // A press on a title still gives its key; the key opens nothing now.
    EXPECT_EQ(codes_for(click(title_x(1), kTitleY)), std::vector<int>{key_e});
    EXPECT_EQ(codes_for("key Alt+F\n"), std::vector<int>{key_f});
    EXPECT_EQ(lists().size(), 0u);
    // A new bar can be registered.
    EXPECT_EQ(win_register_menu_bar(win, 4, 4, 292, 13, 0x104, 0x101), 0);
}

int g_nested = 0;
TEST_F(MenuTest, OneMenuAtATime) {
    // While a menu runs, opening another one gives -1 at once.
    g_nested = 0;
    add_bk_process([] {
        win_window* w = PYX_find(1);
        if (w && PYX_window_count() > 2) g_nested = PYX_process_menu(w->menu_bar, 2) == -1 ? 1 : 2;
    });
    EXPECT_EQ(codes_for("key Alt+F\nkey Alt+E\nkey Down\nkey Enter\n"),
              (std::vector<int>{key_f, 0}));
    EXPECT_EQ(g_nested, 1);
}

TEST_F(MenuTest, MenusNeedTheLibrary) {
    win_exit();
    EXPECT_EQ(win_pull_down(kEdit, 3, 0, 0, 1), -1);
    EXPECT_EQ(win_register_menu_bar(1, 0, 0, 10, 10, 1, 2), -1);
    EXPECT_EQ(win_register_menu_pulldown(1, 0, "X", 0x300, 1, kHelp, 1, 2), -1);
    win_delete_menu_bar(1);
    EXPECT_EQ(win_debug("x"), -1);
    EXPECT_EQ(PYX_check_menu_bars(5), -1);
}

// ---- the debug window ----------------------------------------------------------

class DebugWindowTest : public DialogTest {
protected:
    static const win_window* window() { return PYX_find(PYX_debug_window()); }
    static uint8_t at(int x, int y) { return window()->buf[size_t(y) * 300 + size_t(x)]; }
};

TEST_F(DebugWindowTest, TextWrapsAndScrolls) {
    script("move 500 400\n");
    get_input();
    EXPECT_EQ(PYX_debug_window(), -1);
    ASSERT_EQ(win_debug("A"), 0);
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window()->rect.ulx, 80);
    EXPECT_EQ(window()->rect.uly, 80);
    EXPECT_EQ(window()->width, 300);
    EXPECT_EQ(window()->height, 192);
    const int text = scheme(3), field = scheme(0);
    EXPECT_EQ(at(9, 26), text);
    EXPECT_EQ(at(10, 27), field);
    // "A" and 46 more characters fill the line to x 290; the next one wraps.
    ASSERT_EQ(win_debug(std::string(47, 'B').c_str()), 0);
    EXPECT_EQ(at(9 + 46 * CW, 26), text);
    EXPECT_EQ(at(9, 33), text);
    EXPECT_EQ(at(15, 33), field);
    // A line feed moves to the next line and prints nothing.
    ASSERT_EQ(win_debug("\n\nC"), 0);
    EXPECT_EQ(at(9, 47), text);
    EXPECT_EQ(at(9, 40), field);
    // Lines k = 0 .. 19 of k + 1 characters: the area holds 18 lines above
    // the cursor's, so the top line is now line 2.
    win_debug_delete();
    EXPECT_EQ(PYX_debug_window(), -1);
    for (int k = 0; k < 20; k++) ASSERT_EQ(win_debug((std::string(k + 1, 'x') + "\n").c_str()), 0);
    EXPECT_EQ(at(9 + 2 * CW, 26), text);
    EXPECT_EQ(at(9 + 3 * CW, 26), field);
    EXPECT_EQ(at(9 + 19 * CW, 26 + 17 * TH), text); // line 19 just above the cursor's
    EXPECT_EQ(at(9, 26 + 18 * TH), field);
    // The screen shows it.
    EXPECT_EQ(pixel(80 + 9, 80 + 26), text);
}

TEST_F(DebugWindowTest, DebugLinesReachItAndCloseRemovesIt) {
    setenv("DEBUGACTIVE", "pyx", 1);
    debug_register_env();
    unsetenv("DEBUGACTIVE");
    EXPECT_EQ(debug_printf("%d%%\n", 50), 0);
    debug_register_func(nullptr);
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(at(9, 26), scheme(3));
    EXPECT_EQ(at(9 + 3 * CW, 26), scheme(0)); // "50%" and no more
    // "Close" sits centred at 178 - th; its release deletes the window.
    const int close_x = 80 + (300 - (text_width("Close") + 16)) / 2 + 5;
    script((click(close_x, 80 + 178 - TH + 5) + "key J\n").c_str());
    while (get_input() != 'j') {
    }
    EXPECT_EQ(PYX_debug_window(), -1);
    EXPECT_EQ(PYX_window_count(), 1);
    // The title strip drags it.
    ASSERT_EQ(win_debug("again"), 0);
    script(
        "move 200 90\nwait 1\npress 200 90\nwait 1\nmove 230 110\nwait 2\nrelease 230 110\nwait 1\n"
        "key J\n");
    while (get_input() != 'j') {
    }
    EXPECT_EQ(window()->rect.ulx, 110);
    EXPECT_EQ(window()->rect.uly, 100);
    ASSERT_EQ(win_debug("!"), 0);
    EXPECT_EQ(window()->rect.ulx, 110);
}

} // namespace
