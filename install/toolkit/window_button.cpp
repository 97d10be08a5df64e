// window_button: the named buttons of managed windows (see window.h).
//
// Every managed window keeps its buttons in one array, in creation order.
// A button is a pyx button plus this record: its images (owned here; pyx
// only points at them), its name, and the callbacks attached by name. The
// toolkit registers its own handlers with pyx and routes each event to the
// record whose pyx id it carries.
//
// Index
//   helpers ............ lookup, images, the default artwork
//   creating ........... windowAddButton, windowDeleteButton
//   artwork ............ setButtonGFX, labels, windowAddButtonBuf / Gfx / Mask, redrawButton
//   callbacks .......... windowAddButtonCfunc / RightCfunc / Proc / RightProc, executeProc
//   routing ............ doButtonOn .. doRightButtonRelease
//   resizing ........... windowMoveButtons (resizeWindow)
//
// Decisions:
// - A button whose rectangle pyx refuses (outside the window, empty) is not
//   kept: windowAddButton frees its images, drops the record and returns 0.
// - The default artwork's lines include both their ends (draw_line stops a
//   horizontal line one pixel short, which would leave the bottom bevel's
//   right end light), and a line with an end outside the image is left
//   out, so buttons smaller than 6 x 6 pixels cannot be drawn past their
//   images.
// - A label is drawn only into the part of its block that lies on the
//   button.
// - Both right-button handlers find the window from the button itself
//   (win_button_winID), as the left ones do.
// - windowDeleteButton returns 1 for a window without buttons, whatever
//   name it is given; a name the window's buttons do not have gives 0.
// - A mask given with windowAddButtonMask stays the button's hit mask
//   through labels and new artwork; only a transparent button without one
//   takes its normal image (whose index-0 pixels take no clicks).
// - resizeWindow stretches a button's private mask with its images (a mask
//   of the old size would be read past its end), and registers the right
//   button again when the button had a right callback.
#include "install/toolkit/window.h"
#include "install/toolkit/window_internal.h"

#include "install/datafile.h"
#include "install/instutil.h"
#include "install/memdbg.h"
#include "lib/color/color.h"
#include "lib/pyx/button.h"
#include "lib/pyx/grbuf.h"
#include "lib/pyx/pyx.h"
#include "lib/pyx/text.h"

#include <cstring>
#include <initializer_list>

namespace {

constexpr const char* kModule = "window";

// The current window's button of that name, or null.
WindowButton* findButton(const char* name) {
    ManagedWindow* w = windowCurrent();
    if (!w || !name) return nullptr;
    for (int i = 0; i < w->numButtons; i++)
        if (windowNameEq(w->buttons[i].name, name)) return &w->buttons[i];
    return nullptr;
}

unsigned char* newImage(int width, int height) {
    size_t n = width > 0 && height > 0 ? size_t(width) * size_t(height) : 0;
    return static_cast<unsigned char*>(mycalloc(n, 1, kModule, __LINE__));
}

void release(void* p) {
    if (p) myfree(p, kModule, __LINE__);
}

size_t imageSize(const WindowButton& b) {
    return b.width > 0 && b.height > 0 ? size_t(b.width) * size_t(b.height) : 0;
}

// A line of the artwork, both ends included, drawn only when both ends lie
// in the image. (draw_line leaves out the right end of a horizontal line.)
void line(unsigned char* img, int w, int h, int x1, int y1, int x2, int y2, int color) {
    auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h; };
    if (!inside(x1, y1) || !inside(x2, y2)) return;
    if (y1 == y2)
        draw_line(img, w, x1 < x2 ? x1 : x2, y1, (x1 < x2 ? x2 : x1) + 1, y1, color);
    else
        draw_line(img, w, x1, y1, x2, y2, color);
}

void registerHandlers(const WindowButton& b);

} // namespace

void windowFreeButtonImages(WindowButton* b) {
    unsigned char** images[] = {&b->upImage, &b->downImage, &b->hoverImage, &b->maskImage};
    for (unsigned char** image : images) {
        release(*image);
        *image = nullptr;
    }
}

namespace {

// Frees button b of window w (its pyx button already gone) and closes the gap
// in the window's table; the table goes with its last button.
void removeButton(ManagedWindow* w, WindowButton* b) {
    windowFreeButtonImages(b);
    int i = int(b - w->buttons);
    std::memmove(&w->buttons[i], &w->buttons[i + 1],
                 sizeof(WindowButton) * size_t(w->numButtons - i - 1));
    if (--w->numButtons == 0) {
        release(w->buttons);
        w->buttons = nullptr;
    }
}

} // namespace

// ---- artwork ----------------------------------------------------------------------

void setButtonGFX(int width, int height, unsigned char* up, unsigned char* down,
                  unsigned char* hover) {
    if (width <= 0 || height <= 0) return;
    const int w = width, h = height;
    const int black = colorTable[0];
    const int white = colorTable[0x7FFF];
    const int light = intensityColorTable[white][89];
    const int dark = intensityColorTable[white][44];
    auto base = [&](unsigned char* img) {
        buf_fill(img, w, h, w, black);
        if (w > 2 && h > 2) buf_fill(img + w + 1, w - 2, h - 2, w, light);
    };
    for (unsigned char* img : {up, hover}) {
        if (!img) continue;
        base(img);
        line(img, w, h, 1, 1, w - 2, 1, white);
        line(img, w, h, 2, 2, w - 3, 2, white);
        line(img, w, h, 1, 2, 1, h - 3, white);
        line(img, w, h, 2, 3, 2, h - 4, white);
        line(img, w, h, 1, h - 2, w - 2, h - 2, dark);
        line(img, w, h, 2, h - 3, w - 3, h - 3, dark);
        line(img, w, h, w - 2, 2, w - 2, h - 3, dark);
        line(img, w, h, w - 3, 3, w - 3, h - 4, dark);
        line(img, w, h, w - 2, 1, w - 3, 2, light);
        line(img, w, h, 1, h - 2, 2, h - 3, light);
    }
    if (down) {
        base(down);
        line(down, w, h, 1, 1, w - 2, 1, dark);
        line(down, w, h, 1, 1, 1, h - 2, dark);
    }
}

int redrawButton(WindowButton* button) {
    if (!button) return 0;
    return win_register_button_image(button->id, button->upImage, button->downImage,
                                     button->hoverImage, 0) == 0
               ? 1
               : 0;
}

namespace {

// The hit mask pyx reads: the button's own mask when it has one (a label or
// new artwork never replaces it), else the normal image of a transparent
// button, else none (the whole rectangle).
void windowRegisterButtonMask(const WindowButton& b) {
    if (b.maskImage)
        win_register_button_mask(b.id, b.maskImage);
    else if (b.flags & BUTTON_TRANSPARENT)
        win_register_button_mask(b.id, b.upImage);
}

// After new artwork: the mask follows the new normal image unless the
// button has a mask of its own, and pyx draws the new images.
void artworkChanged(WindowButton* b) {
    windowRegisterButtonMask(*b);
    redrawButton(b);
}

// Draws the label into one image: centred, moved by (dx, dy), cut at the
// button's edges.
void label(const WindowButton& b, unsigned char* img, const char* text, int dx, int dy) {
    if (!img) return;
    int tw = text_width(text) + 1, th = text_height() + 1; // room for the shadow
    int x = (b.width - tw) / 2 + dx, y = (b.height - th) / 2 + dy;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    int cw = tw < b.width - x ? tw : b.width - x;
    int ch = th < b.height - y ? th : b.height - y;
    if (cw <= 0 || ch <= 0) return;
    auto* block = newImage(tw, th);
    unsigned char* at = img + size_t(y) * size_t(b.width) + size_t(x);
    buf_to_buf(at, cw, ch, b.width, block, tw);
    text_to_buf(block, text, tw, tw, windowGetTextColor() + windowGetTextFlags());
    trans_buf_to_buf(block, cw, ch, tw, at, b.width);
    release(block);
}

} // namespace

int windowAddButtonTextWithOffsets(const char* name, const char* text, int downDX, int downDY,
                                   int upDX, int upDY) {
    WindowButton* b = findButton(name);
    if (!b || !text) return 0;
    label(*b, b->upImage, text, upDX, upDY);
    label(*b, b->downImage, text, downDX, downDY);
    artworkChanged(b);
    return 1;
}

int windowAddButtonText(const char* name, const char* text) {
    return windowAddButtonTextWithOffsets(name, text, 2, 2, 0, 0);
}

int windowAddButtonBuf(const char* name, const unsigned char* down, const unsigned char* up,
                       const unsigned char* hover, int srcW, int srcH, int srcPitch) {
    WindowButton* b = findButton(name);
    if (!b) return 0;
    struct {
        const unsigned char* src;
        unsigned char** image;
    } parts[] = {{down, &b->downImage}, {up, &b->upImage}, {hover, &b->hoverImage}};
    for (auto& p : parts) {
        if (!p.src) continue;
        if (!*p.image) *p.image = newImage(b->width, b->height);
        std::memset(*p.image, 0, imageSize(*b));
        drawScaled(*p.image, b->width, b->height, b->width, p.src, srcW, srcH, srcPitch);
    }
    artworkChanged(b);
    return 1;
}

int windowAddButtonGfx(const char* name, const char* downFile, const char* upFile,
                       const char* hoverFile) {
    WindowButton* b = findButton(name);
    if (!b) return 0;
    struct {
        const char* file;
        unsigned char** image;
    } parts[] = {{downFile, &b->downImage}, {upFile, &b->upImage}, {hoverFile, &b->hoverImage}};
    for (auto& p : parts) {
        if (!p.file) continue;
        int w = 0, h = 0;
        unsigned char* data = loadDataFile(p.file, &w, &h);
        if (!data) continue; // the image stays as it was
        if (!*p.image) *p.image = newImage(b->width, b->height);
        std::memset(*p.image, 0, imageSize(*b));
        drawScaledBuf(*p.image, b->width, b->height, data, w, h);
        release(data);
    }
    artworkChanged(b);
    return 1;
}

int windowAddButtonMask(const char* name, const unsigned char* mask) {
    WindowButton* b = findButton(name);
    if (!b || !mask) return 0;
    unsigned char* copy = newImage(b->width, b->height);
    std::memcpy(copy, mask, imageSize(*b));
    release(b->maskImage);
    b->maskImage = copy;
    win_register_button_mask(b->id, copy);
    return 1;
}

// ---- creating and deleting ------------------------------------------------------------

int windowAddButton(const char* name, int x, int y, int width, int height, int flags) {
    ManagedWindow* w = windowCurrent();
    if (!w || !name) return 0;
    WindowButton* b = findButton(name);
    if (b) {
        win_delete_button(b->id); // rebuilt in place: it keeps its place in the list
        windowFreeButtonImages(b);
    } else {
        size_t bytes = sizeof(WindowButton) * size_t(w->numButtons + 1);
        w->buttons =
            static_cast<WindowButton*>(w->buttons ? myrealloc(w->buttons, bytes, kModule, __LINE__)
                                                  : mymalloc(bytes, kModule, __LINE__));
        b = &w->buttons[w->numButtons++];
    }
    *b = WindowButton{};
    windowCopyName(b->name, name);
    b->x = int(float(x) * w->scaleX);
    b->y = int(float(y) * w->scaleY);
    b->width = int(float(width) * w->scaleX);
    b->height = int(float(height) * w->scaleY);
    b->flags = flags;
    b->upImage = newImage(b->width, b->height);
    b->downImage = newImage(b->width, b->height);
    if (!(flags & BUTTON_TRANSPARENT))
        setButtonGFX(b->width, b->height, b->upImage, b->downImage, nullptr);
    b->id = win_register_button(w->winId, b->x, b->y, b->width, b->height, -1, -1, -1, -1,
                                b->upImage, b->downImage, nullptr, flags);
    if (b->id == -1) { // pyx refused the rectangle: the button is not kept
        removeButton(w, b);
        return 0;
    }
    registerHandlers(*b);
    windowSetButtonFlag(name, 1);
    windowRegisterButtonMask(*b);
    return 1;
}

int windowDeleteButton(const char* name) {
    ManagedWindow* w = windowCurrent();
    if (!w) return 0;
    if (!w->buttons) return 1;
    if (!name) {
        for (int i = 0; i < w->numButtons; i++) {
            win_delete_button(w->buttons[i].id);
            windowFreeButtonImages(&w->buttons[i]);
        }
        release(w->buttons);
        w->buttons = nullptr;
        w->numButtons = 0;
        return 1;
    }
    WindowButton* b = findButton(name);
    if (!b) return 0;
    win_delete_button(b->id);
    removeButton(w, b);
    return 1;
}

int windowSetButtonFlag(const char* name, int flag) {
    WindowButton* b = findButton(name);
    if (!b) return 0;
    b->userFlags |= flag;
    return 1;
}

int windowGetButtonID(const char* name) {
    WindowButton* b = findButton(name);
    return b ? b->id : -1;
}

// ---- callbacks -------------------------------------------------------------------------

int windowAddButtonCfunc(const char* name, WindowButtonFunc func, int arg) {
    WindowButton* b = findButton(name);
    if (!b) return 0;
    b->leftFunc = func;
    b->leftArg = arg;
    return 1;
}

int windowAddButtonRightCfunc(const char* name, WindowButtonFunc func, int arg) {
    WindowButton* b = findButton(name);
    if (!b) return 0;
    b->rightFunc = func;
    b->rightArg = arg;
    win_register_right_button(b->id, -1, -1, doRightButtonPress, doRightButtonRelease);
    return 1;
}

int windowAddButtonProc(const char* name, ButtonProcs procs, ButtonProc onProc, ButtonProc offProc,
                        ButtonProc pressProc, ButtonProc releaseProc) {
    WindowButton* b = findButton(name);
    if (!b) return 0;
    b->procs = procs;
    b->onProc = onProc;
    b->offProc = offProc;
    b->pressProc = pressProc;
    b->releaseProc = releaseProc;
    return 1;
}

int windowAddButtonRightProc(const char* name, ButtonProcs procs, ButtonProc pressProc,
                             ButtonProc releaseProc) {
    WindowButton* b = findButton(name);
    if (!b) return 0;
    b->procs = procs;
    b->rightPressProc = pressProc;
    b->rightReleaseProc = releaseProc;
    return 1;
}

void executeProc(ButtonProcs, ButtonProc) {
    instDebugPrintf("executeProc called : This shouldn't be called!\n");
}

// ---- routing ------------------------------------------------------------------------------

namespace {

// Finds the record of a pyx button and runs its procedure slot and
// callback for the event. Nothing of the record is touched after the
// callback, which may delete the button or its window.
void route(int id, int event, bool right) {
    int win = win_button_winID(id);
    if (win == -1) return;
    for (ManagedWindow& w : windows) {
        if (w.winId != win) continue;
        for (int i = 0; i < w.numButtons; i++) {
            const WindowButton& b = w.buttons[i];
            if (b.id != id) continue;
            ButtonProc slots[] = {b.pressProc, b.releaseProc, b.onProc, b.offProc};
            ButtonProc slot = right ? (event == EVENT_PRESS ? b.rightPressProc : b.rightReleaseProc)
                                    : slots[event];
            WindowButtonFunc func = right ? b.rightFunc : b.leftFunc;
            int arg = right ? b.rightArg : b.leftArg;
            if (b.procs && slot) executeProc(b.procs, slot);
            if (func) func(arg, event);
            return;
        }
        return;
    }
}

void registerHandlers(const WindowButton& b) {
    win_register_button_func(b.id, doButtonOn, doButtonOff, doButtonPress, doButtonRelease);
}

} // namespace

void doButtonPress(int id, int) {
    route(id, EVENT_PRESS, false);
}
void doButtonRelease(int id, int) {
    route(id, EVENT_RELEASE, false);
}
void doButtonOn(int id, int) {
    route(id, EVENT_ENTER, false);
}
void doButtonOff(int id, int) {
    route(id, EVENT_LEAVE, false);
}
void doRightButtonPress(int id, int) {
    route(id, EVENT_PRESS, true);
}
void doRightButtonRelease(int id, int) {
    route(id, EVENT_RELEASE, true);
}

// ---- resizing -------------------------------------------------------------------------------

void windowMoveButtons(ManagedWindow* w, int newId, int oldW, int oldH) {
    int newW = win_width(newId), newH = win_height(newId);
    if (oldW <= 0 || oldH <= 0) return;
    auto scale = [](int v, int to, int from) { return int((long long)v * to / from); };
    for (int i = 0; i < w->numButtons; i++) {
        WindowButton& b = w->buttons[i];
        int nw = scale(b.width, newW, oldW), nh = scale(b.height, newH, oldH);
        for (unsigned char** img : {&b.upImage, &b.downImage, &b.hoverImage, &b.maskImage}) {
            if (!*img) continue;
            unsigned char* stretched = newImage(nw, nh);
            drawScaledBuf(stretched, nw, nh, *img, b.width, b.height);
            release(*img);
            *img = stretched;
        }
        b.x = scale(b.x, newW, oldW);
        b.y = scale(b.y, newH, oldH);
        b.width = nw;
        b.height = nh;
        b.id = win_register_button(newId, b.x, b.y, nw, nh, -1, -1, -1, -1, b.upImage, b.downImage,
                                   b.hoverImage, b.flags);
        if (b.id == -1) continue;
        registerHandlers(b);
        windowRegisterButtonMask(b);
        if (b.rightFunc)
            win_register_right_button(b.id, -1, -1, doRightButtonPress, doRightButtonRelease);
    }
}
