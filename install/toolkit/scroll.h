// scroll: the toolkit's scroll devices (scroll bars) and list devices.
//
// Both are polled, not event-driven: their owner calls them on every pass
// of its input loop, the mouse part (which reads the mouse state itself)
// and the key part (with that pass's input code, -1 when there was none).
// Both draw into whatever managed window is current when they draw, in its
// coordinates, and leave clearing their area and showing what changed to
// callbacks the owner may replace.
//
// A scroll device is a track with a movable thumb and two step buttons
// (up and down, or left and right), holding an integer position from its
// lower bound (0 or minDivision) to its upper one (divisions or
// maxDivision). A list device shows a caller's array of strings, one of
// them optionally selected and highlighted; it scrolls by itself to keep
// the selection in view and reports selections through callbacks. A list
// and a scroll device are coupled by their owner: the list's moveThumbFunc
// sets the thumb, the scroll device's moveFunc sets the list's head.
//
// Index
//   records ............. ScrollDevice, ListDevice, SCROLL_*, LIST_*, AREA_*, SCROLL_KEY_*
//   scroll devices ...... newScrollDevice .. windowDisplayScrollBuf (scroll.cpp)
//   list devices ........ newListDevice .. processScrollInput (scroll_list.cpp)
//
// Results: 1 for success (or "something changed") and 0 otherwise, the
// installer's convention; creation returns a record or null. Records are
// allocated with the tracked allocator and owned by the caller.
#pragma once

#include <cstdint>

#include "lib/pyx/input.h"

// ---- records ------------------------------------------------------------------

constexpr int SCROLL_DEVICE_VERTICAL = 0x01;    // the track runs top to bottom
constexpr int SCROLL_DEVICE_TRANSPARENT = 0x02; // images drawn with index 0 transparent

// Hit areas of a scroll device.
constexpr int AREA_NONE = 0;
constexpr int AREA_UP_BUTTON = 1;
constexpr int AREA_DOWN_BUTTON = 2;
constexpr int AREA_TRACK_BEFORE = 3; // track before the thumb
constexpr int AREA_TRACK_AFTER = 4;  // track after the thumb
constexpr int AREA_THUMB = 5;

// Key mask bits: which keys a device's key handler takes.
constexpr int SCROLL_KEYS_ARROWS = 0x01;
constexpr int SCROLL_KEYS_PAGE = 0x02;
constexpr int SCROLL_KEYS_HOME_END = 0x04;
constexpr int SCROLL_KEYS_ALPHA = 0x08; // type-ahead, list devices only

// The input codes the devices know.
constexpr int SCROLL_KEY_ENTER = INPUT_KEY_ENTER;
constexpr int SCROLL_KEY_HOME = INPUT_KEY_HOME;
constexpr int SCROLL_KEY_UP = INPUT_KEY_UP;
constexpr int SCROLL_KEY_PGUP = INPUT_KEY_PGUP;
constexpr int SCROLL_KEY_LEFT = INPUT_KEY_LEFT;
constexpr int SCROLL_KEY_RIGHT = INPUT_KEY_RIGHT;
constexpr int SCROLL_KEY_END = INPUT_KEY_END;
constexpr int SCROLL_KEY_DOWN = INPUT_KEY_DOWN;
constexpr int SCROLL_KEY_PGDN = INPUT_KEY_PGDN;

// Timing, in milliseconds of get_time.
constexpr uint32_t SCROLL_POLL_MS = 33;    // at most one mouse poll in this time
constexpr uint32_t SCROLL_REPEAT_MS = 500; // a held key or button repeats after this
constexpr uint32_t LIST_DOUBLE_CLICK_MS = 250;
constexpr uint32_t LIST_TIMED_SELECT_MS = 500; // a keyed selection is reported after this

typedef void (*ScrollPosFunc)(int position);
typedef void (*ScrollRectFunc)(int x, int y, int w, int h);
typedef void (*ListIndexFunc)(int index);
typedef void (*ListNotifyFunc)(void);

struct ScrollDevice {
    int trackX, trackY, trackWidth, trackHeight; // the track, current-window coordinates
    int upX, upY, upWidth, upHeight;             // up (or left) step button
    int downX, downY, downWidth, downHeight;     // down (or right) step button
    int thumbWidth, thumbHeight;
    // Images are palette indices; a button's normal and pressed images share
    // its pitch and size.
    const unsigned char *upButtonImage, *upButtonPressedImage;
    const unsigned char *downButtonImage, *downButtonPressedImage;
    const unsigned char* thumbImage;
    int upPitch, downPitch, thumbPitch;
    uint8_t flags;                // SCROLL_DEVICE_*
    int thumbOffset;              // pixels from the track's start to the thumb's, along the axis
    int grabOffset;               // pointer along the axis minus the thumb's start, at the press
    int divisions;                // the highest position when no maximum is set
    int pageInc;                  // the step of a page
    int minDivision, maxDivision; // -1 = not set
    int position;                 // -1 after setScrollDeviceThumbButton until set again
    ScrollPosFunc moveFunc;       // the position changed
    ScrollRectFunc fillFunc;      // clears the track before the thumb is drawn
    ScrollRectFunc drawFunc;      // shows a rectangle after drawing into it
    uint32_t pollTime;            // get_time of the last mouse poll
    uint32_t pressTime;           // of the last press of the left button
    int mouseDown;                // 1 while the left button is seen down
    int pressArea;                // AREA_* of the last press
    int upPressed, downPressed;   // 1 while that step button is drawn pressed
    int keyHeld;                  // 1 from a repeating key's first press to a call without a key
    uint32_t keyTime;             // get_time of that first press
    int paused;                   // 1: position changes, mouse and keys are ignored
    // Images loaded by setScrollDeviceGfx, owned: up, up pressed, down, down
    // pressed, thumb.
    unsigned char* ownedImages[5];
    int userData;
};

constexpr int LIST_DEVICE_MULTILINE = 0x01;   // items are word-wrapped over several lines
constexpr int LIST_DEVICE_TRANSPARENT = 0x02; // the background is saved and put back

struct ListDevice {
    int textX, textY, textWidth, textHeight; // the text rectangle, current-window coordinates
    uint8_t flags;                           // LIST_DEVICE_*
    const char* const* items;                // the caller's; never copied or freed
    int count;
    int visible;                     // items drawn by the last redraw
    int head;                        // first item drawn; -1 right after a list is attached
    int selection;                   // -1 = none
    ListIndexFunc selectedFunc;      // an item was selected (or selected again)
    ListIndexFunc timedSelectedFunc; // a keyed selection stayed for LIST_TIMED_SELECT_MS
    ListIndexFunc doubleClickFunc;   // the selected item was pressed again quickly
    ScrollRectFunc fillFunc;         // clears the text rectangle before a redraw
    ScrollRectFunc drawFunc;         // shows it after a redraw
    ListIndexFunc moveThumbFunc;     // the list scrolled (argument: the new head)
    ListNotifyFunc pageIncFunc;      // the number of wrapped items drawn changed
    int font;                        // pyx font of the items
    int spacing;                     // pixels below each item
    int color, highlightColor;       // colour words (palette index | TEXT_* flags)
    uint32_t pollTime;               // get_time of the last mouse poll
    uint32_t pressTime;              // of the last press of the left button
    uint32_t lastClickTime;          // of the last press on an item
    int mouseDown;                   // 1 while the left button is seen down
    int keyHeld;                     // 1 from an arrow key's first press to a call without a key
    uint32_t keyTime;                // get_time of that first press
    uint32_t lastKeyTime;            // of the last arrow or type-ahead key
    int selectPending;               // 1 while a keyed selection waits for timedSelectedFunc
    int searchActive;                // 1 while type-ahead matching goes on
    int matchPos;                    // character position the next type-ahead key is matched at
    int multipleSelect;              // 1: a press on the selected item reports it again
    int clickPaired;                 // 1 when the last press on the item completed a double click
};

// ---- scroll devices (scroll.cpp) --------------------------------------------------

// A zeroed record with the default callbacks (moveFunc does nothing, fillFunc
// fills black, drawFunc shows the rectangle), no bounds set, pollTime now.
ScrollDevice* newScrollDevice(void);
// newScrollDevice with a track and flags.
ScrollDevice* createScrollDevice(int x, int y, int w, int h, int flags);
// Frees the owned images and the record; null is ignored.
void deleteScrollDevice(ScrollDevice* dev);
// Frees the record only (owned images stay allocated: the caller took them).
void cleanupScrollDevice(ScrollDevice* dev);
// Frees the owned images and forgets them; what is displayed is not changed.
void freeScrollDeviceBuffers(ScrollDevice* dev);
void setScrollDeviceScrollRegion(ScrollDevice* dev, int x, int y, int w, int h);
// The caller's images (they stay the caller's).
void setScrollDeviceUpButton(ScrollDevice* dev, const unsigned char* image,
                             const unsigned char* pressedImage, int x, int y, int w, int h,
                             int pitch);
void setScrollDeviceDownButton(ScrollDevice* dev, const unsigned char* image,
                               const unsigned char* pressedImage, int x, int y, int w, int h,
                               int pitch);
// Also sets position to -1, so the next setThumbPosition always draws.
void setScrollDeviceThumbButton(ScrollDevice* dev, const unsigned char* image, int w, int h,
                                int pitch);
// Loads the images by name (loadDataFile); any name may be null. A step
// button takes the call's place and its image's size; the device owns them.
void setScrollDeviceGfx(ScrollDevice* dev, const char* upPressedFile, const char* upFile, int upX,
                        int upY, const char* downPressedFile, const char* downFile, int downX,
                        int downY, const char* thumbFile);
void setScrollDeviceFlags(ScrollDevice* dev, int flags);
// Each non-null function replaces its field.
void setScrollDeviceCallbacks(ScrollDevice* dev, ScrollPosFunc move, ScrollRectFunc fill,
                              ScrollRectFunc draw);
// These set fields only; nothing is redrawn.
void setScrollDivisions(ScrollDevice* dev, int divisions, int pageInc);
void setPageIncNum(ScrollDevice* dev, int pageInc);
void setMinMaxDivisions(ScrollDevice* dev, int minDivision, int maxDivision);
// Moves the thumb to pos (held to the set bounds): moveFunc and a redraw
// when it changed. Nothing for a null or paused device.
void setThumbPosition(ScrollDevice* dev, int pos);
// Draws both step buttons, pressed where the flag is non-zero.
void setScrollDeviceButtons(ScrollDevice* dev, int upDown, int downDown);
// Steps the position by delta toward its bounds: 1 when it changed. Works
// on a paused device too.
int doScroll(ScrollDevice* dev, int delta);
// The hit area of a screen point.
int whereIsMouse(ScrollDevice* dev, int mouseX, int mouseY);
// One mouse poll: 1 when it ran, 0 when it did not (null, paused, fewer than
// 2 divisions, or within SCROLL_POLL_MS of the last poll with no change of
// the left button).
int doScrollDeviceInterface(ScrollDevice* dev);
// One input code with a mask of SCROLL_KEYS_*: 1 when the position changed.
int doScrollDeviceKeyHandling(ScrollDevice* dev, int key, int keyMask);
void pauseScrollDevice(ScrollDevice* dev);
void unpauseScrollDevice(ScrollDevice* dev);
// The device last worked on, or null.
ScrollDevice* getCurrentScrollDevice(void);
void setScrollDeviceUserData(ScrollDevice* dev, int value);
int getScrollDeviceUserData(ScrollDevice* dev);
// Draws the top-left w x h block of an image `pitch` pixels wide and
// imageHeight high at (x, y), transparent when the device says so: 1, or
// 0 when there is nothing to draw.
int windowDisplayScrollBuf(ScrollDevice* dev, const unsigned char* image, int pitch,
                           int imageHeight, int x, int y, int w, int h);
// The defaults of new records, for owners that wrap them.
void scrollDefaultFill(int x, int y, int w, int h);
void scrollDefaultDraw(int x, int y, int w, int h);

// ---- list devices (scroll_list.cpp) -------------------------------------------------

// A record with no list, no selection, callbacks that do nothing, the default
// fill and draw; pollTime and lastClickTime now.
ListDevice* newListDevice(void);
// A device for the rectangle; with LIST_DEVICE_TRANSPARENT the window's
// pixels under it are saved and drawn back instead of filling (one such
// device at a time). Null on failure.
ListDevice* createListDevice(int x, int y, int w, int h, int flags);
void deleteListDevice(ListDevice* dev);  // the record; null is ignored
void cleanupListDevice(ListDevice* dev); // the saved background too
void setListDeviceTextRegion(ListDevice* dev, int x, int y, int w, int h);
void setListDeviceFlags(ListDevice* dev, int flags);
// Each non-null function replaces its field.
void setListDeviceCallbacks(ListDevice* dev, ListIndexFunc selected, ScrollRectFunc fill,
                            ScrollRectFunc draw);
void setListDeviceFuncs(ListDevice* dev, ListIndexFunc selected, ListIndexFunc moveThumb,
                        ListNotifyFunc pageInc, ListIndexFunc doubleClick);
void setListDeviceMoveThumbFunc(ListDevice* dev, ListIndexFunc func);
void setListDevicePageIncFunc(ListDevice* dev, ListNotifyFunc func);
void setListDeviceTimedSelectedFunc(ListDevice* dev, ListIndexFunc func);
void setListDeviceDoubleClickFunc(ListDevice* dev, ListIndexFunc func);
void setMultipleSelectFlag(ListDevice* dev, int flag);
// Stores a list (head -1, nothing selected); draws nothing.
void attachListToListDevice(ListDevice* dev, const char* const* items, int count, int font,
                            int spacing, int color, int highlightColor);
// Attaches with spacing 1, draws from the top, and sets up a scroll device
// (may be null) for the list: divisions count minus the last page, a page
// of the last page's items, the thumb at 0.
void activateListDevice(ListDevice* dev, ScrollDevice* scroll, const char* const* items, int count,
                        int font, int color, int highlightColor);
// Scrolls so that item head is drawn first; redraws only when it changed.
void setListDeviceHead(ListDevice* dev, int head);
int getCurrentListSelection(ListDevice* dev);
int getCurrentListHead(ListDevice* dev);
// Selects without reporting, scrolling it into view: 1, or 0 for an index
// outside the list.
int selectListItem(ListDevice* dev, int index);
// selectListItem, then selectedFunc.
int chooseListItem(ListDevice* dev, int index);
void unselectAll(ListDevice* dev);
void updateTextList(ListDevice* dev);
int selectPreviousItem(ListDevice* dev);
int selectNextItem(ListDevice* dev);
// The number of items on the last page, 0 to count: the page step and, taken
// from count, the scroll range.
int numUnclippedTopicsOnLastPage(ListDevice* dev);
// One mouse poll: 1 when it ran, 0 when throttled.
int doListDeviceInterface(ListDevice* dev);
// One input code: 1 when it changed the selection.
int doListDeviceKeyHandling(ListDevice* dev, int key, int keyMask);
// The mouse poll, then (keysEnabled non-zero) the keys with arrows, Home and
// End and type-ahead; the first argument is not used.
int processScrollInput(int ignored, ListDevice* dev, int key, int keysEnabled);
