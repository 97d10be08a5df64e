// Test helper: AAF font files written byte by byte, so tests control (and
// can damage) every field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace aaftest {

struct Glyph {
    int width = 0;
    std::vector<std::string> rows; // one digit 0-9 or letter a-f (10-15) per pixel
};

struct AafFile {
    int height = 0, spacing = 0, space_width = 0, leading = 0;
    Glyph glyphs[256];
};

inline void put_be16(std::string& out, uint32_t v) {
    out.push_back(char(v >> 8));
    out.push_back(char(v));
}
inline void put_be32(std::string& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(char(v >> s));
}
inline void set_be16(std::string& out, size_t at, uint32_t v) {
    out[at] = char(v >> 8);
    out[at + 1] = char(v);
}
inline void set_be32(std::string& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) out[at + i] = char(v >> (24 - 8 * i));
}
// Offset of glyph c's entry: width (2), height (2), offset (4).
inline size_t glyph_entry(int c) {
    return 12 + 8 * size_t(c);
}

inline int level_of(char ch) {
    return ch >= 'a' ? ch - 'a' + 10 : ch - '0';
}

inline std::string encode(const AafFile& f) {
    std::string out = "AAFF", data;
    put_be16(out, uint32_t(f.height));
    put_be16(out, uint32_t(f.spacing));
    put_be16(out, uint32_t(f.space_width));
    put_be16(out, uint32_t(f.leading));
    for (const Glyph& g : f.glyphs) {
        put_be16(out, uint32_t(g.width));
        put_be16(out, uint32_t(g.rows.size()));
        put_be32(out, uint32_t(data.size()));
        for (const std::string& r : g.rows)
            for (int x = 0; x < g.width; x++)
                data.push_back(char(x < int(r.size()) ? level_of(r[size_t(x)]) : 0));
    }
    return out + data;
}

// Height 4, spacing 1, space 4 wide. 'A' is 7 wide and full height, 'i' 1
// wide and 2 tall, 'L' (levels 1 to 15 and 0) 16 wide and 1 tall.
inline AafFile small_font() {
    AafFile f;
    f.height = 4;
    f.spacing = 1;
    f.space_width = 4;
    f.glyphs['A'] = Glyph{7, {"0077700", "0700070", "7777777", "7000007"}};
    f.glyphs['i'] = Glyph{1, {"7", "3"}};
    f.glyphs['L'] = Glyph{16, {"123456789abcdef0"}};
    return f;
}

} // namespace aaftest
