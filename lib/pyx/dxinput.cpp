// dxinput: keyboard and mouse devices over the display seam.
//
// The host delivers key events and pointer movement through lib/host/video.
// A device is acquired only while the program is active (the foreground
// rule); a device that is not acquired reads nothing, and key events that
// arrive meanwhile are dropped, as a foreground device would never see them.
// Pointer movement made while inactive is kept, so on return the program's
// cursor moves to where the system pointer now is.
#include "lib/pyx/dxinput.h"

#include "lib/host/video.h"

namespace {
bool g_created = false;
bool g_keyboard = false, g_mouse = false; // devices exist
bool g_keyboard_acquired = false, g_mouse_acquired = false;
dxinput_key_event g_buffer[DXINPUT_KEY_BUFFER];
int g_index = 0, g_count = 0;
} // namespace

int dxinput_init(void) {
    if (g_created) return 0;
    g_created = true;
    int mouse = dxinput_mouse_init();
    int keyboard = dxinput_keyboard_init();
    if (!mouse || !keyboard) {
        dxinput_keyboard_exit();
        dxinput_mouse_exit();
        g_created = false;
        return 0;
    }
    return 1;
}

void dxinput_exit(void) {
    dxinput_keyboard_exit();
    dxinput_mouse_exit();
    g_created = false;
}

int dxinput_mouse_init(void) {
    if (!g_created) return 0;
    g_mouse = true;
    return 1;
}

int dxinput_keyboard_init(void) {
    if (!g_created) return 0;
    g_keyboard = true;
    g_index = g_count = 0;
    return 1;
}

void dxinput_mouse_exit(void) {
    dxinput_unacquire_mouse();
    g_mouse = false;
}

void dxinput_keyboard_exit(void) {
    dxinput_unacquire_keyboard();
    g_keyboard = false;
}

int dxinput_acquire_mouse(void) {
    if (!g_mouse || !video_is_active()) return 0;
    g_mouse_acquired = true;
    return 1;
}

int dxinput_acquire_keyboard(void) {
    if (!g_keyboard || !video_is_active()) return 0;
    g_keyboard_acquired = true;
    return 1;
}

void dxinput_unacquire_mouse(void) {
    g_mouse_acquired = false;
}
void dxinput_unacquire_keyboard(void) {
    g_keyboard_acquired = false;
}

int dxinput_get_mouse_state(dxinput_mouse_sample* out) {
    if (!out) return 0;
    *out = {};
    if (!dxinput_acquire_mouse()) return 0;
    int dx = 0, dy = 0, buttons = 0;
    if (video_mouse_read(&dx, &dy, &buttons) != VIDEO_OK) return 0;
    out->dx = dx;
    out->dy = dy;
    out->left = buttons & 1 ? 1 : 0;
    out->right = buttons & 2 ? 1 : 0;
    return 1;
}

void dxinput_get_mouse_position(int* x, int* y) {
    video_mouse_position(x, y);
}

void dxinput_flush_keyboard_buffer(void) {
    dxinput_acquire_keyboard();
    video_flush_keys();
    g_index = g_count = 0;
}

int dxinput_read_keyboard_buffer(dxinput_key_event* out) {
    if (g_index >= g_count) {
        g_index = g_count = 0;
        if (!dxinput_acquire_keyboard()) {
            video_flush_keys();
            return 0;
        }
        video_key k;
        while (g_count < DXINPUT_KEY_BUFFER && video_read_key(&k))
            g_buffer[g_count++] = {k.code, k.down};
    }
    if (g_index >= g_count) return 0;
    if (out) *out = g_buffer[g_index];
    g_index++;
    return 1;
}
