// Bitmap reader: a BMP file as the launcher reads it (file header, then the
// body decoded from behind the information header and colour table), and the
// same bytes given to the body decoder directly.
#include "autoplay/dib.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dib_image img;
    dib_palette pal;
    if (size >= 14 && data[0] == 'B' && data[1] == 'M') {
        if (dibDecode(data + 14, size - 14, &img, &pal) == DIB_OK) {
            if (img.pixels.size() != size_t(img.width) * size_t(img.height)) std::abort();
            if (pal.count < 0 || pal.count > 256) std::abort();
        }
    }
    dibDecode(data, size, &img, nullptr);
    return 0;
}
