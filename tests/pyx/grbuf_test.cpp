#include "lib/pyx/grasm.h"
#include "lib/pyx/grbuf.h"

#include "lib/color/color.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A buffer with a guard margin of known bytes around the drawing area.
struct Canvas {
    static constexpr int M = 24;
    int w, h, pitch;
    std::vector<unsigned char> mem;
    Canvas(int width, int height, unsigned char fill = 0, int extra_pitch = 0)
        : w(width), h(height), pitch(width + 2 * M + extra_pitch),
          mem(size_t(pitch) * size_t(height + 2 * M), 0xEE) {
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) at(x, y) = fill;
    }
    unsigned char* origin() { return mem.data() + size_t(M) * size_t(pitch) + M; }
    unsigned char& at(int x, int y) { return origin()[ptrdiff_t(y) * pitch + x]; }
    // True when nothing outside the w x h area changed.
    bool margin_intact() {
        for (int y = -M; y < h + M; y++)
            for (int x = -M; x < pitch - M; x++) {
                bool inside = x >= 0 && x < w && y >= 0 && y < h;
                if (!inside && at(x, y) != 0xEE) return false;
            }
        return true;
    }
    std::string row(int y, int x0, int n) {
        std::string s;
        for (int x = x0; x < x0 + n; x++) s += at(x, y) ? char('0' + at(x, y) % 10) : '.';
        return s;
    }
};

uint32_t rng = 12345;
unsigned char next_byte() {
    rng = rng * 1664525u + 1013904223u;
    unsigned char v = (unsigned char)(rng >> 24);
    return (rng >> 13) % 3 == 0 ? 0 : v; // plenty of transparent pixels
}

typedef void (*row_copy)(unsigned char*, int, const unsigned char*, int, int, int);

// Both paths of each row copy give the same result for every width up to 70
// at every destination and source alignment, and never touch the margin.
TEST(GrasmTest, VectorAndPlainPathsAgree) {
    const row_copy pairs[2][2] = {{PYX_srcCopy_vector, PYX_srcCopy_plain},
                                  {PYX_transSrcCopy_vector, PYX_transSrcCopy_plain}};
    std::vector<unsigned char> src(4096);
    for (auto& v : src) v = next_byte();
    for (const auto& pair : pairs) {
        for (int width = 0; width <= 70; width++)
            for (int dalign = 0; dalign < 16; dalign += (width < 20 ? 1 : 5))
                for (int salign = 0; salign < 3; salign++) {
                    int height = 1 + (width + dalign) % 4;
                    Canvas a(width + dalign, height, 0, 0), b(width + dalign, height, 0, 0);
                    for (int y = 0; y < height; y++)
                        for (int x = 0; x < width + dalign; x++)
                            a.at(x, y) = b.at(x, y) = (unsigned char)(x * 7 + y + 1);
                    const unsigned char* s = src.data() + 100 + salign;
                    int spitch = width + 3;
                    pair[0](a.origin() + dalign, a.pitch, s, spitch, width, height);
                    pair[1](b.origin() + dalign, b.pitch, s, spitch, width, height);
                    ASSERT_EQ(a.mem, b.mem) << width << " " << dalign << " " << salign;
                    ASSERT_TRUE(a.margin_intact());
                    for (int y = 0; y < height; y++)
                        for (int x = 0; x < width; x++) {
                            unsigned char sp = s[y * spitch + x];
                            unsigned char old = (unsigned char)((x + dalign) * 7 + y + 1);
                            bool trans = pair[0] == PYX_transSrcCopy_vector;
                            ASSERT_EQ(a.at(x + dalign, y), trans && sp == 0 ? old : sp);
                        }
                }
    }
}

TEST(GrasmTest, TransparentRowExampleOnBothPaths) {
    for (int mmx : {0, 1}) {
        mmxEnabled = mmx;
        unsigned char src[4] = {0, 5, 0, 7};
        unsigned char dst[4] = {1, 1, 1, 1};
        trans_buf_to_buf(src, 4, 1, 4, dst, 4);
        EXPECT_EQ(std::vector<unsigned char>(dst, dst + 4),
                  (std::vector<unsigned char>{1, 5, 1, 7}));
        unsigned char big_src[40], big_dst[40];
        for (int i = 0; i < 40; i++) big_src[i] = (unsigned char)(i % 3 ? i : 0), big_dst[i] = 1;
        buf_to_buf(big_src, 37, 1, 40, big_dst, 40);
        for (int i = 0; i < 37; i++) EXPECT_EQ(big_dst[i], big_src[i]);
        EXPECT_EQ(big_dst[37], 1);
    }
    mmxEnabled = 0;
    unsigned char src[4] = {9, 9, 9, 9}, dst[4] = {1, 1, 1, 1};
    buf_to_buf(src, 0, 5, 4, dst, 4);
    buf_to_buf(src, 4, 0, 4, dst, 4);
    EXPECT_EQ(dst[0], 1);
}

// Copies inside one buffer give on both paths what a copy through a
// temporary block gives (every source byte read before anything is
// written, like memmove): blocks moved by a few pixels left and right, by
// rows up and down, diagonally, in top-down and bottom-up buffers, a block
// flipped upside down in place (the destination read with the negative
// pitch), and blocks written with another pitch than they are read.
TEST(GrasmTest, OverlappingCopiesActAsIfThroughATemporary) {
    constexpr int P = 200, R = 16, X0 = 40, Y0 = 6;
    struct move {
        int dx, dy, width, height, src_pitch, dst_pitch;
    };
    std::vector<move> moves;
    const int shifts[][2] = {{-1, 0}, {1, 0}, {-3, 0}, {3, 0},  {0, -1},  {0, 1},  {0, -2},
                             {0, 2},  {1, 1}, {-2, 1}, {5, -1}, {-17, 0}, {17, 0}, {0, 0}};
    for (const auto& sh : shifts)
        // The short rows of the vector paths (up to 64 bytes, in words that
        // overlap each other) at each of their word sizes and edges.
        for (int width : {1, 3, 4, 7, 8, 15, 16, 31, 32, 37, 63, 64, 65, 70, 133})
            for (int height : {1, 4})
                for (int pitch : {P, -P})
                    moves.push_back({sh[0], sh[1], width, height, pitch, pitch});
    for (int width : {5, 64, 133}) {
        moves.push_back({0, 3, width, 4, P, -P});    // upside down in place
        moves.push_back({2, 0, width, 4, P, P + 3}); // rows spread apart
        moves.push_back({-1, 1, width, 4, P + 3, P});
    }
    const row_copy paths[2][2] = {{PYX_srcCopy_vector, PYX_srcCopy_plain},
                                  {PYX_transSrcCopy_vector, PYX_transSrcCopy_plain}};
    std::vector<unsigned char> start(size_t(P) * R);
    for (auto& v : start) v = next_byte();
    for (const move& m : moves)
        for (int trans = 0; trans < 2; trans++) {
            // The source and destination blocks in a copy of the start:
            // row y of a block starts at first + y * pitch, and a bottom-up
            // buffer starts at its last row. Blocks of two pitches are
            // placed by top-down coordinates.
            auto place = [&](std::vector<unsigned char>& mem) {
                auto first = [&](int x, int y, int pitch) {
                    int row = pitch < 0 ? R - 1 - y : y;
                    return mem.data() + ptrdiff_t(row) * P + x;
                };
                unsigned char* s = first(X0, Y0, m.src_pitch);
                unsigned char* d = m.dst_pitch == m.src_pitch
                                       ? first(X0 + m.dx, Y0 + m.dy, m.src_pitch)
                                       : mem.data() + ptrdiff_t(Y0 + m.dy) * P + X0 + m.dx;
                return std::pair{s, d};
            };
            std::vector<unsigned char> want = start, tmp;
            auto [ws, wd] = place(want);
            for (int y = 0; y < m.height; y++)
                tmp.insert(tmp.end(), ws + ptrdiff_t(y) * m.src_pitch,
                           ws + ptrdiff_t(y) * m.src_pitch + m.width);
            for (int y = 0; y < m.height; y++)
                for (int x = 0; x < m.width; x++) {
                    unsigned char v = tmp[size_t(y) * m.width + x];
                    if (!trans || v) wd[ptrdiff_t(y) * m.dst_pitch + x] = v;
                }
            for (row_copy path : paths[trans]) {
                std::vector<unsigned char> got = start;
                auto [s, d] = place(got);
                path(d, m.dst_pitch, s, m.src_pitch, m.width, m.height);
                ASSERT_EQ(got, want)
                    << (trans ? "transparent" : "plain") << " copy, "
                    << (path == paths[trans][0] ? "vector" : "plain") << " path: by " << m.dx << ","
                    << m.dy << ", " << m.width << "x" << m.height << ", pitches " << m.src_pitch
                    << " " << m.dst_pitch;
            }
        }
}

// The copies without a vector path read their whole source first too: a
// row mirrored in place, a masked copy onto its own source moved by one
// pixel, a block scaled up over itself.
TEST(GrbufTest, CopiesOntoTheirOwnSourceReadItFirst) {
    Canvas c(8, 2);
    const char* rows[2] = {"12304560", "78901234"};
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 8; x++) c.at(x, y) = (unsigned char)(rows[y][x] - '0');
    rev_trans_buf_to_buf(c.origin(), 8, 2, c.pitch, c.origin(), c.pitch);
    EXPECT_EQ(c.row(0, 0, 8), "16544321"); // the mirror's 0 pixels show the old ones
    EXPECT_EQ(c.row(1, 0, 8), "43211987");
    const unsigned char mask[16] = {1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 0, 1, 1, 1, 1, 0};
    mask_buf_to_buf(c.origin(), 7, 2, c.pitch, mask, 8, c.origin() + 1, c.pitch);
    EXPECT_EQ(c.row(0, 0, 8), "11644432");
    EXPECT_EQ(c.row(1, 0, 8), "44311198");
    Canvas d(6, 4);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++) d.at(x, y) = (unsigned char)(1 + y * 3 + x);
    cscale(d.origin(), 3, 2, d.pitch, d.origin(), 6, 4, d.pitch);
    EXPECT_EQ(d.row(0, 0, 6), "112233");
    EXPECT_EQ(d.row(1, 0, 6), "112233");
    EXPECT_EQ(d.row(3, 0, 6), "445566");
    EXPECT_TRUE(c.margin_intact() && d.margin_intact());
}

TEST(GrbufTest, MaskedAndMirroredCopies) {
    const unsigned char src[8] = {1, 0, 3, 4, 5, 6, 0, 8};
    const unsigned char mask[8] = {1, 1, 0, 1, 0, 1, 1, 1};
    Canvas c(4, 2, 9);
    mask_buf_to_buf(src, 4, 2, 4, mask, 4, c.origin(), c.pitch);
    EXPECT_EQ(c.row(0, 0, 4), "1.94");
    EXPECT_EQ(c.row(1, 0, 4), "96.8");
    Canvas d(4, 2, 9);
    mask_trans_buf_to_buf(src, 4, 2, 4, mask, 4, d.origin(), d.pitch);
    EXPECT_EQ(d.row(0, 0, 4), "1994");
    EXPECT_EQ(d.row(1, 0, 4), "9698");
    Canvas e(4, 2, 9);
    rev_trans_buf_to_buf(src, 4, 2, 4, e.origin(), e.pitch);
    EXPECT_EQ(e.row(0, 0, 4), "4391");
    EXPECT_EQ(e.row(1, 0, 4), "8965");
    EXPECT_TRUE(c.margin_intact() && d.margin_intact() && e.margin_intact());
}

TEST(GrbufTest, FillSwapAndLighten) {
    Canvas c(7, 3, 1);
    buf_fill(c.origin() + 1, 5, 2, c.pitch, 0x1234);
    EXPECT_EQ(c.at(1, 0), 0x34);
    EXPECT_EQ(c.at(6, 0), 1);
    swap_color_buf(c.origin(), 7, 3, c.pitch, 1, 0x34);
    EXPECT_EQ(c.row(2, 0, 7), "2222222"); // 0x34 = 52
    EXPECT_EQ(c.at(1, 0), 1);
    // A value above 255 matches no pixel; the other side still takes its low byte.
    swap_color_buf(c.origin(), 7, 3, c.pitch, 300, 1);
    EXPECT_EQ(c.at(1, 0), 300 & 0xFF);
    EXPECT_EQ(c.at(2, 2), 0x34);
    EXPECT_TRUE(c.margin_intact());

    for (int i = 0; i < 256; i++) intensityColorTable[i][147] = (unsigned char)(255 - i);
    Canvas l(3, 2, 10);
    lighten_buf(l.origin(), 2, 2, l.pitch);
    EXPECT_EQ(l.at(0, 0), 245);
    EXPECT_EQ(l.at(1, 1), 245);
    EXPECT_EQ(l.at(2, 0), 10);
    EXPECT_TRUE(l.margin_intact());
}

TEST(GrbufTest, TextureTiling) {
    std::vector<unsigned char> tex(4 + 64 * 3);
    tex[0] = 64, tex[2] = 3;
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 64; x++) tex[size_t(4 + y * 64 + x)] = (unsigned char)(x + 100 * y);
    Canvas c(150, 5);
    buf_texture(c.origin(), 150, 5, c.pitch, tex.data(), 70, 4);
    EXPECT_EQ(c.at(0, 0), 106); // column 6 of row 1
    EXPECT_EQ(c.at(57, 0), 163);
    EXPECT_EQ(c.at(58, 0), 100);
    EXPECT_EQ(c.at(0, 1), 206);
    EXPECT_EQ(c.at(0, 2), 6);
    EXPECT_EQ(c.at(149, 4), 200 + (6 + 149) % 64); // texture row (4 + 4) mod 3
    buf_texture(c.origin(), 150, 5, c.pitch, tex.data(), -1, -1);
    EXPECT_EQ(c.at(0, 0), 263 % 256); // column 63 of row 2
    EXPECT_TRUE(c.margin_intact());
    unsigned char empty[4] = {0, 0, 5, 0};
    buf_texture(c.origin(), 150, 5, c.pitch, empty, 3, 3);
    EXPECT_TRUE(c.margin_intact());
}

TEST(GrbufTest, StraightLinesAndBoxes) {
    Canvas c(12, 12);
    draw_line(c.origin(), c.pitch, 9, 0, 0, 0, 3);
    EXPECT_EQ(c.row(0, 0, 12), "333333333...");
    draw_line(c.origin(), c.pitch, 0, 9, 0, 1, 4);
    for (int y = 1; y <= 9; y++) EXPECT_EQ(c.at(0, y), 4);
    EXPECT_EQ(c.at(0, 10), 0);
    Canvas b(8, 8);
    draw_shaded_box(b.origin(), b.pitch, 1, 1, 6, 6, 1, 2);
    EXPECT_EQ(b.row(1, 0, 8), ".111112.");
    EXPECT_EQ(b.row(3, 0, 8), ".1....2.");
    EXPECT_EQ(b.row(6, 0, 8), ".122222.");
    draw_box(b.origin(), b.pitch, 0, 0, 7, 7, 5);
    EXPECT_EQ(b.row(7, 0, 8), "55555555");
    EXPECT_TRUE(c.margin_intact() && b.margin_intact());
}

// Sloped lines: both ends written, no gaps along the long axis, nothing
// outside the bounding box of the end points.
TEST(GrbufTest, SlopedLinesAreUnbrokenAndBounded) {
    for (int dx = -13; dx <= 13; dx++)
        for (int dy = -13; dy <= 13; dy++) {
            if (dx == 0 || dy == 0) continue;
            Canvas c(30, 30);
            int x1 = 15 - dx / 2, y1 = 15 - dy / 2, x2 = x1 + dx, y2 = y1 + dy;
            draw_line(c.origin(), c.pitch, x1, y1, x2, y2, 1);
            ASSERT_TRUE(c.margin_intact());
            EXPECT_EQ(c.at(x1, y1), 1);
            EXPECT_EQ(c.at(x2, y2), 1);
            int lx = std::min(x1, x2), hx = std::max(x1, x2);
            int ly = std::min(y1, y2), hy = std::max(y1, y2);
            for (int y = 0; y < 30; y++)
                for (int x = 0; x < 30; x++)
                    if (c.at(x, y)) {
                        ASSERT_TRUE(x >= lx && x <= hx && y >= ly && y <= hy);
                    }
            bool xmajor = std::abs(dx) > std::abs(dy);
            for (int k = xmajor ? lx : ly; k <= (xmajor ? hx : hy); k++) {
                int n = 0;
                for (int j = 0; j < 30; j++) n += xmajor ? c.at(k, j) : c.at(j, k);
                ASSERT_GT(n, 0) << dx << "," << dy << " gap at " << k;
            }
        }
}

TEST(GrbufTest, CircleStaysOnItsRadius) {
    for (int r = 0; r <= 12; r++) {
        Canvas c(27, 27);
        draw_circle(c.origin(), c.pitch, 13, 13, r, 1);
        ASSERT_TRUE(c.margin_intact()) << r;
        EXPECT_EQ(c.at(13, 13 + r), 1);
        EXPECT_EQ(c.at(13, 13 - r), 1);
        EXPECT_EQ(c.at(13 + r, 13), 1);
        for (int y = 0; y < 27; y++)
            for (int x = 0; x < 27; x++) {
                if (!c.at(x, y)) continue;
                double d = std::hypot(x - 13, y - 13);
                ASSERT_LT(std::abs(d - r), 1.0) << r << " " << x << "," << y;
                EXPECT_EQ(c.at(26 - x, y), 1); // symmetric
                EXPECT_EQ(c.at(x, 26 - y), 1);
            }
    }
    Canvas n(3, 3);
    draw_circle(n.origin(), n.pitch, 1, 1, -2, 1);
    EXPECT_TRUE(n.margin_intact());
    EXPECT_EQ(n.row(1, 0, 3), "...");
}

TEST(GrbufTest, Outline) {
    Canvas c(7, 6);
    c.at(2, 2) = c.at(3, 2) = c.at(2, 3) = c.at(3, 3) = 5;
    c.at(0, 4) = 5; // a shape touching the left edge
    buf_outline(c.origin(), 7, 6, c.pitch, 1);
    EXPECT_EQ(c.row(0, 0, 7), ".......");
    // The row pass's outline pixels count as shape in the column pass.
    EXPECT_EQ(c.row(1, 0, 7), ".1111..");
    EXPECT_EQ(c.row(2, 0, 7), ".1551..");
    EXPECT_EQ(c.row(3, 0, 7), "11551..");
    EXPECT_EQ(c.row(4, 0, 7), "51111..");
    EXPECT_EQ(c.row(5, 0, 7), "11.....");
    EXPECT_TRUE(c.margin_intact());
}

TEST(GrbufTest, ScaledCopies) {
    const unsigned char src[6] = {1, 2, 0, 4, 5, 6};
    Canvas up(6, 4, 9);
    cscale(src, 3, 2, 3, up.origin(), 6, 4, up.pitch);
    EXPECT_EQ(up.row(0, 0, 6), "1122..");
    EXPECT_EQ(up.row(3, 0, 6), "445566");
    Canvas t(6, 4, 9);
    trans_cscale(src, 3, 2, 3, t.origin(), 6, 4, t.pitch);
    EXPECT_EQ(t.row(0, 0, 6), "112299");
    Canvas down(2, 1, 9);
    cscale(src, 3, 2, 3, down.origin(), 2, 1, down.pitch);
    // Shrinking: source row 0 and columns 0 and 2 get empty blocks.
    EXPECT_EQ(down.row(0, 0, 2), "59");
    Canvas odd(10, 7, 9);
    cscale(src, 3, 2, 3, odd.origin(), 10, 7, odd.pitch);
    cscale(src, 0, 2, 3, odd.origin(), 10, 7, odd.pitch);
    EXPECT_TRUE(up.margin_intact() && t.margin_intact() && down.margin_intact() &&
                odd.margin_intact());
}

} // namespace
