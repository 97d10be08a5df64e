// window: the installer toolkit's managed windows (see window.h). Images
// are in window_image.cpp, buttons in window_button.cpp.
//
// Index
//   state ............... windows, currentWindow, winStack, text style, hooks, filters
//   helpers ............. names, colours, the current window, allocation
//   start and stop ...... mode table, initWindow, windowClose, allocation hooks
//   windows ............. createWindow .. popWindow, accessors, fills
//   text ................ style, printing, windowPrintBuf, word wrap, wrapped printing
//   input ............... windowAddInputFunc, getInput, updateWindows
//
// Video modes of initWindow (index: initialiser, first font, resolution):
//   0 320x200 font 3    1 640x480 font 0    2 640x240    3 320x400 font 3
//   4 640x200           5 640x400 font 0    6 800x300    7 800x600 font 0
//   8 1024x384          9 1024x768 font 0   10 1280x512  11 1280x1024 font 0
// Modes 2, 4, 6, 8 and 10 have no screen on this system: their initialiser
// fails, so initWindow reports the video error for them. The installer
// uses mode 1 with the win_init flag PYX_INIT_SCREEN_BUFFER.
//
// Decisions:
// - Names are copied to at most 31 characters so they stay terminated.
// - Colour components are held to 0..31 after the float is scaled, so a
//   colour outside 0.0..1.0 cannot index past colorTable.
// - createWindow leaves the slot free and returns -1 when pyx refuses the
//   window (a size below 1, pyx's table full).
// - A mode outside 0..11 fails as a video error (with a size of 0 x 0).
// - The ErrInitVideo and ErrInitUnknown texts come from the script and are
//   used as printf formats only when formatFits accepts them for their
//   arguments (two ints, one int); otherwise they are shown as they stand.
// - windowClose also forgets the current window, the stack, the four
//   window hooks and the region settings (hold time, checking on), so a
//   later initWindow starts as the first one did.
// - winFree ignores a null pointer and winRealloc(p, 0) releases p, as
//   pyx's own allocator does: pyx releases pointers that may be null.
// - windowClose gives pyx its own allocator back once pyx has stopped. The
//   program entry splits the command line with pyx's allocator before
//   pyx_main runs and releases it after pyx_main returns; without this the
//   tracked allocator would be handed a block it never made.
// - popWindow of a slot whose window was deleted selects nothing (-1),
//   rather than whatever live window might share the cleared name.
// - pointInWindow counts every pixel of the window, right and bottom
//   column included.
// - Word wrap: the line that ends where a character does not fit keeps
//   every character before it. The measure after a character includes the
//   spacing that follows it, so backing off by the width of characters
//   alone (and treating a newline that lands past the edge as an
//   overflow) broke lines that fit exactly ("abc def" at the width of "abc"
//   became "ab", "c", "def"). A newline always ends its line where it
//   stands; an overflowing space is itself the break; spaces before a break
//   are dropped from the line, so right and centred lines line up.
// - windowPrintBuf clips on every side of the window, not only the bottom.
// - windowPrintRect and windowFormatMessage return 1 (0 without a window).
#include "install/toolkit/window.h"
#include "install/toolkit/window_internal.h"

#include "install/instutil.h"
#include "install/memdbg.h"
#include "lib/color/color.h"
#include "lib/db/db.h"
#include "lib/pyx/grbuf.h"
#include "lib/pyx/input.h"
#include "lib/pyx/memory.h"
#include "lib/pyx/pyx.h"
#include "lib/pyx/svga.h"
#include "lib/pyx/text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---- state ------------------------------------------------------------------

ManagedWindow windows[WINDOW_MAX];
WindowDisplayFunc windowDisplayHook = nullptr;
int currentWindow = -1;
int winStack[WINDOW_MAX];
int winTOS = -1;
unsigned char alphaBlendTable[64][256];
WindowWidgetHooks windowWidgetHooks = {};

namespace {

constexpr const char* kModule = "window";

int xres = 0, yres = 0;

int currentFont = 0;
int textR = 31, textG = 31, textB = 31;
int highR = 31, highG = 31, highB = 0;
int currentTextFlags = TEXT_NO_FILL | TEXT_SHADOW;

WindowCreateFunc createWindowFunc = nullptr;
WindowSelectFunc selectWindowFunc = nullptr;
WindowDeleteFunc deleteWindowFunc = nullptr;

WindowInputFunc* inputFunc = nullptr;
int numInputFunc = 0;

// ---- helpers ------------------------------------------------------------------

bool live(int slot) {
    return slot >= 0 && slot < WINDOW_MAX && windows[slot].winId != -1;
}

// The slot of the live window with that name, the current window first.
int findSlot(const char* name) {
    if (!name) return -1;
    if (live(currentWindow) && windowNameEq(windows[currentWindow].name, name))
        return currentWindow;
    for (int s = 0; s < WINDOW_MAX; s++)
        if (live(s) && windowNameEq(windows[s].name, name)) return s;
    return -1;
}

int to5(float f) {
    int v = int(double(f) * 31.0);
    return v < 0 ? 0 : v > 31 ? 31 : v;
}

int colorIndex(int r, int g, int b) {
    return colorTable[(r << 10) | (g << 5) | b];
}

int textColorIndex() {
    return colorIndex(textR, textG, textB);
}

int colorOf(float r, float g, float b) {
    return colorIndex(to5(r), to5(g), to5(b));
}

int scaled(int v, float scale) {
    return int(float(v) * scale);
}

template <typename T> T* allocate(size_t count) {
    return static_cast<T*>(mymalloc(count * sizeof(T), kModule, __LINE__));
}

void release(void* p) {
    if (p) myfree(p, kModule, __LINE__);
}

} // namespace

bool windowNameEq(const char* a, const char* b) {
    for (;; a++, b++) {
        unsigned ca = (unsigned char)*a, cb = (unsigned char)*b;
        if (ca >= 'A' && ca <= 'Z') ca += 'a' - 'A';
        if (cb >= 'A' && cb <= 'Z') cb += 'a' - 'A';
        if (ca != cb) return false;
        if (!ca) return true;
    }
}

void windowCopyName(char* dst, const char* src) {
    size_t n = src ? strnlen(src, WINDOW_NAME_LEN - 1) : 0;
    std::memcpy(dst, src ? src : "", n);
    dst[n] = '\0';
}

ManagedWindow* windowCurrent(void) {
    return live(currentWindow) ? &windows[currentWindow] : nullptr;
}

// ---- start and stop -----------------------------------------------------------

namespace {

struct VideoMode {
    win_video_func init;
    int font;
    int width, height;
};

const VideoMode kModes[WINDOW_MODES] = {
    {init_mode_320_200, 3, 320, 200},   {init_mode_640_480, 0, 640, 480},
    {init_mode_640_240, 0, 640, 240},   {init_mode_320_400, 3, 320, 400},
    {init_mode_640_200, 0, 640, 200},   {init_mode_640_400, 0, 640, 400},
    {init_mode_800_300, 0, 800, 300},   {init_mode_800_600, 0, 800, 600},
    {init_mode_1024_384, 0, 1024, 384}, {init_mode_1024_768, 0, 1024, 768},
    {init_mode_1280_512, 0, 1280, 512}, {init_mode_1280_1024, 0, 1280, 1024},
};

// The start-up failure texts of the script, by win_init code.
[[noreturn]] void startFailed(int code) {
    char message[100] = "";
    const char* key = nullptr;
    switch (code) {
        case PYX_INIT_VIDEO: {
            const char* f = getString("ErrInitVideo");
            if (formatFits(f, "ii"))
                std::snprintf(message, sizeof message, f, xres, yres);
            else
                std::snprintf(message, sizeof message, "%s", f);
            break;
        }
        case PYX_INIT_MEMORY:
            key = "ErrInitMem";
            break;
        case PYX_INIT_TEXT:
            key = "ErrInitFont";
            break;
        case PYX_INIT_TWICE:
            key = "ErrInitTwice";
            break;
        case PYX_INIT_NOT_RUNNING:
            key = "ErrInitInit";
            break;
        case PYX_INIT_TOO_BIG:
            key = "ErrInitBig";
            break;
        case PYX_INIT_VIDEO_QUIT:
            std::exit(1); // the video set-up ended the run itself
        default: {
            const char* f = getString("ErrInitUnknown");
            if (formatFits(f, "i"))
                std::snprintf(message, sizeof message, f, code);
            else
                std::snprintf(message, sizeof message, "%s", f);
            break;
        }
    }
    if (key) std::snprintf(message, sizeof message, "%s", getString(key));
    PYXSystemError(message);
    std::exit(1);
}

} // namespace

void* winMalloc(size_t size) {
    return mymalloc(size, kModule, __LINE__);
}

void* winRealloc(void* ptr, size_t size) {
    if (!ptr) return mymalloc(size, kModule, __LINE__);
    if (size == 0) {
        myfree(ptr, kModule, __LINE__);
        return nullptr;
    }
    return myrealloc(ptr, size, kModule, __LINE__);
}

void winFree(void* ptr) {
    if (ptr) myfree(ptr, kModule, __LINE__);
}

void initWindow(int mode, int flags) {
    textR = textG = textB = 31;
    highR = highG = 31, highB = 0;
    currentTextFlags = TEXT_NO_FILL | TEXT_SHADOW;
    bool known = mode >= 0 && mode < WINDOW_MODES;
    xres = known ? kModes[mode].width : 0;
    yres = known ? kModes[mode].height : 0;
    for (ManagedWindow& w : windows) w = ManagedWindow{}, w.winId = -1;
    currentWindow = -1;
    winTOS = -1;

    mem_register_func(winMalloc, winRealloc, winFree);
    int r = win_init(known ? kModes[mode].init : nullptr, reset_mode, flags);
    if (r != PYX_INIT_OK) startFailed(r);

    currentFont = kModes[mode].font;
    text_font(currentFont);
    for (int c = 0; c < 64; c++)
        for (int a = 0; a < 256; a++) alphaBlendTable[c][a] = (unsigned char)((a * c) >> 9);
}

void windowClose(void) {
    for (int s = 0; s < WINDOW_MAX; s++)
        if (live(s)) {
            char name[WINDOW_NAME_LEN];
            windowCopyName(name, windows[s].name);
            deleteWindow(name);
        }
    release(inputFunc);
    inputFunc = nullptr;
    numInputFunc = 0;
    currentWindow = -1;
    winTOS = -1;
    createWindowFunc = nullptr;
    selectWindowFunc = nullptr;
    deleteWindowFunc = nullptr;
    windowDisplayHook = nullptr;
    windowResetRegions();
    db_exit();
    win_exit();
    mem_register_func(nullptr, nullptr, nullptr); // see Decisions
}

void windowSetWindowFuncs(WindowCreateFunc createFunc, WindowSelectFunc selectFunc,
                          WindowDeleteFunc deleteFunc, WindowDisplayFunc dispFunc) {
    if (createFunc) createWindowFunc = createFunc;
    if (selectFunc) selectWindowFunc = selectFunc;
    if (deleteFunc) deleteWindowFunc = deleteFunc;
    if (dispFunc) windowDisplayHook = dispFunc;
}

int windowGetXres(void) {
    return xres;
}
int windowGetYres(void) {
    return yres;
}

// ---- windows ----------------------------------------------------------------------

int createWindow(const char* name, int x, int y, int width, int height, int color, int flags) {
    if (!name) return -1;
    int slot = -1;
    for (int s = 0; s < WINDOW_MAX; s++) {
        if (!live(s)) {
            if (slot == -1) slot = s;
        } else if (windowNameEq(windows[s].name, name)) {
            deleteWindow(name); // a window of the same name is replaced
            slot = s;
            break;
        }
    }
    if (slot == -1) return -1;

    ManagedWindow& w = windows[slot];
    w = ManagedWindow{};
    w.winId = -1;
    windowCopyName(w.name, name);
    w.scaleX = w.scaleY = 1.0f;
    w.width = width;
    w.height = height;
    flags |= WINDOW_USE_DEFAULTS | WINDOW_ALIGN_X4;
    if (createWindowFunc) createWindowFunc(slot, &w, &flags);
    int id = win_add(x, y, width, height, color, flags);
    if (id == -1) {
        w.name[0] = '\0';
        return -1;
    }
    w.winId = id;
    w.cursorX = w.cursorY = 0;
    w.color = color;
    w.flags = flags;
    return slot;
}

int deleteWindow(const char* name) {
    int slot = findSlot(name);
    if (slot == -1) return 0;
    if (deleteWindowFunc) deleteWindowFunc(slot, name);
    ManagedWindow& w = windows[slot];
    if (w.winId == -1) return 0; // the hook deleted it already
    if (windowWidgetHooks.deleteWidgets) windowWidgetHooks.deleteWidgets(w.winId);
    win_delete(w.winId);
    w.winId = -1;
    w.name[0] = '\0';
    for (int i = 0; i < w.numButtons; i++) windowFreeButtonImages(&w.buttons[i]);
    release(w.buttons);
    w.buttons = nullptr;
    w.numButtons = 0;
    windowFreeRegions(&w);
    return 1;
}

int resizeWindow(const char* name, int x, int y, int width, int height) {
    int slot = findSlot(name);
    if (slot == -1) return -1;
    ManagedWindow& w = windows[slot];
    int id = win_add(x, y, width, height, w.color, w.flags);
    if (id == -1) return -1;
    int oldW = win_width(w.winId), oldH = win_height(w.winId);
    drawScaled(win_get_buf(id), win_width(id), win_height(id), win_width(id), win_get_buf(w.winId),
               oldW, oldH, oldW);
    windowMoveButtons(&w, id, oldW, oldH);
    for (int i = 0; i < w.numRegions; i++) regionScale(w.regions[i], width, oldW, height, oldH);
    win_delete(w.winId);
    w.winId = id;
    w.width = width;
    w.height = height;
    w.scaleX = w.scaleY = 1.0f;
    win_draw(id);
    if (ManagedWindow* c = windowCurrent()) win_show(c->winId);
    return 0;
}

int scaleWindow(const char* name, int x, int y, int width, int height) {
    int slot = findSlot(name);
    if (slot == -1) return -1;
    ManagedWindow& w = windows[slot];
    int unscaledW = int(float(w.width) / w.scaleX);
    int unscaledH = int(float(w.height) / w.scaleY);
    if (resizeWindow(name, x, y, width, height) != 0) return -1;
    if (unscaledW > 0) w.scaleX = float(width) / float(unscaledW);
    if (unscaledH > 0) w.scaleY = float(height) / float(unscaledH);
    return 0;
}

int selectWindowID(int slot) {
    if (!live(slot)) return 0;
    currentWindow = slot;
    if (selectWindowFunc) selectWindowFunc(slot, &windows[slot]);
    return 1;
}

int selectWindow(const char* name) {
    if (!name) return -1;
    if (live(currentWindow) && windowNameEq(windows[currentWindow].name, name))
        return currentWindow;
    for (int s = 0; s < WINDOW_MAX; s++)
        if (live(s) && windowNameEq(windows[s].name, name)) return selectWindowID(s) ? s : -1;
    return -1;
}

int pushWindow(const char* name) {
    if (winTOS >= WINDOW_MAX - 1) return -1;
    int previous = currentWindow;
    int slot = selectWindow(name);
    if (slot == -1) return -1;
    for (int i = 0; i <= winTOS; i++)
        if (winStack[i] == previous) {
            std::memmove(&winStack[i], &winStack[i + 1], sizeof(int) * size_t(winTOS - i));
            winTOS--;
            break;
        }
    winStack[++winTOS] = previous;
    return slot;
}

int popWindow(void) {
    if (winTOS < 0) return -1;
    int slot = winStack[winTOS--];
    if (!live(slot)) return -1;
    char name[WINDOW_NAME_LEN];
    windowCopyName(name, windows[slot].name);
    return selectWindow(name);
}

int windowGetID(void) {
    return currentWindow;
}

int windowGetPYXID(void) {
    return live(currentWindow) ? windows[currentWindow].winId : -1;
}

int windowGetSpecificPYXID(int slot) {
    return slot >= 0 && slot < WINDOW_MAX ? windows[slot].winId : -1;
}

const char* windowGetName(void) {
    ManagedWindow* w = windowCurrent();
    return w ? w->name : nullptr;
}

int windowGetDefined(const char* name) {
    if (!name) return 0;
    for (int s = 0; s < WINDOW_MAX; s++)
        if (live(s) && windowNameEq(windows[s].name, name)) return 1;
    return 0;
}

unsigned char* windowGetBuffer(void) {
    ManagedWindow* w = windowCurrent();
    return w ? win_get_buf(w->winId) : nullptr;
}

int windowGetRect(rect* out) {
    ManagedWindow* w = windowCurrent();
    return w && out && win_get_rect(w->winId, out) == 0 ? 1 : 0;
}

int windowWidth(void) {
    ManagedWindow* w = windowCurrent();
    return w ? w->width : 0;
}

int windowHeight(void) {
    ManagedWindow* w = windowCurrent();
    return w ? w->height : 0;
}

int windowSX(void) {
    rect r;
    return windowGetRect(&r) ? r.ulx : 0;
}

int windowSY(void) {
    rect r;
    return windowGetRect(&r) ? r.uly : 0;
}

int pointInWindow(int x, int y) {
    rect r;
    if (!windowGetRect(&r)) return 0;
    return x >= r.ulx && x <= r.lrx && y >= r.uly && y <= r.lry ? 1 : 0;
}

int windowHide(void) {
    ManagedWindow* w = windowCurrent();
    if (!w) return 0;
    win_hide(w->winId);
    return 1;
}

int windowShow(void) {
    ManagedWindow* w = windowCurrent();
    if (!w) return 0;
    win_show(w->winId);
    return 1;
}

int windowDraw(void) {
    ManagedWindow* w = windowCurrent();
    if (!w) return 0;
    win_draw(w->winId);
    return 1;
}

int windowDrawRect(int ulx, int uly, int lrx, int lry) {
    return windowDrawRectID(currentWindow, ulx, uly, lrx, lry);
}

int windowDrawRectID(int slot, int ulx, int uly, int lrx, int lry) {
    if (!live(slot)) return 0;
    rect r = {ulx, uly, lrx, lry};
    win_draw_rect(windows[slot].winId, &r);
    return 1;
}

int windowFill(float r, float g, float b) {
    ManagedWindow* w = windowCurrent();
    if (!w) return 0;
    win_fill(w->winId, 0, 0, w->width, w->height, colorOf(r, g, b));
    return 1;
}

int windowFillRect(int x, int y, int wd, int ht, float r, float g, float b) {
    ManagedWindow* w = windowCurrent();
    if (!w) return 0;
    win_fill(w->winId, scaled(x, w->scaleX), scaled(y, w->scaleY), scaled(wd, w->scaleX),
             scaled(ht, w->scaleY), colorOf(r, g, b));
    return 1;
}

// ---- text -------------------------------------------------------------------------

void windowSetFont(int font) {
    currentFont = font;
    text_font(font);
}

int windowGetFont(void) {
    return currentFont;
}

void windowSetTextColor(float r, float g, float b) {
    textR = to5(r), textG = to5(g), textB = to5(b);
}

void windowSetHighlightColor(float r, float g, float b) {
    highR = to5(r), highG = to5(g), highB = to5(b);
}

int windowGetTextColor(void) {
    return textColorIndex();
}

int windowGetHighlightColor(void) {
    return colorIndex(highR, highG, highB);
}

void windowSetTextFlags(int flags) {
    currentTextFlags = flags;
}

int windowGetTextFlags(void) {
    return currentTextFlags;
}

void windowResetTextAttributes(void) {
    windowSetTextColor(1.0f, 1.0f, 1.0f);
    currentTextFlags = TEXT_NO_FILL | TEXT_SHADOW;
}

int windowGotoXY(int x, int y) {
    ManagedWindow* w = windowCurrent();
    if (!w) return 0;
    w->cursorX = scaled(x, w->scaleX);
    w->cursorY = scaled(y, w->scaleY);
    return 1;
}

int windowOutput(const char* text) {
    ManagedWindow* w = windowCurrent();
    if (!w || !text) return 0;
    win_print(w->winId, text, 0, w->cursorX, w->cursorY, textColorIndex() + currentTextFlags);
    return 1;
}

int windowPrint(const char* text, int width, int x, int y, int color) {
    ManagedWindow* w = windowCurrent();
    if (!w || !text) return 0;
    win_print(w->winId, text, width, scaled(x, w->scaleX), scaled(y, w->scaleY), color);
    return 1;
}

int windowPrintFont(const char* text, int width, int x, int y, int color, int font) {
    if (!windowCurrent()) return 0;
    int previous = text_curr();
    text_font(font);
    int r = windowPrint(text, width, x, y, color);
    text_font(previous);
    return r;
}

void windowPrintBuf(int winId, const char* text, int len, int width, int maxY, int x, int y,
                    int color, int justify) {
    unsigned char* dst = win_get_buf(winId);
    if (!dst || !text) return;
    if (text_height() + y > maxY) return;
    char line[256];
    size_t n = len > 0 ? strnlen(text, size_t(len < 255 ? len : 255)) : 0;
    std::memcpy(line, text, n);
    line[n] = '\0';
    int w = text_width(line), h = text_height();
    if (w <= 0 || h <= 0) return;
    if (color & TEXT_SHADOW) w++, h++; // room for the shadow
    auto* buf = static_cast<unsigned char*>(mycalloc(size_t(w) * size_t(h), 1, kModule, __LINE__));
    text_to_buf(buf, line, w, w, color);

    int srcX = 0, copyW;
    if (justify == JUSTIFY_RIGHT) {
        if (w > width)
            srcX = w - width, copyW = width;
        else
            x += width - w, copyW = w;
    } else if (justify == JUSTIFY_CENTER) {
        if (w > width)
            srcX = (w - width) / 2, copyW = width;
        else
            x += (width - w) / 2, copyW = w;
    } else {
        copyW = w < width ? w : width;
    }
    int srcY = 0, copyH = h;
    int winW = win_width(winId), winH = win_height(winId);
    if (x < 0) srcX -= x, copyW += x, x = 0;
    if (y < 0) srcY -= y, copyH += y, y = 0;
    if (x + copyW > winW) copyW = winW - x;
    if (y + copyH > winH) copyH = winH - y;
    if (copyW > 0 && copyH > 0) {
        const unsigned char* from = buf + size_t(srcY) * size_t(w) + size_t(srcX);
        unsigned char* to = dst + size_t(y) * size_t(winW) + size_t(x);
        if (color & TEXT_NO_FILL)
            trans_buf_to_buf(from, copyW, copyH, w, to, winW);
        else
            buf_to_buf(from, copyW, copyH, w, to, winW);
    }
    release(buf);
}

namespace {

// One pass of the line breaker. Calls emit(start, length) for every line
// (a false result stops the pass) and returns their number. With numLines set it measures as
// windowNumLines does: every line starts at indent, a break that ends the
// text counts the empty line after it, and empty text is one line.
template <typename Emit>
int wrapLines(const char* text, int width, int indent, bool numLines, Emit emit) {
    if (!text || !*text) return numLines ? 1 : 0;
    const auto* t = reinterpret_cast<const unsigned char*>(text);
    const long long spacing = text_spacing();
    size_t start = 0, p = 0;
    long long m = indent;
    int count = 0;
    for (;;) {
        unsigned c = t[p];
        m += text_char_width(int(c));
        if (c != '\n' && m <= width) {
            m += spacing;
            if (t[++p] == 0) {
                emit(start, p - start);
                return count + 1;
            }
            continue;
        }
        // The character at p ends the line: a newline, or one that does not fit.
        size_t end, next;
        if (c == '\n') {
            end = p, next = p + 1;
        } else if (p == start) {
            end = next = p + 1; // not even one character fits: the line keeps it
        } else {
            size_t q = p;
            while (q > start && t[q] != ' ') q--;
            if (q > start) {
                end = q, next = q;
                while (end > start && t[end - 1] == ' ') end--;
            } else {
                end = next = p; // one word wider than the line, broken inside
            }
        }
        count++;
        if (!emit(start, end - start)) return count;
        p = next;
        while (t[p] == ' ') p++;
        if (t[p] == 0) return numLines ? count + 1 : count;
        start = p;
        m = numLines ? indent : 0;
    }
}

} // namespace

char** windowWordWrap(const char* text, int width, int indent, int* countOut) {
    int count = wrapLines(text, width, indent, false, [](size_t, size_t) { return true; });
    if (countOut) *countOut = count;
    if (count == 0) return nullptr;
    char** lines = allocate<char*>(size_t(count));
    int i = 0;
    wrapLines(text, width, indent, false, [&](size_t start, size_t len) {
        char* line = allocate<char>(len + 1);
        std::memcpy(line, text + start, len);
        line[len] = '\0';
        lines[i++] = line;
        return true;
    });
    return lines;
}

void windowFreeWordList(char** lines, int count) {
    if (!lines) return;
    for (int i = 0; i < count; i++) release(lines[i]);
    release(lines);
}

int windowWrapIndexBuild(WrapIndex* index, const char* text, int width) {
    *index = WrapIndex{};
    int count = wrapLines(text, width, 0, false, [](size_t, size_t) { return true; });
    if (count == 0) return 0;
    int marks = (count + WRAP_INDEX_STEP - 1) / WRAP_INDEX_STEP;
    index->marks = allocate<uint32_t>(size_t(marks));
    int i = 0;
    wrapLines(text, width, 0, false, [&](size_t start, size_t) {
        if (i % WRAP_INDEX_STEP == 0) index->marks[i / WRAP_INDEX_STEP] = uint32_t(start);
        i++;
        return true;
    });
    index->text = text;
    index->width = width;
    index->count = count;
    return count;
}

void windowWrapIndexFree(WrapIndex* index) {
    release(index->marks);
    *index = WrapIndex{};
}

int windowWrapIndexLine(const WrapIndex* index, int line, const char** start) {
    *start = nullptr;
    if (!index->marks || line < 0 || line >= index->count) return 0;
    const char* from = index->text + index->marks[line / WRAP_INDEX_STEP];
    int skip = line % WRAP_INDEX_STEP, i = 0, length = 0;
    wrapLines(from, index->width, 0, false, [&](size_t s, size_t len) {
        if (i++ < skip) return true;
        *start = from + s;
        length = int(len);
        return false;
    });
    return length;
}

int windowNumLines(const char* text, int width, int indent) {
    return wrapLines(text, width, indent, true, [](size_t, size_t) { return true; });
}

int windowWrapLineWithSpacing(int winId, const char* text, int width, int height, int x, int y,
                              int color, int justify, int spacing) {
    if (!text) return 0;
    int count = 0;
    char** lines = windowWordWrap(text, width, 0, &count);
    int step = text_height() + spacing;
    for (int i = 0; i < count; i++)
        windowPrintBuf(winId, lines[i], int(std::strlen(lines[i])), width, y + height, x,
                       y + i * step, color, justify);
    windowFreeWordList(lines, count);
    return count;
}

int windowWrapLine(int winId, const char* text, int width, int height, int x, int y, int color,
                   int justify) {
    return windowWrapLineWithSpacing(winId, text, width, height, x, y, color, justify, 0);
}

int windowPrintRect(const char* text, int width, int justify) {
    ManagedWindow* w = windowCurrent();
    if (!w) return 0;
    windowWrapLine(w->winId, text, scaled(width, w->scaleX), w->height - w->cursorY, w->cursorX,
                   w->cursorY, textColorIndex() | TEXT_NO_FILL, justify);
    return 1;
}

int windowFormatMessage(const char* text, int x, int y, int width, int height, int justify) {
    ManagedWindow* w = windowCurrent();
    if (!w) return 0;
    windowWrapLine(w->winId, text, width, height, x, y, textColorIndex() | TEXT_NO_FILL, justify);
    return 1;
}

// ---- input ------------------------------------------------------------------------------

int windowAddInputFunc(WindowInputFunc filter) {
    auto* grown = static_cast<WindowInputFunc*>(
        inputFunc ? myrealloc(inputFunc, sizeof(WindowInputFunc) * size_t(numInputFunc + 1),
                              kModule, __LINE__)
                  : mymalloc(sizeof(WindowInputFunc), kModule, __LINE__));
    inputFunc = grown;
    inputFunc[numInputFunc++] = filter;
    return numInputFunc;
}

int getInput(void) {
    int code = get_input();
    for (int i = 0; i < numInputFunc; i++)
        if (inputFunc[i] && inputFunc[i](code)) return -1;
    return code;
}

void updateWindows(void) {
    checkAllRegions();
    if (windowWidgetHooks.updateWidgets) windowWidgetHooks.updateWidgets();
}
