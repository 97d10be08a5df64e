// Test helper: bitmap font files ("font%d.fon") written byte by byte, so
// tests control (and can damage) every field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace texttest {

struct Glyph {
    int width = 0;
    std::vector<std::string> rows; // '#' set, anything else clear; may be fewer than height
};

struct FontFile {
    int height = 0;
    int spacing = 0;
    std::vector<Glyph> glyphs; // character codes 0 upward
};

inline void put_le32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(char(v >> (8 * i)));
}
inline void set_le32(std::string& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) out[at + i] = char(v >> (8 * i));
}
// Offset of glyph c's width field (its offset field follows).
inline size_t glyph_entry(int c) {
    return 20 + 8 * size_t(c);
}

inline std::string encode(const FontFile& f) {
    std::string table, data;
    for (const Glyph& g : f.glyphs) {
        put_le32(table, uint32_t(g.width));
        put_le32(table, uint32_t(data.size()));
        int row_bytes = (g.width + 7) / 8;
        for (int y = 0; y < f.height; y++) {
            std::string row = y < int(g.rows.size()) ? g.rows[size_t(y)] : "";
            for (int b = 0; b < row_bytes; b++) {
                unsigned char byte = 0;
                for (int k = 0; k < 8; k++) {
                    size_t x = size_t(b * 8 + k);
                    if (x < row.size() && row[x] == '#') byte |= (unsigned char)(0x80 >> k);
                }
                data.push_back(char(byte));
            }
        }
    }
    std::string out;
    put_le32(out, uint32_t(f.glyphs.size()));
    put_le32(out, uint32_t(f.height));
    put_le32(out, uint32_t(f.spacing));
    put_le32(out, 0xDEADBEEF); // reserved slots: ignored by the reader
    put_le32(out, 0xDEADBEEF);
    return out + table + data;
}

// A small font: codes 0 to 'C'. 'A' is 3 wide, 'B' 5 wide, 'C' 1 wide; every
// other code is 2 wide and blank. Height 3, spacing 1.
inline FontFile small_font() {
    FontFile f;
    f.height = 3;
    f.spacing = 1;
    f.glyphs.resize('C' + 1, Glyph{2, {}});
    f.glyphs['A'] = Glyph{3, {"#.#", ".#.", "###"}};
    f.glyphs['B'] = Glyph{5, {"#####", "#...#", "#####"}};
    f.glyphs['C'] = Glyph{1, {"#", "#", "#"}};
    return f;
}

} // namespace texttest
