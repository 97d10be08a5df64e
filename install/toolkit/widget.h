// widget: the installer toolkit's text regions, text fields, progress bar and
// watched values.
//
// A text region is a one-line box of a pyx window that always shows one
// piece of text in a fixed font, colour, background and justification:
// printing into it clears the box first, so a label can be rewritten any
// number of times. A text input region turns a text region into a field
// that edits a caller's buffer in place, with a blinking cursor, insertion,
// deletion, cursor keys and horizontal scrolling when the text is longer
// than the box. A field is edited either by the modal editor (a click on the
// field starts it; it runs its own input loop until Enter or Esc) or as the
// one background field, which the caller feeds one input code at a time
// (or a pyx background process feeds from the keyboard).
//
// The status bar is the installer's progress bar: an "empty" image drawn
// whole and a "full" image of the same size drawn over it from the left up
// to the fill width. Update regions are watched values: every refresh pass
// (updateWindows) prints each variable's current value at its place.
//
// Index
//   records ............. TextRegion, TextInputRegion, StatusBar, UpdateRegion, UPDATE_*
//   module state ........ textRegions, textInputRegions, BTIR*, statusBar, updateRegions
//   start and stop ...... initWidgets, widgetsClose, win_delete_widgets
//   text regions ........ win_add_text_region .. win_center_str
//   text input regions .. win_add_text_input_region .. win_delete_all_text_input_regions,
//                         textInputRegionDispatch
//   background field .... winSetupBackgroundTextInputRegion .. winDeleteBackgroundTextInputRegion
//   status bar .......... real_win_add_status_bar .. drawStatusBar (widget_status.cpp)
//   update regions ...... win_register_update .. widgetDoInput (widget_status.cpp)
//   window wrappers ..... windowAddTextRegion .. windowDeleteTextInputRegion (window_widget.cpp)
//
// Results: 1 for success and 0 for failure unless stated (the installer's
// convention). Handles of text regions and fields are 1-based (index + 1);
// a handle that names no record in use makes a call return 0 and do nothing.
// Update region handles are slot indices 0 to 31. Coordinates are window
// pixels. Nothing here refreshes the screen unless it says so.
#pragma once

#include <cstddef>

// ---- records -------------------------------------------------------------------

struct TextRegion {
    int winId;   // pyx window the box belongs to
    int inUse;   // 0: a free record, reused by the next win_add_text_region
    int x, y;    // top-left corner
    int width;   // pixels (one more when color has TEXT_SHADOW)
    int height;  // text_height() of font (one more with TEXT_SHADOW)
    int justify; // JUSTIFY_LEFT, JUSTIFY_RIGHT or JUSTIFY_CENTER
    int color;   // pyx colour word: palette index plus text flags
    int bgColor; // colour the box is cleared with (a palette index)
    int font;    // pyx font number
};

// Called as deleteFunc(buffer, deleteArg) when a field is deleted.
typedef void (*TextInputDeleteFunc)(char* buffer, int arg);
// Called on every pass of an editor's loop.
typedef void (*TextInputIdleFunc)(void);

struct TextInputRegion {
    int textRegion;     // handle of the text region that shows the field
    int inUse;          // 0: a free record
    int maxLen;         // most characters; the buffer holds maxLen + 1 bytes
    int cursor;         // insertion point, 0 to length
    int length;         // characters in the buffer
    char* buffer;       // the caller's terminated text, edited in place
    char* displayStart; // first character shown
    int displayLen;     // characters shown
    int button;         // pyx button over the box (modal fields), or -1
    TextInputDeleteFunc deleteFunc;
    TextInputIdleFunc idleFunc;
    int deleteArg;
};

struct StatusBar {
    unsigned char* emptyImage; // width x height palette indices, owned
    unsigned char* fullImage;  // the same size, owned
    int winId;                 // pyx window the bar is drawn in
    int x, y;                  // top-left corner in that window
    int width, height;
    int position; // fill width in pixels (clamped to 0..width where drawn)
    int base;     // start of the current span
    int target;   // end of the current span
};

// Update region types: the input type in the low byte, the output type above.
constexpr int UPDATE_IN_INT = 0x01;     // value points to an int
constexpr int UPDATE_IN_FLOAT = 0x02;   // to a float
constexpr int UPDATE_IN_FIXED = 0x04;   // to an int holding 16.16 fixed point
constexpr int UPDATE_IN_STRING = 0x08;  // value is a string, printed as it stands
constexpr int UPDATE_IN_NONE = 0x10;    // no value (with UPDATE_OUT_FUNC)
constexpr int UPDATE_OUT_INT = 0x100;   // " %d "
constexpr int UPDATE_OUT_FLOAT = 0x200; // " %f "
constexpr int UPDATE_OUT_PCT = 0x400;   // " %6.2f%% " of the value times 100
constexpr int UPDATE_OUT_FUNC = 0x800;  // func(value), nothing printed
constexpr int UPDATE_SLOTS = 32;

typedef void (*UpdateRegionFunc)(void* value);

struct UpdateRegion {
    int winId;
    int x, y;  // text position
    int type;  // UPDATE_IN_* | UPDATE_OUT_*
    int color; // pyx colour word
    void* value;
    UpdateRegionFunc func;
};

// ---- module state ----------------------------------------------------------------

extern TextRegion* textRegions;
extern int numTextRegions;
extern TextInputRegion* textInputRegions;
extern int numTextInputRegions;
extern TextInputRegion BTIR; // the background field
extern int BTIRactive;       // 1 while it exists
extern int BTIRflag;         // 1 when a pyx background process drives it
extern char* BTIRoldStuff;   // its text as last committed, or null
extern StatusBar statusBar;
extern int statusBarActive;
extern UpdateRegion* updateRegions[UPDATE_SLOTS];

// ---- start and stop ----------------------------------------------------------------

// Empties the text region and field arrays, clears every update region slot
// and the status bar, and plugs win_delete_widgets and update_widgets into
// the managed windows (deleteWindow, updateWindows). Call after initWindow.
void initWidgets(void);
// Frees both arrays and the status bar. Update regions stay until their
// window is deleted.
void widgetsClose(void);
// Everything tied to a pyx window: its fields, its text regions, its update
// regions, and the background field and status bar when they are in it.
void win_delete_widgets(int winId);

// ---- text regions ------------------------------------------------------------------

// A box at (x, y), width pixels wide and one line of font high: its handle.
int win_add_text_region(int winId, int x, int y, int width, int font, int justify, int color,
                        int bgColor);
// Clears the box and prints the text (or its first len characters) in it,
// cut at the box's edges. No screen refresh.
int win_print_text_region(int handle, const char* text);
int win_print_substr_region(int handle, const char* text, int len);
// Refreshes the box on the screen.
int win_update_text_region(int handle);
int win_delete_text_region(int handle);
// New font, justification and colours; the height follows the font and the
// shadow, the width the shadow.
int win_text_region_style(int handle, int font, int justify, int color, int bgColor);
// Prints a line centred across the window; 1.
int win_center_str(int winId, const char* text, int y, int color);

// ---- text input regions ------------------------------------------------------------

// A field over buffer (room for maxLen + 1 bytes) shown in a text region,
// edited by the modal editor when clicked: its handle, or 0 when textRegion
// names no region (or buffer is null, or maxLen is negative).
int win_add_text_input_region(int textRegion, char* buffer, int maxLen, TextInputIdleFunc idleFunc);
int win_set_text_input_delete_func(int handle, TextInputDeleteFunc func, int arg);
// Calls the delete function, deletes the field's text region and frees the
// record. Its button stays and does nothing.
int win_delete_text_input_region(int handle);
int win_delete_all_text_input_regions(int winId); // 1
// The modal editor, the release handler of a field's button (code 0x400 +
// handle): edits until Enter (keeps the text) or Esc (puts the text and
// cursor back as they were when editing began).
void textInputRegionDispatch(int buttonId, int code);

// ---- background field --------------------------------------------------------------

// Makes the one background field (ignored while one exists); with
// useBackgroundProcess a pyx background process feeds it the keyboard.
void winSetupBackgroundTextInputRegion(int textRegion, char* buffer, int maxLen,
                                       TextInputIdleFunc idleFunc, int useBackgroundProcess);
// One step of the background field with one input code: keys edit, Enter
// commits the text (a later Esc comes back to it), Esc puts the committed
// text back; other codes only blink the cursor.
void winManualUpdateTextInputRegion(int code);
void winAutoUpdateTextInputRegion(int code); // the same routine
void winDoBackgroundTextInputRegion(void);   // one step with kb_getch()
// Redraws a field in a text region (the background field: &BTIR).
void winUpdateBackgroundTextInputRegion(int textRegion, TextInputRegion* field);
void winDeleteBackgroundTextInputRegion(void);

// ---- status bar (widget_status.cpp) ------------------------------------------------
// Every call takes the bar's name and the caller's file and line, which are
// not used. All but adding and deleting do nothing while no bar is active.

// Replaces the bar with one of the two images (loadRawDataFile: their own
// palette indices) at (x, y) of window winId; -1 for x or y centres the bar
// across the window, or puts it 50 pixels above the window's bottom. A
// missing image or two sizes leave no bar. Nothing is drawn yet.
void real_win_add_status_bar(int winId, const char* name, const char* fullFile,
                             const char* emptyFile, int x, int y, const char* file, int line);
// Fractions of the bar: position = base = width x current, target = width x
// next; draws.
void real_win_update_status_bar(const char* name, float current, float next, const char* file,
                                int line);
// position = base + (target - base) x fraction; draws.
void real_win_increment_status_bar(const char* name, float fraction, const char* file, int line);
// Pixels: position = base = position; draws.
void real_win_set_status_bar(const char* name, int position, int target, const char* file,
                             int line);
// The three values, or -1 in all three without a bar.
void real_win_get_status_info(const char* name, int* positionOut, int* baseOut, int* targetOut,
                              const char* file, int line);
// Stores the three values without drawing.
void real_win_modify_status_info(const char* name, int position, int base, int target,
                                 const char* file, int line);
void real_win_delete_status_bar(const char* name, const char* file, int line);
void freeStatusBar(void);
// Draws the whole bar into its window and refreshes it. The updates above
// refresh only the columns that changed.
void drawStatusBar(void);

// ---- update regions (widget_status.cpp) --------------------------------------------

// The first empty slot, or -1 when all 32 are used.
int win_register_update(int winId, int x, int y, UpdateRegionFunc func, void* value, int type,
                        int color);
int win_delete_update_region(int handle);
int win_delete_all_update_regions(int winId); // 1
// Shows every region, in slot order.
void win_do_updateregions(void);
int update_widgets(void); // the same; 1
int widgetDoInput(void);  // the same; 0

// ---- wrappers on the current managed window (window_widget.cpp) --------------------

// A text region of the current window: its handle, or -1 without one.
int windowAddTextRegion(int x, int y, int width, int font, int justify, int color, int bgColor);
int windowPrintTextRegion(int handle, const char* text);
int windowUpdateTextRegion(int handle);
int windowDeleteTextRegion(int handle);
int windowTextRegionStyle(int handle, int font, int justify, int color, int bgColor);
int windowAddTextInputRegion(int textRegion, char* buffer, int maxLen, TextInputIdleFunc idleFunc);
// Starts the modal editor on a field as if it had been clicked.
int windowSelectTextInputRegion(int handle);
int windowSetTextInputDeleteFunc(int handle, TextInputDeleteFunc func, int arg);
// -1: every field of the current window (0 without one); else one field.
int windowDeleteTextInputRegion(int handle);
