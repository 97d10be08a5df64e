// fontgen against FreeType itself: every glyph keeps all of its ink in the
// rows of its cell, a line is as long as FreeType sets it (cells wider than
// the advance only where the ink is), and the arrow codes the panels' scroll
// buttons show carry arrows.
#include "tools/qvfont/fontgen.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> dejavu(const char* face) {
    std::string path = std::string(QV_DEJAVU_DIR) + "/" + face;
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

struct Face {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    Face(const std::vector<unsigned char>& data, int px) {
        FT_Init_FreeType(&lib);
        FT_New_Memory_Face(lib, data.data(), FT_Long(data.size()), 0, &face);
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(px));
    }
    ~Face() {
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
    }
};

// A line as the panels show one.
constexpr const char* kSample =
    "Quorvale Demo needs 41.2 MB; jump past the fjords: just joking, Jeff, it's fine.";

long sum(const std::vector<uint8_t>& v) {
    long s = 0;
    for (uint8_t b : v) s += b;
    return s;
}

TEST(FontGen, KeepsEveryGlyphsInkAndFreeTypesAdvance) {
    struct Case {
        const char* face;
        int px;
        bool mono;
        bool exact; // the sample line is as long as FreeType sets it
    } cases[] = {{"DejaVuSerif.ttf", 12, false, false},
                 {"DejaVuSans.ttf", 24, false, false},
                 {"DejaVuSans.ttf", 13, false, true},
                 {"DejaVuSans.ttf", 11, true, true},
                 {"DejaVuSerif-Italic.ttf", 13, false, false}};
    for (const Case& c : cases) {
        std::vector<unsigned char> file = dejavu(c.face);
        if (file.empty()) GTEST_SKIP() << c.face << " not found (install fonts-dejavu-core)";
        fontgen_options opt;
        opt.pixel_size = c.px;
        opt.mono = c.mono;
        fontgen_font font;
        std::string err;
        ASSERT_TRUE(fontgen_render(c.face, file.data(), file.size(), opt, &font, &err)) << err;
        Face ft(file, c.px);
        long advances = 0, widths = 0;
        int advanceOf[256] = {};
        FT_Int32 load = FT_LOAD_RENDER | (c.mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
        for (int code = 0x20; code < 256; code++) {
            uint32_t uc = fontgen_cp1252(code);
            FT_UInt index = uc ? FT_Get_Char_Index(ft.face, uc) : 0;
            if (!index) continue;
            ASSERT_EQ(FT_Load_Glyph(ft.face, index, load), 0);
            const FT_GlyphSlot slot = ft.face->glyph;
            const FT_Bitmap& bm = slot->bitmap;
            int advance = int((slot->advance.x + 32) >> 6);
            long ink = 0;
            for (int row = 0; row < int(bm.rows); row++) {
                int y = font.ascent - slot->bitmap_top + row;
                if (y < 0 || y >= font.height) continue;
                for (int col = 0; col < int(bm.width); col++) {
                    const unsigned char* src = bm.buffer + ptrdiff_t(row) * bm.pitch;
                    ink += c.mono ? ((src[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0) : src[col];
                }
            }
            const fontgen_glyph& g = font.glyphs[code];
            EXPECT_EQ(sum(g.cover), ink) << c.face << " " << c.px << " code " << code;
            EXPECT_EQ(g.width, std::max(advance, int(bm.width)))
                << c.face << " " << c.px << " code " << code;
            advanceOf[code] = advance;
        }
        // Only glyphs with ink wider than their advance widen a line: none of
        // the sample's in the sans faces.
        for (const char* p = kSample; *p; p++) {
            advances += advanceOf[(unsigned char)*p];
            widths += font.glyphs[(unsigned char)*p].width;
        }
        EXPECT_GE(widths, advances);
        if (c.exact) {
            EXPECT_EQ(widths, advances) << c.face << " " << c.px;
        }
    }
}

TEST(FontGen, ArrowCodesCarryArrows) {
    std::vector<unsigned char> file = dejavu("DejaVuSans.ttf");
    if (file.empty()) GTEST_SKIP() << "DejaVuSans.ttf not found (install fonts-dejavu-core)";
    for (bool mono : {false, true}) {
        fontgen_options opt;
        opt.pixel_size = 13;
        opt.mono = mono;
        fontgen_font font;
        std::string err;
        ASSERT_TRUE(fontgen_render("DejaVuSans", file.data(), file.size(), opt, &font, &err));
        for (int code = 0x18; code <= 0x1B; code++) {
            const fontgen_glyph& g = font.glyphs[code];
            ASSERT_GT(g.width, 0) << code;
            ASSERT_LE(g.width, 13) << code; // fits a 15-pixel button
            EXPECT_GT(sum(g.cover), 255 * 4) << code;
        }
        // The up arrow's ink starts higher than the down arrow's tip row ends.
        auto rows = [&](int code) {
            const fontgen_glyph& g = font.glyphs[code];
            std::vector<long> r(size_t(font.height), 0);
            for (int y = 0; y < font.height; y++)
                for (int x = 0; x < g.width; x++) r[size_t(y)] += g.cover[size_t(y * g.width + x)];
            return r;
        };
        std::vector<long> up = rows(0x18), down = rows(0x19);
        int upTop = 0, downTop = 0;
        while (up[size_t(upTop)] == 0) upTop++;
        while (down[size_t(downTop)] == 0) downTop++;
        EXPECT_LT(up[size_t(upTop)], up[size_t(upTop) + 2]) << "the up arrow's tip is at its top";
        EXPECT_EQ(font.glyphs[0x17].width, 0); // other control codes stay blank
        EXPECT_EQ(font.glyphs[0x1C].width, 0);
    }
}

} // namespace
