// debug: the library's diagnostic channel (see debug.h).
//
// Decisions of this module:
// - A message longer than 259 characters is cut to its first 259.
// - This platform has no monochrome adapter: the text-screen channel keeps
//   its 80 x 25 cells in memory (readable with debug_mono_screen), and the
//   bell goes to standard output.
// - The log file is opened with the C library, relative to the current
//   directory; the mode's 't' (text) is dropped before fopen, since the C
//   library here knows no text mode.
// - debug_clear while standard output is the channel does nothing: a plain
//   output stream has no colour text screen.
// - The "pyx" channel (debug_window) writes to the debug window of the
//   dialog module, which makes the window on its first line; while the
//   window system is not running its lines are lost (-1).
#include "lib/pyx/debug.h"

#include "lib/host/text.h"
#include "lib/pyx/intrface.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

debug_func_t debug_func = nullptr;
FILE* fd = nullptr;
int curx = 0;
int cury = 0;
unsigned char mono_screen[DEBUG_SCREEN_COLS * DEBUG_SCREEN_ROWS * 2];
bool exit_registered = false;

constexpr unsigned char MONO_ATTR = 7;

void close_log() {
    if (fd) {
        std::fclose(fd);
        fd = nullptr;
    }
}

void mono_blank_row(int row) {
    unsigned char* cell = mono_screen + row * DEBUG_SCREEN_COLS * 2;
    for (int i = 0; i < DEBUG_SCREEN_COLS; i++) {
        cell[2 * i] = ' ';
        cell[2 * i + 1] = MONO_ATTR;
    }
}

void mono_clear() {
    for (int r = 0; r < DEBUG_SCREEN_ROWS; r++) mono_blank_row(r);
    curx = 0;
    cury = 0;
}

void mono_next_row() {
    cury++;
    if (cury >= DEBUG_SCREEN_ROWS) {
        cury = DEBUG_SCREEN_ROWS - 1;
        std::memmove(mono_screen, mono_screen + DEBUG_SCREEN_COLS * 2,
                     (DEBUG_SCREEN_ROWS - 1) * DEBUG_SCREEN_COLS * 2);
        mono_blank_row(DEBUG_SCREEN_ROWS - 1);
    }
}

void mono_put(unsigned char ch) {
    unsigned char* cell = mono_screen + (cury * DEBUG_SCREEN_COLS + curx) * 2;
    cell[0] = ch;
    cell[1] = MONO_ATTR;
    curx++;
    if (curx >= DEBUG_SCREEN_COLS) {
        curx = 0;
        mono_next_row();
    }
}

} // namespace

void debug_exit(void) {
    close_log();
}

void PYX_debug_init(void) {
    if (exit_registered) return;
    exit_registered = true;
    std::atexit(debug_exit);
}

void debug_register_env(void) {
    switch (host_debug_switch()) {
        case HOST_DEBUG_MONO:
            debug_register_mono();
            break;
        case HOST_DEBUG_LOG:
            debug_register_log("debug.log", "wt");
            break;
        case HOST_DEBUG_SCREEN:
            debug_register_screen();
            break;
        case HOST_DEBUG_WINDOW:
            debug_register_func(debug_window);
            break;
        default:
            break;
    }
}

void debug_register_mono(void) {
    if (debug_func == debug_mono) return;
    close_log();
    debug_func = debug_mono;
    mono_clear();
}

void debug_register_log(const char* name, const char* mode) {
    if (!name || !mode) return;
    if ((mode[0] != 'w' && mode[0] != 'a') || mode[1] != 't') return;
    close_log();
    // The C library's form of the mode: the text flag dropped, the rest kept.
    char cmode[8];
    size_t j = 0;
    for (size_t i = 0; mode[i] && j + 1 < sizeof cmode; i++)
        if (mode[i] != 't') cmode[j++] = mode[i];
    cmode[j] = 0;
    fd = std::fopen(name, cmode);
    debug_func = debug_log;
}

void debug_register_screen(void) {
    if (debug_func == debug_screen) return;
    close_log();
    debug_func = debug_screen;
}

void debug_register_func(debug_func_t func) {
    if (debug_func == func) return;
    close_log();
    debug_func = func;
}

int debug_vprintf(const char* format, va_list args) {
    char buffer[DEBUG_BUFFER_SIZE];
    if (!format) return -1;
    std::vsnprintf(buffer, sizeof buffer, format, args);
    if (!debug_func) return -1;
    return debug_func(buffer);
}

int debug_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = debug_vprintf(format, args);
    va_end(args);
    return result;
}

int debug_puts(const char* text) {
    if (!debug_func) return -1;
    return debug_func(text ? text : "");
}

void debug_clear(void) {
    if (debug_func == debug_mono) mono_clear();
}

int debug_mono(const char* text) {
    if (debug_func != debug_mono || !text) return 0;
    for (const unsigned char* p = (const unsigned char*)text; *p; p++) {
        switch (*p) {
            case 7:
                std::fputc(7, stdout);
                std::fflush(stdout);
                break;
            case 8:
                if (curx > 0) {
                    curx--;
                    unsigned char* cell = mono_screen + (cury * DEBUG_SCREEN_COLS + curx) * 2;
                    cell[0] = ' ';
                    cell[1] = MONO_ATTR;
                }
                break;
            case 9:
                do mono_put(' ');
                while ((curx - 1) % 4 != 0);
                break;
            case 10:
                curx = 0;
                mono_next_row();
                break;
            case 13:
                curx = 0;
                break;
            default:
                mono_put(*p);
                break;
        }
    }
    return 0;
}

int debug_log(const char* text) {
    if (debug_func != debug_log) return 0;
    if (!fd || !text) return -1;
    size_t n = std::strlen(text);
    if (std::fwrite(text, 1, n, fd) != n) return -1;
    if (std::fflush(fd) != 0) return -1;
    return 0;
}

int debug_window(const char* text) {
    if (debug_func != debug_window || !text) return 0;
    return win_debug(text);
}

int debug_screen(const char* text) {
    if (debug_func != debug_screen || !text) return 0;
    std::fputs(text, stdout);
    std::fflush(stdout);
    return 0;
}

debug_func_t debug_get_func(void) {
    return debug_func;
}

const unsigned char* debug_mono_screen(void) {
    return mono_screen;
}

void debug_mono_cursor(int* x, int* y) {
    if (x) *x = curx;
    if (y) *y = cury;
}
