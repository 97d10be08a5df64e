// fontmgr: the installer's anti-aliased AAF fonts (font numbers 100 to 110).
//
// Index
//   state ............... gFontCache, gNumFonts, gFMInit, gCurrentFontNum,
//                         gCurrentFont, aliasMgr
//   byte order .......... Swap4, Swap2, be16, be32
//   loading ............. FMReadFont, FMFreeFont, FMLoadFont, FMInit, FMExit
//   metrics ............. FMtext_height ... FMtext_space_width
//   drawing ............. FMtext_to_buf
//
// Decisions:
//   - A file is checked against the bytes it really has: every glyph's data
//     (width x height levels at its offset; glyph 32 at spaceWidth, the width
//     it is drawn with) must lie inside the glyph data, no glyph may be taller
//     than the cell (it would be drawn above the buffer), and no level may be
//     above 15. A file that breaks any of this is refused whole rather than
//     drawn in part: a damaged font is a damaged CD, and the window system's
//     own fonts still serve. Sizes and metrics are signed 16-bit values; a
//     negative height, spacing, spaceWidth, leading or glyph size is refused
//     too (a negative spacing would move the pen out of the caller's buffer;
//     a negative leading would make a line lower than the glyphs drawn in it).
//   - FMExit clears gFMInit with the fonts, so the manager, which stays
//     registered with the text module, measures 0 and draws nothing instead
//     of reading released memory.
//   - Loading a font again releases the one in its place first.
//   - Values are read big-endian byte by byte, so the loader works on any
//     processor; Swap4 and Swap2 are there for callers that hold raw values.
//   - Widths add up in 64 bits and are clamped to the int range.
#include "install/fontmgr.h"

#include "install/memdbg.h"
#include "lib/color/color.h"
#include "lib/db/db.h"

#include <climits>
#include <cstdio>
#include <cstring>

// --- state -----------------------------------------------------------------

namespace {

AafFont gFontCache[FM_MAX_FONTS];
int gNumFonts = 0;
int gFMInit = 0;
int gCurrentFontNum = 0;
AafFont* gCurrentFont = nullptr;

int clamp_int(long long v) {
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v);
}

} // namespace

const text_font_manager aliasMgr = {
    .low_font_num = FM_FIRST_NUMBER,
    .high_font_num = FM_LAST_NUMBER,
    .font = FMtext_font,
    .text_to_buf = FMtext_to_buf,
    .text_height = FMtext_height,
    .text_width = FMtext_width,
    .text_char_width = FMtext_char_width,
    .text_mono_width = FMtext_mono_width,
    .text_spacing = FMtext_spacing,
    .text_size = FMtext_size,
    .text_max = FMtext_max,
};

// --- byte order --------------------------------------------------------------

void Swap4(void* value) {
    unsigned char* b = static_cast<unsigned char*>(value);
    unsigned char t = b[0];
    b[0] = b[3], b[3] = t;
    t = b[1];
    b[1] = b[2], b[2] = t;
}

void Swap2(void* value) {
    unsigned char* b = static_cast<unsigned char*>(value);
    unsigned char t = b[0];
    b[0] = b[1], b[1] = t;
}

namespace {

int16_t be16(const unsigned char* p) {
    return int16_t(uint16_t(p[0] << 8 | p[1]));
}
int32_t be32(const unsigned char* p) {
    return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
}

// Glyph data bytes of a glyph drawn w columns wide.
bool glyph_fits(const AafGlyph& g, int w, long long size) {
    return w >= 0 && g.height >= 0 && g.offset >= 0 &&
           (long long)g.offset + (long long)w * g.height <= size;
}

} // namespace

// --- loading -----------------------------------------------------------------

void FMFreeFont(AafFont* font) {
    if (!font) return;
    if (font->data) myfree(font->data, "fontmgr", __LINE__);
    *font = AafFont{};
}

int FMReadFont(const text_font_source* src, AafFont* font) {
    if (!font) return -1;
    *font = AafFont{};
    if (!src || !src->read || src->length < FM_HEADER_SIZE) return -1;
    unsigned char head[FM_HEADER_SIZE];
    if (src->read(src->ctx, head, FM_HEADER_SIZE) != FM_HEADER_SIZE) return -1;
    if (uint32_t(be32(head)) != FM_SIGNATURE) return -1;

    AafFont f{};
    f.height = be16(head + 4);
    f.spacing = be16(head + 6);
    f.spaceWidth = be16(head + 8);
    f.leading = be16(head + 10);
    if (f.height < 0 || f.spacing < 0 || f.spaceWidth < 0 || f.leading < 0) return -1;
    long long size = (long long)src->length - FM_HEADER_SIZE;
    if (size > INT32_MAX) return -1;
    for (int c = 0; c < 256; c++) {
        const unsigned char* e = head + 12 + 8 * c;
        AafGlyph& g = f.glyphs[c];
        g = AafGlyph{be16(e), be16(e + 2), be32(e + 4)};
        if (!glyph_fits(g, g.width, size) || g.height > f.height) return -1;
        if (g.width > f.maxWidth) f.maxWidth = g.width;
    }
    if (!glyph_fits(f.glyphs[' '], f.spaceWidth, size)) return -1;

    // The whole rest of the file, as long as the file says it is.
    f.dataSize = int32_t(size);
    f.data = static_cast<unsigned char*>(mymalloc(size_t(size ? size : 1), "fontmgr", __LINE__));
    bool ok = size == 0 || src->read(src->ctx, f.data, long(size)) == size;
    for (long long i = 0; ok && i < size; i++) ok = f.data[i] <= 15;
    if (!ok) {
        FMFreeFont(&f);
        return -1;
    }
    // The optional metrics block (fontmgr.h).
    const AafGlyph& g0 = f.glyphs[0];
    if (g0.width == 0 && g0.height == 0 && g0.offset > 0 &&
        (long long)g0.offset + FM_METRICS_SIZE <= size &&
        std::memcmp(f.data + g0.offset, FM_METRICS_MAGIC, sizeof FM_METRICS_MAGIC) == 0) {
        const unsigned char* m = f.data + g0.offset + sizeof FM_METRICS_MAGIC;
        auto nibbles = [](const unsigned char* q) {
            return int16_t(uint16_t(q[0] << 12 | q[1] << 8 | q[2] << 4 | q[3]));
        };
        bool good = true;
        for (int c = 0; c < 256; c++) {
            f.bearing[c] = nibbles(m + 8 * c);
            f.advance[c] = nibbles(m + 8 * c + 4);
            good = good && f.advance[c] >= 0 && f.advance[c] <= TEXT_FONT_LIMIT &&
                   f.bearing[c] >= -TEXT_FONT_LIMIT && f.bearing[c] <= TEXT_FONT_LIMIT;
        }
        f.metrics = good;
        for (int c = 0; good && c < 256; c++)
            if (c != ' ' && f.advance[c] > f.maxWidth) f.maxWidth = f.advance[c];
    }
    *font = f;
    return 0;
}

namespace {

long db_source_read(void* ctx, void* buf, long n) {
    return n <= 0 ? 0 : long(db_fread(buf, 1, size_t(n), static_cast<db_file*>(ctx)));
}

} // namespace

int FMLoadFont(int index) {
    if (index < 0 || index >= FM_MAX_FONTS) return -1;
    if (gCurrentFont == &gFontCache[index]) gCurrentFont = nullptr;
    FMFreeFont(&gFontCache[index]);
    char name[16];
    std::snprintf(name, sizeof name, "font%d.aaf", index);
    db_file* f = db_fopen(name, "rb");
    if (!f) return -1;
    text_font_source src{f, db_source_read, db_filelength(f)};
    int rc = FMReadFont(&src, &gFontCache[index]);
    db_fclose(f);
    return rc;
}

const AafFont* FMFontInfo(int index) {
    return index >= 0 && index < FM_MAX_FONTS ? &gFontCache[index] : nullptr;
}

int FMInit(void) {
    gFMInit = 0;
    gNumFonts = 0;
    gCurrentFont = nullptr;
    int first = -1;
    for (int i = 0; i < FM_MAX_FONTS; i++) {
        if (FMLoadFont(i) == 0) {
            gNumFonts++;
            if (first < 0) first = i;
        }
    }
    if (first < 0) return -1;
    gFMInit = 1;
    FMtext_font(FM_FIRST_NUMBER + first);
    return 0;
}

void FMExit(void) {
    for (AafFont& f : gFontCache) FMFreeFont(&f);
    gFMInit = 0;
    gNumFonts = 0;
    gCurrentFont = nullptr;
}

// --- metrics -------------------------------------------------------------------

void FMtext_font(int font_num) {
    int i = font_num - FM_FIRST_NUMBER;
    // Fonts are numbered from 0 without gaps: an index above the count of
    // loaded fonts is refused even when that file loaded.
    if (gFMInit != 1 || i < 0 || i >= FM_MAX_FONTS || i > gNumFonts || !gFontCache[i].data) return;
    gCurrentFontNum = i;
    gCurrentFont = &gFontCache[i];
}

namespace {

bool ready() {
    return gFMInit == 1 && gCurrentFont;
}

// How far the pen moves for a character (without spacing).
int char_width(const AafFont* f, unsigned char c) {
    if (c == ' ') return f->spaceWidth;
    return f->metrics ? f->advance[c] : f->glyphs[c].width;
}

} // namespace

int FMtext_height(void) {
    return ready() ? gCurrentFont->height + gCurrentFont->leading : 0;
}

int FMtext_width(const char* text) {
    if (!ready() || !text) return 0;
    long long w = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++)
        w += char_width(gCurrentFont, *p) + gCurrentFont->spacing;
    return clamp_int(w);
}

int FMtext_char_width(int c) {
    return ready() ? char_width(gCurrentFont, (unsigned char)c) : 0;
}

int FMtext_max(void) {
    if (!ready()) return 0;
    const AafFont* f = gCurrentFont;
    return f->spacing + (f->spaceWidth > f->maxWidth ? f->spaceWidth : f->maxWidth);
}

int FMtext_mono_width(const char* text) {
    if (!ready() || !text) return 0;
    return clamp_int((long long)FMtext_max() * (long long)std::strlen(text));
}

int FMtext_spacing(void) {
    return ready() ? gCurrentFont->spacing : 0;
}

int FMtext_size(const char* text) {
    return clamp_int((long long)FMtext_width(text) * FMtext_height());
}

int FMtext_curr(void) {
    return ready() ? gCurrentFontNum : 0;
}

int FMtext_leading(void) {
    return ready() ? gCurrentFont->leading : 0;
}

int FMtext_space_width(void) {
    return ready() ? gCurrentFont->spaceWidth : 0;
}

// --- drawing ---------------------------------------------------------------------

void FMtext_to_buf(unsigned char* buf, const char* text, int limit, int pitch, int color) {
    if (!ready() || !buf || !text) return;
    if (color & TEXT_SHADOW)
        FMtext_to_buf(buf + pitch + 1, text, limit, pitch,
                      (color & ~TEXT_SHADOW & ~0xFF) | colorTable[0]);
    const AafFont* f = gCurrentFont;
    int ink = color & 0xFF;
    bool mono = color & TEXT_MONO;
    int cell = mono ? FMtext_max() : 0;
    unsigned char* blend = getColorBlendTable(ink);
    if (!blend) return;

    long long x = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
        const AafGlyph& g = f->glyphs[*p];
        int adv = char_width(f, *p);
        // The data's width: the space's is spaceWidth, every other glyph's
        // its own; with metrics the ink starts at the bearing.
        int w = *p == ' ' ? f->spaceWidth : g.width;
        int bearing = f->metrics && *p != ' ' ? f->bearing[*p] : 0;
        long long at = (mono ? x + (cell - f->spacing - adv) / 2 : x) + bearing;
        long long next = mono ? x + cell : x + adv + f->spacing;
        if (next > limit) break;
        // Ink reaching out of the text's box (a bearing left of its start, a
        // tail past its end) is left out.
        int from = at < 0 ? int(-at) : 0;
        int to = at + w > limit ? int(limit - at) : w;
        const unsigned char* levels = f->data + g.offset;
        unsigned char* row = buf + ptrdiff_t(f->height - g.height) * pitch;
        for (int y = 0; y < g.height; y++, row += pitch, levels += w)
            for (int i = from; i < to; i++)
                if (levels[i]) row[at + i] = blend[levels[i] * 256 + row[at + i]];
        x = next;
    }
    if ((color & TEXT_UNDERLINE) && x > 0 && f->height > 0)
        std::memset(buf + ptrdiff_t(f->height - 1) * pitch, ink, size_t(x));
    freeColorBlendTable(ink);
}
