// qvkeys: opens the 640x480 screen, draws the 256-colour palette and lists
// the input codes get_input returns (left column) and the make and break
// codes the keyboard receives (right column), in hex. A cross marks the
// pointer. Two Esc presses in a row quit; Alt+C writes a screen dump.
//
//   QV_WINDOWED=1 qvkeys                      a window on the desktop
//   QV_VIDEO=headless QV_SCRIPT=keys.txt qvkeys  no display, a scripted run
//
// Exit status: 0 success, 1 the screen or the input could not be started,
// 2 a usage error.
#include "lib/pyx/input.h"
#include "lib/pyx/kb.h"
#include "lib/pyx/svga.h"
#include "lib/pyx/winmain.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

namespace {

constexpr int W = 640, H = 480;
// Rows are 16 pixels apart starting at y 32, so the last of 26 starts at 32 + 25 * 16 = 432 and
// its glyphs end above the lower edge at 480.
constexpr int ROWS = 26;

const char* USAGE = "usage: qvkeys [--help | --version]\n";

const char* HELP =
    "qvkeys opens the 640x480 256-colour screen, draws the palette, and lists the\n"
    "input codes the window library returns (left) and the make and break scan\n"
    "codes it receives (right), in hex. A cross marks the pointer.\n"
    "\n"
    "  Esc Esc    quit\n"
    "  Alt+C      write a screen dump, scr00000.bmp (the next free number), in the\n"
    "             current folder\n"
    "  Alt+P      pause; Esc ends the pause\n"
    "\n"
    "Environment: QV_WINDOWED=1 for a window, QV_VIDEO=headless with QV_SCRIPT=FILE\n"
    "for a scripted run without a display.\n"
    "\n"
    "Exit status: 0 success, 1 the screen or the input could not be started,\n"
    "2 usage error.\n";

// Carries the result of pyx_main to main, which uses the return value of PYX95_main only to tell
// whether the start worked.
int exit_status = 0;

// 8x8 glyphs for 0-9, A-F, '-', ':' (bit 7 is the left column).
const uint8_t glyphs[18][8] = {
    {0x70, 0x88, 0x98, 0xA8, 0xC8, 0x88, 0x70, 0},
    {0x20, 0x60, 0x20, 0x20, 0x20, 0x20, 0x70, 0},
    {0x70, 0x88, 0x08, 0x10, 0x20, 0x40, 0xF8, 0},
    {0xF8, 0x10, 0x20, 0x10, 0x08, 0x88, 0x70, 0},
    {0x10, 0x30, 0x50, 0x90, 0xF8, 0x10, 0x10, 0},
    {0xF8, 0x80, 0xF0, 0x08, 0x08, 0x88, 0x70, 0},
    {0x30, 0x40, 0x80, 0xF0, 0x88, 0x88, 0x70, 0},
    {0xF8, 0x08, 0x10, 0x20, 0x40, 0x40, 0x40, 0},
    {0x70, 0x88, 0x88, 0x70, 0x88, 0x88, 0x70, 0},
    {0x70, 0x88, 0x88, 0x78, 0x08, 0x10, 0x60, 0},
    {0x70, 0x88, 0x88, 0xF8, 0x88, 0x88, 0x88, 0},
    {0xF0, 0x88, 0x88, 0xF0, 0x88, 0x88, 0xF0, 0},
    {0x70, 0x88, 0x80, 0x80, 0x80, 0x88, 0x70, 0},
    {0xE0, 0x90, 0x88, 0x88, 0x88, 0x90, 0xE0, 0},
    {0xF8, 0x80, 0x80, 0xF0, 0x80, 0x80, 0xF8, 0},
    {0xF8, 0x80, 0x80, 0xF0, 0x80, 0x80, 0x80, 0},
    {0, 0, 0, 0xF8, 0, 0, 0, 0},
    {0, 0x60, 0x60, 0, 0x60, 0x60, 0, 0},
};

// Palette indices, not colours in themselves: they look as named because set_palette loads the
// matching entries of its vga table.
enum { BLACK = 0, BLUE = 9, GREEN = 10, RED = 12, YELLOW = 14, WHITE = 15, GREY = 8 };

std::vector<unsigned char> screen(W* H);
std::deque<int> codes, scans;
// Set whenever something visible changes and cleared after the blit, so an idle screen is not
// redrawn. It starts true to get the first picture drawn.
bool dirty = true;

// Clips to the screen, so callers need not: with the pointer at 0,0 the left and upper arms of its
// cross are simply dropped.
void put(int x, int y, int c) {
    if (x >= 0 && y >= 0 && x < W && y < H) screen[size_t(y) * W + x] = uint8_t(c);
}

void fill(int x, int y, int w, int h, int c) {
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) put(x + i, y + j, c);
}

void glyph(int x, int y, int g, int c) {
    for (int j = 0; j < 8; j++)
        for (int i = 0; i < 8; i++)
            if (glyphs[g][j] & (0x80 >> i)) put(x + i, y + j, c);
}

// Writes text of the characters 0-9, A-F, '-', ':' and ' '.
void text(int x, int y, const char* s, int c) {
    for (; *s; s++, x += 8) {
        int g = -1;
        if (*s >= '0' && *s <= '9')
            g = *s - '0';
        else if (*s >= 'A' && *s <= 'F')
            g = *s - 'A' + 10;
        else if (*s == '-')
            g = 16;
        else if (*s == ':')
            g = 17;
        // A character without a glyph, such as a space, draws nothing but still moves x on by 8.
        if (g >= 0) glyph(x, y, g, c);
    }
}

// Builds all 256 entries with components from 0 to 63: 16 fixed colours, a 6 x 6 x 6 colour cube
// and 24 greys, 16 + 216 + 24 = 256.
void set_palette() {
    unsigned char pal[768] = {};
    auto set = [&](int i, int r, int g, int b) {
        pal[i * 3] = uint8_t(r), pal[i * 3 + 1] = uint8_t(g), pal[i * 3 + 2] = uint8_t(b);
    };
    static const int vga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                   {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                   {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                   {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    for (int i = 0; i < 16; i++) set(i, vga[i][0], vga[i][1], vga[i][2]);
    static const int level[6] = {0, 12, 25, 38, 51, 63};
    // Reads i as three base-6 digits for red, green and blue: i = 100 gives 2, 4, 4, so entry 116
    // becomes 25, 51, 51.
    for (int i = 0; i < 216; i++) set(16 + i, level[i / 36], level[i / 6 % 6], level[i % 6]);
    // The integer division spreads the greys evenly from 2 for i = 0 to 63 for i = 23.
    for (int i = 0; i < 24; i++) set(232 + i, 2 + i * 61 / 23, 2 + i * 61 / 23, 2 + i * 61 / 23);
    PYX95_SetPalette(pal);
}

// Redraws the whole frame in memory from the current state, so nothing from an earlier frame has
// to be erased. The pointer comes last to lie on top.
void compose() {
    std::fill(screen.begin(), screen.end(), uint8_t(BLACK));
    char s[16];
    // The palette: 16 x 16 swatches with their row and column digits.
    for (int i = 0; i < 16; i++) {
        std::snprintf(s, sizeof s, "%X", i);
        text(32 + i * 16 + 4, 16, s, WHITE);
        text(16, 32 + i * 14 + 3, s, WHITE);
    }
    // Swatches are one pixel smaller than their 16 x 14 cells, which leaves a black line between
    // them. Index 0x2A is in row 2, column 10, at x 192, y 60.
    for (int i = 0; i < 256; i++) fill(32 + (i % 16) * 16, 32 + (i / 16) * 14, 15, 13, i);
    // Input codes and scan codes, newest at the bottom.
    for (size_t i = 0; i < codes.size(); i++) {
        int c = codes[i];
        // Negative codes are printed as a minus sign and the hex of their absolute value, so -27
        // reads -1B instead of a long two's complement number.
        std::snprintf(s, sizeof s, c < 0 ? "-%X" : "%X", c < 0 ? -c : c);
        text(320, 32 + int(i) * 16, s, c < 0 ? RED : c >= 0x100 ? GREEN : WHITE);
    }
    for (size_t i = 0; i < scans.size(); i++) {
        int c = scans[i];
        std::snprintf(s, sizeof s, "%02X", c);
        // 0xE0 is tested first because, as a prefix byte, it also has bit 7 set. Otherwise bit 7
        // marks a break code: 0x1E is white and its release 0x9E blue.
        text(440, 32 + int(i) * 16, s, c == 0xE0 ? GREY : (c & 0x80) ? BLUE : WHITE);
    }
    // Layout, Num, Caps, Scroll Lock.
    std::snprintf(s, sizeof s, "%d:%X", kb_get_layout(), kb_lock_flags);
    text(32, 272, s, YELLOW);
    // The pointer.
    int x, y;
    dxinput_get_mouse_position(&x, &y);
    std::snprintf(s, sizeof s, "%d:%d", x, y);
    text(32, 288, s, WHITE);
    for (int d = -6; d <= 6; d++) {
        put(x + d, y, d ? WHITE : RED);
        put(x, y + d, d ? WHITE : RED);
    }
}

// Drops the oldest entry once a list exceeds ROWS, so compose can place entries by position
// without running off the screen.
void push(std::deque<int>& list, int v) {
    list.push_back(v);
    while (list.size() > ROWS) list.pop_front();
    dirty = true;
}

void on_scan(int code) {
    push(scans, code);
}

} // namespace

int pyx_main(int, char**) {
    if (init_mode_640_480() != 0) {
        std::fprintf(stderr, "qvkeys: cannot set the 640x480 256-colour screen\n");
        exit_status = 1;
        return 1;
    }
    PYX95_close_mutex();
    set_palette();
    if (PYX_input_init(1) != 0) {
        // The screen mode is already set at this point and has to be undone before leaving.
        reset_mode();
        std::fprintf(stderr, "qvkeys: cannot start the keyboard and mouse\n");
        exit_status = 1;
        return 1;
    }
    PYX_hook_vcr_record_key = on_scan;
    PYX_hook_refresh_all = [](int, int, int, int) { dirty = true; };
    int last = -1, px = -1, py = -1;
    while (true) {
        int c = get_input();
        if (c != -1) {
            push(codes, c);
            // last changes only when a code arrives, so idle passes between two Esc presses do not
            // matter, while any other code in between starts the count again.
            if (c == 27 && last == 27) break;
            last = c;
        }
        int x, y;
        dxinput_get_mouse_position(&x, &y);
        if (x != px || y != py) px = x, py = y, dirty = true;
        if (dirty) {
            compose();
            scr_blit(screen.data(), W, H, 0, 0, W, H, 0, 0);
            dirty = false;
        }
        // Waits only when no code was pending, so a burst of input is taken without delay.
        if (c == -1) block_for_tocks(5);
    }
    // The hooks are removed before the input is shut down, so that nothing calls into the lists
    // during the teardown.
    PYX_hook_vcr_record_key = nullptr;
    PYX_hook_refresh_all = nullptr;
    PYX_input_exit();
    reset_mode();
    return 0;
}

int main(int argc, char** argv) {
    if (argc > 1) {
        if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
            std::printf("%s\n%s", USAGE, HELP);
            return 0;
        }
        if (std::strcmp(argv[1], "--version") == 0) {
            std::printf("qvkeys (Quorvale CD kit) %s\n", QV_VERSION);
            return 0;
        }
        std::fprintf(stderr, "qvkeys: unknown argument '%s'\n%s", argv[1], USAGE);
        return 2;
    }
    if (PYX95_main(argc, argv) != 0) {
        std::fprintf(stderr,
                     "qvkeys: cannot start: another program of the kit holds the start lock\n");
        return 1;
    }
    return exit_status;
}
