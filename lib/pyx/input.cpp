// input: the event loop, background processes, hot keys and timing, and the
// host side of the keyboard (see input.h).
//
// Index
//   hook points .......... PYX_hook_*
//   start and stop ....... PYX_input_init, PYX_input_exit
//   polling .............. get_input, process_bk, the queue
//   background ........... bk_list
//   hot keys ............. pause_game, dump_screen, default_screendump
//   time ................. get_time, elapsed_time, waiting
//   host keyboard ........ PYX95_process_message, PYX95_process_key, key map, repeat
//
// Decisions:
// - Time is the seam's millisecond clock (monotonic on sdl, virtual on
//   headless); differences follow the wrap rule (an earlier clock reading
//   than the start counts as 0x7FFFFFFF). Once the input recorder has run,
//   time is its clock (see vcr.h).
// - The waiting loops sleep 1 ms between rounds and the inactive loop 10 ms
//   when no idle function is set, so a waiting program does not spin a core
//   (and the headless clock moves on while it waits).
// - A screen dump that cannot be written in full is removed, so a failed
//   dump leaves no file.
// - A screen dump reads the screen back (PYX95_ReadScreen), so it holds what
//   the screen shows however the program drew it, also where a program
//   draws straight to the screen or redraws later than the window manager's
//   refresh asks. In 16-bit modes (whose pixels are colours, read back as
//   the first palette entry giving each) and when the screen cannot be read
//   (a lost surface), the window manager then composes the whole screen
//   into the dump as well, which gives the exact palette indices where it
//   draws.
// - The system keyboard hook of the original host has nothing to do here:
//   the display backend sees keys only while it has the focus, and the
//   system's own combinations (switching programs) stay the desktop's.
#include "lib/pyx/input.h"
#include "lib/pyx/button.h"
#include "lib/pyx/grbuf.h"
#include "lib/pyx/kb.h"
#include "lib/pyx/memory.h"
#include "lib/pyx/pyx.h"
#include "lib/pyx/text.h"
#include "lib/pyx/svga.h"
#include "lib/pyx/winmain.h"

#include "lib/color/color.h"
#include "lib/host/video.h"

#include <cstdio>
#include <cstring>

// ---- hook points --------------------------------------------------------

int (*PYX_hook_check_all_buttons)(void) = nullptr;
// Gets the code get_input took from the queue, -1 included; what it returns is what get_input's
// caller sees.
int (*PYX_hook_check_menu_bars)(int) = nullptr;
int (*PYX_hook_mouse_init)(void) = nullptr;
void (*PYX_hook_mouse_exit)(void) = nullptr;
void (*PYX_hook_mouse_info)(void) = nullptr;
int (*PYX_hook_mouse_buttons)(void) = nullptr;
void (*PYX_hook_mouse_position)(int*, int*) = nullptr;
// A return of 3 makes process_bk skip the mouse hook for that round.
int (*PYX_hook_vcr_update)(void) = nullptr;
// A negative result means no playback is running. Otherwise the result is a set of flags, and bit
// 0 lets a real key press or release stop the playback (see PYX95_process_key).
int (*PYX_hook_vcr_playback)(void) = nullptr;
void (*PYX_hook_vcr_stop)(int) = nullptr;
void (*PYX_hook_vcr_record_key)(int) = nullptr;
// Called with 0 to read the time, and by block_for_tocks with the milliseconds just slept.
uint32_t (*PYX_hook_vcr_clock)(uint32_t) = nullptr;
void (*PYX_hook_refresh_all)(int, int, int, int) = nullptr;
void (*PYX_hook_delete_window)(int) = nullptr;
unsigned char* (*PYX_hook_system_palette)(void) = nullptr;
void (*PYX_hook_win_exit)(void) = nullptr;

// ---- state --------------------------------------------------------------

int PYX95_repeat_rate = 80;
// A held key waits this long for its first repeat; later repeats use PYX95_repeat_rate.
int PYX95_repeat_delay = 500;
// Indexed by the device's key code and holds the scan code passed to the keyboard layer. Rebuilt
// by PYX95_build_key_map.
uint8_t PYX95_key_map[256];
// One stamp per device code: time is KEY_UP while the key is up, otherwise the moment of its press
// or last repeat. count is 0 until the first repeat and selects delay or rate.
PYX95_time_stamp PYX95_key_time_stamps[256];

namespace {

// Node of a singly linked list. Removal only sets the flag; PYX_do_bk_process unlinks and frees
// the node on its next pass, so a running function can remove itself.
struct bk_node {
    int flags; // bit 0: marked for removal
    bk_process_func func;
    bk_node* next;
};

input_entry input_buffer[INPUT_BUFFER_SIZE];
// Ring indices: input_put is the next slot to write, input_get the oldest entry. input_get is -1
// when the queue is empty, so equal indices can only mean that it is full.
int input_put = 0, input_get = -1;
// Mouse position stored with the code last taken from the queue, not the current one; -1 until
// something is read.
int input_mx = -1, input_my = -1;
bk_node* bk_list = nullptr;
int bk_disabled = 0;
uint32_t bk_process_time = 0;
int game_paused = 0;
int pause_key = 0x119;
pause_win_func_t pause_win_func = default_pause_window;
int screendump_key = 0x12E;
screendump_func_t screendump_func = default_screendump;
// Target of buf_blit, set only while dump_screen has the window manager redraw into it.
unsigned char* screendump_buf = nullptr;
int screendump_width = 0, screendump_height = 0;
focus_func_t focus_func = nullptr;
idle_func_t idle_func = nullptr;
int using_msec_timer = 0;
int keyboard_hooked = 0;
int timer_on = 0;
uint32_t timer_period = 0;

constexpr uint32_t KEY_UP = 0xFFFFFFFFu;

// Fills both coordinates from the hook when one is set, otherwise from the input device.
void mouse_position(int* x, int* y) {
    if (PYX_hook_mouse_position)
        PYX_hook_mouse_position(x, y);
    else
        dxinput_get_mouse_position(x, y);
}

void free_bk_list() {
    while (bk_list) {
        bk_node* n = bk_list;
        bk_list = n->next;
        mem_free(n);
    }
}

} // namespace

// ---- start and stop -----------------------------------------------------

int PYX_input_init(int use_msec_timer) {
    // The three devices start in this order, and the first failure ends the start with -1, before
    // the state below is reset.
    if (dxinput_init() != 1) return -1;
    if (PYX_kb_set() != 0) return -1;
    if (PYX_hook_mouse_init && PYX_hook_mouse_init() != 0) return -1;
    // Keyboard and mouse are hooked only when the timer starts. A timer failure skips this block
    // but does not make the function fail.
    if (PYX95_hook_timer(1) == 0) {
        PYX95_hook_input(1);
        PYX95_build_key_map();
        PYX95_clear_time_stamps();
    }
    using_msec_timer = use_msec_timer;
    // Reset everything an earlier run may have left, so a second start has no old background
    // functions, queued codes or registered hot keys.
    free_bk_list();
    flush_input_buffer();
    input_mx = input_my = -1;
    bk_disabled = 0;
    game_paused = 0;
    pause_key = 0x119;
    pause_win_func = default_pause_window;
    screendump_key = 0x12E;
    screendump_func = default_screendump;
    return 0;
}

// The keyboard is released before dxinput_exit because PYX95_hook_keyboard still calls into
// dxinput. Both unhook calls do nothing when their part is not on.
void PYX_input_exit(void) {
    PYX95_hook_keyboard(0);
    PYX95_hook_timer(0);
    if (PYX_hook_mouse_exit) PYX_hook_mouse_exit();
    PYX_kb_restore();
    dxinput_exit();
    free_bk_list();
}

// ---- the queue ----------------------------------------------------------

void PYX_add_input_buffer(int code) {
    if (code == -1) return;
    // Hot keys act here, at the moment they would be queued, and never reach the queue. While the
    // game is paused the pause key is still swallowed, as pause_game returns at once.
    if (code == pause_key) {
        pause_game();
        return;
    }
    if (code == screendump_key) {
        dump_screen();
        return;
    }
    // The new code is dropped and the older ones are kept.
    if (input_put == input_get) return; // full
    input_entry& e = input_buffer[input_put];
    e.code = code;
    mouse_position(&e.mx, &e.my);
    // The first entry of an empty queue makes input_get valid. After a flush (put 0, get -1), one
    // add gives get 0 and put 1.
    if (input_get == -1) input_get = input_put;
    input_put = (input_put + 1) % INPUT_BUFFER_SIZE;
}

// Returns the oldest code, or -1 when empty, and publishes the mouse position stored with it for
// get_input_position.
int get_input_buffer(void) {
    if (input_get == -1) return -1;
    const input_entry& e = input_buffer[input_get];
    input_mx = e.mx;
    input_my = e.my;
    input_get = (input_get + 1) % INPUT_BUFFER_SIZE;
    // Taking the last entry makes the indices meet, which would otherwise read as full, so the
    // queue goes back to its empty form.
    if (input_get == input_put) {
        input_put = 0;
        input_get = -1;
    }
    return e.code;
}

void flush_input_buffer(void) {
    input_put = 0;
    input_get = -1;
}

int input_queue_count(void) {
    if (input_get == -1) return 0;
    // Adding the size keeps the difference from going negative once put has wrapped: get 5 and put
    // 2 give the size minus 3. A result of 0 is a full queue, since empty was handled above.
    int n = (input_put - input_get + INPUT_BUFFER_SIZE) % INPUT_BUFFER_SIZE;
    return n == 0 ? INPUT_BUFFER_SIZE : n;
}

void get_input_position(int* x, int* y) {
    if (x) *x = input_mx;
    if (y) *y = input_my;
}

// ---- polling ------------------------------------------------------------

void process_bk(void) {
    // One round queues at most one code. Buttons come before the keyboard, and kb_getch is not
    // called in a round where a button gave a code.
    PYX_do_bk_process();
    int vcr = PYX_hook_vcr_update ? PYX_hook_vcr_update() : 0;
    if (vcr != 3 && PYX_hook_mouse_info) PYX_hook_mouse_info();
    int code = PYX_hook_check_all_buttons ? PYX_hook_check_all_buttons() : -1;
    if (code == -1) code = kb_getch();
    if (code == -1) return;
    PYX_add_input_buffer(code);
}

// Returns a queued code, -1 for none or -2 while a mouse button is held. It does not wait for
// input, but it does not return while the program is inactive, because PYX95_lost_focus loops
// until focus is back.
int get_input(void) {
    PYX95_process_message();
    if (!PYX95_isActive) PYX95_lost_focus();
    process_bk();
    int code = get_input_buffer();
    // Only an empty queue reports held buttons, so queued codes come first. This path stores the
    // current mouse position and bypasses the menu bar hook.
    if (code == -1 && PYX_hook_mouse_buttons && (PYX_hook_mouse_buttons() & 0x33)) {
        mouse_position(&input_mx, &input_my);
        return -2;
    }
    return PYX_hook_check_menu_bars ? PYX_hook_check_menu_bars(code) : code;
}

// ---- background processes -----------------------------------------------

void PYX_do_bk_process(void) {
    // A paused or disabled pass also leaves bk_process_time unchanged, so get_bk_time keeps the
    // time of the last real pass.
    if (game_paused || bk_disabled) return;
    bk_process_time = get_time();
    // link points at the pointer that leads to the current node, either the list head or a next
    // field, so the first node and a middle one are unlinked the same way.
    bk_node** link = &bk_list;
    while (*link) {
        bk_node* n = *link;
        if (n->flags & 1) {
            *link = n->next;
            mem_free(n);
            continue;
        }
        n->func();
        link = &n->next;
    }
}

// Each function is listed once. Adding one that is marked for removal clears the mark and keeps
// its place; a new one goes to the front and so runs before the older ones. Without memory nothing
// is added.
void add_bk_process(bk_process_func f) {
    if (!f) return;
    for (bk_node* n = bk_list; n; n = n->next)
        if (n->func == f) {
            n->flags &= ~1;
            return;
        }
    bk_node* n = static_cast<bk_node*>(mem_malloc(sizeof(bk_node)));
    if (!n) return;
    n->flags = 0;
    n->func = f;
    n->next = bk_list;
    bk_list = n;
}

void remove_bk_process(bk_process_func f) {
    for (bk_node* n = bk_list; n; n = n->next)
        if (n->func == f) n->flags |= 1;
}

// A plain flag, not a counter: one call undoes any number of disable_bk calls.
void enable_bk(void) {
    bk_disabled = 0;
}
void disable_bk(void) {
    bk_disabled = 1;
}
uint32_t get_bk_time(void) {
    return bk_process_time;
}

// ---- hot keys -----------------------------------------------------------

int input_game_paused(void) {
    return game_paused;
}

void pause_game(void) {
    // The loop below runs get_input, which can meet the pause key again; this test stops a second
    // pause from nesting inside the first.
    if (game_paused) return;
    game_paused = 1;
    int win = pause_win_func ? pause_win_func() : -1;
    // Codes other than 27 are read and thrown away. Messages, buttons and keys are still handled
    // here, while background functions stand still because game_paused is set.
    while (get_input() != 27) {
    }
    game_paused = 0;
    if (PYX_hook_delete_window) PYX_hook_delete_window(win);
}

// A null function restores the default window. A key of -1 turns the hot key off, since
// PYX_add_input_buffer returns on -1 before it compares.
void register_pause(int key, pause_win_func_t f) {
    pause_key = key;
    pause_win_func = f ? f : default_pause_window;
}

int default_pause_window(void) {
    if (!PYX_win_init_flag) return -1;
    int tw = text_width("Paused"), th = text_height();
    int w = tw + 32, h = 3 * th + 16;
    // The corners of scr_size are inclusive, hence the + 1.
    int sw = scr_size.lrx - scr_size.ulx + 1, sh = scr_size.lry - scr_size.uly + 1;
    int id = win_add((sw - w) / 2, (sh - h) / 2, w, h, COLOR_WINDOW_DEFAULT,
                     WINDOW_MOVE_ON_TOP | WINDOW_MODAL);
    if (id == -1) return -1;
    win_border(id);
    win_print(id, "Paused", 0, 16, 8, colorTable[0x7C00]);
    // 27 is the code that ends the loop in pause_game. With a text height of 10 the window is 46
    // high and the button starts at row 22.
    win_register_text_button(id, (w - text_width("Done") - 16) / 2, h - 14 - th, -1, -1, -1, 27,
                             "Done", 0);
    win_draw(id);
    return id;
}

void register_screendump(int key, screendump_func_t f) {
    screendump_key = key;
    screendump_func = f ? f : default_screendump;
}

// The blit used while a dump is composed: into screendump_buf, clipped.
static void buf_blit(unsigned char* src, int pitch, int, int sx, int sy, int w, int h, int dx,
                     int dy) {
    if (!screendump_buf || !src) return;
    // Cutting the left edge moves the source start by the same amount: dx -5 with w 20 becomes w
    // 15, sx 5 higher and dx 0. dx must be cleared last, as the other two steps use it.
    if (dx < 0) w += dx, sx -= dx, dx = 0;
    if (dy < 0) h += dy, sy -= dy, dy = 0;
    if (sx < 0 || sy < 0) return;
    // For a block wholly past the right or bottom edge this gives a size of 0 or below, which the
    // next test rejects.
    if (dx + w > screendump_width) w = screendump_width - dx;
    if (dy + h > screendump_height) h = screendump_height - dy;
    if (w <= 0 || h <= 0) return;
    buf_to_buf(src + size_t(sy) * size_t(pitch) + size_t(sx), w, h, pitch,
               screendump_buf + size_t(dy) * size_t(screendump_width) + size_t(dx),
               screendump_width);
}

void dump_screen(void) {
    int w = scr_size.lrx - scr_size.ulx + 1, h = scr_size.lry - scr_size.uly + 1;
    if (w <= 0 || h <= 0) return;
    unsigned char* buf = static_cast<unsigned char*>(mem_malloc(size_t(w) * size_t(h)));
    if (!buf) return;
    // Pixels that neither the read nor the redraw fills stay index 0.
    std::memset(buf, 0, size_t(w) * size_t(h));
    bool read = PYX95_ReadScreen(buf, w) == 0;
    if (!read || PYX95_mode_bpp() == 16) {
        // The window manager draws through these pointers, so swapping them sends its refresh into
        // the dump buffer instead of the screen. All three must be put back before anything else
        // draws.
        PYX_blit_func old_scr = scr_blit, old_mouse = mouse_blit;
        PYX_trans_blit_func old_trans = mouse_blit_trans;
        screendump_buf = buf;
        screendump_width = w;
        screendump_height = h;
        scr_blit = mouse_blit = buf_blit;
        mouse_blit_trans = nullptr;
        if (PYX_hook_refresh_all)
            PYX_hook_refresh_all(scr_size.ulx, scr_size.uly, scr_size.lrx, scr_size.lry);
        scr_blit = old_scr;
        mouse_blit = old_mouse;
        mouse_blit_trans = old_trans;
        screendump_buf = nullptr;
    }
    unsigned char* pal = PYX_hook_system_palette ? PYX_hook_system_palette() : PYX95_GetPalette();
    // The buffer is freed right after this call, so a dump function must finish with the pixels
    // before it returns.
    if (pal && screendump_func) screendump_func(w, h, buf, pal);
    mem_free(buf);
}

// Writes byte by byte, low byte first, so the file is the same whatever the host's byte order.
static void put16(unsigned char* p, unsigned v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
static void put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// Writes an uncompressed 8-bit BMP under the first free name, starting at scr00000.bmp. Returns 0,
// or -1 for bad arguments, no free name or a failed write. The palette is 256 red, green, blue
// triples of 6-bit values.
int default_screendump(int width, int height, unsigned char* pixels, unsigned char* palette) {
    if (width <= 0 || height <= 0 || !pixels || !palette) return -1;
    char name[32];
    int n = 0;
    // A name counts as free when it cannot be opened for reading, so a gap left by a deleted dump
    // is used again.
    for (; n <= 99999; n++) {
        std::snprintf(name, sizeof name, "scr%.5d.bmp", n);
        FILE* probe = std::fopen(name, "rb");
        if (!probe) break;
        std::fclose(probe);
    }
    if (n > 99999) return -1;
    FILE* f = std::fopen(name, "wb");
    if (!f) return -1;
    // 1078 bytes are the 14-byte file header, the 40-byte info header and 256 palette entries of 4
    // bytes. The pixels start right after them.
    unsigned char head[1078] = {};
    head[0] = 'B';
    head[1] = 'M';
    put32(head + 2, uint32_t(width) * uint32_t(height) + 1078);
    put32(head + 10, 1078);
    put32(head + 14, 40);
    put32(head + 18, uint32_t(width));
    put32(head + 22, uint32_t(height));
    put16(head + 26, 1);
    put16(head + 28, 8);
    for (int i = 0; i < 256; i++) {
        // BMP stores blue first, so the triple is reversed. The shift widens 6 bits to 8: 63
        // becomes 252.
        head[54 + i * 4] = uint8_t((palette[i * 3 + 2] & 63) << 2);
        head[54 + i * 4 + 1] = uint8_t((palette[i * 3 + 1] & 63) << 2);
        head[54 + i * 4 + 2] = uint8_t((palette[i * 3] & 63) << 2);
        head[54 + i * 4 + 3] = 0;
    }
    bool ok = std::fwrite(head, 1, sizeof head, f) == sizeof head;
    // A positive height in the header means the rows are stored bottom to top.
    for (int y = height - 1; ok && y >= 0; y--)
        ok = std::fwrite(pixels + size_t(y) * size_t(width), 1, size_t(width), f) == size_t(width);
    // The call stands before && ok so that the flush, and below it the close, still run after an
    // earlier write has failed.
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::remove(name);
        return -1;
    }
    return 0;
}

// ---- time ---------------------------------------------------------------

uint32_t get_time(void) {
    return PYX_hook_vcr_clock ? PYX_hook_vcr_clock(0) : host_time_ms();
}

// With start 100, an end of 150 gives 50 and an end of 90 gives 0x7FFFFFFF. A clock that steps
// back therefore ends an ordinary wait at once instead of prolonging it.
uint32_t elapsed_tocks(uint32_t end, uint32_t start) {
    return end < start ? 0x7FFFFFFFu : end - start;
}

uint32_t elapsed_time(uint32_t start) {
    return elapsed_tocks(get_time(), start);
}

// Keeps running background functions and queueing input while it waits, so hot keys still work. A
// pause opened in here lasts until it is closed, however short ms is.
void pause_for_tocks(uint32_t ms) {
    uint32_t start = get_time();
    while (elapsed_time(start) < ms) {
        process_bk();
        host_sleep_ms(1);
    }
}

// Unlike pause_for_tocks, it polls nothing: no background functions run and no input is queued
// until it returns.
void block_for_tocks(uint32_t ms) {
    uint32_t start = get_time();
    for (uint32_t e; (e = elapsed_time(start)) < ms;) {
        host_sleep_ms(ms - e);
        // Tells the recorder's clock how long was slept. The loop then reads the time again and
        // sleeps for whatever is left.
        if (PYX_hook_vcr_clock) PYX_hook_vcr_clock(ms - e);
    }
}

void set_repeat_rate(int ms) {
    PYX95_repeat_rate = ms;
}
int get_repeat_rate(void) {
    return PYX95_repeat_rate;
}
void set_repeat_delay(int ms) {
    PYX95_repeat_delay = ms;
}
int get_repeat_delay(void) {
    return PYX95_repeat_delay;
}
// The function is called with 0 when PYX95_lost_focus starts waiting and with 1 when the program
// is active again; null turns the calls off.
void set_focus_func(focus_func_t f) {
    focus_func = f;
}
focus_func_t get_focus_func(void) {
    return focus_func;
}
void set_idle_func(idle_func_t f) {
    idle_func = f;
}
idle_func_t get_idle_func(void) {
    return idle_func;
}

// ---- host keyboard ------------------------------------------------------

void PYX95_clear_time_stamps(void) {
    for (auto& s : PYX95_key_time_stamps) s = {KEY_UP, 0};
}

// Fills the map from nothing: codes in none of the lists stay 0. kb_layout is read only here, so a
// layout change takes effect at the next call.
void PYX95_build_key_map(void) {
    std::memset(PYX95_key_map, 0, sizeof PYX95_key_map);
    static const uint8_t same[] = {1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  14,  15,
                                   18,  19,  20,  22,  23,  24,  25,  28,  29,  31,  32,  33,  34,
                                   35,  36,  37,  38,  42,  45,  46,  47,  48,  49,  87,  88,  156,
                                   157, 181, 184, 199, 200, 201, 203, 205, 207, 208, 209, 210, 211};
    for (uint8_t c : same) PYX95_key_map[c] = c;
    for (int c = 54; c <= 83; c++) PYX95_key_map[c] = uint8_t(c);
    PYX95_key_map[183] = 0x54;
    static const uint8_t ignored[] = {100, 101, 102, 112, 121, 123, 125, 141, 144, 145,
                                      146, 147, 148, 149, 150, 151, 179, 219, 220, 221};
    for (uint8_t c : ignored) PYX95_key_map[c] = 255;
    struct by_layout {
        uint8_t code, scan[5];
    };
    // Each row gives one device code and its scan code in layouts 0 to 4. Column 0 is the
    // identity; in layout 1, for example, 0x10 and 0x1E change places.
    static const by_layout table[] = {
        {0x0C, {0x0C, 0x07, 0x35, 0x35, 0x35}}, {0x0D, {0x0D, 0x0D, 0x0B, 0x0B, 0x0B}},
        {0x10, {0x10, 0x1E, 0x10, 0x10, 0x10}}, {0x11, {0x11, 0x2C, 0x11, 0x11, 0x11}},
        {0x15, {0x15, 0x15, 0x2C, 0x15, 0x15}}, {0x1A, {0x1A, 0x06, 0x09, 0x1A, 0x1A}},
        {0x1B, {0x1B, 0x0C, 0x0A, 0x1B, 0x1B}}, {0x1E, {0x1E, 0x10, 0x1E, 0x1E, 0x1E}},
        {0x27, {0x27, 0x33, 0x33, 0x33, 0x33}}, {0x28, {0x28, 0x05, 0x0D, 0x0C, 0x0C}},
        {0x29, {0x29, 0x03, 0x1B, 0x00, 0x00}}, {0x2B, {0x2B, 0x09, 0x0C, 0x29, 0x29}},
        {0x2C, {0x2C, 0x11, 0x15, 0x2C, 0x2C}}, {0x32, {0x32, 0x27, 0x32, 0x32, 0x32}},
        {0x33, {0x33, 0x32, 0x33, 0x33, 0x33}}, {0x34, {0x34, 0x33, 0x34, 0x34, 0x34}},
        {0x35, {0x35, 0x34, 0x08, 0x08, 0x08}},
    };
    // A layout outside 0 to 4 falls back to column 0, which keeps the index inside scan.
    int layout = kb_layout >= 0 && kb_layout <= 4 ? kb_layout : 0;
    for (const auto& t : table) PYX95_key_map[t.code] = t.scan[layout];
}

// These keys are sent as 0xE0 followed by a 7-bit scan code. Code 0xC8 gives 0xE0 0x48 when
// pressed and 0xE0 0xC8 when released.
static bool extended_key(int code) {
    return code == 0x9C || code == 0x9D || code == 0xB5 || code == 0xB8 ||
           (code >= 0xC7 && code <= 0xC9) || code == 0xCB || code == 0xCD ||
           (code >= 0xCF && code <= 0xD3);
}

void PYX95_process_key(dxinput_key_event ev) {
    bool ext = extended_key(ev.code);
    int scan = PYX95_key_map[ev.code];
    // During playback real keys go no further than this, including the one that stops it, so they
    // cannot mix with the recorded input.
    if (PYX_hook_vcr_playback) {
        int flags = PYX_hook_vcr_playback();
        if (flags >= 0) {
            if ((flags & 1) && PYX_hook_vcr_stop) PYX_hook_vcr_stop(2);
            return;
        }
    }
    if (ext) {
        kb_simulate_key(0xE0);
        scan &= 0x7F;
    }
    PYX95_time_stamp& stamp = PYX95_key_time_stamps[ev.code];
    if (!ev.state) {
        // Bit 7 marks a release. Setting the stamp to KEY_UP also ends the key's repeats.
        scan |= 0x80;
        stamp.time = KEY_UP;
    } else {
        // A press starts the full repeat delay again.
        stamp.time = get_time();
        stamp.count = 0;
    }
    kb_simulate_key(scan);
}

void PYX95_process_message(void) {
    video_pump();
    // With the program active but the keyboard disabled, neither branch runs: key events are
    // neither read nor flushed.
    if (PYX95_isActive && !kb_is_disabled()) {
        dxinput_key_event ev;
        while (dxinput_read_keyboard_buffer(&ev)) PYX95_process_key(ev);
        uint32_t now = get_time();
        for (int k = 0; k < 256; k++) {
            PYX95_time_stamp& s = PYX95_key_time_stamps[k];
            if (s.time == KEY_UP) continue;
            // The first repeat waits for the delay and later ones for the rate. The test below is
            // strict, so a delay of 500 first fires at 501 ms.
            uint32_t limit = uint32_t(s.count ? PYX95_repeat_rate : PYX95_repeat_delay);
            if (elapsed_tocks(now, s.time) > limit) {
                // A repeat is sent as another press, which resets the stamp to count 0. The two
                // lines after it must follow the call, or each repeat would wait for the long
                // delay again.
                PYX95_process_key({uint8_t(k), 1});
                s.time = now;
                s.count = 1;
            }
        }
    } else if (!PYX95_isActive) {
        video_flush_keys(); // an inactive program's keyboard sees nothing
    }
    video_msg m;
    while (video_next_msg(&m)) WindowProc(&m);
    PYX95_check_close_signal();
}

// Holds the program until it is active again. The loop must keep handling messages, since that is
// how the return of the focus is noticed. An idle function replaces the sleep and so sets the pace
// of the loop itself.
void PYX95_lost_focus(void) {
    if (focus_func) focus_func(0);
    while (!PYX95_isActive) {
        PYX95_process_message();
        if (idle_func)
            idle_func();
        else
            host_sleep_ms(10);
    }
    if (focus_func) focus_func(1);
}

int PYX95_hook_keyboard(int on) {
    // Reduced to 0 or 1 so that it can be compared with the stored state; asking for the current
    // state does nothing.
    on = on ? 1 : 0;
    if (on == keyboard_hooked) return 0;
    if (on) {
        // On failure keyboard_hooked stays 0, so a later call tries again.
        if (!dxinput_acquire_keyboard()) return -1;
    } else {
        dxinput_unacquire_keyboard();
    }
    kb_clear();
    keyboard_hooked = on;
    return 0;
}

void PYX95_hook_input(int on) {
    PYX95_hook_keyboard(on);
    if (on)
        dxinput_acquire_mouse();
    else
        dxinput_unacquire_mouse();
}

int PYX95_hook_timer(int on) {
    if (on) {
        uint32_t lo = 0, hi = 0;
        if (host_timer_caps(&lo, &hi) != 0) return -1;
        // Takes the finest period the host offers, but at least 1 ms unless the host's maximum is
        // lower: a range of 0 to 10 gives 1, and 5 to 10 gives 5.
        uint32_t period = lo < 1 ? 1 : lo;
        if (period > hi) period = hi;
        host_timer_begin(period);
        // Kept because host_timer_end is given the same period that host_timer_begin was.
        timer_period = period;
        timer_on = 1;
    } else if (timer_on) {
        host_timer_end(timer_period);
        timer_on = 0;
    }
    return 0;
}

// Starts only the host side: timer, keyboard, mouse, key map and stamps. Unlike PYX_input_init, it
// fails when the timer or the keyboard cannot be had, and it leaves the queue and hot keys alone.
int PYX95_input_init(void) {
    if (PYX95_hook_timer(1) != 0) return -1;
    if (PYX95_hook_keyboard(1) != 0) return -1;
    dxinput_acquire_mouse();
    PYX95_build_key_map();
    PYX95_clear_time_stamps();
    return 0;
}

void PYX95_input_exit(void) {
    PYX95_hook_keyboard(0);
    PYX95_hook_timer(0);
}
