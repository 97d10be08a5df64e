// Compositing: stacks of windows built, changed, moved and dragged on the
// headless screen, each step compared pixel for pixel with a plain
// reference compositor; the cursor never reaches a window buffer, and its
// composed image always holds exactly what lies beneath it.
#include "tests/pyx/wm_fixture.h"

#include <functional>

namespace {

using namespace wmtest;

void place_cursor(int x, int y) {
    mouse_hide();
    mouse_set_position(x, y);
    mouse_show();
}

struct Scenario {
    const char* name;
    bool buffered;
    std::function<void(std::vector<std::function<void()>>&)> build;
};

void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

// A screen blit that counts every copy onto the shown cursor: the cursor
// must never be overdrawn (only its own blit may touch it).
int g_cursor_overdrawn = 0;
void watching_blit(unsigned char* src, int pitch, int srch, int sx, int sy, int w, int h, int dx,
                   int dy) {
    rect m, d = {dx, dy, dx + w - 1, dy + h - 1};
    mouse_get_rect(&m);
    if (!mouse_hidden() && rect_overlap(&m, &d)) g_cursor_overdrawn++;
    PYX95_ShowRect(src, pitch, srch, sx, sy, w, h, dx, dy);
}

class Compose : public WmTest, public ::testing::WithParamInterface<Scenario> {
protected:
    static constexpr int kBk = 3;

    void SetUp() override {
        WmTest::SetUp();
        g_cursor_overdrawn = 0;
        scr_blit = watching_blit; // the cursor keeps PYX95_ShowRect
        ASSERT_EQ(mouse_set_shape(test_cursor(), 7, 9, 7, 1, 1, 0), 0);
        win_set_bk_color(kBk);
        place_cursor(300, 200);
    }

    // The screen equals the reference; no window holds a cursor pixel; the
    // cursor's composed image is the reference beneath it plus the cursor.
    void check(const char* step) {
        SCOPED_TRACE(step);
        bool buffered = GetParam().buffered;
        std::vector<uint8_t> want = reference(kBk, buffered);
        ASSERT_EQ(first_difference(screen(), want), "");
        ASSERT_EQ(g_cursor_overdrawn, 0);
        for (int slot = 1; win_window* w = PYX_window_slot(slot); slot++)
            for (int i = 0; i < w->width * w->height; i++)
                ASSERT_TRUE(w->buf[i] != 250 && w->buf[i] != 251) << "window " << w->id;
        if (mouse_hidden()) return;
        std::vector<uint8_t> under = reference(kBk, buffered, false);
        unsigned char* img;
        int cw, ch, pitch, hx, hy, trans;
        mouse_get_shape(&img, &cw, &ch, &pitch, &hx, &hy, &trans);
        rect r;
        mouse_get_rect(&r);
        const unsigned char* mb = PYX_mouse_buf();
        for (int y = 0; y < ch; y++)
            for (int x = 0; x < cw; x++) {
                int sx = r.ulx + x, sy = r.uly + y;
                if (sx < 0 || sy < 0 || sx >= W || sy >= H) continue;
                uint8_t p = img[y * pitch + x];
                uint8_t expect = p != trans ? p : under[size_t(sy) * W + size_t(sx)];
                ASSERT_EQ(mb[y * cw + x], expect) << "cursor pixel " << x << "," << y;
            }
    }
};

int add(int x, int y, int w, int h, int flags, int seed) {
    int id = win_add(x, y, w, h, 0, flags);
    EXPECT_NE(id, -1);
    paint_pattern(id, seed);
    return id;
}

// Opens holes of colour 0 in a window: every other 8 x 8 cell.
void punch_holes(int id) {
    win_window* w = PYX_find(id);
    for (int y = 0; y < w->height; y++)
        for (int x = 0; x < w->width; x++)
            if (((x / 8) + (y / 8)) % 2 == 0) w->buf[size_t(y) * size_t(w->width) + size_t(x)] = 0;
}

void write_texture() {
    std::vector<uint8_t> px(size_t(37) * 23);
    for (size_t i = 0; i < px.size(); i++) px[i] = uint8_t(40 + (i * 7) % 160);
    write_file("wood.lbm", pbm(37, 23, px, true));
    write_file("scheme.txt", "wood.lbm\n50 50 50\n80 80 80\n20 20 20\n60 60 60\n100 100 0\n"
                             "100 0 0\n");
    win_texture("scheme.txt");
    ASSERT_NE(PYX_texture, nullptr);
}

const Scenario kScenarios[] = {
    {"overlapping", false,
     [](auto& steps) {
         static int a, b, c, d;
         steps.push_back([] {
             a = add(100, 80, 300, 200, 0, 1);
             b = add(250, 150, 260, 180, 0, 2);
             c = add(280, 170, 60, 60, 0, 3);
             d = add(20, 300, 400, 120, WINDOW_DONT_MOVE_TOP, 4);
             for (int id : {a, b, c, d}) win_draw(id);
         });
         steps.push_back([] { win_show(a); }); // raised over b and c
         steps.push_back([] {
             win_fill(b, 10, 10, 200, 150, 99); // redrawn under a
             win_draw(b);
         });
         steps.push_back([] {
             win_fill(a, 150, 60, 150, 140, 77);
             rect r = {150, 60, 299, 199};
             win_draw_rect(a, &r); // only that part is refreshed
         });
         steps.push_back([] { win_draw(a); });
         steps.push_back([] { win_show(d); }); // keeps its slot
         steps.push_back([] { win_delete(a); });
         steps.push_back([] { place_cursor(290, 180); });
         steps.push_back([] { win_move(c, 295, 175); }); // moved under the cursor
     }},
    {"hidden", false,
     [](auto& steps) {
         static int a, b, c;
         steps.push_back([] {
             a = add(50, 50, 400, 300, 0, 5);
             b = add(200, 120, 200, 200, WINDOW_DONT_MOVE_TOP, 6);
             c = add(260, 160, 150, 100, 0, 7);
             for (int id : {a, b, c}) win_draw(id);
         });
         steps.push_back([] { win_hide(b); });
         steps.push_back([] { win_hide(c); });
         steps.push_back([] { win_show(b); }); // back in its own slot, repainted
         steps.push_back([] { win_show(c); });
         steps.push_back([] {
             int h = add(290, 190, 50, 50, WINDOW_HIDDEN, 8);
             win_draw(h); // a hidden window draws nothing
         });
         steps.push_back([] { win_delete(c); });
         steps.push_back([] { mouse_hide(); });
         steps.push_back([] { win_hide(a); });
     }},
    {"move_on_top", false,
     [](auto& steps) {
         static int t, u, n1, n2;
         steps.push_back([] {
             t = add(200, 150, 200, 150, WINDOW_MOVE_ON_TOP, 9);
             u = add(260, 120, 100, 100, WINDOW_MOVE_ON_TOP, 10);
             n1 = add(150, 100, 300, 250, 0, 11); // lands below t and u
             n2 = add(180, 200, 200, 200, 0, 12);
             for (int id : {t, u, n1, n2}) win_draw(id);
         });
         steps.push_back([] { win_show(n1); }); // cannot pass the on-top windows
         steps.push_back([] { win_move(n2, 240, 160); });
         steps.push_back([] { win_show(t); }); // above u now
         steps.push_back([] {
             win_window* top = PYX_window_slot(PYX_window_count() - 1);
             EXPECT_EQ(top->id, t);
         });
     }},
    {"transparent_over_textured", true,
     [](auto& steps) {
         static int base, glass, cover;
         steps.push_back([] {
             win_buffering(1);
             write_texture();
             base = win_add(60, 60, 420, 300, COLOR_WINDOW_DEFAULT, 0);
             win_border(base);
             glass = add(200, 140, 200, 160, WINDOW_TRANSPARENT, 13);
             punch_holes(glass);
             cover = add(350, 250, 120, 100, 0, 14);
             for (int id : {base, glass, cover}) win_draw(id);
         });
         steps.push_back([] {
             win_fill(base, 100, 60, 300, 200, 120); // seen through the holes
             win_draw(base);
         });
         steps.push_back([] { win_move(glass, 230, 150); });
         steps.push_back([] { place_cursor(250, 170); });
         steps.push_back([] { win_draw(glass); }); // under the cursor too
         steps.push_back([] { win_show(base); });  // the glass now lies beneath
         steps.push_back([] { win_show(glass); });
         steps.push_back([] { win_hide(cover); });
     }},
    {"transparent_unbuffered", false,
     [](auto& steps) {
         static int base, glass;
         steps.push_back([] {
             base = add(60, 60, 400, 300, 0, 15);
             glass = add(200, 140, 200, 160, WINDOW_TRANSPARENT, 16);
             punch_holes(glass); // drawn opaque: buffered mode is off
             for (int id : {base, glass}) win_draw(id);
         });
         steps.push_back([] { win_move(glass, 10, 10); });
     }},
    {"partly_off_screen_moves", false,
     [](auto& steps) {
         static int a, b, x4;
         steps.push_back([] {
             a = add(100, 100, 200, 150, 0, 17);
             b = add(300, 200, 250, 200, 0, 18);
             x4 = add(5, 5, 64, 64, WINDOW_ALIGN_X4, 19);
             for (int id : {a, b, x4}) win_draw(id);
         });
         steps.push_back([] { win_move(a, -80, -40); }); // clamped to the corner
         steps.push_back([] { win_move(b, 600, 400); }); // clamped to the other
         steps.push_back([] { win_move(a, 500, -10); });
         steps.push_back([] { win_move(x4, 601, 30); });
         steps.push_back([] {
             rect r;
             win_get_rect(x4, &r);
             EXPECT_EQ(r.ulx, 576); // 640 - 64, a multiple of 4
         });
         steps.push_back([] { place_cursor(0, 0); }); // partly off the screen
         steps.push_back([] { win_move(a, 0, 0); });  // under the cursor
         steps.push_back([] { place_cursor(639, 479); });
         steps.push_back([] { win_move(b, 600, 400); });
     }},
    {"drag_across_an_edge", false,
     [](auto& steps) {
         static int a, b;
         steps.push_back([] {
             a = add(100, 100, 200, 150, WINDOW_DRAGGABLE, 20);
             b = add(150, 180, 200, 150, 0, 21);
             for (int id : {a, b}) win_draw(id);
             place_cursor(120, 110); // on a, outside b
         });
         steps.push_back([] {
             MouseFeed feed;
             feed.push(0, 0, 1); // press: raises a and starts the drag
             for (int i = 0; i < 10; i++) feed.push(-30, 7, 1); // across the left edge
             for (int i = 0; i < 10; i++) feed.push(15, 40, 1); // and the bottom one
             feed.push(3, 0, 1);
             feed.push(0, 0, 0); // release
             EXPECT_EQ(get_input(), -2);
             EXPECT_TRUE(feed.empty());
             rect r;
             win_get_rect(a, &r);
             EXPECT_EQ(r.lry, 479); // held at the bottom edge
             EXPECT_EQ(PYX_window_slot(PYX_window_count() - 1)->id, a);
         });
         steps.push_back([] { place_cursor(250, 470); });
         steps.push_back([] {
             MouseFeed feed;
             feed.push(0, 0, 0);
             feed.push(0, 0, 2); // a right press also drags
             for (int i = 0; i < 16; i++) feed.push(90, -30, 2);
             feed.push(0, 0, 0);
             get_input();
             get_input();
             rect r;
             win_get_rect(a, &r);
             EXPECT_EQ(r.lrx, 639);
             EXPECT_EQ(r.uly, 0);
         });
     }},
};

TEST_P(Compose, EveryStepMatchesTheReference) {
    std::vector<std::function<void()>> steps;
    GetParam().build(steps);
    check("start");
    for (size_t i = 0; i < steps.size(); i++) {
        steps[i]();
        check(("step " + std::to_string(i)).c_str());
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Stacks, Compose, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

// A scripted run of the real (headless) mouse over a stack: after every
// poll the screen and the cursor's composed image match the reference.
class CursorRun : public WmTest {};

TEST_F(CursorRun, SaveUnderFollowsEveryMove) {
    ASSERT_EQ(mouse_set_shape(test_cursor(), 7, 9, 7, 1, 1, 0), 0);
    win_set_bk_color(5);
    int a = win_add(100, 100, 300, 200, 0, 0), b = win_add(250, 180, 200, 200, 0, 0);
    paint_pattern(a, 1);
    paint_pattern(b, 2);
    win_draw(a);
    win_draw(b);
    mouse_show();
    script("move 101 101\nmove 102 101\nmove 249 179\nmove 250 180\nmove 251 181\n"
           "move 0 0\nmove 1 0\nmove 639 479\nmove 638 478\nmove 400 300\nmove 300 150\n"
           "click 310 160\nmove 0 240\n");
    for (int poll = 0; poll < 16; poll++) {
        SCOPED_TRACE("poll " + std::to_string(poll));
        get_input();
        ASSERT_EQ(first_difference(screen(), reference(5, false)), "");
        std::vector<uint8_t> under = reference(5, false, false);
        rect r;
        mouse_get_rect(&r);
        const unsigned char* img = test_cursor();
        for (int y = 0; y < 9; y++)
            for (int x = 0; x < 7; x++) {
                int sx = r.ulx + x, sy = r.uly + y;
                if (sx < 0 || sy < 0 || sx >= W || sy >= H) continue;
                uint8_t p = img[y * 7 + x];
                ASSERT_EQ(PYX_mouse_buf()[y * 7 + x], p ? p : under[size_t(sy) * W + size_t(sx)]);
            }
    }
    int x, y;
    mouse_get_position(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 240);
    // The click raised a over b.
    EXPECT_EQ(PYX_window_slot(2)->id, a);
}

} // namespace
