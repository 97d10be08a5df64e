// Managed windows and pictures: stretching, whole-window images, blocks
// clipped to the window, resizing, images read from PCX files (mapped to
// the colour table or not), the palette switch of windowDisplayWithPalette,
// and the alpha blit.
#include "tests/toolkit/toolkit_fixture.h"

#include "tests/pcx/pcx_fixture.h"

#include <gmock/gmock.h>

#include <array>
#include <cstring>

using namespace tktest;

namespace {

// ---- images ---------------------------------------------------------------------

std::vector<uint8_t> scaledBy(const std::vector<uint8_t>& src, int sw, int sh, int dw, int dh) {
    std::vector<uint8_t> out(size_t(dw * dh));
    drawScaledBuf(out.data(), dw, dh, src.data(), sw, sh);
    return out;
}

TEST_F(ToolkitTest, NearestNeighbourStretch) {
    // 2 x 2 to 4 x 4 doubles every pixel.
    EXPECT_EQ(scaledBy({1, 2, 3, 4}, 2, 2, 4, 4),
              std::vector<uint8_t>({1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
    // 4 x 4 to 2 x 2 takes pixels 0 and 2 of rows 0 and 2.
    std::vector<uint8_t> sq(16);
    for (int i = 0; i < 16; i++) sq[size_t(i)] = uint8_t(i);
    EXPECT_EQ(scaledBy(sq, 4, 4, 2, 2), std::vector<uint8_t>({0, 2, 8, 10}));
    // Odd factors follow floor(c * step / 65536) with a 16.16 step.
    std::vector<uint8_t> wide(13 * 7);
    for (size_t i = 0; i < wide.size(); i++) wide[i] = uint8_t(i * 7 + 1);
    for (auto [dw, dh] : {std::pair{5, 3}, {29, 17}, {13, 7}, {1, 1}}) {
        auto got = scaledBy(wide, 13, 7, dw, dh);
        uint32_t xs = (13u << 16) / uint32_t(dw), ys = (7u << 16) / uint32_t(dh);
        for (int r = 0; r < dh; r++)
            for (int c = 0; c < dw; c++)
                ASSERT_EQ(got[size_t(r * dw + c)],
                          wide[size_t((r * ys >> 16) * 13 + (c * xs >> 16))])
                    << dw << "x" << dh << " at " << c << "," << r;
    }
    // Pitches on both sides.
    uint8_t src[2 * 4] = {1, 2, 9, 9, 3, 4, 9, 9};
    uint8_t dst[4 * 6] = {};
    drawScaled(dst, 4, 2, 6, src, 2, 2, 4);
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 12),
              std::vector<uint8_t>({1, 1, 2, 2, 0, 0, 3, 3, 4, 4, 0, 0}));
}

TEST_F(ToolkitTest, ImagesFillTheWindowAndBlocksAreClippedToIt) {
    createWindow("Main", 0, 0, 8, 6, 0, 0);
    selectWindow("Main");
    std::vector<uint8_t> img(4 * 3);
    for (size_t i = 0; i < img.size(); i++) img[i] = uint8_t(10 + i);
    static std::string shown;
    windowSetWindowFuncs(nullptr, nullptr, nullptr,
                         [](int slot, ManagedWindow*, const unsigned char*, int w, int h) {
                             shown = std::to_string(slot) + ":" + std::to_string(w) + "x" +
                                     std::to_string(h);
                         });
    ASSERT_EQ(displayInWindow(img.data(), 4, 3, 4), 1);
    EXPECT_EQ(shown, "0:4x3") << "the display hook sees the image first";
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 8; x++) ASSERT_EQ(at(0, x, y), img[size_t(y / 2 * 4 + x / 2)]);
    // An image with a pitch wider than its width.
    std::vector<uint8_t> padded(8 * 6, 0);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 8; x++) padded[size_t(y * 8 + x)] = x < 4 ? uint8_t(50 + x) : 99;
    displayInWindow(padded.data(), 4, 6, 8);
    EXPECT_EQ(at(0, 7, 5), 53);

    // Blocks: the stretch at the edges is the part of the whole stretch.
    std::vector<uint8_t> whole(11 * 10);
    drawScaledBuf(whole.data(), 11, 10, img.data(), 4, 3);
    windowDisplayBufScaled(img.data(), 4, 3, -3, -2, 11, 10);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 8; x++) ASSERT_EQ(at(0, x, y), whole[size_t((y + 2) * 11 + x + 3)]);
    // Opaque and transparent copies of a block, cut at the window's edge.
    std::vector<uint8_t> blk = {1, 0, 2, 3, 0, 4};
    displayInWindow(std::vector<uint8_t>(48, 7).data(), 8, 6, 8);
    windowDisplayBuf(blk.data(), 3, 2, 6, 5, 3, 2);
    EXPECT_EQ(at(0, 6, 5), 1);
    EXPECT_EQ(at(0, 7, 5), 0);
    windowDisplayTransBuf(blk.data(), 3, 2, 0, 0, 9, 9);
    EXPECT_EQ(at(0, 1, 0), 7) << "index 0 is not copied";
    EXPECT_EQ(at(0, 2, 1), 4);
    EXPECT_EQ(at(0, 3, 0), 7) << "only the image's own block";
}

TEST_F(ToolkitTest, ResizingStretchesTheContentAndScalingSetsTheFactors) {
    createWindow("Main", 0, 0, 640, 480, 0, 0);
    createWindow("Pic", 100, 100, 40, 20, 0, 0);
    selectWindow("Main");
    unsigned char* buf = win_get_buf(windows[1].winId);
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 40; x++) buf[y * 40 + x] = uint8_t(x < 20 ? 5 : 6);
    EXPECT_EQ(resizeWindow("nothing", 0, 0, 10, 10), -1);
    ASSERT_EQ(scaleWindow("pic", 60, 70, 20, 40), 0);
    EXPECT_EQ(windows[1].width, 20);
    EXPECT_EQ(windows[1].height, 40);
    EXPECT_FLOAT_EQ(windows[1].scaleX, 0.5f);
    EXPECT_FLOAT_EQ(windows[1].scaleY, 2.0f);
    EXPECT_EQ(at(1, 9, 39), 5);
    EXPECT_EQ(at(1, 10, 0), 6);
    rect r;
    win_get_rect(windows[1].winId, &r);
    EXPECT_EQ(r.ulx, 60);
    EXPECT_EQ(r.uly, 70);
    // Scaling again maps the first size onto the new one.
    ASSERT_EQ(scaleWindow("Pic", 0, 0, 80, 10), 0);
    EXPECT_FLOAT_EQ(windows[1].scaleX, 2.0f);
    EXPECT_FLOAT_EQ(windows[1].scaleY, 0.5f);
    EXPECT_EQ(windowGetID(), 0);
}

TEST_F(ToolkitTest, AlphaBlitCopiesSkipsAndBlendsRunByRun) {
    const unsigned char* cmap = getColorPalette();
    uint8_t src[2][6] = {{10, 11, 12, 13, 14, 15}, {20, 21, 22, 23, 24, 25}};
    uint8_t bg[2 * 5] = {30, 31, 32, 33, 34, 35, 36, 37, 38, 39};
    uint8_t dst[2][6] = {{1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2}};
    const uint8_t mask[] = {// row 0: copy 2, skip 1, blend 2 (weights 255, 0)
                            0x40, 0x02, 0x80, 0x01, 0x00, 0x02, 255, 0,
                            // row 1: blend 1 (weight 128, then a pad byte), a run of 0 ends the row
                            0x00, 0x01, 128, 0xEE, 0x40, 0x00};
    alphaBltBuf(&src[0][0], 5, 2, 6, bg, mask, &dst[0][0], 6);
    auto blend = [&](int s, int b, int a) {
        int c[3];
        for (int k = 0; k < 3; k++)
            c[k] = ((cmap[3 * s + k] * a) >> 9) + ((cmap[3 * b + k] * (255 - a)) >> 9);
        return colorTable[(c[0] << 10) | (c[1] << 5) | c[2]];
    };
    EXPECT_EQ(dst[0][0], 10);
    EXPECT_EQ(dst[0][1], 11);
    EXPECT_EQ(dst[0][2], 1);
    EXPECT_EQ(dst[0][3], blend(13, 33, 255));
    EXPECT_EQ(dst[0][4], blend(14, 34, 0));
    EXPECT_EQ(dst[0][5], 1) << "past the width";
    EXPECT_EQ(dst[1][0], blend(20, 35, 128));
    EXPECT_EQ(dst[1][1], 2) << "the empty run ended the row";
}

// ---- images from files -----------------------------------------------------------

// A 4 x 2 picture: indices 0, 1, 2, 3 in the top row and 3, 2, 1, 0 below;
// entry 1 pure red, 2 pure green, 3 pure blue, every other one a grey.
TestPcx picture() {
    TestPcx p;
    p.width = 4;
    p.height = 2;
    p.pixels = {0, 1, 2, 3, 3, 2, 1, 0};
    for (int i = 0; i < 256; i++)
        p.rgb[size_t(3 * i)] = p.rgb[size_t(3 * i + 1)] = p.rgb[size_t(3 * i + 2)] = uint8_t(i);
    uint8_t rgb[4][3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 3; k++) p.rgb[size_t(3 * i + k)] = rgb[i][k];
    return p;
}

void writePcx(const fs::path& p, const TestPcx& pcx) {
    auto bytes = makePcx(pcx);
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST_F(ToolkitTest, PicturesFromFilesAreStretchedMappedOrRaw) {
    writePcx(dir / "PIC.PCX", picture());
    createWindow("Main", 0, 0, 8, 4, 0, 0);
    EXPECT_EQ(displayFile("pic.pcx"), 0) << "no current window";
    selectWindow("Main");
    const int red = colorTable[0x7C00], green = colorTable[0x03E0], blue = colorTable[0x001F];
    ASSERT_EQ(displayFile("PIC.PCX"), 1);
    const int mapped[2][4] = {{0, red, green, blue}, {blue, green, red, 0}};
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 8; x++) ASSERT_EQ(at(0, x, y), mapped[y / 2][x / 2]) << x << "," << y;
    ASSERT_EQ(windowDisplayRaw("PIC.PCX"), 1);
    EXPECT_EQ(at(0, 2, 0), 1);
    EXPECT_EQ(at(0, 7, 3), 0);
    ASSERT_EQ(displayFileRaw("PIC.PCX"), 1);
    EXPECT_EQ(at(0, 2, 3), 2);

    // A block of the picture, unscaled, and the whole picture stretched to a box.
    std::memset(win_get_buf(windows[0].winId), 9, 32);
    ASSERT_EQ(windowDisplay("PIC.PCX", 5, 1, 2, 9), 1);
    EXPECT_EQ(at(0, 5, 1), 0);
    EXPECT_EQ(at(0, 6, 1), red);
    EXPECT_EQ(at(0, 6, 2), green);
    EXPECT_EQ(at(0, 7, 1), 9) << "only the 2 columns asked for";
    EXPECT_EQ(at(0, 5, 3), 9) << "only the picture's 2 rows";
    ASSERT_EQ(windowDisplayScaled("PIC.PCX", 0, 0, 2, 1), 1);
    EXPECT_EQ(at(0, 0, 0), 0);
    EXPECT_EQ(at(0, 1, 0), green);

    // A picture that cannot be loaded leaves the window as it is.
    std::vector<uint8_t> before(win_get_buf(windows[0].winId), win_get_buf(windows[0].winId) + 32);
    for (const char* missing : {"NONE.PCX", "PIC.BMP"}) {
        EXPECT_EQ(displayFile(missing), 0);
        EXPECT_EQ(windowDisplayRaw(missing), 0);
        EXPECT_EQ(windowDisplay(missing, 0, 0, 4, 4), 0);
        EXPECT_EQ(windowDisplayScaled(missing, 0, 0, 4, 4), 0);
        EXPECT_EQ(windowDisplayWithPalette(missing, nullptr), 0);
    }
    EXPECT_EQ(
        std::vector<uint8_t>(win_get_buf(windows[0].winId), win_get_buf(windows[0].winId) + 32),
        before);
}

// What the display saw at each palette change: the palette and the screen.
struct PaletteWatch {
    struct Change {
        std::array<uint8_t, 768> palette;
        std::vector<uint8_t> screen;
    };
    static std::vector<Change>& changes() {
        static std::vector<Change> c;
        return c;
    }
    static void record(const unsigned char* palette) {
        Change c;
        std::memcpy(c.palette.data(), palette, 768);
        video_surface s;
        if (video_headless_screen(&s) == 0)
            for (int y = 0; y < s.height; y++)
                c.screen.insert(c.screen.end(), s.pixels + size_t(y) * size_t(s.pitch),
                                s.pixels + size_t(y) * size_t(s.pitch) + size_t(s.width));
        changes().push_back(std::move(c));
        PYX95_SetPalette(palette);
    }
    PaletteWatch() {
        changes().clear();
        colorRegisterDisplay(record, PYX95_SetPaletteEntries, PYX95_SetPaletteEntry);
    }
    ~PaletteWatch() {
        colorRegisterDisplay(PYX95_SetPalette, PYX95_SetPaletteEntries, PYX95_SetPaletteEntry);
    }
};

TEST_F(ToolkitTest, APictureInItsOwnPaletteNeverShowsInTheOldColours) {
    // A 64 x 48 picture of every index from 1 to 255 in a palette of its own.
    TestPcx p;
    p.width = 64;
    p.height = 48;
    for (int i = 0; i < 64 * 48; i++) p.pixels.push_back(uint8_t(1 + i % 255));
    for (int i = 0; i < 256; i++) {
        p.rgb[size_t(3 * i)] = uint8_t(255 - i);
        p.rgb[size_t(3 * i + 1)] = uint8_t(i * 7);
        p.rgb[size_t(3 * i + 2)] = uint8_t(i * 3);
    }
    writePcx(dir / "BACK.PCX", p);
    createWindow("Main", 0, 0, 640, 480, 0, 0);
    selectWindow("Main");
    windowFill(0.5f, 0.5f, 0.5f);
    windowDraw();
    std::vector<uint8_t> old(getColorPalette(), getColorPalette() + 768);
    const int grey = colorTable[0x3DEF];
    unsigned char reserved[256] = {};
    for (int i = 250; i < 256; i++) reserved[i] = 1;

    {
        PaletteWatch watch;
        ASSERT_EQ(windowDisplayWithPalette("BACK.PCX", reserved), 1);
        auto& changes = PaletteWatch::changes();
        ASSERT_EQ(changes.size(), 2u);
        // First the dark palette, while the screen still shows the old picture.
        for (int i = 0; i < 256; i++)
            for (int k = 0; k < 3; k++)
                ASSERT_EQ(changes[0].palette[size_t(3 * i + k)],
                          reserved[i] ? old[size_t(3 * i + k)] : 0)
                    << "entry " << i;
        EXPECT_EQ(changes[0].screen[0], grey) << "the new picture is not drawn yet";
        // Then the picture's palette, with the picture already on the screen,
        // none of its pixels in a reserved entry.
        for (int i = 0; i < 250; i++)
            ASSERT_EQ(changes[1].palette[size_t(3 * i)], p.rgb[size_t(3 * i)] >> 2)
                << "entry " << i;
        for (int i = 250; i < 256; i++)
            ASSERT_EQ(changes[1].palette[size_t(3 * i)], old[size_t(3 * i)]) << "reserved " << i;
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++) {
                uint8_t shown = changes[1].screen[size_t(y * 640 + x)];
                ASSERT_LT(shown, 250) << x << "," << y;
                ASSERT_EQ(shown, at(0, x, y));
            }
    }
    // The picture stretched 10 times: its pixel (3, 0), index 4, in the new table.
    int e = 4;
    EXPECT_EQ(at(0, 35, 0), colorTable[((p.rgb[3 * e] >> 3) << 10) |
                                       ((p.rgb[3 * e + 1] >> 3) << 5) | (p.rgb[3 * e + 2] >> 3)]);
}

} // namespace
