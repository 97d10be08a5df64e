// sound: WAV images played from memory without blocking.
//
// Both backends decode with SDL's WAV reader (PCM, float, the ADPCM forms,
// A-law and mu-law); sdl then queues the samples on an audio device opened
// for the sound's own format, and headless only writes a line to the
// transcript. A new sound stops the one playing.
//
// Decisions:
// - SDL's reader allocates a chunk's claimed length before it reads it, so
//   a 100-byte image claiming a 4 GB data chunk costs 4 GB. The image is
//   therefore copied with every chunk length (and the RIFF length) cut to
//   the bytes that are really there before SDL sees it; a cut data chunk
//   plays what it has, as SDL does with a short file.
#include "lib/host/sdl_api.h"
#include "lib/host/video_backend.h"

#include <cstring>
#include <vector>

namespace {

SDL_AudioDeviceID g_dev = 0;
SDL_AudioSpec g_have{};
bool g_audio_init = false;

uint32_t rd32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void wr32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// The image with every length it claims cut to what it holds.
std::vector<uint8_t> bounded_image(const uint8_t* wav, size_t size) {
    std::vector<uint8_t> img(wav, wav + size);
    if (rd32(&img[4]) > size - 8) wr32(&img[4], uint32_t(size - 8));
    size_t pos = 12;
    while (size - pos >= 8) {
        size_t len = rd32(&img[pos + 4]), avail = size - pos - 8;
        if (len > avail) {
            wr32(&img[pos + 4], uint32_t(avail));
            break;
        }
        pos += 8 + len + (len & 1);
        if (pos > size) break;
    }
    return img;
}

} // namespace

int sound_decode(const void* wav, size_t size, sound_pcm* out) {
    *out = {};
    if (!wav || size < 12 || size > 0x7FFFFFFF || sdl_load() != 0) return VIDEO_EFAIL;
    std::vector<uint8_t> img = bounded_image(static_cast<const uint8_t*>(wav), size);
    SDL_RWops* rw = sdl.RWFromConstMem(img.data(), int(img.size()));
    if (!rw) return VIDEO_EFAIL;
    SDL_AudioSpec format{};
    Uint8* buf = nullptr;
    Uint32 len = 0;
    if (!sdl.LoadWAV_RW(rw, 1, &format, &buf, &len)) return VIDEO_EFAIL;
    out->freq = format.freq;
    out->channels = format.channels;
    out->bits = SDL_AUDIO_BITSIZE(format.format);
    out->format = format.format;
    out->data = buf;
    out->size = len;
    return VIDEO_OK;
}

int sound_can_decode(const void* wav, size_t size) {
    sound_pcm pcm;
    if (sound_decode(wav, size, &pcm) != VIDEO_OK) return 0;
    sound_free(&pcm);
    return 1;
}

void sound_free(sound_pcm* pcm) {
    if (pcm->data) sdl.FreeWAV(pcm->data);
    *pcm = {};
}

void video_sdl_sound_stop(void) {
    if (g_dev) sdl.ClearQueuedAudio(g_dev);
}

int video_sdl_sound_play(const void* wav, size_t size) {
    sound_pcm pcm{};
    if (sound_decode(wav, size, &pcm) != VIDEO_OK) return VIDEO_EFAIL;
    if (!g_audio_init) {
        if (sdl.InitSubSystem(SDL_INIT_AUDIO) != 0) {
            sound_free(&pcm);
            return VIDEO_EFAIL;
        }
        g_audio_init = true;
    }
    bool same = g_dev && g_have.freq == pcm.freq && g_have.format == pcm.format &&
                g_have.channels == pcm.channels;
    if (!same) {
        if (g_dev) sdl.CloseAudioDevice(g_dev);
        SDL_AudioSpec want{};
        want.freq = pcm.freq;
        want.format = SDL_AudioFormat(pcm.format);
        want.channels = Uint8(pcm.channels);
        want.samples = 4096;
        g_dev = sdl.OpenAudioDevice(nullptr, 0, &want, &g_have, 0);
        if (!g_dev) {
            sound_free(&pcm);
            return VIDEO_EFAIL;
        }
    }
    sdl.ClearQueuedAudio(g_dev);
    int r = sdl.QueueAudio(g_dev, pcm.data, pcm.size);
    sound_free(&pcm);
    if (r != 0) return VIDEO_EFAIL;
    sdl.PauseAudioDevice(g_dev, 0);
    return VIDEO_OK;
}
