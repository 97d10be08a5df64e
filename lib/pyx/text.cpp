// text: measuring and drawing text, the bitmap fonts and the font managers.
//
// Index
//   state ............... font, font_managers, curr_font_num, curr_font, the
//                         public routine pointers
//   font files .......... PYX_text_read_font, PYX_text_free_font,
//                         PYX_text_load_font
//   start and stop ...... PYX_text_init, PYX_text_exit
//   registry ............ text_add_manager, text_remove_manager, text_font,
//                         text_curr
//   bitmap metrics ...... PYX_text_height ... PYX_text_max
//   bitmap drawing ...... PYX_text_to_buf
//
// Decisions:
//   - A font file is checked against the bytes it really has before anything
//     is allocated for it: the glyph table must fit in the file, and the data
//     block (sized by the last glyph) must fit in what follows the table.
//     Every glyph's bitmap must lie inside that block. A file that describes
//     no glyph, has a negative height or spacing, or a height, spacing or
//     glyph width above TEXT_FONT_LIMIT is refused as a failed load. (A
//     negative spacing would move the pen backwards, out of the caller's
//     buffer; the limit keeps every width sum and bitmap size far from
//     integer overflow.) Bytes after the data block are ignored.
//   - A character code the font lacks measures 0 with PYX_text_char_width;
//     PYX_text_font ignores numbers outside 0 to 9.
//   - The public pointers start out as the bitmap-font routines, so a call
//     before the first text_font measures 0 and draws nothing instead of
//     jumping through a null pointer.
//   - PYX_text_exit leaves the registry as it is, so a second PYX_text_init
//     (a window system started again) finds its own manager registered and
//     keeps it rather than failing.
//   - Mono cells come from text_max() through the public pointer. Glyph
//     pixels are clipped to their character's cell, so a cell narrower than
//     a glyph (only possible when the routines of two managers are mixed)
//     cannot reach past the width limit.
//   - Widths add up in 64 bits and are clamped to the int range.
#include "lib/pyx/text.h"

#include "lib/color/color.h"
#include "lib/db/db.h"
#include "lib/pyx/memory.h"
#include "lib/pyx/svga.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

// --- state -----------------------------------------------------------------

namespace {

text_font_info font[TEXT_NUM_FONTS];
int font_max_width[TEXT_NUM_FONTS]; // widest glyph of each loaded font
text_font_manager font_managers[TEXT_MAX_MANAGERS];
int total_managers = 0;
int curr_font_num = -1;
text_font_info* curr_font = nullptr;
int curr_max_width = 0;

constexpr int kHeaderSize = 20;

int clamp_int(long long v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return int(v);
}

int32_t get_le32(const unsigned char* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
}

long long glyph_bytes(int height, int width) {
    return (long long)height * ((width + 7) / 8);
}

bool read_all(const text_font_source* src, void* buf, long n) {
    return src->read(src->ctx, buf, n) == n;
}

} // namespace

text_to_buf_func text_to_buf = PYX_text_to_buf;
text_metric_func text_height = PYX_text_height;
text_measure_func text_width = PYX_text_width;
text_char_func text_char_width = PYX_text_char_width;
text_measure_func text_mono_width = PYX_text_mono_width;
text_metric_func text_spacing = PYX_text_spacing;
text_measure_func text_size = PYX_text_size;
text_metric_func text_max = PYX_text_max;

// --- font files --------------------------------------------------------------

void PYX_text_free_font(text_font_info* f) {
    if (!f) return;
    mem_free(f->info);
    mem_free(f->data);
    *f = text_font_info{};
}

int PYX_text_read_font(const text_font_source* src, text_font_info* out) {
    if (!out) return -1;
    *out = text_font_info{};
    if (!src || !src->read || src->length < kHeaderSize) return -1;

    unsigned char header[kHeaderSize];
    if (!read_all(src, header, kHeaderSize)) return -1;
    int num = get_le32(header);
    int height = get_le32(header + 4);
    int spacing = get_le32(header + 8);
    if (num <= 0 || height < 0 || height > TEXT_FONT_LIMIT || spacing < 0 ||
        spacing > TEXT_FONT_LIMIT)
        return -1;
    // The table must fit in the file before it is allocated.
    long long table_bytes = 8LL * num;
    long long after_table = (long long)src->length - kHeaderSize - table_bytes;
    if (after_table < 0) return -1;

    unsigned char* raw = static_cast<unsigned char*>(mem_malloc(size_t(table_bytes)));
    text_glyph_info* info =
        static_cast<text_glyph_info*>(mem_malloc(size_t(num) * sizeof(text_glyph_info)));
    bool ok = raw && info && read_all(src, raw, long(table_bytes));
    long long data_bytes = 0;
    if (ok) {
        for (int i = 0; i < num; i++) {
            info[i].width = get_le32(raw + 8 * i);
            info[i].offset = get_le32(raw + 8 * i + 4);
        }
        const text_glyph_info& last = info[num - 1];
        if (last.width >= 0 && last.width <= TEXT_FONT_LIMIT && last.offset >= 0)
            data_bytes = last.offset + glyph_bytes(height, last.width);
        else
            ok = false;
        ok = ok && data_bytes <= after_table;
        for (int i = 0; ok && i < num; i++) {
            const text_glyph_info& g = info[i];
            ok = g.width >= 0 && g.width <= TEXT_FONT_LIMIT && g.offset >= 0 &&
                 g.offset + glyph_bytes(height, g.width) <= data_bytes;
        }
    }
    mem_free(raw);
    // An empty block still gets a byte, so a loaded font always owns one.
    unsigned char* data =
        ok ? static_cast<unsigned char*>(mem_malloc(size_t(data_bytes ? data_bytes : 1))) : nullptr;
    if (!data || (data_bytes && !read_all(src, data, long(data_bytes)))) {
        mem_free(info);
        mem_free(data);
        return -1;
    }
    *out = text_font_info{num, height, spacing, info, data};
    return 0;
}

namespace {

long db_source_read(void* ctx, void* buf, long n) {
    return n <= 0 ? 0 : long(db_fread(buf, 1, size_t(n), static_cast<db_file*>(ctx)));
}

} // namespace

int PYX_text_load_font(int n) {
    if (n < 0 || n >= TEXT_NUM_FONTS) return -1;
    PYX_text_free_font(&font[n]);
    font_max_width[n] = 0;
    char name[16];
    std::snprintf(name, sizeof name, "font%d.fon", n);
    db_file* f = db_fopen(name, "rb");
    if (!f) return -1;
    text_font_source src{f, db_source_read, db_filelength(f)};
    int rc = PYX_text_read_font(&src, &font[n]);
    db_fclose(f);
    if (rc != 0) return -1;
    for (int i = 0; i < font[n].num; i++)
        if (font[n].info[i].width > font_max_width[n]) font_max_width[n] = font[n].info[i].width;
    if (curr_font == &font[n]) curr_max_width = font_max_width[n];
    return 0;
}

const text_font_info* PYX_text_font_info(int n) {
    return n >= 0 && n < TEXT_NUM_FONTS ? &font[n] : nullptr;
}

// --- start and stop --------------------------------------------------------

int PYX_text_init(void) {
    int first = -1;
    for (int n = 0; n < TEXT_NUM_FONTS; n++)
        if (PYX_text_load_font(n) == 0 && first < 0) first = n;
    if (first < 0) return -1;

    bool registered = false;
    for (int i = 0; i < total_managers; i++)
        if (font_managers[i].font == PYX_text_font && font_managers[i].low_font_num == 0)
            registered = true;
    if (!registered) {
        const text_font_manager own = {
            .low_font_num = 0,
            .high_font_num = TEXT_NUM_FONTS - 1,
            .font = PYX_text_font,
            .text_to_buf = PYX_text_to_buf,
            .text_height = PYX_text_height,
            .text_width = PYX_text_width,
            .text_char_width = PYX_text_char_width,
            .text_mono_width = PYX_text_mono_width,
            .text_spacing = PYX_text_spacing,
            .text_size = PYX_text_size,
            .text_max = PYX_text_max,
        };
        if (text_add_manager(&own) != 0) return -1;
    }
    text_font(first);
    return 0;
}

void PYX_text_exit(void) {
    for (int n = 0; n < TEXT_NUM_FONTS; n++) {
        PYX_text_free_font(&font[n]);
        font_max_width[n] = 0;
    }
    curr_max_width = 0;
}

// --- registry ----------------------------------------------------------------

namespace {

// The registered manager whose range holds n, or null.
text_font_manager* text_font_exists(int n) {
    for (int i = 0; i < total_managers; i++)
        if (n >= font_managers[i].low_font_num && n <= font_managers[i].high_font_num)
            return &font_managers[i];
    return nullptr;
}

} // namespace

int text_add_manager(const text_font_manager* m) {
    if (!m || total_managers >= TEXT_MAX_MANAGERS || m->low_font_num >= m->high_font_num) return -1;
    // Ranges are intervals: they meet when neither lies wholly beyond the other.
    for (int i = 0; i < total_managers; i++)
        if (m->low_font_num <= font_managers[i].high_font_num &&
            font_managers[i].low_font_num <= m->high_font_num)
            return -1;
    font_managers[total_managers++] = *m;
    return 0;
}

int text_remove_manager(int font_num) {
    text_font_manager* m = text_font_exists(font_num);
    if (!m) return -1;
    if (curr_font_num >= m->low_font_num && curr_font_num <= m->high_font_num) return -1;
    int i = int(m - font_managers);
    for (; i + 1 < total_managers; i++) font_managers[i] = font_managers[i + 1];
    font_managers[--total_managers] = text_font_manager{};
    return 0;
}

void text_font(int font_num) {
    text_font_manager* m = text_font_exists(font_num);
    if (!m) return;
    text_to_buf = m->text_to_buf;
    text_height = m->text_height;
    text_width = m->text_width;
    text_char_width = m->text_char_width;
    text_mono_width = m->text_mono_width;
    text_spacing = m->text_spacing;
    text_size = m->text_size;
    text_max = m->text_max;
    curr_font_num = font_num;
    if (m->font) m->font(font_num);
}

int text_curr(void) {
    return curr_font_num;
}

// --- bitmap metrics ------------------------------------------------------------

void PYX_text_font(int font_num) {
    if (font_num < 0 || font_num >= TEXT_NUM_FONTS || font[font_num].num == 0) return;
    curr_font = &font[font_num];
    curr_max_width = font_max_width[font_num];
}

int PYX_text_height(void) {
    return curr_font ? curr_font->height : 0;
}

int PYX_text_spacing(void) {
    return curr_font ? curr_font->spacing : 0;
}

int PYX_text_char_width(int c) {
    c &= 0xFF;
    return curr_font && c < curr_font->num ? curr_font->info[c].width : 0;
}

int PYX_text_width(const char* text) {
    if (!curr_font || !text) return 0;
    long long w = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++)
        if (*p < curr_font->num) w += curr_font->info[*p].width + curr_font->spacing;
    return clamp_int(w);
}

int PYX_text_max(void) {
    return curr_font && curr_font->num ? curr_max_width + curr_font->spacing : 0;
}

int PYX_text_mono_width(const char* text) {
    if (!text) return 0;
    return clamp_int((long long)text_max() * (long long)std::strlen(text));
}

int PYX_text_size(const char* text) {
    return clamp_int((long long)text_width(text) * text_height());
}

// --- bitmap drawing --------------------------------------------------------------

namespace {

// Draws columns [from, to) of glyph g with its left edge at dst + shift.
// Only the set bits are visited: each byte's leftmost set bit is found,
// drawn and cleared in turn.
void draw_glyph(unsigned char* dst, int shift, int pitch, const text_font_info* f,
                const text_glyph_info& g, int from, int to, unsigned char color) {
    int row_bytes = (g.width + 7) / 8;
    int first = from >> 3, end = (to + 7) >> 3;
    const unsigned char* bits = f->data + g.offset;
    dst += shift;
    for (int y = 0; y < f->height; y++, bits += row_bytes, dst += pitch) {
        for (int bx = first; bx < end; bx++) {
            unsigned b = bits[bx];
            while (b) {
                int k = std::countl_zero(b) - (std::numeric_limits<unsigned>::digits - 8);
                int x = bx * 8 + k;
                if (x >= to) break;
                if (x >= from) dst[x] = color;
                b &= ~(0x80u >> k);
            }
        }
    }
}

} // namespace

void PYX_text_to_buf(unsigned char* buf, const char* text, int width_limit, int pitch, int color) {
    if (!buf || !text || !curr_font || !curr_font->num) return;
    if (color & TEXT_SHADOW)
        text_to_buf(buf + pitch + 1, text, width_limit, pitch,
                    (color & ~TEXT_SHADOW & ~0xFF) | colorTable[0]);

    const text_font_info* f = curr_font;
    unsigned char ink = (unsigned char)(color & 0xFF);
    bool mono = color & TEXT_MONO;
    int cell = mono ? text_max() : 0;
    if (cell < 0) cell = 0;
    int x = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
        if (*p >= f->num) continue;
        const text_glyph_info& g = f->info[*p];
        long long next = mono ? (long long)x + cell : (long long)x + g.width + f->spacing;
        if (next > width_limit) break;
        // Draw at x + shift, keeping the pixels inside the cell [x, next).
        int shift = mono ? (cell - f->spacing - g.width) / 2 : 0;
        int from = shift < 0 ? -shift : 0;
        long long to = next - x - shift;
        if (to > g.width) to = g.width;
        if (to > from) draw_glyph(buf + x, shift, pitch, f, g, from, int(to), ink);
        x = int(next);
    }
    if ((color & TEXT_UNDERLINE) && x > 0 && f->height > 0)
        std::memset(buf + (ptrdiff_t)(f->height - 1) * pitch, ink, size_t(x));
}

// ---- a readable colour ------------------------------------------------------------------

namespace {

// Relative luminance (sRGB, 0 to 1) of each palette entry of the screen.
bool palette_luminance(double out[256]) {
    const unsigned char* pal = PYX95_GetPalette();
    if (!pal) return false;
    auto linear = [](int v6) {
        const double c = v6 / 63.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    for (int i = 0; i < 256; i++)
        out[i] = 0.2126 * linear(pal[i * 3]) + 0.7152 * linear(pal[i * 3 + 1]) +
                 0.0722 * linear(pal[i * 3 + 2]);
    return true;
}

double contrast(double a, double b) {
    return a > b ? (a + 0.05) / (b + 0.05) : (b + 0.05) / (a + 0.05);
}

} // namespace

int text_readable_color(int code, const unsigned char* buf, int pitch, const rect& area) {
    double lum[256];
    if (!palette_luminance(lum) || area.lrx < area.ulx || area.lry < area.uly) return code;
    double sum = 0;
    for (int y = area.uly; y <= area.lry; y++)
        for (int x = area.ulx; x <= area.lrx; x++) sum += lum[buf[ptrdiff_t(y) * pitch + x]];
    const double back = sum / double((area.lrx - area.ulx + 1) * (area.lry - area.uly + 1));
    if (contrast(lum[code & 0xFF], back) >= 4.5) return code;
    int best = code & 0xFF;
    for (int i = 0; i < 256; i++)
        if (contrast(lum[i], back) > contrast(lum[best], back)) best = i;
    return int((unsigned(code) & 0xFFFFFF00u) | unsigned(best));
}
