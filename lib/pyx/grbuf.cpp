// grbuf: drawing primitives on 8-bit buffers (see grbuf.h).
//
// Decisions and corrections of this module:
// - A sloped line is drawn from four points at once (both ends and the
//   middle, walking toward each other). When the long axis spans 4n + 3
//   pixels, the four walks leave one column (or row) between the middle
//   walk and the far end unwritten; one extra step of the forward middle
//   point fills it, so every line is unbroken.
// - draw_circle with radius 0 writes the centre only; a negative radius
//   draws nothing (the plain step rule would write one row above and below).
// - buf_texture with an empty texture (width or height 0) draws nothing;
//   negative offsets wrap like positive ones.
// - cscale and trans_cscale work in 64-bit fixed point, so large sizes do
//   not overflow; a destination column or row that no source pixel reaches
//   (rounding of the scale factor) is left as it was.
// - swap_color_buf compares pixels with the full colour values, so a value
//   above 255 matches nothing; the low byte is written.
// - Every copy reads its whole source (and mask) before it writes, as if
//   through a temporary block: a block mirrored, masked or scaled onto
//   itself gives the picture the source held. The plain and transparent
//   copies get this from grasm; the others copy a source (or mask) whose
//   addresses meet the destination's to a temporary block first, and draw
//   nothing when that block cannot be had.
#include "lib/pyx/grbuf.h"

#include "lib/color/color.h"
#include "lib/pyx/grasm.h"
#include "lib/pyx/memory.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

inline unsigned char* row_at(unsigned char* buf, int pitch, int y) {
    return buf + ptrdiff_t(y) * pitch;
}

inline const unsigned char* row_at(const unsigned char* buf, int pitch, int y) {
    return buf + ptrdiff_t(y) * pitch;
}

inline unsigned char* pixel_at(unsigned char* buf, int pitch, int x, int y) {
    return buf + ptrdiff_t(y) * pitch + x;
}

constexpr int LIGHTEN_LEVEL = 147;

// A block that a copy reads while it writes another: where the two meet, a
// copy of it in a temporary block, so the copy reads what was there before
// it wrote anything. `pixels` is null when that copy cannot be made.
struct read_first {
    const unsigned char* pixels;
    int pitch;
    unsigned char* owned = nullptr;
    read_first(const unsigned char* src, int width, int height, int src_pitch,
               const unsigned char* dst, int dst_width, int dst_height, int dst_pitch)
        : pixels(src), pitch(src_pitch) {
        if (!PYX_blocks_meet(src, src_pitch, width, height, dst, dst_pitch, dst_width, dst_height))
            return;
        owned = static_cast<unsigned char*>(mem_malloc(size_t(width) * size_t(height)));
        pixels = owned;
        pitch = width;
        if (owned)
            for (int y = 0; y < height; y++)
                std::memcpy(owned + size_t(y) * size_t(width), row_at(src, src_pitch, y),
                            size_t(width));
    }
    ~read_first() {
        if (owned) mem_free(owned);
    }
    read_first(const read_first&) = delete;
    read_first& operator=(const read_first&) = delete;
};

} // namespace

// ---------------------------------------------------------------- copies

void buf_to_buf(const unsigned char* src, int width, int height, int src_pitch, unsigned char* dst,
                int dst_pitch) {
    srcCopy(dst, dst_pitch, src, src_pitch, width, height);
}

void trans_buf_to_buf(const unsigned char* src, int width, int height, int src_pitch,
                      unsigned char* dst, int dst_pitch) {
    transSrcCopy(dst, dst_pitch, src, src_pitch, width, height);
}

namespace {

template <bool Transparent>
void mask_copy(const unsigned char* src, int width, int height, int src_pitch,
               const unsigned char* mask, int mask_pitch, unsigned char* dst, int dst_pitch) {
    if (width <= 0 || height <= 0) return;
    read_first source(src, width, height, src_pitch, dst, width, height, dst_pitch);
    read_first stencil(mask, width, height, mask_pitch, dst, width, height, dst_pitch);
    if (!source.pixels || !stencil.pixels) return;
    for (int y = 0; y < height; y++) {
        const unsigned char* s = row_at(source.pixels, source.pitch, y);
        const unsigned char* m = row_at(stencil.pixels, stencil.pitch, y);
        unsigned char* d = row_at(dst, dst_pitch, y);
        for (int x = 0; x < width; x++)
            if (m[x] && (!Transparent || s[x])) d[x] = s[x];
    }
}

} // namespace

void mask_buf_to_buf(const unsigned char* src, int width, int height, int src_pitch,
                     const unsigned char* mask, int mask_pitch, unsigned char* dst, int dst_pitch) {
    mask_copy<false>(src, width, height, src_pitch, mask, mask_pitch, dst, dst_pitch);
}

void mask_trans_buf_to_buf(const unsigned char* src, int width, int height, int src_pitch,
                           const unsigned char* mask, int mask_pitch, unsigned char* dst,
                           int dst_pitch) {
    mask_copy<true>(src, width, height, src_pitch, mask, mask_pitch, dst, dst_pitch);
}

void rev_trans_buf_to_buf(const unsigned char* src, int width, int height, int src_pitch,
                          unsigned char* dst, int dst_pitch) {
    if (width <= 0 || height <= 0) return;
    read_first source(src, width, height, src_pitch, dst, width, height, dst_pitch);
    if (!source.pixels) return;
    for (int y = 0; y < height; y++) {
        const unsigned char* s = row_at(source.pixels, source.pitch, y);
        unsigned char* d = row_at(dst, dst_pitch, y);
        for (int x = 0; x < width; x++) {
            unsigned char p = s[width - 1 - x];
            if (p) d[x] = p;
        }
    }
}

// ---------------------------------------------------------------- fills

void buf_fill(unsigned char* buf, int width, int height, int pitch, int color) {
    if (width <= 0 || height <= 0) return;
    for (int y = 0; y < height; y++)
        std::memset(row_at(buf, pitch, y), color & 0xFF, size_t(width));
}

void buf_texture(unsigned char* buf, int width, int height, int pitch, const unsigned char* texture,
                 int tx, int ty) {
    if (width <= 0 || height <= 0 || !texture) return;
    int tw = texture[0] | texture[1] << 8;
    int th = texture[2] | texture[3] << 8;
    if (tw == 0 || th == 0) return;
    const unsigned char* pixels = texture + 4;
    int px = tx % tw;
    if (px < 0) px += tw;
    int py = ty % th;
    if (py < 0) py += th;
    for (int y = 0; y < height; y++) {
        unsigned char* d = row_at(buf, pitch, y);
        const unsigned char* trow = pixels + size_t(py) * size_t(tw);
        int col = px;
        int left = width;
        while (left > 0) {
            int run = tw - col < left ? tw - col : left;
            std::memcpy(d, trow + col, size_t(run));
            d += run;
            left -= run;
            col += run;
            if (col == tw) col = 0;
        }
        if (++py == th) py = 0;
    }
}

void lighten_buf(unsigned char* buf, int width, int height, int pitch) {
    if (width <= 0 || height <= 0) return;
    for (int y = 0; y < height; y++) {
        unsigned char* d = row_at(buf, pitch, y);
        for (int x = 0; x < width; x++) d[x] = intensityColorTable[d[x]][LIGHTEN_LEVEL];
    }
}

void swap_color_buf(unsigned char* buf, int width, int height, int pitch, int color_a,
                    int color_b) {
    if (width <= 0 || height <= 0) return;
    for (int y = 0; y < height; y++) {
        unsigned char* d = row_at(buf, pitch, y);
        for (int x = 0; x < width; x++) {
            if (d[x] == color_a)
                d[x] = (unsigned char)color_b;
            else if (d[x] == color_b)
                d[x] = (unsigned char)color_a;
        }
    }
}

void buf_outline(unsigned char* buf, int width, int height, int pitch, int color) {
    if (width <= 0 || height <= 0) return;
    unsigned char c = (unsigned char)color;
    // Rows: the pixel left of a shape and the first 0 pixel after it.
    for (int y = 1; y < height - 1; y++) {
        unsigned char* d = row_at(buf, pitch, y);
        bool inside = false;
        for (int x = 0; x < width; x++) {
            if (!inside && d[x] != 0) {
                if (x > 0) d[x - 1] = c;
                inside = true;
            } else if (inside && d[x] == 0) {
                d[x] = c;
                inside = false;
            }
        }
    }
    // Columns, over every row, with the row pass's pixels counted as shape.
    for (int x = 0; x < width; x++) {
        bool inside = false;
        for (int y = 0; y < height; y++) {
            unsigned char* p = pixel_at(buf, pitch, x, y);
            if (!inside && *p != 0) {
                if (y > 0) *pixel_at(buf, pitch, x, y - 1) = c;
                inside = true;
            } else if (inside && *p == 0) {
                *p = c;
                inside = false;
            }
        }
    }
}

// ---------------------------------------------------------------- shapes

void draw_line(unsigned char* buf, int pitch, int x1, int y1, int x2, int y2, int color) {
    unsigned char c = (unsigned char)color;
    if (x1 == x2) {
        if (y1 > y2) {
            int t = y1;
            y1 = y2;
            y2 = t;
        }
        // Two pointers from both ends toward each other.
        int top = y1, bottom = y2;
        while (top <= bottom) {
            *pixel_at(buf, pitch, x1, top++) = c;
            *pixel_at(buf, pitch, x1, bottom--) = c;
        }
        return;
    }
    if (x1 > x2) {
        int t = x1;
        x1 = x2;
        x2 = t;
        t = y1;
        y1 = y2;
        y2 = t;
    }
    if (y1 == y2) {
        // The pixel at x2 is not written.
        std::memset(pixel_at(buf, pitch, x1, y1), c, size_t(x2 - x1));
        return;
    }
    int dx = x2 - x1;
    int dy = y2 > y1 ? y2 - y1 : y1 - y2;
    int sy = y2 > y1 ? 1 : -1;
    // Points as (x, y); P1 forward from the start, P2 backward from the end,
    // P3 forward and P4 backward from the middle.
    int p1x = x1, p1y = y1, p2x = x2, p2y = y2;
    int p3x = x1 + dx / 2, p3y = y1 + sy * (dy / 2);
    int p4x = p3x, p4y = p3y;
    auto plot4 = [&] {
        *pixel_at(buf, pitch, p1x, p1y) = c;
        *pixel_at(buf, pitch, p2x, p2y) = c;
        *pixel_at(buf, pitch, p3x, p3y) = c;
        *pixel_at(buf, pitch, p4x, p4y) = c;
    };
    plot4();
    if (dx > dy) {
        int e = dy - dx / 2;
        for (int n = dx / 4; n > 0; n--) {
            if (e >= 0) {
                p1y += sy, p3y += sy, p2y -= sy, p4y -= sy;
                e -= dx;
            }
            p1x++, p3x++, p2x--, p4x--;
            e += dy;
            plot4();
        }
        if ((dx & 3) == 3) {
            if (e >= 0) p3y += sy;
            p3x++;
            *pixel_at(buf, pitch, p3x, p3y) = c;
        }
    } else {
        int e = dx - dy / 2;
        for (int n = dy / 4; n > 0; n--) {
            if (e >= 0) {
                p1x++, p3x++, p2x--, p4x--;
                e -= dy;
            }
            p1y += sy, p3y += sy, p2y -= sy, p4y -= sy;
            e += dx;
            plot4();
        }
        if ((dy & 3) == 3) {
            if (e >= 0) p3x++;
            p3y += sy;
            *pixel_at(buf, pitch, p3x, p3y) = c;
        }
    }
}

void draw_box(unsigned char* buf, int pitch, int ulx, int uly, int lrx, int lry, int color) {
    draw_line(buf, pitch, ulx, uly, lrx, uly, color);
    draw_line(buf, pitch, ulx, lry, lrx, lry, color);
    draw_line(buf, pitch, ulx, uly, ulx, lry, color);
    draw_line(buf, pitch, lrx, uly, lrx, lry, color);
}

void draw_shaded_box(unsigned char* buf, int pitch, int ulx, int uly, int lrx, int lry, int color_a,
                     int color_b) {
    draw_line(buf, pitch, ulx, uly, lrx, uly, color_a);
    draw_line(buf, pitch, ulx, lry, lrx, lry, color_b);
    draw_line(buf, pitch, ulx, uly, ulx, lry, color_a);
    draw_line(buf, pitch, lrx, uly, lrx, lry, color_b);
}

void draw_circle(unsigned char* buf, int pitch, int cx, int cy, int radius, int color) {
    unsigned char c = (unsigned char)color;
    if (radius < 0) return;
    if (radius == 0) {
        *pixel_at(buf, pitch, cx, cy) = c;
        return;
    }
    int x = 0, y = radius;
    int d = 2 * (1 - radius);
    *pixel_at(buf, pitch, cx, cy + radius) = c;
    *pixel_at(buf, pitch, cx, cy - radius) = c;
    while (y >= 0) {
        if (d < 0 && 2 * d + 2 * y - 1 <= 0) {
            x++;
            d += 2 * x + 1;
        } else if (d > 0 && 2 * d - 2 * x - 1 > 0) {
            y--;
            d += 1 - 2 * y;
        } else {
            x++;
            y--;
            d += 2 * x - 2 * y + 2;
        }
        *pixel_at(buf, pitch, cx + x, cy + y) = c;
        *pixel_at(buf, pitch, cx - x, cy + y) = c;
        *pixel_at(buf, pitch, cx + x, cy - y) = c;
        *pixel_at(buf, pitch, cx - x, cy - y) = c;
    }
}

// ---------------------------------------------------------------- scaling

namespace {

template <bool Transparent>
void scale_copy(const unsigned char* src, int sw, int sh, int src_pitch, unsigned char* dst, int dw,
                int dh, int dst_pitch) {
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    read_first source(src, sw, sh, src_pitch, dst, dw, dh, dst_pitch);
    if (!source.pixels) return;
    src = source.pixels;
    src_pitch = source.pitch;
    int64_t sx = (int64_t(dw) << 16) / sw;
    int64_t sy = (int64_t(dh) << 16) / sh;
    for (int j = 0; j < sh; j++) {
        int row0 = int((j * sy) >> 16), row1 = int(((j + 1) * sy) >> 16);
        if (row0 >= row1) continue;
        const unsigned char* s = row_at(src, src_pitch, j);
        for (int i = 0; i < sw; i++) {
            unsigned char p = s[i];
            if (Transparent && p == 0) continue;
            int col0 = int((i * sx) >> 16), col1 = int(((i + 1) * sx) >> 16);
            if (col0 >= col1) continue;
            for (int r = row0; r < row1; r++)
                std::memset(pixel_at(dst, dst_pitch, col0, r), p, size_t(col1 - col0));
        }
    }
}

} // namespace

void cscale(const unsigned char* src, int src_width, int src_height, int src_pitch,
            unsigned char* dst, int dst_width, int dst_height, int dst_pitch) {
    scale_copy<false>(src, src_width, src_height, src_pitch, dst, dst_width, dst_height, dst_pitch);
}

void trans_cscale(const unsigned char* src, int src_width, int src_height, int src_pitch,
                  unsigned char* dst, int dst_width, int dst_height, int dst_pitch) {
    scale_copy<true>(src, src_width, src_height, src_pitch, dst, dst_width, dst_height, dst_pitch);
}
