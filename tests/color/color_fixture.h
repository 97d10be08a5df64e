// Shared helpers of the colour tests: file hooks over in-memory files, a
// recording stand-in for the video backend's palette calls, and palettes.
#pragma once

#include "lib/color/color.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace colortest {

// The data is copied at open, so later changes to the files map do not reach a handle. A handle is
// an index into open_files, and mem_close keeps the entry, so it stays valid until a test clears
// the vector.
struct OpenFile {
    std::vector<unsigned char> data;
    size_t pos = 0;
};

inline std::map<std::string, std::vector<unsigned char>> files;
inline std::vector<OpenFile> open_files;
inline std::vector<std::string> opened_names;
inline int last_flags = 0;

inline intptr_t mem_open(const char* name, int flags) {
    opened_names.push_back(name);
    last_flags = flags;
    auto it = files.find(name);
    // The name is recorded before this check, so failed opens are listed too.
    if (it == files.end()) return -1;
    open_files.push_back({it->second, 0});
    return intptr_t(open_files.size() - 1);
}

inline int mem_read(intptr_t h, void* buffer, int size) {
    OpenFile& f = open_files.at(size_t(h));
    // Capping at the bytes left gives a short read at the end of the data and then 0, which is how
    // a reader learns that a file is cut off.
    size_t n = std::min(size_t(size), f.data.size() - f.pos);
    if (n) std::memcpy(buffer, f.data.data() + f.pos, n);
    f.pos += n;
    return int(n);
}

inline int mem_close(intptr_t) {
    return 0;
}

// Recording stand-in for the display.
struct PaletteCall {
    int kind; // 0 whole palette, 1 range, 2 one entry
    int first;
    std::vector<unsigned char> values;
};
inline std::vector<PaletteCall> display_calls;
inline void rec_set_palette(const unsigned char* p) {
    display_calls.push_back({0, 0, std::vector<unsigned char>(p, p + 768)});
}
inline void rec_set_entries(const unsigned char* e, int first, int count) {
    display_calls.push_back({1, first, std::vector<unsigned char>(e, e + 3 * count)});
}
inline void rec_set_entry(int index, int r, int g, int b) {
    display_calls.push_back({2, index, {(unsigned char)r, (unsigned char)g, (unsigned char)b}});
}

// A deterministic pseudo-random 8-bit palette.
inline std::vector<unsigned char> random_palette(uint32_t seed) {
    std::vector<unsigned char> p(768);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& v : p) {
        x = x * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods.
        v = (unsigned char)(x >> 24);
    }
    return p;
}

// A palette of 16 standard colours, a grey ramp and colour ramps (8-bit).
inline std::vector<unsigned char> ramp_palette() {
    std::vector<unsigned char> p(768);
    for (int i = 0; i < 256; i++) {
        // Eight bands of 32 entries: band 0 raises all three channels, bands 1 to 6 the channels
        // whose bits are set in the band number. Entry 63 is band 1 with k 31, so (255, 0, 0).
        // Black recurs at 0, 32, 64 and on to 224, which exercises the tie rule.
        int band = i / 32, k = i % 32;
        int v = k * 255 / 31;
        int r = (band & 1) ? v : (band == 0 ? v : 0);
        int g = (band & 2) ? v : (band == 0 ? v : 0);
        int b = (band & 4) ? v : (band == 0 ? v : 0);
        // Band 7 has all three bits set and would otherwise repeat the grey ramp.
        if (band == 7) r = v, g = v / 2, b = 0;
        p[3 * i] = (unsigned char)r;
        p[3 * i + 1] = (unsigned char)g;
        p[3 * i + 2] = (unsigned char)b;
    }
    return p;
}

// The inverse map by its definition: every cell to the colour of the least
// distance, ties to the lower index.
inline std::vector<unsigned char> brute_force_map(const unsigned char* pal,
                                                  const unsigned char* skip) {
    std::vector<unsigned char> map(32768, 0);
    std::vector<uint32_t> best(32768, 0xFFFFFFFFu);
    for (int i = 0; i < 256; i++) {
        if (skip && skip[i]) continue;
        int r = pal[3 * i], g = pal[3 * i + 1], b = pal[3 * i + 2];
        // Offset of the colour from the centre of its own cell, -4 to 3, held unsigned; its square
        // still comes out right. Red 96 is in cell 12 with centre 100: offset -4, rd2 16.
        uint32_t rd = uint32_t(r - (8 * (r >> 3) + 4));
        uint32_t gd = uint32_t(g - (8 * (g >> 3) + 4));
        uint32_t rd2 = rd * rd, gd2 = gd * gd;
        for (int cell = 0; cell < 32768; cell++) {
            uint32_t kr = uint32_t(cell >> 10), kg = uint32_t((cell >> 5) & 31),
                     kb = uint32_t(cell & 31);
            uint32_t dr = 8 * kr + 4 - uint32_t(r), dg = 8 * kg + 4 - uint32_t(g),
                     db = 8 * kb + 4 - uint32_t(b);
            // The last two terms take back most of that offset: rd2 16 contributes 1 - 16 = -15.
            // Since dr * dr is at least rd2 and dg * dg at least gd2, the wrapped sum ends
            // non-negative and can be compared unsigned.
            uint32_t d = dr * dr + dg * dg + db * db + (rd2 / 9 - rd2) + (gd2 / 36 - gd2);
            if (d < best[cell]) {
                best[cell] = d;
                map[cell] = (unsigned char)i;
            }
        }
    }
    return map;
}

// Channels must be 0 to 31; nothing is masked, so a larger one spills into its neighbour.
inline int rgb15(int r, int g, int b) {
    return (r << 10) | (g << 5) | b;
}

} // namespace colortest
