// video: the display, input, sound, time, lock and message-box seam.
//
// Two backends sit behind this one interface, chosen at run time with
// QV_VIDEO=sdl|headless (default sdl); both are always built. The window
// library above calls only what is declared here, never SDL.
//
// Index
//   backends .............. video_backend_name, video_select
//   display ............... video_set_mode, video_reset_mode, video_get_mode,
//                           video_lock, video_unlock, video_restore,
//                           video_set_palette, video_get_palette, video_pixel_masks,
//                           video_set_title, video_set_icon
//   input ................. video_pump, video_read_key, video_flush_keys, video_next_msg,
//                           video_mouse_read, video_mouse_position, video_mouse_warp,
//                           video_lock_keys, video_is_active
//   time .................. host_time_ms, host_sleep_ms, host_timer_caps,
//                           host_timer_begin, host_timer_end
//   sound ................. sound_play, sound_stop, sound_can_decode
//   named locks ........... host_lock_named, host_unlock_named
//   system boxes .......... host_msgbox
//   program identity ...... host_self_path
//   headless extras ....... video_headless_* (tests and tools read the screen with them)
//
// Key codes. A key is named by the DirectInput numbering: the PC set-1 make
// code of the key, plus 0x80 for the keys that a PC keyboard sends with the
// 0xE0 prefix (right Ctrl 0x9D, the grey arrows 0xC8..., keypad Enter 0x9C).
// The window library turns these into make and break codes with the prefix.
//
// Time. host_time_ms is a 32-bit millisecond count that wraps. On sdl it is
// the monotonic clock; on headless it is virtual: it advances
// VIDEO_HEADLESS_TICK_MS on every poll (video_pump) and by the asked time on
// every host_sleep_ms, so runs are reproducible.
//
// Headless input script (QV_SCRIPT), one action a line; blank lines and
// lines starting with '#' are skipped, names are case-insensitive:
//   key NAME         press and release (one poll); NAME may carry modifiers:
//                    Shift+Tab, Ctrl+A, Alt+X, AltGr+E, RCtrl+C
//   down NAME        press and hold (one poll); the key repeats while held
//   up NAME          release a held key (one poll)
//   type TEXT        the rest of the line, one character a poll, on the US layout
//   move X Y         the pointer to screen position X, Y (one poll)
//   click X Y [right] move there and press (one poll), release (next poll)
//   press X Y [right] move there and press and hold (one poll)
//   release X Y [right] move there and release (one poll)
//   wait N           N polls with no input
//   answer yes|no|ok the answer to the next message box, the system's
//                    (host_msgbox) or the program's own (host_box_answer)
//   shot FILE.png    writes the screen as it stands as a PNG
//   blur / focus     the program loses / gets back the activation (one poll)
//   lose             the display surface is lost before the next lock
//   close            a close request, as from the window manager's close
//                    button (one poll): the VIDEO_MSG_QUIT message
// Key names: A..Z, 0..9, F1..F12, Enter, Esc, Tab, Space, Backspace, Up, Down,
// Left, Right, Home, End, PgUp, PgDn, Insert, Delete, Shift, RShift, Ctrl,
// RCtrl, Alt, AltGr (RAlt), CapsLock, NumLock, ScrollLock, KP0..KP9, KPDot,
// KPEnter, KPPlus, KPMinus, KPStar, KPSlash, Minus, Equals, LBracket,
// RBracket, Semicolon, Quote, Grave, Backslash, Comma, Period, Slash, OEM102,
// SysRq, and #XX for any key code in hex.
// When the script is used up and the program keeps polling, the run stops
// with an error after QV_SCRIPT_LIMIT polls (default 20000). A box with one
// button needs no answer line. A program started with host_run takes over
// the rest of the script (video_headless.cpp tells how).
//
// Texts. Titles and box texts may be in the CD's code page: they reach the
// host as UTF-8 (text.h).
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    VIDEO_OK = 0,
    VIDEO_EFAIL = -1,
    VIDEO_ELOST = -2,   // the display surface was lost; video_restore, then retry
    VIDEO_ENOMODE = -3, // no mode is set
    VIDEO_EEXIST = -4,  // a named lock is held by another
};

// ---- backends -----------------------------------------------------------

// "sdl" or "headless": QV_VIDEO, read on first use of the seam.
const char* video_backend_name(void);
// Forces a backend by name before any mode is set (tests, tools). 0 or -1.
int video_select(const char* name);

// ---- display ------------------------------------------------------------

struct video_mode_info {
    int width, height;
    int bpp; // 8 (indexed, 256-entry palette), 16 (5-6-5) or 32 (XRGB)
};

// Sets a screen mode; a second call replaces the first. On sdl, failing to
// open a display prints a message naming QV_VIDEO=headless. The 8 and 16-bit
// modes are the program's whole screen (desktop full screen unless
// QV_WINDOWED=1) with the system pointer hidden, since the program draws its
// own; a 32-bit mode is a dialog: a window of that size with the system
// pointer shown.
int video_set_mode(int width, int height, int bpp);
void video_reset_mode(void);
int video_get_mode(video_mode_info* out); // 0, or VIDEO_ENOMODE

struct video_surface {
    uint8_t* pixels;
    int pitch; // bytes from one row to the next
    int width, height, bpp;
};
// Locks the whole screen for writing: 0, VIDEO_ELOST, VIDEO_EFAIL or
// VIDEO_ENOMODE. Every successful lock is followed by video_unlock.
int video_lock(video_surface* out);
void video_unlock(void);
int video_restore(void); // brings a lost surface back: 0 or -1

// Palette entries in display form: red, green, blue of 0..255 each.
int video_set_palette(int first, int count, const uint8_t* rgb);
int video_get_palette(int first, int count, uint8_t* rgb);
// The bit masks of red, green and blue in a pixel (16 and 32-bit modes).
int video_pixel_masks(uint32_t* r, uint32_t* g, uint32_t* b);
void video_set_title(const char* title);
// The window's icon: width x height pixels of 0xAARRGGBB, top row first. Kept
// for windows opened later; the headless backend only records it.
int video_set_icon(int width, int height, const uint32_t* argb);

// ---- input --------------------------------------------------------------

struct video_key {
    uint8_t code; // DirectInput numbering (see the top of this file)
    uint8_t down; // 1 pressed, 0 released
};
enum {
    VIDEO_MSG_ACTIVATE = 1, // value: 1 the program became active, 0 inactive
    VIDEO_MSG_PAINT = 2,    // the whole screen must be redrawn
    VIDEO_MSG_QUIT = 3,     // a close request: the window's close button (SDL_QUIT)
};
struct video_msg {
    int type;
    int value;
};
enum { VIDEO_KEY_BUFFER = 256 };

// One poll: gathers what the host has for the program (headless: runs the
// next step of the script) and advances the headless clock.
void video_pump(void);
// The oldest buffered key event: 1, or 0 when there is none. The buffer
// keeps VIDEO_KEY_BUFFER events; later ones are dropped.
int video_read_key(video_key* out);
void video_flush_keys(void);
int video_next_msg(video_msg* out); // 1 and the oldest message, or 0
// Movement in screen pixels since the last read, and the buttons (bit 0
// left, bit 1 right). The pointer is kept inside the screen, so a cursor
// that adds these movements up follows the system pointer exactly.
int video_mouse_read(int* dx, int* dy, int* buttons);
void video_mouse_position(int* x, int* y);
void video_mouse_warp(int x, int y);
// Lock keys the host reports on: bit 0 Num, bit 1 Caps, bit 2 Scroll Lock.
int video_lock_keys(void);
int video_is_active(void);

// ---- time ---------------------------------------------------------------

enum { VIDEO_HEADLESS_TICK_MS = 10 };
uint32_t host_time_ms(void);
void host_sleep_ms(uint32_t ms);
// The timer resolution calls: Linux keeps a fine clock anyway, so these only
// report a 1 ms minimum and accept any period.
int host_timer_caps(uint32_t* min_ms, uint32_t* max_ms);
int host_timer_begin(uint32_t period_ms);
int host_timer_end(uint32_t period_ms);

// ---- sound --------------------------------------------------------------

// Starts a WAV image held in memory and returns at once; a new sound stops
// the one playing. The data is copied. 0, or -1 (bad data, no audio).
int sound_play(const void* wav, size_t size);
void sound_stop(void);
// 1 when sound_play can decode the WAV image (whatever the audio device
// says), 0 otherwise. Nothing is played; no display or audio is opened.
int sound_can_decode(const void* wav, size_t size);

// ---- named locks --------------------------------------------------------

// A named lock is a lock file under the runtime directory
// ($XDG_RUNTIME_DIR/quorvale, else /tmp/quorvale-UID), one folder per
// machine root, held until host_unlock_named or the end of the process.
// Returns a handle >= 0, VIDEO_EEXIST when another holder has it, or -1.
int host_lock_named(const char* name);
void host_unlock_named(int handle);

// ---- system boxes -------------------------------------------------------

enum {
    HOST_MB_OK = 0x00,
    HOST_MB_OKCANCEL = 0x01,
    HOST_MB_YESNO = 0x04,
    HOST_MB_ICONSTOP = 0x10,
    HOST_MB_ICONQUESTION = 0x20,
    HOST_MB_ICONWARNING = 0x30,
    HOST_MB_ICONINFO = 0x40,
};
enum { HOST_ID_OK = 1, HOST_ID_CANCEL = 2, HOST_ID_YES = 6, HOST_ID_NO = 7 };
// A system error or question box. sdl: SDL's message box over the dialog
// (standard error, and the answer that changes nothing, when none can be
// shown). headless: answered from the script and written to the transcript
// QV_TRANSCRIPT. The key presses (and on sdl the clicks) that were waiting
// or arrived while it was open are dropped. Returns one of HOST_ID_*.
int host_msgbox(const char* caption, const char* text, int flags);
// A box the program draws with its own window system (its message and
// question boxes), for scripted runs. host_box_answer, asked by such a box
// once it is drawn and before each of its polls: headless, the answer
// (HOST_ID_*) of an "answer" line due for a box of these flags, taken as
// host_msgbox takes one (a box with one button takes only "ok"), or 0 when
// none is due and the box goes on with its own keys and buttons; an answer
// that fits no button stops the run. sdl: 0. host_box_answered:
// headless, writes the box and the answer it got to the transcript as
// host_msgbox does; sdl: nothing.
int host_box_answer(const char* caption, int flags);
void host_box_answered(const char* caption, const char* text, int answer);

// ---- program identity ---------------------------------------------------

// The running program's full host path: 0, or -1 (then out is "").
int host_self_path(char* out, size_t size);

// ---- headless extras ----------------------------------------------------

// The screen memory of the headless backend (0, or -1 on sdl / no mode).
int video_headless_screen(video_surface* out);
// Replaces the script with TEXT (QV_SCRIPT is read otherwise). 0, or -1 with
// a message naming the bad line in err.
int video_headless_script(const char* text, char* err, size_t errsize);
// Sets the polls allowed after the script is used up.
void video_headless_set_limit(int polls);
// Sets the virtual clock (tests of the wrap rule).
void video_headless_set_time(uint32_t ms);
// Writes the screen as a PNG: 0 or -1.
int video_headless_shot(const char* path);
// Simulates a lost surface: the next lock fails with VIDEO_ELOST; with
// restore_fails the next restore fails too.
void video_headless_lose_surface(int restore_fails);
