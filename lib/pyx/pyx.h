// pyx: the window manager, a software compositor for one 8-bit screen.
//
// Every window owns an off-screen buffer; drawing goes into the buffers and
// reaches the screen only when a rectangle is refreshed. A refresh cuts the
// rectangle into the parts that are really visible (not covered by opaque
// windows above, not under the mouse cursor) and copies exactly those.
// Windows live in one array in stacking order, bottom (slot 0, the
// background window, id 0) to top, at most PYX_MAX_WINDOWS of them.
//
// Results: 0 for success and -1 for failure, a new id or -1, or a pointer
// that is null on failure; win_init and win_reinit return the start codes
// PYX_INIT_*. An id that names no window makes an operation do nothing or
// return its failure value. While the library is not running every
// operation does nothing or fails, except win_set_minimized_title,
// PYXSystemError and the colour file hooks.
//
// Index
//   records and flags ..... win_window, WINDOW_*, colour codes, TEXT_* of this module
//   start and stop ........ win_init, win_reinit, win_exit, win_active, win_buffering,
//                           win_set_bk_color, win_texture, win_no_texture,
//                           win_set_minimized_title, PYXSystemError
//   windows ............... win_add, win_delete, win_show, win_hide, win_move, win_drag,
//                           win_draw, win_draw_rect, win_refresh_all, queries
//   drawing ............... win_print, win_text, win_line, win_box, win_shaded_box,
//                           win_fill, win_border
//   input dispatch ........ win_check_all_buttons, PYX_check_menu_bars
//   refresh internals ..... PYX_win_refresh, refresh_all, win_clip, win_get_mouse_buf
//   buttons ............... PYX_find_button
//   colour file hooks ..... colorOpen, colorRead, colorClose
//   textures .............. load_texture, PYX_read_texture_desc (texture.cpp)
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/pyx/rect.h"

struct win_button;   // a button of lib/pyx/button; the window owns its list
struct win_menu_bar; // a menu bar of lib/pyx/intrface; the window owns it

// A copy with the arguments of buf_to_buf: (source, width, height, source
// pitch, destination, destination pitch).
typedef void (*win_b2b_func)(const unsigned char* src, int width, int height, int src_pitch,
                             unsigned char* dst, int dst_pitch);
typedef int (*win_video_func)(void);
typedef void (*win_video_reset_func)(void);

constexpr int PYX_MAX_WINDOWS = 50; // the background window included

struct win_window {
    int id;      // 0 is the background window; others the smallest free number from 1
    int flags;   // WINDOW_*
    ::rect rect; // place on the screen
    int width;   // fixed for the window's life
    int height;
    int color;          // palette index, or COLOR_WINDOW_DEFAULT when it shows the texture
    int tx, ty;         // offsets into the texture (even, 0 to 32766)
    unsigned char* buf; // width * height pixels, pitch width; null for the background
    win_button* button_list;
    win_button* hover_button;
    win_button* pressed_button;
    win_menu_bar* menu_bar; // a plain block of the library allocator, or null
    win_b2b_func trans_b2b; // composes a WINDOW_TRANSPARENT window in buffered mode
};

// Window flags.
constexpr int WINDOW_USE_DEFAULTS = 0x01;   // OR in the flags given to win_init
constexpr int WINDOW_DONT_MOVE_TOP = 0x02;  // win_show never raises it
constexpr int WINDOW_MOVE_ON_TOP = 0x04;    // stays above every window without the bit
constexpr int WINDOW_HIDDEN = 0x08;         // not drawn, covers nothing
constexpr int WINDOW_MODAL = 0x10;          // the button and menu scans stop after it
constexpr int WINDOW_TRANSPARENT = 0x20;    // colour 0 shows through in buffered mode
constexpr int WINDOW_NO_CLICK_RAISE = 0x40; // a left press does not raise it
constexpr int WINDOW_DRAGGABLE = 0x80;      // a press off its buttons drags it
constexpr int WINDOW_ALIGN_X4 = 0x100;      // left edge on a multiple of 4

// win_init flags.
constexpr int PYX_INIT_SCREEN_BUFFER = 0x01; // allocate screen_buffer (buffered mode possible)
constexpr int PYX_INIT_MSEC_TIMER = 0x02;    // handed to the input module

// Start codes of win_init and win_reinit.
enum {
    PYX_INIT_OK = 0,
    PYX_INIT_VIDEO = 1,       // the video-set function returned -1
    PYX_INIT_MEMORY = 2,      // out of memory
    PYX_INIT_TEXT = 3,        // the text module failed to start
    PYX_INIT_TWICE = 4,       // win_init while running
    PYX_INIT_NOT_RUNNING = 5, // win_reinit while not running
    PYX_INIT_TOO_BIG = 6,     // win_reinit: a window does not fit the new screen
    PYX_INIT_NO_ARCHIVE = 7,  // no archive database could be opened
    PYX_INIT_VIDEO_QUIT = 8,  // returned by the video-set function, passed through
    PYX_INIT_RUNNING = 9,     // another copy holds the title lock
    PYX_INIT_NO_TITLE = 10,   // no title was set before win_init
    PYX_INIT_INPUT = 11,      // the input module failed to start
};

// Colour codes: 0 to 255 a palette index; COLOR_WINDOW_DEFAULT the texture
// (or scheme colour 0 without one; win_add and win_fill only); 0x101 to
// 0x106 scheme colours 0 to 5. Bits 16 to 31 carry text flags.
constexpr int COLOR_WINDOW_DEFAULT = 0x100;
constexpr int COLOR_SCHEME_0 = 0x101;
constexpr int PYX_SCHEME_COLORS = 6;

// Text flags carried out by win_print (the font flags are in text.h).
constexpr int TEXT_REFRESH_WINDOW = 0x1000000; // refresh the printed area
constexpr int TEXT_NO_FILL = 0x2000000;        // leave the background as it is
constexpr int TEXT_TRUNCATE = 0x4000000;       // cut a text too wide for the window

// ---- module state read by other modules ---------------------------------

extern int PYX_win_init_flag;                  // non-zero while running
extern unsigned char* PYX_texture;             // loaded texture or null
extern uint16_t PYX_wcolor[PYX_SCHEME_COLORS]; // scheme colours, 15-bit RGB
extern int PYX95_title_mutex;                  // handle of the title lock, -1 when none
extern int PYX95_already_running;              // the title lock belongs to another copy

// ---- start and stop -----------------------------------------------------

int win_init(win_video_func video_set, win_video_reset_func video_reset, int flags);
int win_reinit(win_video_func video_set);
int win_active(void);
// Safe to call more than once and from the process exit list.
void win_exit(void);
void win_buffering(int on);
void win_set_bk_color(int color);
// Loads a texture description file (image name and six scheme colours).
void win_texture(const char* name);
void win_no_texture(void);
// Sets the host window title; the first call takes the single-instance lock
// named by the title. Call it before win_init.
void win_set_minimized_title(const char* title);
// A system error box with one OK button; 1 when it is closed.
int PYXSystemError(const char* message);

// ---- windows ------------------------------------------------------------

int win_add(int x, int y, int width, int height, int color, int flags);
void win_delete(int id);
void win_show(int id);
void win_hide(int id);
void win_move(int id, int x, int y);
void win_drag(int id);
void win_draw(int id);
// r is in window coordinates.
void win_draw_rect(int id, const rect* r);
// r is in screen coordinates.
void win_refresh_all(const rect* r);
unsigned char* win_get_buf(int id);
int win_width(int id);
int win_height(int id);
int win_get_rect(int id, rect* out);
// Highest window above the background whose rect holds the point, hidden
// windows included; 0 when none.
int win_get_top_win(int x, int y);
// For a WINDOW_TRANSPARENT window: its composing copy (null: trans_buf_to_buf).
void win_set_trans_b2b(int id, win_b2b_func f);
win_window* PYX_find(int id);
// Composes what lies under the cursor's rectangle into dst (pitch = cursor
// width), the cursor itself left out.
void win_get_mouse_buf(unsigned char* dst);

// Stacking order, bottom (0) to top; null past the top. For tests and tools.
win_window* PYX_window_slot(int slot);
int PYX_window_count(void);
// The screen buffer of buffered mode, or null.
unsigned char* PYX_screen_buffer(void);
// A colour code with its scheme colour turned into a palette index; the
// text flags in bits 16 to 31 are kept.
int PYX_resolve_color(int code);

// ---- drawing into a window (window coordinates) --------------------------

void win_print(int id, const char* text, int width, int x, int y, int color);
void win_text(int id, const char* const* texts, int count, int width, int x, int y, int color);
void win_line(int id, int x1, int y1, int x2, int y2, int color);
void win_box(int id, int ulx, int uly, int lrx, int lry, int color);
void win_shaded_box(int id, int ulx, int uly, int lrx, int lry, int color_a, int color_b);
void win_fill(int id, int x, int y, int width, int height, int color);
void win_border(int id);

// ---- input dispatch -----------------------------------------------------

// The button scan, top window down: the input code a button produced, or -1.
int win_check_all_buttons(void);
// The menu-bar scan, top window down to the first modal one: a code that is
// the hot key of a pull-down of a window's bar opens it (PYX_process_menu)
// and is replaced by what that returns. One code opens one pull-down at most.
int PYX_check_menu_bars(int code);

// ---- refresh internals --------------------------------------------------

// Redraws the part of w inside r (screen coordinates) to the screen (dst
// null) or into dst, whose pitch is r's width and whose first byte stands
// for r's top-left pixel.
void PYX_win_refresh(win_window* w, const rect* r, unsigned char* dst);
void refresh_all(const rect* r, unsigned char* dst);
// Removes from the list what the windows above w cover and, when drawing to
// the screen (or the screen buffer), the cursor.
void win_clip(win_window* w, rect_node** list, unsigned char* dst);

// ---- buttons --------------------------------------------------------------
// Buttons (lib/pyx/button) are drawn by every refresh of their window, run
// their state machine from win_check_all_buttons and go with their window.
// Menu bars (lib/pyx/intrface) go with their window too.

// The button with the id, searching every window from slot 0 upward and each
// list from its head; its window goes to *owner when owner is not null.
// Null when no button has the id.
win_button* PYX_find_button(int id, win_window** owner);

// ---- colour file hooks (colorInitIO), over the archive streams ----------

intptr_t colorOpen(const char* name, int flags);
int colorRead(intptr_t handle, void* buffer, int size);
int colorClose(intptr_t handle);

// ---- textures (texture.cpp) ---------------------------------------------

// An IFF "PBM " image read into a texture block (16-bit little-endian width
// and height, then the pixels mapped through colorTable), or null. The block
// comes from mem_malloc.
unsigned char* load_texture(const char* name);
// Reads a texture description: the image name (line 1) into name_out, and
// lines 2 to 7 into the scheme colours (a line without three numbers leaves
// its colour). 0, or -1 when the file cannot be opened.
int PYX_read_texture_desc(const char* name, char* name_out, size_t name_size,
                          uint16_t scheme[PYX_SCHEME_COLORS]);
