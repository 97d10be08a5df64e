// fontgen: renders the 256 character codes of the Windows code page (1252)
// from a scalable font with FreeType, and writes them as a bitmap font file
// ("font%d.fon") or an anti-aliased AAF font file ("font%d.aaf").
//
// Every code gets a cell `height` pixels tall: the font's ascent above the
// baseline and its descent below it, at the pixel size asked for. A glyph is
// as wide as FreeType's advance; only a glyph whose ink is wider than its
// advance gets a cell as wide as its ink, and ink that starts left of the
// pen (the tail of a "j") or ends past the advance is moved sideways into
// the cell, never cut: the bitmap font holds nothing else. The AAF file
// also keeps FreeType's bearing and advance (fontgen_encode_aaf). Rows
// above the ascent or below the descent are cut.
//
// The codes 0x18 to 0x1B are the arrows up, down, right and left (as on the
// PC's own code page), which the panels' scroll buttons show: the font's
// arrow, else its triangle, else a drawn triangle. Codes the font lacks, the
// other control codes and the five codes the code page leaves undefined are
// blank and 0 pixels wide.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct fontgen_glyph {
    int width = 0; // the cell: FreeType's advance, or the ink's width where wider
    // Where the ink lies in the cell (ink_x, ink_w columns), and FreeType's
    // own placing of it: the bearing from the pen and the advance. The AAF
    // file keeps these (its metrics block), the bitmap font only the cell.
    int ink_x = 0, ink_w = 0, bearing = 0, advance = 0;
    // Pixel coverage, `height` rows of `width` values, row by row: 0 to 255
    // for anti-aliased rendering, 0 or 255 for monochrome.
    std::vector<uint8_t> cover;
};

struct fontgen_font {
    int height = 0;  // cell height: ascent + descent
    int ascent = 0;  // baseline row
    int leading = 0; // the font's line gap at this size (line height - cell height)
    int space_width = 0;
    fontgen_glyph glyphs[256];
};

struct fontgen_options {
    int pixel_size = 12;
    bool mono = true;   // monochrome rendering (bitmap fonts); anti-aliased otherwise
    int face_index = 0; // face of a collection
};

// The Unicode character of a code page 1252 code, or 0 for none.
uint32_t fontgen_cp1252(int code);
// 0 up, 1 down, 2 right, 3 left for the arrow codes 0x18 to 0x1B; -1 otherwise.
int fontgen_arrow_direction(int code);
// The characters that may stand for a code, the first the font has taken.
std::vector<uint32_t> fontgen_characters(int code);

// Renders every code of the font file held in data (size bytes). False with
// a message in *err that begins with name, the file's name for messages.
bool fontgen_render(const char* name, const unsigned char* data, size_t size,
                    const fontgen_options& opt, fontgen_font* out, std::string* err);

// The bitmap font file: 256 glyphs, a set bit where coverage reaches half.
std::string fontgen_encode_fon(const fontgen_font& f, int spacing);

// The AAF file: coverage quantised to the blend levels 0 (nothing) to 7
// (the full colour). A glyph keeps its ink's columns and the rows from its
// first inked row down to the bottom of the cell, since AAF glyphs stand on
// the cell's bottom line; blank glyphs keep none. The metrics block
// (install/fontmgr.h) gives each glyph FreeType's bearing and advance, so
// the installer draws the whole glyph where FreeType puts it and a line is
// as long as FreeType sets it. Fails (empty result) when a value does not fit the
// format's 16-bit fields.
std::string fontgen_encode_aaf(const fontgen_font& f, int spacing, int leading);
