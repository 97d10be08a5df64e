// qvimg's colour search: the indices qvimg_quantize gives, pinned by their
// digest, so a faster nearest-colour search cannot change a picture. The
// pictures are a smooth colour field with fine noise (what error diffusion
// makes of a photograph), against palettes with holes, repeated colours (the
// lower index wins a tie), a reserved index 0 and only a few usable entries.
#include "lib/sha256/sha256.h"
#include "tests/support/pictures.h"
#include "tools/qvimg/imgkit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

std::vector<uint8_t> field(int w, int h, bool clearCorner) {
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    uint32_t s = 7;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            s = s * 1103515245u + 12345u;
            int n = int(s >> 16 & 15) - 8;
            uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(std::clamp(int(128 + 120 * std::sin(x / 23.0)) + n, 0, 255));
            p[1] = uint8_t(std::clamp(int(128 + 120 * std::cos(y / 17.0 + x / 41.0)) - n, 0, 255));
            p[2] = uint8_t(std::clamp((x * 255 / w + y * 255 / h) / 2 + n, 0, 255));
            p[3] = clearCorner && x < 8 && y < 8 ? 0 : 255;
        }
    return rgba;
}

qvimg_target palette(int kind) {
    qvimg_target t{};
    qvtest::rampPalette(t);
    if (kind == 1) // holes, and colours given twice
        for (int i = 0; i < 256; i++) {
            if (i % 7 == 3) t.usable[i] = 0;
            if (i % 11 == 5 && i + 40 < 256)
                for (int j = 0; j < 3; j++) t.rgb[3 * (i + 40) + j] = t.rgb[3 * i + j];
            t.shown[i] = uint8_t(255 - i);
        }
    if (kind == 2) // a few usable colours only
        for (int i = 0; i < 256; i++) t.usable[i] = i == 0 || i == 37 || i == 90 || i == 201;
    return t;
}

} // namespace

TEST(QvimgQuantize, IndicesStayTheSame) {
    struct Case {
        int palette;
        bool clearCorner, dither;
        const char* digest;
    } cases[] = {
        {0, false, true, "6ebed57b647dc8a2a9176c85191b034d087952e8a238a01709664bf84ee5ad6d"},
        {0, false, false, "5d8dbc972fab32fe75fea4ef15f1bfe526d20ecf71af5bdee4ee2fd569ec99b4"},
        {1, true, true, "e38a9a381b107b3b86892079af694e6f21db6f2a2d83bb74eab1aa3f0ecb3764"},
        {1, true, false, "ae5925d87c881a6b518d2a012572129311d194f9cfba424d36879e120171a390"},
        {2, true, true, "9759ec1250933ec6efb547e3f98ee757ec96115e5591cea2c379bb6bbc6d4bb5"},
        {2, false, false, "2143d4c0fd320bc673a2e0edb61ba28755eed1171daec55431e8d874de489c66"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> rgba = field(320, 200, c.clearCorner);
        qvimg_target t = palette(c.palette);
        qvimg_stats st;
        std::vector<uint8_t> idx = qvimg_quantize(rgba.data(), 320, 200, t, c.dither, &st);
        EXPECT_EQ(sha256_hex_of(idx.data(), idx.size()), c.digest)
            << "palette " << c.palette << (c.dither ? " diffused" : " nearest") << ", " << st.exact
            << " exact, " << st.opaqueAtZero << " at zero";
    }
}
