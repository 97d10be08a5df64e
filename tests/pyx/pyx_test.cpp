// The window manager's own rules: start codes, ids and limits, stacking
// flags, placement, drawing into windows, textures and their description
// files, the colour tables at start, the single-instance title, the system
// box, the pause box and the button scan.
#include "tests/pyx/wm_fixture.h"

#include "lib/pyx/grbuf.h"
#include "lib/pyx/memory.h"

#include <cstring>

namespace {

using namespace wmtest;

class Start : public WmTest {
protected:
    bool start_in_setup() const override { return false; }
    void TearDown() override {
        PYX95_already_running = 0;
        if (PYX95_title_mutex >= 0 && !win_active()) host_unlock_named(PYX95_title_mutex);
        PYX95_title_mutex = -1;
        WmTest::TearDown();
    }
};

int quit_mode() {
    return PYX_INIT_VIDEO_QUIT;
}

TEST_F(Start, ResultCodes) {
    EXPECT_EQ(win_init(init_mode_640_480, reset_mode, 0), PYX_INIT_NO_TITLE);
    EXPECT_EQ(win_reinit(init_mode_640_480), PYX_INIT_NOT_RUNNING);
    win_set_minimized_title("codes");
    EXPECT_EQ(win_init(init_mode_800_300, reset_mode, 0), PYX_INIT_VIDEO);
    EXPECT_EQ(win_init(quit_mode, reset_mode, 0), PYX_INIT_VIDEO_QUIT);
    fs::remove(dir / "font0.fon");
    EXPECT_EQ(win_init(init_mode_640_480, reset_mode, 0), PYX_INIT_TEXT);
    write_file(dir / "font4.fon", texttest::encode(box_font()));
    ASSERT_EQ(win_init(init_mode_640_480, reset_mode, 0), PYX_INIT_OK);
    EXPECT_EQ(text_curr(), 4);
    EXPECT_EQ(win_init(init_mode_640_480, reset_mode, 0), PYX_INIT_TWICE);
    EXPECT_EQ(win_active(), 1);
    win_exit();
    win_exit(); // twice is harmless
    EXPECT_EQ(win_active(), 0);
    EXPECT_EQ(win_add(0, 0, 10, 10, 0, 0), -1);
    // win_exit released the title; without a new one there is no start.
    EXPECT_EQ(win_init(init_mode_640_480, reset_mode, 0), PYX_INIT_NO_TITLE);
}

TEST_F(Start, SecondCopyWithTheSameTitle) {
    int other = host_lock_named("Quorvale Setup"); // the first copy
    ASSERT_GE(other, 0);
    win_set_minimized_title("Quorvale Setup");
    EXPECT_EQ(PYX95_already_running, 1);
    EXPECT_EQ(win_init(init_mode_640_480, reset_mode, 0), PYX_INIT_RUNNING);
    host_unlock_named(other);
}

TEST_F(Start, ColourTablesWithoutAColourFile) {
    // No "color.pal": the tables describe the palette the screen shows (a
    // grey ramp), not a palette of zeros that maps everything to index 0.
    start();
    const unsigned char* sys = getSystemPalette();
    auto grey = [&](int index) { return int(sys[index * 3]); };
    EXPECT_EQ(grey(255), 63);
    EXPECT_LE(grey(colorTable[0]), 1);
    EXPECT_GE(grey(colorTable[0x7FFF]), 62);
    EXPECT_NEAR(grey(colorTable[0x4210]), 33, 1); // 16 of 31
    int r, g, b;
    ASSERT_EQ(PYX95_GetPaletteEntry(128, &r, &g, &b), 0);
    EXPECT_EQ(r, 32);
}

TEST_F(Start, ReinitChangesTheModeAndKeepsWindowsOnIt) {
    start();
    int small = win_add(500, 400, 100, 60, 7, 0);
    int wide = win_add(0, 0, 500, 100, 8, 0);
    EXPECT_EQ(win_reinit(init_mode_320_200), PYX_INIT_TOO_BIG); // wide does not fit
    EXPECT_EQ(scr_size.lrx, 639);                               // the old mode is back
    win_delete(wide);
    ASSERT_EQ(win_reinit(init_mode_320_200), PYX_INIT_OK);
    EXPECT_EQ(scr_size.lrx, 319);
    rect r;
    win_get_rect(small, &r);
    EXPECT_EQ(r.lrx, 319); // moved back onto the smaller screen
    EXPECT_EQ(r.lry, 199);
    EXPECT_EQ(win_add(0, 0, 321, 10, 0, 0), -1);
}

class Windows : public WmTest {};

TEST_F(Windows, FortyNineWindowsAndTheSmallestFreeId) {
    std::vector<int> ids;
    for (int i = 0; i < 49; i++) ids.push_back(win_add(i, i, 20, 20, 5, 0));
    for (int i = 0; i < 49; i++) EXPECT_EQ(ids[size_t(i)], i + 1);
    EXPECT_EQ(win_add(0, 0, 20, 20, 5, 0), -1);
    win_delete(ids[30]);
    win_delete(ids[10]);
    EXPECT_EQ(win_add(0, 0, 20, 20, 5, 0), 11);
    EXPECT_EQ(win_add(0, 0, 20, 20, 5, 0), 31);
    EXPECT_EQ(win_add(0, 0, 20, 20, 5, 0), -1);
    // The index follows every shift.
    for (int slot = 0; win_window* w = PYX_window_slot(slot); slot++) EXPECT_EQ(PYX_find(w->id), w);
}

TEST_F(Windows, SizesAndPlacement) {
    EXPECT_EQ(win_add(0, 0, 641, 10, 0, 0), -1);
    EXPECT_EQ(win_add(0, 0, 10, 481, 0, 0), -1);
    EXPECT_EQ(win_add(0, 0, 0, 10, 0, 0), -1);
    int full = win_add(10, 0, 640, 50, 0, 0);
    rect r;
    ASSERT_EQ(win_get_rect(full, &r), 0);
    EXPECT_EQ(r.ulx, 0);
    EXPECT_EQ(win_width(full), 640);
    EXPECT_EQ(win_height(full), 50);
    EXPECT_EQ(win_width(42), -1);

    int a = win_add(0, 0, 32, 32, 0, WINDOW_ALIGN_X4);
    const int to[][2] = {{5, 4}, {6, 8}, {1, 0}, {7, 8}, {630, 608}};
    for (const auto& t : to) {
        win_move(a, t[0], 100);
        win_get_rect(a, &r);
        EXPECT_EQ(r.ulx, t[1]) << "x " << t[0];
    }
}

TEST_F(Windows, MoveOnTopWindowsStayOnTop) {
    int t1 = win_add(0, 0, 50, 50, 0, WINDOW_MOVE_ON_TOP);
    int t2 = win_add(0, 0, 50, 50, 0, WINDOW_MOVE_ON_TOP);
    int n = win_add(0, 0, 50, 50, 0, 0);
    auto order = [] {
        std::vector<int> ids;
        for (int s = 1; win_window* w = PYX_window_slot(s); s++) ids.push_back(w->id);
        return ids;
    };
    EXPECT_EQ(order(), (std::vector<int>{n, t1, t2}));
    win_show(n);
    EXPECT_EQ(order(), (std::vector<int>{n, t1, t2}));
    win_show(t1);
    EXPECT_EQ(order(), (std::vector<int>{n, t2, t1}));
    int m = win_add(0, 0, 50, 50, 0, 0);
    EXPECT_EQ(order(), (std::vector<int>{n, m, t2, t1}));
    win_show(n);
    EXPECT_EQ(order(), (std::vector<int>{m, n, t2, t1}));
    int keep = win_add(0, 0, 50, 50, 0, WINDOW_DONT_MOVE_TOP);
    win_show(keep);
    EXPECT_EQ(order(), (std::vector<int>{m, n, keep, t2, t1}));
}

TEST_F(Windows, TopWindowCountsHiddenOnes) {
    int a = win_add(100, 100, 50, 50, 0, 0);
    int b = win_add(120, 120, 50, 50, 0, WINDOW_HIDDEN);
    EXPECT_EQ(win_get_top_win(130, 130), b);
    EXPECT_EQ(win_get_top_win(105, 105), a);
    EXPECT_EQ(win_get_top_win(5, 5), 0);
}

TEST_F(Windows, ColourCodesAndFills) {
    int a = win_add(0, 0, 40, 20, 0x104, 0); // scheme colour 3
    EXPECT_EQ(PYX_find(a)->color, colorTable[0x5294]);
    EXPECT_EQ(win_get_buf(a)[0], colorTable[0x5294]);
    int b = win_add(0, 0, 40, 20, COLOR_WINDOW_DEFAULT, 0); // no texture: scheme 0
    EXPECT_EQ(win_get_buf(b)[799], colorTable[0x294A]);
    win_fill(a, 2, 3, 4, 5, 9);
    unsigned char* buf = win_get_buf(a);
    EXPECT_EQ(buf[3 * 40 + 2], 9);
    EXPECT_EQ(buf[7 * 40 + 5], 9);
    EXPECT_EQ(buf[8 * 40 + 5], colorTable[0x5294]);
    win_fill(a, 0, 0, 40, 20, 0x10000 | 9); // text flags: not a fill colour
    EXPECT_EQ(buf[0], colorTable[0x5294]);
    win_fill(a, 30, 15, 100, 100, 11); // clipped to the window
    EXPECT_EQ(buf[19 * 40 + 39], 11);
    EXPECT_EQ(PYX_resolve_color(0x1000106), 0x1000000 | colorTable[0x7C00]);
}

TEST_F(Windows, PrintFitsTruncatesAndSeparates) {
    // box_font: 5 pixels and 1 of spacing a character, 7 high.
    int a = win_add(0, 0, 40, 30, 0, 0);
    unsigned char* buf = win_get_buf(a);
    win_print(a, "ABCDEFGH", 0, 0, 0, 5); // 48 pixels: too wide
    for (int i = 0; i < 40 * 30; i++) ASSERT_EQ(buf[i], 0);
    win_print(a, "ABCDEFGH", 0, 0, 0, 5 | TEXT_TRUNCATE); // cut to whole characters
    EXPECT_EQ(buf[0], 5);
    EXPECT_EQ(buf[6 * 40 + 34], 5); // the sixth character's right edge
    EXPECT_EQ(buf[6 * 40 + 36], 0); // no seventh
    win_print(a, "A", 0, 0, 24, 6); // 24 + 7 > 30
    EXPECT_EQ(buf[24 * 40], 0);
    win_print(a, "A", 0, 0, 23, 6 | TEXT_SHADOW); // the shadow would need row 30
    EXPECT_EQ(buf[23 * 40], 0);
    win_print(a, "A", 0, 0, 22, 6 | TEXT_SHADOW);
    EXPECT_EQ(buf[22 * 40], 6);

    int b = win_add(0, 0, 120, 30, 0, 0);
    unsigned char* bb = win_get_buf(b);
    const char* lines[] = {"", ""};
    win_text(b, lines, 1, 0, 0, 0, 5); // no width: nothing
    for (int i = 0; i < 120 * 30; i++) ASSERT_EQ(bb[i], 0);
    win_text(b, lines, 2, 100, 10, 0, 5);
    EXPECT_EQ(bb[3 * 120 + 10], colorTable[0x2108]); // row 0 + 7 / 2, scheme colour 2
    EXPECT_EQ(bb[4 * 120 + 10], colorTable[0x3DEF]); // the row below, scheme colour 1
    EXPECT_EQ(bb[4 * 120 + 108], colorTable[0x3DEF]);
    EXPECT_EQ(bb[4 * 120 + 109], 0);                  // a line stops one short of its end
    EXPECT_EQ(bb[10 * 120 + 10], colorTable[0x2108]); // the second line, 7 rows lower
}

TEST_F(Windows, PrintRefreshesOnlyWhenAsked) {
    win_set_bk_color(2);
    int a = win_add(100, 100, 60, 20, 4, 0);
    win_draw(a);
    win_print(a, "AB", 0, 2, 2, 9);
    EXPECT_EQ(pixel(102, 102), 4);
    win_print(a, "AB", 0, 2, 2, 9 | TEXT_REFRESH_WINDOW);
    EXPECT_EQ(pixel(102, 102), 9);
}

TEST_F(Windows, LinesBoxesAndTheFrame) {
    int a = win_add(0, 0, 30, 30, 0, 0);
    unsigned char* buf = win_get_buf(a);
    win_box(a, 20, 20, 10, 10, 7); // corners given the wrong way round
    EXPECT_EQ(buf[10 * 30 + 10], 7);
    EXPECT_EQ(buf[20 * 30 + 20], 7);
    win_line(a, 0, 29, 29, 0, 8);
    EXPECT_EQ(buf[29 * 30], 8);
    win_line(a, 0, 0, 30, 0, 9); // an end outside the window: nothing
    EXPECT_EQ(buf[1], 0);
    win_shaded_box(a, 1, 1, 5, 5, 0x102, 0x103);
    EXPECT_EQ(buf[1 * 30 + 1], colorTable[0x3DEF]);
    EXPECT_EQ(buf[5 * 30 + 5], colorTable[0x2108]);

    int f = win_add(0, 0, 40, 40, 10, 0);
    win_border(f);
    unsigned char* fb = win_get_buf(f);
    EXPECT_EQ(fb[0], colorTable[0]);
    EXPECT_EQ(fb[1 * 40 + 1], colorTable[0x3DEF]);            // raised: light top left
    EXPECT_EQ(fb[38 * 40 + 38], colorTable[0x2108]);          // dark bottom right
    EXPECT_EQ(fb[5 * 40 + 5], colorTable[0x2108]);            // sunken inner bevel
    EXPECT_EQ(fb[3 * 40 + 20], intensityColorTable[10][147]); // lightened band
    EXPECT_EQ(fb[20 * 40 + 20], 10);                          // the inside untouched
    int tiny = win_add(0, 0, 8, 8, 10, 0);
    win_border(tiny); // too small for the frame
    for (int i = 0; i < 64; i++) EXPECT_EQ(win_get_buf(tiny)[i], 10);
}

TEST_F(Windows, TextureDescriptionAndImage) {
    std::vector<uint8_t> px = {10, 20, 30, 40, 50, 60};
    write_file(dir / "t.lbm", pbm(3, 2, px, false));
    write_file(dir / "t.txt", "t.lbm\r\n100 0 0\n0 100 0\n\n0 0 100\n250 -5 50\n7\n");
    win_texture("t.txt");
    ASSERT_NE(PYX_texture, nullptr);
    EXPECT_EQ(PYX_texture[0] | PYX_texture[1] << 8, 3);
    EXPECT_EQ(PYX_texture[2] | PYX_texture[3] << 8, 2);
    EXPECT_EQ(PYX_texture[4 + 4], colorTable[(50 >> 3) * 0x421]); // grey 50 mapped
    EXPECT_EQ(PYX_wcolor[0], 0x7C00);
    EXPECT_EQ(PYX_wcolor[1], 0x03E0);
    EXPECT_EQ(PYX_wcolor[2], 0x2108); // an empty line keeps the colour
    EXPECT_EQ(PYX_wcolor[3], 0x001F);
    EXPECT_EQ(PYX_wcolor[4], (31 << 10) | (15)); // clamped to 0 and 100
    EXPECT_EQ(PYX_wcolor[5], 0x7C00);            // "7": not three numbers

    // A window on the texture starts at its offsets.
    int a = win_add(0, 0, 6, 4, COLOR_WINDOW_DEFAULT, 0);
    win_window* w = PYX_find(a);
    EXPECT_EQ(w->color, COLOR_WINDOW_DEFAULT);
    EXPECT_EQ(w->tx % 2, 0);
    EXPECT_EQ(w->buf[0], PYX_texture[4 + (w->ty % 2) * 3 + (w->tx % 3)]);

    // The byte-run coded image decodes to the same pixels.
    std::vector<uint8_t> big(size_t(70) * 5);
    for (size_t i = 0; i < big.size(); i++) big[i] = uint8_t(i < 200 ? 90 : i % 7 * 8);
    write_file(dir / "s.lbm", pbm(70, 5, big, false));
    write_file(dir / "r.lbm", pbm(70, 5, big, true));
    unsigned char* s = load_texture("s.lbm");
    unsigned char* r = load_texture("r.lbm");
    ASSERT_TRUE(s && r);
    EXPECT_EQ(std::memcmp(s, r, 4 + big.size()), 0);
    mem_free(s);
    mem_free(r);

    win_no_texture();
    EXPECT_EQ(PYX_texture, nullptr);
    EXPECT_EQ(PYX_wcolor[0], 0x294A);
    win_texture("missing.txt"); // nothing changes
    EXPECT_EQ(PYX_wcolor[0], 0x294A);
}

TEST_F(Windows, BrokenTextureImagesAreRefused) {
    std::string good = pbm(4, 4, std::vector<uint8_t>(16, 200), false);
    write_file(dir / "empty.lbm", "");
    write_file(dir / "cut.lbm", good.substr(0, good.find("CMAP") + 100)); // palette cut short
    std::string zero = good;
    zero[zero.find("BMHD") + 8] = 0, zero[zero.find("BMHD") + 9] = 0; // width 0
    write_file(dir / "zero.lbm", zero);
    std::string huge = good;
    huge[huge.find("BMHD") + 8] = char(0xFF), huge[huge.find("BMHD") + 10] = char(0xFF);
    write_file(dir / "huge.lbm", huge); // 65280 x 65284 pixels from a short file
    for (const char* name : {"empty.lbm", "cut.lbm", "zero.lbm", "huge.lbm", "none.lbm"})
        EXPECT_EQ(load_texture(name), nullptr) << name;
    // A body that ends early leaves the rest of the image in colour 0.
    write_file(dir / "short.lbm", good.substr(0, good.size() - 6));
    unsigned char* t = load_texture("short.lbm");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t[4 + 9], colorTable[(200 >> 3) * 0x421]);
    EXPECT_EQ(t[4 + 12], colorTable[0]);
    mem_free(t);
}

TEST_F(Windows, ColourFileHooksUseTheArchiveStreams) {
    write_file(dir / "pal.bin", "abc");
    intptr_t h = colorOpen("pal.bin", COLOR_OPEN_BINARY_READ);
    ASSERT_NE(h, -1);
    char buf[8] = {};
    EXPECT_EQ(colorRead(h, buf, 8), 3);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(colorClose(h), 0);
    EXPECT_EQ(colorOpen("nothing.pal", COLOR_OPEN_BINARY_READ), -1);
    h = colorOpen("new.txt", 0x01 | 0x100); // "wt": a plain file in the patch folder
    ASSERT_NE(h, -1);
    EXPECT_EQ(colorClose(h), 0);
    EXPECT_TRUE(fs::exists(dir / "new.txt"));
}

TEST_F(Windows, SystemErrorGoesToTheTranscript) {
    fs::path t = dir / "transcript.txt";
    setenv("QV_TRANSCRIPT", t.c_str(), 1);
    EXPECT_EQ(PYXSystemError("Not enough memory"), 1);
    unsetenv("QV_TRANSCRIPT");
    std::ifstream in(t);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "box \"Error\" \"Not enough memory\" -> ok");
}

TEST_F(Windows, PauseBoxComesAndGoes) {
    static rect box;
    static std::vector<uint8_t> pixels;
    register_pause(0x119, [] {
        int id = default_pause_window();
        win_get_rect(id, &box);
        win_window* w = PYX_find(id);
        pixels.assign(w->buf, w->buf + w->width * w->height);
        return id;
    });
    win_set_bk_color(1);
    script("key Alt+P\nwait 3\nkey Esc\nkey A\nkey B\n");
    int codes[2];
    for (int& c : codes)
        while ((c = get_input()) == -1) {
        }
    // Neither the pause key nor the Esc that ended it reached the caller.
    EXPECT_EQ(codes[0], 'a');
    EXPECT_EQ(codes[1], 'b');
    EXPECT_EQ(PYX_window_count(), 1);
    int th = 7, tw = 6 * 6; // "Paused" in box_font
    EXPECT_EQ(box.lrx - box.ulx + 1, tw + 32);
    EXPECT_EQ(box.lry - box.uly + 1, 3 * th + 16);
    EXPECT_EQ(box.ulx, (640 - (tw + 32)) / 2);
    EXPECT_EQ(pixels[0], colorTable[0]);                             // the frame
    EXPECT_EQ(pixels[8 * size_t(tw + 32) + 16], colorTable[0x7C00]); // "Paused" in red
    EXPECT_EQ(pixel(box.ulx, box.uly), 1);                           // gone from the screen
}

TEST_F(Windows, TheScanStopsAtTheWindowUnderTheMouseOrAModalOne) {
    MouseFeed feed;
    int low = win_add(100, 100, 200, 200, 0, 0);
    int high = win_add(150, 150, 200, 200, 0, WINDOW_NO_CLICK_RAISE);
    int modal = win_add(500, 10, 50, 50, 0, WINDOW_MODAL);
    mouse_show();
    mouse_set_position(120, 120); // on low only
    auto click = [&] {
        feed.push(0, 0, 1);
        feed.push(0, 0, 0);
        EXPECT_EQ(get_input(), -2);
        EXPECT_EQ(get_input(), -2);
    };
    click(); // the modal window ends the scan before low is reached
    EXPECT_EQ(PYX_window_slot(1)->id, low);
    win_delete(modal);
    click();
    EXPECT_EQ(PYX_window_slot(2)->id, low); // raised by the left press
    mouse_set_position(340, 340);           // on high only, which a click does not raise
    click();
    EXPECT_EQ(PYX_window_slot(1)->id, high);
}

} // namespace
