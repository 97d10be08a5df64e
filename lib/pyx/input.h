// input: the library's event loop, background processes and timing, and the
// host side of the keyboard (key map, key repeat, activation).
//
// Index
//   polling ............... get_input, process_bk, get_input_position
//   queue ................. PYX_add_input_buffer, get_input_buffer, flush_input_buffer
//   background ............ add_bk_process, remove_bk_process, PYX_do_bk_process,
//                           enable_bk, disable_bk, get_bk_time
//   hot keys .............. pause_game, register_pause, default_pause_window,
//                           dump_screen, register_screendump, default_screendump
//   time .................. get_time, elapsed_time, elapsed_tocks, pause_for_tocks,
//                           block_for_tocks
//   host keyboard ......... PYX95_process_message, PYX95_process_key, PYX95_lost_focus,
//                           PYX95_hook_input, PYX95_hook_keyboard, PYX95_hook_timer,
//                           PYX95_build_key_map, PYX95_clear_time_stamps
//   hook points ........... PYX_hook_* (filled in by the modules that land later)
#pragma once

#include <cstdint>

#include "lib/pyx/dxinput.h"

// ---- input codes -----------------------------------------------------------
// The codes get_input gives for keys: the character of a key that has one,
// 0x100 + the scan code (0xE0-prefixed keys by their second byte) for the
// others.
enum {
    INPUT_KEY_BACKSPACE = 8,
    INPUT_KEY_TAB = 9,
    INPUT_KEY_ENTER = 13,
    INPUT_KEY_ESC = 27,
    INPUT_KEY_SPACE = 32,
    INPUT_KEY_SHIFT_TAB = 0x10F,
    INPUT_KEY_ALT_X = 0x12D,
    INPUT_KEY_HOME = 0x147,
    INPUT_KEY_UP = 0x148,
    INPUT_KEY_PGUP = 0x149,
    INPUT_KEY_LEFT = 0x14B,
    INPUT_KEY_RIGHT = 0x14D,
    INPUT_KEY_END = 0x14F,
    INPUT_KEY_DOWN = 0x150,
    INPUT_KEY_PGDN = 0x151,
    INPUT_KEY_DELETE = 0x153,
    INPUT_KEY_ALT_F4 = 0x16B,
    // Not a key: a close request (the window's close button, SIGTERM), for a
    // program that takes them (PYX95_take_close_requests, lib/pyx/winmain.h).
    INPUT_KEY_CLOSE = 0x200,
};

// ---- hook points --------------------------------------------------------
// The window manager, buttons, mouse, menus, recorder and colour tables fill
// these in when they start. A null hook does nothing: no button code, no
// mouse, no recording, no menu bars, no redraw.

extern int (*PYX_hook_check_all_buttons)(void);         // win_check_all_buttons: code or -1
extern int (*PYX_hook_check_menu_bars)(int code);       // PYX_check_menu_bars
extern int (*PYX_hook_mouse_init)(void);                // PYX_mouse_init: 0 or -1
extern void (*PYX_hook_mouse_exit)(void);               // PYX_mouse_exit
extern void (*PYX_hook_mouse_info)(void);               // mouse_info: one sample
extern int (*PYX_hook_mouse_buttons)(void);             // mouse_get_buttons
extern void (*PYX_hook_mouse_position)(int* x, int* y); // mouse_get_position
extern int (*PYX_hook_vcr_update)(void);                // vcr_update: 3 = played a mouse event
extern int (*PYX_hook_vcr_playback)(void);        // termination flags while playing back, else -1
extern void (*PYX_hook_vcr_stop)(int condition);  // ends a playback
extern void (*PYX_hook_vcr_record_key)(int code); // records one scan code while recording
// The recorder's clock: once set, get_time reads it (slept 0) instead of the
// host's, and block_for_tocks tells it what it slept. Waits must go through
// block_for_tocks or pause_for_tocks, which move that clock.
extern uint32_t (*PYX_hook_vcr_clock)(uint32_t slept);
// win_refresh_all of a rectangle (corners inclusive).
extern void (*PYX_hook_refresh_all)(int ulx, int uly, int lrx, int lry);
extern void (*PYX_hook_delete_window)(int id);          // win_delete (the pause box)
extern unsigned char* (*PYX_hook_system_palette)(void); // getSystemPalette (768 bytes, 6-bit)
extern void (*PYX_hook_win_exit)(void);                 // win_exit, for the crash handlers

// ---- the queue, background processes, hot keys -------------------------

enum { INPUT_BUFFER_SIZE = 40 };

struct input_entry {
    int code;
    int mx, my;
};

typedef void (*bk_process_func)(void);
typedef int (*pause_win_func_t)(void);
typedef int (*screendump_func_t)(int width, int height, unsigned char* pixels,
                                 unsigned char* palette);
typedef void (*focus_func_t)(int active);
typedef void (*idle_func_t)(void);

extern int PYX95_repeat_rate;  // ms between repeats, 80
extern int PYX95_repeat_delay; // ms before the first repeat, 500

int PYX_input_init(int use_msec_timer);
void PYX_input_exit(void);
int get_input(void);
void get_input_position(int* x, int* y);
void process_bk(void);
void PYX_add_input_buffer(int code);
int get_input_buffer(void);
void flush_input_buffer(void);
void PYX_do_bk_process(void);
void add_bk_process(bk_process_func f);
void remove_bk_process(bk_process_func f);
void enable_bk(void);
void disable_bk(void);
void pause_game(void);
void register_pause(int key, pause_win_func_t f);
int default_pause_window(void);
void dump_screen(void);
void register_screendump(int key, screendump_func_t f);
int default_screendump(int width, int height, unsigned char* pixels, unsigned char* palette);
uint32_t get_time(void);
void pause_for_tocks(uint32_t ms);
void block_for_tocks(uint32_t ms);
uint32_t elapsed_time(uint32_t start);
uint32_t elapsed_tocks(uint32_t end, uint32_t start);
uint32_t get_bk_time(void);
void set_repeat_rate(int ms);
int get_repeat_rate(void);
void set_repeat_delay(int ms);
int get_repeat_delay(void);
void set_focus_func(focus_func_t f);
focus_func_t get_focus_func(void);
void set_idle_func(idle_func_t f);
idle_func_t get_idle_func(void);

// State read by tests and the hot keys.
int input_game_paused(void);
int input_queue_count(void);

// ---- host keyboard ------------------------------------------------------

struct PYX95_time_stamp {
    uint32_t time;  // when the key went down or last repeated; 0xFFFFFFFF when up
    uint16_t count; // repeats so far
};

extern uint8_t PYX95_key_map[256];
extern PYX95_time_stamp PYX95_key_time_stamps[256];

void PYX95_process_message(void);
void PYX95_process_key(dxinput_key_event event);
void PYX95_lost_focus(void);
void PYX95_hook_input(int on);
int PYX95_hook_keyboard(int on);
int PYX95_hook_timer(int on);
void PYX95_build_key_map(void);
void PYX95_clear_time_stamps(void);
int PYX95_input_init(void);
void PYX95_input_exit(void);
