// The installer's look on the headless screen: intensity levels of the
// factors, shaded lines, boxes and bevels (what they touch, once each, cut
// at the buffer's edges), dimmed panel windows and translucent buttons; and
// the cursor: the built-in arrow pixel for pixel, a cursor picture and its
// hot spot, and the fall-back for pictures that are missing or damaged.
#include "tests/pcx/pcx_fixture.h"
#include "tests/toolkit/toolkit_fixture.h"

#include "install/instutil.h"
#include "install/mousemgr.h"
#include "install/settings.h"
#include "lib/pyx/button.h"
#include "lib/pyx/mouse.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace tktest;

namespace {

// Expected values go through the same table the drawing code uses, so the tests don't depend on
// particular palette indices. A pixel that is shaded twice is written as two nested calls.
uint8_t shade(uint8_t p, int level) {
    return intensityColorTable[p][level];
}

TEST(Translucent, IntensityLevelsOfTheFactors) {
    const struct {
        float f;
        int level;
    } table[] = {{0.5f, 64},
                 {0.6f, 76},
                 {0.65f, 83},
                 {0.8f, 102},
                 {1.3f, 166},
                 {1.0f, 128},
                 {0.0f, 0},
                 {1.99f, 254},
                 // held to the table's rows
                 {2.0f, 255},
                 {50.0f, 255},
                 {-0.5f, 0},
                 {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& t : table) EXPECT_EQ(intensityLevel(t.f), t.level) << t.f;
}

class Drawing : public ToolkitTest {
protected:
    // A buffer of one grey that every factor below 1 darkens.
    uint8_t grey = 0;
    // The two checks guard the tests below: if darkening or lightening gave back the same index, a
    // touched pixel could not be told from an untouched one. They need the tables, so the base
    // SetUp comes first.
    void SetUp() override {
        ToolkitTest::SetUp();
        grey = colorTable[(20 << 10) | (20 << 5) | 20];
        ASSERT_NE(shade(grey, 64), grey);
        ASSERT_NE(shade(grey, 166), grey);
    }
    // Exactly w * h bytes with no spare room, so a write past the end leaves the allocation.
    std::vector<uint8_t> block(int w, int h) const {
        return std::vector<uint8_t>(size_t(w) * size_t(h), grey);
    }
};

// The 16 x 16 buffer holds every index once. A border of 8 covers the whole square with outlines,
// so the factor 1.0 is tried on every index by both functions.
TEST_F(Drawing, FactorOneLeavesEveryPixelAndOtherFactorsShadeThroughTheTable) {
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; i++) all[size_t(i)] = uint8_t(i);
    std::vector<uint8_t> copy = all;
    dimBuffer(copy.data(), 16, 16, 16, 1.0f);
    bevelBox(copy.data(), 16, 16, 0, 0, 16, 16, 8, 1.0f, 1.0f);
    EXPECT_EQ(copy, all);
    dimBuffer(all.data(), 16, 16, 16, 0.6f);
    for (int i = 0; i < 256; i++) EXPECT_EQ(all[size_t(i)], shade(uint8_t(i), 76));
}

TEST_F(Drawing, BevelBoxTouchesItsNestedOutlinesOnly) {
    const int W = 24, H = 14;
    auto buf = block(W, H);
    bevelBox(buf.data(), W, H, 2, 2, 20, 10, 3, 0.5f, 1.3f);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            // Outline k of the 20 x 10 area at (2, 2): 20x10, 18x8, 16x6.
            int ring = -1;
            for (int k = 0; k < 3; k++) {
                // Outline k is inset by k on each side. For k = 2 it runs from (4, 4) to (19, 9),
                // which is 16 x 6.
                int x0 = 2 + k, y0 = 2 + k, x1 = 2 + 20 - 1 - k, y1 = 2 + 10 - 1 - k;
                bool inside = x >= x0 && x <= x1 && y >= y0 && y <= y1;
                bool edge = inside && (x == x0 || x == x1 || y == y0 || y == y1);
                if (edge) ring = k;
            }
            uint8_t got = buf[size_t(y * W + x)];
            // This covers the pixels around the box and also its middle, which the bevel must
            // leave alone.
            if (ring == -1) {
                EXPECT_EQ(got, grey) << "untouched at " << x << "," << y;
                continue;
            }
            int k = ring, x0 = 2 + k, y0 = 2 + k, x1 = 21 - k, y1 = 11 - k;
            // Top and left darken, bottom and right lighten; corners twice.
            uint8_t want = grey;
            // The sides are applied in the order top, bottom, left, right, and a corner takes two
            // of them: (2, 2) is darkened twice, (21, 2) is darkened and then lightened. Each step
            // is a table lookup on the last result, so another order may give a different index.
            if (y == y0) want = shade(want, 64);
            if (y == y1) want = shade(want, 166);
            if (x == x0) want = shade(want, 64);
            if (x == x1) want = shade(want, 166);
            EXPECT_EQ(got, want) << "ring " << k << " at " << x << "," << y;
        }
    // No room left: a border of 6 on a 10-high box draws five outlines.
    auto a = block(W, H), b = block(W, H);
    // Outline k is 10 - 2k high: the fifth (k = 4) is 2 high and a sixth would have no height, so
    // borders 6 and 5 must give the same picture.
    bevelBox(a.data(), W, H, 2, 2, 20, 10, 6, 0.5f, 1.3f);
    bevelBox(b.data(), W, H, 2, 2, 20, 10, 5, 0.5f, 1.3f);
    EXPECT_EQ(a, b);
    // The buffers are already equal, so any pixel these two calls drew in one of them would show
    // up below.
    bevelBox(a.data(), W, H, 2, 2, 20, 10, 0, 0.5f, 1.3f);
    bevelBox(a.data(), W, H, 2, 2, 0, 10, 3, 0.5f, 1.3f);
    EXPECT_EQ(a, b) << "border 0 and width 0 draw nothing";
}

TEST_F(Drawing, LinesShadeEachPixelOnceBothEndsIncluded) {
    const int W = 40, H = 30;
    auto buf = block(W, H);
    // A line whose ends coincide is still one pixel, not none and not the same pixel twice.
    drawTranslucentLine(buf.data(), W, H, 5, 5, 5, 5, 0.5f);
    for (int i = 0; i < W * H; i++)
        EXPECT_EQ(buf[size_t(i)], i == 5 * W + 5 ? shade(grey, 64) : grey) << i;

    // Lines in all eight directions, shallow and steep.
    const int ends[][4] = {{3, 4, 30, 11},  {30, 11, 3, 4},  {3, 25, 12, 2}, {12, 2, 3, 25},
                           {20, 3, 20, 27}, {35, 15, 2, 15}, {4, 4, 24, 24}, {24, 4, 4, 24}};
    // Each run starts from a fresh buffer, so an index that is neither grey nor shaded once means
    // a pixel was visited twice. From (3, 4) to (30, 11) the long axis has 27 steps, which makes
    // 28 pixels.
    for (const auto& e : ends) {
        buf = block(W, H);
        drawTranslucentLine(buf.data(), W, H, e[0], e[1], e[2], e[3], 0.5f);
        int dx = std::abs(e[2] - e[0]), dy = std::abs(e[3] - e[1]), count = 0;
        for (int i = 0; i < W * H; i++) {
            ASSERT_TRUE(buf[size_t(i)] == grey || buf[size_t(i)] == shade(grey, 64))
                << "a pixel shaded twice";
            count += buf[size_t(i)] != grey;
        }
        EXPECT_EQ(count, std::max(dx, dy) + 1) << "one pixel per step of the long axis";
        EXPECT_NE(buf[size_t(e[1] * W + e[0])], grey);
        EXPECT_NE(buf[size_t(e[3] * W + e[2])], grey);
    }
}

TEST_F(Drawing, BoxesAndLinesAreCutAtTheBuffersEdges) {
    // Exactly sized buffers: the sanitizer sees any write past them.
    const int W = 16, H = 8;
    auto buf = block(W, H);
    // This box runs from (-5, -3) to (34, 16), so all four of its sides lie outside the buffer and
    // nothing inside it changes.
    drawTranslucentBox(buf.data(), W, H, -5, -3, 40, 20, 0.5f, 1.3f);
    bevelBox(buf.data(), W, H, 10, 4, 50, 50, 4, 0.5f, 1.3f);
    drawTranslucentLine(buf.data(), W, H, -100, -50, 200, 90, 0.5f);
    // The ends are 4,000,000,000 apart, more than a 32-bit int can hold, so the length cannot be
    // worked out in int. Walking every step from the far end would also be very slow.
    drawTranslucentLine(buf.data(), W, H, -2000000000, 3, 2000000000, 3, 0.5f);
    drawTranslucentLine(buf.data(), W, H, 3, 2000000000, 3, -2000000000, 0.5f);
    // The far edge, 2147483000 + 2000, is beyond the largest 32-bit int. Wrapped round to a
    // negative number, it could make the box seem to reach the buffer.
    drawTranslucentBox(buf.data(), W, H, 2147483000, 2147483000, 2000, 2000, 0.5f, 1.3f);
    // The box, the bevel and the slanted line all miss (3, 3), so only the long row and the long
    // column darken it.
    EXPECT_EQ(buf[size_t(3 * W + 3)], shade(shade(grey, 64), 64))
        << "the long row and column pass through (3, 3) once each";
}

// The screen behind a panel: a pattern of indices on a full-screen window.
class Panels : public Drawing {
protected:
    // The window starts at (0, 0), so buffer and screen coordinates agree. The pattern changes
    // with both x and y, which makes a copy taken from a wrong offset visible.
    void SetUp() override {
        Drawing::SetUp();
        createWindow("Back", 0, 0, 640, 480, colorTable[0], 0);
        selectWindow("Back");
        unsigned char* b = windowGetBuffer();
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++) b[y * 640 + x] = uint8_t((x / 3 + y * 7) & 0xFF);
    }
    // Recomputes the pattern instead of reading the buffer, so a test can draw over the window and
    // still know what was there.
    static uint8_t back(int x, int y) { return uint8_t((x / 3 + y * 7) & 0xFF); }
};

TEST_F(Panels, ADimmedWindowShowsTheScreenBehindItDarkenedAndFramed) {
    EXPECT_EQ(createDimmedWindow(nullptr, 0, 0, 10, 10, 0.6f, 4), 0);
    ASSERT_EQ(createDimmedWindow("installpanel", 92, 40, 460, 300, 0.6f, 4), 1);
    // The current window is the source of the copied background, so creating a panel must not
    // change it.
    EXPECT_EQ(windowGetID(), 0) << "the previous window stays current";
    int slot = 1;
    ASSERT_STREQ(windows[slot].name, "installpanel");
    // Takes screen coordinates: the panel stands at (92, 40), so its pixel (10, 10) shows screen
    // pixel (102, 50). Factor 0.6 is level 76.
    auto dim = [](int x, int y) { return shade(back(x, y), 76); };
    EXPECT_EQ(at(slot, 10, 10), dim(102, 50));
    // Column 3 is expected to be plain dimmed background although 4 was passed for the frame, so
    // that argument is not simply the number of shaded columns.
    EXPECT_EQ(at(slot, 3, 150), dim(95, 190)) << "inside the frame";
    // The frame is shaded on top of the dimmed pixel, level 166 on the top and left and 102 on the
    // bottom and right, which makes the panel look raised.
    EXPECT_EQ(at(slot, 1, 150), shade(dim(93, 190), 166)) << "left edge lightened";
    EXPECT_EQ(at(slot, 458, 150), shade(dim(550, 190), 102)) << "right edge darkened";
    EXPECT_EQ(at(slot, 0, 0), shade(shade(dim(92, 40), 166), 166)) << "corner: top, then left";
    EXPECT_EQ(at(slot, 459, 299), shade(shade(dim(551, 339), 102), 102));
    EXPECT_EQ(at(slot, 459, 0), shade(shade(dim(551, 40), 166), 102)) << "top, then right";

    // Over a current window that is not at the screen's corner, partly past
    // it: what lies behind, and black where the window does not reach.
    createWindow("Side", 100, 100, 200, 200, colorTable[0], 0);
    selectWindow("Side");
    unsigned char* s = windowGetBuffer();
    for (int i = 0; i < 200 * 200; i++) s[i] = grey;
    // Side ends at screen column 299, so the panel's columns 0 to 39 lie over it and the rest lie
    // past it. Pixel (10, 10) is screen (270, 130), on Side; (60, 10) is screen (320, 130), beyond
    // it.
    ASSERT_EQ(createDimmedWindow("Small", 260, 120, 80, 40, 0.5f, 0), 1);
    int small = windowGetSpecificPYXID(3) != -1 ? 3 : -1;
    ASSERT_STREQ(windows[small].name, "Small");
    EXPECT_EQ(at(small, 10, 10), shade(grey, 64));
    EXPECT_EQ(at(small, 60, 10), shade(colorTable[0], 64)) << "past the source: black";

    selectWindowID(-1);
    // Set directly, so that no window is current whatever selectWindowID() does with -1.
    currentWindow = -1;
    EXPECT_EQ(createDimmedWindow("None", 0, 0, 10, 10, 0.6f, 0), 0) << "no current window";
}

TEST_F(Panels, TranslucentButtonsShowTheBackgroundRaisedAndSunken) {
    // A pixel of index 0 behind the button still takes clicks.
    windowGetBuffer()[25 * 640 + 30] = 0;
    ASSERT_EQ(windowAddTranslucentButton("Next", 20, 20, 40, 20, 0, 640), 1);
    const WindowButton& b = windows[0].buttons[0];
    EXPECT_EQ(b.upImage[5 * 40 + 5], back(25, 25)) << "the middle is the background";
    // Both images come from the same background with the light and dark levels exchanged. The
    // corner pixels (0, 0) and (1, 1) belong to two nested outlines, and each is shaded twice,
    // once for each side that meets there.
    EXPECT_EQ(b.upImage[0], shade(shade(back(20, 20), 166), 166)) << "raised: light top-left";
    EXPECT_EQ(b.upImage[1 * 40 + 1], shade(shade(back(21, 21), 166), 166));
    EXPECT_EQ(b.upImage[19 * 40 + 39], shade(shade(back(59, 39), 102), 102));
    EXPECT_EQ(b.downImage[0], shade(shade(back(20, 20), 102), 102)) << "sunken: dark top-left";
    EXPECT_EQ(b.downImage[19 * 40 + 39], shade(shade(back(59, 39), 166), 166));
    ASSERT_NE(b.maskImage, nullptr);
    // Index 0 in the mask would let a click through, so every entry must be non-zero, including
    // the one over the black pixel set above.
    for (int i = 0; i < 40 * 20; i++) ASSERT_NE(b.maskImage[i], 0) << i;
    EXPECT_EQ(windowAddTranslucentButton("Bad", 20, 20, 0, 20, 0, 640), 0);
}

TEST_F(Panels, APanelButtonTakesClicksOnEveryPixelAfterItsLabel) {
    // Black (index 0) behind the button: the label's background is index 0
    // in the normal image, which must not become the hit mask.
    unsigned char* back = windowGetBuffer();
    // The blackened area, 100 x 40 from (440, 400), is larger than the button, so the whole button
    // has index 0 behind it.
    for (int y = 400; y < 440; y++) std::memset(back + y * 640 + 440, 0, 100);
    ASSERT_EQ(windowAddPanelButton("Next", 450, 405, 80, 24, "Next", nullptr, 0), 1);
    const WindowButton& b = windows[0].buttons[0];
    // Without index 0 in the labelled image, a mask wrongly taken from that image could pass the
    // check below.
    ASSERT_NE(std::count(b.upImage, b.upImage + 80 * 24, 0), 0) << "the test needs index 0";
    const win_button* pb = PYX_find_button(b.id, nullptr);
    ASSERT_NE(pb, nullptr);
    // Comparing the pointers ties the two libraries together: the mask checked below is the one
    // used for clicks, not a separate copy.
    ASSERT_EQ(pb->mask, b.maskImage) << "pyx reads the button's own mask";
    for (int i = 0; i < 80 * 24; i++) ASSERT_NE(pb->mask[i], 0) << i;

    // So does a label drawn later, and new artwork.
    windowAddButtonText("Next", "Again");
    // The new artwork is index 0 throughout and comes with no mask. If the image were taken as the
    // mask, no pixel would accept a click, so the button's own mask has to stay in use.
    unsigned char img[80 * 24] = {};
    windowAddButtonBuf("Next", img, img, nullptr, 80, 24, 80);
    EXPECT_EQ(PYX_find_button(b.id, nullptr)->mask, b.maskImage);
}

// ---- the cursor -------------------------------------------------------------------------

class Cursor : public ToolkitTest {
protected:
    // The cursor and the settings are closed before the base class takes down what they were built
    // on.
    void TearDown() override {
        mouseClose();
        settingsClose();
        ToolkitTest::TearDown();
    }
    // Loads a script that holds only the Mouse key. A test that calls this again closes the
    // settings first, so that the new script is read.
    void script_mouse(const std::string& name) {
        write_file(dir / "INSTALL.INI", "[Startup]\nMouse=" + name + "\n");
        ASSERT_EQ(initSettings(), 1);
    }
    // What mouse_get_shape() reports. The tests only read through the image pointer and never free
    // it; rows are pitch bytes apart, which need not equal w.
    struct Shape {
        unsigned char* image = nullptr;
        int w = 0, h = 0, pitch = 0, hx = 0, hy = 0, trans = 0;
    };
    static Shape shape() {
        Shape s;
        mouse_get_shape(&s.image, &s.w, &s.h, &s.pitch, &s.hx, &s.hy, &s.trans);
        return s;
    }
    // Turns the current shape into text and compares it row by row: '#' is black, 'o' white and
    // '.' transparent. Any other index becomes '?', which no row contains, so it fails.
    static void expectArrow() {
        static const char* rows[] = {"#........", "##.......", "#o#......", "#oo#.....",
                                     "#ooo#....", "#oooo#...", "#ooooo#..", "#oooooo#.",
                                     "#oooo####", "#o#oo#...", "##.#oo#..", "#..#oo#..",
                                     "....#oo#.", "....#oo#.", ".....##.."};
        Shape s = shape();
        ASSERT_EQ(s.w, 9);
        ASSERT_EQ(s.h, 15);
        EXPECT_EQ(s.hx, 0);
        EXPECT_EQ(s.hy, 0);
        const int black = colorTable[0], white = colorTable[0x7FFF];
        // The transparent value is tested first when the rows are built, and a black outline equal
        // to it would also vanish on the screen.
        EXPECT_NE(s.trans, black) << "the outline must not be the transparent value";
        EXPECT_NE(s.trans, white);
        for (int y = 0; y < 15; y++) {
            std::string row;
            for (int x = 0; x < 9; x++) {
                int p = s.image[y * s.pitch + x];
                row += p == s.trans ? '.' : p == black ? '#' : p == white ? 'o' : '?';
            }
            EXPECT_EQ(row, rows[y]) << "row " << y;
        }
    }
};

// The arrow must appear in three cases: asked for directly, with no settings loaded, and with a
// script whose Mouse value is empty.
TEST_F(Cursor, TheArrowMatchesItsTablePixelForPixel) {
    EXPECT_EQ(mouseSetDefaultShape(), 1);
    expectArrow();
    initMouse(); // no script at all
    expectArrow();
    EXPECT_FALSE(mouse_hidden());
    script_mouse("");
    initMouse();
    expectArrow();
}

TEST_F(Cursor, APictureGivesTheCursorItsHotSpotAtTheFirstLitPixel) {
    TestPcx p;
    p.width = 32;
    p.height = 16;
    p.pixels.assign(32 * 16, 0);
    // In a picture 32 wide, index 40 is row 1, column 8, which gives the hot spot (8, 1). The
    // zeros before it are background, and 0 is also the transparent value.
    p.pixels[40] = 200;
    p.pixels[41] = 7;
    p.rgb[200 * 3] = 255; // the palette is not used
    auto bytes = makePcx(p);
    write_file(dir / "CURSOR.PCX", std::string(bytes.begin(), bytes.end()));
    script_mouse("CURSOR.PCX");
    initMouse();
    Shape s = shape();
    ASSERT_EQ(s.w, 32);
    EXPECT_EQ(s.h, 16);
    EXPECT_EQ(s.hx, 8);
    EXPECT_EQ(s.hy, 1);
    EXPECT_EQ(s.trans, 0);
    EXPECT_EQ(s.image[40], 200) << "indices as they stand";
    EXPECT_EQ(s.image[41], 7);
    // Setting it again releases the first picture (the fixture counts).
    initMouse();
    EXPECT_EQ(shape().hx, 8);
}

// A picture that cannot be used must never leave the game without a cursor: each case ends with
// the complete arrow, not with part of the picture.
TEST_F(Cursor, MissingOrDamagedPicturesFallBackToTheArrow) {
    TestPcx p;
    p.width = 8;
    p.height = 8;
    p.pixels.assign(64, 3);
    auto good = makePcx(p);
    // A PCX header is 128 bytes, so the third case stops just before the pixels and the fourth
    // keeps only three bytes of them.
    const std::vector<std::string> damaged = {
        "",                                            // empty
        "not a picture at all",                        // too short for a header
        std::string(good.begin(), good.begin() + 128), // header, no pixels
        std::string(good.begin(), good.begin() + 131), // cut in the pixels
    };
    script_mouse("NOSUCH.PCX");
    initMouse();
    expectArrow();
    // Closed here and after each round, so that the next script_mouse() starts from unloaded
    // settings. TearDown closes the last one.
    settingsClose();
    for (size_t i = 0; i < damaged.size(); i++) {
        write_file(dir / "BAD.PCX", damaged[i]);
        script_mouse("BAD.PCX");
        initMouse();
        SCOPED_TRACE(i);
        expectArrow();
        settingsClose();
    }
    // A header claiming 16 bits per pixel.
    p.bits = 16;
    auto wrong = makePcx(p);
    write_file(dir / "BAD.PCX", std::string(wrong.begin(), wrong.end()));
    script_mouse("BAD.PCX");
    initMouse();
    expectArrow();
}

// Closing hides the cursor and also replaces its shape, so the window system no longer uses the
// installer's arrow. The width is enough to tell them apart, since the arrow is 9 wide.
TEST_F(Cursor, CloseGivesTheWindowSystemItsOwnShape) {
    initMouse();
    EXPECT_EQ(mouseClose(), 1);
    EXPECT_TRUE(mouse_hidden());
    EXPECT_NE(shape().w, 9) << "no longer the arrow";
}

} // namespace
