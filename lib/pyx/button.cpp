// button: clickable areas of windows (see button.h).
//
// Index
//   state ................. btn_grp, last_button_winID
//   helpers ............... lookups, button_create, button_draw, hit test, groups
//   registering ........... win_register_*
//   queries ............... win_button_down, win_button_winID, win_last_button_winID
//   changing .............. delete, enable, disable, rest state, press and release
//   groups ................ win_group_check_buttons, win_group_radio_buttons
//   state machine ......... PYX_check_buttons
//   window manager side ... PYX_button_refresh, PYX_delete_button
//
// Decisions:
// - Buttons need a window with a buffer: the background window (id 0) takes
//   none, and its buttons could never be reached by the scan anyway. A
//   button of width or height below 1 is refused.
// - A button keeps one group at a time. Joining a group takes it out of the
//   group it was in, and an id named twice in one call joins once, so no
//   group ever holds a member that a deletion could leave behind as a
//   dangling pointer. A call whose list names a missing button takes the
//   members it had joined out again and leaves the group free.
// - A member that is on and leaves its group (deleted, or joining another
//   group) lowers the group's count of members on; otherwise a check group
//   whose checked member was deleted would stay full for good.
// - Everything a callback can change is read before the callback runs: a
//   callback may delete its own button or window (win_delete_button_win).
// - A button that owns its images releases each image once, even when one
//   image serves two roles (the same disabled image for up and down).
// - A text button on a window of the default colour after the texture was
//   released gets scheme colour 0 behind its label, as the window's own
//   fills do.
#include "lib/pyx/button.h"

#include "lib/color/color.h"
#include "lib/pyx/grbuf.h"
#include "lib/pyx/input.h"
#include "lib/pyx/memory.h"
#include "lib/pyx/mouse.h"
#include "lib/pyx/pyx.h"
#include "lib/pyx/text.h"

#include <cstddef>
#include <cstring>

// ---- state ----------------------------------------------------------------

namespace {

button_group btn_grp[BUTTON_GROUP_MAX];
int last_button_winID = -1;

// ---- helpers ----------------------------------------------------------------

win_button* running_button(int id, win_window** owner = nullptr) {
    if (!PYX_win_init_flag) return nullptr;
    return PYX_find_button(id, owner);
}

int bwidth(const win_button* b) {
    return b->rect.lrx - b->rect.ulx + 1;
}
int bheight(const win_button* b) {
    return b->rect.lry - b->rect.uly + 1;
}

rect screen_rect(const win_button* b, const win_window* w) {
    return {b->rect.ulx + w->rect.ulx, b->rect.uly + w->rect.uly, b->rect.lrx + w->rect.ulx,
            b->rect.lry + w->rect.uly};
}

bool is_toggle(const win_button* b) {
    return b->flags & BUTTON_TOGGLE;
}
bool is_on(const win_button* b) {
    return b->flags & BUTTON_ON;
}

int scheme_index(int scheme) {
    return colorTable[PYX_wcolor[scheme] & 0x7FFF];
}

// The image a button shows for the one asked, after the on state and the
// disabled state had their say (null: nothing to show).
unsigned char* shown_image(const win_button* b, unsigned char* image) {
    if (image == b->up_image && is_on(b)) image = b->down_image;
    if (b->flags & BUTTON_DISABLED) {
        if (image == b->up_image) return b->disabled_up_image;
        if (image == b->down_image) return b->disabled_down_image;
        if (image == b->hover_image) return b->disabled_hover_image;
    } else {
        if (image == b->disabled_up_image) return b->up_image;
        if (image == b->disabled_down_image) return b->down_image;
        if (image == b->disabled_hover_image) return b->hover_image;
    }
    return image;
}

// Draws an image of the button: into the buffer only (refresh 0), or to the
// screen, where the refresh redraws every button of the window there. With
// a bound (screen coordinates) only the part inside it. With sounds, the
// press or release sound runs when the down or up image replaces another.
void button_draw(win_button* b, win_window* w, unsigned char* image, bool refresh,
                 const rect* bound, bool sounds) {
    if (!image) return;
    rect area = screen_rect(b, w);
    if (bound) {
        rect clipped;
        if (rect_inside_bound(&area, bound, &clipped) == -1) return;
        area = clipped;
        if (area.lrx < area.ulx || area.lry < area.uly) return;
    }
    image = shown_image(b, image);
    if (!image) return;
    if (!refresh && w->buf) {
        const int bw = bwidth(b);
        const int ox = area.ulx - w->rect.ulx, oy = area.uly - w->rect.uly; // window coordinates
        const unsigned char* src = image + ptrdiff_t(oy - b->rect.uly) * bw + (ox - b->rect.ulx);
        unsigned char* dst = w->buf + ptrdiff_t(oy) * w->width + ox;
        const int cw = area.lrx - area.ulx + 1, ch = area.lry - area.uly + 1;
        if (b->flags & BUTTON_TRANSPARENT)
            trans_buf_to_buf(src, cw, ch, bw, dst, w->width);
        else
            buf_to_buf(src, cw, ch, bw, dst, w->width);
    }
    unsigned char* previous = b->current_image;
    b->current_image = image;
    const int id = b->id;
    button_func press = b->press_sound_func, release = b->release_sound_func;
    const int down_code = b->left_down_code, up_code = b->left_up_code;
    const bool is_down = image == b->down_image, is_up = image == b->up_image;
    if (refresh) PYX_win_refresh(w, &area, nullptr);
    if (!sounds || image == previous) return;
    if (is_down) {
        if (press) press(id, down_code);
    } else if (is_up) {
        if (release) release(id, up_code);
    }
}

// To the screen with sounds, the whole button.
void draw_shown(win_button* b, win_window* w, unsigned char* image) {
    button_draw(b, w, image, true, nullptr, true);
}

// The up image stands for the resting image: button_draw turns it into the
// down image while a two-state button is on.
void draw_resting(win_button* b, win_window* w) {
    draw_shown(b, w, b->up_image);
}

bool button_under_mouse(const win_button* b, const rect& r) {
    if (!mouse_click_in(r.ulx, r.uly, r.lrx, r.lry)) return false;
    if (!b->mask) return true;
    int x, y;
    mouse_get_position(&x, &y);
    return b->mask[ptrdiff_t(y - r.uly) * bwidth(b) + (x - r.ulx)] != 0;
}

void lower_checked(win_button* b) {
    if (b->group && b->group->num_checked > 0) b->group->num_checked--;
}

// Takes a button out of its group; a group left without members is free.
void leave_group(win_button* b) {
    button_group* g = b->group;
    if (!g) return;
    for (int i = 0; i < g->num_buttons; i++) {
        if (g->buttons[i] != b) continue;
        for (int j = i; j + 1 < g->num_buttons; j++) g->buttons[j] = g->buttons[j + 1];
        g->buttons[--g->num_buttons] = nullptr;
        break;
    }
    if (is_on(b)) lower_checked(b);
    b->group = nullptr;
    if (g->num_buttons == 0) *g = button_group{};
}

// Whether a press that would switch b on (or a plain member's press) is
// allowed by its group. A radio group switches its other members off first.
bool button_check_group(win_button* b) {
    button_group* g = b->group;
    if (!g) return true;
    if (b->flags & BUTTON_RADIO) {
        if (g->num_checked > 0) {
            for (int i = 0; i < g->num_buttons; i++) {
                win_button* m = g->buttons[i];
                if (!m || !is_on(m)) continue;
                m->flags &= ~BUTTON_ON;
                win_window* mw = nullptr;
                if (PYX_find_button(m->id, &mw) == m && mw) draw_shown(m, mw, m->up_image);
                if (m->left_up_func) m->left_up_func(m->id, m->left_up_code);
            }
        }
    } else if (g->num_checked >= g->max_checked) {
        if (g->full_func) g->full_func(b->id);
        return false;
    }
    if (!is_on(b)) g->num_checked++;
    return true;
}

win_button* button_create(int win, int x, int y, int width, int height, int enter_code,
                          int exit_code, int left_down_code, int left_up_code, unsigned char* up,
                          unsigned char* down, unsigned char* hover, int flags) {
    win_window* w = PYX_find(win);
    if (!w || !w->buf || x < 0 || y < 0 || width < 1 || height < 1) return nullptr;
    if (x + width > w->width || y + height > w->height) return nullptr;
    auto* b = static_cast<win_button*>(mem_malloc(sizeof(win_button)));
    if (!b) return nullptr;
    if (!(flags & BUTTON_TOGGLE)) flags &= ~(BUTTON_TOGGLE_ON_PRESS | BUTTON_STAYS_ON);
    *b = win_button{};
    b->id = button_new_id();
    b->flags = flags;
    b->rect = {x, y, x + width - 1, y + height - 1};
    b->enter_code = enter_code;
    b->exit_code = exit_code;
    b->left_down_code = left_down_code;
    b->left_up_code = left_up_code;
    b->right_down_code = -1;
    b->right_up_code = -1;
    b->up_image = up;
    b->down_image = down;
    b->hover_image = hover;
    b->next = w->button_list;
    if (w->button_list) w->button_list->prev = b;
    w->button_list = b;
    return b;
}

// The callback of an event and the code it was called with: the code is
// consumed (-1) unless the button passes it on.
void run_callback(win_button* b, button_func f, int* code) {
    if (b->flags & BUTTON_DISABLED) {
        *code = -1;
        return;
    }
    if (!f) return;
    const bool pass = b->flags & BUTTON_PASS_CODE;
    f(b->id, *code);
    if (!pass) *code = -1;
}

} // namespace

// ---- registering ------------------------------------------------------------

int win_register_button(int win, int x, int y, int width, int height, int enter_code, int exit_code,
                        int left_down_code, int left_up_code, unsigned char* up_image,
                        unsigned char* down_image, unsigned char* hover_image, int flags) {
    if (!PYX_win_init_flag) return -1;
    if (!up_image && (down_image || hover_image)) return -1;
    win_button* b =
        button_create(win, x, y, width, height, enter_code, exit_code, left_down_code, left_up_code,
                      up_image, down_image, hover_image, flags | BUTTON_CALLER_IMAGES);
    if (!b) return -1;
    button_draw(b, PYX_find(win), b->up_image, false, nullptr, false);
    return b->id;
}

int win_register_text_button(int win, int x, int y, int enter_code, int exit_code,
                             int left_down_code, int left_up_code, const char* text, int flags) {
    if (!PYX_win_init_flag || !text) return -1;
    win_window* w = PYX_find(win);
    if (!w || !w->buf) return -1;
    const int tw = text_width(text), th = text_height();
    const int bw = tw + 16, bh = th + 6;
    if (x < 0 || y < 0 || x + bw > w->width || y + bh > w->height) return -1;
    const size_t size = size_t(bw) * size_t(bh);
    auto* up = static_cast<unsigned char*>(mem_malloc(size));
    if (!up) return -1;
    auto* down = static_cast<unsigned char*>(mem_malloc(size));
    if (!down) {
        mem_free(up);
        return -1;
    }
    if (w->color == COLOR_WINDOW_DEFAULT && PYX_texture) {
        buf_texture(up, bw, bh, bw, PYX_texture, w->tx + x + 1, w->ty + y + 1);
        buf_texture(down, bw, bh, bw, PYX_texture, w->tx + x, w->ty + y);
    } else {
        int c = w->color == COLOR_WINDOW_DEFAULT ? scheme_index(0) : w->color & 0xFF;
        buf_fill(up, bw, bh, bw, c);
        buf_fill(down, bw, bh, bw, c);
    }
    lighten_buf(up, bw, bh, bw);
    // Scheme colour 3 unless it does not read on the face (text_readable_color).
    const int label =
        text_readable_color(scheme_index(3) | TEXT_SHADOW, up, bw, rect{8, 3, bw - 9, 3 + th - 1});
    const int light = scheme_index(1), dark = scheme_index(2), black = colorTable[0];
    text_to_buf(up + 3 * bw + 8, text, bw - 8, bw, label);
    draw_shaded_box(up, bw, 2, 2, bw - 3, bh - 3, light, dark);
    draw_shaded_box(up, bw, 1, 1, bw - 2, bh - 2, light, dark);
    draw_box(up, bw, 0, 0, bw - 1, bh - 1, black);
    text_to_buf(down + 4 * bw + 9, text, bw - 9, bw, label);
    draw_shaded_box(down, bw, 2, 2, bw - 3, bh - 3, dark, light);
    draw_shaded_box(down, bw, 1, 1, bw - 2, bh - 2, dark, light);
    draw_box(down, bw, 0, 0, bw - 1, bh - 1, black);
    win_button* b = button_create(win, x, y, bw, bh, enter_code, exit_code, left_down_code,
                                  left_up_code, up, down, nullptr, flags & ~BUTTON_CALLER_IMAGES);
    if (!b) {
        mem_free(up);
        mem_free(down);
        return -1;
    }
    button_draw(b, w, b->up_image, false, nullptr, false);
    return b->id;
}

int win_register_button_disable(int id, unsigned char* up, unsigned char* down,
                                unsigned char* hover) {
    win_button* b = running_button(id);
    if (!b) return -1;
    b->disabled_up_image = up;
    b->disabled_down_image = down;
    b->disabled_hover_image = hover;
    return 0;
}

int win_register_button_image(int id, unsigned char* up, unsigned char* down, unsigned char* hover,
                              int refresh) {
    win_window* w = nullptr;
    win_button* b = running_button(id, &w);
    if (!b || !(b->flags & BUTTON_CALLER_IMAGES)) return -1;
    if (!up && (down || hover)) return -1;
    unsigned char* cur = b->current_image;
    if (cur) {
        if (cur == b->up_image)
            cur = up;
        else if (cur == b->down_image)
            cur = down;
        else if (cur == b->hover_image)
            cur = hover;
    }
    b->up_image = up;
    b->down_image = down;
    b->hover_image = hover;
    b->current_image = cur;
    button_draw(b, w, cur, refresh != 0, nullptr, false);
    return 0;
}

int win_register_button_func(int id, button_func enter, button_func exit, button_func left_down,
                             button_func left_up) {
    win_button* b = running_button(id);
    if (!b) return -1;
    b->enter_func = enter;
    b->exit_func = exit;
    b->left_down_func = left_down;
    b->left_up_func = left_up;
    return 0;
}

int win_register_right_button(int id, int right_down_code, int right_up_code,
                              button_func right_down, button_func right_up) {
    win_button* b = running_button(id);
    if (!b) return -1;
    b->right_down_code = right_down_code;
    b->right_up_code = right_up_code;
    b->right_down_func = right_down;
    b->right_up_func = right_up;
    if (right_down_code == -1 && right_up_code == -1 && !right_down && !right_up)
        b->flags &= ~BUTTON_RIGHT;
    else
        b->flags |= BUTTON_RIGHT;
    return 0;
}

int win_register_button_sound_func(int id, button_func press, button_func release) {
    win_button* b = running_button(id);
    if (!b) return -1;
    b->press_sound_func = press;
    b->release_sound_func = release;
    return 0;
}

int win_register_button_mask(int id, unsigned char* mask) {
    win_button* b = running_button(id);
    if (!b) return -1;
    b->mask = mask;
    return 0;
}

// ---- queries ----------------------------------------------------------------

int win_button_down(int id) {
    win_button* b = running_button(id);
    return b && is_toggle(b) && is_on(b) ? 1 : 0;
}

int win_button_winID(int id) {
    win_window* w = nullptr;
    return running_button(id, &w) && w ? w->id : -1;
}

int win_last_button_winID(void) {
    return PYX_win_init_flag ? last_button_winID : -1;
}

const button_group* PYX_button_group(int id) {
    win_button* b = running_button(id);
    return b ? b->group : nullptr;
}

// ---- changing ---------------------------------------------------------------

int win_delete_button(int id) {
    win_window* w = nullptr;
    win_button* b = running_button(id, &w);
    if (!b || !w) return -1;
    if (b->prev)
        b->prev->next = b->next;
    else
        w->button_list = b->next;
    if (b->next) b->next->prev = b->prev;
    win_fill(w->id, b->rect.ulx, b->rect.uly, bwidth(b), bheight(b), w->color);
    if (w->hover_button == b) w->hover_button = nullptr;
    if (w->pressed_button == b) w->pressed_button = nullptr;
    PYX_delete_button(b);
    return 0;
}

void win_delete_button_win(int id, int code) {
    int win = win_button_winID(id);
    if (win == -1) return;
    win_delete(win);
    PYX_add_input_buffer(code);
}

int win_enable_button(int id) {
    win_window* w = nullptr;
    win_button* b = running_button(id, &w);
    if (!b) return -1;
    if (b->flags & BUTTON_DISABLED) {
        b->flags &= ~BUTTON_DISABLED;
        button_draw(b, w, b->current_image, true, nullptr, false);
    }
    return 0;
}

int win_disable_button(int id) {
    win_window* w = nullptr;
    win_button* b = running_button(id, &w);
    if (!b) return -1;
    if (!(b->flags & BUTTON_DISABLED)) {
        b->flags |= BUTTON_DISABLED;
        button_draw(b, w, b->current_image, true, nullptr, false);
        if (w->hover_button == b) {
            PYX_add_input_buffer(b->exit_code);
            w->hover_button = nullptr;
        }
    }
    return 0;
}

int win_set_button_rest_state(int id, int on, int queue) {
    win_window* w = nullptr;
    win_button* b = running_button(id, &w);
    if (!b) return -1;
    if (!is_toggle(b)) return 0;
    int code = -1;
    if (!on && is_on(b)) {
        b->flags &= ~BUTTON_ON;
        button_draw(b, w, b->up_image, true, nullptr, false);
        lower_checked(b);
        code = b->left_up_code;
    } else if (on && !is_on(b)) {
        b->flags |= BUTTON_ON;
        button_draw(b, w, b->down_image, true, nullptr, false);
        if (b->group) b->group->num_checked++;
        code = b->left_down_code;
    }
    if (queue) PYX_add_input_buffer(code);
    return 0;
}

int win_button_press_and_release(int id) {
    win_window* w = nullptr;
    win_button* b = running_button(id, &w);
    if (!b) return -1;
    draw_shown(b, w, b->down_image);
    int code = b->left_down_code;
    if (button_func f = b->left_down_func) {
        const bool pass = b->flags & BUTTON_PASS_CODE;
        f(id, code);
        if (pass) PYX_add_input_buffer(code);
    } else {
        PYX_add_input_buffer(code);
    }
    b = running_button(id, &w); // the callback may have removed it
    if (!b) return 0;
    draw_shown(b, w, b->up_image);
    code = b->left_up_code;
    if (button_func f = b->left_up_func) {
        const bool pass = b->flags & BUTTON_PASS_CODE;
        f(id, code);
        if (pass) PYX_add_input_buffer(code);
    } else {
        PYX_add_input_buffer(code);
    }
    return 0;
}

// ---- groups -----------------------------------------------------------------

int win_group_check_buttons(int count, const int* ids, int max_checked, button_full_func full) {
    if (!PYX_win_init_flag || count < 1 || count > BUTTON_GROUP_MAX || !ids) return -1;
    button_group* g = nullptr;
    for (auto& candidate : btn_grp)
        if (candidate.num_buttons == 0) {
            g = &candidate;
            break;
        }
    if (!g) return -1;
    win_button* members[BUTTON_GROUP_MAX];
    int n = 0;
    for (int i = 0; i < count; i++) {
        win_button* b = PYX_find_button(ids[i], nullptr);
        if (!b) return -1; // nothing has joined yet
        bool twice = false;
        for (int j = 0; j < n; j++) twice = twice || members[j] == b;
        if (!twice) members[n++] = b;
    }
    for (int i = 0; i < n; i++) leave_group(members[i]);
    *g = button_group{};
    for (int i = 0; i < n; i++) {
        g->buttons[i] = members[i];
        members[i]->group = g;
        if (is_on(members[i])) g->num_checked++;
    }
    g->num_buttons = n;
    g->max_checked = max_checked;
    g->full_func = full;
    return 0;
}

int win_group_radio_buttons(int count, const int* ids) {
    if (win_group_check_buttons(count, ids, 1, nullptr) != 0) return -1;
    for (int i = 0; i < count; i++)
        if (win_button* b = PYX_find_button(ids[i], nullptr)) b->flags |= BUTTON_RADIO;
    return 0;
}

// ---- state machine ----------------------------------------------------------

int PYX_check_buttons(win_window* w, int* code_out) {
    int scratch;
    int& code = code_out ? *code_out : scratch;
    code = -1;
    if (!w || (w->flags & WINDOW_HIDDEN)) return -1;
    win_button* H = w->hover_button;

    if (!mouse_click_in(w->rect.ulx, w->rect.uly, w->rect.lrx, w->rect.lry)) {
        if (!H) return -1;
        code = H->exit_code;
        draw_resting(H, w);
        w->hover_button = nullptr;
        if (code == -1) return -1; // no callback runs; lower windows get their turn
        last_button_winID = w->id;
        run_callback(H, H->exit_func, &code);
        return 0;
    }

    const int m = mouse_get_buttons();
    if (!(w->flags & WINDOW_NO_CLICK_RAISE) && (m & MOUSE_LEFT_PRESS))
        win_show(w->id);
    else if (m == 0)
        w->pressed_button = nullptr;

    win_button* start = w->button_list;
    if (H) {
        if (!button_under_mouse(H, screen_rect(H, w))) {
            if (!(H->flags & BUTTON_DISABLED)) {
                code = H->exit_code;
                draw_resting(H, w);
                w->hover_button = nullptr;
                last_button_winID = w->id;
            }
            run_callback(H, H->exit_func, &code);
            return 0;
        }
        start = H;
    } else if (win_button* P = w->pressed_button; P && button_under_mouse(P, screen_rect(P, w))) {
        // The mouse came back onto the button held down.
        if (!(P->flags & BUTTON_DISABLED)) {
            code = P->enter_code;
            draw_resting(P, w);
            w->hover_button = P;
            last_button_winID = w->id;
        }
        run_callback(P, P->enter_func, &code);
        return 0;
    }

    if (last_button_winID != -1 && last_button_winID != w->id) {
        win_window* L = PYX_find(last_button_winID);
        last_button_winID = -1;
        if (L && L->hover_button) {
            win_button* LH = L->hover_button;
            if (!(LH->flags & BUTTON_DISABLED)) {
                code = LH->exit_code;
                draw_resting(LH, L);
            }
            L->hover_button = nullptr;
            L->pressed_button = nullptr;
            run_callback(LH, LH->exit_func, &code);
            return 0;
        }
    }

    win_button* B = nullptr;
    for (win_button* b = start; b; b = b->next) {
        if (b->flags & BUTTON_DISABLED) continue;
        if (button_under_mouse(b, screen_rect(b, w))) {
            B = b;
            break;
        }
    }

    button_func cb = nullptr;
    if (B && (m & (MOUSE_LEFT_PRESS | MOUSE_RIGHT_PRESS))) {
        if ((m & MOUSE_RIGHT_PRESS) && !(B->flags & BUTTON_RIGHT)) {
            B = nullptr;
        } else if (B == w->hover_button || B == w->pressed_button) {
            w->hover_button = w->pressed_button = B;
            const bool left = m & MOUSE_LEFT_PRESS;
            const int down_code = left ? B->left_down_code : B->right_down_code;
            const int up_code = left ? B->left_up_code : B->right_up_code;
            button_func down_func = left ? B->left_down_func : B->right_down_func;
            button_func up_func = left ? B->left_up_func : B->right_up_func;
            bool accepted = true;
            if (is_toggle(B) && (B->flags & BUTTON_TOGGLE_ON_PRESS)) {
                if (is_on(B)) {
                    if (!(B->flags & BUTTON_STAYS_ON)) {
                        lower_checked(B);
                        code = up_code;
                        cb = up_func;
                        B->flags &= ~BUTTON_ON;
                    }
                } else if ((accepted = button_check_group(B))) {
                    code = down_code;
                    cb = down_func;
                    B->flags |= BUTTON_ON;
                }
            } else if (!is_toggle(B)) {
                if ((accepted = button_check_group(B))) {
                    code = down_code;
                    cb = down_func;
                }
            }
            if (accepted)
                draw_shown(B, w, B->down_image);
            else
                B = nullptr;
        }
    } else if (B && B == w->pressed_button && (m & (MOUSE_LEFT_RELEASE | MOUSE_RIGHT_RELEASE))) {
        w->pressed_button = nullptr;
        w->hover_button = B;
        const bool left = m & MOUSE_LEFT_RELEASE;
        const int down_code = left ? B->left_down_code : B->right_down_code;
        const int up_code = left ? B->left_up_code : B->right_up_code;
        button_func down_func = left ? B->left_down_func : B->right_down_func;
        button_func up_func = left ? B->left_up_func : B->right_up_func;
        bool accepted = true;
        if (is_toggle(B) && !(B->flags & BUTTON_TOGGLE_ON_PRESS)) {
            if (is_on(B)) {
                if (!(B->flags & BUTTON_STAYS_ON)) {
                    lower_checked(B);
                    code = up_code;
                    cb = up_func;
                    B->flags &= ~BUTTON_ON;
                }
            } else if ((accepted = button_check_group(B))) {
                code = down_code;
                cb = down_func;
                B->flags |= BUTTON_ON;
            } else {
                draw_shown(B, w, B->up_image);
            }
        } else if (!is_toggle(B)) {
            if (is_on(B)) lower_checked(B);
            code = up_code;
            cb = up_func;
        }
        if (accepted)
            draw_shown(B, w, B->hover_image ? B->hover_image : B->up_image);
        else
            B = nullptr;
    } else if (B && !w->hover_button && m == 0) {
        w->hover_button = B;
        code = B->enter_code;
        cb = B->enter_func;
        draw_shown(B, w, B->hover_image);
    }

    const bool fresh_press =
        (m & (MOUSE_LEFT_PRESS | MOUSE_RIGHT_PRESS)) && !(m & (MOUSE_LEFT_HELD | MOUSE_RIGHT_HELD));
    if (fresh_press) {
        if (!B && (w->flags & WINDOW_DRAGGABLE)) {
            win_drag(w->id);
        } else if (B && (B->flags & BUTTON_DRAG_HANDLE)) {
            win_drag(w->id);
            draw_shown(B, w, B->up_image);
        }
    }

    last_button_winID = w->id;
    if (B && cb) {
        const bool pass = B->flags & BUTTON_PASS_CODE;
        cb(B->id, code);
        if (!pass) code = -1;
    }
    return 0;
}

// ---- window manager side ----------------------------------------------------

void PYX_button_refresh(win_window* w, const rect* r) {
    if (!w || !w->button_list) return;
    win_button* b = w->button_list;
    while (b->next) b = b->next;
    for (; b; b = b->prev) button_draw(b, w, b->current_image, false, r, false);
}

void PYX_delete_button(win_button* b) {
    if (!b) return;
    if (!(b->flags & BUTTON_CALLER_IMAGES)) {
        unsigned char* images[] = {
            b->up_image,          b->down_image,          b->hover_image,
            b->disabled_up_image, b->disabled_down_image, b->disabled_hover_image};
        for (int i = 0; i < 6; i++) {
            bool seen = false; // one image serving two roles is released once
            for (int j = 0; j < i; j++) seen = seen || images[j] == images[i];
            if (!seen) mem_free(images[i]);
        }
    }
    leave_group(b);
    mem_free(b);
}

int button_new_id(void) {
    int id = 1;
    while (PYX_find_button(id, nullptr)) id++;
    return id;
}
