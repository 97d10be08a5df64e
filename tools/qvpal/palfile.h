// palfile: readers of 256-colour palette files for qvpal.
//
// Formats: the palette at the end of a version-5 PCX image (a 0x0C byte and
// 768 bytes), JASC-PAL text palettes, GIMP .gpl palettes, and raw files of
// exactly 768 bytes (red, green, blue per entry, 0 to 255; or 0 to 63 with
// the six-bit flag). Every reader works on bytes already in memory and
// checks every length against them.
#pragma once

#include <cstddef>

enum qvpal_format {
    QVPAL_AUTO = 0,
    QVPAL_PCX,
    QVPAL_JASC,
    QVPAL_GPL,
    QVPAL_RAW,
};

struct qvpal_palette {
    unsigned char rgb[768];     // 8-bit components
    unsigned char present[256]; // 1 for entries the file gives
    int count;                  // entries given (the rest are holes)
};

// Guesses the format from the bytes; QVPAL_AUTO when none fits.
qvpal_format qvpal_detect(const unsigned char* data, size_t size);
const char* qvpal_format_name(qvpal_format f);
// Parses a palette; 0 on success, -1 with a message in err on failure.
int qvpal_read(const unsigned char* data, size_t size, qvpal_format format, int six_bit,
               qvpal_palette* out, char* err, size_t errsize);
