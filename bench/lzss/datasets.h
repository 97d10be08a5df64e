// Data sets for the LZSS benchmarks, made at run time from what the machine
// has: real text (the documentation under /usr/share/doc, unpacked where it
// is gzipped), real programs (the ELF files in /usr/bin) and a generated
// 8-bit picture. Files are taken in path order, so a machine gives the same
// sets every run. Where a machine has too little of a kind, what it has is
// repeated; where it has none, the set says so and is left out.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace benchdata {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// Regular files below dir (links not followed), in path order.
inline std::vector<fs::path> files_below(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec) && !it->is_symlink(ec)) out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

inline Bytes read_plain(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline Bytes read_gzip(const fs::path& p) {
    Bytes out;
    gzFile g = gzopen(p.c_str(), "rb");
    if (!g) return out;
    uint8_t buf[65536];
    int n;
    while ((n = gzread(g, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
    gzclose(g);
    return n < 0 ? Bytes() : out;
}

// Text: no NUL bytes, and nearly all bytes printable, white space or UTF-8.
inline bool looks_like_text(const Bytes& b) {
    if (b.empty()) return false;
    size_t odd = 0;
    for (uint8_t c : b) {
        if (c == 0) return false;
        if (c < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\f') odd++;
    }
    return odd * 100 < b.size();
}

// Repeats what was gathered up to n bytes (empty stays empty).
inline Bytes fill_to(Bytes b, size_t n) {
    if (b.empty()) return b;
    size_t have = b.size();
    while (b.size() < n)
        b.insert(b.end(), b.begin(), b.begin() + long(std::min(have, n - b.size())));
    b.resize(n);
    return b;
}

// Documentation text: change logs, copyright files, READMEs.
inline Bytes text(size_t n) {
    Bytes out;
    for (const fs::path& p : files_below("/usr/share/doc")) {
        if (out.size() >= n) break;
        Bytes b = p.extension() == ".gz" ? read_gzip(p) : read_plain(p);
        if (looks_like_text(b)) out.insert(out.end(), b.begin(), b.end());
    }
    return fill_to(std::move(out), n);
}

// Programs: machine code, data, symbol tables.
inline Bytes executables(size_t n) {
    Bytes out;
    for (const fs::path& p : files_below("/usr/bin")) {
        if (out.size() >= n) break;
        char magic[4] = {};
        std::ifstream(p, std::ios::binary).read(magic, 4);
        if (std::memcmp(magic,
                        "\x7f"
                        "ELF",
                        4) != 0)
            continue;
        Bytes b = read_plain(p);
        out.insert(out.end(), b.begin(), b.end());
    }
    return fill_to(std::move(out), n);
}

// A generated 8-bit palette picture, 2048 pixels wide: a dithered sky
// gradient, a sun, layered hills with grain, a lake with a rippled
// reflection, and scattered detail. Palette ranges: sky 16-63, sun 64-79,
// hills 80-143, water 144-191, detail 192-255.
inline Bytes image(size_t n) {
    constexpr int w = 2048;
    int h = int((n + w - 1) / w);
    std::mt19937 rng(33);
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // One screen of scenery, 1536 rows; taller pictures repeat it with the
    // hills shifted, as a panorama would.
    const int screen = 1536, horizon = 900;
    Bytes out(size_t(w) * size_t(h));
    for (int y = 0; y < h; y++) {
        int sy = y % screen, shift = (y / screen) * 377;
        for (int x = 0; x < w; x++) {
            int d = bayer[y & 3][x & 3];
            double fx = double(x + shift);
            double ridge1 = horizon - 260 + 90 * std::sin(fx / 310.0) + 40 * std::sin(fx / 97.0);
            double ridge2 =
                horizon - 120 + 60 * std::sin(fx / 173.0 + 1.3) + 15 * std::sin(fx / 31.0);
            uint8_t v;
            double dx = x - 1500.0, dy = sy - 300.0;
            if (sy < ridge1 && dx * dx + dy * dy < 110.0 * 110.0) {
                v = uint8_t(64 + std::min(15.0, std::sqrt(dx * dx + dy * dy) / 8));
            } else if (sy < ridge1) {
                int g = sy * 48 * 16 / horizon; // sky: 48 shades, dithered
                v = uint8_t(16 + std::min(47, (g + d) / 16));
            } else if (sy < ridge2) {
                int g = int((sy - ridge1) * 2) + (rng() % 8 == 0 ? int(rng() % 5) : 0);
                v = uint8_t(80 + std::min(31, g / 8));
            } else if (sy < horizon) {
                int g = int((sy - ridge2) * 3) + (rng() % 4 == 0 ? int(rng() % 7) : 0);
                v = uint8_t(112 + std::min(31, g / 6));
            } else {
                // Water: the scene above mirrored, shifted by ripples.
                int ry = 2 * horizon - sy + int(4 * std::sin(sy / 6.0 + x / 40.0));
                int g = std::max(0, ry) * 48 * 16 / horizon;
                v = uint8_t(144 + std::min(47, (g + d) / 16));
                if ((x * 7 + sy * 13) % 211 == 0) v = uint8_t(192 + rng() % 64); // glints
            }
            if ((x / 64 + sy / 48) % 37 == 0 && sy > horizon - 200 && sy < horizon)
                v = uint8_t(192 + (x % 16) + (sy % 4) * 16); // buildings with windows
            out[size_t(y) * w + size_t(x)] = v;
        }
    }
    out.resize(n);
    return out;
}

} // namespace benchdata
