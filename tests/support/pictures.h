// pictures: made-up colour tables and pictures for the tests and benchmarks
// of the picture tools.
//
//   rampPalette ..... 16 ramps of 16 steps, as a CD's colour table has
//   duskRgba ........ a dusk sky over hills, what qvimg makes a background of
#pragma once

#include "tools/qvimg/imgkit.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace qvtest {

// Every entry usable and shown as it is written.
inline void rampPalette(qvimg_target& t) {
    for (int i = 0; i < 256; i++) {
        int ramp = i / 16, step = i % 16;
        int base[3] = {(ramp * 53) % 256, (ramp * 97 + 40) % 256, (ramp * 151 + 90) % 256};
        for (int j = 0; j < 3; j++) t.rgb[3 * i + j] = uint8_t(base[j] * (step + 1) / 16);
        t.usable[i] = 1;
        t.shown[i] = uint8_t(i);
    }
}

// RGBA, width x height, opaque; the hills' line is laid out for 640 x 480.
inline std::vector<uint8_t> duskRgba(int width, int height) {
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            double t = double(y) / height;
            int hill = int(360 + 30 * std::sin(x / 60.0) + 12 * std::sin(x / 17.0));
            if (y > hill) {
                p[0] = 40, p[1] = 26, p[2] = 60;
            } else {
                p[0] = uint8_t(10 + 190 * t), p[1] = uint8_t(12 + 84 * t),
                p[2] = uint8_t(48 + 12 * t);
            }
            p[3] = 255;
        }
    return rgba;
}

} // namespace qvtest
