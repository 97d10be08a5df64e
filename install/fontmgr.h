// fontmgr: the installer's anti-aliased AAF fonts, plugged into the window
// system's text module as the font manager of the font numbers 100 to 110.
//
// The fonts are "font0.aaf" .. "font15.aaf" in the archive; font number 100 +
// i selects font i. Glyph pixels are blend levels, not colours: 0 leaves the
// pixel below as it is, 1 to 7 mix the text colour into it in sevenths (7 is
// the plain colour), 8 to 15 are the colour at rising brightness (the rows of
// the colour's blend table), so a glyph shades into whatever lies below it.
//
// AAF file (big-endian):
//   0     4     "AAFF"
//   4     2     height       cell height in pixels (signed)
//   6     2     spacing      pixels after every character (signed)
//   8     2     spaceWidth   width of the space, without spacing (signed)
//   10    2     leading      extra pixels between lines (signed)
//   12    2048  256 glyphs: width (16), height (16), offset (32) into the data
//   2060  ...   glyph data: width x height levels per glyph, rows top down
// A glyph stands on the bottom line of its cell: its first row is drawn
// `height` - its height rows below the top. The space is drawn from glyph
// 32's data at the width spaceWidth.
//
// Metrics (optional; files without them read as before): glyph 0, which
// is never drawn, has width and height 0 and an offset that is not 0,
// pointing into the glyph data at FM_METRICS_MAGIC followed by, for each
// of the 256 codes, its left bearing and its advance as 16-bit two's
// complement values written as four nibbles (high first), one per byte, so
// every data byte stays a level of 0 to 15. A glyph is then drawn from
// its bearing (left of the pen when negative) and the pen moves on by its
// advance, not its width: ink may reach into the neighbours' cells, and a
// line is as long as the font's designer set it. A program that does not
// know the block draws each glyph in a cell of its width, as before.
//
// Index
//   records ........... AafGlyph, AafFont
//   start and stop .... FMInit, FMExit, FMLoadFont, FMReadFont
//   the manager ....... aliasMgr, FMtext_font ... FMtext_max
//   extra metrics ..... FMtext_curr, FMtext_leading, FMtext_space_width
//   byte order ........ Swap4, Swap2
//
// Results: 0 for success, -1 for failure, as the text module's.
#pragma once

#include "lib/pyx/text.h"

#include <cstdint>

constexpr int FM_MAX_FONTS = 16;     // font files "font0.aaf" .. "font15.aaf"
constexpr int FM_FIRST_NUMBER = 100; // font number of font 0
constexpr int FM_LAST_NUMBER = 110;  // last font number the manager claims
constexpr long FM_HEADER_SIZE = 2060;
constexpr uint32_t FM_SIGNATURE = 0x41414646; // "AAFF"

struct AafGlyph {
    int16_t width;
    int16_t height;
    int32_t offset; // into the glyph data
};

constexpr unsigned char FM_METRICS_MAGIC[8] = {0xA, 0xA, 0xF, 0xF, 0x4, 0xD, 0x0, 0x1};
constexpr long FM_METRICS_SIZE = 8 + 256 * 8;

struct AafFont {
    int16_t height;
    int16_t spacing;
    int16_t spaceWidth;
    int16_t leading;
    int16_t maxWidth; // widest glyph of the table, at least 0
    AafGlyph glyphs[256];
    unsigned char* data; // glyph data, owned; null when the font is not loaded
    int32_t dataSize;    // bytes at data
    bool metrics;        // bearing and advance below were read from the file
    int16_t bearing[256];
    int16_t advance[256];
};

// The manager record the installer registers with text_add_manager once
// FMInit has loaded a font: numbers 100 to 110, FMtext_font .. FMtext_max.
extern const text_font_manager aliasMgr;

// Loads fonts 0 to 15; 0 when at least one loaded (the first is selected),
// -1 when none did.
int FMInit(void);
// Releases every font; the manager measures 0 and draws nothing afterwards.
void FMExit(void);
// Loads "font%d.aaf" (0 to 15) through the archive streams; 0 or -1.
int FMLoadFont(int index);
// Reads and checks one AAF file into *font (memory from the tracked
// allocator); 0, or -1 with *font cleared. Refused: a wrong signature, a
// short header or table, a negative height, spacing, spaceWidth or leading,
// a glyph with a negative size, taller than the cell, or whose data lies
// outside the bytes the file has (glyph 32 at spaceWidth as it is drawn),
// and glyph data holding a level above 15.
int FMReadFont(const text_font_source* src, AafFont* font);
// Releases what FMReadFont took and clears the record.
void FMFreeFont(AafFont* font);
// The record of font index (0 to 15), or null.
const AafFont* FMFontInfo(int index);

void FMtext_font(int font_num);
void FMtext_to_buf(unsigned char* buf, const char* text, int limit, int pitch, int color);
int FMtext_height(void); // height + leading
int FMtext_width(const char* text);
int FMtext_char_width(int c); // spaceWidth for the space, the glyph's width otherwise
int FMtext_mono_width(const char* text);
int FMtext_spacing(void);
int FMtext_size(const char* text);
int FMtext_max(void);  // spacing + the larger of spaceWidth and maxWidth
int FMtext_curr(void); // the selected font's index (without the 100)
int FMtext_leading(void);
int FMtext_space_width(void);

void Swap4(void* value); // reverses the 4 bytes in place
void Swap2(void* value); // reverses the 2 bytes in place
