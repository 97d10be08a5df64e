// fontgen: FreeType rendering of the code page's 256 codes, and the two font
// file writers.
#include "tools/qvfont/fontgen.h"

#include "install/fontmgr.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace {

// Code page 1252 from 0x80 to 0x9F; 0 where the code page defines nothing.
// The other codes from 0x20 up are their own Unicode characters.
constexpr uint16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void put_le32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(char(v >> (8 * i)));
}
void put_be16(std::string& out, uint32_t v) {
    out.push_back(char(v >> 8));
    out.push_back(char(v));
}
void put_be32(std::string& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(char(v >> s));
}

struct Library {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    ~Library() {
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
    }
};

// Largest glyph or cell size the tools make: far below the 16-bit fields of
// AAF and the limits of the bitmap-font reader.
constexpr int kMaxPixels = 1024;

// A solid triangle for an arrow code the font has no character for: as wide
// as two thirds of the ascent (odd, so it has a tip), centred on the middle
// of the capitals, with a pixel of room on either side.
void draw_arrow(fontgen_font& f, int code, fontgen_glyph& g) {
    int dir = fontgen_arrow_direction(code);
    int base = std::max(3, (f.ascent * 2 / 3) | 1);
    int depth = (base + 1) / 2;
    bool vertical = dir < 2;
    int boxW = vertical ? base : depth, boxH = vertical ? depth : base;
    g.width = boxW + 2;
    g.ink_x = 0, g.ink_w = g.width, g.bearing = 0, g.advance = g.width;
    g.cover.assign(size_t(g.width) * size_t(f.height), 0);
    int top = std::clamp(f.ascent - f.ascent * 7 / 20 - boxH / 2, 0, std::max(0, f.height - boxH));
    for (int i = 0; i < depth; i++) {
        // Row (or column) i from the tip holds 2i+1 pixels.
        int step = dir == 0 || dir == 3 ? i : depth - 1 - i;
        for (int k = -i; k <= i; k++) {
            int x = vertical ? base / 2 + k : step, y = vertical ? step : base / 2 + k;
            if (top + y < f.height)
                g.cover[size_t(top + y) * size_t(g.width) + size_t(x + 1)] = 255;
        }
    }
}

} // namespace

int fontgen_arrow_direction(int code) {
    return code >= 0x18 && code <= 0x1B ? code - 0x18 : -1;
}

std::vector<uint32_t> fontgen_characters(int code) {
    switch (fontgen_arrow_direction(code)) {
        case 0:
            return {0x2191, 0x25B2}; // up: the arrow, else the triangle
        case 1:
            return {0x2193, 0x25BC};
        case 2:
            return {0x2192, 0x25B6};
        case 3:
            return {0x2190, 0x25C0};
        default:
            return {fontgen_cp1252(code)};
    }
}

uint32_t fontgen_cp1252(int code) {
    if (code < 0x20 || code > 0xFF || code == 0x7F) return 0;
    if (code >= 0x80 && code < 0xA0) return kHighControls[code - 0x80];
    return uint32_t(code);
}

bool fontgen_render(const char* name, const unsigned char* data, size_t size,
                    const fontgen_options& opt, fontgen_font* out, std::string* err) {
    *out = fontgen_font{};
    auto fail = [&](const std::string& why) {
        *err = std::string(name) + ": " + why;
        return false;
    };
    if (opt.pixel_size < 1 || opt.pixel_size > 255) return fail("pixel size out of range");
    Library ft;
    if (FT_Init_FreeType(&ft.lib)) return fail("FreeType did not start");
    if (FT_New_Memory_Face(ft.lib, data, FT_Long(size), opt.face_index, &ft.face))
        return fail("not a font FreeType can read");
    if (!FT_IS_SCALABLE(ft.face)) return fail("not a scalable font");
    if (FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(opt.pixel_size)))
        return fail("cannot be set to that pixel size");
    const FT_Size_Metrics& m = ft.face->size->metrics;
    int ascent = int((m.ascender + 63) >> 6);
    int descent = int((-m.descender + 63) >> 6);
    if (ascent < 0) ascent = 0;
    if (descent < 0) descent = 0;
    out->ascent = ascent;
    out->height = std::min(ascent + descent, kMaxPixels);
    out->leading = std::max(0, int((m.height + 63) >> 6) - out->height);

    FT_Int32 load = FT_LOAD_RENDER | (opt.mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
    for (int code = 0; code < 256; code++) {
        FT_UInt index = 0;
        for (uint32_t uc : fontgen_characters(code))
            if (uc && (index = FT_Get_Char_Index(ft.face, uc)) != 0) break;
        fontgen_glyph& g = out->glyphs[code];
        if (!index) {
            if (fontgen_arrow_direction(code) >= 0) draw_arrow(*out, code, g);
            continue;
        }
        if (FT_Load_Glyph(ft.face, index, load)) return fail("glyph cannot be rendered");
        FT_GlyphSlot slot = ft.face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        int advance = std::max(0, int((slot->advance.x + 32) >> 6));
        int ink = int(bm.width);
        // The cell is the advance, wider only where the ink is; the ink moves
        // right (or left) just enough to lie inside it.
        int width = std::min(std::max(advance, ink), kMaxPixels);
        int x0 = std::clamp(int(slot->bitmap_left), 0, std::max(0, width - ink));
        g.width = width;
        g.ink_x = x0;
        g.ink_w = std::min(ink, width - x0);
        g.bearing = std::clamp(int(slot->bitmap_left), -kMaxPixels, kMaxPixels);
        g.advance = std::min(advance, kMaxPixels);
        g.cover.assign(size_t(width) * size_t(out->height), 0);
        for (int row = 0; row < int(bm.rows); row++) {
            int y = ascent - slot->bitmap_top + row;
            if (y < 0 || y >= out->height) continue;
            const unsigned char* src = bm.buffer + ptrdiff_t(row) * bm.pitch;
            for (int col = 0; col < ink; col++) {
                int x = x0 + col;
                if (x >= width) break;
                uint8_t v;
                if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                    v = (src[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
                else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY)
                    v = uint8_t(bm.num_grays == 256
                                    ? src[col]
                                    : src[col] * 255 / std::max(1, bm.num_grays - 1));
                else
                    return fail("glyph rendered in an unexpected pixel mode");
                g.cover[size_t(y) * size_t(width) + size_t(x)] = v;
            }
        }
        if (code == ' ') out->space_width = width;
    }
    return true;
}

std::string fontgen_encode_fon(const fontgen_font& f, int spacing) {
    std::string table, data;
    for (const fontgen_glyph& g : f.glyphs) {
        put_le32(table, uint32_t(g.width));
        put_le32(table, uint32_t(data.size()));
        int row_bytes = (g.width + 7) / 8;
        for (int y = 0; y < f.height; y++)
            for (int b = 0; b < row_bytes; b++) {
                unsigned char byte = 0;
                for (int k = 0; k < 8 && b * 8 + k < g.width; k++)
                    if (g.cover[size_t(y) * size_t(g.width) + size_t(b * 8 + k)] >= 128)
                        byte |= (unsigned char)(0x80 >> k);
                data.push_back(char(byte));
            }
    }
    std::string out;
    put_le32(out, 256);
    put_le32(out, uint32_t(f.height));
    put_le32(out, uint32_t(spacing));
    put_le32(out, 0); // two reserved slots
    put_le32(out, 0);
    return out + table + data;
}

std::string fontgen_encode_aaf(const fontgen_font& f, int spacing, int leading) {
    auto fits = [](int v) { return v >= -32768 && v <= 32767; };
    if (!fits(f.height) || !fits(spacing) || !fits(f.space_width) || !fits(leading)) return "";
    std::string table, data;
    for (int code = 0; code < 256; code++) {
        const fontgen_glyph& g = f.glyphs[code];
        // The space keeps its cell (it is drawn at the space width); every
        // other glyph its ink's columns.
        bool space = code == ' ';
        int x0 = space ? 0 : g.ink_x, w = space ? g.width : g.ink_w;
        auto level = [&](int y, int x) {
            return (g.cover[size_t(y) * size_t(g.width) + size_t(x0 + x)] * 7 + 127) / 255;
        };
        int top = f.height;
        for (int y = 0; y < f.height && top == f.height; y++)
            for (int x = 0; x < w; x++)
                if (level(y, x)) {
                    top = y;
                    break;
                }
        int rows = space || w == 0 ? 0 : f.height - top;
        put_be16(table, uint32_t(w));
        put_be16(table, uint32_t(rows));
        put_be32(table, uint32_t(data.size()));
        for (int y = top; y < top + rows; y++)
            for (int x = 0; x < w; x++) data.push_back(char(level(y, x)));
    }
    // The metrics block, found through glyph 0 (never drawn): its entry
    // gets width and height 0 and the block's offset.
    size_t at = data.size();
    data.append(reinterpret_cast<const char*>(FM_METRICS_MAGIC), sizeof FM_METRICS_MAGIC);
    auto nibbles = [&](int v) {
        uint16_t u = uint16_t(int16_t(v));
        for (int s = 12; s >= 0; s -= 4) data.push_back(char((u >> s) & 0xF));
    };
    for (const fontgen_glyph& g : f.glyphs) {
        nibbles(g.bearing); // FreeType's: where the ink starts from the pen
        nibbles(g.advance);
    }
    table[0] = table[1] = table[2] = table[3] = 0;
    table[4] = char(at >> 24), table[5] = char(at >> 16), table[6] = char(at >> 8),
    table[7] = char(at);
    std::string out = "AAFF";
    put_be16(out, uint32_t(f.height));
    put_be16(out, uint32_t(spacing));
    put_be16(out, uint32_t(f.space_width));
    put_be16(out, uint32_t(leading));
    return out + table + data;
}
