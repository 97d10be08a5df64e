// intrface: message box, question box and timed messages (see intrface.h);
// the lists and entry fields are in intrface_entry.cpp, the menus and the
// debug window in intrface_menu.cpp.
//
// Index
//   layout ............. lines of a modal box: split at line feeds, wrapped to the screen
//   modal boxes ........ modal_box, win_msg, win_yes_no
//   timed messages ..... the ring of five, rows, expiry, clicks
//   start and stop ..... PYX_intr_init, PYX_intr_exit
//
// Decisions:
// - A modal box shows its text line by line: a line feed starts a new line
//   (the installer's texts carry them) and a line wider than the screen
//   allows is wrapped at its last space that fits, or cut where no space
//   does. Each line adds one text height to the box, so a one-line box has
//   the classic size: 3 text heights + 16 high, the text's width + 32 wide
//   and at least 96 (message) or 160 (question). Lines that would make the
//   box taller than the screen are left out. Without this a long path in an
//   error message would make the box wider than the screen, the window
//   would be refused, and the user would see nothing at all.
// - A box's text reads on it whatever colour the caller asked for
//   (text_readable_color): the installer's copy messages and questions ask
//   for scheme colour 3, light grey on the grey of scheme colour 0 (about
//   3 : 1), and get white. The caller's flags (shadow, no fill) stay.
// - The message box also ends on Enter and space, the keys that press the
//   only button of a box everywhere else.
// - Both boxes are a scripted run's boxes too (host_box_answer): an
//   "answer" line due once they are drawn, or reached by the script while
//   they wait (after a "wait", say), answers them, and each is written to
//   the transcript with the window's title as its caption, whatever
//   answered it.
// - A timed message whose window cannot be made gives its row back.
// - Clicking a timed message removes it on the release of the left button,
//   like any button; the press does nothing.
#include "lib/pyx/intrface.h"

#include "lib/host/video.h"
#include "lib/pyx/button.h"
#include "lib/pyx/grbuf.h"
#include "lib/pyx/input.h"
#include "lib/pyx/memory.h"
#include "lib/pyx/pyx.h"
#include "lib/pyx/svga.h"
#include "lib/pyx/text.h"
#include "lib/pyx/winmain.h"

#include <cstring>

namespace {

// ---- layout -------------------------------------------------------------------

// The lines of a modal box, NUL-separated one after another in one block.
struct box_lines {
    char* text = nullptr;
    int count = 0;
    int widest = 0;
    ~box_lines() { mem_free(text); }
};

// The width of the first n characters of s.
int prefix_width(char* s, size_t n) {
    char keep = s[n];
    s[n] = '\0';
    int w = text_width(s);
    s[n] = keep;
    return w;
}

// Splits text into lines no wider than max_width; at most max_lines of them.
bool layout(const char* text, int max_width, int max_lines, box_lines* out) {
    const size_t len = std::strlen(text);
    char* work = static_cast<char*>(mem_malloc(len + 1));
    // Every break adds at most one NUL: 2 x len + 1 bytes hold any layout.
    out->text = static_cast<char*>(mem_malloc(2 * len + 2));
    if (!work || !out->text) {
        mem_free(work);
        return false;
    }
    std::memcpy(work, text, len + 1);
    char* put = out->text;
    auto emit = [&](const char* s, size_t n) {
        if (out->count >= max_lines) return;
        std::memcpy(put, s, n);
        put[n] = '\0';
        int w = text_width(put);
        if (w > out->widest) out->widest = w;
        put += n + 1;
        out->count++;
    };
    char* p = work;
    while (out->count < max_lines) {
        char* end = std::strchr(p, '\n');
        size_t n = end ? size_t(end - p) : std::strlen(p);
        while (n > 0 && prefix_width(p, n) > max_width) {
            size_t fit = 1; // the longest prefix that fits, at least one character
            while (fit < n && prefix_width(p, fit + 1) <= max_width) fit++;
            size_t cut = fit;
            while (cut > 0 && p[cut] != ' ') cut--;
            if (cut == 0) {
                emit(p, fit);
                p += fit;
                n -= fit;
            } else {
                emit(p, cut);
                p += cut + 1;
                n -= cut + 1;
            }
        }
        emit(p, n);
        if (!end) break;
        p = end + 1;
    }
    mem_free(work);
    *put = '\0';
    return true;
}

// ---- modal boxes --------------------------------------------------------------

struct box_button {
    const char* label;
    int x_from_center; // left edge relative to w / 2
    int code;          // given on release
};

// Builds a framed modal box with the text and the buttons, shows it and
// returns its window id, or -1.
int modal_box(const char* text, int x, int y, int color, int min_width, const box_button* buttons,
              int num_buttons) {
    if (!PYX_win_init_flag || !text) return -1;
    const int th = text_height();
    const int sw = scr_size.lrx - scr_size.ulx + 1, sh = scr_size.lry - scr_size.uly + 1;
    const int max_lines = th > 0 ? (sh - 16) / th - 2 : 1;
    box_lines lines;
    if (max_lines < 1 || !layout(text, sw - 32, max_lines, &lines)) return -1;
    const int n = lines.count > 0 ? lines.count : 1;
    int w = lines.widest + 16;
    if (w < min_width) w = min_width;
    w += 16;
    const int h = (n + 2) * th + 16;
    int id = win_add(x, y, w, h, COLOR_WINDOW_DEFAULT, WINDOW_MOVE_ON_TOP | WINDOW_MODAL);
    if (id == -1) return -1;
    win_border(id);
    unsigned char* buf = win_get_buf(id);
    const int c = text_readable_color(PYX_resolve_color(color), buf, w,
                                      rect{16, 8, w - 17, 8 + lines.count * th - 1});
    const char* line = lines.text;
    for (int i = 0; i < lines.count; i++) {
        text_to_buf(buf + ptrdiff_t(8 + i * th) * w + 16, line, w - 32, w, c);
        line += std::strlen(line) + 1;
    }
    for (int i = 0; i < num_buttons; i++)
        win_register_text_button(id, w / 2 + buttons[i].x_from_center, h - 14 - th, -1, -1, -1,
                                 buttons[i].code, buttons[i].label, 0);
    win_draw(id);
    return id;
}

} // namespace

int win_msg(const char* text, int x, int y, int color) {
    static const box_button done[] = {{"Done", -32, 27}};
    int id = modal_box(text, x, y, color, 80, done, 1);
    if (id == -1) return -1;
    while (host_box_answer(PYX95_title, HOST_MB_OK) == 0) {
        const int code = get_input();
        if (code == INPUT_KEY_ESC || code == INPUT_KEY_ENTER || code == INPUT_KEY_SPACE ||
            code == INPUT_KEY_CLOSE)
            break;
    }
    win_delete(id);
    host_box_answered(PYX95_title, text, HOST_ID_OK);
    return 0;
}

int win_yes_no(const char* question, int x, int y, int color) {
    static const box_button yes_no[] = {{"Yes", -64, 'y'}, {"No", 16, 'n'}};
    int id = modal_box(question, x, y, color, 144, yes_no, 2);
    if (id == -1) return -1;
    int answer = -1;
    while (answer == -1) {
        if (const int scripted = host_box_answer(PYX95_title, HOST_MB_YESNO)) {
            answer = scripted == HOST_ID_YES ? 1 : 0;
            break;
        }
        switch (get_input()) {
            case 27:
            case 'n':
            case 'N':
                answer = 0;
                break;
            case 13:
            case ' ':
            case 'y':
            case 'Y':
                answer = 1;
                break;
            default:
                break;
        }
    }
    win_delete(id);
    host_box_answered(PYX95_title, question, answer ? HOST_ID_YES : HOST_ID_NO);
    return answer;
}

// ---- timed messages -----------------------------------------------------------

namespace {

constexpr int TM_SIZE = 5;

struct tm_entry {
    uint32_t start_time;
    int win_id;
    int location;
};

struct tm_place {
    int taken;
    int y;
};

tm_entry tm_queue[TM_SIZE];
int tm_kill = -1; // the oldest entry, -1 when none is shown
int tm_add = 0;   // the next entry to fill
tm_place tm_location[TM_SIZE];
uint32_t tm_persistence = 3000;
int tm_text_x = 16, tm_text_y = 16, tm_h = 0, scr_center_x = 0;
int tm_watch_active = 0;

void tm_watch_msgs(void);

void tm_reset_queue() {
    tm_add = 0;
    tm_kill = -1;
    remove_bk_process(tm_watch_msgs);
}

bool tm_index_active(int i) {
    if (tm_kill == -1) return false;
    if (tm_add == tm_kill) return true; // full
    if (tm_kill < tm_add) return i >= tm_kill && i < tm_add;
    return i < tm_add || i >= tm_kill;
}

void tm_kill_msg() {
    if (tm_kill == -1) return;
    tm_entry& e = tm_queue[tm_kill];
    win_delete(e.win_id);
    tm_location[e.location].taken = 0;
    tm_kill = (tm_kill + 1) % TM_SIZE;
    if (tm_kill == tm_add) tm_reset_queue();
}

void tm_kill_out_of_order(int i) {
    if (tm_kill == -1 || !tm_index_active(i)) return;
    win_delete(tm_queue[i].win_id);
    tm_location[tm_queue[i].location].taken = 0;
    // The older messages move up one place in the ring to close the gap.
    while (i != tm_kill) {
        int before = (i + TM_SIZE - 1) % TM_SIZE;
        tm_queue[i] = tm_queue[before];
        i = before;
    }
    tm_kill = (tm_kill + 1) % TM_SIZE;
    if (tm_kill == tm_add) tm_reset_queue();
}

void tm_watch_msgs(void) {
    if (tm_watch_active) return;
    tm_watch_active = 1;
    while (tm_kill != -1 && elapsed_time(tm_queue[tm_kill].start_time) >= tm_persistence)
        tm_kill_msg();
    tm_watch_active = 0;
}

void tm_click_response(int button_id, int) {
    if (tm_kill == -1) return;
    int win = win_button_winID(button_id);
    int i = tm_kill;
    do {
        if (tm_queue[i].win_id == win) {
            tm_kill_out_of_order(i);
            return;
        }
        i = (i + 1) % TM_SIZE;
    } while (i != tm_add);
}

} // namespace

int win_timed_msg(const char* text, int color) {
    if (!PYX_win_init_flag || !text || tm_add == tm_kill) return -1;
    const int w = text_width(text) + 2 * tm_text_x;
    const int x = scr_center_x - w / 2;
    int row = 0;
    while (row < TM_SIZE && tm_location[row].taken) row++;
    if (row == TM_SIZE) return -1;
    int id = win_add(x, tm_location[row].y, w, tm_h, COLOR_SCHEME_0, WINDOW_MOVE_ON_TOP);
    if (id == -1) return -1;
    tm_location[row].taken = 1;
    win_border(id);
    win_print(id, text, 0, tm_text_x, tm_text_y, color);
    int button =
        win_register_button(id, 0, 0, w, tm_h, -1, -1, -1, -1, nullptr, nullptr, nullptr, 0);
    win_register_button_func(button, nullptr, nullptr, nullptr, tm_click_response);
    win_draw(id);
    const bool was_empty = tm_kill == -1;
    tm_queue[tm_add] = {get_time(), id, row};
    tm_add = (tm_add + 1) % TM_SIZE;
    if (was_empty) {
        tm_kill = 0;
        add_bk_process(tm_watch_msgs);
    }
    return 0;
}

void win_timed_msg_defaults(uint32_t persistence) {
    tm_persistence = persistence;
}

void PYX_intr_lighten(int id, int x, int y, int width, int height) {
    win_window* w = PYX_win_init_flag ? PYX_find(id) : nullptr;
    if (!w || !w->buf) return;
    if (x < 0) width += x, x = 0;
    if (y < 0) height += y, y = 0;
    if (x + width > w->width) width = w->width - x;
    if (y + height > w->height) height = w->height - y;
    if (width > 0 && height > 0)
        lighten_buf(w->buf + ptrdiff_t(y) * w->width + x, width, height, w->width);
}

int PYX_timed_msg_count(void) {
    if (tm_kill == -1) return 0;
    int n = (tm_add - tm_kill + TM_SIZE) % TM_SIZE;
    return n == 0 ? TM_SIZE : n;
}

// ---- start and stop -----------------------------------------------------------

void PYX_intr_init(void) {
    tm_add = 0;
    tm_kill = -1;
    tm_persistence = 3000;
    tm_watch_active = 0;
    scr_center_x = scr_size.lrx >> 1;
    const int b = scr_size.lry;
    tm_text_x = tm_text_y = b < 479 ? 10 : 16;
    tm_h = text_height() + 2 * tm_text_y;
    for (int i = 0; i < TM_SIZE; i++) tm_location[i] = {0, (b >> 2) + i * (b >> 3)};
}

void PYX_intr_exit(void) {
    remove_bk_process(tm_watch_msgs);
    while (tm_kill != -1) tm_kill_msg();
    for (tm_place& p : tm_location) p.taken = 0;
    PYX_intr_menu_exit();
}
