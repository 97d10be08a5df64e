// widget_status: the status bar and update regions of the widget module
// (see widget.h).
//
// Index
//   state ............... statusBar, statusBarActive, updateRegions
//   helpers ............. fractions to pixels, the bar's painter
//   status bar .......... real_win_add_status_bar .. drawStatusBar
//   update regions ...... win_register_update .. widgetDoInput
//   module hooks ........ widgetStatusReset, widgetStatusDeleteWindow (widget.cpp)
//
// Decisions:
// - Positions are kept as they are computed (a copy that writes more than
//   the script's stated size gives a fraction above 1) and held to 0..width
//   only where the bar is drawn. Fractions become pixels in double
//   precision, held to the int range; a fraction that is not a number
//   counts as 0, so a total of 0 cannot make an undefined conversion.
// - Drawing copies both images into the window buffer, cut to the window
//   (a bar placed partly outside its window draws only its part inside),
//   and refreshes on the screen only the columns whose fill changed since
//   the bar was last shown: moving one pixel sends one column of the bar's
//   height. drawStatusBar itself, and the first drawing of a new bar,
//   refresh the whole bar. The buffer gets both images whole every time,
//   so a bar drawn over in the buffer is mended there by the next update.
// - The default position (-1) is worked out in the bar's own window, from
//   its size: centred across it, its bottom 50 pixels above the window's
//   last row. For a window at the screen's origin this is the screen
//   rectangle's (lrx - width) / 2 and lry - height - 50.
// - An update region of an int shown as an integer prints the int as it
//   stands; a value that does not fit an int prints as the nearest int.
// - A region whose value pointer is null shows nothing (a function region
//   of input type 0x10 needs none).
// - A string region is printed with the caller's colour word as it stands:
//   add TEXT_REFRESH_WINDOW to it for the screen to show it at once.
#include "install/toolkit/widget.h"

#include "install/datafile.h"
#include "install/memdbg.h"
#include "lib/pyx/debug.h"
#include "lib/pyx/grbuf.h"
#include "lib/pyx/pyx.h"

#include <climits>
#include <cmath>
#include <cstdio>

// ---- state ------------------------------------------------------------------------

StatusBar statusBar = {};
int statusBarActive = 0;
UpdateRegion* updateRegions[UPDATE_SLOTS] = {};

namespace {

constexpr const char* kModule = "widget";

int shownFill = -1; // the fill width the screen shows; -1: the bar was never drawn

void release(void* p) {
    if (p) myfree(p, kModule, __LINE__);
}

int toPixels(double v) {
    if (std::isnan(v)) return 0;
    v = std::trunc(v);
    return v >= double(INT_MAX) ? INT_MAX : v <= double(INT_MIN) ? INT_MIN : int(v);
}

int clampInt(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// Copies the bar into its window's buffer and refreshes the columns of
// [from, to) (bar columns) on the screen.
void paintBar(int from, int to) {
    StatusBar& b = statusBar;
    unsigned char* dst = win_get_buf(b.winId);
    if (!dst) return;
    const int winW = win_width(b.winId), winH = win_height(b.winId);
    const int fill = clampInt(b.position, 0, b.width);
    // The part of the bar inside the window, in bar coordinates.
    const int c0 = clampInt(-b.x, 0, b.width), c1 = clampInt(winW - b.x, 0, b.width);
    const int r0 = clampInt(-b.y, 0, b.height), r1 = clampInt(winH - b.y, 0, b.height);
    shownFill = fill;
    if (c0 >= c1 || r0 >= r1) return;
    auto copy = [&](const unsigned char* image, int lo, int hi) {
        lo = clampInt(lo, c0, c1), hi = clampInt(hi, c0, c1);
        if (lo >= hi) return;
        buf_to_buf(image + size_t(r0) * size_t(b.width) + size_t(lo), hi - lo, r1 - r0, b.width,
                   dst + size_t(b.y + r0) * size_t(winW) + size_t(b.x + lo), winW);
    };
    copy(b.fullImage, 0, fill);
    copy(b.emptyImage, fill, b.width);
    from = clampInt(from, c0, c1), to = clampInt(to, c0, c1);
    if (from >= to) return;
    rect r = {b.x + from, b.y + r0, b.x + to - 1, b.y + r1 - 1};
    win_draw_rect(b.winId, &r);
}

// Draws after a change of position: only the columns between the fill the
// screen shows and the new one reach it.
void updateBar() {
    if (!statusBarActive) return;
    int fill = clampInt(statusBar.position, 0, statusBar.width);
    if (shownFill < 0)
        paintBar(0, statusBar.width);
    else
        paintBar(fill < shownFill ? fill : shownFill, fill < shownFill ? shownFill : fill);
}

} // namespace

// ---- status bar ---------------------------------------------------------------------

void freeStatusBar(void) {
    release(statusBar.emptyImage);
    release(statusBar.fullImage);
    statusBar = StatusBar{};
    statusBarActive = 0;
    shownFill = -1;
}

void real_win_add_status_bar(int winId, const char*, const char* fullFile, const char* emptyFile,
                             int x, int y, const char*, int) {
    freeStatusBar();
    int ew = 0, eh = 0, fw = 0, fh = 0;
    statusBar.emptyImage = emptyFile ? loadRawDataFile(emptyFile, &ew, &eh) : nullptr;
    statusBar.fullImage = fullFile ? loadRawDataFile(fullFile, &fw, &fh) : nullptr;
    if (!statusBar.emptyImage || !statusBar.fullImage || ew != fw || eh != fh) {
        freeStatusBar();
        debug_printf("status bar dimensions not the same\n");
        return;
    }
    if (x == -1 || y == -1) {
        rect r = {0, 0, -1, -1};
        win_get_rect(winId, &r);
        if (x == -1) x = (r.lrx - r.ulx - ew) / 2;
        if (y == -1) y = r.lry - r.uly - eh - 50;
    }
    statusBar.winId = winId;
    statusBar.x = x;
    statusBar.y = y;
    statusBar.width = ew;
    statusBar.height = eh;
    statusBarActive = 1;
}

void real_win_update_status_bar(const char*, float current, float next, const char*, int) {
    if (!statusBarActive) return;
    statusBar.position = statusBar.base = toPixels(double(statusBar.width) * double(current));
    statusBar.target = toPixels(double(statusBar.width) * double(next));
    updateBar();
}

void real_win_increment_status_bar(const char*, float fraction, const char*, int) {
    if (!statusBarActive) return;
    double span = double(statusBar.target) - double(statusBar.base);
    statusBar.position = toPixels(double(statusBar.base) + std::trunc(span * double(fraction)));
    updateBar();
}

void real_win_set_status_bar(const char*, int position, int target, const char*, int) {
    if (!statusBarActive) return;
    statusBar.position = statusBar.base = position;
    statusBar.target = target;
    updateBar();
}

void real_win_get_status_info(const char*, int* positionOut, int* baseOut, int* targetOut,
                              const char*, int) {
    bool on = statusBarActive != 0;
    if (positionOut) *positionOut = on ? statusBar.position : -1;
    if (baseOut) *baseOut = on ? statusBar.base : -1;
    if (targetOut) *targetOut = on ? statusBar.target : -1;
}

void real_win_modify_status_info(const char*, int position, int base, int target, const char*,
                                 int) {
    if (!statusBarActive) return;
    statusBar.position = position;
    statusBar.base = base;
    statusBar.target = target;
}

void real_win_delete_status_bar(const char*, const char*, int) {
    freeStatusBar();
}

void drawStatusBar(void) {
    if (statusBarActive) paintBar(0, statusBar.width);
}

// ---- update regions ----------------------------------------------------------------------

namespace {

void showRegion(const UpdateRegion& u) {
    const int in = u.type & 0xFF, out = u.type & 0xFF00;
    if (in == UPDATE_IN_STRING) {
        if (u.value) win_print(u.winId, static_cast<const char*>(u.value), 0, u.x, u.y, u.color);
        return;
    }
    if (!u.value && in != UPDATE_IN_NONE) return; // nothing to read
    double v = 0;
    switch (in) {
        case UPDATE_IN_INT:
            v = double(*static_cast<const int*>(u.value));
            break;
        case UPDATE_IN_FLOAT:
            v = double(*static_cast<const float*>(u.value));
            break;
        case UPDATE_IN_FIXED:
            v = double(*static_cast<const int*>(u.value)) * (1.0 / 65536.0);
            break;
        case UPDATE_IN_NONE:
            break;
        default:
            debug_printf("Invalid input type given to win_register_update\n");
            return;
    }
    char text[84];
    switch (out) {
        case UPDATE_OUT_INT:
            std::snprintf(text, sizeof text, " %d ", toPixels(v));
            break;
        case UPDATE_OUT_FLOAT:
            std::snprintf(text, sizeof text, " %f ", v);
            break;
        case UPDATE_OUT_PCT:
            std::snprintf(text, sizeof text, " %6.2f%% ", v * 100.0);
            break;
        case UPDATE_OUT_FUNC:
            if (u.func) u.func(u.value);
            return;
        default:
            debug_printf("Invalid output type given to win_register_update\n");
            return;
    }
    if (in == UPDATE_IN_NONE) return; // only a function shows a region without a value
    win_print(u.winId, text, 0, u.x, u.y, u.color | TEXT_REFRESH_WINDOW);
}

} // namespace

int win_register_update(int winId, int x, int y, UpdateRegionFunc func, void* value, int type,
                        int color) {
    for (int i = 0; i < UPDATE_SLOTS; i++) {
        if (updateRegions[i]) continue;
        auto* u = static_cast<UpdateRegion*>(mymalloc(sizeof(UpdateRegion), kModule, __LINE__));
        *u = UpdateRegion{winId, x, y, type, color, value, func};
        updateRegions[i] = u;
        return i;
    }
    return -1;
}

int win_delete_update_region(int handle) {
    if (handle < 0 || handle >= UPDATE_SLOTS || !updateRegions[handle]) return 0;
    release(updateRegions[handle]);
    updateRegions[handle] = nullptr;
    return 1;
}

int win_delete_all_update_regions(int winId) {
    for (int i = 0; i < UPDATE_SLOTS; i++)
        if (updateRegions[i] && updateRegions[i]->winId == winId) win_delete_update_region(i);
    return 1;
}

void win_do_updateregions(void) {
    for (int i = 0; i < UPDATE_SLOTS; i++)
        if (updateRegions[i]) showRegion(*updateRegions[i]);
}

int update_widgets(void) {
    win_do_updateregions();
    return 1;
}

int widgetDoInput(void) {
    win_do_updateregions();
    return 0;
}

// ---- module hooks ----------------------------------------------------------------------------

void widgetStatusReset(void) {
    freeStatusBar();
    for (UpdateRegion*& u : updateRegions) {
        release(u);
        u = nullptr;
    }
}

void widgetStatusDeleteWindow(int winId) {
    win_delete_all_update_regions(winId);
    if (statusBarActive && statusBar.winId == winId) freeStatusBar();
}
