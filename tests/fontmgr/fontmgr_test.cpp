// AAF fonts read through the archive streams (a patch directory here):
// loading and refusing, metrics, blended drawing, and the manager in the
// text module.
#include "install/fontmgr.h"

#include "install/memdbg.h"
#include "lib/color/color.h"
#include "tests/color/color_fixture.h"
#include "tests/fontmgr/aaf_font.h"
#include "tests/pyx/patch_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using aaftest::AafFile;

namespace {

struct FontMgr : ::testing::Test {
    texttest::PatchDir patch;
    int32_t memory_before = get_current_memory();
    void SetUp() override {
        std::vector<unsigned char> pal = colortest::ramp_palette();
        ASSERT_EQ(colorBuildColorTable(pal.data(), nullptr), 0);
    }
    void TearDown() override {
        FMExit();
        EXPECT_EQ(get_current_memory(), memory_before); // every font released
    }
    void write(int i, const std::string& bytes) {
        patch.write("font" + std::to_string(i) + ".aaf", bytes);
    }
};

// A buffer filled with one colour, with a guard margin around it.
struct Canvas {
    static constexpr int M = 8;
    int w, h, pitch;
    unsigned char bg;
    std::vector<unsigned char> mem;
    Canvas(int width, int height, unsigned char fill)
        : w(width), h(height), pitch(width + 2 * M), bg(fill),
          mem(size_t(pitch) * size_t(height + 2 * M), 0xEE) {
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) at(x, y) = fill;
    }
    unsigned char* origin() { return mem.data() + size_t(M) * size_t(pitch) + M; }
    unsigned char& at(int x, int y) { return origin()[ptrdiff_t(y) * pitch + x]; }
    bool margin_intact() {
        for (int y = -M; y < h + M; y++)
            for (int x = -M; x < pitch - M; x++)
                if (!(x >= 0 && x < w && y >= 0 && y < h) && at(x, y) != 0xEE) return false;
        return true;
    }
    // Row y: '.' for the background, '#' for anything else.
    std::string row(int y) {
        std::string s;
        for (int x = 0; x < w; x++) s += at(x, y) == bg ? '.' : '#';
        return s;
    }
};

TEST_F(FontMgr, MetricsOfTheSmallFont) {
    AafFile f = aaftest::small_font();
    f.height = 12;
    f.leading = 2;
    write(0, aaftest::encode(f));
    ASSERT_EQ(FMInit(), 0);
    EXPECT_EQ(FMtext_curr(), 0);
    EXPECT_EQ(FMtext_height(), 14);
    EXPECT_EQ(FMtext_leading(), 2);
    EXPECT_EQ(FMtext_space_width(), 4);
    EXPECT_EQ(FMtext_spacing(), 1);
    EXPECT_EQ(FMtext_width("A A"), 7 + 1 + 4 + 1 + 7 + 1);
    EXPECT_EQ(FMtext_char_width(' '), 4);
    EXPECT_EQ(FMtext_char_width('L'), 16);
    EXPECT_EQ(FMtext_max(), 17);
    EXPECT_EQ(FMtext_mono_width("Ai?"), 51);
    EXPECT_EQ(FMtext_size("i"), 2 * 14);

    // Released, the manager measures nothing.
    FMExit();
    EXPECT_EQ(FMtext_height(), 0);
    EXPECT_EQ(FMtext_width("A A"), 0);
    FMtext_font(100);
    EXPECT_EQ(FMtext_max(), 0);
}

TEST_F(FontMgr, FontsAreNumberedWithoutGaps) {
    EXPECT_EQ(FMInit(), -1); // no font at all
    AafFile a = aaftest::small_font(), b = aaftest::small_font();
    b.spacing = 3;
    write(1, aaftest::encode(a));
    write(5, aaftest::encode(b));
    ASSERT_EQ(FMInit(), 0);
    EXPECT_EQ(FMtext_curr(), 1); // the first that loaded
    FMtext_font(105);            // loaded, but 5 is above the count of 2
    EXPECT_EQ(FMtext_curr(), 1);
    FMtext_font(102); // not loaded
    EXPECT_EQ(FMtext_curr(), 1);
    FMtext_font(100);
    EXPECT_EQ(FMtext_curr(), 1);
    EXPECT_EQ(FMtext_spacing(), 1);
}

TEST_F(FontMgr, GlyphsBlendIntoWhatLiesBelow) {
    write(0, aaftest::encode(aaftest::small_font()));
    ASSERT_EQ(FMInit(), 0);
    const int ink = 31, bg = 2; // white on dark grey
    unsigned char* blend = getColorBlendTable(ink);
    ASSERT_NE(blend, nullptr);

    // 'L' is one row: levels 1 to 15 then 0, on the cell's bottom row.
    Canvas cv(20, 4, bg);
    FMtext_to_buf(cv.origin(), "L", 20, cv.pitch, ink);
    for (int y = 0; y < 3; y++) EXPECT_EQ(cv.row(y), "....................");
    for (int x = 0; x < 15; x++) EXPECT_EQ(cv.at(x, 3), blend[(x + 1) * 256 + bg]) << x;
    EXPECT_EQ(cv.at(15, 3), bg);
    EXPECT_TRUE(cv.margin_intact());

    // 'i' (2 rows) stands on the bottom line too: rows 2 and 3.
    Canvas ci(3, 4, bg);
    FMtext_to_buf(ci.origin(), "i", 3, ci.pitch, ink);
    EXPECT_EQ(ci.at(0, 1), bg);
    EXPECT_EQ(ci.at(0, 2), blend[7 * 256 + bg]);
    EXPECT_EQ(ci.at(0, 3), blend[3 * 256 + bg]);
    freeColorBlendTable(ink);
}

TEST_F(FontMgr, LimitShadowMonoAndUnderline) {
    write(0, aaftest::encode(aaftest::small_font()));
    ASSERT_EQ(FMInit(), 0);
    // "AiA" ends at 8 + 2 + 8 = 18: a limit of 17 keeps "Ai", no partial A.
    for (auto [limit, bottom] : {std::pair{18, "#.....#.#.#.....#."},
                                 {17, "#.....#.#........."},
                                 {7, ".................."}}) {
        Canvas cv(18, 4, 2);
        FMtext_to_buf(cv.origin(), "AiA", limit, cv.pitch, 31);
        EXPECT_EQ(cv.row(3), bottom) << limit;
        EXPECT_TRUE(cv.margin_intact());
    }

    // The shadow is the colour table's black, one pixel right and down, drawn
    // first: the text lies on top of it.
    colorTable[0] = 5;
    Canvas sh(4, 6, 2);
    FMtext_to_buf(sh.origin(), "i", 4, sh.pitch, 31 | TEXT_SHADOW);
    EXPECT_EQ(sh.at(0, 2), 31); // level 7: the plain colour
    EXPECT_EQ(sh.at(1, 3), 5);
    EXPECT_NE(sh.at(1, 4), 2); // the shadow's own bottom row, level 3 of black
    EXPECT_TRUE(sh.margin_intact());

    // Mono cells of FMtext_max() = 17; 'i' sits (17 - 1 - 1) / 2 = 7 into
    // its cell. The underline runs on the last row to the end of the last cell.
    Canvas mono(40, 4, 2);
    FMtext_to_buf(mono.origin(), "ii", 40, mono.pitch, 31 | TEXT_MONO | TEXT_UNDERLINE);
    EXPECT_EQ(mono.row(2), ".......#................#...............");
    EXPECT_EQ(mono.row(3), "##################################......");
    Canvas none(8, 4, 2);
    FMtext_to_buf(none.origin(), "", 8, none.pitch, 31 | TEXT_UNDERLINE);
    EXPECT_EQ(none.row(3), "........");
}

TEST_F(FontMgr, ManagerOfTheTextModule) {
    write(0, aaftest::encode(aaftest::small_font()));
    ASSERT_EQ(FMInit(), 0);
    ASSERT_EQ(text_add_manager(&aliasMgr), 0);
    text_font(100);
    EXPECT_EQ(text_curr(), 100);
    EXPECT_EQ(text_width("A A"), 21);
    EXPECT_EQ(text_height(), 4);
    Canvas cv(8, 4, 2);
    text_to_buf(cv.origin(), "A", 8, cv.pitch, 31);
    EXPECT_EQ(cv.row(2), "#######.");
    text_font(111); // beyond the manager's range
    EXPECT_EQ(text_curr(), 100);
    // Another manager's number made current, the AAF manager can be removed.
    text_font_manager other = aliasMgr;
    other.low_font_num = 900, other.high_font_num = 901;
    ASSERT_EQ(text_add_manager(&other), 0);
    text_font(900);
    EXPECT_EQ(text_remove_manager(100), 0);
    text_font(100);
    EXPECT_EQ(text_curr(), 900);
}

TEST_F(FontMgr, DamagedFilesAreRefused) {
    const std::string good = aaftest::encode(aaftest::small_font());
    const size_t a = aaftest::glyph_entry('A'), sp = aaftest::glyph_entry(' ');
    auto be16 = [&](size_t at, uint32_t v) {
        std::string s = good;
        aaftest::set_be16(s, at, v);
        return s;
    };
    auto be32 = [&](size_t at, uint32_t v) {
        std::string s = good;
        aaftest::set_be32(s, at, v);
        return s;
    };
    std::string level16 = good;
    level16.back() = 16;
    AafFile space_only; // the space's 2 bytes of data, drawn 4 wide: 8 bytes
    space_only.height = 4;
    space_only.space_width = 4;
    space_only.glyphs[' '] = aaftest::Glyph{1, {"1", "1"}};
    std::string space_past = aaftest::encode(space_only);
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"signature", "AAFX" + good.substr(4)},
        {"empty", ""},
        {"header only", good.substr(0, 12)},
        {"truncated glyph table", good.substr(0, 2059)},
        {"negative height", be16(4, 0xFFFF)},
        {"negative spacing", be16(6, 0xFFFE)},
        {"negative space width", be16(8, 0x8000)},
        {"negative leading", be16(10, 0xFFFF)},
        {"glyph taller than the cell", be16(a + 2, 5)},
        {"negative glyph width", be16(a, 0xFFF0)},
        {"glyph offset past the data", be32(a + 4, 100000)},
        {"glyph ends past the data", be32(a + 4, uint32_t(good.size() - 2060 - 27))},
        {"negative glyph offset", be32(a + 4, 0xFFFFFFF0)},
        {"space drawn past the data", space_past},
        {"space offset past the data", be32(sp + 4, 0x7FFFFFF0)},
        {"level above 15", level16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(0, c.bytes);
        EXPECT_EQ(FMLoadFont(0), -1);
        EXPECT_EQ(FMFontInfo(0)->data, nullptr);
    }
    EXPECT_EQ(FMInit(), -1);
    EXPECT_EQ(FMtext_width("A"), 0);

    // The undamaged file loads; so does a file of blank glyphs and no data.
    write(0, good);
    EXPECT_EQ(FMLoadFont(0), 0);
    AafFile blank;
    blank.height = 3;
    write(0, aaftest::encode(blank));
    EXPECT_EQ(FMLoadFont(0), 0);
    EXPECT_EQ(FMFontInfo(0)->dataSize, 0);
}

TEST(FontMgrSwap, ReversesInPlace) {
    unsigned char four[4] = {1, 2, 3, 4}, two[2] = {5, 6};
    Swap4(four);
    Swap2(two);
    EXPECT_EQ(four[0], 4);
    EXPECT_EQ(four[1], 3);
    EXPECT_EQ(four[2], 2);
    EXPECT_EQ(four[3], 1);
    EXPECT_EQ(two[0], 6);
    EXPECT_EQ(two[1], 5);
}

} // namespace
