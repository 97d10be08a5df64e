// window: the installer toolkit's managed windows.
//
// The installer's screens never address pyx windows directly. They work
// through a table of 16 named windows, one of which is the current window:
// almost every call here (printing, filling, images, buttons) acts on the
// current window, so a panel selects its window once and then issues short
// calls. The module also starts and stops the whole graphics layer
// (initWindow, windowClose), keeps the current text style, prints single
// lines and word-wrapped paragraphs with justification, shows images
// stretched to a window (with a palette switch that never shows a picture in
// the wrong colours), and offers the nearest-neighbour scaling that buttons
// and lists reuse.
//
// Index
//   records ............. ManagedWindow, WindowButton, EVENT_*, hook types
//   module state ........ windows, currentWindow, winStack, winTOS, alphaBlendTable
//   start and stop ...... initWindow, windowClose, windowSetWindowFuncs, windowGetXres,
//                         windowGetYres, winMalloc, winRealloc, winFree
//   windows ............. createWindow, deleteWindow, resizeWindow, scaleWindow,
//                         selectWindow, selectWindowID, pushWindow, popWindow, accessors,
//                         windowHide/Show/Draw, windowDrawRect, windowFill, windowFillRect
//   text ................ windowSetFont .. windowFormatMessage
//   images .............. displayInWindow .. alphaBltBuf (window_image.cpp)
//   input ............... windowAddInputFunc, getInput, updateWindows
//   buttons ............. windowAddButton .. executeProc (window_button.cpp)
//   regions ............. windowStartRegion .. windowRefreshRegions (window_region.cpp)
//   seams ............... WindowWidgetHooks: widgets plug in here
//
// Results: 1 for success and 0 for failure unless stated (the installer's
// convention); pyx calls underneath return 0 / -1 and are converted where
// they are made. Coordinates are window pixels unless stated. Colours given
// as three floats r, g, b (0.0 to 1.0) become 5-bit components (times 31,
// truncated, held to 0..31) and a palette index through lib/color's
// colorTable.
#pragma once

#include <cstddef>
#include <cstdint>

#include "install/toolkit/region.h"
#include "lib/pyx/rect.h"

constexpr int WINDOW_MAX = 16;      // managed windows
constexpr int WINDOW_NAME_LEN = 32; // name buffer, terminator included
constexpr int WINDOW_MODES = 12;    // video modes of initWindow

// Event codes passed to button (and region) callbacks.
constexpr int EVENT_PRESS = 0;
constexpr int EVENT_RELEASE = 1;
constexpr int EVENT_ENTER = 2;
constexpr int EVENT_LEAVE = 3;
constexpr int EVENT_HOLD = 5; // regions only

// A button's callback: func(arg, event).
typedef void (*WindowButtonFunc)(int arg, int event);
// Procedure slots: a context and handles that the toolkit stores and tests
// but never interprets (executeProc only writes a debug line).
typedef void* ButtonProcs;
typedef void* ButtonProc;

// One named button of a managed window (window_button.cpp).
struct WindowButton {
    int id;            // pyx button id
    int width, height; // pixels, the window's scale factors applied
    int x, y;          // place in the window, scaled likewise
    int userFlags;     // 0x1 at creation; windowSetButtonFlag ORs more in
    int flags;         // pyx button flags given at creation
    char name[WINDOW_NAME_LEN];
    ButtonProcs procs;
    unsigned char* downImage;  // width x height palette indices, owned
    unsigned char* upImage;    // same size, owned
    unsigned char* hoverImage; // owned or null
    unsigned char* maskImage;  // private copy of a hit mask, owned or null
    ButtonProc pressProc, releaseProc, onProc, offProc;
    ButtonProc rightPressProc, rightReleaseProc;
    WindowButtonFunc leftFunc, rightFunc;
    int leftArg, rightArg;
};

struct ManagedWindow {
    char name[WINDOW_NAME_LEN]; // compared ignoring case; cleared on delete
    int winId;                  // pyx window id; -1 marks a free slot
    int width, height;          // size given at creation (or by resizeWindow)
    Region** regions;           // owned, with every region in it; null when none
    int buildRegion;            // slot of the region being built
    int numRegions;             // slots in regions
    int regionVersion;          // raised whenever regions are deleted
    WindowButton* buttons;      // owned, creation order; null when none
    int numButtons;
    int cursorX, cursorY; // text cursor
    int color;            // background colour given at creation (pyx colour)
    int flags;            // pyx window flags used for win_add
    float scaleX, scaleY; // 1.0 at creation
};

// Hooks. createFunc may change the flags before win_add.
typedef void (*WindowCreateFunc)(int slot, ManagedWindow* window, int* flags);
typedef void (*WindowSelectFunc)(int slot, ManagedWindow* window);
typedef void (*WindowDeleteFunc)(int slot, const char* name);
typedef void (*WindowDisplayFunc)(int slot, ManagedWindow* window, const unsigned char* data,
                                  int width, int height);
// An input filter: non-zero consumes the code.
typedef int (*WindowInputFunc)(int code);

// ---- module state ----------------------------------------------------------

extern ManagedWindow windows[WINDOW_MAX];
extern int currentWindow;        // slot of the current window, -1 for none
extern int winStack[WINDOW_MAX]; // the stack of pushWindow / popWindow
extern int winTOS;               // index of the top entry, -1 when empty
// [c][a] = (a * c) >> 9: a 6-bit component c weighted by a / 256, as 5 bits.
extern unsigned char alphaBlendTable[64][256];

// ---- start and stop --------------------------------------------------------

// Starts the graphics layer in a video mode (0 to 11, see window.cpp) with
// the given win_init flags: hands the allocation hooks below to pyx, starts
// pyx (win_set_minimized_title must have named the host window), selects
// the mode's font and builds alphaBlendTable. Any failure shows the
// script's ErrInit* text in the system error box and ends the process with
// status 1.
void initWindow(int mode, int flags);
// Deletes every live window, drops the input filters and the window hooks,
// closes the archive database (db_exit), stops pyx (win_exit) and gives pyx
// its own allocator back.
void windowClose(void);
// Each non-null argument replaces its hook; null leaves it.
void windowSetWindowFuncs(WindowCreateFunc createFunc, WindowSelectFunc selectFunc,
                          WindowDeleteFunc deleteFunc, WindowDisplayFunc displayFunc);
int windowGetXres(void);
int windowGetYres(void);
// pyx's allocator while the toolkit runs: the installer's tracked allocator.
void* winMalloc(size_t size);
void* winRealloc(void* ptr, size_t size);
void winFree(void* ptr);

// ---- windows -----------------------------------------------------------------

// The new slot, or -1 when all 16 are live (or pyx refuses the window). A
// live window of the same name (any case) is deleted and its slot reused.
// The new window does not become current.
int createWindow(const char* name, int x, int y, int width, int height, int color, int flags);
// 1 when a live window of that name was deleted. currentWindow stays.
int deleteWindow(const char* name);
// Moves and resizes a window, stretching its content, buttons and regions:
// 0, or -1 when no live window has that name.
int resizeWindow(const char* name, int x, int y, int width, int height);
// resizeWindow, then scale factors that map the window's first size onto
// the new one: 0, or -1.
int scaleWindow(const char* name, int x, int y, int width, int height);
// Makes the named live window current: its slot, or -1.
int selectWindow(const char* name);
// The same by slot: 1, or 0 for a slot outside 0..15 or a free one.
int selectWindowID(int slot);
// Makes the named window current and pushes the previous current slot
// (possibly -1; a slot already on the stack moves to the top): the new
// current slot, or -1 (stack full, no such window).
int pushWindow(const char* name);
// Selects the slot on top of the stack and drops it: the slot, or -1.
int popWindow(void);

int windowGetID(void);                  // current slot or -1
int windowGetPYXID(void);               // its pyx id or -1
int windowGetSpecificPYXID(int slot);   // pyx id of any slot; -1 outside 0..15
const char* windowGetName(void);        // null without a live current window
int windowGetDefined(const char* name); // 1 when a live window has that name
unsigned char* windowGetBuffer(void);   // the current window's pixels, or null
int windowGetRect(rect* out);           // its screen rectangle: 1 or 0
int windowWidth(void);                  // stored size; 0 without a window
int windowHeight(void);
int windowSX(void); // screen position of the left edge
int windowSY(void); // and of the top edge
// 1 when the screen point lies on one of the current window's pixels.
int pointInWindow(int x, int y);

int windowHide(void);
int windowShow(void);
int windowDraw(void);
int windowDrawRect(int ulx, int uly, int lrx, int lry);
int windowDrawRectID(int slot, int ulx, int uly, int lrx, int lry);
// Fills the whole current window; no screen refresh.
int windowFill(float r, float g, float b);
// Fills a rectangle (position and size times the scale factors).
int windowFillRect(int x, int y, int w, int h, float r, float g, float b);

// ---- text --------------------------------------------------------------------

void windowSetFont(int font);
int windowGetFont(void);
void windowSetTextColor(float r, float g, float b);
void windowSetHighlightColor(float r, float g, float b); // stored, never drawn with
int windowGetTextColor(void);                            // palette index
int windowGetHighlightColor(void);                       // palette index
void windowSetTextFlags(int flags);
int windowGetTextFlags(void);
// Text colour white, flags TEXT_NO_FILL | TEXT_SHADOW.
void windowResetTextAttributes(void);
// Text cursor at (x, y) times the scale factors.
int windowGotoXY(int x, int y);
// Prints at the text cursor in the text colour and flags (win_print).
int windowOutput(const char* text);
// win_print at (x, y) times the scale factors, with the caller's colour word.
int windowPrint(const char* text, int width, int x, int y, int color);
// The same in another font; the font selected before is selected again.
int windowPrintFont(const char* text, int width, int x, int y, int color, int font);

constexpr int JUSTIFY_LEFT = 0;
constexpr int JUSTIFY_RIGHT = 1;
constexpr int JUSTIFY_CENTER = 2;
// Draws one line (its first len characters, at most 255) into a pyx
// window's buffer in the box [x, x + width), justified; nothing when the
// line's bottom would pass maxY. A line wider than its box shows its start
// (left), its end (right) or its middle (centred). With TEXT_NO_FILL only the
// glyphs are copied, otherwise the line's cell gets a background of index 0.
// No screen refresh.
void windowPrintBuf(int winId, const char* text, int len, int width, int maxY, int x, int y,
                    int color, int justify);
// Splits text into lines no wider than width (the first one starting
// indent pixels in): at newlines, at the last space that fits, or inside a
// word wider than the line. Returns an array of count new strings (tracked
// allocator), or null with a count of 0 for null or empty text.
char** windowWordWrap(const char* text, int width, int indent, int* countOut);
void windowFreeWordList(char** lines, int count);
// The same lines (the first one not indented) for a long text held once: a
// wrap index keeps where every WRAP_INDEX_STEP-th line starts (4 bytes for
// so many lines, the tracked allocator) and finds any line from the mark
// before it. The text must stay as it is while the index is used, and be
// shorter than 4 GiB.
constexpr int WRAP_INDEX_STEP = 64;
struct WrapIndex {
    const char* text = nullptr;
    uint32_t* marks = nullptr; // offset in text of lines 0, STEP, 2 * STEP ...
    int count = 0;             // lines
    int width = 0;
};
// Builds the index of text at width; returns the number of lines (0, with
// nothing held, for null or empty text).
int windowWrapIndexBuild(WrapIndex* index, const char* text, int width);
void windowWrapIndexFree(WrapIndex* index);
// Line number line: its start in *start and its length (0 and null past
// the end).
int windowWrapIndexLine(const WrapIndex* index, int line, const char** start);
// The number of lines the text needs (each one starting indent pixels in);
// a break that ends the text counts the empty line after it; empty text is
// one line.
int windowNumLines(const char* text, int width, int indent);
// Wraps text to width and draws line i at (x, y + i * (line height +
// spacing)); lines crossing y + height are left out. The number of lines
// (0 for null text).
int windowWrapLineWithSpacing(int winId, const char* text, int width, int height, int x, int y,
                              int color, int justify, int spacing);
int windowWrapLine(int winId, const char* text, int width, int height, int x, int y, int color,
                   int justify);
// Wraps text at the text cursor, width times scaleX, down to the window's
// bottom, in the text colour without background.
int windowPrintRect(const char* text, int width, int justify);
// Wraps text in the box (x, y, width, height) of the current window, in the
// text colour without background.
int windowFormatMessage(const char* text, int x, int y, int width, int height, int justify);

// ---- images --------------------------------------------------------------------
// Pixel buffers are 8-bit palette indices. None of these refreshes the
// screen except windowDisplayWithPalette.

// Stretches an image over the whole current window.
int displayInWindow(const unsigned char* data, int width, int height, int pitch);
// Nearest-neighbour stretch of src (srcW x srcH) onto dst (dstW x dstH).
void drawScaled(unsigned char* dst, int dstW, int dstH, int dstPitch, const unsigned char* src,
                int srcW, int srcH, int srcPitch);
void drawScaledBuf(unsigned char* dst, int dstW, int dstH, const unsigned char* src, int srcW,
                   int srcH);
// Copies the top-left w x h block of a srcW-wide image to (x, y) of the
// current window: opaque, or leaving out pixels of index 0.
int windowDisplayBuf(const unsigned char* src, int srcW, int srcH, int x, int y, int w, int h);
int windowDisplayTransBuf(const unsigned char* src, int srcW, int srcH, int x, int y, int w, int h);
// Stretches the whole image to w x h at (x, y) of the current window.
int windowDisplayBufScaled(const unsigned char* src, int srcW, int srcH, int x, int y, int w,
                           int h);
// Loads an image (loadDataFile: indices mapped to the current colour table)
// and stretches it over the current window: 1, or 0 when it cannot be
// loaded (the window is then untouched).
int displayFile(const char* name);
// The same with the file's own palette indices (loadRawDataFile).
int displayFileRaw(const char* name);
int windowDisplayRaw(const char* name);
// Shows an image in its own palette: the colour tables are rebuilt for it
// (entries marked non-zero in reserved, 256 bytes or null, keep their
// colours), the image is drawn and refreshed while every other screen
// colour is black, then the new palette is sent, so the picture never
// appears in the old colours. 1, or 0 when it cannot be loaded.
int windowDisplayWithPalette(const char* name, const unsigned char* reserved);
// Loads an image and copies its top-left w x h pixels unscaled to (x, y),
// or stretches the whole image to w x h at (x, y): 1, or 0.
int windowDisplay(const char* name, int x, int y, int w, int h);
int windowDisplayScaled(const char* name, int x, int y, int w, int h);
// Composes src over a packed background into dst under a run-length alpha
// mask (see window.cpp).
void alphaBltBuf(const unsigned char* src, int width, int height, int srcPitch,
                 const unsigned char* background, const unsigned char* alphaRuns,
                 unsigned char* dst, int dstPitch);

// ---- input -----------------------------------------------------------------------

// Appends a filter; the new number of filters.
int windowAddInputFunc(WindowInputFunc filter);
// get_input offered to each filter in order: -1 when one consumed it,
// otherwise the code.
int getInput(void);
// One step of the regions (checkAllRegions), then of the widgets (see the
// seams below).
void updateWindows(void);

// ---- buttons (window_button.cpp) -------------------------------------------------
// Named buttons of the current window. A name is unique within its window
// (compared ignoring case, at most 31 characters); positions and sizes are
// multiplied by the window's scale factors. Results: 1, or 0 when there is
// no current window or it has no button of that name.

// Creates the button with the default bevelled artwork (or, with
// BUTTON_TRANSPARENT, all-zero images that double as its hit mask), or
// rebuilds it in place when the name exists (callbacks cleared). 0 also
// when pyx refuses the rectangle; the button is then not kept.
int windowAddButton(const char* name, int x, int y, int width, int height, int flags);
// A centred label on both images, the pressed one 2 pixels right and down.
int windowAddButtonText(const char* name, const char* text);
int windowAddButtonTextWithOffsets(const char* name, const char* text, int downDX, int downDY,
                                   int upDX, int upDY);
// Replaces the given images (any may be null) with the sources stretched to
// the button's size.
int windowAddButtonBuf(const char* name, const unsigned char* down, const unsigned char* up,
                       const unsigned char* hover, int srcW, int srcH, int srcPitch);
// The same from image files (loadDataFile); a file that cannot be loaded
// leaves its image.
int windowAddButtonGfx(const char* name, const char* downFile, const char* upFile,
                       const char* hoverFile);
// A private copy of a width x height hit mask.
int windowAddButtonMask(const char* name, const unsigned char* mask);
// func(arg, event) for EVENT_PRESS, EVENT_RELEASE, EVENT_ENTER, EVENT_LEAVE.
int windowAddButtonCfunc(const char* name, WindowButtonFunc func, int arg);
// func(arg, event) for the right button's EVENT_PRESS and EVENT_RELEASE;
// enables the right button for the button.
int windowAddButtonRightCfunc(const char* name, WindowButtonFunc func, int arg);
int windowAddButtonProc(const char* name, ButtonProcs procs, ButtonProc onProc, ButtonProc offProc,
                        ButtonProc pressProc, ButtonProc releaseProc);
int windowAddButtonRightProc(const char* name, ButtonProcs procs, ButtonProc pressProc,
                             ButtonProc releaseProc);
int windowSetButtonFlag(const char* name, int flag); // userFlags |= flag
int windowGetButtonID(const char* name);             // pyx id, or -1
// Deletes one button, or with null every button of the current window. 1
// also when the window has no buttons.
int windowDeleteButton(const char* name);
// Hands the record's images to pyx again (drawn into the buffer).
int redrawButton(WindowButton* button);
// Draws the default artwork into each buffer that is not null: the normal
// and hover images bevelled out, the pressed one in.
void setButtonGFX(int width, int height, unsigned char* up, unsigned char* down,
                  unsigned char* hover);
// The procedure runner: writes a debug line and does nothing else.
void executeProc(ButtonProcs procs, ButtonProc proc);
// The handlers given to pyx (button id, input code).
void doButtonOn(int id, int code);
void doButtonOff(int id, int code);
void doButtonPress(int id, int code);
void doButtonRelease(int id, int code);
void doRightButtonPress(int id, int code);
void doRightButtonRelease(int id, int code);

// ---- regions (window_region.cpp) ------------------------------------------------
// Named polygonal hot areas of the current window (the polygon record is
// install/toolkit/region). A region is built in steps: windowStartRegion,
// its vertices (window pixels), a name, windowEndRegion; then callbacks are
// attached by name. checkAllRegions, run by updateWindows once per input
// tick, follows the mouse over the window under it and calls
//   func(region, arg, event)
// with EVENT_ENTER and EVENT_LEAVE, and for each button EVENT_PRESS, one
// EVENT_HOLD once the button has been held for the hold time (250 ms at
// start) and EVENT_RELEASE. Enter events of a check come after its other
// events. A mouse that comes in with a button down reports nothing but the
// enter until every button is up. A callback may delete regions or the
// window: the running check then ends at once. Results: 1 for success and
// 0 for failure (no current window, no region of that name) unless stated.

// Opens a new region slot for about n vertices (a NULL slot is reused);
// with n = 0 the region is made by its first vertex.
int windowStartRegion(int n);
// Adds a vertex to the region being built, times the scale factors when
// scale is non-zero.
int windowAddRegionPoint(int x, int y, int scale);
// Adds the corners (x1, y1), (x2, y1), (x2, y2), (x1, y2). Returns 0
// whatever happens (callers rely on that).
int windowAddRegionRect(int x1, int y1, int x2, int y2, int scale);
// Closes the outline (the first vertex added again) and sets the bounds:
// the region's slot, or -1 without a current window or a vertex.
int windowEndRegion(void);
// Names the region being built; another region of that name is deleted.
int windowAddRegionName(const char* name);
// Callbacks of the first region of that name, for the left (and the
// enter and leave events) or the right button.
int windowAddRegionCfunc(const char* name, RegionFunc func, int arg);
int windowAddRegionRightCfunc(const char* name, RegionFunc func, int arg);
// Procedure slots (see executeProc).
int windowAddRegionProc(const char* name, ButtonProcs procs, ButtonProc onProc, ButtonProc offProc,
                        ButtonProc pressProc, ButtonProc releaseProc);
int windowAddRegionRightProc(const char* name, ButtonProcs procs, ButtonProc pressProc,
                             ButtonProc releaseProc);
int windowSetRegionFlag(const char* name, int flag);
int windowRegionGetUserData(const char* name); // 0 when not found
int windowRegionSetUserData(const char* name, int data);
int windowCheckRegionExists(const char* name);
// Deletes the first region of that name, or every region for null.
int windowDeleteRegion(const char* name);
// Delivers an event by hand: which 0 to 5 goes to the left callback (0 to
// 3 also run the press, release, on or off procedure), 6 and above to the
// right callback as which - 6 (6 and 7 also run the right procedures).
int windowActivateRegion(const char* name, int which);
// checkRegionEnable: 1 or 0. Both return 1.
int windowEnableCheckRegion(void);
int windowDisableCheckRegion(void);
int windowSetHoldTime(int ms); // 1
// One polling step on the window under the mouse: 1 when any event was
// delivered, else 0 (and always 0 while checking is disabled).
int checkAllRegions(void);
// One step for a slot and a mouse state (screen coordinates, the
// mouse_get_buttons word): 1 when an event was delivered or the mouse
// entered a region.
int windowCheckRegion(int slot, int x, int y, int buttons);
// Its first pass: presses, holds, releases and leaving.
int checkRegion(int slot, int x, int y, int buttons);
// Lets the regions of the window under the mouse see it come in again, so
// their enter events are delivered again; 0 when no managed window is
// under the mouse.
int windowRefreshRegions(void);

// ---- seams: widgets ----------------------------------------------------------------
// The text and update regions plug in here. Until a hook is set, windows
// have none of those: a null hook does nothing (and updateWidgets reports
// that nothing happened).
struct WindowWidgetHooks {
    int (*updateWidgets)(void);       // shows every update region
    void (*deleteWidgets)(int winId); // text, input and update regions of a pyx window
};
extern WindowWidgetHooks windowWidgetHooks;
