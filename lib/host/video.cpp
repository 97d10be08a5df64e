// video: the backend table chosen at run time, and the queues every backend
// fills (key events, host messages, activation).
//
// QV_VIDEO selects the backend on the first call of the seam: "sdl" (the
// default) or "headless"; any other value is reported on standard error and
// the default is used.
//
// Texts cross to the host here: titles and box texts come from the CD in its
// code page and reach the backends as UTF-8 (text.h).
//
// Decisions:
// - A system box is modal: the key presses the program had not read yet and
//   those that arrive while the box is open are dropped when it closes, as a
//   modal box takes them for itself. Key releases stay, so the program never
//   believes a key is held that was let go; the sdl backend drops the clicks
//   of that time and reads the buttons' state afresh.
#include "lib/host/text.h"
#include "lib/host/video_backend.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

const video_backend* g_backend = nullptr;

std::array<video_key, VIDEO_KEY_BUFFER> g_keys;
int g_key_head = 0, g_key_count = 0;

constexpr int MSG_MAX = 32;
std::array<video_msg, MSG_MAX> g_msgs;
int g_msg_head = 0, g_msg_count = 0;

int g_active = 1;
int g_mode_set = 0;
video_mode_info g_mode{};

const video_backend* pick(const char* name) {
    if (!name || !*name || std::strcmp(name, "sdl") == 0) return &video_sdl_backend;
    if (std::strcmp(name, "headless") == 0) return &video_headless_backend;
    return nullptr;
}

} // namespace

const video_backend* video_current(void) {
    if (!g_backend) {
        const char* env = std::getenv("QV_VIDEO");
        g_backend = pick(env);
        if (!g_backend) {
            std::fprintf(
                stderr, "QV_VIDEO=%s is not a display backend (sdl or headless); using sdl\n", env);
            g_backend = &video_sdl_backend;
        }
    }
    return g_backend;
}

const char* video_backend_name(void) {
    return video_current()->name;
}

int video_select(const char* name) {
    const video_backend* b = pick(name);
    if (!b || g_mode_set) return VIDEO_EFAIL;
    g_backend = b;
    return VIDEO_OK;
}

uint32_t video_monotonic_ms(void) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    return uint32_t(ms);
}

// ---- display ------------------------------------------------------------

int video_set_mode(int width, int height, int bpp) {
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return VIDEO_EFAIL;
    if (bpp != 8 && bpp != 16 && bpp != 32) return VIDEO_EFAIL;
    int r = video_current()->set_mode(width, height, bpp);
    if (r != VIDEO_OK) {
        g_mode_set = 0;
        return r;
    }
    g_mode_set = 1;
    g_mode = {width, height, bpp};
    return VIDEO_OK;
}

void video_reset_mode(void) {
    if (!g_mode_set) return;
    video_current()->reset_mode();
    g_mode_set = 0;
}

int video_get_mode(video_mode_info* out) {
    if (!g_mode_set) return VIDEO_ENOMODE;
    if (out) *out = g_mode;
    return VIDEO_OK;
}

int video_lock(video_surface* out) {
    if (!g_mode_set) return VIDEO_ENOMODE;
    return video_current()->lock(out);
}
void video_unlock(void) {
    if (g_mode_set) video_current()->unlock();
}
int video_restore(void) {
    return g_mode_set ? video_current()->restore() : VIDEO_ENOMODE;
}

int video_set_palette(int first, int count, const uint8_t* rgb) {
    if (!g_mode_set) return VIDEO_ENOMODE;
    if (!rgb || first < 0 || count < 0 || first + count > 256) return VIDEO_EFAIL;
    return video_current()->set_palette(first, count, rgb);
}
int video_get_palette(int first, int count, uint8_t* rgb) {
    if (!g_mode_set) return VIDEO_ENOMODE;
    if (!rgb || first < 0 || count < 0 || first + count > 256) return VIDEO_EFAIL;
    return video_current()->get_palette(first, count, rgb);
}

int video_pixel_masks(uint32_t* r, uint32_t* g, uint32_t* b) {
    if (!g_mode_set) return VIDEO_ENOMODE;
    uint32_t rm = 0, gm = 0, bm = 0;
    if (g_mode.bpp == 16)
        rm = 0xF800, gm = 0x07E0, bm = 0x001F;
    else if (g_mode.bpp == 32)
        rm = 0xFF0000, gm = 0xFF00, bm = 0xFF;
    else
        return VIDEO_EFAIL;
    if (r) *r = rm;
    if (g) *g = gm;
    if (b) *b = bm;
    return VIDEO_OK;
}

void video_set_title(const char* title) {
    video_current()->set_title(host_text_utf8(title).c_str());
}

int video_set_icon(int width, int height, const uint32_t* argb) {
    if (width <= 0 || height <= 0 || width > 256 || height > 256 || !argb) return VIDEO_EFAIL;
    return video_current()->set_icon(width, height, argb);
}

// ---- input --------------------------------------------------------------

void video_post_key(uint8_t code, int down) {
    if (g_key_count == VIDEO_KEY_BUFFER) return; // the device buffer overflowed
    g_keys[(g_key_head + g_key_count) % VIDEO_KEY_BUFFER] = {code, uint8_t(down ? 1 : 0)};
    g_key_count++;
}

void video_post_msg(int type, int value) {
    if (g_msg_count == MSG_MAX) return;
    g_msgs[(g_msg_head + g_msg_count) % MSG_MAX] = {type, value};
    g_msg_count++;
}

void video_set_active(int active) {
    active = active ? 1 : 0;
    if (active == g_active) return;
    g_active = active;
    video_post_msg(VIDEO_MSG_ACTIVATE, active);
}

void video_clear_queues(void) {
    g_key_head = g_key_count = 0;
    g_msg_head = g_msg_count = 0;
    g_active = 1;
}

void video_pump(void) {
    video_current()->pump();
}

int video_read_key(video_key* out) {
    if (g_key_count == 0) return 0;
    if (out) *out = g_keys[g_key_head];
    g_key_head = (g_key_head + 1) % VIDEO_KEY_BUFFER;
    g_key_count--;
    return 1;
}

void video_flush_keys(void) {
    g_key_head = g_key_count = 0;
}

void video_drop_key_presses(void) {
    int kept = 0;
    for (int i = 0; i < g_key_count; i++) {
        const video_key& k = g_keys[(g_key_head + i) % VIDEO_KEY_BUFFER];
        if (!k.down) g_keys[(g_key_head + kept++) % VIDEO_KEY_BUFFER] = k;
    }
    g_key_count = kept;
}

int video_next_msg(video_msg* out) {
    if (g_msg_count == 0) return 0;
    if (out) *out = g_msgs[g_msg_head];
    g_msg_head = (g_msg_head + 1) % MSG_MAX;
    g_msg_count--;
    return 1;
}

int video_mouse_read(int* dx, int* dy, int* buttons) {
    int x = 0, y = 0, b = 0;
    int r = video_current()->mouse_read(&x, &y, &b);
    if (dx) *dx = x;
    if (dy) *dy = y;
    if (buttons) *buttons = b;
    return r;
}

void video_mouse_position(int* x, int* y) {
    int px = 0, py = 0;
    video_current()->mouse_position(&px, &py);
    if (x) *x = px;
    if (y) *y = py;
}

void video_mouse_warp(int x, int y) {
    video_current()->mouse_warp(x, y);
}
int video_lock_keys(void) {
    return video_current()->lock_keys();
}
int video_is_active(void) {
    return g_active;
}

// ---- sound --------------------------------------------------------------

int sound_play(const void* wav, size_t size) {
    if (!wav || size == 0) return VIDEO_EFAIL;
    return video_current()->sound_play(wav, size);
}
void sound_stop(void) {
    video_current()->sound_stop();
}

int host_msgbox(const char* caption, const char* text, int flags) {
    std::string c = host_text_utf8(caption), t = host_text_utf8(text);
    int answer = video_current()->msgbox(c.c_str(), t.c_str(), flags);
    video_drop_key_presses();
    return answer;
}

int host_box_answer(const char* caption, int flags) {
    if (video_current() != &video_headless_backend) return 0;
    return video_headless_box_answer(host_text_utf8(caption).c_str(), flags);
}
void host_box_answered(const char* caption, const char* text, int answer) {
    if (video_current() != &video_headless_backend) return;
    video_headless_box_line(host_text_utf8(caption).c_str(), host_text_utf8(text).c_str(), answer);
}
