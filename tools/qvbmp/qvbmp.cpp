// qvbmp: makes the launcher's pictures and sounds.
//
//   qvbmp buttons DIR        the fifteen 128x32 8-bit button bitmaps (NAME.BMP)
//   qvbmp resources OUT.cpp  the button bitmaps and the program icon as a C++
//                            source of byte arrays (the launcher's resources);
//                            "-" writes it to standard output
//   qvbmp demo DIR           the demo CD's background (BACKGRND.BMP, 8-bit RLE8),
//                            icon (AUTORUN.ICO) and start-up sound (CHIME.WAV)
//
// Pictures are drawn in 24-bit colour on a canvas and stored with a colour
// table of the colours they use (at most 256; drawing keeps below that).
// Labels use the 5x7 font in font.h, drawn at a whole-number scale.
//
// Exit status: 0 success, 1 a file could not be written, 2 a usage error. A
// file that cannot be written in full is removed.
#include "tools/qvbmp/font.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {

struct Rgb {
    uint8_t r, g, b;
};

// Gives 0x00RRGGBB: {74, 120, 196} becomes 0x4A78C4. Written with put32 that is C4 78 4A 00, the
// B, G, R, 0 order of a BMP colour table, so bmp8 uses the same value as map key and as table
// entry.
uint32_t pack(Rgb c) {
    return (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
}

// t runs from 0 (a) to 1 (b); a value outside that range could leave 0..255 and wrap in the cast.
// The difference y - x is taken as int, so falling channels work too: 74 to 18 at 0.5 is 74 - 28 =
// 46.
Rgb mix(Rgb a, Rgb b, double t) {
    auto m = [t](uint8_t x, uint8_t y) { return uint8_t(std::lround(x + (y - x) * t)); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

// Both arrays hold w * h entries, row 0 at the top, and pixel (x, y) is at y * w + x. The writers
// turn the rows over themselves, as BMP and ICO images are stored bottom row first.
struct Canvas {
    int w, h;
    std::vector<Rgb> px;
    // Starts at 255 (opaque). set and the drawing built on it leave it alone, so text drawn over a
    // picture cannot make a transparent pixel visible.
    std::vector<uint8_t> alpha; // for icons
    // The size of alpha is taken from px, which works because px is declared, and so initialised,
    // before it.
    Canvas(int w_, int h_)
        : w(w_), h(h_), px(size_t(w_) * h_, Rgb{0, 0, 0}), alpha(px.size(), 255) {}
    // Points outside the canvas are dropped, so callers need not clip: a star in the last column
    // of the demo background may set its right-hand neighbour at x = w.
    void set(int x, int y, Rgb c) {
        if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * w + x] = c;
    }
    // x1 and y1 are exclusive; when they do not exceed x0 and y0 nothing is drawn.
    void fill(int x0, int y0, int x1, int y1, Rgb c) {
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) set(x, y, c);
    }
    // Vertical gradient over [y0, y1) in steps colours.
    void vgradient(int x0, int y0, int x1, int y1, Rgb top, Rgb bottom, int steps) {
        // t is exactly 0 on the first row and 1 on the last, so both end colours appear in full. A
        // gradient one row high takes the top colour instead of dividing by zero.
        for (int y = y0; y < y1; y++) {
            double t = y1 - y0 > 1 ? double(y - y0) / (y1 - y0 - 1) : 0;
            // Rounds t to the nearest of steps levels, which bounds the number of colours used;
            // steps must be at least 2, as steps - 1 is the divisor. With 380 rows and 48 steps,
            // row 4 gives 0.50 + 0.5, just under 1, and keeps level 0, while row 5 reaches level 1
            // of 47.
            t = std::floor(t * (steps - 1) + 0.5) / (steps - 1);
            for (int x = x0; x < x1; x++) set(x, y, mix(top, bottom, t));
        }
    }
};

// Each character takes a glyph and one blank column, and the blank after the last one is taken off
// again, so that centring is exact. "PLAY" at scale 2 with glyphs 5 wide: 4 * 6 * 2 - 2 = 46
// pixels.
int text_width(const std::string& s, int scale) {
    return s.empty() ? 0 : int(s.size()) * (kQvGlyphWidth + 1) * scale - scale;
}

void draw_text(Canvas& c, int x, int y, const std::string& s, int scale, Rgb color) {
    for (char ch : s) {
        // A character without a glyph draws nothing, but x still moves on below, so the text keeps
        // the width that text_width gives.
        const qv_glyph* g = qvFindGlyph(ch);
        if (g)
            for (int r = 0; r < kQvGlyphHeight; r++)
                for (int col = 0; col < kQvGlyphWidth; col++)
                    if (g->rows[r] & (0x10 >> col))
                        c.fill(x + col * scale, y + r * scale, x + (col + 1) * scale,
                               y + (r + 1) * scale, color);
        x += (kQvGlyphWidth + 1) * scale;
    }
}

// ---- file writers ----------------------------------------------------------

void put16(std::vector<uint8_t>& v, uint32_t x) {
    // Low byte first, whatever the byte order of the host, as BMP, ICO and WAV all want.
    v.push_back(uint8_t(x)), v.push_back(uint8_t(x >> 8));
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
    put16(v, x & 0xFFFF), put16(v, x >> 16);
}

// An 8-bit BMP with a full 256-entry colour table, optionally RLE8.
bool bmp8(const Canvas& c, bool rle, std::vector<uint8_t>& out) {
    // The first pass only collects the distinct colours; their numbers are given once it is known
    // that they fit in a byte.
    std::map<uint32_t, int> index;
    for (const Rgb& p : c.px) index.emplace(pack(p), 0);
    if (index.size() > 256) {
        std::fprintf(stderr, "qvbmp: picture uses %zu colours (at most 256)\n", index.size());
        return false;
    }
    int n = 0;
    // The map is walked in ascending RGB order, so the numbering depends on the colours alone and
    // the same picture gives the same bytes each time.
    for (auto& [rgb, i] : index) i = n++;
    std::vector<uint8_t> bits;
    // Uncompressed rows are padded to a multiple of four bytes: 128 stays 128, 510 would become
    // 512. RLE8 rows end with a marker and take no padding.
    size_t stride = (size_t(c.w) + 3) & ~size_t(3);
    for (int y = c.h - 1; y >= 0; y--) {
        const Rgb* row = &c.px[size_t(y) * c.w];
        if (!rle) {
            for (int x = 0; x < c.w; x++) bits.push_back(uint8_t(index[pack(row[x])]));
            for (size_t x = c.w; x < stride; x++) bits.push_back(0);
            continue;
        }
        // Pairs of count and colour index. A count is one byte and is never 0 here, since 0
        // introduces the markers below; a longer run is split, so a row of 510 equal pixels
        // becomes two pairs of 255.
        for (int x = 0; x < c.w;) {
            int v = index[pack(row[x])], run = 1;
            while (x + run < c.w && run < 255 && index[pack(row[x + run])] == v) run++;
            bits.push_back(uint8_t(run)), bits.push_back(uint8_t(v));
            x += run;
        }
        // Row 0 is written last, so it is the one that carries the end-of-bitmap marker 0, 1 in
        // place of 0, 0.
        bits.push_back(0), bits.push_back(y ? 0 : 1); // end of line, or of bitmap
    }
    out.clear();
    // File header, info header and the full table make 1078 bytes, where the pixels start. A
    // 128x32 button then has 4096 bytes of pixels and 5174 in all.
    uint32_t offset = 14 + 40 + 256 * 4;
    out.push_back('B'), out.push_back('M');
    put32(out, offset + uint32_t(bits.size()));
    put32(out, 0);
    put32(out, offset);
    // A positive height means that rows are stored bottom first, which matches the loop above;
    // RLE8 allows no other order.
    put32(out, 40), put32(out, uint32_t(c.w)), put32(out, uint32_t(c.h));
    put16(out, 1), put16(out, 8);
    // Compression 1 is RLE8 and 0 is none. The size is that of the stored bytes, which cannot be
    // worked out from width and height when runs are used.
    put32(out, rle ? 1 : 0), put32(out, uint32_t(bits.size()));
    // 2835 pixels per metre is about 72 per inch. All 256 table entries are declared used, so the
    // table must be written whole even if the picture needs fewer.
    put32(out, 2835), put32(out, 2835), put32(out, 256), put32(out, 0);
    std::vector<uint32_t> table(256, 0);
    for (auto& [rgb, i] : index) table[size_t(i)] = rgb;
    for (uint32_t rgb : table) put32(out, rgb); // B, G, R, 0 in little-endian order
    out.insert(out.end(), bits.begin(), bits.end());
    return true;
}

// An icon file with one 32-bit image per canvas (alpha from the canvas) and
// the matching transparency mask.
void ico32(const std::vector<const Canvas*>& images, std::vector<uint8_t>& out) {
    // The images are built before the directory, because each directory entry states the size and
    // offset of its image.
    std::vector<std::vector<uint8_t>> bodies;
    for (const Canvas* c : images) {
        std::vector<uint8_t> b;
        // The height is doubled because the colour rows and the mask rows count as one image: a
        // 32x32 icon states 64.
        put32(b, 40), put32(b, uint32_t(c->w)), put32(b, uint32_t(c->h * 2));
        put16(b, 1), put16(b, 32);
        put32(b, 0), put32(b, 0), put32(b, 0), put32(b, 0), put32(b, 0), put32(b, 0);
        for (int y = c->h - 1; y >= 0; y--)
            for (int x = 0; x < c->w; x++) {
                size_t i = size_t(y) * c->w + x;
                Rgb p = c->px[i];
                b.push_back(p.b), b.push_back(p.g), b.push_back(p.r), b.push_back(c->alpha[i]);
            }
        // Mask rows have one bit per pixel and are padded to 32 bits, so 16 and 32 pixels both
        // take 4 bytes.
        size_t mstride = ((size_t(c->w) + 31) / 32) * 4;
        for (int y = c->h - 1; y >= 0; y--) {
            std::vector<uint8_t> row(mstride, 0);
            // A set bit means transparent, the leftmost pixel being the top bit of its byte. Alpha
            // below 128 counts as transparent, for readers that use the mask and not the alpha.
            for (int x = 0; x < c->w; x++)
                if (c->alpha[size_t(y) * c->w + x] < 128)
                    row[size_t(x) / 8] |= uint8_t(0x80 >> (x & 7));
            b.insert(b.end(), row.begin(), row.end());
        }
        bodies.push_back(std::move(b));
    }
    out.clear();
    put16(out, 0), put16(out, 1), put16(out, uint32_t(images.size()));
    // The first image follows the 6-byte header and a 16-byte entry per image. With two images
    // that is 38; a 32x32 body is 40 + 4096 + 128 = 4264 bytes, so the second starts at 4302.
    uint32_t offset = 6 + 16 * uint32_t(images.size());
    for (size_t i = 0; i < images.size(); i++) {
        // Width and height have one byte each. A size of 256 is cut to 0, which is how the format
        // writes it; larger ones do not fit.
        out.push_back(uint8_t(images[i]->w)), out.push_back(uint8_t(images[i]->h));
        out.push_back(0), out.push_back(0);
        put16(out, 1), put16(out, 32);
        put32(out, uint32_t(bodies[i].size())), put32(out, offset);
        offset += uint32_t(bodies[i].size());
    }
    for (auto& b : bodies) out.insert(out.end(), b.begin(), b.end());
}

// Writes one channel of 16-bit PCM at rate samples a second.
void wav16(const std::vector<int16_t>& samples, int rate, std::vector<uint8_t>& out) {
    out.clear();
    uint32_t bytes = uint32_t(samples.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8 bytes: 44 bytes of headers less 8 is 36, plus the
    // samples.
    put32(out, 36 + bytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16), put16(out, 1), put16(out, 1), put32(out, uint32_t(rate));
    // Bytes per second and bytes per sample frame follow from mono 16-bit; a second channel would
    // change both, and the channel count before them.
    put32(out, uint32_t(rate) * 2), put16(out, 2), put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, bytes);
    for (int16_t s : samples) put16(out, uint16_t(s));
}

bool write_file(const std::string& path, const std::vector<uint8_t>& data) {
    if (path == "-") {
        bool ok = std::fwrite(data.data(), 1, data.size(), stdout) == data.size();
        // The flush comes first in the test so that it happens even after a short write. Without
        // it, an error in the buffered rest would go unnoticed.
        if (std::fflush(stdout) == 0 && ok) return true;
        std::fprintf(stderr, "qvbmp: cannot write standard output: %s\n", std::strerror(errno));
        return false;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "qvbmp: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // Kept now because fclose may overwrite errno. A failing fclose is a failed write too, as
    // buffered data goes out there, but an earlier error keeps its own message.
    int err = errno;
    if (std::fclose(f) != 0 && ok) ok = false, err = errno;
    if (!ok) {
        std::fprintf(stderr, "qvbmp: cannot write %s: %s\n", path.c_str(), std::strerror(err));
        std::remove(path.c_str());
    }
    return ok;
}

// ---- the pictures ----------------------------------------------------------

// Button states: normal, pressed, disabled.
enum class State { Up, Down, Disabled };

// Draws from the back forwards: border, gradient, bevel, text shadow, text. Each layer paints over
// the one before, so the order matters.
Canvas button(const std::string& label, State state) {
    Canvas c(128, 32);
    const Rgb black{0, 0, 0};
    Rgb top, bottom, light, shadow, ink, ink_shadow;
    if (state == State::Up) {
        top = {74, 120, 196}, bottom = {18, 42, 104};
        light = {170, 205, 255}, shadow = {8, 18, 50};
        ink = {255, 255, 255}, ink_shadow = {6, 14, 40};
    } else if (state == State::Down) {
        top = {14, 32, 84}, bottom = {52, 92, 160};
        // For the pressed look the two bevel colours change roles, dark at the top left and bright
        // at the bottom right, and the gradient runs from dark to light.
        light = {8, 18, 50}, shadow = {120, 160, 220};
        ink = {255, 226, 110}, ink_shadow = {6, 14, 40};
    } else {
        top = {150, 150, 150}, bottom = {118, 118, 118};
        light = {200, 200, 200}, shadow = {80, 80, 80};
        ink = {92, 92, 92}, ink_shadow = {196, 196, 196};
    }
    c.fill(0, 0, 128, 32, black);
    // Inside the one-pixel black border there are 30 rows, so 30 steps give each row its own
    // colour.
    c.vgradient(1, 1, 127, 31, top, bottom, 30);
    for (int i = 1; i < 3; i++) { // two-pixel bevel
        c.fill(i, i, 128 - i, i + 1, light);
        c.fill(i, i, i + 1, 32 - i, light);
        // The shadow edges come after the light ones and so own the two corners they share with
        // them, top right and bottom left.
        c.fill(i, 31 - i, 128 - i, 32 - i, shadow);
        c.fill(127 - i, i, 128 - i, 32 - i, shadow);
    }
    const int scale = 2;
    // "PLAY" is 46 by 14 pixels and lands at x = 41, y = 9. The longest label, "UNINSTALL", is 106
    // wide and starts at 11, clear of the bevel.
    int x = (128 - text_width(label, scale)) / 2, y = (32 - kQvGlyphHeight * scale) / 2;
    // Text and shadow move together, so the label seems to sink with the button.
    if (state == State::Down) x++, y++;
    draw_text(c, x + 1, y + 1, label, scale, ink_shadow);
    draw_text(c, x, y, label, scale, ink);
    return c;
}

// name serves both as the file name before .BMP and as the end of a C++ identifier (res_ plus
// name), so it must be letters, digits or underscores.
struct ButtonDef {
    const char* name;  // resource name
    const char* label; // text on the button
    State state;
};

constexpr ButtonDef kButtons[] = {
    {"INSTALLU", "INSTALL", State::Up},
    {"INSTALLD", "INSTALL", State::Down},
    {"PLAYU", "PLAY", State::Up},
    {"PLAYD", "PLAY", State::Down},
    {"DIRECTXU", "DIRECTX", State::Up},
    {"DIRECTXD", "DIRECTX", State::Down},
    {"READMEU", "README", State::Up},
    {"READMED", "README", State::Down},
    {"UNINSTALLU", "UNINSTALL", State::Up},
    {"UNINSTALLD", "UNINSTALL", State::Down},
    {"UNINSTALLX", "UNINSTALL", State::Disabled},
    {"EXITU", "EXIT", State::Up},
    {"EXITD", "EXIT", State::Down},
    {"VERIFYU", "VERIFY", State::Up},
    {"VERIFYD", "VERIFY", State::Down},
};

// A compact disc, the launcher's own icon; or, with gem, a faceted "Q" for
// the demo CD's icon.
Canvas disc_icon(int size, bool gem) {
    Canvas c(size, size);
    // For an even size the centre lies between two pixels: 15.5 for 32, with a radius of 15.5, so
    // the disc touches all four edges.
    double cx = (size - 1) / 2.0, cy = cx, r = size / 2.0 - 0.5;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            size_t i = size_t(y) * size + x;
            double dx = x - cx, dy = y - cy, d = std::sqrt(dx * dx + dy * dy);
            if (d > r) {
                c.alpha[i] = 0;
                continue;
            }
            Rgb col;
            if (!gem) {
                double angle = std::atan2(dy, dx);
                // The doubled angle makes two bright wedges, at the left and the right, with dark
                // ones at top and bottom. Rounding down to sevenths on the next line keeps the
                // number of colours small.
                double shine = 0.5 + 0.5 * std::cos(angle * 2.0);
                col = mix(Rgb{150, 160, 190}, Rgb{235, 240, 255}, std::floor(shine * 7) / 7);
                // The hole is transparent to 0.18 of the radius, about 2.8 pixels at size 32, and
                // a plain hub ring follows out to 0.36.
                if (d < r * 0.18)
                    c.alpha[i] = 0;
                else if (d < r * 0.36)
                    col = {200, 205, 215};
                if (d > r - 1.2) col = {70, 80, 110};
            } else {
                // dy + r runs from 0 at the top to 2r at the bottom, which gives horizontal bands
                // from gold to brown in steps of a seventh.
                double t = std::floor((dy + r) / (2 * r) * 7) / 7;
                col = mix(Rgb{255, 214, 90}, Rgb{150, 70, 20}, t);
                if (d > r - 1.2) col = {60, 30, 10};
            }
            c.px[i] = col;
        }
    if (gem) {
        // At size 32 the letter is 15x21 pixels and starts at (8, 5); at 16 it is the plain 5x7
        // glyph.
        int scale = size >= 32 ? 3 : 1;
        int tx = (size - kQvGlyphWidth * scale) / 2, ty = (size - kQvGlyphHeight * scale) / 2;
        draw_text(c, tx + 1, ty + 1, "Q", scale, Rgb{60, 30, 10});
        draw_text(c, tx, ty, "Q", scale, Rgb{255, 255, 240});
    }
    return c;
}

// The demo CD's background: a dusk sky over hills, the title on the left,
// room on the right for the buttons.
Canvas demo_background() {
    const int w = 510, h = 380;
    Canvas c(w, h);
    c.vgradient(0, 0, w, h, Rgb{10, 12, 48}, Rgb{196, 96, 60}, 48);
    // A fixed seed and a generator of its own put the stars in the same places on every run and
    // host, which the C library's rand would not promise. The state wraps modulo 2^32 and rnd
    // returns 15 of its upper bits.
    uint32_t seed = 12345;
    auto rnd = [&seed]() { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int i = 0; i < 90; i++) {
        // Stars stay in the upper half, rows 0 to 189, well above the highest hill at about row
        // 273.
        int x = int(rnd() % w), y = int(rnd() % (h / 2));
        c.set(x, y, Rgb{255, 255, 230});
        if (i % 7 == 0) c.set(x + 1, y, Rgb{200, 200, 190}), c.set(x, y + 1, Rgb{200, 200, 190});
    }
    // The far range stays within 27 rows of 300 and the near one within 20 rows of 335. Each
    // column is filled down to the bottom edge, the near range second so that it covers the far
    // one.
    for (int x = 0; x < w; x++) { // two ranges of hills
        int far = int(300 + 18 * std::sin(x / 47.0) + 9 * std::sin(x / 13.0 + 1));
        int near = int(335 + 14 * std::sin(x / 71.0 + 2) + 6 * std::sin(x / 19.0));
        c.fill(x, far, x + 1, h, Rgb{46, 28, 60});
        c.fill(x, near, x + 1, h, Rgb{22, 14, 30});
    }
    // With the 48 sky colours, the stars, hills and lettering make at most 56, far below the 256
    // that bmp8 accepts.
    const Rgb gold{255, 208, 96}, shade{40, 20, 10};
    draw_text(c, 27, 67, "QUORVALE", 5, shade);
    draw_text(c, 24, 64, "QUORVALE", 5, gold);
    draw_text(c, 26, 122, "DEMO CD", 3, shade);
    draw_text(c, 24, 120, "DEMO CD", 3, Rgb{255, 240, 200});
    draw_text(c, 24, 180, "AN ADVENTURE IN", 2, Rgb{200, 200, 230});
    draw_text(c, 24, 200, "THE VALE OF QUOR", 2, Rgb{200, 200, 230});
    return c;
}

// Three notes start 0.12 s apart and ring over each other, each fading as exp(-5u) from its own
// start. At 22050 Hz the 0.9 s make 19845 samples.
std::vector<int16_t> chime(int rate) {
    const double notes[] = {659.25, 880.0, 1318.5};
    const double starts[] = {0.0, 0.12, 0.24};
    size_t n = size_t(rate * 0.9);
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; i++) {
        double t = double(i) / rate, v = 0;
        for (int k = 0; k < 3; k++) {
            double u = t - starts[k];
            if (u >= 0)
                v += std::sin(2 * std::numbers::pi * notes[k] * u) * std::exp(-u * 5.0) * 0.28;
        }
        s[i] = int16_t(std::lround(v * 32767));
    }
    return s;
}

// ---- commands --------------------------------------------------------------

int cmd_buttons(const std::string& dir) {
    for (const auto& b : kButtons) {
        std::vector<uint8_t> bmp;
        if (!bmp8(button(b.label, b.state), false, bmp)) return 1;
        if (!write_file(dir + "/" + b.name + ".BMP", bmp)) return 1;
    }
    return 0;
}

int cmd_resources(const std::string& out) {
    std::string src =
        "// Made by tools/qvbmp (qvbmp resources): the launcher's button bitmaps and icon.\n"
        "#include \"autoplay/resource.h\"\n\n";
    // Every item is built in memory before any output, so a picture that fails leaves no
    // half-written source.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> items;
    for (const auto& b : kButtons) {
        std::vector<uint8_t> bmp;
        if (!bmp8(button(b.label, b.state), false, bmp)) return 1;
        items.emplace_back(b.name, std::move(bmp));
    }
    Canvas big = disc_icon(32, false), small = disc_icon(16, false);
    std::vector<uint8_t> ico;
    ico32({&big, &small}, ico);
    // The name is a number, which is no identifier by itself; the res_ prefix makes it one.
    items.emplace_back("128", std::move(ico));
    for (const auto& [name, data] : items) {
        src += "static const unsigned char res_" + name + "[] = {";
        for (size_t i = 0; i < data.size(); i++) {
            if (i % 24 == 0) src += "\n   ";
            src += " " + std::to_string(data[i]) + ",";
        }
        src += "\n};\n";
    }
    src += "\nconst autorun_resource autorun_resources[] = {\n";
    // Goes through the items in the same order as the arrays above, so table and arrays agree, and
    // sizeof gives the exact length because no terminator is added.
    for (const auto& [name, data] : items)
        src += "    {\"" + name + "\", res_" + name + ", sizeof res_" + name + "},\n";
    src += "};\nconst int autorun_resource_count = " + std::to_string(items.size()) + ";\n";
    return write_file(out, std::vector<uint8_t>(src.begin(), src.end())) ? 0 : 1;
}

int cmd_demo(const std::string& dir) {
    // One buffer serves all three files, since bmp8, ico32 and wav16 each empty it before they
    // write.
    std::vector<uint8_t> data;
    if (!bmp8(demo_background(), true, data) || !write_file(dir + "/BACKGRND.BMP", data)) return 1;
    Canvas big = disc_icon(32, true), small = disc_icon(16, true);
    ico32({&big, &small}, data);
    if (!write_file(dir + "/AUTORUN.ICO", data)) return 1;
    // Both rates must be the same: the first sets how the notes are sampled, the second how fast
    // they are played.
    wav16(chime(22050), 22050, data);
    return write_file(dir + "/CHIME.WAV", data) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const char* usage = "usage: qvbmp buttons DIR | resources OUT.cpp | demo DIR\n";
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("%s\n%s", usage,
                    "qvbmp makes the launcher's pictures and sounds.\n"
                    "\n"
                    "  buttons DIR         the fifteen 128x32 8-bit button bitmaps (NAME.BMP)\n"
                    "  resources OUT.cpp   the button bitmaps and the program icon as a C++\n"
                    "                      source of byte arrays (the launcher's resources);\n"
                    "                      \"-\" writes it to standard output\n"
                    "  demo DIR            the demo CD's background (BACKGRND.BMP), icon\n"
                    "                      (AUTORUN.ICO) and start-up sound (CHIME.WAV)\n"
                    "\n"
                    "Existing files are replaced. Exit status: 0 success, 1 a file could not\n"
                    "be written, 2 usage error.\n");
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("qvbmp (Quorvale CD kit) %s\n", QV_VERSION);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "buttons") == 0) return cmd_buttons(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "resources") == 0) return cmd_resources(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "demo") == 0) return cmd_demo(argv[2]);
    // Reached when no command matched with exactly one argument. The tests go from no command to
    // an unknown one, so the last case can only be a known command with the wrong number of
    // arguments.
    if (argc < 2)
        std::fprintf(stderr, "qvbmp: no command given\n");
    else if (std::strcmp(argv[1], "buttons") && std::strcmp(argv[1], "resources") &&
             std::strcmp(argv[1], "demo"))
        std::fprintf(stderr, "qvbmp: unknown command '%s'\n", argv[1]);
    else
        std::fprintf(stderr, "qvbmp: %s takes one argument\n", argv[1]);
    std::fputs(usage, stderr);
    return 2;
}
