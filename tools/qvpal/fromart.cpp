// fromart: median cut over the pictures' colours (see fromart.h).
#include "tools/qvpal/fromart.h"

#include "install/instutil.h"
#include "lib/pyx/pyx.h"

#include <algorithm>
#include <array>

namespace {

// Sorts the pictures' opaque pixels into 32768 buckets and turns the totals into a list of RGB
// triples. fromart_add runs once per picture on the same FromArt, then fromart_palette reads the
// sums. Fixed colours go out first and the buckets they fall in are left out, so the remaining
// entries go to colours the fixed ones do not cover. What is left starts as one Box that is split
// again and again, and each final box becomes one averaged entry.
constexpr uint8_t kStandard[16][3] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},  {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},  {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255}};
constexpr int kGreys = 32;

// Repeats the top three bits at the bottom so that 5 bits span the full 0..255: 31 gives 248 | 7 =
// 255, and 16 gives 128 | 4 = 132.
uint8_t expand5(int v) {
    return uint8_t((v << 3) | (v >> 2));
}
int key(int r, int g, int b) {
    return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
}

std::vector<std::array<uint8_t, 3>> reserved() {
    std::vector<std::array<uint8_t, 3>> out;
    auto add = [&](int r, int g, int b) {
        std::array<uint8_t, 3> c{uint8_t(r), uint8_t(g), uint8_t(b)};
        // Compares whole 8-bit triples, so two close colours can both stay although they share a
        // 15-bit key.
        if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    };
    for (const auto& c : kStandard) add(c[0], c[1], c[2]);
    // The ramp's ends, 0 and 255, are already listed as black and white, so it adds 30 entries,
    // not 32.
    for (int i = 0; i < kGreys; i++)
        add(i * 255 / (kGreys - 1), i * 255 / (kGreys - 1), i * 255 / (kGreys - 1));
    auto add15 = [&](int rgb) {
        add(expand5((rgb >> 10) & 31), expand5((rgb >> 5) & 31), expand5(rgb & 31));
    };
    for (int rgb : {int(RGB_BLACK), int(RGB_WHITE), int(RGB_LIGHT_GREY), int(RGB_LIGHTER_GREY),
                    int(RGB_LIGHT_YELLOW)})
        add15(rgb);
    for (int i = 0; i < PYX_SCHEME_COLORS; i++) add15(PYX_wcolor[i] & 0x7FFF);
    return out;
}

struct Box {
    std::vector<int> colours; // 15-bit keys with pixels
    uint64_t pixels = 0;
    int widest = 0, axis = 0;
};

void measure(Box& b, const FromArt& art) {
    int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
    b.pixels = 0;
    for (int k : b.colours) {
        int c[3] = {(k >> 10) & 31, (k >> 5) & 31, k & 31};
        for (int a = 0; a < 3; a++) lo[a] = std::min(lo[a], c[a]), hi[a] = std::max(hi[a], c[a]);
        b.pixels += art.count[k];
    }
    b.widest = 0;
    for (int a = 0; a < 3; a++)
        if (hi[a] - lo[a] > b.widest) b.widest = hi[a] - lo[a], b.axis = a;
}

} // namespace

void fromart_add(FromArt* art, const uint8_t* rgba, int width, int height) {
    size_t n = size_t(width) * size_t(height);
    for (size_t i = 0; i < n; i++) {
        const uint8_t* p = rgba + 4 * i;
        int k = key(p[0], p[1], p[2]);
        // A full counter drops the pixel from count and sum alike; adding to only one of them
        // would skew the mean.
        if (p[3] < 128 || art->count[k] == UINT32_MAX) continue;
        art->count[k]++;
        for (int a = 0; a < 3; a++) art->sum[k][a] += p[a];
    }
}

int fromart_reserved() {
    return int(reserved().size());
}

std::vector<uint8_t> fromart_palette(const FromArt& art) {
    std::vector<std::array<uint8_t, 3>> fixed = reserved();
    std::vector<uint8_t> out;
    std::vector<bool> taken(32768, false);
    for (const auto& c : fixed) {
        out.insert(out.end(), c.begin(), c.end());
        // Blocks the whole 15-bit bucket: with (170, 0, 0) reserved, a picture's (172, 2, 3) gets
        // no entry of its own.
        taken[size_t(key(c[0], c[1], c[2]))] = true;
    }
    size_t left = 256 - fixed.size();
    Box all;
    for (int k = 0; k < 32768; k++)
        if (art.count[k] && !taken[size_t(k)]) all.colours.push_back(k);
    if (all.colours.empty()) return out;
    measure(all, art);
    std::vector<Box> boxes{all};
    while (boxes.size() < left) {
        // The box with the most pixels over its widest side; one colour alone
        // cannot be split.
        auto pick = std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
            return a.pixels * uint64_t(a.widest) < b.pixels * uint64_t(b.widest);
        });
        // Every listed key has pixels, so the top product is 0 only when no box has two colours
        // left to separate.
        if (pick->colours.size() < 2 || pick->widest == 0) break;
        Box& b = *pick;
        int shift = b.axis == 0 ? 10 : b.axis == 1 ? 5 : 0;
        std::sort(b.colours.begin(), b.colours.end(),
                  [&](int x, int y) { return ((x >> shift) & 31) < ((y >> shift) & 31); });
        // Split at the pixel median, keeping a colour on each side.
        uint64_t half = b.pixels / 2, seen = 0;
        size_t cut = 1;
        // Stopping one short of the end keeps cut below the size: counts 1, 1, 10 have half = 6,
        // never reach it, and cut at 2.
        for (size_t i = 0; i + 1 < b.colours.size(); i++) {
            seen += art.count[b.colours[i]];
            cut = i + 1;
            if (seen >= half) break;
        }
        Box other;
        other.colours.assign(b.colours.begin() + ptrdiff_t(cut), b.colours.end());
        b.colours.resize(cut);
        // Both halves are measured before push_back, which may move the boxes and leave b
        // dangling.
        measure(b, art);
        measure(other, art);
        boxes.push_back(std::move(other));
    }
    for (const Box& b : boxes) {
        uint64_t sum[3] = {}, n = 0;
        for (int k : b.colours) {
            for (int a = 0; a < 3; a++) sum[a] += art.sum[k][a];
            n += art.count[k];
        }
        // Adding n / 2 rounds to nearest: a sum of 301 over 2 pixels gives 151.
        for (uint64_t s : sum) out.push_back(uint8_t(n ? (s + n / 2) / n : 0));
    }
    return out;
}
