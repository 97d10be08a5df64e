// qvdemoart: draws the demo CD's installer pictures as PNG files, which the
// build turns into PCX files with qvimg and the demo's colour table.
//
//   qvdemoart DIR
//
// Writes into DIR:
//   BACKGRND.png   640 x 480  the installer's background: a dusk sky with
//                             stars and a moon over three ranges of hills, a
//                             watchtower, the title along the top, above
//                             the panels
//   PROGEMPT.png   400 x 20   the empty progress bar: a sunken trough
//   PROGFULL.png   400 x 20   the full progress bar: a glowing gold fill
//   TITLE.png      640 x 480  the demo game's title screen: the same scene,
//                             DEMO under the title
//   BUTTONU.png    112 x 28   a button without a label (the toolkit prints
//                             one), up; its rounded corners transparent
//   BUTTOND.png    112 x 28   the same button, pressed
//   MOUSE.png      12 x 19    the installer's cursor: a gold arrow with a dark
//                             outline, its tip (the hot spot) at the top left,
//                             the rest transparent
//
// Pictures are drawn in true colour with soft gradients; qvimg's error
// diffusion brings them to 256 colours. The title uses the 5 x 7 font of
// qvbmp.
#include "tools/qvbmp/font.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <png.h>
#include <string>
#include <vector>

namespace {

struct Rgb {
    double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

struct Canvas {
    int w, h;
    std::vector<uint8_t> rgba;
    Canvas(int w_, int h_) : w(w_), h(h_), rgba(size_t(w_) * size_t(h_) * 4, 255) {}
    void set(int x, int y, Rgb c, double alpha = 1.0) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uint8_t* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
        alpha = std::clamp(alpha, 0.0, 1.0);
        auto blend = [alpha](uint8_t& d, double s) {
            d = uint8_t(std::lround(std::clamp(d + (s - d) * alpha, 0.0, 255.0)));
        };
        blend(p[0], c.r), blend(p[1], c.g), blend(p[2], c.b);
    }
    void clear(int x, int y) { rgba[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3] = 0; }
    void fill(int x0, int y0, int x1, int y1, Rgb c) {
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) set(x, y, c);
    }
};

void text(Canvas& c, int x, int y, const char* s, int scale, Rgb colour) {
    for (; *s; s++, x += (kQvGlyphWidth + 1) * scale) {
        const qv_glyph* g = qvFindGlyph(*s);
        if (!g) continue;
        for (int r = 0; r < kQvGlyphHeight; r++)
            for (int col = 0; col < kQvGlyphWidth; col++)
                if (g->rows[r] & (0x10 >> col))
                    c.fill(x + col * scale, y + r * scale, x + (col + 1) * scale,
                           y + (r + 1) * scale, colour);
    }
}

// ---- the background -------------------------------------------------------------

double ridge(double x, double base, double a1, double f1, double a2, double f2, double phase) {
    return base + a1 * std::sin(x / f1 + phase) + a2 * std::sin(x / f2 + phase * 2.3) +
           0.35 * a2 * std::sin(x / (f2 * 0.37) + phase);
}

// The title sits at the top left, the subtitle under it; with oneLine the
// subtitle goes beside it, so that both stay above the installer's panels
// (the install panel reaches up to about 50 pixels from the top).
Canvas background(const char* subtitle, bool oneLine) {
    const int W = 640, H = 480;
    Canvas c(W, H);
    const Rgb zenith{8, 10, 40}, middle{52, 38, 98}, horizon{226, 124, 70};
    for (int y = 0; y < H; y++) {
        double t = double(y) / 360.0;
        Rgb sky =
            t < 0.55 ? mix(zenith, middle, t / 0.55) : mix(middle, horizon, (t - 0.55) / 0.45);
        for (int x = 0; x < W; x++) c.set(x, y, sky);
    }
    // Stars, fading towards the horizon.
    uint32_t seed = 20240517;
    auto rnd = [&seed]() { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int i = 0; i < 160; i++) {
        int x = int(rnd() % W), y = int(rnd() % 230);
        double a = 1.0 - y / 260.0;
        c.set(x, y, Rgb{255, 250, 225}, a);
        if (i % 9 == 0)
            for (int d : {-1, 1})
                c.set(x + d, y, Rgb{255, 250, 225}, a * 0.5),
                    c.set(x, y + d, Rgb{255, 250, 225}, a * 0.5);
    }
    // The moon with its halo.
    const double mx = 508, my = 96, mr = 30;
    for (int y = 20; y < 180; y++)
        for (int x = 420; x < 600; x++) {
            double d = std::hypot(x - mx, y - my);
            if (d <= mr) {
                double shade = 0.82 + 0.18 * ((mx - x) + (my - y)) / (2 * mr);
                double crater = std::hypot(x - mx - 9, y - my + 6) < 7 ||
                                        std::hypot(x - mx + 11, y - my - 10) < 5
                                    ? 0.9
                                    : 1.0;
                c.set(x, y, Rgb{250 * shade * crater, 240 * shade * crater, 200 * shade * crater},
                      std::min(1.0, mr + 0.5 - d));
            } else {
                c.set(x, y, Rgb{255, 230, 180}, 0.28 * std::exp(-(d - mr) / 18.0));
            }
        }
    // Three ranges of hills, lighter and hazier far away.
    struct Range {
        double base, a1, f1, a2, f2, phase;
        Rgb top, bottom;
    };
    const Range ranges[] = {
        {300, 22, 83, 9, 23, 0.7, {112, 70, 118}, {84, 52, 96}},
        {352, 18, 61, 8, 17, 2.1, {62, 36, 74}, {44, 26, 56}},
        {408, 14, 97, 6, 13, 4.0, {26, 16, 34}, {14, 9, 20}},
    };
    for (const Range& r : ranges)
        for (int x = 0; x < W; x++) {
            int top = int(ridge(x, r.base, r.a1, r.f1, r.a2, r.f2, r.phase));
            for (int y = std::max(0, top); y < H; y++)
                c.set(x, y, mix(r.top, r.bottom, double(y - top) / (H - top)),
                      y == top ? 0.6 : 1.0);
        }
    // A watchtower on the nearest range, one lit window.
    const int tx = 96, ground = int(ridge(tx + 14, 408, 14, 97, 6, 13, 4.0));
    const Rgb stone{18, 11, 24};
    c.fill(tx, ground - 78, tx + 28, ground + 4, stone);
    for (int k = 0; k < 4; k++)
        c.fill(tx - 3 + k * 9, ground - 88, tx + 4 + k * 9, ground - 76, stone);
    c.fill(tx - 3, ground - 80, tx + 31, ground - 76, stone);
    c.fill(tx + 11, ground - 60, tx + 17, ground - 50, Rgb{255, 196, 92});
    for (int y = ground - 72; y < ground - 38; y++)
        for (int x = tx - 6; x < tx + 34; x++) {
            double d = std::hypot(x - (tx + 14), y - (ground - 55));
            if (d > 6 && (x < tx || x >= tx + 28))
                c.set(x, y, Rgb{255, 190, 90}, 0.18 * std::exp(-d / 8));
        }
    // The title.
    const Rgb gold{255, 206, 92}, shadow{30, 14, 10};
    const int ty = oneLine ? 6 : 27, sx = oneLine ? 285 : 25, sy = oneLine ? 20 : 76;
    text(c, 28, ty + 3, "QUORVALE", 5, shadow);
    text(c, 25, ty, "QUORVALE", 5, gold);
    text(c, sx + 2, sy + 2, subtitle, 3, shadow);
    text(c, sx, sy, subtitle, 3, Rgb{255, 236, 196});
    return c;
}

// ---- progress bar and buttons ------------------------------------------------------

Canvas progress(bool full) {
    const int W = 400, H = 20;
    Canvas c(W, H);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            double t = double(y) / (H - 1);
            Rgb col = full ? mix(Rgb{255, 226, 120}, Rgb{214, 112, 30}, t)
                           : mix(Rgb{20, 16, 30}, Rgb{48, 40, 62}, t);
            if (full)
                col = mix(col, Rgb{255, 250, 220}, 0.35 * std::exp(-std::pow((y - 5) / 2.5, 2)));
            c.set(x, y, col);
        }
    // A sunken frame: dark above and left, light below and right.
    for (int x = 0; x < W; x++) c.set(x, 0, Rgb{8, 6, 12}), c.set(x, H - 1, Rgb{150, 130, 170});
    for (int y = 0; y < H; y++) c.set(0, y, Rgb{8, 6, 12}), c.set(W - 1, y, Rgb{150, 130, 170});
    return c;
}

Canvas button(bool down) {
    const int W = 112, H = 28, R = 6;
    Canvas c(W, H);
    Rgb top = down ? Rgb{20, 40, 96} : Rgb{88, 132, 210},
        bottom = down ? Rgb{60, 96, 168} : Rgb{22, 46, 110};
    Rgb light = down ? Rgb{10, 20, 56} : Rgb{176, 208, 255},
        dark = down ? Rgb{120, 160, 228} : Rgb{8, 18, 52};
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            // Distance outside the rounded rectangle's corner circles.
            double cx = std::clamp(double(x), double(R), double(W - 1 - R));
            double cy = std::clamp(double(y), double(R), double(H - 1 - R));
            double d = std::hypot(x - cx, y - cy);
            if (d > R + 0.5) {
                c.clear(x, y);
                continue;
            }
            Rgb col = mix(top, bottom, double(y) / (H - 1));
            if (d > R - 1.5 || x == 0 || y == 0 || x == W - 1 || y == H - 1)
                col = Rgb{4, 8, 24};
            else if (y <= 2 || (x <= 2 && y < H - 3))
                col = light;
            else if (y >= H - 3 || x >= W - 3)
                col = dark;
            c.set(x, y, col);
        }
    return c;
}

// The cursor: 'o' outline, '#' inside, '.' transparent. The installer takes
// the first opaque pixel as the hot spot, so the tip comes first.
Canvas cursor() {
    static const char* const rows[] = {
        "o...........", "oo..........", "o#o.........", "o##o........", "o###o.......",
        "o####o......", "o#####o.....", "o######o....", "o#######o...", "o########o..",
        "o#########o.", "o######ooooo", "o###o##o....", "o##oo##o....", "o#o..o##o...",
        "oo...o##o...", "o.....o##o..", "......o##o..", ".......oo...",
    };
    const int W = 12, H = int(sizeof rows / sizeof rows[0]);
    Canvas c(W, H);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            char p = rows[y][x];
            if (p == '.')
                c.clear(x, y);
            else if (p == 'o')
                c.set(x, y, Rgb{40, 22, 14}); // dark, but not the transparent black
            else
                c.set(x, y, mix(Rgb{255, 240, 170}, Rgb{232, 150, 40}, double(y) / (H - 1)));
        }
    return c;
}

bool writePng(const std::string& path, const Canvas& c) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(c.w);
    image.height = uint32_t(c.h);
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, path.c_str(), 0, c.rgba.data(), 0, nullptr)) {
        std::fprintf(stderr, "qvdemoart: %s: cannot write (%s)\n", path.c_str(), image.message);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::puts("usage: qvdemoart DIR\n"
                  "Draws the demo CD's pictures into DIR as PNG files: BACKGRND.png, TITLE.png,\n"
                  "PROGEMPT.png, PROGFULL.png, BUTTONU.png, BUTTOND.png and MOUSE.png.");
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("qvdemoart (Quorvale CD kit) %s\n", QV_VERSION);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
        if (argc == 2)
            std::fprintf(stderr, "qvdemoart: unknown option '%s'\n", argv[1]);
        else
            std::fprintf(stderr, "qvdemoart: expected one folder\n");
        std::fprintf(stderr, "usage: qvdemoart DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    bool ok = writePng(dir + "/BACKGRND.png", background("SETUP", true)) &&
              writePng(dir + "/TITLE.png", background("DEMO", false)) &&
              writePng(dir + "/PROGEMPT.png", progress(false)) &&
              writePng(dir + "/PROGFULL.png", progress(true)) &&
              writePng(dir + "/BUTTONU.png", button(false)) &&
              writePng(dir + "/BUTTOND.png", button(true)) &&
              writePng(dir + "/MOUSE.png", cursor());
    return ok ? 0 : 1;
}
