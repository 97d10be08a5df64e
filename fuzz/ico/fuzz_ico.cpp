// Icon reader: any bytes as an ICO file.
#include "autoplay/icon.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ico_file ico;
    if (icoDecode(data, size, &ico) == ICO_OK) {
        if (ico.images.empty()) std::abort();
        for (const auto& im : ico.images)
            if (im.pixels.pixels.size() != size_t(im.width) * size_t(im.height)) std::abort();
    }
    return 0;
}
