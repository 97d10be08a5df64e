// qvwin: the window system on its own. Opens the 640x480 screen, lays
// windows on a texture, prints a line in every font there is, and lets the
// user drag the windows with the mouse (one of them is transparent, so what
// lies beneath shows through it). Esc quits.
//
//   qvwin [DATA]          DATA: a folder or an archive holding font0.fon ..
//                         font9.fon, color.pal and the texture description
//                         QVWIN.TXT; default: the build's demo/qvwin folder
//   qvwin texture DIR     writes the demo texture QVWIN.LBM and QVWIN.TXT
//
// Exit status: 0 done, 1 the window system could not start or a file could
// not be written, 2 usage error. (Failures end the program through exit():
// the program entry reports only whether pyx_main ran.)
#include "lib/color/color.h"
#include "lib/db/db.h"
#include "lib/host/video.h"
#include "lib/pyx/input.h"
#include "lib/pyx/mouse.h"
#include "lib/pyx/pyx.h"
#include "lib/pyx/svga.h"
#include "lib/pyx/text.h"
#include "lib/pyx/winmain.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

const char* kUsage = "usage: qvwin [DATA]\n"
                     "       qvwin texture DIR\n"
                     "       qvwin --help | --version\n";

const char* kHelp =
    "qvwin shows the window system of the kit: windows on a texture, a line of text\n"
    "in every font, the software cursor. Drag any window with the mouse (left or\n"
    "right button); Esc quits.\n"
    "\n"
    "  DATA          a folder or an archive with font0.fon .. font9.fon (made by\n"
    "                qvfont), color.pal (made by qvpal) and the texture description\n"
    "                QVWIN.TXT; default: demo/qvwin in the build folder\n"
    "  texture DIR   writes the demo texture: QVWIN.LBM (an IFF PBM image) and its\n"
    "                description QVWIN.TXT\n"
    "\n"
    "QV_VIDEO=headless runs without a display (input from QV_SCRIPT); QV_WINDOWED=1\n"
    "opens a window instead of the whole screen.\n"
    "\n"
    "Exit status: 0 done, 1 failure, 2 usage error.\n";

const char* kVersion = "qvwin 1.0\n";

constexpr int kTextureSize = 96;

// ---- the demo texture ----------------------------------------------------

void put_be16(std::string& s, int v) {
    s += char(v >> 8);
    s += char(v & 0xFF);
}
void put_be32(std::string& s, uint32_t v) {
    put_be16(s, int(v >> 16));
    put_be16(s, int(v & 0xFFFF));
}

// Wood grain that tiles: every term repeats over the texture's size.
std::string make_texture() {
    const int n = kTextureSize;
    const double tau = 6.283185307179586;
    std::string body;
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            double u = double(x) / n, v = double(y) / n;
            double grain = std::sin(tau * (4 * u + 0.7 * std::sin(tau * 2 * v)));
            double rings = std::sin(tau * (9 * u + 1.5 * std::sin(tau * (v + u))));
            unsigned h = unsigned(x * 73856093u ^ y * 19349663u) * 2654435761u >> 29;
            int p = int(96 + 16 * grain + 6 * rings + int(h) - 4);
            body += char(p < 0 ? 0 : p > 255 ? 255 : p);
        }
    std::string bmhd;
    put_be16(bmhd, n);
    put_be16(bmhd, n);
    put_be32(bmhd, 0);                // origin
    bmhd += char(8), bmhd += char(0); // planes, masking
    bmhd += char(0), bmhd += char(0); // no compression, pad
    put_be16(bmhd, 0);                // transparent colour
    bmhd += char(1), bmhd += char(1); // aspect
    put_be16(bmhd, n);
    put_be16(bmhd, n);
    std::string cmap;
    for (int i = 0; i < 256; i++) { // a brown ramp
        cmap += char(40 + i * 150 / 255);
        cmap += char(28 + i * 112 / 255);
        cmap += char(18 + i * 72 / 255);
    }
    std::string chunks = "PBM BMHD";
    put_be32(chunks, uint32_t(bmhd.size()));
    chunks += bmhd + "CMAP";
    put_be32(chunks, uint32_t(cmap.size()));
    chunks += cmap + "BODY";
    put_be32(chunks, uint32_t(body.size()));
    chunks += body;
    std::string out = "FORM";
    put_be32(out, uint32_t(chunks.size()));
    return out + chunks;
}

// Scheme colours in percent: background, light and dark bevel, labels, and
// the two highlight colours.
const char* kScheme = "QVWIN.LBM\n"
                      "42 34 26\n"
                      "78 66 52\n"
                      "18 13 9\n"
                      "97 93 84\n"
                      "100 100 35\n"
                      "100 0 0\n";

int write_texture(const char* dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    struct {
        const char* name;
        std::string bytes;
    } files[] = {{"QVWIN.LBM", make_texture()}, {"QVWIN.TXT", kScheme}};
    for (const auto& f : files) {
        fs::path p = fs::path(dir) / f.name;
        std::ofstream out(p, std::ios::binary);
        out << f.bytes;
        out.close();
        if (!out) {
            std::fprintf(stderr, "qvwin: cannot write %s\n", p.c_str());
            return 1;
        }
    }
    return 0;
}

// ---- the demo -----------------------------------------------------------

std::string g_data; // folder or archive; empty: the current folder

const char* start_error(int code) {
    switch (code) {
        case PYX_INIT_VIDEO:
            return "no 640x480 screen could be set (QV_VIDEO=headless runs without a display)";
        case PYX_INIT_MEMORY:
            return "out of memory";
        case PYX_INIT_TEXT:
            return "no font file (font0.fon to font9.fon) could be read; qvfont makes them";
        case PYX_INIT_RUNNING:
            return "another qvwin is running";
        case PYX_INIT_INPUT:
            return "the keyboard and mouse could not be started";
        default:
            return "the window system did not start";
    }
}

int color(int rgb15) {
    return colorTable[rgb15 & 0x7FFF];
}

constexpr int kLabel = COLOR_SCHEME_0 + 3; // scheme colour 3

int framed(int x, int y, int w, int h, int flags, const char* title) {
    int id = win_add(x, y, w, h, COLOR_WINDOW_DEFAULT, flags | WINDOW_DRAGGABLE);
    if (id == -1) return -1;
    win_border(id);
    if (title) {
        int th = text_height();
        win_fill(id, 9, 9, w - 18, th + 4, COLOR_SCHEME_0 + 2);
        win_print(id, title, w - 24, 12, 11, kLabel | TEXT_SHADOW | TEXT_NO_FILL | TEXT_TRUNCATE);
    }
    return id;
}

void fonts_window() {
    int loaded[TEXT_NUM_FONTS], count = 0, height = 0;
    int first = text_curr();
    for (int n = 0; n < TEXT_NUM_FONTS; n++) {
        const text_font_info* f = PYX_text_font_info(n);
        if (f && f->num > 0) loaded[count++] = n, height += f->height + 4;
    }
    int th = text_height();
    int id = framed(24, 76, 400, height + th + 34, 0, "Every font on the CD");
    if (id == -1) return;
    int y = th + 22;
    char line[96];
    for (int i = 0; i < count; i++) {
        text_font(loaded[i]);
        std::snprintf(line, sizeof line, "Font %d: The quick brown fox jumps over the lazy dog",
                      loaded[i]);
        win_print(id, line, 400 - 32, 16, y, kLabel | TEXT_NO_FILL | TEXT_TRUNCATE);
        y += text_height() + 4;
    }
    text_font(first);
    win_draw(id);
}

void flags_window() {
    int th = text_height();
    int id = framed(440, 76, 176, 5 * (th + 6) + th + 40, 0, "Text flags");
    if (id == -1) return;
    int y = th + 24;
    win_print(id, "Plain", 0, 16, y, kLabel | TEXT_NO_FILL | TEXT_TRUNCATE);
    win_print(id, "Shadow", 0, 16, y += th + 6,
              color(0x7FEB) | TEXT_SHADOW | TEXT_NO_FILL | TEXT_TRUNCATE);
    win_print(id, "Underline", 0, 16, y += th + 6,
              kLabel | TEXT_UNDERLINE | TEXT_NO_FILL | TEXT_TRUNCATE);
    win_print(id, "Mono 1234", 0, 16, y += th + 6,
              kLabel | TEXT_MONO | TEXT_NO_FILL | TEXT_TRUNCATE);
    win_print(id, "Red", 0, 16, y += th + 6,
              color(0x7C00) | TEXT_SHADOW | TEXT_NO_FILL | TEXT_TRUNCATE);
    win_draw(id);
}

// A window pane: the glass between its bars is colour 0, which shows what
// lies beneath in buffered mode.
void glass_window() {
    const int w = 216, h = 150;
    int id = framed(300, 170, w, h, WINDOW_TRANSPARENT, "Window pane");
    if (id == -1) return;
    unsigned char* buf = win_get_buf(id);
    int top = text_height() + 16;
    for (int y = top; y < h - 8; y++)
        for (int x = 8; x < w - 8; x++)
            if ((x - 8) % 50 >= 4 && (y - top) % 42 >= 4) buf[y * w + x] = 0;
    win_draw(id);
}

int status_window(int* line_y) {
    int th = text_height();
    int id = framed(24, 392, 250, 2 * th + 40, 0, "Mouse");
    *line_y = th + 22;
    if (id != -1) win_draw(id);
    return id;
}

void show_status(int id, int y, int code) {
    if (id == -1) return;
    int mx, my;
    mouse_get_position(&mx, &my);
    char line[64];
    std::snprintf(line, sizeof line, "Pointer %d, %d   last code %d", mx, my, code);
    win_print(id, line, win_width(id) - 32, 16, y, kLabel | TEXT_REFRESH_WINDOW);
}

} // namespace

int pyx_main(int, char**) {
    int db = g_data.empty() || fs::is_directory(g_data)
                 ? db_init(nullptr, nullptr, "")
                 : db_init(fs::path(g_data).filename().c_str(), nullptr, "");
    if (db == -1) {
        std::fprintf(stderr, "qvwin: cannot open %s\n", g_data.c_str());
        std::exit(1);
    }
    win_set_minimized_title("qvwin");
    int code = win_init(init_mode_640_480, reset_mode, PYX_INIT_SCREEN_BUFFER);
    if (code != PYX_INIT_OK) {
        std::fprintf(stderr, "qvwin: %s: %s (code %d)\n",
                     g_data.empty() ? "the current folder" : g_data.c_str(), start_error(code),
                     code);
        std::exit(1);
    }
    win_buffering(1);
    win_texture("QVWIN.TXT");
    win_set_bk_color(color(0x0842));

    int th = text_height();
    int head = framed(24, 16, 592, th + 36, 0, "qvwin: drag any window with the mouse; Esc quits");
    if (head != -1) win_draw(head);
    fonts_window();
    flags_window();
    glass_window();
    int status_y = 0;
    int status = status_window(&status_y);
    mouse_show();

    int last = -1, px = -1, py = -1;
    show_status(status, status_y, last);
    for (;;) {
        int c = get_input();
        if (c == 27) break;
        int mx, my;
        mouse_get_position(&mx, &my);
        if (c != -1 || mx != px || my != py) {
            if (c != -1) last = c;
            px = mx, py = my;
            show_status(status, status_y, last);
        }
        if (c == -1) block_for_tocks(5);
    }
    win_exit();
    return 0;
}

int main(int argc, char** argv) {
    std::string arg = argc > 1 ? argv[1] : "";
    if (arg == "--help" || arg == "-h") {
        std::fputs(kHelp, stdout);
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (arg == "--version") {
        std::fputs(kVersion, stdout);
        return 0;
    }
    if (arg == "texture") {
        if (argc != 3) {
            std::fprintf(stderr, "qvwin: texture needs one folder\n%s", kUsage);
            return 2;
        }
        return write_texture(argv[2]);
    }
    if (argc > 2 || (!arg.empty() && arg[0] == '-')) {
        std::fprintf(stderr, "qvwin: unexpected argument '%s'\n%s", argv[argc > 2 ? 2 : 1], kUsage);
        return 2;
    }
    g_data = arg;
    if (g_data.empty()) { // the build's demo data, beside this program's build folder
        char self[4096];
        if (host_self_path(self, sizeof self) == 0) {
            fs::path d = fs::path(self).parent_path() / ".." / ".." / "demo" / "qvwin";
            std::error_code ec;
            if (fs::is_directory(d, ec)) g_data = fs::canonical(d, ec).string();
        }
    }
    std::error_code ec;
    if (!g_data.empty()) {
        fs::path data = fs::absolute(g_data, ec);
        if (ec || !fs::exists(data, ec)) {
            std::fprintf(stderr, "qvwin: cannot open %s\n", g_data.c_str());
            return 1;
        }
        g_data = data.string();
        fs::current_path(fs::is_directory(data, ec) ? data : data.parent_path(), ec);
        if (ec) {
            std::fprintf(stderr, "qvwin: cannot open %s\n", g_data.c_str());
            return 1;
        }
    }
    return PYX95_main(1, argv);
}
