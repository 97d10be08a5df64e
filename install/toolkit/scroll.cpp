// scroll: scroll devices (see scroll.h). List devices are in scroll_list.cpp.
//
// Index
//   state ............... currentScrollDevice, the default callbacks
//   records ............. newScrollDevice .. freeScrollDeviceBuffers, setters, setScrollDeviceGfx
//   geometry ............ axis helpers, offsetFromRegionNum, regionNumFromOffset, whereIsMouse
//   drawing ............. windowDisplayScrollBuf, step buttons, updateThumb
//   position ............ setThumbPosition, doScroll
//   mouse ............... doScrollDeviceInterface, doThumbTrack
//   keys ................ doScrollDeviceKeyHandling
//
// Positions and pixels convert in floating point, truncated toward zero:
// offset = position / divisions x (track length - thumb length), and back.
//
// Decisions:
// - With divisions 0 (or below) the thumb sits at the track's start, and
//   with a track no longer than its thumb every position is offset 0 and
//   every offset position 0: nothing divides by zero. The thumb is drawn
//   inside the track even for a position past divisions (setThumbPosition
//   applies no upper bound of divisions, so such a position is kept as
//   given); only the drawing is held to the track.
// - An image that failed to load in setScrollDeviceGfx (or a null image
//   given by the caller) is not drawn: the step button's rectangle or the
//   track keeps what the fill left there, and every callback still runs.
// - The 33 ms poll limit paces repetition, not presses: a poll within 33 ms
//   of the last one still runs when the left button is now down and the
//   device saw it up, or the other way round. Otherwise a short click
//   (down and up within one poll interval, as a touchpad tap or a scripted
//   click gives) was never seen.
// - setScrollDeviceGfx frees an owned image before loading its successor,
//   so reloading a slot never leaks; a slot whose file does not load is
//   left empty (null) and the button keeps its rectangle from before.
// - The button and thumb images are const: the device never writes them.
#include "install/toolkit/scroll.h"

#include "install/datafile.h"
#include "install/memdbg.h"
#include "install/toolkit/window.h"
#include "lib/pyx/debug.h"
#include "lib/pyx/input.h"
#include "lib/pyx/mouse.h"

#include <cstring>

namespace {

constexpr const char* kModule = "scroll";

ScrollDevice* currentScrollDevice = nullptr;

void noMove(int) {}

} // namespace

void scrollDefaultFill(int x, int y, int w, int h) {
    windowFillRect(x, y, w, h, 0, 0, 0);
}

void scrollDefaultDraw(int x, int y, int w, int h) {
    windowDrawRect(x, y, x + w, y + h);
}

// ---- records ----------------------------------------------------------------------

ScrollDevice* newScrollDevice(void) {
    auto* dev = static_cast<ScrollDevice*>(mycalloc(1, sizeof(ScrollDevice), kModule, __LINE__));
    if (!dev) {
        debug_printf("Error - Allocating new scroll device.\n");
        return nullptr;
    }
    dev->moveFunc = noMove;
    dev->fillFunc = scrollDefaultFill;
    dev->drawFunc = scrollDefaultDraw;
    dev->minDivision = dev->maxDivision = -1;
    dev->pollTime = get_time();
    return dev;
}

ScrollDevice* createScrollDevice(int x, int y, int w, int h, int flags) {
    ScrollDevice* dev = newScrollDevice();
    if (!dev) return nullptr;
    setScrollDeviceScrollRegion(dev, x, y, w, h);
    dev->flags = uint8_t(flags);
    return dev;
}

void freeScrollDeviceBuffers(ScrollDevice* dev) {
    if (!dev) return;
    for (unsigned char*& image : dev->ownedImages)
        if (image) {
            myfree(image, kModule, __LINE__);
            image = nullptr;
        }
}

void cleanupScrollDevice(ScrollDevice* dev) {
    if (!dev) return;
    if (currentScrollDevice == dev) currentScrollDevice = nullptr;
    myfree(dev, kModule, __LINE__);
}

void deleteScrollDevice(ScrollDevice* dev) {
    if (!dev) return;
    freeScrollDeviceBuffers(dev);
    cleanupScrollDevice(dev);
}

void setScrollDeviceScrollRegion(ScrollDevice* dev, int x, int y, int w, int h) {
    if (!dev) return;
    dev->trackX = x, dev->trackY = y, dev->trackWidth = w, dev->trackHeight = h;
}

void setScrollDeviceUpButton(ScrollDevice* dev, const unsigned char* image,
                             const unsigned char* pressedImage, int x, int y, int w, int h,
                             int pitch) {
    if (!dev) return;
    dev->upButtonImage = image, dev->upButtonPressedImage = pressedImage;
    dev->upX = x, dev->upY = y, dev->upWidth = w, dev->upHeight = h, dev->upPitch = pitch;
}

void setScrollDeviceDownButton(ScrollDevice* dev, const unsigned char* image,
                               const unsigned char* pressedImage, int x, int y, int w, int h,
                               int pitch) {
    if (!dev) return;
    dev->downButtonImage = image, dev->downButtonPressedImage = pressedImage;
    dev->downX = x, dev->downY = y, dev->downWidth = w, dev->downHeight = h, dev->downPitch = pitch;
}

void setScrollDeviceThumbButton(ScrollDevice* dev, const unsigned char* image, int w, int h,
                                int pitch) {
    if (!dev) return;
    dev->thumbImage = image;
    dev->thumbWidth = w, dev->thumbHeight = h, dev->thumbPitch = pitch;
    dev->position = -1;
}

namespace {

// Loads one owned slot: the old image is freed, the new one (or null) kept
// as both the owned and the displayed image.
const unsigned char* loadSlot(ScrollDevice* dev, int slot, const char* name, int* w, int* h) {
    if (dev->ownedImages[slot]) myfree(dev->ownedImages[slot], kModule, __LINE__);
    *w = *h = 0;
    dev->ownedImages[slot] = loadDataFile(name, w, h);
    if (!dev->ownedImages[slot]) {
        debug_printf("scroll: cannot load %s\n", name);
        *w = *h = 0;
    }
    return dev->ownedImages[slot];
}

} // namespace

void setScrollDeviceGfx(ScrollDevice* dev, const char* upPressedFile, const char* upFile, int upX,
                        int upY, const char* downPressedFile, const char* downFile, int downX,
                        int downY, const char* thumbFile) {
    if (!dev) return;
    int w = 0, h = 0;
    // A button takes the place given here and the size of its last image
    // loaded, so the pressed image's size wins when both are given.
    auto place = [&](int* bx, int* by, int* bw, int* bh, int* pitch, int x, int y) {
        if (!w) return;
        *bx = x, *by = y, *bw = w, *bh = h, *pitch = w;
    };
    if (upFile) {
        dev->upButtonImage = loadSlot(dev, 0, upFile, &w, &h);
        place(&dev->upX, &dev->upY, &dev->upWidth, &dev->upHeight, &dev->upPitch, upX, upY);
    }
    if (upPressedFile) {
        dev->upButtonPressedImage = loadSlot(dev, 1, upPressedFile, &w, &h);
        place(&dev->upX, &dev->upY, &dev->upWidth, &dev->upHeight, &dev->upPitch, upX, upY);
    }
    if (downFile) {
        dev->downButtonImage = loadSlot(dev, 2, downFile, &w, &h);
        place(&dev->downX, &dev->downY, &dev->downWidth, &dev->downHeight, &dev->downPitch, downX,
              downY);
    }
    if (downPressedFile) {
        dev->downButtonPressedImage = loadSlot(dev, 3, downPressedFile, &w, &h);
        place(&dev->downX, &dev->downY, &dev->downWidth, &dev->downHeight, &dev->downPitch, downX,
              downY);
    }
    if (thumbFile) {
        dev->thumbImage = loadSlot(dev, 4, thumbFile, &w, &h);
        if (w) dev->thumbWidth = w, dev->thumbHeight = h, dev->thumbPitch = w;
    }
}

void setScrollDeviceFlags(ScrollDevice* dev, int flags) {
    if (dev) dev->flags = uint8_t(flags);
}

void setScrollDeviceCallbacks(ScrollDevice* dev, ScrollPosFunc move, ScrollRectFunc fill,
                              ScrollRectFunc draw) {
    if (!dev) return;
    if (move) dev->moveFunc = move;
    if (fill) dev->fillFunc = fill;
    if (draw) dev->drawFunc = draw;
}

void setScrollDivisions(ScrollDevice* dev, int divisions, int pageInc) {
    if (dev) dev->divisions = divisions, dev->pageInc = pageInc;
}

void setPageIncNum(ScrollDevice* dev, int pageInc) {
    if (dev) dev->pageInc = pageInc;
}

void setMinMaxDivisions(ScrollDevice* dev, int minDivision, int maxDivision) {
    if (dev) dev->minDivision = minDivision, dev->maxDivision = maxDivision;
}

void pauseScrollDevice(ScrollDevice* dev) {
    if (dev) dev->paused = 1;
}

void unpauseScrollDevice(ScrollDevice* dev) {
    if (dev) dev->paused = 0;
}

ScrollDevice* getCurrentScrollDevice(void) {
    return currentScrollDevice;
}

void setScrollDeviceUserData(ScrollDevice* dev, int value) {
    if (dev) dev->userData = value;
}

int getScrollDeviceUserData(ScrollDevice* dev) {
    return dev ? dev->userData : 0;
}

// ---- geometry -----------------------------------------------------------------------

namespace {

bool vertical(const ScrollDevice* d) {
    return d->flags & SCROLL_DEVICE_VERTICAL;
}
int trackStart(const ScrollDevice* d) {
    return vertical(d) ? d->trackY : d->trackX;
}
int trackLength(const ScrollDevice* d) {
    return vertical(d) ? d->trackHeight : d->trackWidth;
}
int thumbLength(const ScrollDevice* d) {
    return vertical(d) ? d->thumbHeight : d->thumbWidth;
}
// The pixels the thumb can travel; 0 when the track is no longer than it.
int travel(const ScrollDevice* d) {
    int t = trackLength(d) - thumbLength(d);
    return t > 0 ? t : 0;
}

int offsetFromRegionNum(const ScrollDevice* d, int position) {
    if (d->divisions <= 0) return 0;
    return int(double(position) / double(d->divisions) * double(travel(d)));
}

int regionNumFromOffset(const ScrollDevice* d, int offset) {
    if (travel(d) <= 0) return 0;
    return int(double(offset) / double(travel(d)) * double(d->divisions));
}

int holdToBounds(const ScrollDevice* d, int pos) {
    if (d->minDivision != -1 && pos < d->minDivision) pos = d->minDivision;
    if (d->maxDivision != -1 && pos > d->maxDivision) pos = d->maxDivision;
    return pos;
}

// Half-open: left and top edges in, right and bottom out.
bool inRect(int px, int py, int x, int y, int w, int h) {
    return px >= x && px < x + w && py >= y && py < y + h;
}

} // namespace

int whereIsMouse(ScrollDevice* dev, int mouseX, int mouseY) {
    if (!dev) return AREA_NONE;
    int x = mouseX - windowSX(), y = mouseY - windowSY();
    if (inRect(x, y, dev->trackX, dev->trackY, dev->trackWidth, dev->trackHeight)) {
        int along = vertical(dev) ? y : x;
        int thumbStart = trackStart(dev) + dev->thumbOffset;
        if (along < thumbStart) return AREA_TRACK_BEFORE;
        if (along < thumbStart + thumbLength(dev)) return AREA_THUMB;
        return AREA_TRACK_AFTER;
    }
    if (inRect(x, y, dev->upX, dev->upY, dev->upWidth, dev->upHeight)) return AREA_UP_BUTTON;
    if (inRect(x, y, dev->downX, dev->downY, dev->downWidth, dev->downHeight))
        return AREA_DOWN_BUTTON;
    return AREA_NONE;
}

// ---- drawing ----------------------------------------------------------------------------

int windowDisplayScrollBuf(ScrollDevice* dev, const unsigned char* image, int pitch,
                           int imageHeight, int x, int y, int w, int h) {
    if (!dev || !image || pitch <= 0 || imageHeight <= 0) return 0;
    if (dev->flags & SCROLL_DEVICE_TRANSPARENT)
        windowDisplayTransBuf(image, pitch, imageHeight, x, y, w, h);
    else
        windowDisplayBuf(image, pitch, imageHeight, x, y, w, h);
    return 1;
}

namespace {

// A step button drawn pressed (on) or released; only a change draws.
void drawUp(ScrollDevice* d, bool on) {
    if (on == (d->upPressed != 0)) return;
    currentScrollDevice = d;
    windowDisplayScrollBuf(d, on ? d->upButtonPressedImage : d->upButtonImage, d->upPitch,
                           d->upHeight, d->upX, d->upY, d->upWidth, d->upHeight);
    d->drawFunc(d->upX, d->upY, d->upWidth, d->upHeight);
    d->upPressed = on ? 1 : 0;
}

void drawDown(ScrollDevice* d, bool on) {
    if (on == (d->downPressed != 0)) return;
    currentScrollDevice = d;
    windowDisplayScrollBuf(d, on ? d->downButtonPressedImage : d->downButtonImage, d->downPitch,
                           d->downHeight, d->downX, d->downY, d->downWidth, d->downHeight);
    d->drawFunc(d->downX, d->downY, d->downWidth, d->downHeight);
    d->downPressed = on ? 1 : 0;
}

// The track cleared and the thumb drawn at thumbOffset (held to the track).
void drawThumb(ScrollDevice* d) {
    currentScrollDevice = d;
    int offset = d->thumbOffset;
    if (offset > travel(d)) offset = travel(d);
    if (offset < 0) offset = 0;
    d->fillFunc(d->trackX, d->trackY, d->trackWidth, d->trackHeight);
    int x = d->trackX, y = d->trackY;
    (vertical(d) ? y : x) += offset;
    windowDisplayScrollBuf(d, d->thumbImage, d->thumbPitch, d->thumbHeight, x, y, d->thumbWidth,
                           d->thumbHeight);
    d->drawFunc(d->trackX, d->trackY, d->trackWidth, d->trackHeight);
}

void updateThumb(ScrollDevice* d) {
    d->thumbOffset = offsetFromRegionNum(d, d->position);
    drawThumb(d);
}

} // namespace

void setScrollDeviceButtons(ScrollDevice* dev, int upDown, int downDown) {
    if (!dev) return;
    currentScrollDevice = dev;
    windowDisplayScrollBuf(dev, upDown ? dev->upButtonPressedImage : dev->upButtonImage,
                           dev->upPitch, dev->upHeight, dev->upX, dev->upY, dev->upWidth,
                           dev->upHeight);
    windowDisplayScrollBuf(dev, downDown ? dev->downButtonPressedImage : dev->downButtonImage,
                           dev->downPitch, dev->downHeight, dev->downX, dev->downY, dev->downWidth,
                           dev->downHeight);
    dev->upPressed = upDown ? 1 : 0;
    dev->downPressed = downDown ? 1 : 0;
    dev->drawFunc(dev->upX, dev->upY, dev->upWidth, dev->upHeight);
    dev->drawFunc(dev->downX, dev->downY, dev->downWidth, dev->downHeight);
}

// ---- position ---------------------------------------------------------------------------

void setThumbPosition(ScrollDevice* dev, int pos) {
    if (!dev || dev->paused) return;
    currentScrollDevice = dev;
    pos = holdToBounds(dev, pos);
    if (pos == dev->position) return;
    dev->position = pos;
    dev->moveFunc(pos);
    updateThumb(dev);
}

int doScroll(ScrollDevice* dev, int delta) {
    if (!dev || delta == 0) return 0;
    currentScrollDevice = dev;
    if (delta < 0) {
        int b = dev->minDivision == -1 ? 0 : dev->minDivision;
        if (dev->position == b) return 0;
        dev->position = dev->position + delta > b ? dev->position + delta : b;
    } else {
        int b = dev->maxDivision == -1 ? dev->divisions : dev->maxDivision;
        if (dev->position >= b) return 0;
        dev->position = dev->position + delta < b ? dev->position + delta : b;
    }
    dev->moveFunc(dev->position);
    updateThumb(dev);
    return 1;
}

// ---- mouse ----------------------------------------------------------------------------------

namespace {

void doThumbTrack(ScrollDevice* d, int mouseX, int mouseY) {
    currentScrollDevice = d;
    const int p = vertical(d) ? mouseY : mouseX;
    const int s = trackStart(d), L = trackLength(d), T = thumbLength(d), g = d->grabOffset;
    if (p == s + d->thumbOffset + g) return;
    int pos;
    if (p < s + g) {
        pos = d->minDivision == -1 ? 0 : d->minDivision;
        d->thumbOffset = d->minDivision == -1 ? 0 : offsetFromRegionNum(d, d->minDivision);
    } else if (p >= s + L - T + g) {
        pos = d->maxDivision == -1 ? d->divisions : d->maxDivision;
        d->thumbOffset = d->maxDivision == -1 ? travel(d) : offsetFromRegionNum(d, d->maxDivision);
    } else {
        pos = holdToBounds(d, regionNumFromOffset(d, p - s - g));
        d->thumbOffset = offsetFromRegionNum(d, pos); // whole positions only
    }
    if (pos == d->position) return;
    d->position = pos;
    d->moveFunc(pos);
    drawThumb(d);
}

} // namespace

int doScrollDeviceInterface(ScrollDevice* dev) {
    if (!dev || dev->paused || dev->divisions < 2) return 0;
    const int buttons = mouse_get_buttons();
    const bool down = buttons & (MOUSE_LEFT_PRESS | MOUSE_LEFT_HELD);
    const uint32_t now = get_time();
    // Repetition is paced; a change of the button is always taken.
    if (now - dev->pollTime < SCROLL_POLL_MS && down == (dev->mouseDown != 0)) return 0;
    currentScrollDevice = dev;
    dev->pollTime = now;
    int mx = 0, my = 0;
    mouse_get_position(&mx, &my);

    if (down && !dev->mouseDown) {
        dev->pressTime = now;
        dev->pressArea = whereIsMouse(dev, mx, my);
        switch (dev->pressArea) {
            case AREA_UP_BUTTON:
                drawUp(dev, true);
                doScroll(dev, -1);
                break;
            case AREA_DOWN_BUTTON:
                drawDown(dev, true);
                doScroll(dev, 1);
                break;
            case AREA_TRACK_BEFORE:
                doScroll(dev, -dev->pageInc);
                break;
            case AREA_TRACK_AFTER:
                doScroll(dev, dev->pageInc);
                break;
            case AREA_THUMB:
                // The pointer as mouse_get_position gives it: dragging uses the
                // same unconverted position, so the window's offset cancels out.
                dev->grabOffset = (vertical(dev) ? my : mx) - trackStart(dev) - dev->thumbOffset;
                break;
            default:
                break;
        }
        dev->mouseDown = 1;
    } else if (down) {
        const bool repeating = now - dev->pressTime >= SCROLL_REPEAT_MS;
        const int area = whereIsMouse(dev, mx, my);
        switch (dev->pressArea) {
            case AREA_UP_BUTTON:
            case AREA_DOWN_BUTTON: {
                if (!repeating) break;
                const bool up = dev->pressArea == AREA_UP_BUTTON;
                const bool on = area == dev->pressArea;
                (up ? drawUp : drawDown)(dev, on);
                if (on) doScroll(dev, up ? -1 : 1);
                break;
            }
            case AREA_TRACK_BEFORE:
            case AREA_TRACK_AFTER:
                // A page that brings the thumb under the pointer changes the
                // area, which ends the repetition.
                if (repeating && area == dev->pressArea)
                    doScroll(dev,
                             dev->pressArea == AREA_TRACK_BEFORE ? -dev->pageInc : dev->pageInc);
                break;
            case AREA_THUMB:
                doThumbTrack(dev, mx, my);
                break;
            default:
                break;
        }
    } else if (dev->mouseDown) {
        if (dev->pressArea == AREA_UP_BUTTON) drawUp(dev, false);
        if (dev->pressArea == AREA_DOWN_BUTTON) drawDown(dev, false);
        dev->mouseDown = 0;
    }
    return 1;
}

// ---- keys -----------------------------------------------------------------------------------

namespace {

enum Axis { ANY, VERT, HORIZ };

struct ScrollKey {
    int code;
    int mask;    // SCROLL_KEYS_* bit the key needs
    Axis axis;   // the devices it works on
    int step;    // -1 / +1 lines, -2 / +2 pages, -3 / +3 to the bound
    bool repeat; // repeating key (else once per press, never while one is held)
};

constexpr ScrollKey kKeys[] = {
    {SCROLL_KEY_HOME, SCROLL_KEYS_HOME_END, ANY, -3, false},
    {SCROLL_KEY_END, SCROLL_KEYS_HOME_END, ANY, 3, false},
    {SCROLL_KEY_UP, SCROLL_KEYS_ARROWS, VERT, -1, true},
    {SCROLL_KEY_DOWN, SCROLL_KEYS_ARROWS, VERT, 1, true},
    {SCROLL_KEY_LEFT, SCROLL_KEYS_ARROWS, HORIZ, -1, true},
    {SCROLL_KEY_RIGHT, SCROLL_KEYS_ARROWS, HORIZ, 1, true},
    {SCROLL_KEY_PGUP, SCROLL_KEYS_PAGE, ANY, -2, true},
    {SCROLL_KEY_PGDN, SCROLL_KEYS_PAGE, ANY, 2, true},
};

} // namespace

int doScrollDeviceKeyHandling(ScrollDevice* dev, int key, int keyMask) {
    if (!dev || dev->paused) return 0;
    if (key < 0) {
        dev->keyHeld = 0;
        return 0;
    }
    if (dev->mouseDown) return 0;
    for (const ScrollKey& k : kKeys) {
        if (k.code != key) continue;
        if (!(keyMask & k.mask)) return 0;
        if (k.axis == VERT && !vertical(dev)) return 0;
        if (k.axis == HORIZ && vertical(dev)) return 0;
        const int sign = k.step < 0 ? -1 : 1;
        const int size = k.step == 1 || k.step == -1   ? 1
                         : k.step == 2 || k.step == -2 ? dev->pageInc
                                                       : dev->divisions;
        if (!k.repeat) return dev->keyHeld ? 0 : doScroll(dev, sign * size);
        const uint32_t now = get_time();
        if (!dev->keyHeld) {
            dev->keyTime = now;
            dev->keyHeld = 1;
        } else if (now - dev->keyTime < SCROLL_REPEAT_MS) {
            return 0;
        }
        return doScroll(dev, sign * size);
    }
    return 0;
}
