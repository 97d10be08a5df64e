// Sound reader: any bytes as a WAV image; the samples found must lie inside it.
#include "autoplay/wave.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    wav_sound s;
    if (wavParse(data, size, &s) == WAV_OK) {
        if (s.samples < data || s.bytes > size || size_t(s.samples - data) > size - s.bytes)
            std::abort();
        if (s.block <= 0 || s.bytes % size_t(s.block)) std::abort();
        volatile uint8_t sum = 0;
        for (size_t i = 0; i < s.bytes; i++) sum = uint8_t(sum + s.samples[i]);
    }
    return 0;
}
