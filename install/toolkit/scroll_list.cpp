// scroll_list: list devices, part of the scroll module (see scroll.h).
//
// Index
//   state ............... winBuf, the saved background of a transparent list
//   records ............. newListDevice .. setMultipleSelectFlag
//   lists ............... attachListToListDevice, activateListDevice, setListDeviceHead
//   drawing ............. updateTextList, bringing the selection into view
//   selection ........... selectListItem .. selectNextItem
//   last page ........... numUnclippedTopicsOnLastPage
//   mouse ............... doListDeviceInterface, the press on an item
//   keys ................ doListDeviceKeyHandling, type-ahead, processScrollInput
//
// Every operation that measures or draws selects the device's font and
// selects the previous one again before it returns. A redraw draws only the
// items from head that fit in the box, so its cost does not grow with the
// list; type-ahead scans the items once per key.
//
// Decisions:
// - A press on an item that completes a double click does not start
//   another one: a third quick press starts a new double-click window
//   instead of reporting a second double click (one double click, one
//   report, however fast the presses come).
// - Type-ahead within a sequence looks for the first item from the
//   selection that starts with everything typed so far, not the first item
//   with the new letter in that place: in a list that is not sorted, an item
//   with the right letter but another beginning (Charlie between Beta and
//   Bravo, with b r typed) ended the match although Bravo was there. On a
//   sorted list both find the same item. A new sequence starts at the top
//   again, so typing a letter after the selection has been reported wraps
//   round to the first item with that letter.
// - Input codes above 255 (function keys and the like) never match an item
//   and are not folded with tolower, which takes bytes only.
// - The 33 ms poll limit holds for repeated polls, not for a change of the
//   left button: a press or release is always seen (as for scroll devices).
// - An empty list ignores Up as it ignores Down: nothing is selected.
// - Bringing the selection into view counts at least one visible item, so
//   a selection made before the first redraw (or in a box too small for a
//   line) puts the selection at the head instead of after it.
// - setListDeviceHead holds a negative head to 0, and a null item array is
//   an empty list; a null item is drawn and matched as an empty string.
// - The saved background of a transparent list is read only as far as it
//   reaches (its own width and height); pixels of the rectangle outside the
//   window are saved as 0. A second transparent device replaces the first's
//   background (one at a time, as before).
// - The last page of a multi-line list holds the most trailing items whose
//   wrapped heights, with the spacing between them, fit in the box: 0 when
//   the last item alone does not fit, the count when all fit. A list whose
//   head is count minus that number then ends at its last item.
#include "install/toolkit/scroll.h"

#include "install/memdbg.h"
#include "install/toolkit/window.h"
#include "lib/pyx/debug.h"
#include "lib/pyx/grbuf.h"
#include "lib/pyx/input.h"
#include "lib/pyx/mouse.h"
#include "lib/pyx/pyx.h"
#include "lib/pyx/text.h"

#include <cctype>
#include <cstring>

namespace {

constexpr const char* kModule = "scroll";

unsigned char* winBuf = nullptr; // the saved background of the transparent list
int winBufW = 0, winBufH = 0;

void noIndex(int) {}
void noNotify(void) {}

// The device's font for the scope, the previous one selected again after.
struct FontScope {
    int previous;
    explicit FontScope(const ListDevice* d) : previous(text_curr()) { text_font(d->font); }
    ~FontScope() {
        if (previous >= 0) text_font(previous);
    }
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;
};

const char* item(const ListDevice* d, int i) {
    const char* s = d->items[i];
    return s ? s : "";
}

void drawSavedBackground(int x, int y, int w, int h) {
    if (winBuf) windowDisplayBuf(winBuf, winBufW, winBufH, x, y, w, h);
}

} // namespace

// ---- records ----------------------------------------------------------------------

ListDevice* newListDevice(void) {
    auto* dev = static_cast<ListDevice*>(mycalloc(1, sizeof(ListDevice), kModule, __LINE__));
    if (!dev) {
        debug_printf("Error - Allocating new list device.\n");
        return nullptr;
    }
    dev->pollTime = dev->lastClickTime = get_time();
    dev->selectedFunc = dev->timedSelectedFunc = dev->doubleClickFunc = noIndex;
    dev->moveThumbFunc = noIndex;
    dev->pageIncFunc = noNotify;
    dev->fillFunc = scrollDefaultFill;
    dev->drawFunc = scrollDefaultDraw;
    dev->selection = -1;
    return dev;
}

ListDevice* createListDevice(int x, int y, int w, int h, int flags) {
    ListDevice* dev = newListDevice();
    if (!dev) return nullptr;
    if (flags & LIST_DEVICE_TRANSPARENT) {
        if (w <= 0 || h <= 0) {
            deleteListDevice(dev);
            return nullptr;
        }
        auto* saved =
            static_cast<unsigned char*>(mycalloc(size_t(w) * size_t(h), 1, kModule, __LINE__));
        if (!saved) {
            deleteListDevice(dev);
            return nullptr;
        }
        // The part of the rectangle that lies in the window is copied; the
        // rest stays 0.
        const unsigned char* src = windowGetBuffer();
        rect r{};
        if (src && windowGetRect(&r)) {
            const int ww = r.lrx - r.ulx + 1, wh = r.lry - r.uly + 1;
            const int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
            const int x1 = x + w < ww ? x + w : ww, y1 = y + h < wh ? y + h : wh;
            if (x0 < x1 && y0 < y1)
                buf_to_buf(src + size_t(y0) * size_t(ww) + size_t(x0), x1 - x0, y1 - y0, ww,
                           saved + size_t(y0 - y) * size_t(w) + size_t(x0 - x), w);
        }
        if (winBuf) myfree(winBuf, kModule, __LINE__);
        winBuf = saved, winBufW = w, winBufH = h;
        dev->fillFunc = drawSavedBackground;
    }
    setListDeviceTextRegion(dev, x, y, w, h);
    setListDeviceFuncs(dev, noIndex, noIndex, noNotify, noIndex);
    dev->flags = uint8_t(flags);
    return dev;
}

void deleteListDevice(ListDevice* dev) {
    if (dev) myfree(dev, kModule, __LINE__);
}

void cleanupListDevice(ListDevice* dev) {
    if (winBuf) {
        myfree(winBuf, kModule, __LINE__);
        winBuf = nullptr, winBufW = winBufH = 0;
    }
    deleteListDevice(dev);
}

void setListDeviceTextRegion(ListDevice* dev, int x, int y, int w, int h) {
    if (dev) dev->textX = x, dev->textY = y, dev->textWidth = w, dev->textHeight = h;
}

void setListDeviceFlags(ListDevice* dev, int flags) {
    if (dev) dev->flags = uint8_t(flags);
}

void setListDeviceCallbacks(ListDevice* dev, ListIndexFunc selected, ScrollRectFunc fill,
                            ScrollRectFunc draw) {
    if (!dev) return;
    if (selected) dev->selectedFunc = selected;
    if (fill) dev->fillFunc = fill;
    if (draw) dev->drawFunc = draw;
}

void setListDeviceFuncs(ListDevice* dev, ListIndexFunc selected, ListIndexFunc moveThumb,
                        ListNotifyFunc pageInc, ListIndexFunc doubleClick) {
    if (!dev) return;
    if (selected) setListDeviceCallbacks(dev, selected, nullptr, nullptr);
    if (moveThumb) dev->moveThumbFunc = moveThumb;
    if (pageInc) dev->pageIncFunc = pageInc;
    if (doubleClick) dev->doubleClickFunc = doubleClick;
}

// A null function would be called later; these keep the one set before.
void setListDeviceMoveThumbFunc(ListDevice* dev, ListIndexFunc func) {
    if (dev && func) dev->moveThumbFunc = func;
}
void setListDevicePageIncFunc(ListDevice* dev, ListNotifyFunc func) {
    if (dev && func) dev->pageIncFunc = func;
}
void setListDeviceTimedSelectedFunc(ListDevice* dev, ListIndexFunc func) {
    if (dev && func) dev->timedSelectedFunc = func;
}
void setListDeviceDoubleClickFunc(ListDevice* dev, ListIndexFunc func) {
    if (dev && func) dev->doubleClickFunc = func;
}

void setMultipleSelectFlag(ListDevice* dev, int flag) {
    if (dev) dev->multipleSelect = flag;
}

// ---- lists --------------------------------------------------------------------------

void attachListToListDevice(ListDevice* dev, const char* const* items, int count, int font,
                            int spacing, int color, int highlightColor) {
    if (!dev) return;
    dev->items = items;
    dev->count = items && count > 0 ? count : 0;
    dev->font = font;
    dev->spacing = spacing;
    dev->color = color;
    dev->highlightColor = highlightColor;
    dev->head = -1;
    dev->visible = 0;
    dev->selection = -1;
}

void setListDeviceHead(ListDevice* dev, int head) {
    if (!dev) return;
    if (head < 0) head = 0;
    if (head == dev->head) return;
    dev->head = head;
    updateTextList(dev);
}

void activateListDevice(ListDevice* dev, ScrollDevice* scroll, const char* const* items, int count,
                        int font, int color, int highlightColor) {
    if (!dev) return;
    attachListToListDevice(dev, items, count, font, 1, color, highlightColor);
    setListDeviceHead(dev, 0);
    const int n = numUnclippedTopicsOnLastPage(dev);
    if (!scroll) return;
    setScrollDeviceButtons(scroll, 0, 0);
    setScrollDivisions(scroll, dev->count - n, n);
    setThumbPosition(scroll, 0);
}

int getCurrentListSelection(ListDevice* dev) {
    return dev ? dev->selection : -1;
}

int getCurrentListHead(ListDevice* dev) {
    return dev ? dev->head : -1;
}

// ---- drawing -----------------------------------------------------------------------------

void updateTextList(ListDevice* dev) {
    if (!dev) return;
    FontScope font(dev);
    dev->fillFunc(dev->textX, dev->textY, dev->textWidth, dev->textHeight);
    const int th = text_height();
    const int winId = windowGetPYXID();
    const bool multi = dev->flags & LIST_DEVICE_MULTILINE;
    int acc = 0, shown = 0;
    for (int i = dev->head < 0 ? 0 : dev->head;
         i < dev->count && th > 0 && dev->textHeight - acc >= th; i++) {
        const int colour = i == dev->selection ? dev->highlightColor : dev->color;
        const char* s = item(dev, i);
        if (multi) {
            int n = windowWrapLine(winId, s, dev->textWidth, dev->textHeight - acc, dev->textX,
                                   dev->textY + acc, colour, JUSTIFY_CENTER);
            acc += n * th + dev->spacing;
        } else {
            windowPrintBuf(winId, s, int(strlen(s)), dev->textWidth, dev->textY + acc + th,
                           dev->textX, dev->textY + acc, colour, JUSTIFY_CENTER);
            acc += th + dev->spacing;
        }
        shown++;
    }
    if (!multi) {
        dev->visible = shown;
    } else if (shown != dev->visible) {
        dev->visible = shown;
        dev->pageIncFunc();
    }
    dev->drawFunc(dev->textX, dev->textY, dev->textWidth, dev->textHeight);
}

namespace {

// Scrolls so that the selection is drawn (moveThumbFunc when the head moved),
// then redraws.
void bringIntoView(ListDevice* d) {
    const int visible = d->visible > 0 ? d->visible : 1;
    if (d->selection < d->head) {
        d->head = d->selection;
        d->moveThumbFunc(d->head);
    } else if (d->selection >= d->head + visible) {
        d->head = d->selection - visible + 1;
        d->moveThumbFunc(d->head);
    }
    updateTextList(d);
}

} // namespace

// ---- selection -------------------------------------------------------------------------

int selectListItem(ListDevice* dev, int index) {
    if (!dev || index < 0 || index >= dev->count) return 0;
    dev->selection = index;
    bringIntoView(dev);
    return 1;
}

int chooseListItem(ListDevice* dev, int index) {
    if (!selectListItem(dev, index)) return 0;
    dev->selectedFunc(dev->selection);
    return 1;
}

void unselectAll(ListDevice* dev) {
    if (!dev) return;
    dev->selection = -1;
    updateTextList(dev);
}

namespace {

// Selection -1: the first item, the list scrolled to the top.
void selectFirst(ListDevice* d) {
    d->selection = 0;
    if (d->head != 0) {
        d->head = 0;
        d->moveThumbFunc(0);
    }
    updateTextList(d);
}

} // namespace

int selectPreviousItem(ListDevice* dev) {
    if (!dev || dev->selection == 0 || dev->count == 0) return 0;
    if (dev->selection == -1) {
        selectFirst(dev);
    } else {
        dev->selection--;
        bringIntoView(dev);
    }
    dev->selectedFunc(dev->selection);
    return 1;
}

int selectNextItem(ListDevice* dev) {
    if (!dev || dev->selection >= dev->count - 1) return 0;
    if (dev->selection == -1) {
        selectFirst(dev);
    } else {
        dev->selection++;
        bringIntoView(dev);
    }
    dev->selectedFunc(dev->selection);
    return 1;
}

// ---- last page ---------------------------------------------------------------------------

int numUnclippedTopicsOnLastPage(ListDevice* dev) {
    if (!dev || dev->count == 0) return 0;
    FontScope font(dev);
    const int th = text_height();
    if (th <= 0) return 0;
    if (!(dev->flags & LIST_DEVICE_MULTILINE)) {
        int rows = 0;
        for (int acc = 0; rows < dev->count && dev->textHeight - acc >= th;
             acc += th + dev->spacing)
            rows++;
        return rows;
    }
    int used = 0, n = 0;
    for (int i = dev->count - 1; i >= 0; i--) {
        int h = windowNumLines(item(dev, i), dev->textWidth, 0) * th + (n ? dev->spacing : 0);
        if (used + h > dev->textHeight) break;
        used += h;
        n++;
    }
    return n;
}

// ---- mouse ---------------------------------------------------------------------------------

namespace {

// A press at window point (x, y) inside the text rectangle.
void doTopicsClick(ListDevice* d, int x, int y) {
    (void)x;
    FontScope font(d);
    const int th = text_height();
    if (th <= 0 || d->head < 0) return;
    int hit = -1;
    if (!(d->flags & LIST_DEVICE_MULTILINE)) {
        const int row = (y - d->textY) / (th + d->spacing > 0 ? th + d->spacing : 1);
        if (d->head + row < d->head + d->visible) hit = d->head + row;
    } else {
        int acc = 0;
        for (int i = d->head; i < d->count && d->textHeight - acc >= th; i++) {
            acc += windowNumLines(item(d, i), d->textWidth, 0) * th;
            if (y <= d->textY + acc) {
                hit = i;
                break;
            }
            acc += d->spacing; // a press in the spacing counts for the next item
        }
    }
    if (hit < 0 || hit >= d->count) return;
    const uint32_t now = get_time();
    if (hit != d->selection) {
        d->lastClickTime = now;
        d->clickPaired = 0;
        d->selection = hit;
        updateTextList(d);
        d->selectedFunc(hit);
        return;
    }
    if (d->multipleSelect) {
        d->selectedFunc(hit);
    } else if (now - d->lastClickTime < LIST_DOUBLE_CLICK_MS && !d->clickPaired) {
        d->clickPaired = 1;
        d->doubleClickFunc(hit);
    } else {
        d->clickPaired = 0;
    }
    d->lastClickTime = now;
}

} // namespace

int doListDeviceInterface(ListDevice* dev) {
    if (!dev) return 0;
    const bool down = mouse_get_buttons() & (MOUSE_LEFT_PRESS | MOUSE_LEFT_HELD);
    const uint32_t now = get_time();
    if (now - dev->pollTime < SCROLL_POLL_MS && down == (dev->mouseDown != 0)) return 0;
    dev->pollTime = now;
    if (!down) {
        dev->mouseDown = 0;
        return 1;
    }
    if (!dev->mouseDown) {
        dev->pressTime = now;
        rect r{};
        int mx = 0, my = 0;
        mouse_get_position(&mx, &my);
        if (windowGetRect(&r)) {
            mx -= r.ulx, my -= r.uly;
            if (mx >= dev->textX && mx < dev->textX + dev->textWidth && my >= dev->textY &&
                my < dev->textY + dev->textHeight)
                doTopicsClick(dev, mx, my);
        }
    }
    dev->mouseDown = 1;
    return 1;
}

// ---- keys --------------------------------------------------------------------------------

namespace {

// An item's character at pos, folded; -1 past its end.
int charAt(const ListDevice* d, int i, int pos) {
    const char* s = item(d, i);
    for (int k = 0; k < pos; k++)
        if (!s[k]) return -1;
    return s[pos] ? std::tolower(static_cast<unsigned char>(s[pos])) : -1;
}

// The type-ahead step of one key (see the file's decisions).
int handleAlphaNumerics(ListDevice* d, int key) {
    d->lastKeyTime = get_time();
    const int k = key > 0 && key < 256 ? std::tolower(key) : -2; // -2 matches nothing
    if (!d->selectPending) {
        d->selectPending = 1;
        d->matchPos = 0;
        for (int i = 0; i < d->count; i++)
            if (charAt(d, i, 0) == k) {
                d->searchActive = 1;
                d->selection = i;
                bringIntoView(d);
                d->selectedFunc(i);
                return 1;
            }
        d->searchActive = 0;
        return 0;
    }
    if (!d->searchActive || d->selection < 0) {
        d->searchActive = 0;
        return 0;
    }
    d->matchPos++;
    const int n = d->matchPos;
    const char* typed = item(d, d->selection); // its first n characters were typed
    for (int i = d->selection; i < d->count; i++) {
        if (charAt(d, i, n) != k) continue;
        const char* s = item(d, i);
        bool same = true;
        for (int c = 0; c < n && same; c++)
            same = std::tolower(static_cast<unsigned char>(s[c])) ==
                   std::tolower(static_cast<unsigned char>(typed[c]));
        if (!same) continue;
        if (i == d->selection) {
            d->selectedFunc(i);
            return 0;
        }
        d->selection = i;
        bringIntoView(d);
        d->selectedFunc(i);
        return 1;
    }
    d->searchActive = 0;
    return 0;
}

} // namespace

int doListDeviceKeyHandling(ListDevice* dev, int key, int keyMask) {
    if (!dev) return 0;
    const uint32_t now = get_time();
    if (dev->selectPending && now - dev->lastKeyTime > LIST_TIMED_SELECT_MS) {
        dev->selectPending = 0;
        if (dev->selection != -1) dev->timedSelectedFunc(dev->selection);
        return 0; // this call's key is dropped
    }
    if (key < 0) {
        dev->keyHeld = 0;
        return 0;
    }
    if (dev->mouseDown) return 0;
    switch (key) {
        case SCROLL_KEY_ENTER:
            dev->searchActive = 0;
            return 0;
        case SCROLL_KEY_HOME:
        case SCROLL_KEY_PGUP:
        case SCROLL_KEY_END:
        case SCROLL_KEY_PGDN:
            return 0;
        case SCROLL_KEY_UP:
        case SCROLL_KEY_DOWN:
            if (!(keyMask & SCROLL_KEYS_ARROWS)) return 0;
            dev->selectPending = 1;
            dev->lastKeyTime = now;
            dev->searchActive = 0;
            if (!dev->keyHeld) {
                dev->keyTime = now;
                dev->keyHeld = 1;
            } else if (now - dev->keyTime < SCROLL_REPEAT_MS) {
                return 0;
            }
            return key == SCROLL_KEY_UP ? selectPreviousItem(dev) : selectNextItem(dev);
        default:
            if (!(keyMask & SCROLL_KEYS_ALPHA)) return 0;
            return handleAlphaNumerics(dev, key);
    }
}

int processScrollInput(int ignored, ListDevice* dev, int key, int keysEnabled) {
    (void)ignored;
    int polled = doListDeviceInterface(dev);
    if (!keysEnabled) return polled;
    return doListDeviceKeyHandling(dev, key,
                                   SCROLL_KEYS_ARROWS | SCROLL_KEYS_HOME_END | SCROLL_KEYS_ALPHA);
}
