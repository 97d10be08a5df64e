// The list dialog, the output box, the text and number entries and their
// field editors, each answered by a headless script: keys, clicks, Esc, an
// empty entry, a number out of range and a list longer than its window.
#include "tests/pyx/dialog_fixture.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dlgtest;

struct Items {
    std::vector<std::string> text;
    std::vector<const char*> ptr;
    explicit Items(std::vector<std::string> t) : text(std::move(t)) {
        for (const std::string& s : text) ptr.push_back(s.c_str());
    }
    const char* const* list() const { return ptr.data(); }
    int count() const { return int(ptr.size()); }
};

Items numbered(int n) {
    std::vector<std::string> t;
    for (int i = 0; i < n; i++) t.push_back((i < 10 ? "item 0" : "item ") + std::to_string(i));
    return Items(t);
}

// 25 items starting with the letters a to y.
Items lettered() {
    std::vector<std::string> t;
    for (int i = 0; i < 25; i++) t.push_back(std::string(1, char('a' + i)) + " thing");
    return Items(t);
}

// The list dialog at (100, 50): its geometry for the box font, 10 rows.
struct ListGeometry {
    int w, h = 13 * TH + 22, y0 = TH + 16, yb = TH + 16 + 10 * TH;
    explicit ListGeometry(const Items& items, const char* title) {
        int lw = win_width_needed(items.list(), items.count());
        w = (lw + 16 > text_width(title) ? lw + 16 : text_width(title)) + 20;
    }
    int row_x() const { return 100 + 12; }
    int row_y(int r) const { return 50 + y0 + r * TH + 3; }
};

class EntryTest : public DialogTest {};

TEST_F(EntryTest, ListKeysMoveScrollAndChoose) {
    struct Case {
        const char* items; // "numbered", "lettered" or "short"
        int start;
        const char* script;
        int chosen;
    };
    const Case cases[] = {
        {"numbered", 0, "key Enter\n", 0},
        {"numbered", 0, "key Down\nkey Down\nkey Down\nkey Enter\n", 3},
        {"numbered", 0, "key PgDn\nkey Enter\n", 10},
        {"numbered", 0, "key PgDn\nkey PgDn\nkey PgDn\nkey Enter\n", 15},
        {"numbered", 0, "key End\nkey Enter\n", 15},
        {"numbered", 0, "key End\nkey Home\nkey Enter\n", 0},
        {"numbered", 0, "key Up\nkey Enter\n", 0},
        // Nine moves down the page, then three scrolls.
        {"numbered", 0,
         "key Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\n"
         "key Down\nkey Down\nkey Down\nkey Down\nkey Enter\n",
         12},
        // Started at 22 of 25: the page shows 15 to 24 with 22 selected.
        {"numbered", 22, "key Enter\n", 22},
        {"numbered", 22, "key Up\nkey Enter\n", 21},
        {"numbered", 22, "key Down\nkey Down\nkey Down\nkey Down\nkey Enter\n", 24},
        {"numbered", 22, "key PgUp\nkey Enter\n", 12},
        {"numbered", 5, "key End\nkey Up\nkey Enter\n", 14},
        {"numbered", -5, "key Enter\n", 0},
        {"numbered", 99, "key Enter\n", 0},
        {"numbered", 3, "key Esc\n", -1},
        // A letter jumps to the first item with it, in either case.
        {"lettered", 0, "key Shift+Q\nkey Enter\n", 16},
        {"lettered", 0, "key C\nkey Enter\n", 2},
        {"lettered", 0, "key X\nkey Enter\n", 23},
        {"lettered", 0, "key Z\nkey Enter\n", 0},
        {"lettered", 0, "key 7\nkey Enter\n", 0},
        // Three items in a 10-row dialog: letters, End and Page Down do
        // nothing; Down stops at the third.
        {"short", 0, "key G\nkey End\nkey PgDn\nkey Enter\n", 0},
        {"short", 0, "key Down\nkey Down\nkey Down\nkey Down\nkey Enter\n", 2},
        {"short", 2, "key Up\nkey Home\nkey Enter\n", 1},
    };
    const Items numbers = numbered(25), letters = lettered(), few({"alpha", "beta", "gamma"});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.items) + " from " + std::to_string(c.start) + ": " + c.script);
        const Items& items = std::strcmp(c.items, "numbered") == 0   ? numbers
                             : std::strcmp(c.items, "lettered") == 0 ? letters
                                                                     : few;
        seen().clear();
        script((std::string(c.script) + "key J\n").c_str());
        EXPECT_EQ(win_list_select_at("Pick one", items.list(), items.count(), nullptr, 100, 50,
                                     0x104, c.start),
                  c.chosen);
        EXPECT_EQ(next_code(), 'j'); // nothing was left behind
        EXPECT_EQ(PYX_window_count(), 1);
        ListGeometry g(items, "Pick one");
        EXPECT_EQ(first().width(), g.w);
        EXPECT_EQ(first().height(), g.h);
    }
}

TEST_F(EntryTest, ListAnswersTheMouse) {
    const Items items = numbered(25);
    ListGeometry g(items, "Pick one");
    const int track_x = 100 + g.w - 14, done_x = 100 + g.w / 2 - 27;
    struct Case {
        std::string script;
        int chosen;
    };
    const Case cases[] = {
        {click(g.row_x(), g.row_y(4)), 4},
        {click(g.row_x(), g.row_y(9)), 9},
        // The track below the thumb pages down, above it pages up.
        {click(track_x, 50 + g.yb - TH - 12) + "key Enter\n", 10},
        {"key End\n" + click(track_x, 50 + g.yb - TH - 30) + "key Enter\n", 5},
        // The arrows step the selection.
        {click(100 + g.w - 20, 50 + g.yb - TH - 2) + "key Enter\n", 1},
        {"key Down\nkey Down\n" + click(100 + g.w - 20, 50 + g.y0) + "key Enter\n", 1},
        {click(done_x, 50 + g.h - 14 - TH + 5), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        script((c.script + "key J\n").c_str());
        EXPECT_EQ(win_list_select("Pick one", items.list(), items.count(), nullptr, 100, 50, 0x104),
                  c.chosen);
        EXPECT_EQ(next_code(), 'j');
    }
    // A click below the last item of a short list chooses nothing.
    const Items few({"alpha", "beta", "gamma"});
    ListGeometry s(few, "Pick one");
    script((click(s.row_x(), s.row_y(6)) + "key Esc\n").c_str());
    EXPECT_EQ(win_list_select("Pick one", few.list(), 3, nullptr, 100, 50, 0x104), -1);
}

std::vector<int> g_chosen;
void note_choice(const char* const*, int index) {
    g_chosen.push_back(index);
}

TEST_F(EntryTest, ListWithSelectFuncStaysOpenUntilEsc) {
    const Items items = numbered(25);
    ListGeometry g(items, "Pick one");
    g_chosen.clear();
    script(
        ("key Down\nkey Enter\nkey PgDn\nkey Enter\n" + click(g.row_x(), g.row_y(3)) + "key Esc\n")
            .c_str());
    EXPECT_EQ(win_list_select("Pick one", items.list(), items.count(), note_choice, 100, 50, 0x104),
              -1);
    EXPECT_EQ(g_chosen, (std::vector<int>{1, 11, 13}));
    EXPECT_EQ(PYX_window_count(), 1);
}

TEST_F(EntryTest, ListDrawsItsPageAndSelection) {
    // Started at 22: the first row holds item 15, the eighth (lit) item 22.
    const Items items = numbered(25);
    ListGeometry g(items, "Pick one");
    script("key Esc\n");
    win_list_select_at("Pick one", items.list(), items.count(), nullptr, 100, 50, 0x104, 22);
    const Seen box = first();
    const int text = scheme(3), field = scheme(0);
    // The box glyph's top row is solid: "item 15" starts at (8, y0).
    EXPECT_EQ(box.at(8, g.y0), text);
    EXPECT_EQ(box.at(9, g.y0 + 1), field);
    EXPECT_NE(box.at(9, g.y0 + 7 * TH + 1), field); // the lit row is lightened
    // The thumb sits at the bottom of its track for the last page.
    const int travel = 10 * TH - 2 * TH - 31, yt = g.y0 + TH + 7;
    EXPECT_EQ(box.at(g.w - 21, yt + travel), scheme(1)); // its light top-left edge
}

TEST_F(EntryTest, ScrollButtonsGetArrowsWhenTheFontHasNone) {
    // Font 1 is the box font without glyphs for 0x18 and 0x19.
    texttest::FontFile f = box_font();
    f.glyphs[0x18] = f.glyphs[0x19] = {0, {}};
    write_file(dir / "font1.fon", texttest::encode(f));
    ASSERT_EQ(PYX_text_load_font(1), 0);
    text_font(1);
    const Items items = numbered(25);
    ListGeometry g(items, "Pick one");
    script("key Esc\n");
    win_list_select("Pick one", items.list(), items.count(), nullptr, 100, 50, 0x104);
    // The buttons are 16 wide and 13 high: a triangle of 4 rows in scheme 3,
    // the up one with its point at the top, the down one at the bottom.
    const Seen box = first();
    const int bx = g.w - 25 + 8, up_y = g.y0 - 3 + 4, down_y = g.yb - TH - 5 + 4;
    EXPECT_EQ(box.at(bx, up_y), scheme(3));
    EXPECT_NE(box.at(bx - 1, up_y), scheme(3));
    EXPECT_EQ(box.at(bx - 3, up_y + 3), scheme(3));
    EXPECT_EQ(box.at(bx - 3, down_y), scheme(3));
    EXPECT_EQ(box.at(bx, down_y + 3), scheme(3));
    EXPECT_NE(box.at(bx - 1, down_y + 3), scheme(3));
    text_font(0);
}

TEST_F(EntryTest, OutputBoxButtons) {
    const char* lines[] = {"first line", "", "third"};
    struct Case {
        const char* extra;
        std::string script;
        int result;
    };
    // The box at (100, 100): (3 + 3) x 7 + 28 high, as wide as its text
    // (10 characters + 32) but at least as its buttons need: 96 for "Done"
    // alone (centred), 2 x (40 + 40) with "More" left of the middle.
    const int h = 6 * TH + 28, by = 100 + h - 14 - TH + 5;
    const int more_w = text_width("More") + 16;
    ASSERT_LT(10 * CW + 32, 96);
    const Case cases[] = {
        {nullptr, "key Enter\nkey Y\nkey Esc\n", 0},
        {nullptr, click(100 + 96 / 2 - 27, by), 0},
        {"More", click(100 + 80 - more_w - 27, by), 1},
        {"More", click(100 + 80 + 21, by), 0},
        {"More", "key Esc\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const int w = c.extra ? 2 * (more_w + 40) : 96;
        seen().clear();
        script((c.script + "key J\n").c_str());
        EXPECT_EQ(win_output("Read this", lines, 3, 100, 100, 0x104, c.extra), c.result);
        EXPECT_EQ(first().width(), w);
        EXPECT_EQ(first().height(), h);
        EXPECT_EQ(next_code(), 'j');
    }
    // Near the right edge the box is narrowed to end at the edge.
    seen().clear();
    script("key Esc\n");
    EXPECT_EQ(win_output("Read this", lines, 3, 600, 100, 0x104, nullptr), 0);
    EXPECT_EQ(first().r.ulx, 600);
    EXPECT_EQ(first().r.lrx, 639);
}

TEST_F(EntryTest, TextEntryEdits) {
    struct Case {
        const char* start;
        int max_len;
        const char* script;
        int result;
        const char* text;
    };
    const Case cases[] = {
        {"hello", 20, "type X\nkey Enter\n", 0, "helloX"},
        {"hello", 20, "key Backspace\ntype abc\nkey Enter\n", 0, "abc"},
        {"hello", 20, "type x\nkey Backspace\nkey Backspace\nkey Enter\n", 0, "hell"},
        {"", 8, "type abcdefghij\nkey Enter\n", 0, "abcdefgh"},
        {"keep", 20, "type s\nkey Esc\n", -1, "keeps"},
        {"", 20, "key Enter\n", 0, ""},
        {"", 20, "key Backspace\nkey Enter\n", 0, ""},
        {"abcdefgh", 4, "key Enter\n", 0, "abcd"},
        {"a", 20, "key Up\nkey F1\ntype b\nkey Enter\n", 0, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        char str[32];
        std::strcpy(str, c.start);
        script((std::string(c.script) + "key J\n").c_str());
        EXPECT_EQ(win_get_str(str, c.max_len, "Name", 100, 100), c.result);
        EXPECT_STREQ(str, c.text);
        EXPECT_EQ(next_code(), 'j');
        EXPECT_EQ(PYX_window_count(), 1);
    }
    // "Done" and "Cancel": the box is 160 wide and 5 x 7 + 16 high.
    const int by = 100 + 5 * TH + 16 - 14 - TH + 5;
    char str[32] = "abc";
    seen().clear();
    script((click(100 + 80 - 72 + 5, by) + "key J\n").c_str());
    EXPECT_EQ(win_get_str(str, 20, "Name", 100, 100), 0);
    EXPECT_EQ(first().width(), 160);
    EXPECT_EQ(next_code(), 'j');
    script((click(100 + 80 + 8 + 5, by) + "key J\n").c_str());
    EXPECT_EQ(win_get_str(str, 20, "Name", 100, 100), -1);
    EXPECT_EQ(next_code(), 'j');
}

TEST_F(EntryTest, TextFieldShowsItsCursorOnlyWhileEditing) {
    int id = win_add(50, 50, 200, 40, COLOR_SCHEME_0, 0);
    ASSERT_EQ(id, 1);
    win_draw(id);
    char str[16] = "ab";
    uint8_t cursor_cell = 0;
    script("key Enter\n");
    // The cursor cell (after "ab") while the field waits for keys, and after.
    add_bk_process([] {
        win_window* w = PYX_find(1);
        if (w) g_chosen.push_back(w->buf[size_t(10) * 200 + 10 + 2 * CW]);
    });
    g_chosen.clear();
    EXPECT_EQ(win_input_str(id, str, 10, 10, 10, 0x104, 0x101), 0);
    ASSERT_FALSE(g_chosen.empty());
    cursor_cell = uint8_t(g_chosen.front());
    EXPECT_EQ(cursor_cell, scheme(3));
    EXPECT_EQ(PYX_find(id)->buf[size_t(10) * 200 + 10 + 2 * CW], scheme(0));
    EXPECT_EQ(PYX_find(id)->buf[size_t(10) * 200 + 10], scheme(3));
    EXPECT_EQ(win_input_str(99, str, 10, 10, 10, 0x104, 0x101), -1);
}

TEST_F(EntryTest, NumberEntryChecksItsRange) {
    struct Case {
        int value, min, max, clear;
        const char* script;
        int result, after;
    };
    const Case cases[] = {
        {5, 0, 100, 0, "key Backspace\ntype 42\nkey Enter\n", 0, 42},
        {5, 0, 100, 0, "type 9\nkey Enter\n", 0, 59},
        {5, 0, 100, 1, "type 77\nkey Enter\n", 0, 77},
        // Three characters at most for 0 to 100.
        {5, 0, 100, 1, "type 1234\nkey Esc\n", -1, 5},
        {5, 0, 100, 0, "type 3\nkey Esc\n", -1, 5},
        {500, 0, 100, 0, "key Enter\n", 0, 100},
        {-9, 0, 100, 0, "key Enter\n", 0, 0},
        {500, 0, 100, 0, "key Esc\n", -1, 500},
        // '-' only first and only when the range goes below 0.
        {0, -50, 50, 1, "type -5-0\nkey Enter\n", 0, -50},
        {0, -50, 50, 1, "type 5-\nkey Enter\n", 0, 5},
        {0, 0, 9, 1, "type -7\nkey Enter\n", 0, 7},
        // An empty field reads 0.
        {5, 0, 100, 1, "key Enter\n", 0, 0},
        {5, 0, 100, 0, "key Backspace\nkey Enter\n", 0, 0},
        // Left and a later Backspace take one character back.
        {123, 0, 1000, 0, "type 4\nkey Left\nkey Backspace\nkey Enter\n", 0, 12},
        {123, 0, 1000, 0, "key Left\nkey Left\ntype 9\nkey Enter\n", 0, 19},
        // Beyond an int the number is clamped.
        {0, INT_MIN, INT_MAX, 1, "type 99999999999\nkey Enter\n", 0, INT_MAX},
        {0, INT_MIN, INT_MAX, 1, "type -99999999999\nkey Enter\n", 0, INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        int value = c.value;
        script((std::string(c.script) + "key J\n").c_str());
        EXPECT_EQ(win_get_num_i(&value, c.min, c.max, c.clear, "How many?", 200, 150), c.result);
        EXPECT_EQ(value, c.after);
        EXPECT_EQ(next_code(), 'j');
        EXPECT_EQ(PYX_window_count(), 1);
    }
    int value = 3;
    EXPECT_EQ(win_get_num_i(&value, 10, 1, 0, "x", 0, 0), -1);
    EXPECT_EQ(value, 3);
}

TEST_F(EntryTest, NumberOutOfRangeShowsTheMessageAndStartsAgain) {
    // 150 is refused: the range message comes up (Esc closes it), the field
    // starts again from 5, and 77 is taken.
    int value = 5;
    script("type 150\nkey Enter\nkey Esc\nkey Backspace\ntype 77\nkey Enter\n");
    EXPECT_EQ(win_get_num_i(&value, 0, 100, 0, "How many?", 200, 150), 0);
    EXPECT_EQ(value, 77);
    ASSERT_GE(seen().size(), 2u);
    const Seen message = seen()[1];
    EXPECT_EQ(message.r.ulx, 130);
    EXPECT_EQ(message.r.uly, 250);
    // It is the message box of the range's text in scheme colour 5.
    seen().clear();
    script("key Esc\n");
    win_msg("Please enter a number between 0 and 100.", 130, 250, 0x106);
    ASSERT_FALSE(seen().empty());
    EXPECT_EQ(seen()[0].pixels, message.pixels);

    // An empty entry outside 1 to 10 is refused too; Esc then gives the
    // value back.
    value = 4;
    script("key Enter\nkey Esc\nkey Esc\n");
    EXPECT_EQ(win_get_num_i(&value, 1, 10, 1, "How many?", 200, 150), -1);
    EXPECT_EQ(value, 4);
    EXPECT_EQ(PYX_window_count(), 1);
}

TEST_F(EntryTest, NumberEntryButtonsAndFieldSize) {
    // The box is 160 wide; "Done" at 80 - 72, "Cancel" at 80 + 16.
    const int by = 150 + 5 * TH + 16 - 14 - TH + 5;
    int value = 7;
    script((std::string("type 1\n") + click(200 + 8 + 5, by) + "key J\n").c_str());
    EXPECT_EQ(win_get_num_i(&value, 0, 100, 0, "How many?", 200, 150), 0);
    EXPECT_EQ(value, 71);
    EXPECT_EQ(next_code(), 'j');
    script((std::string("type 1\n") + click(200 + 96 + 5, by) + "key J\n").c_str());
    EXPECT_EQ(win_get_num_i(&value, 0, 100, 0, "How many?", 200, 150), -1);
    EXPECT_EQ(value, 71);
    EXPECT_EQ(next_code(), 'j');

    struct Width {
        int min, max, cells;
    };
    for (const Width& c : {Width{0, 100, 4}, Width{-50, 50, 4}, Width{0, 9, 2},
                           Width{INT_MIN, INT_MAX, 12}, Width{-1, 0, 3}})
        EXPECT_EQ(calc_max_field_chars_wcursor(c.min, c.max), c.cells) << c.min << " " << c.max;
    EXPECT_EQ(get_num_i(99, &value, 4, 0, 0, 0, 0), -1);
}

TEST_F(EntryTest, HelpersAndTheStoppedLibrary) {
    const char* list[] = {"Banana", "apple", "", "cherry", nullptr};
    EXPECT_EQ(find_first_letter('a', list, 5), 1);
    EXPECT_EQ(find_first_letter('B', list, 5), 0);
    EXPECT_EQ(find_first_letter('c', list, 5), 3);
    EXPECT_EQ(find_first_letter('z', list, 5), -1);
    EXPECT_EQ(win_width_needed(list, 5), 6 * CW);
    EXPECT_EQ(win_width_needed(list, 0), 0);

    win_exit();
    int value = 1;
    char str[8] = "x";
    EXPECT_EQ(win_list_select("t", list, 4, nullptr, 0, 0, 1), -1);
    EXPECT_EQ(win_get_str(str, 4, "t", 0, 0), -1);
    EXPECT_EQ(win_input_str(1, str, 4, 0, 0, 1, 1), -1);
    EXPECT_EQ(win_output("t", list, 4, 0, 0, 1, nullptr), -1);
    EXPECT_EQ(win_get_num_i(&value, 0, 9, 0, "t", 0, 0), -1);
    EXPECT_EQ(get_num_i(1, &value, 4, 0, 0, 0, 0), -1);
    EXPECT_EQ(value, 1);
}

} // namespace
