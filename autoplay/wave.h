// wave: RIFF WAVE sound images read from memory.
//
// The image is a RIFF file of form WAVE with a "fmt " chunk and a "data"
// chunk; other chunks are skipped. Read are PCM samples of 8, 16, 24 or 32
// bits and 32-bit IEEE float samples (format tags 1 and 3, or the extensible
// tag 0xFFFE naming either), 1 to 8 channels, 1 to 384000 frames a second.
// A data chunk that claims more bytes than the image holds is cut to the
// bytes present (whole frames only); sizes are never trusted beyond the image.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    WAV_OK = 0,
    WAV_ETRUNC = -1,  // no complete fmt or data chunk
    WAV_EFORMAT = -2, // not RIFF WAVE, or a sample format we do not play
};

struct wav_sound {
    int format = 0; // 1 PCM integer, 3 IEEE float
    int channels = 0;
    int rate = 0;                     // frames a second
    int bits = 0;                     // bits of one sample
    int block = 0;                    // bytes of one frame
    const uint8_t* samples = nullptr; // inside the image given to wavParse
    size_t bytes = 0;                 // a whole number of frames
};

int wavParse(const uint8_t* data, size_t size, wav_sound* out);
