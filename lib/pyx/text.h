// text: measuring and drawing text, the bitmap fonts and the font managers.
//
// A font manager claims a range of font numbers and supplies the routines
// that select, measure and draw those fonts. text_font(n) copies the routines
// of the manager that claims n into the eight public routine pointers below;
// every caller measures and draws through those pointers only, so it never
// knows which kind of font is in use. The module registers one manager of its
// own for the bitmap fonts 0 to 9, loaded from "font0.fon" .. "font9.fon"
// through the archive streams.
//
// Index
//   records ........... text_glyph_info, text_font_info, text_font_manager
//   flags ............. TEXT_SHADOW, TEXT_UNDERLINE, TEXT_MONO
//   public pointers ... text_to_buf, text_height, text_width, text_char_width,
//                       text_mono_width, text_spacing, text_size, text_max
//   operations ........ PYX_text_init, PYX_text_exit, text_add_manager,
//                       text_remove_manager, text_font, text_curr
//   bitmap fonts ...... PYX_text_font ... PYX_text_max, PYX_text_load_font
//   readable colour ... text_readable_color
//
// Results: 0 for success and -1 for failure, as the rest of the library.
//
// Font file ("font%d.fon", little-endian signed 32-bit values):
//   0   num      glyphs; the font has the character codes 0 .. num - 1
//   4   height   rows of every glyph
//   8   spacing  pixels left after every character
//   12  8 bytes  reserved (ignored)
//   20  num x (width, offset)   glyph table; offset into the data block
//   20 + 8 num   data block, ending with the last glyph's bitmap
// A glyph's bitmap is height rows of (width + 7) / 8 bytes, bit 7 of the
// first byte leftmost; a set bit is drawn in the text colour, a clear bit
// leaves the buffer as it was.
//
// Drawing routines take (buffer, text, width limit, pitch, colour): the text
// is a NUL-terminated string of 8-bit codes, the buffer 8-bit palette
// indices with rows pitch bytes apart, the limit in pixels from the start.
// The colour's low byte is the palette index; the flags below sit above it.
// A character whose cell (its spacing included) would end beyond the limit
// is left out with the rest of the text. Nothing but glyph pixels, the
// shadow copy (one row down, one column right) and the underline (on the
// font's last row) is written.
#pragma once

#include "lib/pyx/rect.h"

constexpr int TEXT_SHADOW = 0x10000;    // a black copy one pixel right and down, drawn first
constexpr int TEXT_UNDERLINE = 0x20000; // a line on the last row under the characters drawn
constexpr int TEXT_MONO = 0x40000;      // every character in a cell of text_max() pixels

constexpr int TEXT_NUM_FONTS = 10;    // bitmap fonts 0 to 9
constexpr int TEXT_MAX_MANAGERS = 10; // registered font managers

struct text_glyph_info {
    int width;  // pixels
    int offset; // byte offset of the bitmap in the data block
};

// One bitmap font; num 0 marks a font that is not loaded.
struct text_font_info {
    int num;
    int height;
    int spacing;
    text_glyph_info* info; // num entries, owned
    unsigned char* data;   // the data block, owned
};

typedef void (*text_font_func)(int font_num);
typedef void (*text_to_buf_func)(unsigned char* buf, const char* text, int width_limit, int pitch,
                                 int color);
typedef int (*text_metric_func)(void);
typedef int (*text_measure_func)(const char* text);
typedef int (*text_char_func)(int c);

struct text_font_manager {
    int low_font_num;                  // first font number claimed
    int high_font_num;                 // last font number claimed (inclusive), above low_font_num
    text_font_func font;               // makes the number the manager's current font
    text_to_buf_func text_to_buf;      // draws a text
    text_metric_func text_height;      // height of a line of text
    text_measure_func text_width;      // width of a text in pixels
    text_char_func text_char_width;    // width of one character, without spacing
    text_measure_func text_mono_width; // width of a text drawn with TEXT_MONO
    text_metric_func text_spacing;     // pixels after each character
    text_measure_func text_size;       // text_width x text_height
    text_metric_func text_max;         // width of the widest character cell
};

// The current manager's routines. Before the first successful text_font they
// are the bitmap-font routines, which measure 0 and draw nothing while no
// bitmap font is selected.
extern text_to_buf_func text_to_buf;
extern text_metric_func text_height;
extern text_measure_func text_width;
extern text_char_func text_char_width;
extern text_measure_func text_mono_width;
extern text_metric_func text_spacing;
extern text_measure_func text_size;
extern text_metric_func text_max;

// Loads every font file 0 to 9 there is, registers the bitmap-font manager
// and selects the first font that loaded. -1 when no font loaded or the
// manager was refused.
int PYX_text_init(void);
// Releases every loaded bitmap font. The registry, the current number and
// the public pointers stay as they are.
void PYX_text_exit(void);

// Registers a copy of *m. Refused (-1) for null, a full registry, a range of
// fewer than two numbers, or a range that meets a registered one.
int text_add_manager(const text_font_manager* m);
// Removes the manager claiming font_num; -1 when none does or it claims the
// current font number.
int text_remove_manager(int font_num);
// Selects a font number; a number no manager claims changes nothing.
void text_font(int font_num);
// The number last selected, -1 before the first selection.
int text_curr(void);

// The bitmap-font manager's routines (registered for 0 to 9).
void PYX_text_font(int font_num);
void PYX_text_to_buf(unsigned char* buf, const char* text, int width_limit, int pitch, int color);
int PYX_text_height(void);
int PYX_text_width(const char* text);
int PYX_text_char_width(int c);
int PYX_text_mono_width(const char* text);
int PYX_text_spacing(void);
int PYX_text_size(const char* text);
int PYX_text_max(void);

// Loads "font%d.fon" through the archive streams into bitmap font n (0 to
// 9), replacing what was there; 0 or -1 (the font is then not loaded).
int PYX_text_load_font(int n);
// The record of bitmap font n, or null when n is out of range.
const text_font_info* PYX_text_font_info(int n);

// Where a font file is read from: read hands back up to n bytes and returns
// how many it delivered; length is the file's size in bytes.
struct text_font_source {
    void* ctx;
    long (*read)(void* ctx, void* buf, long n);
    long length;
};
// Reads and checks one font file into *out, with its memory from mem_malloc;
// 0, or -1 with *out cleared and nothing held. A file is refused when it
// describes no glyph, has a negative height or spacing, a glyph whose bitmap
// lies outside the data block, values beyond TEXT_FONT_LIMIT, or fewer bytes
// than its header claims; nothing is allocated for a table or block the file
// cannot hold.
int PYX_text_read_font(const text_font_source* src, text_font_info* out);
// Releases what PYX_text_read_font took and clears the record.
void PYX_text_free_font(text_font_info* f);
constexpr int TEXT_FONT_LIMIT = 4096; // largest height, spacing and glyph width

// ---- readable colour --------------------------------------------------------

// The colour code for text drawn over area (inclusive) of buf (rows pitch
// bytes apart): code itself when its palette index reads there, a contrast
// ratio of 4.5 : 1 or more (the usual threshold for body text; relative
// luminance of sRGB, as the screen's palette shows them) against the mean
// luminance of the area's pixels; else the palette entry with the best
// contrast against them, code's flags kept. Code unchanged without a screen.
int text_readable_color(int code, const unsigned char* buf, int pitch, const rect& area);
