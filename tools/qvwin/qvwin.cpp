// qvwin: the window system on its own. Opens the 640x480 screen, lays
// windows on a texture, prints a line in every font there is, and lets the
// user drag the windows with the mouse (one of them is transparent, so what
// lies beneath shows through it). A menu bar opens the standard dialogs
// (list, text and number entry, lines to read, message and question boxes),
// a pull-down of its own, timed messages and the debug window. Esc quits.
// What the user chose shows in the "Mouse" window and goes to the debug
// output (DEBUGACTIVE chooses where).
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
#include "lib/pyx/debug.h"
#include "lib/pyx/input.h"
#include "lib/pyx/intrface.h"
#include "lib/pyx/mouse.h"
#include "lib/pyx/pyx.h"
#include "lib/pyx/svga.h"
#include "lib/pyx/text.h"
#include "lib/pyx/winmain.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Control starts in main, which settles the command line: it prints help, writes the demo texture,
// or finds the data, makes its folder the current one and hands over to PYX95_main. pyx_main then
// opens the data and the window system, builds the windows and polls get_input until Esc or Quit.
// Menu choices go through run_menu_item, whose outcomes report shows in the status window. Two
// globals link the parts: g_data, set by main before the hand-over, and g_demo, which holds the
// status window and the dialogs' last answers.
const char* kUsage = "usage: qvwin [DATA]\n"
                     "       qvwin texture DIR\n"
                     "       qvwin --help | --version\n";

const char* kHelp =
    "qvwin shows the window system of the kit: windows on a texture, a line of text\n"
    "in every font, the software cursor. Drag any window with the mouse (left or\n"
    "right button). The menu bar (Alt+D, Alt+W, Alt+H, or a click) opens the\n"
    "standard dialogs, a pull-down, timed messages and the debug window. Esc quits.\n"
    "\n"
    "  DATA          a folder or an archive with font0.fon .. font9.fon (made by\n"
    "                qvfont), color.pal (made by qvpal) and the texture description\n"
    "                QVWIN.TXT; default: demo/qvwin in the build folder\n"
    "  texture DIR   writes the demo texture: QVWIN.LBM (an IFF PBM image) and its\n"
    "                description QVWIN.TXT\n"
    "\n"
    "QV_VIDEO=headless runs without a display (input from QV_SCRIPT); QV_WINDOWED=1\n"
    "opens a window instead of the whole screen. Each choice is also written to the\n"
    "debug output: DEBUGACTIVE=screen (standard output), log (debug.log) or pyx\n"
    "(the debug window).\n"
    "\n"
    "Exit status: 0 done, 1 failure, 2 usage error.\n";

// An even width matters: rows of an IFF image are padded to an even length, and make_texture
// writes its rows without padding.
constexpr int kTextureSize = 96;

// ---- the demo texture ----------------------------------------------------

void put_be16(std::string& s, int v) {
    // IFF stores numbers with the high byte first, whatever the host's byte order, so the bytes
    // are split by hand.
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
            // The factors of u and v are whole numbers, which is what makes the edges meet: 4 * u
            // gives four stripes of 24 pixels each across 96, before the inner sine bends them.
            double grain = std::sin(tau * (4 * u + 0.7 * std::sin(tau * 2 * v)));
            double rings = std::sin(tau * (9 * u + 1.5 * std::sin(tau * (v + u))));
            // Per-pixel noise: the product wraps at 32 bits and the shift keeps its top three
            // bits, so h is 0 to 7 and the same on each run.
            unsigned h = unsigned(x * 73856093u ^ y * 19349663u) * 2654435761u >> 29;
            // With h shifted to -4..3 the sum stays between 96 - 16 - 6 - 4 = 70 and 96 + 16 + 6 +
            // 3 = 121. The clamp below keeps the value a byte if the amplitudes are raised.
            int p = int(96 + 16 * grain + 6 * rings + int(h) - 4);
            body += char(p < 0 ? 0 : p > 255 ? 255 : p);
        }
    // The header's fields have fixed places and add up to 20 bytes, so their order and widths must
    // not change.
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
    // The ramp runs from (40, 28, 18) at index 0 to (190, 140, 90) at index 255. The texture's
    // pixels use only its middle part.
    for (int i = 0; i < 256; i++) { // a brown ramp
        cmap += char(40 + i * 150 / 255);
        cmap += char(28 + i * 112 / 255);
        cmap += char(18 + i * 72 / 255);
    }
    // The first four characters, blank included, are the form's type "PBM "; "BMHD" begins the
    // first chunk.
    std::string chunks = "PBM BMHD";
    put_be32(chunks, uint32_t(bmhd.size()));
    chunks += bmhd + "CMAP";
    put_be32(chunks, uint32_t(cmap.size()));
    chunks += cmap + "BODY";
    // The chunk sizes are 20, 768 and 96 * 96 = 9216, all even, so none needs the pad byte IFF
    // asks for after an odd chunk.
    put_be32(chunks, uint32_t(body.size()));
    chunks += body;
    std::string out = "FORM";
    // The FORM size counts what follows it, the type included: 4 + 28 + 776 + 9224 = 10032.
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
                      "100 42 32\n";

// Returns the program's exit status. A folder that already exists is no error, and files of these
// names in it are overwritten.
int write_texture(const char* dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "qvwin: cannot create %s: %s\n", dir, ec.message().c_str());
        return 1;
    }
    struct {
        const char* name;
        std::string bytes;
    } files[] = {{"QVWIN.LBM", make_texture()}, {"QVWIN.TXT", kScheme}};
    for (const auto& f : files) {
        fs::path p = fs::path(dir) / f.name;
        FILE* out = std::fopen(p.c_str(), "wb");
        if (!out) {
            std::fprintf(stderr, "qvwin: cannot create %s: %s\n", p.c_str(), std::strerror(errno));
            return 1;
        }
        bool ok = std::fwrite(f.bytes.data(), 1, f.bytes.size(), out) == f.bytes.size();
        // errno is saved at once because fclose may change it before the message is printed.
        int err = errno;
        // The file is closed whether or not the write succeeded. Buffered bytes may reach the disk
        // only now, so a full disk can show up here first; an earlier write error keeps its own
        // errno.
        if (std::fclose(out) != 0 && ok) ok = false, err = errno;
        if (!ok) {
            std::fprintf(stderr, "qvwin: cannot write %s: %s\n", p.c_str(), std::strerror(err));
            // A partial file is removed so that it can't be taken for a good one. When the second
            // file fails, the first stays.
            std::remove(p.c_str());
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
    // The argument holds five bits each of red, green and blue, red highest: 0x7C00 is full red,
    // 0x0842 a dark grey with 2 in each. The mask keeps the index within the 32768 possible
    // colours.
    return colorTable[rgb15 & 0x7FFF];
}

constexpr int kLabel = COLOR_SCHEME_0 + 3; // scheme colour 3

int framed(int x, int y, int w, int h, int flags, const char* title) {
    // All windows of the demo are made here, so this flag is what lets the user drag each of them.
    // The caller gets the id, or -1, and draws the window itself once its content is in place.
    int id = win_add(x, y, w, h, COLOR_WINDOW_DEFAULT, flags | WINDOW_DRAGGABLE);
    if (id == -1) return -1;
    win_border(id);
    if (title) {
        int th = text_height();
        // The title strip keeps 9 pixels free at either side. menu_bar puts its bar on the same
        // rectangle, which is why the head window passes no title.
        win_fill(id, 9, 9, w - 18, th + 4, COLOR_SCHEME_0 + 2);
        win_print(id, title, w - 24, 12, 11, kLabel | TEXT_SHADOW | TEXT_NO_FILL | TEXT_TRUNCATE);
    }
    return id;
}

void fonts_window() {
    int loaded[TEXT_NUM_FONTS], count = 0, height = 0;
    // The font in use is remembered because the loop below switches fonts, and the windows built
    // afterwards measure themselves with text_height().
    int first = text_curr();
    for (int n = 0; n < TEXT_NUM_FONTS; n++) {
        const text_font_info* f = PYX_text_font_info(n);
        // This first pass only measures: the window's height must be known before it can be
        // created. Each font adds its height plus 4, the same step the printing loop takes.
        if (f && f->num > 0) loaded[count++] = n, height += f->height + 4;
    }
    int th = text_height();
    // Printing starts at th + 22 and the lines take up height, so 12 pixels remain below them,
    // besides the gap after the last line.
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
    // Room for six lines: the first at th + 24, five more at steps of th + 6, then 16 pixels below
    // the last. A further line needs the factor 5 raised.
    int id = framed(440, 76, 176, 5 * (th + 6) + th + 40, 0, "Text flags");
    if (id == -1) return;
    int y = th + 24;
    win_print(id, "Plain", 0, 16, y, kLabel | TEXT_NO_FILL | TEXT_TRUNCATE);
    // y moves on inside the argument list, so each call prints one step below the one before;
    // taking a call out closes the gap.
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
    // The panes are cut straight into the window's pixels, w bytes to a row. This has to come
    // after framed has painted the window and before win_draw shows it.
    unsigned char* buf = win_get_buf(id);
    int top = text_height() + 16;
    for (int y = top; y < h - 8; y++)
        for (int x = 8; x < w - 8; x++)
            if ((x - 8) % 50 >= 4 && (y - top) % 42 >= 4) buf[y * w + x] = 0;
    win_draw(id);
}

int status_window(int* line_y) {
    int th = text_height();
    int h = 3 * th + 40;
    // The window is placed from its bottom edge, which stays at 472, 8 pixels above the screen's
    // end, whatever the font's height. Its height leaves room for the title and two lines: the
    // pointer line here and report's line below it.
    int id = framed(24, 472 - h, 360, h, 0, "Mouse");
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
    // This line is printed over its former text again and again, so unlike the labels painted once
    // it goes without TEXT_NO_FILL.
    win_print(id, line, win_width(id) - 32, 16, y, kLabel | TEXT_REFRESH_WINDOW);
}

// ---- the menu bar and the dialogs behind it ------------------------------

// Alt and a letter give 0x100 + the letter key's scan code.
constexpr int kAltD = 0x100 + 0x20, kAltW = 0x100 + 0x11, kAltH = 0x100 + 0x23;

// The empty string is a separator that still takes an index: "Message box..." is item 5, not 4.
// The order here must match the cases in run_menu_item, and the length the count in menu_bar.
const char* const kDialogItems[] = {
    "Choose from a list...", "Enter a name...", "Enter a number...", "Read some lines...", "",
    "Message box...",        "Question..."};
// The separator is index 4, so "Quit" is item 5, the case that makes run_menu_item return false.
const char* const kWindowItems[] = {
    "Pull-down here...", "Timed message", "Debug line", "Close the debug window", "", "Quit"};
const char* const kHelpItems[] = {"About qvwin..."};

const char* const kColours[] = {
    "Amber",   "Aquamarine", "Azure",  "Beige",  "Black", "Blue",   "Bronze", "Brown",   "Carmine",
    "Cerise",  "Coral",      "Cream",  "Cyan",   "Gold",  "Green",  "Grey",   "Indigo",  "Ivory",
    "Jade",    "Lemon",      "Lilac",  "Maroon", "Navy",  "Ochre",  "Olive",  "Orange",  "Peach",
    "Pink",    "Plum",       "Purple", "Red",    "Rose",  "Ruby",   "Rust",   "Saffron", "Sand",
    "Scarlet", "Silver",     "Tan",    "Teal",   "Umber", "Violet", "White",  "Yellow"};
constexpr int kNumColours = int(sizeof kColours / sizeof kColours[0]);

// The number of lines is given as a plain 6 where the notes are shown, so a line added or removed
// here needs that call changed as well.
const char* const kNotes[] = {"qvwin 1.1",
                              "",
                              "- A menu bar: Alt+D, Alt+W and Alt+H open its pull-downs,",
                              "  the arrows move, Enter or a click chooses, Esc closes.",
                              "- The standard dialogs behind the Dialogs menu.",
                              "- Debug lines in a window of their own (DEBUGACTIVE=pyx)."};
const char* const kAbout[] = {"qvwin shows the window system of the kit on its own.",
                              "Drag any window; the \"Window pane\" is transparent.", "Esc quits."};

struct demo_state {
    int status = -1, status_y = 0; // the "Mouse" window and its first line
    int debug_lines = 0;
    // Twenty characters and the terminating NUL; the name dialog's limit is derived from this
    // size.
    char name[21] = "Player One";
    int players = 4;
    // An index into kColours, handed to the list again the next time it opens.
    int colour = 0;
};

demo_state g_demo;

// The outcome of a dialog: the status window's second line and a debug line.
void report(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void report(const char* fmt, ...) {
    char line[128];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    // The debug line comes first, so an outcome is still logged when there is no status window.
    // Text beyond 127 characters is cut.
    debug_printf("qvwin: %s\n", line);
    if (g_demo.status == -1) return;
    win_print(g_demo.status, line, win_width(g_demo.status) - 32, 16,
              g_demo.status_y + text_height() + 4, kLabel | TEXT_REFRESH_WINDOW);
}

void menu_bar(int head, int w) {
    int th = text_height();
    // Without a bar there is nothing to hang the pull-downs on; the window then stays empty and
    // the demo goes on.
    if (win_register_menu_bar(head, 9, 9, w - 18, th + 4, kLabel, COLOR_SCHEME_0 + 2) != 0) return;
    struct {
        const char* title;
        int key;
        const char* const* items;
        int count;
    } menus[] = {{"Dialogs", kAltD, kDialogItems, 7},
                 {"Window", kAltW, kWindowItems, 6},
                 {"Help", kAltH, kHelpItems, 1}};
    int x = 6;
    for (const auto& m : menus) {
        win_register_menu_pulldown(head, x, m.title, m.key, m.count, m.items, kLabel,
                                   COLOR_SCHEME_0);
        // Each title starts 24 pixels after the end of the one before, measured in the current
        // font, so titles can change without new positions.
        x += text_width(m.title) + 24;
    }
    const char* hint = "Alt+D, Alt+W, Alt+H: menus   Esc quits";
    // The hint is set flush right: its start is the window's width less 16 and its own width.
    win_print(head, hint, 0, w - 16 - text_width(hint), 11, kLabel | TEXT_NO_FILL | TEXT_TRUNCATE);
}

// Runs what item of the pull-down opened by key stands for; false for Quit.
bool run_menu_item(int key, int item) {
    // The cases are positions in the item tables. An index without a case, such as a separator's
    // 4, does nothing and the demo goes on.
    if (key == kAltD) {
        switch (item) {
            case 0: {
                int r = win_list_select_at("Pick a colour", kColours, kNumColours, nullptr, 120, 90,
                                           kLabel, g_demo.colour);
                // A negative result means nothing was picked; the former choice is kept, as it is
                // used as an index later.
                if (r >= 0) g_demo.colour = r;
                r >= 0 ? report("Colour: %s", kColours[r]) : report("No colour chosen");
                break;
            }
            case 1: {
                // The dialog edits a copy, so a name typed and then abandoned does not touch the
                // stored one.
                char name[sizeof g_demo.name + 2];
                std::snprintf(name, sizeof name, "%s", g_demo.name);
                if (win_get_str(name, int(sizeof g_demo.name) - 1, "Your name:", 150, 150) == 0) {
                    // Copies 20 bytes whatever the name's length; the NUL set next ends a name
                    // that fills them all.
                    std::memcpy(g_demo.name, name, sizeof g_demo.name - 1); // 20 at most
                    g_demo.name[sizeof g_demo.name - 1] = '\0';
                    report("Name: %s", g_demo.name);
                } else {
                    report("Name left as %s", g_demo.name);
                }
                break;
            }
            case 2:
                // The number is edited in place within 1 to 8; 0 means it was accepted. Both
                // branches then report the value held in g_demo.
                win_get_num_i(&g_demo.players, 1, 8, 0, "Players (1 to 8):", 200, 150) == 0
                    ? report("Players: %d", g_demo.players)
                    : report("Players left at %d", g_demo.players);
                break;
            case 3:
                // A result of 1 stands for the "Again" button and opens the notes once more; any
                // other result ends the loop.
                while (win_output("Release notes", kNotes, 6, 100, 120, kLabel, "Again") == 1) {
                }
                report("Notes read");
                break;
            case 5:
                win_msg("The message box waits for Done or Esc.", 160, 200, kLabel | TEXT_SHADOW);
                report("Message read");
                break;
            case 6:
                report("Question: %s",
                       win_yes_no("Is this a question?", 200, 200, kLabel | TEXT_SHADOW) == 1
                           ? "yes"
                           : "no");
                break;
        }
    } else if (key == kAltW) {
        switch (item) {
            case 0: {
                int mx, my;
                mouse_get_position(&mx, &my);
                static const char* const here[] = {"North", "East", "", "South", "West"};
                // Results count the separator too: South is 3 and West is 4, which is why r can
                // index the same array directly.
                int r = win_pull_down(here, 5, mx, my, kLabel);
                r >= 0 ? report("Direction: %s", here[r]) : report("No direction");
                break;
            }
            case 1:
                win_timed_msg("A timed message: gone in three seconds", kLabel | TEXT_SHADOW);
                report("Timed message shown");
                break;
            case 2: {
                char line[48];
                // The counter is raised first, so the first line is number 1. The text goes to the
                // debug window directly and not through report, so the status window does not
                // change.
                std::snprintf(line, sizeof line, "Debug line %d\n", ++g_demo.debug_lines);
                win_debug(line);
                break;
            }
            case 3:
                win_debug_delete();
                break;
            case 5:
                // Ends the loop in pyx_main the same way Esc does, so win_exit still runs.
                return false;
        }
    } else if (key == kAltH && item == 0) {
        win_output("About qvwin", kAbout, 3, 110, 160, kLabel, nullptr);
        report("About read");
    }
    return true;
}

} // namespace

int pyx_main(int, char**) {
    // A folder needs no archive name, since main has made it the current one. For an archive the
    // current folder is the one that holds it, so its bare file name is enough.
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
        // A plain return would not carry the failure into the exit status, hence exit() here and
        // for the data above.
        std::exit(1);
    }
    win_buffering(1);
    win_texture("QVWIN.TXT");
    win_set_bk_color(color(0x0842));

    debug_register_env();
    int th = text_height();
    // The menu bar is added before the window is drawn, so both appear together.
    int head = framed(24, 16, 592, th + 36, 0, nullptr);
    if (head != -1) {
        menu_bar(head, 592);
        win_draw(head);
    }
    fonts_window();
    flags_window();
    glass_window();
    int status_y = 0;
    int status = status_window(&status_y);
    // report prints in the status window only once this id is set; until then it finds -1 and
    // writes the debug line alone.
    g_demo.status = status;
    g_demo.status_y = status_y;
    mouse_show();

    int last = -1, px = -1, py = -1;
    show_status(status, status_y, last);
    for (;;) {
        // -1 means no input is waiting. A menu choice arrives as two codes, the pull-down's key
        // and then the item, so the second must be fetched at once or the next round would take it
        // for a key.
        int c = get_input();
        if (c == 27) break;
        if (c == kAltD || c == kAltW || c == kAltH) { // a menu item was chosen: its index follows
            if (!run_menu_item(c, get_input())) break;
            continue;
        }
        int mx, my;
        mouse_get_position(&mx, &my);
        // The status line is reprinted only on a new code or a moved pointer. The last code is
        // kept while the mouse alone moves.
        if (c != -1 || mx != px || my != py) {
            if (c != -1) last = c;
            px = mx, py = my;
            show_status(status, status_y, last);
        }
        // The loop rests only when nothing was waiting, so codes already queued are handled
        // without delay.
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
        std::printf("qvwin (Quorvale CD kit) %s\n", QV_VERSION);
        return 0;
    }
    // The word is taken as the command even when a folder has that name; such a folder can still
    // be given as ./texture.
    if (arg == "texture") {
        if (argc != 3) {
            std::fprintf(stderr, "qvwin: texture needs one folder\n%s", kUsage);
            return 2;
        }
        return write_texture(argv[2]);
    }
    if (argc > 2 || (!arg.empty() && arg[0] == '-')) {
        // Names the argument at fault: the second one when there are too many, else the unknown
        // option.
        std::fprintf(stderr, "qvwin: unexpected argument '%s'\n%s", argv[argc > 2 ? 2 : 1], kUsage);
        return 2;
    }
    g_data = arg;
    if (g_data.empty()) { // the build's demo data, beside this program's build folder
        char self[4096];
        if (host_self_path(self, sizeof self) == 0) {
            // Two levels up from the program's folder: /b/tools/qvwin/qvwin leads to
            // /b/demo/qvwin. If that is no folder, g_data stays empty and the current folder
            // serves.
            fs::path d = fs::path(self).parent_path() / ".." / ".." / "demo" / "qvwin";
            std::error_code ec;
            if (fs::is_directory(d, ec)) g_data = fs::canonical(d, ec).string();
        }
    }
    std::error_code ec;
    if (!g_data.empty()) {
        // The path is made absolute before the current folder changes below; a relative one would
        // point elsewhere afterwards.
        fs::path data = fs::absolute(g_data, ec);
        if (ec || !fs::exists(data, ec)) {
            // A path that simply isn't there leaves ec clear, so the text for ENOENT is used in
            // that case.
            std::fprintf(stderr, "qvwin: cannot open %s: %s\n", g_data.c_str(),
                         ec ? ec.message().c_str() : std::strerror(ENOENT));
            return 1;
        }
        g_data = data.string();
        // The texture description is opened by its bare name, so the data's folder, or the one
        // holding the archive, must become the current one before the window system starts.
        fs::current_path(fs::is_directory(data, ec) ? data : data.parent_path(), ec);
        if (ec) {
            std::fprintf(stderr, "qvwin: cannot open %s: %s\n", g_data.c_str(),
                         ec.message().c_str());
            return 1;
        }
    }
    // Only the program's name is passed on; the data argument has been dealt with and travels in
    // g_data.
    return PYX95_main(1, argv);
}
