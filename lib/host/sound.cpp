// sound: WAV images played from memory without blocking.
//
// Both backends decode with SDL's WAV reader, which checks the RIFF chunks
// and supports PCM and the ADPCM forms; sdl then queues the samples on an
// audio device opened for the sound's own format, and headless only writes
// a line to the transcript. A new sound stops the one playing.
#include "lib/host/video_backend.h"

#include <SDL.h>

#include <cstring>

namespace {
SDL_AudioDeviceID g_dev = 0;
SDL_AudioSpec g_have{};
bool g_audio_init = false;
} // namespace

int sound_decode(const void* wav, size_t size, sound_pcm* out) {
    *out = {};
    if (!wav || size < 12 || size > 0x7FFFFFFF) return VIDEO_EFAIL;
    SDL_RWops* rw = SDL_RWFromConstMem(wav, int(size));
    if (!rw) return VIDEO_EFAIL;
    SDL_AudioSpec want{};
    Uint8* buf = nullptr;
    Uint32 len = 0;
    if (!SDL_LoadWAV_RW(rw, 1, &want, &buf, &len)) return VIDEO_EFAIL;
    out->freq = want.freq;
    out->channels = want.channels;
    out->bits = SDL_AUDIO_BITSIZE(want.format);
    out->data = buf;
    out->size = len;
    return VIDEO_OK;
}

void sound_free(sound_pcm* pcm) {
    if (pcm->data) SDL_FreeWAV(pcm->data);
    *pcm = {};
}

void video_sdl_sound_stop(void) {
    if (g_dev) SDL_ClearQueuedAudio(g_dev);
}

int video_sdl_sound_play(const void* wav, size_t size) {
    SDL_RWops* rw = SDL_RWFromConstMem(wav, int(size > 0x7FFFFFFF ? 0 : size));
    if (!rw || size < 12) {
        if (rw) SDL_RWclose(rw);
        return VIDEO_EFAIL;
    }
    SDL_AudioSpec want{};
    Uint8* buf = nullptr;
    Uint32 len = 0;
    if (!SDL_LoadWAV_RW(rw, 1, &want, &buf, &len)) return VIDEO_EFAIL;
    if (!g_audio_init) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            SDL_FreeWAV(buf);
            return VIDEO_EFAIL;
        }
        g_audio_init = true;
    }
    bool same = g_dev && g_have.freq == want.freq && g_have.format == want.format &&
                g_have.channels == want.channels;
    if (!same) {
        if (g_dev) SDL_CloseAudioDevice(g_dev);
        want.callback = nullptr;
        g_dev = SDL_OpenAudioDevice(nullptr, 0, &want, &g_have, 0);
        if (!g_dev) {
            SDL_FreeWAV(buf);
            return VIDEO_EFAIL;
        }
    }
    SDL_ClearQueuedAudio(g_dev);
    int r = SDL_QueueAudio(g_dev, buf, len);
    SDL_FreeWAV(buf);
    if (r != 0) return VIDEO_EFAIL;
    SDL_PauseAudioDevice(g_dev, 0);
    return VIDEO_OK;
}
