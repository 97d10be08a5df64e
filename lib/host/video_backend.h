// video_backend: the table each display backend fills in (private to lib/host).
#pragma once

#include "lib/host/video.h"

#include <string>
#include <vector>

struct video_backend {
    const char* name;
    int (*set_mode)(int width, int height, int bpp);
    void (*reset_mode)(void);
    int (*lock)(video_surface* out);
    void (*unlock)(void);
    int (*restore)(void);
    int (*set_palette)(int first, int count, const uint8_t* rgb);
    int (*get_palette)(int first, int count, uint8_t* rgb);
    void (*set_title)(const char* title);
    void (*pump)(void);
    int (*mouse_read)(int* dx, int* dy, int* buttons);
    void (*mouse_position)(int* x, int* y);
    void (*mouse_warp)(int x, int y);
    int (*lock_keys)(void);
    uint32_t (*time_ms)(void);
    void (*sleep_ms)(uint32_t ms);
    int (*msgbox)(const char* caption, const char* text, int flags);
    int (*sound_play)(const void* wav, size_t size);
    void (*sound_stop)(void);
    int (*set_icon)(int width, int height, const uint32_t* argb);
};

extern const video_backend video_sdl_backend;
extern const video_backend video_headless_backend;

// The backend in use (chosen on first call).
const video_backend* video_current(void);

// Shared state every backend reports into: the key buffer, the messages
// and the activation flag.
void video_post_key(uint8_t code, int down);
void video_post_msg(int type, int value);
void video_set_active(int active);
void video_clear_queues(void);
// Drops the key presses still buffered, keeping the releases (after a box).
void video_drop_key_presses(void);

// The monotonic host clock in milliseconds, 32-bit.
uint32_t video_monotonic_ms(void);

// Decoded sound, for the backends: the WAV image as 16-bit or 8-bit PCM.
// Parsed by SDL's WAV reader on both backends.
struct sound_pcm {
    int freq, channels, bits;
    int format; // SDL's audio format of the samples
    uint8_t* data;
    uint32_t size;
};
int sound_decode(const void* wav, size_t size, sound_pcm* out);
void sound_free(sound_pcm* pcm);

// The headless transcript (QV_TRANSCRIPT): one line, already formatted.
void video_transcript(const char* line);
// The headless backend's side of host_box_answer, and the transcript line
// of a box (UTF-8 texts) with its answer.
int video_headless_box_answer(const char* caption, int flags);
void video_headless_box_line(const char* caption, const char* text, int answer);

// A program started under the headless input script takes over the rest of
// it (video_headless.cpp): host_run calls video_script_hand_down in the
// starter before the program is forked, which appends to env what the
// program's environment must hold ("NAME=value" sets a variable, a bare
// "NAME" removes it), and video_script_take_back in the starter once a
// program it waited for has ended. They do nothing on the sdl backend and
// without QV_SCRIPT. The environment is made before the fork, so the forked
// process allocates nothing before it runs the program.
void video_script_hand_down(int wait, std::vector<std::string>& env);
void video_script_take_back(void);

// This user's private runtime folder for the machine root (lock.cpp): made
// on first use, mode 0700; "" when it cannot be made.
std::string host_runtime_folder(void);
