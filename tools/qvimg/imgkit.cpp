// imgkit: qvimg's picture work (see imgkit.h).
//
// Decisions:
//   - Scan lines are coded one by one (no run crosses a line end), as the
//     published layout asks of writers; a single byte of 0xC0 or more is
//     written as a run of one.
//   - The nearest colour keeps a small direct-mapped cache of the last
//     colours looked up: pictures repeat colours, dithered ones less so. A
//     miss searches only the candidates of the colour's cell (Nearest).
//   - Accumulated colours are clamped to 0..255 before the search, so the
//     spread error cannot run away on a picture the palette cannot show.
#include "tools/qvimg/imgkit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <png.h>

namespace {

void put16(std::vector<uint8_t>& v, size_t at, int x) {
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
}

void encodeLine(const uint8_t* line, size_t n, std::vector<uint8_t>& out) {
    for (size_t i = 0; i < n;) {
        size_t run = 1;
        while (i + run < n && run < 63 && line[i + run] == line[i]) run++;
        if (run == 1 && line[i] < 0xC0) {
            out.push_back(line[i]);
        } else {
            out.push_back(uint8_t(0xC0 | run));
            out.push_back(line[i]);
        }
        i += run;
    }
}

// The nearest usable colour. The colour cube is cut into cells of 16 x 16 x
// 16 values; a cell keeps, in ascending order, the candidates that can be
// the nearest (or tie with it) for some colour inside it: those whose least
// distance to the cell is no more than the least of the candidates' greatest
// distances to it. A search goes through its cell's few candidates only and
// finds what a search of all of them finds, the lower index on a tie.
struct Nearest {
    static constexpr int kShift = 4, kSide = 256 >> kShift;
    const qvimg_target& t;
    std::vector<uint8_t> candidates;
    std::vector<std::vector<uint8_t>> cells; // built on first use
    uint32_t key[4096];
    uint8_t value[4096];

    Nearest(const qvimg_target& target, bool reserveZero)
        : t(target), cells(size_t(kSide) * kSide * kSide) {
        for (int pass = 0; pass < 2 && candidates.empty(); pass++)
            for (int i = 0; i < 256; i++)
                if (t.usable[i] && !(i == 0 && reserveZero && pass == 0))
                    candidates.push_back(uint8_t(i));
        if (candidates.empty()) candidates.push_back(0);
        std::memset(key, 0xFF, sizeof key);
    }
    void build(std::vector<uint8_t>& cell, const int lo[3]) {
        long least[256], bound = -1;
        for (uint8_t i : candidates) {
            long in = 0, out = 0;
            for (int j = 0; j < 3; j++) {
                int c = t.rgb[3 * i + j], a = lo[j], b = lo[j] + (1 << kShift) - 1;
                long d = c < a ? a - c : c > b ? c - b : 0;
                long far = std::max(std::abs(c - a), std::abs(c - b));
                in += d * d;
                out += far * far;
            }
            least[i] = in;
            if (bound < 0 || out < bound) bound = out;
        }
        for (uint8_t i : candidates)
            if (least[i] <= bound) cell.push_back(i);
    }
    int find(int r, int g, int b) {
        uint32_t k = uint32_t(r << 16 | g << 8 | b);
        uint32_t slot = (k * 2654435761u) >> 20;
        if (key[slot] == k) return value[slot];
        std::vector<uint8_t>& cell =
            cells[size_t(((r >> kShift) * kSide + (g >> kShift)) * kSide + (b >> kShift))];
        if (cell.empty()) {
            int lo[3] = {r >> kShift << kShift, g >> kShift << kShift, b >> kShift << kShift};
            build(cell, lo);
        }
        int best = cell[0];
        long bestD = -1;
        for (int i : cell) {
            int dr = r - t.rgb[3 * i], dg = g - t.rgb[3 * i + 1], db = b - t.rgb[3 * i + 2];
            long d = long(dr) * dr + long(dg) * dg + long(db) * db;
            if (bestD < 0 || d < bestD) bestD = d, best = i;
        }
        key[slot] = k;
        value[slot] = uint8_t(best);
        return best;
    }
};

} // namespace

std::vector<uint8_t> qvimg_encode_pcx(const uint8_t* pixels, int width, int height,
                                      const uint8_t* palette) {
    int bpl = (width + 1) & ~1;
    std::vector<uint8_t> out(128, 0);
    out[0] = 10; // ZSoft
    out[1] = 5;  // with a 256-colour palette
    out[2] = 1;  // run-length coded
    out[3] = 8;
    put16(out, 8, width - 1);
    put16(out, 10, height - 1);
    put16(out, 12, 72);
    put16(out, 14, 72);
    out[65] = 1;
    put16(out, 66, bpl);
    put16(out, 68, 1); // colour palette
    std::vector<uint8_t> line(size_t(bpl), 0);
    for (int y = 0; y < height; y++) {
        std::memcpy(line.data(), pixels + size_t(y) * size_t(width), size_t(width));
        encodeLine(line.data(), line.size(), out);
    }
    out.push_back(12);
    out.insert(out.end(), palette, palette + 768);
    return out;
}

std::vector<uint8_t> qvimg_quantize(const uint8_t* rgba, int width, int height,
                                    const qvimg_target& target, bool dither, qvimg_stats* stats) {
    size_t n = size_t(width) * size_t(height);
    std::vector<uint8_t> out(n, 0);
    qvimg_stats s;
    bool anyClear = false;
    for (size_t i = 0; i < n && !anyClear; i++) anyClear = rgba[4 * i + 3] < 128;
    Nearest nearest(target, anyClear);
    // Errors of this row and the next, x16, with a spare pixel at each side.
    std::vector<int> cur(size_t(width + 2) * 3, 0), next(cur.size(), 0);
    for (int y = 0; y < height; y++) {
        bool rtl = dither && (y & 1);
        for (int k = 0; k < width; k++) {
            int x = rtl ? width - 1 - k : k;
            size_t p = size_t(y) * size_t(width) + size_t(x);
            const uint8_t* px = rgba + 4 * p;
            if (px[3] < 128) {
                out[p] = 0;
                s.transparent++;
                continue;
            }
            int c[3];
            int* e = &cur[size_t(x + 1) * 3];
            for (int j = 0; j < 3; j++)
                c[j] =
                    std::clamp(px[j] + (dither ? (e[j] + (e[j] >= 0 ? 8 : -8)) / 16 : 0), 0, 255);
            int shown = target.shown[nearest.find(c[0], c[1], c[2])];
            out[p] = uint8_t(shown);
            const uint8_t* got = &target.rgb[3 * shown];
            if (shown == 0) s.opaqueAtZero++;
            if (got[0] == px[0] && got[1] == px[1] && got[2] == px[2]) s.exact++;
            if (!dither) continue;
            int dir = rtl ? -1 : 1;
            for (int j = 0; j < 3; j++) {
                int err = c[j] - got[j];
                cur[size_t(x + 1 + dir) * 3 + j] += err * 7;
                next[size_t(x + 1 - dir) * 3 + j] += err * 3;
                next[size_t(x + 1) * 3 + j] += err * 5;
                next[size_t(x + 1 + dir) * 3 + j] += err;
            }
        }
        std::swap(cur, next);
        std::fill(next.begin(), next.end(), 0);
    }
    if (stats) *stats = s;
    return out;
}

int qvimg_read_png(const std::vector<uint8_t>& png, std::vector<uint8_t>& rgba, int* width,
                   int* height, std::string* err) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        *err = std::string("not a readable PNG (") + image.message + ")";
        return -1;
    }
    if (image.width == 0 || image.height == 0 || image.width > uint32_t(QVIMG_MAX_SIDE) ||
        image.height > uint32_t(QVIMG_MAX_SIDE) ||
        uint64_t(image.width) * image.height > QVIMG_MAX_PIXELS) {
        *err = "the picture is " + std::to_string(image.width) + " x " +
               std::to_string(image.height) + " pixels; a PCX holds at most " +
               std::to_string(QVIMG_MAX_SIDE) + " on a side and this tool reads at most " +
               std::to_string(QVIMG_MAX_PIXELS) + " pixels";
        png_image_free(&image);
        return -1;
    }
    image.format = PNG_FORMAT_RGBA;
    rgba.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        *err = std::string("the PNG cannot be decoded (") + image.message + ")";
        png_image_free(&image);
        return -1;
    }
    *width = int(image.width);
    *height = int(image.height);
    return 0;
}

int qvimg_write_png(const uint8_t* pixels, int width, int height, const uint8_t* palette,
                    bool transparent0, std::vector<uint8_t>& png, std::string* err) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.format = transparent0 ? PNG_FORMAT_RGBA_COLORMAP : PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 256;
    std::vector<uint8_t> map;
    for (int i = 0; i < 256; i++) {
        map.insert(map.end(), palette + 3 * i, palette + 3 * i + 3);
        if (transparent0) map.push_back(i == 0 ? 0 : 255);
    }
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels, width, map.data())) {
        *err = std::string("the PNG cannot be made (") + image.message + ")";
        return -1;
    }
    png.assign(size, 0);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, pixels, width, map.data())) {
        *err = std::string("the PNG cannot be made (") + image.message + ")";
        return -1;
    }
    png.resize(size);
    return 0;
}
