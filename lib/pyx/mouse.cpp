// mouse: the software cursor and the mouse button events (see mouse.h).
//
// Index
//   state ................. position, shape, buffers, animation, buttons
//   start and stop ........ PYX_mouse_init, PYX_mouse_exit
//   drawing ............... mouse_show, mouse_hide
//   shape and animation ... mouse_set_shape, mouse_set_anim_frames, mouse_anim, hot spot
//   sampling .............. mouse_info, mouse_simulate_input, mouse_get_raw_state
//   queries and settings .. position, rectangle, hit tests, sensitivity, idle time
//
// Decisions:
// - The default cursor is kept as a pattern (0 transparent, 1 outline, 0x0F
//   inside) and coloured into a working copy at every start, so a second
//   start colours the pattern, not the colours of the first.
// - The host pointer and the hot spot are kept together: the start puts the
//   host pointer on the hot spot, mouse_set_position moves it there too, and
//   so does a move scaled by a sensitivity other than 1. On the sdl backend
//   the cursor therefore sits exactly under the system pointer it replaces.
// - A move that overlaps the cursor's old rectangle gets the cursor drawn by
//   the refresh of that rectangle; it is not drawn a second time.
// - The visible part of the image is the image clipped to the screen on all
//   four sides at once, so even an image wider than the screen is cut right.
// - Showing and hiding do not nest: mouse_hide of a hidden cursor does
//   nothing, and mouse_show of a shown one draws it again (the refresh code
//   relies on that to repaint it); a call that changes the shape or the hot
//   spot puts the cursor back only when it was shown.
// - A shape or animation with a size of 0 or less, a frame count below 1 or
//   a first frame outside the strip is refused (-1).
#include "lib/pyx/mouse.h"

#include "lib/color/color.h"
#include "lib/host/video.h"
#include "lib/pyx/dxinput.h"
#include "lib/pyx/input.h"
#include "lib/pyx/memory.h"
#include "lib/pyx/pyx.h"
#include "lib/pyx/svga.h"

void (*PYX_hook_vcr_record_mouse)(int, int, int) = nullptr;

// ---- state --------------------------------------------------------------

namespace {

int mouse_x = 0, mouse_y = 0;
int raw_x = 0, raw_y = 0, raw_buttons = 0;

unsigned char* mouse_shape = nullptr;
int mouse_width = 0, mouse_length = 0, mouse_full = 0;
int mouse_hotx = 0, mouse_hoty = 0;
int mouse_trans = 0;
unsigned char* mouse_buf = nullptr; // mouse_width * mouse_length

unsigned char* mouse_fptr = nullptr;
int mouse_num_frames = 0, mouse_curr_frame = 0, mouse_speed = 0;
uint32_t mouse_frame_time = 0;

int have_mouse = 0;
int mouse_is_hidden = 1;
int mouse_disabled = 0;
double mouse_sensitivity = 1.0;
int mouse_idling = 0;
uint32_t mouse_idle_start_time = 0;

int last_buttons = 0;  // raw state of the last sample
int mouse_buttons = 0; // events of the current tick
uint32_t left_press_time = 0, right_press_time = 0;

unsigned mouse_draws = 0; // mouse_show calls that reached the screen

constexpr int DEFAULT_SIZE = 8;
const unsigned char or_mask[DEFAULT_SIZE * DEFAULT_SIZE] = {
    1, 1,    1,    1,    1,    1,    1,    0, //
    1, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 1,    0, //
    1, 0x0F, 0x0F, 0x0F, 0x0F, 1,    1,    0, //
    1, 0x0F, 0x0F, 0x0F, 0x0F, 1,    1,    0, //
    1, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 1,    1, //
    1, 0x0F, 1,    1,    0x0F, 0x0F, 0x0F, 1, //
    1, 1,    1,    1,    1,    0x0F, 0x0F, 1, //
    0, 0,    0,    0,    1,    1,    1,    1, //
};
unsigned char default_cursor[DEFAULT_SIZE * DEFAULT_SIZE];

void mouse_colorize() {
    const unsigned char white = colorTable[0x7FFF], grey = colorTable[0x2108],
                        black = colorTable[0];
    for (int i = 0; i < DEFAULT_SIZE * DEFAULT_SIZE; i++)
        default_cursor[i] = or_mask[i] == 0x0F ? white : or_mask[i] == 1 ? grey : black;
}

// Keeps the hot spot on the screen.
void mouse_clip() {
    int hx = mouse_x + mouse_hotx, hy = mouse_y + mouse_hoty;
    if (hx < scr_size.ulx)
        mouse_x = scr_size.ulx - mouse_hotx;
    else if (hx > scr_size.lrx)
        mouse_x = scr_size.lrx - mouse_hotx;
    if (hy < scr_size.uly)
        mouse_y = scr_size.uly - mouse_hoty;
    else if (hy > scr_size.lry)
        mouse_y = scr_size.lry - mouse_hoty;
}

rect cursor_rect() {
    return {mouse_x, mouse_y, mouse_x + mouse_width - 1, mouse_y + mouse_length - 1};
}

// Takes the cursor off the screen: the background comes back.
void take_off() {
    mouse_is_hidden = 1;
    rect r = cursor_rect();
    win_refresh_all(&r);
}

void stop_animation() {
    if (mouse_fptr) remove_bk_process(mouse_anim);
    mouse_fptr = nullptr;
    mouse_num_frames = mouse_curr_frame = 0;
}

void warp_host_pointer() {
    video_mouse_warp(mouse_x + mouse_hotx, mouse_y + mouse_hoty);
}

// One button's events from its previous events and its raw state.
int button_events(int prev, int down, int press, int held, int release, uint32_t* press_time) {
    if (prev & (press | held)) {
        if (!down) return release;
        if (elapsed_time(*press_time) > MOUSE_REPEAT_MS) {
            *press_time = get_time();
            return held | press;
        }
        return held;
    }
    if (!down) return 0;
    *press_time = get_time();
    return press;
}

} // namespace

// ---- start and stop -----------------------------------------------------

int PYX_mouse_init(void) {
    have_mouse = 0;
    mouse_disabled = 0;
    mouse_is_hidden = 1;
    last_buttons = mouse_buttons = raw_buttons = 0;
    mouse_idling = 0;
    mouse_colorize();
    if (mouse_set_shape(nullptr, 0, 0, 0, 0, 0, 0) != 0) return -1;
    if (!dxinput_acquire_mouse()) return -1;
    have_mouse = 1;
    mouse_x = scr_size.lrx / 2;
    mouse_y = scr_size.lry / 2;
    raw_x = mouse_x;
    raw_y = mouse_y;
    mouse_idle_start_time = get_time();
    warp_host_pointer();
    return 0;
}

void PYX_mouse_exit(void) {
    dxinput_unacquire_mouse();
    stop_animation();
    mem_free(mouse_buf);
    mouse_buf = nullptr;
    mouse_shape = nullptr;
    mouse_width = mouse_length = mouse_full = 0;
    have_mouse = 0;
    mouse_is_hidden = 1;
}

// ---- drawing ------------------------------------------------------------

void mouse_show(void) {
    if (!have_mouse || !mouse_buf || !mouse_shape) return;
    bool direct = mouse_blit_trans && mouse_is_hidden;
    if (!direct) {
        // The save-under, composed from the window buffers, then the image
        // over it.
        win_get_mouse_buf(mouse_buf);
        for (int y = 0; y < mouse_length; y++) {
            const unsigned char* s = mouse_shape + ptrdiff_t(y) * mouse_full;
            unsigned char* d = mouse_buf + ptrdiff_t(y) * mouse_width;
            for (int x = 0; x < mouse_width; x++)
                if (s[x] != mouse_trans) d[x] = s[x];
        }
    }
    rect vis = cursor_rect();
    if (vis.ulx < scr_size.ulx) vis.ulx = scr_size.ulx;
    if (vis.uly < scr_size.uly) vis.uly = scr_size.uly;
    if (vis.lrx > scr_size.lrx) vis.lrx = scr_size.lrx;
    if (vis.lry > scr_size.lry) vis.lry = scr_size.lry;
    int left = vis.ulx - mouse_x, top = vis.uly - mouse_y;
    int w = vis.lrx - vis.ulx + 1, h = vis.lry - vis.uly + 1;
    if (w > 0 && h > 0) {
        if (direct)
            mouse_blit_trans(mouse_shape, mouse_full, mouse_length, left, top, w, h, vis.ulx,
                             vis.uly, mouse_trans);
        else if (mouse_blit)
            mouse_blit(mouse_buf, mouse_width, mouse_length, left, top, w, h, vis.ulx, vis.uly);
    }
    mouse_is_hidden = 0;
    mouse_draws++;
}

void mouse_hide(void) {
    if (mouse_is_hidden) return;
    take_off();
}

int mouse_hidden(void) {
    return mouse_is_hidden;
}

// ---- shape and animation ------------------------------------------------

int mouse_set_shape(unsigned char* image, int width, int height, int pitch, int hot_x, int hot_y,
                    int trans) {
    if (!image) {
        image = default_cursor;
        width = height = pitch = DEFAULT_SIZE;
        hot_x = hot_y = 1;
        trans = colorTable[0];
    }
    if (width <= 0 || height <= 0 || pitch < width) return -1;
    int was_shown = !mouse_is_hidden;
    if (was_shown) take_off();
    if (width != mouse_width || height != mouse_length || !mouse_buf) {
        auto* buf = static_cast<unsigned char*>(mem_malloc(size_t(width) * size_t(height)));
        if (!buf) {
            if (was_shown) mouse_show();
            return -1;
        }
        mem_free(mouse_buf);
        mouse_buf = buf;
    }
    mouse_shape = image;
    mouse_width = width;
    mouse_length = height;
    mouse_full = pitch;
    mouse_trans = trans & 0xFF;
    stop_animation();
    mouse_x += mouse_hotx - hot_x;
    mouse_y += mouse_hoty - hot_y;
    mouse_hotx = hot_x;
    mouse_hoty = hot_y;
    mouse_clip();
    if (was_shown) mouse_show();
    raw_x = mouse_x;
    raw_y = mouse_y;
    return 0;
}

int mouse_get_shape(unsigned char** image, int* width, int* height, int* pitch, int* hot_x,
                    int* hot_y, int* trans) {
    if (image) *image = mouse_shape;
    if (width) *width = mouse_width;
    if (height) *height = mouse_length;
    if (pitch) *pitch = mouse_full;
    if (hot_x) *hot_x = mouse_hotx;
    if (hot_y) *hot_y = mouse_hoty;
    if (trans) *trans = mouse_trans;
    return 0;
}

int mouse_set_anim_frames(unsigned char* frames, int count, int first, int width, int height,
                          int hot_x, int hot_y, int trans, int ms) {
    if (!frames || count < 1 || first < 0 || first >= count) return -1;
    unsigned char* image = frames + size_t(first) * size_t(width) * size_t(height);
    if (mouse_set_shape(image, width, height, width, hot_x, hot_y, trans) != 0) return -1;
    mouse_fptr = frames;
    mouse_num_frames = count;
    mouse_curr_frame = first;
    mouse_speed = ms;
    mouse_frame_time = get_time();
    add_bk_process(mouse_anim);
    return 0;
}

int mouse_get_anim(unsigned char** frames, int* count, int* width, int* height, int* hot_x,
                   int* hot_y, int* trans, int* ms) {
    if (!mouse_fptr) return -1;
    if (frames) *frames = mouse_fptr;
    if (count) *count = mouse_num_frames;
    if (width) *width = mouse_width;
    if (height) *height = mouse_length;
    if (hot_x) *hot_x = mouse_hotx;
    if (hot_y) *hot_y = mouse_hoty;
    if (trans) *trans = mouse_trans;
    if (ms) *ms = mouse_speed;
    return 0;
}

void mouse_anim(void) {
    if (!mouse_fptr || mouse_num_frames < 1) return;
    if (elapsed_time(mouse_frame_time) < uint32_t(mouse_speed < 0 ? 0 : mouse_speed)) return;
    mouse_frame_time = get_time();
    mouse_curr_frame = (mouse_curr_frame + 1) % mouse_num_frames;
    mouse_shape =
        mouse_fptr + size_t(mouse_curr_frame) * size_t(mouse_width) * size_t(mouse_length);
    if (!mouse_is_hidden) mouse_show();
}

void mouse_get_hotspot(int* x, int* y) {
    if (x) *x = mouse_hotx;
    if (y) *y = mouse_hoty;
}

void mouse_set_hotspot(int x, int y) {
    int was_shown = !mouse_is_hidden;
    if (was_shown) take_off();
    mouse_x += mouse_hotx - x;
    mouse_y += mouse_hoty - y;
    mouse_hotx = x;
    mouse_hoty = y;
    if (was_shown) mouse_show();
}

// ---- sampling -----------------------------------------------------------

void mouse_info(void) {
    if (!have_mouse || mouse_is_hidden || mouse_disabled) return;
    dxinput_mouse_sample s;
    if (!dxinput_get_mouse_state(&s)) s = {};
    int dx = int(s.dx * mouse_sensitivity), dy = int(s.dy * mouse_sensitivity);
    int buttons = (s.left ? 1 : 0) | (s.right ? 2 : 0);
    int flags = PYX_hook_vcr_playback ? PYX_hook_vcr_playback() : -1;
    if (flags >= 0) {
        if (((flags & 4) && buttons) || ((flags & 2) && (dx || dy))) {
            if (PYX_hook_vcr_stop) PYX_hook_vcr_stop(2);
            return;
        }
        mouse_simulate_input(0, 0, last_buttons);
        return;
    }
    mouse_simulate_input(dx, dy, buttons);
    if ((dx || dy) && mouse_sensitivity != 1.0) warp_host_pointer();
}

void mouse_simulate_input(int dx, int dy, int buttons) {
    if (!have_mouse || mouse_is_hidden) return;
    dx = int16_t(dx);
    dy = int16_t(dy);
    buttons &= 3;
    if (!dx && !dy && buttons == last_buttons) {
        if (!buttons) {
            if (!mouse_idling) {
                mouse_idling = 1;
                mouse_idle_start_time = get_time();
            }
            mouse_buttons = last_buttons = raw_buttons = 0;
            return;
        }
    } else if (PYX_hook_vcr_record_mouse) {
        PYX_hook_vcr_record_mouse(dx, dy, buttons);
    }
    mouse_idling = 0;
    int prev = mouse_buttons;
    last_buttons = buttons;
    mouse_buttons = button_events(prev, buttons & 1, MOUSE_LEFT_PRESS, MOUSE_LEFT_HELD,
                                  MOUSE_LEFT_RELEASE, &left_press_time) |
                    button_events(prev, buttons & 2, MOUSE_RIGHT_PRESS, MOUSE_RIGHT_HELD,
                                  MOUSE_RIGHT_RELEASE, &right_press_time);
    raw_buttons = mouse_buttons;
    if (dx || dy) {
        rect old = cursor_rect();
        mouse_x += dx;
        mouse_y += dy;
        mouse_clip();
        unsigned draws = mouse_draws;
        win_refresh_all(&old);
        if (mouse_draws == draws) mouse_show();
        raw_x = mouse_x;
        raw_y = mouse_y;
    }
}

void mouse_get_raw_state(int* x, int* y, int* buttons) {
    dxinput_mouse_sample s;
    if (dxinput_get_mouse_state(&s)) {
        raw_x += s.dx;
        raw_y += s.dy;
        raw_buttons = (s.left ? 1 : 0) | (s.right ? 2 : 0);
    } else {
        raw_buttons = mouse_buttons & 3;
    }
    if (x) *x = raw_x;
    if (y) *y = raw_y;
    if (buttons) *buttons = raw_buttons;
}

// ---- queries and settings -----------------------------------------------

void mouse_get_position(int* x, int* y) {
    if (x) *x = mouse_x + mouse_hotx;
    if (y) *y = mouse_y + mouse_hoty;
}

void mouse_set_position(int x, int y) {
    mouse_x = x - mouse_hotx;
    mouse_y = y - mouse_hoty;
    mouse_clip();
    if (have_mouse) warp_host_pointer();
}

void mouse_get_rect(rect* out) {
    if (out) *out = cursor_rect();
}

int mouse_in(int ulx, int uly, int lrx, int lry) {
    if (!have_mouse) return 0;
    rect r = {ulx, uly, lrx, lry}, c = cursor_rect();
    return rect_overlap(&r, &c);
}

int mouse_click_in(int ulx, int uly, int lrx, int lry) {
    if (!have_mouse) return 0;
    int x = mouse_x + mouse_hotx, y = mouse_y + mouse_hoty;
    return x >= ulx && x <= lrx && y >= uly && y <= lry;
}

int mouse_get_buttons(void) {
    return mouse_buttons;
}

int mouse_query_exist(void) {
    return have_mouse;
}

void mouse_disable(void) {
    mouse_disabled = 1;
}
void mouse_enable(void) {
    mouse_disabled = 0;
}
int mouse_is_disabled(void) {
    return mouse_disabled;
}

void mouse_set_sensitivity(double s) {
    if (s > 0.0 && s < 2.0) mouse_sensitivity = s;
}
double mouse_get_sensitivity(void) {
    return mouse_sensitivity;
}

uint32_t mouse_elapsed_time(void) {
    if (!have_mouse || mouse_is_hidden || mouse_disabled) {
        mouse_idling = 0;
        return 0;
    }
    return mouse_idling ? elapsed_time(mouse_idle_start_time) : 0;
}

void mouse_reset_elapsed_time(void) {
    mouse_idling = 0;
}

const unsigned char* PYX_mouse_buf(void) {
    return mouse_buf;
}
