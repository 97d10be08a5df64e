// intrface: pull-down menus, menu bars and the debug window (see intrface.h).
//
// Index
//   state .............. the menu flag, the debug window and its text position
//   helpers ............ screen rectangles, items
//   pull-downs ......... create_pull_down, process_pull_down, win_pull_down
//   menu bars .......... win_register_menu_bar, win_register_menu_pulldown,
//                        win_delete_menu_bar, PYX_process_menu
//   debug window ....... win_debug, win_debug_delete
//   stop ............... PYX_intr_menu_exit
//
// Decisions:
// - A bar and its titles are kept in the coordinates of the bar's window
//   and turned into screen coordinates (the window's place added) whenever
//   the pointer is tested against them or a pull-down is placed under them,
//   so a bar works wherever its window is on the screen.
// - The release of the click that opened a pull-down from its title, made
//   on that title, leaves the pull-down open: a click on a title opens the
//   list and a second click chooses, as well as pressing on the title,
//   dragging onto an item and letting go. A release or a fresh press
//   anywhere else ends the list as usual.
// - A click that ends a pull-down over its items chooses the item under
//   the pointer (none for a separator), which is the lit item whenever the
//   mouse moved there; the pointer resting on an item while the keys lit
//   another one does not make the click choose the lit one.
// - With no item lit, Up and Down both light the first item that is not a
//   separator.
// - A hot key of -1 or -2 is refused: those codes mean "no input" and "a
//   mouse button", and would open the list on every poll or click.
// - The window manager's scan opens at most one pull-down per input code:
//   the first bar (from the top window down) that has the key handles it.
// - The debug window's text area keeps its frame right around it (one pixel
//   outside the 282 x 135 area) whatever the font's height. Scrolling moves
//   the whole area up one line and clears what lies below the new line. A
//   call made while the window is being written to (a debug line printed
//   from inside the window system) is refused with -1.
#include "lib/pyx/intrface.h"

#include "lib/color/color.h"
#include "lib/pyx/button.h"
#include "lib/pyx/grbuf.h"
#include "lib/pyx/input.h"
#include "lib/pyx/memory.h"
#include "lib/pyx/mouse.h"
#include "lib/pyx/pyx.h"
#include "lib/pyx/text.h"

#include <cstdlib>
#include <cstring>

namespace {

// ---- state --------------------------------------------------------------------

int menu_running = 0; // PYX_process_menu is running
int wd = -1;          // the debug window
int wd_x = 9, wd_y = 26;
int wd_busy = 0;

// The debug window's layout.
constexpr int DBG_X = 80, DBG_Y = 80, DBG_W = 300, DBG_H = 192;
constexpr int DBG_LEFT = 9, DBG_TOP = 26, DBG_RIGHT = 291, DBG_BOTTOM = 160;
constexpr int DBG_TEXT = 0x2000104; // scheme colour 3, no fill

// ---- helpers ------------------------------------------------------------------

rect to_screen(const win_window* w, int ulx, int uly, int lrx, int lry) {
    return {ulx + w->rect.ulx, uly + w->rect.uly, lrx + w->rect.ulx, lry + w->rect.uly};
}

bool pointer_in(const rect& r) {
    return mouse_click_in(r.ulx, r.uly, r.lrx, r.lry);
}

bool separator(const char* const* list, int i) {
    return !list[i] || !list[i][0];
}

// Swaps the bar's two colours over the title of pull-down index and shows it.
void invert_title(win_menu_bar* bar, int index) {
    win_window* w = PYX_find(bar->win_id);
    if (!w || !w->buf || w->menu_bar != bar) return;
    const struct win_pull_down& p = bar->pull_downs[index];
    int ulx = p.ulx < 0 ? 0 : p.ulx, uly = p.uly < 0 ? 0 : p.uly;
    int lrx = p.lrx >= w->width ? w->width - 1 : p.lrx;
    int lry = p.lry >= w->height ? w->height - 1 : p.lry;
    if (lrx < ulx || lry < uly) return;
    swap_color_buf(w->buf + ptrdiff_t(uly) * w->width + ulx, lrx - ulx + 1, lry - uly + 1, w->width,
                   PYX_resolve_color(bar->fg_color) & 0xFF,
                   PYX_resolve_color(bar->bg_color) & 0xFF);
    rect r = {ulx, uly, lrx, lry};
    win_draw_rect(bar->win_id, &r);
}

} // namespace

// ---- pull-downs -----------------------------------------------------------------

int create_pull_down(const char* const* list, int count, int x, int y, int color, int bg_color,
                     rect* r) {
    if (!PYX_win_init_flag || (!list && count > 0) || count < 0) return -1;
    const int th = text_height();
    const long long height = (long long)count * th + 16;
    const int width = win_width_needed(list, count) + 4;
    if (height < 2 || width < 2 || height > 0x7FFF) return -1;
    const int h = int(height);
    const int id = win_add(x, y, width, h, bg_color, WINDOW_MOVE_ON_TOP | WINDOW_MODAL);
    if (id == -1) return -1;
    win_text(id, list, count, width - 4, 2, 8, color);
    win_box(id, 0, 0, width - 1, h - 1, colorTable[0]);
    win_box(id, 1, 1, width - 2, h - 2, color);
    win_draw(id);
    if (r) win_get_rect(id, r);
    return id;
}

int process_pull_down(int id, const rect* r, const char* const* list, int count, int color,
                      int bg_color, win_menu_bar* bar, int index) {
    if (!PYX_win_init_flag || !r || (!list && count > 0)) return -1;
    if (!PYX_find(id)) return -1;
    if (bar && (index < 0 || index >= bar->num_pull_downs || !PYX_find(bar->win_id))) bar = nullptr;
    const int th = text_height();
    const int pw = r->lrx - r->ulx + 1, ph = r->lry - r->uly + 1;
    const rect items = {r->ulx, r->uly + 8, r->lrx, r->lry - 9};
    // The item under the pointer, -1 for none or a separator.
    auto item_at = [&](int my) {
        if (th <= 0) return -1;
        const int row = (my - r->uly - 8) / th;
        return my >= r->uly + 8 && row < count && !separator(list, row) ? row : -1;
    };
    auto on_title = [&](int j) {
        const struct win_pull_down& p = bar->pull_downs[j];
        return pointer_in(to_screen(PYX_find(bar->win_id), p.ulx, p.uly, p.lrx, p.lry));
    };
    if (bar) invert_title(bar, index);

    // Nothing happens until a code arrives or the mouse moves off by more
    // than 4 pixels.
    int mx0, my0;
    mouse_get_position(&mx0, &my0);
    int c;
    for (;;) {
        c = get_input();
        if (c != -1) break;
        int mx, my;
        mouse_get_position(&mx, &my);
        if (std::abs(mx - mx0) > 4 || std::abs(my - my0) > 4) break;
    }

    int sel = -1, lit_x = mx0, lit_y = my0, result = -1;
    for (;;) {
        int mx, my;
        mouse_get_position(&mx, &my);
        const int m = mouse_get_buttons();
        bool done = false;
        int next = sel;
        if (c == -2 && bar && PYX_find(bar->win_id)) {
            const rect b = to_screen(PYX_find(bar->win_id), bar->ulx, bar->uly, bar->lrx, bar->lry);
            for (int j = 0; pointer_in(b) && j < bar->num_pull_downs && !done; j++)
                if (j != index && on_title(j)) {
                    result = -2 - j;
                    done = true;
                }
        }
        const bool released = m & MOUSE_LEFT_RELEASE;
        const bool fresh_press = (m & MOUSE_LEFT_PRESS) && !(m & MOUSE_LEFT_HELD);
        if (!done && (released || fresh_press)) {
            const bool opening_release =
                released && !fresh_press && bar && PYX_find(bar->win_id) && on_title(index);
            if (!opening_release) {
                result = pointer_in(items) ? item_at(my) : -1;
                done = true;
            }
        }
        if (!done) {
            switch (c) {
                case 27:
                    result = -1;
                    done = true;
                    break;
                case 13:
                    result = sel;
                    done = true;
                    break;
                case INPUT_KEY_LEFT:
                    if (bar && index > 0) {
                        result = -2 - (index - 1);
                        done = true;
                    }
                    break;
                case INPUT_KEY_RIGHT:
                    if (bar && index < bar->num_pull_downs - 1) {
                        result = -2 - (index + 1);
                        done = true;
                    }
                    break;
                case INPUT_KEY_UP: {
                    int i = sel - 1;
                    while (i >= 0 && separator(list, i)) i--;
                    if (i >= 0) {
                        next = i;
                    } else if (sel == -1) {
                        i = 0;
                        while (i < count && separator(list, i)) i++;
                        if (i < count) next = i;
                    }
                    break;
                }
                case INPUT_KEY_DOWN: {
                    int i = sel + 1;
                    while (i < count && separator(list, i)) i++;
                    if (i < count) next = i;
                    break;
                }
                default:
                    if ((mx != lit_x || my != lit_y) && pointer_in(items)) {
                        next = item_at(my);
                        lit_x = mx;
                        lit_y = my;
                    }
                    break;
            }
        }
        if (done) break;
        if (next != sel) {
            sel = next;
            win_fill(id, 2, 8, pw - 4, ph - 16, bg_color);
            win_text(id, list, count, pw - 4, 2, 8, color);
            if (sel >= 0) PYX_intr_lighten(id, 2, 8 + sel * th, pw - 4, th);
            win_draw(id);
        }
        c = get_input();
    }
    win_delete(id);
    if (bar) invert_title(bar, index);
    return result;
}

int win_pull_down(const char* const* list, int count, int x, int y, int color) {
    if (!PYX_win_init_flag) return -1;
    const int bg = colorTable[PYX_wcolor[0] & 0x7FFF];
    rect r;
    const int id = create_pull_down(list, count, x, y, color, bg, &r);
    if (id == -1) return -1;
    return process_pull_down(id, &r, list, count, color, bg, nullptr, 0);
}

// ---- menu bars ----------------------------------------------------------------------

int win_register_menu_bar(int win, int x, int y, int width, int height, int fg_color,
                          int bg_color) {
    if (!PYX_win_init_flag) return -1;
    win_window* w = PYX_find(win);
    if (!w || !w->buf || w->menu_bar) return -1;
    if (x < 0 || y < 0 || width < 1 || height < 1 || x > w->width - width || y > w->height - height)
        return -1;
    auto* bar = static_cast<win_menu_bar*>(mem_malloc(sizeof(win_menu_bar)));
    if (!bar) return -1;
    std::memset(bar, 0, sizeof *bar);
    bar->win_id = win;
    bar->ulx = x;
    bar->uly = y;
    bar->lrx = x + width - 1;
    bar->lry = y + height - 1;
    bar->fg_color = fg_color;
    bar->bg_color = bg_color;
    w->menu_bar = bar;
    win_fill(win, x, y, width, height, bg_color);
    win_box(win, x, y, bar->lrx, bar->lry, fg_color);
    return 0;
}

int win_register_menu_pulldown(int win, int offset_x, const char* title, int key, int count,
                               const char* const* items, int fg_color, int bg_color) {
    if (!PYX_win_init_flag || !title || count < 0 || (!items && count > 0)) return -1;
    if (key == -1 || key == -2) return -1;
    win_window* w = PYX_find(win);
    win_menu_bar* bar = w ? w->menu_bar : nullptr;
    if (!bar || bar->num_pull_downs >= MENU_MAX_PULL_DOWNS) return -1;
    const int th = text_height(), tw = text_width(title);
    const int x = bar->ulx + offset_x, y = (bar->uly + bar->lry - th) / 2;
    if (win_register_button(win, x, y, tw, th, -1, -1, key, -1, nullptr, nullptr, nullptr, 0) == -1)
        return -1;
    win_print(win, title, 0, x, y, bar->fg_color | TEXT_NO_FILL);
    struct win_pull_down& p = bar->pull_downs[bar->num_pull_downs++];
    p = {x, y, x + tw - 1, y + th - 1, key, count, items, fg_color, bg_color};
    return 0;
}

void win_delete_menu_bar(int win) {
    if (!PYX_win_init_flag) return;
    win_window* w = PYX_find(win);
    if (!w || !w->menu_bar) return;
    win_menu_bar* bar = w->menu_bar;
    win_fill(win, bar->ulx, bar->uly, bar->lrx - bar->ulx + 1, bar->lry - bar->uly + 1, w->color);
    w->menu_bar = nullptr;
    mem_free(bar);
}

int PYX_process_menu(win_menu_bar* bar, int index) {
    if (!PYX_win_init_flag || !bar || menu_running) return -1;
    menu_running = 1;
    int result = -1;
    for (;;) {
        win_window* w = PYX_find(bar->win_id);
        if (!w || w->menu_bar != bar || index < 0 || index >= bar->num_pull_downs) break;
        const struct win_pull_down& p = bar->pull_downs[index];
        rect r;
        const int id = create_pull_down(p.items, p.num_items, w->rect.ulx + p.ulx,
                                        w->rect.uly + bar->lry + 1, p.fg_color, p.bg_color, &r);
        if (id == -1) break;
        const int chosen =
            process_pull_down(id, &r, p.items, p.num_items, p.fg_color, p.bg_color, bar, index);
        if (chosen < -1) {
            index = -2 - chosen;
            continue;
        }
        if (chosen >= 0) {
            flush_input_buffer();
            PYX_add_input_buffer(chosen);
            result = p.key;
        }
        break;
    }
    menu_running = 0;
    return result;
}

// ---- debug window -------------------------------------------------------------------

namespace {

void debug_close(int, int) {
    win_debug_delete();
}

// Makes the debug window; false when it cannot be made.
bool debug_make() {
    const int th = text_height();
    wd = win_add(DBG_X, DBG_Y, DBG_W, DBG_H, COLOR_WINDOW_DEFAULT, WINDOW_MOVE_ON_TOP);
    if (wd == -1) return false;
    win_border(wd);
    win_fill(wd, 8, 8, 284, th, COLOR_SCHEME_0);
    win_print(wd, "Debug", 0, (DBG_W - text_width("Debug")) / 2, 8, DBG_TEXT);
    win_shaded_box(wd, 8, 8, DBG_RIGHT, th + 8, COLOR_SCHEME_0 + 2, COLOR_SCHEME_0 + 1);
    win_fill(wd, DBG_LEFT, DBG_TOP, DBG_RIGHT - DBG_LEFT + 1, DBG_BOTTOM - DBG_TOP + 1,
             COLOR_SCHEME_0);
    win_shaded_box(wd, DBG_LEFT - 1, DBG_TOP - 1, DBG_RIGHT, DBG_BOTTOM + 1, COLOR_SCHEME_0 + 2,
                   COLOR_SCHEME_0 + 1);
    wd_x = DBG_LEFT;
    wd_y = DBG_TOP;
    const int close = win_register_text_button(wd, (DBG_W - (text_width("Close") + 16)) / 2,
                                               178 - th, -1, -1, -1, -1, "Close", 0);
    win_register_button_func(close, nullptr, nullptr, nullptr, debug_close);
    win_register_button(wd, 8, 8, 284, th, -1, -1, -1, -1, nullptr, nullptr, nullptr,
                        BUTTON_DRAG_HANDLE);
    return true;
}

// Moves the text area up one line.
void debug_scroll(win_window* w, int th) {
    const int area_h = DBG_BOTTOM - DBG_TOP + 1, area_w = DBG_RIGHT - DBG_LEFT + 1;
    unsigned char* top = w->buf + ptrdiff_t(DBG_TOP) * w->width + DBG_LEFT;
    buf_to_buf(top + ptrdiff_t(th) * w->width, area_w, area_h - th, w->width, top, w->width);
    wd_y -= th;
    win_fill(wd, DBG_LEFT, wd_y, area_w, DBG_BOTTOM + 1 - wd_y, COLOR_SCHEME_0);
}

} // namespace

int win_debug(const char* text) {
    if (!PYX_win_init_flag || !text || wd_busy) return -1;
    wd_busy = 1;
    if (wd != -1 && !PYX_find(wd)) wd = -1; // deleted behind our back
    if (wd == -1 && !debug_make()) {
        wd_busy = 0;
        return -1;
    }
    win_window* w = PYX_find(wd);
    const int th = text_height();
    const bool lines_fit = th > 0 && th <= DBG_BOTTOM - DBG_TOP + 1;
    for (const unsigned char* p = (const unsigned char*)text; *p && lines_fit; p++) {
        const int c = *p;
        const int cw = text_char_width(c);
        if (c == '\n' || wd_x + cw > DBG_RIGHT) {
            wd_x = DBG_LEFT;
            wd_y += th;
        }
        while (DBG_BOTTOM - wd_y < th) debug_scroll(w, th);
        if (c != '\n') {
            const char one[2] = {char(c), '\0'};
            win_print(wd, one, 0, wd_x, wd_y, DBG_TEXT);
            wd_x += cw + text_spacing();
        }
    }
    win_draw(wd);
    wd_busy = 0;
    return 0;
}

void win_debug_delete(void) {
    if (wd != -1 && PYX_win_init_flag) win_delete(wd);
    wd = -1;
}

int PYX_debug_window(void) {
    return wd;
}

// ---- stop -----------------------------------------------------------------------------

void PYX_intr_menu_exit(void) {
    win_debug_delete();
    menu_running = 0;
    wd_busy = 0;
}
