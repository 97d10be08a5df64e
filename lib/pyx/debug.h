// debug: the library's one-line-at-a-time diagnostic channel.
//
// debug_printf formats a message (at most 259 characters; longer messages are
// cut) and hands it to the chosen channel: the 80x25 text screen, a log file,
// standard output, the debug window, or a routine the application registers.
// No channel is chosen at start, so every message is formatted and dropped
// until one is registered. "DEBUGACTIVE" may choose one (debug_register_env):
// "mono", "log" ("debug.log" in the current directory), "screen" or "pyx".
#pragma once

#include <cstdarg>

typedef int (*debug_func_t)(const char* text);

constexpr int DEBUG_BUFFER_SIZE = 260;
constexpr int DEBUG_SCREEN_COLS = 80;
constexpr int DEBUG_SCREEN_ROWS = 25;

// Puts debug_exit on the process exit list (once).
void PYX_debug_init(void);
// Closes an open log file.
void debug_exit(void);

void debug_register_env(void);
void debug_register_mono(void);
void debug_register_log(const char* name, const char* mode);
void debug_register_screen(void);
void debug_register_func(debug_func_t func);

int debug_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int debug_vprintf(const char* format, va_list args);
int debug_puts(const char* text);
void debug_clear(void);

// The channel routines; each writes only while it is the chosen channel.
int debug_mono(const char* text);
int debug_log(const char* text);
int debug_screen(const char* text);
// The debug window (win_debug); -1 while the window system is not running.
int debug_window(const char* text);

// The chosen routine, or null.
debug_func_t debug_get_func(void);
// The text screen: 80 x 25 cells of (character, attribute), row by row, and
// its cursor.
const unsigned char* debug_mono_screen(void);
void debug_mono_cursor(int* x, int* y);
