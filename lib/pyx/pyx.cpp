// pyx: the window manager (see pyx.h).
//
// Index
//   state ................ window, window_index, num_windows, buffering, screen_buffer, ...
//   helpers .............. running_find, rand15, screen size, the background row
//   start and stop ....... win_init, win_reinit, win_exit, colour set-up, hooks
//   settings ............. win_buffering, win_set_bk_color, win_texture, title, system box
//   windows .............. win_add, win_delete, win_show, win_hide, win_move, win_drag
//   queries .............. PYX_find, PYX_find_button, win_get_*, win_width, win_height, stacking
//   order refresh .............. PYX_win_refresh, refresh_all, win_clip, win_draw*, mouse buffer
//   drawing .............. win_fill, win_print, win_text, win_line, win_box, win_border
//   input dispatch ....... win_check_all_buttons, PYX_check_menu_bars
//   colour file hooks .... colorOpen, colorRead, colorClose
//
// Decisions:
// - The background window is drawn from one row of bk_color handed to the
//   copies with a pitch of 0 (every row is that row). It needs no temporary
//   block, so once the rectangle free list is warm a refresh allocates
//   nothing at all.
// - win_init connects the colour library to the display right after it
//   loads "color.pal" and then sends the palette the tables describe (also
//   on a second start, when the colour library keeps its tables); until
//   then nothing the colour library does at start touches the screen's
//   palette. win_exit disconnects it.
// - When "color.pal" cannot be loaded, the colour tables are built from the
//   palette in force on the display (the grey ramp a mode starts with, or
//   what an earlier mode carried over), widened from 6 to 8 bits, and that
//   palette is recorded as the system palette; start-up goes on. Building
//   them from an all-zero palette would map every colour to index 0. When
//   the colour tables cannot be built for lack of memory, win_init returns
//   PYX_INIT_MEMORY.
// - win_drag pumps the host's messages in each of its ticks, since on this
//   host the mouse arrives through them, and waits 1 ms in a tick without
//   movement instead of spinning. It also ends when the mouse can no longer
//   report a release (no mouse, cursor hidden, mouse disabled).
// - A refresh to the screen never writes outside the screen, and the
//   compact image of buffered mode is made of the rectangle clipped to the
//   screen, so it always fits screen_buffer.
// - Drawing calls never write outside a window's buffer: fills are clipped
//   to the window; lines, boxes and shaded boxes with a corner outside it,
//   and a frame (win_border) on a window smaller than 11 x 11 pixels, draw
//   nothing. A shadowed text needs one row more than its height (the shadow
//   lies one row lower) and is not drawn without it.
// - win_add refuses a width or height below 1. Scheme colour codes whose low
//   16 bits lie outside 0x101 to 0x106 resolve as scheme colour 0.
// - The texture offsets tx and ty come from a 15-bit linear congruential
//   generator that win_init restarts, so every run draws the same textures.
// - The title lock is a named lock of lib/host named by the title. The
//   system error box has the caption "Error".
// - A window whose colour is COLOR_WINDOW_DEFAULT and which prints text
//   after the texture was released clears the text's background with scheme
//   colour 0, as win_fill does.
#include "lib/pyx/pyx.h"

#include "lib/color/color.h"
#include "lib/db/db.h"
#include "lib/host/video.h"
#include "lib/pyx/button.h"
#include "lib/pyx/debug.h"
#include "lib/pyx/grbuf.h"
#include "lib/pyx/input.h"
#include "lib/pyx/intrface.h"
#include "lib/pyx/memory.h"
#include "lib/pyx/mouse.h"
#include "lib/pyx/svga.h"
#include "lib/pyx/text.h"
#include "lib/pyx/vcr.h"
#include "lib/pyx/winmain.h"

#include <cstdlib>
#include <cstring>
#include <utility>

// ---- state --------------------------------------------------------------

int PYX_win_init_flag = 0;
unsigned char* PYX_texture = nullptr;
uint16_t PYX_wcolor[PYX_SCHEME_COLORS] = {0x294A, 0x3DEF, 0x2108, 0x5294, 0x7FEB, 0x7C00};
int PYX95_title_mutex = -1;
int PYX95_already_running = 0;

namespace {

constexpr uint16_t default_wcolor[PYX_SCHEME_COLORS] = {0x294A, 0x3DEF, 0x2108,
                                                        0x5294, 0x7FEB, 0x7C00};

win_window* window[PYX_MAX_WINDOWS];
int window_index[PYX_MAX_WINDOWS];
int num_windows = 0;
int window_flags = 0;
int buffering = 0;
unsigned char* screen_buffer = nullptr;
int bk_color = 0;
int doing_refresh_all = 0;
win_video_func video_set = nullptr;
win_video_reset_func video_reset = nullptr;

unsigned char* bk_row = nullptr; // one row of bk_color, as wide as the screen
int bk_row_size = 0;
uint32_t rand_state = 1;
bool exit_registered = false;

// ---- helpers ------------------------------------------------------------

win_window* running_find(int id) {
    return PYX_win_init_flag ? PYX_find(id) : nullptr;
}

int rand15() {
    rand_state = rand_state * 1103515245u + 12345u;
    return int((rand_state >> 16) & 0x7FFF);
}

int screen_width() {
    return scr_size.lrx - scr_size.ulx + 1;
}
int screen_height() {
    return scr_size.lry - scr_size.uly + 1;
}

int rect_width(const rect& r) {
    return r.lrx - r.ulx + 1;
}
int rect_height(const rect& r) {
    return r.lry - r.uly + 1;
}
bool rect_empty(const rect& r) {
    return r.lrx < r.ulx || r.lry < r.uly;
}

// Makes the background row at least the screen's width and fills it.
bool prepare_bk_row() {
    int w = screen_width();
    if (w > bk_row_size) {
        auto* row = static_cast<unsigned char*>(mem_malloc(size_t(w)));
        if (!row) return false;
        mem_free(bk_row);
        bk_row = row;
        bk_row_size = w;
    }
    std::memset(bk_row, bk_color, size_t(bk_row_size));
    return true;
}

int scheme_index(int scheme) {
    return colorTable[PYX_wcolor[scheme] & 0x7FFF];
}

bool inside(const win_window* w, int x, int y) {
    return x >= 0 && y >= 0 && x < w->width && y < w->height;
}

void win_free(win_window* w) {
    if (!w) return;
    mem_free(w->buf);
    mem_free(w->menu_bar);
    for (win_button* b = w->button_list; b;) {
        win_button* next = b->next;
        PYX_delete_button(b);
        b = next;
    }
    mem_free(w);
}

// Renumbers window_index for the slots from..to.
void reindex(int from, int to) {
    for (int i = from; i <= to; i++) window_index[window[i]->id] = i;
}

void hook_refresh_all(int ulx, int uly, int lrx, int lry) {
    rect r = {ulx, uly, lrx, lry};
    win_refresh_all(&r);
}

void set_hooks(bool on) {
    PYX_hook_mouse_init = on ? PYX_mouse_init : nullptr;
    PYX_hook_mouse_exit = on ? PYX_mouse_exit : nullptr;
    PYX_hook_mouse_info = on ? mouse_info : nullptr;
    PYX_hook_mouse_buttons = on ? mouse_get_buttons : nullptr;
    PYX_hook_mouse_position = on ? mouse_get_position : nullptr;
    PYX_hook_check_all_buttons = on ? win_check_all_buttons : nullptr;
    PYX_hook_check_menu_bars = on ? PYX_check_menu_bars : nullptr;
    PYX_hook_refresh_all = on ? hook_refresh_all : nullptr;
    PYX_hook_delete_window = on ? win_delete : nullptr;
    PYX_hook_system_palette = on ? getSystemPalette : nullptr;
    if (!on) PYX_hook_win_exit = nullptr; // set once the library runs
}

// Builds the colour tables from the palette the display shows. 0, or -1
// when memory runs out.
int colors_from_display() {
    unsigned char pal8[768];
    const unsigned char* pal6 = PYX95_GetPalette();
    for (int i = 0; i < 768; i++) {
        int v = pal6 ? (pal6[i] & 63) : (i / 3) >> 2; // a grey ramp if unreadable
        pal8[i] = uint8_t(v << 2 | v >> 4);
    }
    return colorSetColorTable(pal8, nullptr) == 0 ? 0 : -1;
}

void exit_at_end() {
    win_exit();
}

} // namespace

// ---- start and stop -----------------------------------------------------

int win_init(win_video_func vset, win_video_reset_func, int flags) {
    PYX95_close_mutex();
    if (PYX95_already_running) return PYX_INIT_RUNNING;
    if (PYX95_title_mutex < 0) return PYX_INIT_NO_TITLE;
    if (PYX_win_init_flag) return PYX_INIT_TWICE;
    for (int& i : window_index) i = -1;
    if (db_total() == 0 && db_init(nullptr, nullptr, "", 1) == -1) return PYX_INIT_NO_ARCHIVE;
    if (PYX_text_init() == -1) return PYX_INIT_TEXT;

    get_start_mode();
    video_set = vset;
    video_reset = reset_mode;
    int r = video_set ? video_set() : -1;
    if (r == -1) return PYX_INIT_VIDEO;
    if (r == PYX_INIT_VIDEO_QUIT) return PYX_INIT_VIDEO_QUIT;
    auto fail_memory = [] {
        video_reset();
        mem_free(screen_buffer);
        screen_buffer = nullptr;
        return PYX_INIT_MEMORY;
    };
    if (flags & PYX_INIT_SCREEN_BUFFER) {
        screen_buffer = static_cast<unsigned char*>(
            mem_malloc(size_t(screen_width()) * size_t(screen_height())));
        if (!screen_buffer) return fail_memory();
    }
    buffering = 0;
    doing_refresh_all = 0;

    colorInitIO(colorOpen, colorRead, colorClose);
    colorRegisterAlloc(mem_malloc, mem_realloc, mem_free);
    int loaded = initColors();
    colorRegisterDisplay(PYX95_SetPalette, PYX95_SetPaletteEntries, PYX95_SetPaletteEntry);
    if (loaded)
        setSystemPalette(getSystemPalette());
    else if (colors_from_display() != 0)
        return fail_memory();
    PYX_debug_init();

    set_hooks(true);
    if (PYX_input_init(flags & PYX_INIT_MSEC_TIMER) == -1) return PYX_INIT_INPUT;
    PYX_intr_init();

    bk_color = 0;
    auto* bg = static_cast<win_window*>(mem_malloc(sizeof(win_window)));
    if (!bg || !prepare_bk_row()) {
        mem_free(bg);
        return fail_memory();
    }
    *bg = {};
    bg->id = 0;
    bg->rect = scr_size;
    bg->width = screen_width();
    bg->height = screen_height();
    bg->trans_b2b = trans_buf_to_buf;
    num_windows = 1;
    window_index[0] = 0;
    window[0] = bg;

    PYX_win_init_flag = 1;
    std::memcpy(PYX_wcolor, default_wcolor, sizeof PYX_wcolor);
    PYX_texture = nullptr;
    window_flags = flags;
    rand_state = 1;
    PYX_hook_win_exit = win_exit;
    if (!exit_registered) exit_registered = std::atexit(exit_at_end) == 0;
    PYX_vcr_start_env();
    return PYX_INIT_OK;
}

int win_reinit(win_video_func vset) {
    if (!PYX_win_init_flag) return PYX_INIT_NOT_RUNNING;
    if (!vset || vset() == -1) return PYX_INIT_VIDEO;
    int code = PYX_INIT_OK;
    int sw = screen_width(), sh = screen_height();
    for (int i = 1; i < num_windows; i++)
        if (window[i]->width > sw || window[i]->height > sh) code = PYX_INIT_TOO_BIG;
    if (code == PYX_INIT_OK && (window_flags & PYX_INIT_SCREEN_BUFFER)) {
        auto* nb = static_cast<unsigned char*>(mem_malloc(size_t(sw) * size_t(sh)));
        if (!nb) {
            code = PYX_INIT_MEMORY;
        } else {
            mem_free(screen_buffer);
            screen_buffer = nb;
        }
    }
    if (code == PYX_INIT_OK && !prepare_bk_row()) code = PYX_INIT_MEMORY;
    if (code != PYX_INIT_OK)
        video_set(); // the previous mode comes back
    else
        video_set = vset;
    setSystemPalette(getSystemPalette());
    win_window* bg = window[0];
    bg->rect = scr_size;
    bg->width = screen_width();
    bg->height = screen_height();
    PYX_win_refresh(bg, &bg->rect, nullptr);
    for (int i = 1; i < num_windows; i++)
        win_move(window[i]->id, window[i]->rect.ulx, window[i]->rect.uly);
    return code;
}

int win_active(void) {
    return PYX_win_init_flag;
}

void win_exit(void) {
    static int busy = 0;
    if (busy) return;
    busy = 1;
    if (PYX_win_init_flag) {
        PYX_vcr_exit();
        PYX_intr_exit();
        for (int i = num_windows - 1; i >= 0; i--) {
            win_free(window[i]);
            window[i] = nullptr;
        }
        for (int& i : window_index) i = -1;
        num_windows = 0;
        mem_free(PYX_texture);
        PYX_texture = nullptr;
        mem_free(screen_buffer);
        screen_buffer = nullptr;
        buffering = 0;
        mem_free(bk_row);
        bk_row = nullptr;
        bk_row_size = 0;
        if (video_reset) video_reset();
        PYX_input_exit();
        PYX_rect_exit();
        PYX_text_exit();
        colorsClose();
        colorRegisterDisplay(nullptr, nullptr, nullptr);
        set_hooks(false);
        PYX_win_init_flag = 0;
        if (PYX95_title_mutex >= 0) host_unlock_named(PYX95_title_mutex);
        PYX95_title_mutex = -1;
    }
    busy = 0;
}

// ---- settings -----------------------------------------------------------

void win_buffering(int on) {
    if (screen_buffer) buffering = on;
}

void win_set_bk_color(int color) {
    if (!PYX_win_init_flag) return;
    bk_color = color & 0xFF;
    prepare_bk_row();
    PYX_win_refresh(window[0], &window[0]->rect, nullptr);
}

void win_texture(const char* name) {
    if (!PYX_win_init_flag || !name) return;
    char image[80];
    uint16_t scheme[PYX_SCHEME_COLORS];
    std::memcpy(scheme, PYX_wcolor, sizeof scheme);
    if (PYX_read_texture_desc(name, image, sizeof image, scheme) != 0) return;
    mem_free(PYX_texture);
    PYX_texture = load_texture(image);
    std::memcpy(PYX_wcolor, scheme, sizeof PYX_wcolor);
}

void win_no_texture(void) {
    if (!PYX_win_init_flag) return;
    mem_free(PYX_texture);
    PYX_texture = nullptr;
    std::memcpy(PYX_wcolor, default_wcolor, sizeof PYX_wcolor);
}

void win_set_minimized_title(const char* title) {
    if (!title) return;
    if (PYX95_title_mutex < 0) {
        int lock = host_lock_named(title);
        if (lock < 0) {
            PYX95_already_running = 1;
            return;
        }
        PYX95_title_mutex = lock;
    }
    PYX95_set_title(title);
}

int PYXSystemError(const char* message) {
    host_msgbox("Error", message ? message : "", HOST_MB_OK | HOST_MB_ICONSTOP);
    return 1;
}

// ---- windows ------------------------------------------------------------

int win_add(int x, int y, int width, int height, int color, int flags) {
    if (!PYX_win_init_flag || num_windows >= PYX_MAX_WINDOWS) return -1;
    if (width < 1 || height < 1 || width > screen_width() || height > screen_height()) return -1;
    auto* w = static_cast<win_window*>(mem_malloc(sizeof(win_window)));
    auto* buf = static_cast<unsigned char*>(mem_malloc(size_t(width) * size_t(height)));
    if (!w || !buf) {
        mem_free(w);
        mem_free(buf);
        return -1;
    }
    int id = 1;
    while (PYX_find(id)) id++;
    if (flags & WINDOW_USE_DEFAULTS) flags |= window_flags;
    *w = {};
    w->id = id;
    w->width = width;
    w->height = height;
    w->flags = flags;
    w->tx = rand15() & ~1;
    w->ty = rand15() & ~1;
    w->buf = buf;
    w->trans_b2b = trans_buf_to_buf;
    if (color == COLOR_WINDOW_DEFAULT)
        w->color = PYX_texture ? COLOR_WINDOW_DEFAULT : scheme_index(0);
    else
        w->color = PYX_resolve_color(color);
    int top = num_windows;
    window[top] = w;
    window_index[id] = top;
    num_windows++;
    win_fill(id, 0, 0, width, height, w->color);
    w->flags = flags | WINDOW_HIDDEN;
    win_move(id, x, y);
    w->flags = flags;
    if (!(flags & WINDOW_MOVE_ON_TOP)) {
        int s = top - 1;
        while (s >= 1 && (window[s]->flags & WINDOW_MOVE_ON_TOP)) s--;
        if (s != top - 1) {
            int target = s + 1;
            for (int i = top; i > target; i--) window[i] = window[i - 1];
            window[target] = w;
            reindex(target, top);
        }
    }
    return id;
}

void win_delete(int id) {
    win_window* w = running_find(id);
    if (!w || id == 0) return;
    rect kept = w->rect;
    int slot = window_index[id];
    win_free(w);
    window_index[id] = -1;
    for (int i = slot; i < num_windows - 1; i++) window[i] = window[i + 1];
    num_windows--;
    window[num_windows] = nullptr;
    if (slot < num_windows) reindex(slot, num_windows - 1);
    refresh_all(&kept, nullptr);
}

void win_show(int id) {
    win_window* w = running_find(id);
    if (!w) return;
    int slot = window_index[id], top = num_windows - 1;
    bool unhid = false;
    if (w->flags & WINDOW_HIDDEN) {
        w->flags &= ~WINDOW_HIDDEN;
        unhid = true;
        if (slot == top) PYX_win_refresh(w, &w->rect, nullptr);
    }
    if (slot == top) return;
    if (w->flags & WINDOW_DONT_MOVE_TOP) {
        if (unhid) PYX_win_refresh(w, &w->rect, nullptr);
        return;
    }
    int from = slot;
    while (slot < top) {
        if (!(w->flags & WINDOW_MOVE_ON_TOP) && (window[slot + 1]->flags & WINDOW_MOVE_ON_TOP))
            break;
        window[slot] = window[slot + 1];
        window[slot + 1] = w;
        slot++;
    }
    reindex(from, slot);
    PYX_win_refresh(w, &w->rect, nullptr);
}

void win_hide(int id) {
    win_window* w = running_find(id);
    if (!w || id == 0 || (w->flags & WINDOW_HIDDEN)) return;
    w->flags |= WINDOW_HIDDEN;
    refresh_all(&w->rect, nullptr);
}

void win_move(int id, int x, int y) {
    win_window* w = running_find(id);
    if (!w || id == 0) return;
    rect old = w->rect;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (w->flags & WINDOW_ALIGN_X4) x += 2;
    if (x + w->width - 1 > scr_size.lrx) x = scr_size.lrx - w->width + 1;
    if (y + w->height - 1 > scr_size.lry) y = scr_size.lry - w->height + 1;
    if (w->flags & WINDOW_ALIGN_X4) x &= ~3;
    w->rect = {x, y, x + w->width - 1, y + w->height - 1};
    if (!(w->flags & WINDOW_HIDDEN)) {
        PYX_win_refresh(w, &w->rect, nullptr);
        refresh_all(&old, nullptr);
    }
}

namespace {

// One input tick of a drag: the host's messages, the background processes
// and one mouse sample (or a recorded one).
void drag_tick() {
    PYX95_process_message();
    PYX_do_bk_process();
    int vcr = PYX_hook_vcr_update ? PYX_hook_vcr_update() : 0;
    if (vcr != 3) mouse_info();
}

bool mouse_can_report() {
    return mouse_query_exist() && !mouse_hidden() && !mouse_is_disabled();
}

} // namespace

void win_drag(int id) {
    win_window* w = running_find(id);
    if (!w || id == 0) return;
    win_show(id);
    rect old = w->rect;
    drag_tick();
    int dx = 0, dy = 0;
    while (mouse_can_report() &&
           !(mouse_get_buttons() & (MOUSE_LEFT_RELEASE | MOUSE_RIGHT_RELEASE))) {
        if (dx || dy) {
            w->rect.ulx += dx;
            w->rect.lrx += dx;
            w->rect.uly += dy;
            w->rect.lry += dy;
            PYX_win_refresh(w, &w->rect, nullptr);
            rect_node* parts = rect_clip(&old, &w->rect);
            while (parts) {
                rect_node* next = parts->next;
                refresh_all(&parts->r, nullptr);
                rect_free(parts);
                parts = next;
            }
            old = w->rect;
        }
        int x0, y0, x1, y1;
        mouse_get_position(&x0, &y0);
        drag_tick();
        mouse_get_position(&x1, &y1);
        dx = x1 - x0;
        dy = y1 - y0;
        if (w->rect.ulx + dx < scr_size.ulx) dx = scr_size.ulx - w->rect.ulx;
        if (w->rect.lrx + dx > scr_size.lrx) dx = scr_size.lrx - w->rect.lrx;
        if (w->rect.uly + dy < scr_size.uly) dy = scr_size.uly - w->rect.uly;
        if (w->rect.lry + dy > scr_size.lry) dy = scr_size.lry - w->rect.lry;
        if (!dx && !dy) host_sleep_ms(1);
    }
    if ((w->flags & WINDOW_ALIGN_X4) && (w->rect.ulx & 3)) win_move(id, w->rect.ulx, w->rect.uly);
}

// ---- queries ------------------------------------------------------------

win_window* PYX_find(int id) {
    if (id < 0 || id >= PYX_MAX_WINDOWS) return nullptr;
    int slot = window_index[id];
    return slot >= 0 && slot < num_windows ? window[slot] : nullptr;
}

win_button* PYX_find_button(int id, win_window** owner) {
    for (int slot = 0; slot < num_windows; slot++)
        for (win_button* b = window[slot]->button_list; b; b = b->next)
            if (b->id == id) {
                if (owner) *owner = window[slot];
                return b;
            }
    return nullptr;
}

unsigned char* win_get_buf(int id) {
    win_window* w = running_find(id);
    return w ? w->buf : nullptr;
}

int win_width(int id) {
    win_window* w = running_find(id);
    return w ? w->width : -1;
}

int win_height(int id) {
    win_window* w = running_find(id);
    return w ? w->height : -1;
}

int win_get_rect(int id, rect* out) {
    win_window* w = running_find(id);
    if (!w || !out) return -1;
    *out = w->rect;
    return 0;
}

int win_get_top_win(int x, int y) {
    for (int i = num_windows - 1; i >= 1; i--) {
        const rect& r = window[i]->rect;
        if (x >= r.ulx && x <= r.lrx && y >= r.uly && y <= r.lry) return window[i]->id;
    }
    return 0;
}

void win_set_trans_b2b(int id, win_b2b_func f) {
    win_window* w = running_find(id);
    if (!w || !(w->flags & WINDOW_TRANSPARENT)) return;
    w->trans_b2b = f ? f : trans_buf_to_buf;
}

win_window* PYX_window_slot(int slot) {
    return slot >= 0 && slot < num_windows ? window[slot] : nullptr;
}

int PYX_window_count(void) {
    return num_windows;
}

unsigned char* PYX_screen_buffer(void) {
    return screen_buffer;
}

int PYX_resolve_color(int code) {
    if (!(code & 0xFF00)) return code;
    int scheme = (code & 0xFFFF) - COLOR_SCHEME_0;
    if (scheme < 0 || scheme >= PYX_SCHEME_COLORS) scheme = 0;
    return int((unsigned(code) & 0xFFFF0000u) | unsigned(scheme_index(scheme)));
}

// ---- refresh ------------------------------------------------------------

namespace {

void button_refresh(win_window* w, const rect* r) {
    if (w->button_list) PYX_button_refresh(w, r);
}

bool cursor_over(const rect& r) {
    return !mouse_hidden() && mouse_in(r.ulx, r.uly, r.lrx, r.lry);
}

// A transparent window in buffered mode: the whole stack under r is composed
// into screen_buffer (a compact image of r) and copied to the screen, the
// cursor's rectangle left out.
void refresh_transparent(win_window* w, const rect* r) {
    rect rr;
    if (rect_inside_bound(r, &scr_size, &rr) == -1 || rect_empty(rr)) return;
    refresh_all(&rr, screen_buffer);
    int pw = rect_width(rr), ph = rect_height(rr);
    if (!scr_blit) return;
    if (cursor_over(rr)) {
        mouse_show();
        rect m;
        mouse_get_rect(&m);
        rect_node* parts = rect_clip(&rr, &m);
        while (parts) {
            rect_node* next = parts->next;
            const rect& s = parts->r;
            button_refresh(w, &s);
            scr_blit(screen_buffer, pw, ph, s.ulx - rr.ulx, s.uly - rr.uly, rect_width(s),
                     rect_height(s), s.ulx, s.uly);
            rect_free(parts);
            parts = next;
        }
    } else {
        button_refresh(w, &rr);
        scr_blit(screen_buffer, pw, ph, 0, 0, pw, ph, rr.ulx, rr.uly);
    }
}

} // namespace

void PYX_win_refresh(win_window* w, const rect* r, unsigned char* dst) {
    if (!w || !r || (w->flags & WINDOW_HIDDEN)) return;
    if (!dst && (w->flags & WINDOW_TRANSPARENT) && buffering && !doing_refresh_all) {
        refresh_transparent(w, r);
        return;
    }
    rect part;
    if (rect_inside_bound(&w->rect, r, &part) == -1 || rect_empty(part)) return;
    rect_node* list = rect_malloc();
    if (!list) return;
    list->r = part;
    list->next = nullptr;
    win_clip(w, &list, dst);

    const bool background = w->id == 0;
    const bool into_screen_buffer = !dst && buffering && screen_buffer;
    win_b2b_func copy =
        buffering && (w->flags & WINDOW_TRANSPARENT) && w->trans_b2b ? w->trans_b2b : buf_to_buf;
    const int dst_pitch = dst ? rect_width(*r) : screen_width();
    for (rect_node* n = list; n; n = n->next) {
        const rect& s = n->r;
        const int cw = rect_width(s), ch = rect_height(s);
        const unsigned char* src;
        int src_pitch;
        if (background) {
            src = bk_row;
            src_pitch = 0;
        } else {
            button_refresh(w, &s);
            src = w->buf + ptrdiff_t(s.uly - w->rect.uly) * w->width + (s.ulx - w->rect.ulx);
            src_pitch = w->width;
        }
        if (dst) {
            copy(src, cw, ch, src_pitch,
                 dst + ptrdiff_t(s.uly - r->uly) * dst_pitch + (s.ulx - r->ulx), dst_pitch);
        } else if (into_screen_buffer) {
            copy(src, cw, ch, src_pitch, screen_buffer + ptrdiff_t(s.uly) * dst_pitch + s.ulx,
                 dst_pitch);
            if (scr_blit)
                scr_blit(screen_buffer, dst_pitch, screen_height(), s.ulx, s.uly, cw, ch, s.ulx,
                         s.uly);
        } else if (scr_blit) {
            scr_blit(const_cast<unsigned char*>(src), src_pitch, ch, 0, 0, cw, ch, s.ulx, s.uly);
        }
    }
    while (list) {
        rect_node* next = list->next;
        rect_free(list);
        list = next;
    }
    if (!doing_refresh_all && !dst && cursor_over(*r)) mouse_show();
}

void refresh_all(const rect* r, unsigned char* dst) {
    if (!r) return;
    int was = doing_refresh_all;
    doing_refresh_all = 1;
    // Windows below an opaque window that holds the whole (on-screen)
    // rectangle cannot show there: the painting starts at that window.
    int first = 0;
    rect on_screen;
    if (rect_inside_bound(r, &scr_size, &on_screen) == 0) {
        for (int i = num_windows - 1; i > 0 && !first; i--) {
            const win_window* w = window[i];
            if ((w->flags & WINDOW_HIDDEN) || (buffering && (w->flags & WINDOW_TRANSPARENT)))
                continue;
            if (w->rect.ulx <= on_screen.ulx && w->rect.uly <= on_screen.uly &&
                w->rect.lrx >= on_screen.lrx && w->rect.lry >= on_screen.lry)
                first = i;
        }
    }
    for (int i = first; i < num_windows; i++) {
        win_window* w = window[i];
        if (!(w->flags & WINDOW_HIDDEN) && rect_overlap(&w->rect, r)) PYX_win_refresh(w, r, dst);
    }
    doing_refresh_all = was;
    if (!dst && cursor_over(*r)) mouse_show();
}

void win_clip(win_window* w, rect_node** list, unsigned char* dst) {
    if (!w || !list) return;
    int slot = window_index[w->id];
    // A window that misses the pieces' bounding box misses every piece; the
    // pieces only shrink as the walk goes on.
    rect bound = *list ? (*list)->r : rect{0, 0, -1, -1};
    for (rect_node* n = *list; n; n = n->next) rect_min_bound(&bound, &n->r, &bound);
    for (int i = slot + 1; i < num_windows && *list; i++) {
        win_window* v = window[i];
        if ((v->flags & WINDOW_HIDDEN) || !rect_overlap(&v->rect, &bound)) continue;
        if ((v->flags & WINDOW_TRANSPARENT) && buffering) {
            if (doing_refresh_all) continue;
            PYX_win_refresh(v, &v->rect, nullptr);
        }
        rect_clip_list(list, &v->rect);
    }
    if ((!dst || dst == screen_buffer) && !mouse_hidden()) {
        rect m;
        mouse_get_rect(&m);
        rect_clip_list(list, &m);
    }
}

void win_draw(int id) {
    win_window* w = running_find(id);
    if (w) PYX_win_refresh(w, &w->rect, nullptr);
}

void win_draw_rect(int id, const rect* r) {
    win_window* w = running_find(id);
    if (!w || !r) return;
    rect s = {r->ulx + w->rect.ulx, r->uly + w->rect.uly, r->lrx + w->rect.ulx,
              r->lry + w->rect.uly};
    PYX_win_refresh(w, &s, nullptr);
}

void win_refresh_all(const rect* r) {
    if (PYX_win_init_flag && r) refresh_all(r, nullptr);
}

void win_get_mouse_buf(unsigned char* dst) {
    if (!dst) return;
    rect m;
    mouse_get_rect(&m);
    refresh_all(&m, dst);
}

// ---- drawing ------------------------------------------------------------

namespace {

// Clears a part of a window the way its colour says: the texture, scheme
// colour 0 for COLOR_WINDOW_DEFAULT without one, or the colour's low byte.
void clear_area(win_window* w, int x, int y, int width, int height) {
    unsigned char* at = w->buf + ptrdiff_t(y) * w->width + x;
    if (w->color == COLOR_WINDOW_DEFAULT) {
        if (PYX_texture)
            buf_texture(at, width, height, w->width, PYX_texture, w->tx + x, w->ty + y);
        else
            buf_fill(at, width, height, w->width, scheme_index(0));
    } else {
        buf_fill(at, width, height, w->width, w->color & 0xFF);
    }
}

} // namespace

void win_fill(int id, int x, int y, int width, int height, int color) {
    win_window* w = running_find(id);
    if (!w || !w->buf) return;
    if (x < 0) width += x, x = 0;
    if (y < 0) height += y, y = 0;
    if (x + width > w->width) width = w->width - x;
    if (y + height > w->height) height = w->height - y;
    if (width <= 0 || height <= 0) return;
    unsigned char* at = w->buf + ptrdiff_t(y) * w->width + x;
    if (color == COLOR_WINDOW_DEFAULT) {
        if (PYX_texture)
            buf_texture(at, width, height, w->width, PYX_texture, w->tx + x, w->ty + y);
        else
            buf_fill(at, width, height, w->width, scheme_index(0));
        return;
    }
    unsigned c = unsigned(PYX_resolve_color(color));
    if (c < 0x100) buf_fill(at, width, height, w->width, int(c));
}

void win_print(int id, const char* text, int width, int x, int y, int color) {
    win_window* w = running_find(id);
    if (!w || !w->buf || !text || x < 0 || y < 0) return;
    if (width == 0) width = (color & TEXT_MONO) ? text_mono_width(text) : text_width(text);
    if (x + width > w->width) {
        if (!(color & TEXT_TRUNCATE)) return;
        width = w->width - x;
    }
    int th = text_height();
    if (width <= 0 || th <= 0 || y + th > w->height) return;
    if ((color & TEXT_SHADOW) && y + th + 1 > w->height) return;
    if (!(color & TEXT_NO_FILL)) clear_area(w, x, y, width, th);
    int c = PYX_resolve_color(color);
    text_to_buf(w->buf + ptrdiff_t(y) * w->width + x, text, width, w->width, c);
    if (c & TEXT_REFRESH_WINDOW) {
        rect r = {w->rect.ulx + x, w->rect.uly + y, w->rect.ulx + x + width, w->rect.uly + y + th};
        PYX_win_refresh(w, &r, nullptr);
    }
}

void win_text(int id, const char* const* texts, int count, int width, int x, int y, int color) {
    if (!running_find(id) || !texts) return;
    int th = text_height();
    for (int i = 0; i < count; i++) {
        const char* t = texts[i];
        int line_y = y + i * th;
        if (t && *t) {
            win_print(id, t, width, x, line_y, color);
        } else if (t && width) {
            int m = line_y + th / 2;
            win_line(id, x, m, x + width - 1, m, COLOR_SCHEME_0 + 2);
            win_line(id, x, m + 1, x + width - 1, m + 1, COLOR_SCHEME_0 + 1);
        }
    }
}

void win_line(int id, int x1, int y1, int x2, int y2, int color) {
    win_window* w = running_find(id);
    if (!w || !w->buf || !inside(w, x1, y1) || !inside(w, x2, y2)) return;
    draw_line(w->buf, w->width, x1, y1, x2, y2, PYX_resolve_color(color) & 0xFF);
}

void win_box(int id, int ulx, int uly, int lrx, int lry, int color) {
    win_window* w = running_find(id);
    if (!w || !w->buf || !inside(w, ulx, uly) || !inside(w, lrx, lry)) return;
    if (lrx < ulx) std::swap(ulx, lrx);
    if (lry < uly) std::swap(uly, lry);
    draw_box(w->buf, w->width, ulx, uly, lrx, lry, PYX_resolve_color(color) & 0xFF);
}

void win_shaded_box(int id, int ulx, int uly, int lrx, int lry, int color_a, int color_b) {
    win_window* w = running_find(id);
    if (!w || !w->buf || !inside(w, ulx, uly) || !inside(w, lrx, lry)) return;
    draw_shaded_box(w->buf, w->width, ulx, uly, lrx, lry, PYX_resolve_color(color_a) & 0xFF,
                    PYX_resolve_color(color_b) & 0xFF);
}

void win_border(int id) {
    win_window* w = running_find(id);
    if (!w || !w->buf) return;
    const int ww = w->width, h = w->height, p = w->width;
    if (ww < 11 || h < 11) return;
    unsigned char* b = w->buf;
    lighten_buf(b + 5, ww - 10, 5, p);
    lighten_buf(b + ptrdiff_t(h - 5) * p + 5, ww - 10, 5, p);
    lighten_buf(b, 5, h, p);
    lighten_buf(b + ww - 5, 5, h, p);
    draw_box(b, p, 0, 0, ww - 1, h - 1, colorTable[0]);
    draw_shaded_box(b, p, 1, 1, ww - 2, h - 2, scheme_index(1), scheme_index(2));
    draw_shaded_box(b, p, 5, 5, ww - 6, h - 6, scheme_index(2), scheme_index(1));
}

// ---- input dispatch -----------------------------------------------------

int win_check_all_buttons(void) {
    if (!PYX_win_init_flag) return -1;
    int code = -1;
    for (int slot = num_windows - 1; slot >= 1; slot--) {
        win_window* w = window[slot];
        int modal = w->flags & WINDOW_MODAL;
        if (PYX_check_buttons(w, &code) == 0 || modal) break;
    }
    return code;
}

int PYX_check_menu_bars(int code) {
    if (!PYX_win_init_flag) return -1;
    for (int slot = num_windows - 1; slot >= 1; slot--) {
        win_window* w = window[slot];
        if (win_menu_bar* bar = w->menu_bar)
            for (int i = 0; i < bar->num_pull_downs; i++)
                if (bar->pull_downs[i].key == code) return PYX_process_menu(bar, i);
        if (w->flags & WINDOW_MODAL) break;
    }
    return code;
}

// ---- colour file hooks --------------------------------------------------

intptr_t colorOpen(const char* name, int flags) {
    char mode[4];
    int n = 0;
    mode[n++] = (flags & 0x01) ? 'w' : (flags & 0x10) ? 'a' : 'r';
    if (flags & 0x100)
        mode[n++] = 't';
    else if (flags & 0x200)
        mode[n++] = 'b';
    mode[n] = '\0';
    db_file* f = name ? db_fopen(name, mode) : nullptr;
    return f ? reinterpret_cast<intptr_t>(f) : -1;
}

int colorRead(intptr_t handle, void* buffer, int size) {
    if (handle == -1 || !buffer || size <= 0) return 0;
    return int(db_fread(buffer, 1, size_t(size), reinterpret_cast<db_file*>(handle)));
}

int colorClose(intptr_t handle) {
    return handle == -1 ? -1 : db_fclose(reinterpret_cast<db_file*>(handle));
}
