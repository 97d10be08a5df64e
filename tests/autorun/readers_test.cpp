// The launcher's picture readers: every BMP form a CD may carry, icons with
// their masks, and damaged or unsupported input.
#include "autoplay/dib.h"
#include "autoplay/icon.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& v, uint32_t x) {
    v.push_back(uint8_t(x)), v.push_back(uint8_t(x >> 8));
}
void put32(Bytes& v, uint32_t x) {
    put16(v, x & 0xFFFF), put16(v, x >> 16);
}
void append(Bytes& v, const Bytes& w) {
    v.insert(v.end(), w.begin(), w.end());
}

// An information header of hsize bytes (12 for the core form).
Bytes info(uint32_t hsize, int32_t w, int32_t h, int bits, uint32_t comp = 0, uint32_t used = 0,
           const uint32_t* masks = nullptr) {
    Bytes b;
    put32(b, hsize);
    if (hsize == 12) {
        put16(b, uint32_t(w)), put16(b, uint32_t(h)), put16(b, 1), put16(b, uint32_t(bits));
        return b;
    }
    put32(b, uint32_t(w)), put32(b, uint32_t(h)), put16(b, 1), put16(b, uint32_t(bits));
    put32(b, comp), put32(b, 0), put32(b, 2835), put32(b, 2835), put32(b, used), put32(b, 0);
    while (b.size() < hsize) b.push_back(0);
    if (masks && hsize >= 52)
        for (int i = 0; i < 3; i++) std::memcpy(&b[40 + 4 * i], &masks[i], 4);
    return b;
}

// A colour table of count entries: entry i is colours[i] (0xRRGGBB) or grey.
Bytes table(int count, std::initializer_list<uint32_t> colours, int entry = 4) {
    Bytes b;
    auto it = colours.begin();
    for (int i = 0; i < count; i++) {
        uint32_t c = it != colours.end() ? *it++ : 0x101010u * uint32_t(i & 15);
        b.push_back(uint8_t(c)), b.push_back(uint8_t(c >> 8)), b.push_back(uint8_t(c >> 16));
        if (entry == 4) b.push_back(0);
    }
    return b;
}

struct Decoded {
    int rc;
    dib_image img;
    dib_palette pal;
};

Decoded decode(const Bytes& body) {
    Decoded d;
    d.rc = dibDecode(body.data(), body.size(), &d.img, &d.pal);
    return d;
}

// Pixel (x, y) from the top-left, without alpha.
uint32_t at(const dib_image& img, int x, int y) {
    return img.pixels[size_t(y) * img.width + x] & 0xFFFFFF;
}

constexpr uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, W = 0xFFFFFF, K = 0x000000;

// Every depth and row order, 2 x 2 pixels: top row red, green; bottom row
// blue, white.
struct Case {
    const char* name;
    Bytes body;
};

std::vector<Case> good_cases() {
    std::vector<Case> cases;
    auto add = [&](const char* name, Bytes head, Bytes tab, Bytes bits) {
        append(head, tab), append(head, bits);
        cases.push_back({name, head});
    };
    // Rows are bottom-up unless noted; each row padded to 4 bytes.
    add("4 bit", info(40, 2, 2, 4), table(16, {R, G, B, W}), {0x23, 0, 0, 0, 0x01, 0, 0, 0});
    add("8 bit", info(40, 2, 2, 8), table(256, {R, G, B, W}), {2, 3, 0, 0, 0, 1, 0, 0});
    add("8 bit top-down", info(40, 2, -2, 8), table(256, {R, G, B, W}), {0, 1, 0, 0, 2, 3, 0, 0});
    add("8 bit core header", info(12, 2, 2, 8), table(256, {R, G, B, W}, 3),
        {2, 3, 0, 0, 0, 1, 0, 0});
    add("16 bit 5-5-5", info(40, 2, 2, 16), {}, {0x1F, 0x00, 0xFF, 0x7F, 0x00, 0x7C, 0xE0, 0x03});
    uint32_t m565[3] = {0xF800, 0x07E0, 0x001F};
    Bytes masks;
    for (uint32_t m : m565) put32(masks, m);
    add("16 bit fields after the header", info(40, 2, 2, 16, 3), masks,
        {0x1F, 0x00, 0xFF, 0xFF, 0x00, 0xF8, 0xE0, 0x07});
    add("16 bit fields in a V4 header", info(108, 2, 2, 16, 3, 0, m565), {},
        {0x1F, 0x00, 0xFF, 0xFF, 0x00, 0xF8, 0xE0, 0x07});
    add("24 bit", info(40, 2, 2, 24), {},
        {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0});
    add("32 bit", info(40, 2, 2, 32), {},
        {0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0});
    uint32_t m8888[3] = {0x0000FF00, 0x00FF0000, 0xFF000000};
    add("32 bit fields top-down", info(124, 2, -2, 32, 3, 0, m8888), {},
        {0, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF});
    // RLE8 and RLE4: bottom row as runs, end of line, top row, end of bitmap.
    add("RLE8", info(40, 2, 2, 8, 1), table(256, {R, G, B, W}),
        {1, 2, 1, 3, 0, 0, 1, 0, 1, 1, 0, 1});
    add("RLE4", info(40, 2, 2, 4, 2), table(16, {R, G, B, W}), {2, 0x23, 0, 0, 2, 0x01, 0, 1});
    return cases;
}

TEST(AutorunBitmap, DecodesEveryDepthAndOrder) {
    for (const Case& c : good_cases()) {
        SCOPED_TRACE(c.name);
        Decoded d = decode(c.body);
        ASSERT_EQ(d.rc, DIB_OK);
        ASSERT_EQ(d.img.width, 2);
        ASSERT_EQ(d.img.height, 2);
        EXPECT_EQ(at(d.img, 0, 0), R);
        EXPECT_EQ(at(d.img, 1, 0), G);
        EXPECT_EQ(at(d.img, 0, 1), B);
        EXPECT_EQ(at(d.img, 1, 1), W);
        EXPECT_EQ(d.img.pixels[0] >> 24, 0xFFu); // opaque
    }
}

TEST(AutorunBitmap, OneBitAndPalette) {
    Bytes b = info(40, 9, 1, 1);
    append(b, table(2, {K, W}));
    append(b, {0xAA, 0x80, 0, 0}); // 1010 1010 1: nine pixels
    Decoded d = decode(b);
    ASSERT_EQ(d.rc, DIB_OK);
    for (int x = 0; x < 9; x++) EXPECT_EQ(at(d.img, x, 0), x % 2 ? K : W) << x;
    EXPECT_EQ(d.pal.count, 2);
    EXPECT_EQ(d.pal.colors[1], W);

    // Deeper bitmaps have no palette.
    Decoded deep = decode(good_cases()[4].body); // 16 bit 5-5-5
    ASSERT_EQ(deep.rc, DIB_OK);
    EXPECT_EQ(deep.pal.count, 0);
}

TEST(AutorunBitmap, RleDeltaAndClipping) {
    // 4 x 3: a delta moves one row up, a run of 5 is cut at the right edge,
    // untouched pixels keep colour 0.
    Bytes b = info(40, 4, 3, 8, 1);
    append(b, table(256, {K, R, G}));
    append(b, {2, 1, 0, 2, 0, 1, 5, 2, 0, 0, 0, 3, 1, 2, 1, 0, 0, 1});
    Decoded d = decode(b);
    ASSERT_EQ(d.rc, DIB_OK);
    // Bottom row (y = 2 from the top): R R then untouched.
    EXPECT_EQ(at(d.img, 0, 2), R);
    EXPECT_EQ(at(d.img, 1, 2), R);
    EXPECT_EQ(at(d.img, 2, 2), K);
    // Middle row: untouched, untouched, G, G (cut at the edge).
    EXPECT_EQ(at(d.img, 1, 1), K);
    EXPECT_EQ(at(d.img, 2, 1), G);
    EXPECT_EQ(at(d.img, 3, 1), G);
    // Top row: an absolute group of three (padded), R G R, then untouched.
    EXPECT_EQ(at(d.img, 0, 0), R);
    EXPECT_EQ(at(d.img, 1, 0), G);
    EXPECT_EQ(at(d.img, 2, 0), R);
    EXPECT_EQ(at(d.img, 3, 0), K);

    // RLE4 absolute group of three nibbles.
    Bytes b4 = info(40, 3, 1, 4, 2);
    append(b4, table(16, {K, R, G, B}));
    append(b4, {0, 3, 0x12, 0x30, 0, 1});
    Decoded d4 = decode(b4);
    ASSERT_EQ(d4.rc, DIB_OK);
    EXPECT_EQ(at(d4.img, 0, 0), R);
    EXPECT_EQ(at(d4.img, 1, 0), G);
    EXPECT_EQ(at(d4.img, 2, 0), B);
}

TEST(AutorunBitmap, PixelDataFollowTheFullColourTable) {
    // An 8-bit file that stores only the 4 colours it uses (used count 4):
    // the table is still read as 256 entries, and the pixels behind it are
    // missing.
    Bytes b = info(40, 2, 2, 8, 0, 4);
    append(b, table(4, {R, G, B, W}));
    append(b, {2, 3, 0, 0, 0, 1, 0, 0});
    EXPECT_EQ(decode(b).rc, DIB_ETRUNC);
}

TEST(AutorunBitmap, RefusesWhatItDoesNotRead) {
    struct Bad {
        const char* name;
        Bytes body;
        int rc;
    };
    Bytes head8 = info(40, 2, 2, 8);
    Bytes full8 = head8;
    append(full8, table(256, {}));
    std::vector<Bad> bad = {
        {"empty", {}, DIB_ETRUNC},
        {"header cut", Bytes(head8.begin(), head8.begin() + 30), DIB_ETRUNC},
        {"OS/2 2.x header", info(64, 2, 2, 8), DIB_EFORMAT},
        {"2 bits", info(40, 2, 2, 2), DIB_EFORMAT},
        {"JPEG body", info(40, 2, 2, 24, 4), DIB_EFORMAT},
        {"PNG body", info(40, 2, 2, 32, 5), DIB_EFORMAT},
        {"RLE8 at 4 bits", info(40, 2, 2, 4, 1), DIB_EFORMAT},
        {"top-down RLE", info(40, 2, -2, 8, 1), DIB_EFORMAT},
        {"zero width", info(40, 0, 2, 24), DIB_EFORMAT},
        {"negative width", info(40, -5, 2, 24), DIB_EFORMAT},
        {"most negative height", info(40, 2, INT_MIN, 24), DIB_ETOOBIG},
        {"huge", info(40, 100000, 100000, 24), DIB_ETOOBIG},
        {"colour table cut", info(40, 2, 2, 8), DIB_ETRUNC},
        {"pixels cut", full8, DIB_ETRUNC},
        {"24 bit pixels cut",
         [] {
             Bytes b = info(40, 4, 4, 24);
             b.resize(b.size() + 40);
             return b;
         }(),
         DIB_ETRUNC},
        {"bit fields without masks",
         [] {
             Bytes b = info(40, 1, 1, 32, 3);
             b.resize(b.size() + 16);
             return b;
         }(),
         DIB_EFORMAT},
    };
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(c.body).rc, c.rc);
    }
}

// ---- icons -----------------------------------------------------------------

// An icon image: a 4-bit 2 x 2 colour mask (top row red, green; bottom row
// blue, white) and a mask making the top-right pixel transparent.
Bytes icon_image4() {
    Bytes b = info(40, 2, 4, 4);
    append(b, table(16, {R, G, B, W}));
    append(b, {0x23, 0, 0, 0, 0x01, 0, 0, 0}); // colour rows, bottom first
    append(b, {0x00, 0, 0, 0, 0x40, 0, 0, 0}); // mask rows, bottom first
    return b;
}

Bytes icon_image32(uint8_t alpha) {
    Bytes b = info(40, 1, 2, 32);
    append(b, {0x00, 0x00, 0xFF, alpha});
    append(b, {0x80, 0, 0, 0}); // mask: transparent
    return b;
}

Bytes ico(const std::vector<Bytes>& images) {
    Bytes b;
    put16(b, 0), put16(b, 1), put16(b, uint32_t(images.size()));
    uint32_t offset = 6 + 16 * uint32_t(images.size());
    for (const Bytes& im : images) {
        b.insert(b.end(), {2, 2, 16, 0});
        put16(b, 1), put16(b, 4), put32(b, uint32_t(im.size())), put32(b, offset);
        offset += uint32_t(im.size());
    }
    for (const Bytes& im : images) append(b, im);
    return b;
}

TEST(AutorunIcon, DecodesImagesWithTheirMasks) {
    Bytes file = ico({icon_image4(), icon_image32(0x80), icon_image32(0)});
    ico_file out;
    ASSERT_EQ(icoDecode(file.data(), file.size(), &out), ICO_OK);
    ASSERT_EQ(out.images.size(), 3u);
    const ico_image& a = out.images[0];
    EXPECT_EQ(a.width, 2);
    EXPECT_EQ(a.height, 2); // half the stored height
    EXPECT_EQ(a.colors, 16);
    EXPECT_EQ(a.pixels.pixels[0], 0xFFFF0000u);
    EXPECT_EQ(a.pixels.pixels[1], 0u); // masked out
    EXPECT_EQ(a.pixels.pixels[2], 0xFF0000FFu);
    EXPECT_EQ(out.images[1].colors, 0);
    EXPECT_EQ(out.images[1].pixels.pixels[0], 0x80FF0000u); // its own alpha
    EXPECT_EQ(out.images[2].pixels.pixels[0], 0u);          // no alpha: the mask
}

TEST(AutorunIcon, RefusesDamagedFiles) {
    Bytes good = ico({icon_image4()});
    auto rc = [](Bytes b) {
        ico_file out;
        return icoDecode(b.data(), b.size(), &out);
    };
    EXPECT_EQ(rc(good), ICO_OK);
    Bytes cursor = good;
    cursor[2] = 2; // a cursor file
    EXPECT_EQ(rc(cursor), ICO_EFORMAT);
    Bytes many = good;
    many[4] = 200; // more entries than the file holds
    EXPECT_EQ(rc(many), ICO_ETRUNC);
    Bytes far = good;
    far[6 + 12] = 0xF0; // offset past the end
    EXPECT_EQ(rc(far), ICO_ETRUNC);
    Bytes nomask = good;
    nomask.resize(nomask.size() - 4); // transparency mask cut
    nomask[6 + 8] -= 4;
    EXPECT_EQ(rc(nomask), ICO_ETRUNC);
    Bytes png = ico({Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13}});
    EXPECT_NE(rc(png), ICO_OK);
    // One bad image spoils the file.
    Bytes second = ico({icon_image4(), info(40, 2, 4, 3)});
    EXPECT_EQ(rc(second), ICO_EFORMAT);
    EXPECT_EQ(rc({}), ICO_ETRUNC);
    EXPECT_EQ(rc(ico({})), ICO_EFORMAT);
}

} // namespace
