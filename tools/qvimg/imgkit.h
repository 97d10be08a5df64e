// imgkit: qvimg's picture work, kept apart from its command line so the
// benchmark and the fuzz seeds can make PCX files too.
//
//   qvimg_encode_pcx ..... an 8-bit picture as a version-5 PCX with its palette
//   qvimg_quantize ....... true-colour pixels to palette indices, with or
//                          without error diffusion
//   qvimg_read_png ....... PNG bytes to RGBA (libpng), sizes checked first
//   qvimg_write_png ...... palette indices to PNG bytes
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Largest side of a picture: the PCX header keeps 16-bit fields and an even
// number of bytes per line.
constexpr int QVIMG_MAX_SIDE = 65534;
// Largest number of pixels read from a PNG (the RGBA copy takes four times
// as many bytes).
constexpr uint64_t QVIMG_MAX_PIXELS = uint64_t(1) << 26;

// Encodes width x height indices (row after row, width apart) as a
// version-5 PCX: one plane of 8 bits, an even number of bytes per line
// (filler 0), every scan line coded on its own, and the 256-colour palette
// (8-bit components) at the end.
std::vector<uint8_t> qvimg_encode_pcx(const uint8_t* pixels, int width, int height,
                                      const uint8_t* palette);

// The colours a picture may take.
struct qvimg_target {
    uint8_t rgb[768];    // 8-bit components written into the PCX
    uint8_t usable[256]; // 1 for entries a pixel may take (0: a hole)
    // Where the installer will send each index when it maps the picture to
    // its colour table (identity when the picture is shown as it is).
    uint8_t shown[256];
};

struct qvimg_stats {
    long transparent = 0;  // pixels given index 0 for their alpha
    long opaqueAtZero = 0; // opaque pixels that end up at index 0
    long exact = 0;        // pixels whose colour is shown exactly
};

// Maps RGBA pixels to indices of target. A pixel with alpha below 128 takes
// index 0, the index the installer's toolkit leaves out of transparent
// copies; when a picture has such pixels, no opaque pixel is given index 0.
// Every other pixel takes the nearest usable colour (plain distance in RGB,
// the lower index on a tie), then the index the installer will show it as;
// with dither, the difference to the colour shown is spread to the
// neighbours (Floyd-Steinberg, rows in alternating directions).
std::vector<uint8_t> qvimg_quantize(const uint8_t* rgba, int width, int height,
                                    const qvimg_target& target, bool dither, qvimg_stats* stats);

// Decodes a PNG to 8-bit RGBA. 0, or -1 with a message in err.
int qvimg_read_png(const std::vector<uint8_t>& png, std::vector<uint8_t>& rgba, int* width,
                   int* height, std::string* err);
// Encodes indices with a 256-colour palette as a PNG; index 0 transparent
// when transparent0. 0, or -1 with a message in err.
int qvimg_write_png(const uint8_t* pixels, int width, int height, const uint8_t* palette,
                    bool transparent0, std::vector<uint8_t>& png, std::string* err);
