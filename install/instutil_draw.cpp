// instutil_draw: the translucent drawing routines of instutil (see
// instutil.h): shaded lines, boxes and bevels, dimmed panel windows and
// translucent buttons.
//
// Decisions:
// - Every routine knows the buffer's rows as well as its row length and
//   cuts what it draws at the buffer's edges. Panels place boxes from font
//   heights and type counts that come from the CD, so a box may reach past
//   its window; nothing is written outside it.
// - A factor's level is held to 0..255: the intensity table has 256 levels
//   per colour, and a factor of 2 or more (or below 0) would index past a
//   colour's row.
// - A box of width or height below 1 draws nothing (its edges would run
//   backwards over pixels outside it); so bevelBox stops at the outline
//   that has no room left.
// - A factor whose level is 128 (1.0) changes nothing. The table's level
//   128 is each colour's own 15-bit colour looked up again, which for a
//   palette with repeated or unmapped entries is another index (or 0), so
//   going through it would change pixels that 1.0 must leave alone.
// - Horizontal and vertical lines are cut to the buffer before they are
//   walked; other lines are walked whole with 64-bit steps and only the
//   pixels inside the buffer are shaded.
// - createDimmedWindow takes the screen area that lies behind the new
//   window, wherever the current window is: the source is the current
//   window's buffer at the new window's screen position less the current
//   window's own, read with the current window's own row length and cut to
//   it (parts not covered stay black). With a current window at (0, 0)
//   covering the screen, as the panels have it, that is the rectangle
//   (x, y, w, h) of its buffer. When creating the window replaces the
//   current one (the same name), there is nothing behind to take and the
//   panel stays black before it is shaded.
// - windowAddTranslucentButton reads the pixels under the button with the
//   current window's own row length (a different caller's pitch would read
//   past its buffer), and gives the button a full hit mask: the picture
//   behind a button may hold pixels of index 0, which would otherwise be
//   holes that take no clicks.
#include "install/instutil.h"

#include "install/memdbg.h"
#include "install/toolkit/controls.h"
#include "install/toolkit/window.h"
#include "lib/color/color.h"
#include "lib/pyx/button.h"
#include "lib/pyx/input.h"
#include "lib/pyx/pyx.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kModule = "instutil";

struct Target {
    unsigned char* buffer;
    int pitch, rows;
    void shade(int64_t x, int64_t y, const unsigned char* row) const {
        if (x >= 0 && y >= 0 && x < pitch && y < rows) {
            unsigned char& p = buffer[size_t(y) * size_t(pitch) + size_t(x)];
            p = row[size_t(p) * 256];
        }
    }
};

// The table column of a factor: intensityColorTable[p][level] is
// (&intensityColorTable[0][level])[p * 256].
const unsigned char* column(float f) {
    return &intensityColorTable[0][intensityLevel(f)];
}

int64_t sign(int64_t v) {
    return (v > 0) - (v < 0);
}

} // namespace

int intensityLevel(float f) {
    float scaled = f * 65536.0f;
    if (!(scaled > 0.0f)) return 0; // negative, or not a number
    if (scaled >= 256.0f * 512.0f) return 255;
    return int(scaled) >> 9;
}

void dimBuffer(unsigned char* buffer, int pitch, int width, int height, float f) {
    if (!buffer || width <= 0 || height <= 0 || pitch < width || intensityLevel(f) == 128) return;
    const unsigned char* col = column(f);
    for (int y = 0; y < height; y++) {
        unsigned char* p = buffer + size_t(y) * size_t(pitch);
        for (int x = 0; x < width; x++) p[x] = col[size_t(p[x]) * 256];
    }
}

void drawTranslucentLine(unsigned char* buffer, int pitch, int rows, int x1, int y1, int x2, int y2,
                         float f) {
    if (!buffer || pitch <= 0 || rows <= 0 || intensityLevel(f) == 128) return;
    const Target t{buffer, pitch, rows};
    const unsigned char* col = column(f);
    if (y1 == y2 || x1 == x2) { // cut to the buffer first
        int64_t a = y1 == y2 ? x1 : y1, b = y1 == y2 ? x2 : y2;
        if (a > b) std::swap(a, b);
        int64_t limit = y1 == y2 ? pitch : rows;
        if (a < 0) a = 0;
        if (b >= limit) b = limit - 1;
        for (int64_t v = a; v <= b; v++) y1 == y2 ? t.shade(v, y1, col) : t.shade(x1, v, col);
        return;
    }
    int64_t x = x1, y = y1;
    const int64_t ax = 2 * std::llabs(int64_t(x2) - x1), ay = 2 * std::llabs(int64_t(y2) - y1);
    const int64_t sx = sign(int64_t(x2) - x1), sy = sign(int64_t(y2) - y1);
    if (ay < ax) {
        int64_t d = ay - (ax >> 1);
        for (;;) {
            t.shade(x, y, col);
            if (x == x2) break;
            if (d >= 0) {
                y += sy;
                d -= ax;
            }
            x += sx;
            d += ay;
        }
    } else {
        int64_t d = ax - (ay >> 1);
        for (;;) {
            t.shade(x, y, col);
            if (y == y2) break;
            if (d >= 0) {
                x += sx;
                d -= ay;
            }
            y += sy;
            d += ax;
        }
    }
}

void drawTranslucentBox(unsigned char* buffer, int pitch, int rows, int x, int y, int w, int h,
                        float f1, float f2) {
    if (w < 1 || h < 1) return;
    int x2 = int(int64_t(x) + w - 1 > INT32_MAX ? INT32_MAX : int64_t(x) + w - 1);
    int y2 = int(int64_t(y) + h - 1 > INT32_MAX ? INT32_MAX : int64_t(y) + h - 1);
    drawTranslucentLine(buffer, pitch, rows, x, y, x2, y, f1);
    drawTranslucentLine(buffer, pitch, rows, x, y2, x2, y2, f2);
    drawTranslucentLine(buffer, pitch, rows, x, y, x, y2, f1);
    drawTranslucentLine(buffer, pitch, rows, x2, y, x2, y2, f2);
}

void bevelBox(unsigned char* buffer, int pitch, int rows, int x, int y, int w, int h, int border,
              float f1, float f2) {
    for (int k = 0; k < border; k++) {
        if (w - 2 * int64_t(k) < 1 || h - 2 * int64_t(k) < 1) return;
        drawTranslucentBox(buffer, pitch, rows, x + k, y + k, w - 2 * k, h - 2 * k, f1, f2);
    }
}

int createDimmedWindow(const char* name, int x, int y, int w, int h, float dim, int flags) {
    if (!name) return 0;
    const int fromSlot = windowGetID(), fromId = windowGetPYXID();
    if (fromSlot == -1 || fromId == -1) return 0;
    const int slot = createWindow(name, x, y, w, h, colorTable[0], flags);
    if (slot == -1) return 0;
    const bool pushed = pushWindow(name) != -1;
    const int id = windowGetSpecificPYXID(slot);
    unsigned char* dst = win_get_buf(id);
    const int dw = win_width(id), dh = win_height(id);
    if (windowGetSpecificPYXID(fromSlot) == fromId) { // the current window is still there
        rect from{}, to{};
        win_get_rect(fromId, &from);
        win_get_rect(id, &to);
        const unsigned char* src = win_get_buf(fromId);
        const int sw = win_width(fromId), sh = win_height(fromId);
        const int64_t sx = int64_t(to.ulx) - from.ulx, sy = int64_t(to.uly) - from.uly;
        // Columns and rows of the new window that lie on the source.
        const int64_t c0 = sx < 0 ? -sx : 0, r0 = sy < 0 ? -sy : 0;
        const int64_t c1 = std::min<int64_t>(dw, sw - sx), r1 = std::min<int64_t>(dh, sh - sy);
        for (int64_t r = r0; r < r1 && c0 < c1; r++)
            std::memcpy(dst + r * dw + c0, src + (sy + r) * sw + sx + c0, size_t(c1 - c0));
    }
    dimBuffer(dst, dw, dw, dh, dim);
    for (int k = 0; k < 3; k++)
        drawTranslucentBox(dst, dw, dh, k, k, w - 2 * k, h - 2 * k, 1.3f, 0.8f);
    if (pushed) popWindow();
    return 1;
}

int windowAddTranslucentButton(const char* name, int x, int y, int w, int h, int flags, int pitch) {
    (void)pitch; // the window's own row length is used (see Decisions)
    if (!windowAddButton(name, x, y, w, h, flags | BUTTON_TRANSPARENT)) return 0;
    const int id = windowGetPYXID();
    const unsigned char* src = win_get_buf(id);
    const int sw = win_width(id), sh = win_height(id);
    const size_t n = size_t(w) * size_t(h);
    auto* pressed = static_cast<unsigned char*>(mycalloc(n, 1, kModule, __LINE__));
    auto* normal = static_cast<unsigned char*>(mycalloc(n, 1, kModule, __LINE__));
    for (int r = 0; r < h; r++) {
        const int64_t sy = int64_t(y) + r;
        if (sy < 0 || sy >= sh) continue;
        for (int c = 0; c < w; c++) {
            const int64_t sx = int64_t(x) + c;
            if (sx >= 0 && sx < sw) pressed[size_t(r) * size_t(w) + size_t(c)] = src[sy * sw + sx];
        }
    }
    std::memcpy(normal, pressed, n);
    bevelBox(pressed, w, h, 0, 0, w, h, 2, 0.8f, 1.3f);
    bevelBox(normal, w, h, 0, 0, w, h, 2, 1.3f, 0.8f);
    windowAddButtonBuf(name, pressed, normal, nullptr, w, h, w);
    myfree(pressed, kModule, __LINE__);
    myfree(normal, kModule, __LINE__);
    // The whole rectangle takes clicks, whatever indices the picture holds.
    const int buttonId = windowGetButtonID(name);
    const ManagedWindow& mw = windows[windowGetID()];
    for (int i = 0; i < mw.numButtons; i++) {
        const WindowButton& b = mw.buttons[i];
        if (b.id != buttonId) continue;
        const size_t m = size_t(b.width) * size_t(b.height);
        auto* mask = static_cast<unsigned char*>(mymalloc(m, kModule, __LINE__));
        std::memset(mask, 1, m);
        windowAddButtonMask(name, mask);
        myfree(mask, kModule, __LINE__);
        break;
    }
    return 1;
}

void windowBevel(int x, int y, int w, int h, int border, float f1, float f2) {
    bevelBox(windowGetBuffer(), windowWidth(), windowHeight(), x, y, w, h, border, f1, f2);
}

int windowAddPanelButton(const char* name, int x, int y, int w, int h, const char* label,
                         void (*func)(int arg, int event), int arg) {
    if (!windowAddTranslucentButton(name, x, y, w, h, 0, windowWidth())) return 0;
    windowResetTextAttributes();
    windowAddButtonText(name, label);
    windowAddButtonCfunc(name, func, arg);
    return 1;
}

void pressFocusedButton(void) {
    const char* name = getCurrentControlName();
    if (!name) return;
    int id = windowGetButtonID(name);
    if (id >= 0) win_button_press_and_release(id);
}

int panelButtonInput(int key) {
    switch (key) {
        case INPUT_KEY_ENTER:
        case INPUT_KEY_SPACE:
            pressFocusedButton();
            break;
        case INPUT_KEY_UP:
        case INPUT_KEY_LEFT:
            setPreviousControl();
            break;
        case INPUT_KEY_DOWN:
        case INPUT_KEY_RIGHT:
            setNextControl();
            break;
        default:
            break;
    }
    return key;
}
