// icon: Windows icon files (ICO) decoded from memory.
//
// An icon file is a 6-byte header (reserved 0, type 1, image count), one
// 16-byte directory entry per image (byte size and file offset among them),
// and the images: each an information header with a doubled height, an
// optional colour table, the colour mask and the 1-bit transparency mask.
// Every image must decode, or the whole file is refused. Images are read by
// the offset and size of their entry, both checked against the file.
#pragma once

#include "autoplay/dib.h"

#include <cstddef>
#include <cstdint>
#include <vector>

enum {
    ICO_OK = 0,
    ICO_ETRUNC = -1,  // the file or an image is cut short
    ICO_EFORMAT = -2, // not an icon file, or an image we do not read
    ICO_ETOOBIG = -3, // an image larger than ICO_MAX_SIDE
};

constexpr int ICO_MAX_SIDE = 1024;

struct ico_image {
    int width = 0;
    int height = 0; // half the stored height
    int bits = 0;
    int colors = 0;   // the used-colour count, or 2, 16 or 256 for 1, 4 or 8 bits, else 0
    dib_image pixels; // 0xAARRGGBB: the colour mask with the transparency mask's alpha
};

struct ico_file {
    std::vector<ico_image> images;
};

int icoDecode(const uint8_t* data, size_t size, ico_file* out);
