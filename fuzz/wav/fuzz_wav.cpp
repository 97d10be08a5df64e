// Fuzz target: any bytes as a start-up sound, through the host's sound
// decoder (SDL's WAV reader: PCM, float, the ADPCM forms, A-law, mu-law).
// What decodes must describe itself sanely and lie whole in its buffer.
#include "lib/host/video_backend.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sound_pcm pcm{};
    if (sound_decode(data, size, &pcm) != 0) return 0;
    if (pcm.freq <= 0 || pcm.channels < 1 || (pcm.bits != 8 && pcm.bits != 16 && pcm.bits != 32))
        __builtin_trap();
    volatile uint8_t sum = 0;
    for (uint32_t i = 0; i < pcm.size; i++) sum = uint8_t(sum + pcm.data[i]);
    sound_free(&pcm);
    return 0;
}
