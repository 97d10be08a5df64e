// intrface: the list dialog, the output box and the entry dialogs with their
// field editors (see intrface.h).
//
// Index
//   helpers ............ scheme colours, bevels, text buttons
//   lists .............. win_width_needed, find_first_letter, win_list_select(_at)
//   output box ......... win_output
//   text entry ......... win_input_str, win_get_str
//   number entry ....... calc_max_field_chars_wcursor, get_num_i, win_get_num_i
//
// Decisions:
// - A press on a row of the list chooses the item on that row (the row
//   is selected first); a press on an empty row below a short list does
//   nothing. Enter chooses the selected item.
// - The scroll buttons show the font's arrows (characters 0x18 and 0x19);
//   a font without them gets arrows drawn on the buttons.
// - The list's thumb starts where the first item shown puts it, so a list
//   opened at item 22 of 25 shows its thumb at the bottom. A track too short
//   for the thumb's travel keeps the thumb at its top.
// - Redrawing the list after a scroll fills the area and draws its sunken
//   frame again, so the frame's sides stay.
// - win_input_str and get_num_i draw their text with a copy that carries
//   the cursor, so the caller's string never holds the '_'. A starting text
//   longer than max_len is cut to max_len. The cursor is taken off the
//   screen when editing ends.
// - "The first key" of the field editors is the first input code that is a
//   key or a button's code (0 or more); mouse movement and clicks that no
//   button took do not count.
// - get_num_i fills its whole field with scheme colour 0 and draws the text
//   over it, so the window's texture never shows inside the field. A
//   starting number that does not fit the field starts it empty. The typed
//   text is read as a 64-bit number and a value beyond an int is clamped to
//   the nearest int (the field holds at most max_chars - 1 characters).
// - win_get_num_i formats its range message before it makes its window, so
//   a failing allocation leaves nothing on the screen. Esc gives the caller's
//   value back even when it lay outside the range and was clamped for the
//   field.
// - win_output draws each line cut to the box's width (a box narrowed at
//   the screen's edge cuts its lines rather than dropping them); an empty
//   line is a blank line. The box is at least as wide as its buttons need,
//   96 pixels with "Done" alone and twice the extra button's width + 40
//   with two, so a short text never puts a button outside the box.
#include "lib/pyx/intrface.h"

#include "lib/color/color.h"
#include "lib/pyx/button.h"
#include "lib/pyx/input.h"
#include "lib/pyx/memory.h"
#include "lib/pyx/mouse.h"
#include "lib/pyx/pyx.h"
#include "lib/pyx/svga.h"
#include "lib/pyx/text.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// ---- helpers ------------------------------------------------------------------

constexpr int SCHEME_FIELD = COLOR_SCHEME_0;     // field and list backgrounds
constexpr int SCHEME_LIGHT = COLOR_SCHEME_0 + 1; // the light edge of a bevel
constexpr int SCHEME_DARK = COLOR_SCHEME_0 + 2;  // the dark edge
constexpr int SCHEME_TEXT = COLOR_SCHEME_0 + 3;  // entry text, list titles
constexpr int SCHEME_TITLE = COLOR_SCHEME_0 + 4; // titles of the entry dialogs
constexpr int SCHEME_ALERT = COLOR_SCHEME_0 + 5; // the range message

void raised(int id, int ulx, int uly, int lrx, int lry) {
    win_shaded_box(id, ulx, uly, lrx, lry, SCHEME_LIGHT, SCHEME_DARK);
}
void sunken(int id, int ulx, int uly, int lrx, int lry) {
    win_shaded_box(id, ulx, uly, lrx, lry, SCHEME_DARK, SCHEME_LIGHT);
}

int dialog_window(int x, int y, int w, int h) {
    return win_add(x, y, w, h, COLOR_WINDOW_DEFAULT, WINDOW_MOVE_ON_TOP | WINDOW_MODAL);
}

int text_button_width(const char* text) {
    return text_width(text) + 16;
}

// Draws an arrow on every image of a text button whose font has no arrow
// glyph: a triangle pointing up or down in scheme colour 3, one pixel lower
// and to the right on the pressed image.
void draw_arrow(int button, bool up) {
    win_button* b = PYX_find_button(button, nullptr);
    if (!b) return;
    const int bw = b->rect.lrx - b->rect.ulx + 1, bh = b->rect.lry - b->rect.uly + 1;
    int k = bw / 2 - 4;
    if (bh / 2 - 3 < k) k = bh / 2 - 3;
    if (k < 1) return;
    const unsigned char c = (unsigned char)(PYX_resolve_color(SCHEME_TEXT) & 0xFF);
    for (unsigned char* image : {b->up_image, b->down_image, b->hover_image}) {
        if (!image) continue;
        const int shift = image == b->down_image ? 1 : 0;
        const int cx = bw / 2 + shift, top = (bh - (k + 1)) / 2 + shift;
        for (int i = 0; i <= k; i++) {
            const int half = up ? i : k - i;
            std::memset(image + ptrdiff_t(top + i) * bw + cx - half, c, size_t(2 * half + 1));
        }
    }
}

int clamp_int(long long v) {
    return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : int(v);
}

} // namespace

// ---- lists ------------------------------------------------------------------------

int win_width_needed(const char* const* list, int count) {
    int widest = 0;
    if (!list) return 0;
    for (int i = 0; i < count; i++)
        if (list[i]) {
            int w = text_width(list[i]);
            if (w > widest) widest = w;
        }
    return widest;
}

int find_first_letter(int key, const char* const* list, int count) {
    if (!list) return -1;
    if (key >= 'A' && key <= 'Z') key += 'a' - 'A';
    for (int i = 0; i < count; i++) {
        if (!list[i]) continue;
        int c = (unsigned char)list[i][0];
        if (c != 0 && (c == key || c == key - 32)) return i;
    }
    return -1;
}

namespace {

// A list dialog on the screen.
struct list_dialog {
    int id;
    const char* const* list;
    int count;
    int color;      // the items' colour code
    int w, h, th;   // window size, text height
    int lw, rows;   // list width and rows
    int y0, yb, yt; // first row, bottom of the list, top of the track
    int top, sel;   // first item shown, selected row of the page
    int thumb;      // the thumb's top
};

int thumb_top(const list_dialog& d) {
    if (d.count <= d.rows) return d.yt;
    int travel = d.rows * d.th - 2 * d.th - 31;
    if (travel < 0) travel = 0;
    return d.yt + int((long long)travel * d.top / (d.count - d.rows));
}

void draw_thumb(list_dialog& d) {
    d.thumb = thumb_top(d);
    PYX_intr_lighten(d.id, d.w - 21, d.thumb, 14, 14);
    raised(d.id, d.w - 21, d.thumb, d.w - 8, d.thumb + 13);
}

// Row r of the page into the buffer: the background, the item's text, and
// the light of the selection.
void draw_row(const list_dialog& d, int r) {
    const int y = d.y0 + r * d.th;
    win_fill(d.id, 8, y, d.lw, d.th, SCHEME_FIELD);
    if (d.top + r < d.count)
        win_text(d.id, d.list + d.top + r, 1, d.lw, 8, y, d.color | TEXT_NO_FILL);
    if (r == d.sel) PYX_intr_lighten(d.id, 8, y, d.lw, d.th);
}

void refresh_row(const list_dialog& d, int r) {
    const int y = d.y0 + r * d.th;
    rect rr = {8, y, 8 + d.lw - 1, y + d.th - 1};
    win_draw_rect(d.id, &rr);
}

void move_selection(list_dialog& d, int r) {
    const int old = d.sel;
    d.sel = r;
    draw_row(d, old);
    draw_row(d, r);
    refresh_row(d, old);
    refresh_row(d, r);
}

// The list area from top, the thumb, and the whole window to the screen.
void redraw_list(list_dialog& d) {
    win_fill(d.id, 5, d.y0 - 2, d.lw + 6, d.rows * d.th + 2, SCHEME_FIELD);
    int shown = d.count - d.top < d.rows ? d.count - d.top : d.rows;
    if (shown > 0) win_text(d.id, d.list + d.top, shown, d.lw, 8, d.y0, d.color | TEXT_NO_FILL);
    PYX_intr_lighten(d.id, 8, d.y0 + d.sel * d.th, d.lw, d.th);
    sunken(d.id, 5, d.y0 - 3, d.lw + 10, d.yb);
    if (d.count > d.rows) {
        win_fill(d.id, d.w - 21, d.thumb, 15, 15, SCHEME_FIELD);
        draw_thumb(d);
    }
    win_draw(d.id);
}

void scroll_to(list_dialog& d, int top) {
    if (top == d.top) return;
    d.top = top;
    redraw_list(d);
}

// The largest first item: the last page ends with the last item.
int last_top(const list_dialog& d) {
    return d.count > d.rows ? d.count - d.rows : 0;
}

// Builds the dialog; false when no window could be made.
bool make_list_dialog(list_dialog& d, const char* title, int x, int y, int start) {
    const int th = d.th = text_height();
    int lw = win_width_needed(d.list, d.count);
    int w = lw + 16;
    if (text_width(title) > w) w = text_width(title);
    w += 20;
    d.w = w;
    d.lw = lw = w - 36;
    d.id = -1;
    for (int k = 13; k >= 9 && d.id == -1; k--) {
        d.id = dialog_window(x, y, w, k * th + 22);
        d.h = k * th + 22;
        d.rows = k - 3;
    }
    if (d.id == -1) return false;
    const int id = d.id, h = d.h;
    d.y0 = th + 16;
    d.yb = d.y0 + d.rows * th;
    d.yt = d.y0 + th + 7;

    // The frame and the title.
    win_box(id, 0, 0, w - 1, h - 1, colorTable[0]);
    raised(id, 1, 1, w - 2, h - 2);
    win_fill(id, 5, 5, w - 11, th + 3, SCHEME_FIELD);
    win_print(id, title, 0, w / 2 - text_width(title) / 2, 8,
              SCHEME_TEXT | TEXT_SHADOW | TEXT_NO_FILL | TEXT_TRUNCATE);
    sunken(id, 5, 5, w - 6, th + 8);

    // Where the list starts.
    if (start < 0 || start >= d.count) start = 0;
    if (d.count - start < d.rows) {
        d.top = last_top(d);
        d.sel = start - d.top;
    } else {
        d.top = start;
        d.sel = 0;
    }

    // The list, the scroll bar, "Done".
    win_fill(id, 5, d.y0 - 2, lw + 6, d.rows * th + 2, SCHEME_FIELD);
    int shown = d.count - d.top < d.rows ? d.count - d.top : d.rows;
    if (shown > 0) win_text(id, d.list + d.top, shown, lw, 8, d.y0, d.color | TEXT_NO_FILL);
    PYX_intr_lighten(id, 8, d.y0 + d.sel * th, lw, th);
    sunken(id, 5, d.y0 - 3, lw + 10, d.yb);
    const int up =
        win_register_text_button(id, w - 25, d.y0 - 3, -1, -1, INPUT_KEY_UP, -1, "\x18", 0);
    const int down =
        win_register_text_button(id, w - 25, d.yb - th - 5, -1, -1, INPUT_KEY_DOWN, -1, "\x19", 0);
    if (text_char_width(0x18) <= 0) draw_arrow(up, true);
    if (text_char_width(0x19) <= 0) draw_arrow(down, false);
    win_register_text_button(id, w / 2 - 32, h - 14 - th, -1, -1, -1, 27, "Done", 0);
    const int track_bottom = d.yb - th - 10; // inside the track's frame
    win_fill(id, w - 21, d.yt, 15, track_bottom - d.yt + 1, SCHEME_FIELD);
    sunken(id, w - 22, d.yt - 1, w - 6, d.yb - th - 9);
    win_register_button(id, w - 21, d.yt, 15, track_bottom - d.yt + 1, -1, -1, LIST_TRACK_PRESS, -1,
                        nullptr, nullptr, nullptr, 0);
    draw_thumb(d);
    for (int r = 0; r < d.rows; r++)
        win_register_button(id, 8, d.y0 + r * th, lw, th, LIST_ROW_ENTER + r, -1,
                            LIST_ROW_PRESS + r, -1, nullptr, nullptr, nullptr, 0);
    win_register_button(id, 0, 0, w, th + 8, -1, -1, -1, -1, nullptr, nullptr, nullptr,
                        BUTTON_DRAG_HANDLE);
    win_draw(id);
    return true;
}

} // namespace

int win_list_select(const char* title, const char* const* list, int count,
                    win_select_func select_func, int x, int y, int color) {
    return win_list_select_at(title, list, count, select_func, x, y, color, 0);
}

int win_list_select_at(const char* title, const char* const* list, int count,
                       win_select_func select_func, int x, int y, int color, int start) {
    if (!PYX_win_init_flag || (!list && count > 0)) return -1;
    list_dialog d{};
    d.list = list;
    d.count = count > 0 ? count : 0;
    d.color = color;
    if (!make_list_dialog(d, title ? title : "", x, y, start)) return -1;

    int result = -1;
    for (;;) {
        const int c = get_input();
        if (c == -1) continue;
        int mx, my;
        mouse_get_position(&mx, &my);
        if (c == 27) break;
        if (c == 13 || (c >= LIST_ROW_PRESS && c < LIST_ROW_PRESS + d.rows)) {
            if (c != 13) {
                const int r = c - LIST_ROW_PRESS;
                if (d.top + r >= d.count) continue;
                if (r != d.sel) move_selection(d, r);
            }
            const int index = d.top + d.sel;
            if (index >= d.count) continue;
            if (!select_func) {
                result = index;
                break;
            }
            select_func(list, index);
        } else if (c >= LIST_ROW_ENTER && c < LIST_ROW_ENTER + d.rows) {
            const int r = c - LIST_ROW_ENTER;
            if (r != d.sel && d.top + r < d.count) move_selection(d, r);
        } else if (c == LIST_TRACK_PRESS) {
            win_window* w = PYX_find(d.id);
            const int thumb = d.thumb + (w ? w->rect.uly : 0);
            if (my < thumb)
                scroll_to(d, d.top - d.rows > 0 ? d.top - d.rows : 0);
            else if (my > thumb + 14)
                scroll_to(d, d.top + d.rows < last_top(d) ? d.top + d.rows : last_top(d));
        } else if (c == INPUT_KEY_HOME) {
            scroll_to(d, 0);
        } else if (c == INPUT_KEY_UP) {
            if (d.sel > 0)
                move_selection(d, d.sel - 1);
            else if (d.top > 0)
                scroll_to(d, d.top - 1);
        } else if (c == INPUT_KEY_PGUP) {
            scroll_to(d, d.top - d.rows > 0 ? d.top - d.rows : 0);
        } else if (c == INPUT_KEY_END) {
            if (d.top < last_top(d)) scroll_to(d, last_top(d));
        } else if (c == INPUT_KEY_DOWN) {
            if (d.sel < d.rows - 1 && d.sel < d.count - 1)
                move_selection(d, d.sel + 1);
            else if (d.top + d.rows < d.count)
                scroll_to(d, d.top + 1);
        } else if (c == INPUT_KEY_PGDN) {
            scroll_to(d, d.top + d.rows < last_top(d) ? d.top + d.rows : last_top(d));
        } else if (d.count > d.rows && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
            const int i = find_first_letter(c, list, d.count);
            if (i < 0) continue;
            const int top = i < last_top(d) ? i : last_top(d);
            if (top == d.top) {
                if (i - top != d.sel) move_selection(d, i - top);
            } else {
                d.top = top;
                d.sel = i - top;
                redraw_list(d);
            }
        }
    }
    win_delete(d.id);
    return result;
}

// ---- output box ---------------------------------------------------------------

int win_output(const char* title, const char* const* lines, int count, int x, int y, int color,
               const char* extra_button) {
    if (!PYX_win_init_flag || (!lines && count > 0)) return -1;
    if (count < 0) count = 0;
    if (!title) title = "";
    const int th = text_height();
    const int h = (count + 3) * th + 28;
    int w = win_width_needed(lines, count) + 16;
    if (text_width(title) + 16 > w) w = text_width(title) + 16;
    w += 16;
    // Room for the buttons: "Done" alone, or the extra button left of the
    // middle and "Done" right of it.
    const int buttons = extra_button ? 2 * (text_button_width(extra_button) + 40) : 96;
    if (w < buttons) w = buttons;
    const int sw = scr_size.lrx - scr_size.ulx + 1;
    if (x + w > sw) w = sw - x;
    if (w < 1) return -1;
    const int id = dialog_window(x, y, w, h);
    if (id == -1) return -1;
    win_border(id);
    win_print(id, title, 0, 8, 8, SCHEME_TEXT | TEXT_SHADOW | TEXT_NO_FILL | TEXT_TRUNCATE);
    win_fill(id, 12, th + 13, w - 24, count * th + 7, SCHEME_FIELD);
    for (int i = 0; i < count; i++) {
        if (!lines[i] || !lines[i][0]) continue;
        int lw = text_width(lines[i]);
        if (lw > w - 32) lw = w - 32;
        if (lw > 0) win_print(id, lines[i], lw, 16, th + 16 + i * th, color | TEXT_NO_FILL);
    }
    sunken(id, 12, th + 13, w - 13, th + 13 + count * th + 6);
    const int by = h - 14 - th;
    if (extra_button) {
        win_register_text_button(id, w / 2 - text_button_width(extra_button) - 32, by, -1, -1, -1,
                                 LIST_ROW_PRESS, extra_button, 0);
        win_register_text_button(id, w / 2 + 16, by, -1, -1, -1, 27, "Done", 0);
    } else {
        win_register_text_button(id, w / 2 - 32, by, -1, -1, -1, 27, "Done", 0);
    }
    win_draw(id);
    int result;
    for (;;) {
        const int c = get_input();
        if (c == 27) {
            result = 0;
            break;
        }
        if (c == LIST_ROW_PRESS && extra_button) {
            result = 1;
            break;
        }
    }
    win_delete(id);
    return result;
}

// ---- text entry ---------------------------------------------------------------

namespace {

// A field editor's drawing: the text with or without the cursor, after the
// extent of the last drawing was cleared.
struct field {
    int id, x, y, th;
    int text_color, bg_color;
    int extent; // width of what was drawn last
    char* shown;

    void draw(const char* text, bool cursor, int limit) {
        size_t n = std::strlen(text);
        std::memcpy(shown, text, n);
        if (cursor) shown[n++] = '_';
        shown[n] = '\0';
        int w = text_width(shown);
        if (w > limit) w = limit;
        if (extent > 0) win_fill(id, x, y, extent, th, bg_color);
        if (w > 0) win_print(id, shown, w, x, y, text_color | TEXT_NO_FILL);
        const int widest = w > extent ? w : extent;
        extent = w;
        if (widest > 0) {
            rect r = {x, y, x + widest - 1, y + th - 1};
            win_draw_rect(id, &r);
        }
    }
};

} // namespace

int win_input_str(int id, char* str, int max_len, int x, int y, int text_color, int bg_color) {
    if (!PYX_win_init_flag || !str || max_len < 0) return -1;
    win_window* w = PYX_find(id);
    if (!w || !w->buf || x < 0 || y < 0 || x >= w->width) return -1;
    size_t len = std::strlen(str);
    if (len > size_t(max_len)) {
        len = size_t(max_len);
        str[len] = '\0';
    }
    field f{id, x, y, text_height(), text_color, bg_color, 0, nullptr};
    f.shown = static_cast<char*>(mem_malloc(size_t(max_len) + 2));
    if (!f.shown) return -1;
    const int limit = w->width - x;
    f.draw(str, true, limit);
    bool first = true;
    int result;
    for (;;) {
        const int c = get_input();
        if (c == 27 || c == 13) {
            result = c == 13 ? 0 : -1;
            break;
        }
        if (c == 8) {
            if (len > 0) {
                len = first ? 0 : len - 1;
                str[len] = '\0';
                f.draw(str, true, limit);
            }
        } else if (c >= 1 && c <= 255 && len < size_t(max_len)) {
            str[len++] = char(c);
            str[len] = '\0';
            f.draw(str, true, limit);
        }
        if (c >= 0) first = false;
    }
    f.draw(str, false, limit);
    mem_free(f.shown);
    return result;
}

int win_get_str(char* str, int max_len, const char* title, int x, int y) {
    if (!PYX_win_init_flag || !str || max_len < 0) return -1;
    if (!title) title = "";
    const int th = text_height();
    int w = text_width(title) + 12;
    const long long cells = (long long)(max_len + 1LL) * text_max();
    if (cells > w) w = cells > INT_MAX / 2 ? INT_MAX / 2 : int(cells);
    w += 16;
    if (w < 160) w = 160;
    const int h = 5 * th + 16;
    const int id = dialog_window(x, y, w, h);
    if (id == -1) return -1;
    win_border(id);
    win_fill(id, 14, th + 14, w - 28, th + 2, SCHEME_FIELD);
    win_print(id, title, 0, 8, 8, SCHEME_TITLE | TEXT_NO_FILL | TEXT_TRUNCATE);
    sunken(id, 14, th + 14, w - 14, 2 * th + 16);
    win_register_text_button(id, w / 2 - 72, h - 14 - th, -1, -1, -1, 13, "Done", 0);
    win_register_text_button(id, w / 2 + 8, h - 14 - th, -1, -1, -1, 27, "Cancel", 0);
    win_draw(id);
    const int result = win_input_str(id, str, max_len, 16, th + 16, SCHEME_TEXT, SCHEME_FIELD);
    win_delete(id);
    return result;
}

// ---- number entry ---------------------------------------------------------------

int calc_max_field_chars_wcursor(int min, int max) {
    const int a = std::snprintf(nullptr, 0, "%d", min);
    const int b = std::snprintf(nullptr, 0, "%d", max);
    return (a > b ? a : b) + 1;
}

int get_num_i(int id, int* value, int max_chars, int clear, int neg_allowed, int x, int y) {
    if (!PYX_win_init_flag || !value || max_chars < 1) return -1;
    win_window* w = PYX_find(id);
    if (!w || !w->buf || x < 0 || y < 0 || x >= w->width) return -1;
    char* text = static_cast<char*>(mem_malloc(size_t(max_chars) + 1));
    if (!text) return -1;
    const int at_entry = *value;
    int len = 0;
    text[0] = '\0';
    if (!clear) {
        char start[16];
        const int n = std::snprintf(start, sizeof start, "%d", *value);
        if (n <= max_chars - 1) {
            std::memcpy(text, start, size_t(n) + 1);
            len = n;
        }
    }
    const int th = text_height();
    int field_w = max_chars * text_max();
    if (field_w > w->width - x) field_w = w->width - x;
    auto draw = [&](bool cursor) {
        text[len] = cursor ? '_' : '\0';
        text[len + 1] = '\0';
        win_fill(id, x, y, field_w, th, SCHEME_FIELD);
        win_print(id, text, field_w, x, y, SCHEME_TEXT | TEXT_NO_FILL | TEXT_TRUNCATE);
        text[len] = '\0';
        rect r = {x, y, x + field_w, y + th};
        win_draw_rect(id, &r);
    };
    draw(true);
    bool first = true;
    int result;
    for (;;) {
        const int c = get_input();
        if (c == 13) {
            *value = clamp_int(std::strtoll(text, nullptr, 10));
            result = 0;
            break;
        }
        if (c == 27) {
            *value = at_entry;
            result = -1;
            break;
        }
        if (c == 8 || c == INPUT_KEY_LEFT) {
            if (len > 0) {
                len = c == 8 && first ? 0 : len - 1;
                draw(true);
            }
        } else if (len < max_chars - 1 &&
                   ((c >= '0' && c <= '9') || (c == '-' && len == 0 && neg_allowed))) {
            text[len++] = char(c);
            draw(true);
        }
        if (c >= 0) first = false;
    }
    draw(false);
    mem_free(text);
    return result;
}

int win_get_num_i(int* value, int min, int max, int clear, const char* title, int x, int y) {
    if (!PYX_win_init_flag || !value || max < min) return -1;
    if (!title) title = "";
    const int original = *value;
    if (*value > max)
        *value = max;
    else if (*value < min)
        *value = min;
    const int remembered = *value;
    const int n = calc_max_field_chars_wcursor(min, max);
    const int th = text_height();
    const int fw = n * text_max();
    int w = text_width(title) > fw ? text_width(title) : fw;
    w += 16;
    if (w < 160) w = 160;
    const int h = 5 * th + 16;
    const int fx = (w - fw) / 2, fy = th + 14;
    char* message = static_cast<char*>(mem_malloc(80));
    if (!message) {
        *value = original;
        return -1;
    }
    std::snprintf(message, 80, "Please enter a number between %d and %d.", min, max);
    const int id = dialog_window(x, y, w, h);
    if (id == -1) {
        mem_free(message);
        *value = original;
        return -1;
    }
    win_border(id);
    win_fill(id, fx, fy, fw, th + 2, SCHEME_FIELD);
    win_print(id, title, w - 16, 8, 8, SCHEME_TITLE | TEXT_TRUNCATE);
    sunken(id, fx - 2, fy - 2, fx + fw + 1, fy + th + 1);
    win_register_text_button(id, w / 2 - 72, h - 14 - th, -1, -1, -1, 13, "Done", 0);
    win_register_text_button(id, w / 2 + 16, h - 14 - th, -1, -1, -1, 27, "Cancel", 0);
    win_draw(id);
    int r;
    for (;;) {
        r = get_num_i(id, value, n, clear, min < 0, fx, fy);
        if (r == -1 || (*value >= min && *value <= max)) break;
        win_msg(message, x - 70, y + 100, SCHEME_ALERT);
        *value = remembered;
    }
    mem_free(message);
    win_delete(id);
    if (r == -1) *value = original;
    return r;
}
