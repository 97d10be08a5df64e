// intrface: the library's standard dialogs and menus, made of ordinary
// windows and buttons. The module is split in three files: intrface.cpp
// (message boxes and timed messages), intrface_entry.cpp (lists and entry
// fields) and intrface_menu.cpp (pull-downs, menu bars, the debug window).
//
// - win_msg: a modal message box that waits for its "Done" button or Esc.
// - win_yes_no: a modal question with "Yes" and "No".
// - win_timed_msg: messages that stack in the middle of the screen (up to
//   five) and go away after a while (3 seconds unless win_timed_msg_defaults
//   says otherwise) or when clicked. They expire in a background process,
//   so they keep going while a program polls get_input.
// - win_list_select: a scrolling list to choose from; win_get_str and
//   win_get_num_i: a line of text and a number in a range; win_output: lines
//   to read with "Done" and perhaps one more button. Each is a modal window
//   at the caller's screen position that runs its own get_input loop and is
//   deleted before the call returns. win_input_str and get_num_i are their
//   field editors, usable in any window.
// - win_pull_down: a list that pops up at a screen position and gives the
//   item chosen with the mouse or the keys. Menu bars: a row of titles in a
//   window; a title's hot key (or a press on it) opens its pull-down, and
//   get_input then gives the hot key followed by the item's index.
// - win_debug: a small movable window that debug text is written to (the
//   "pyx" debug channel).
//
// Colours are colour codes of pyx.h: a palette index or a scheme colour
// (0x101 to 0x106), with text flags in bits 16 to 31 (TEXT_SHADOW ...).
//
// Results: 0 for success and -1 for failure (the library is not running, or
// no window could be made); win_yes_no gives 1 for yes and 0 for no; the
// choosers give an index or -1.
//
// Index
//   modal boxes ........ win_msg, win_yes_no
//   timed messages ..... win_timed_msg, win_timed_msg_defaults
//   lists .............. win_list_select, win_list_select_at, win_output, find_first_letter,
//                        win_width_needed
//   entry .............. win_get_str, win_input_str, win_get_num_i, get_num_i,
//                        calc_max_field_chars_wcursor
//   pull-downs ......... win_pull_down, create_pull_down, process_pull_down
//   menu bars .......... win_menu_bar, win_register_menu_bar, win_register_menu_pulldown,
//                        win_delete_menu_bar, PYX_process_menu
//   debug window ....... win_debug, win_debug_delete
//   start and stop ..... PYX_intr_init, PYX_intr_exit (called by win_init, win_exit)
#pragma once

#include <cstdint>

#include "lib/pyx/rect.h"

// The message at screen position (x, y) (moved onto the screen when it
// would stick out); returns once the user pressed "Done", Esc, Enter or
// space. A line feed starts a new line, and a line too wide for the screen
// is wrapped. Both boxes take a scripted run's due "answer" line
// (host_box_answer) and are written to its transcript.
int win_msg(const char* text, int x, int y, int color);
// The question laid out like win_msg; Esc, n, N and "No" answer 0; Enter,
// space, y, Y and "Yes" answer 1. Other input is swallowed.
int win_yes_no(const char* question, int x, int y, int color);

// One line in a framed window in the lowest free row of five, centred on
// the screen. -1 when five are shown or no window could be made.
int win_timed_msg(const char* text, int color);
// How long messages stay, in ms, checked whenever they are tested for
// expiry (so it applies to the messages shown already too).
void win_timed_msg_defaults(uint32_t persistence);

// ---- lists -----------------------------------------------------------------

// Called with the list and the index chosen by a list dialog that stays open.
typedef void (*win_select_func)(const char* const* list, int index);

// Input codes of the list dialog's buttons: a row entered (+ row), a row
// pressed (+ row), the scroll track pressed.
constexpr int LIST_ROW_ENTER = 512;
constexpr int LIST_ROW_PRESS = 1024;
constexpr int LIST_TRACK_PRESS = 2048;

// win_list_select_at starting at item 0.
int win_list_select(const char* title, const char* const* list, int count,
                    win_select_func select_func, int x, int y, int color);
// A list of count items under the title, 10 rows high (fewer when the screen
// is too small), with a scroll bar and "Done". Keys: Up, Down, Page Up and
// Down, Home, End, and a letter jumps to the first item starting with it
// (when the list is longer than its window). Enter or a click on an item
// chooses it: the index is returned, or, with select_func, handed to it
// while the dialog stays open. Esc and "Done" give -1. The item start is
// selected at first. color: the items' colour code.
int win_list_select_at(const char* title, const char* const* list, int count,
                       win_select_func select_func, int x, int y, int color, int start);
// The lines in a sunken box under the title, with "Done" (result 0, also Esc)
// and, when extra_button is not null, a button of that text (result 1). A
// box that would stick out past the screen's right edge ends at it.
int win_output(const char* title, const char* const* lines, int count, int x, int y, int color,
               const char* extra_button);
// The first item whose first character is the key's letter in either case
// (the key as given, or it less 32), or -1.
int find_first_letter(int key, const char* const* list, int count);
// The largest text_width of the items; 0 for none.
int win_width_needed(const char* const* list, int count);

// ---- entry ------------------------------------------------------------------

// A one-line text entry under the title with "Done" and "Cancel". str holds
// the starting text and gets the edited text; it needs room for max_len + 2
// bytes. 0 when accepted (Enter, "Done"), -1 on Esc or "Cancel".
int win_get_str(char* str, int max_len, const char* title, int x, int y);
// Edits str at (x, y) of window id, drawn in text_color on bg_color with a
// '_' cursor, until Enter (0) or Esc (-1). Characters are added at the end
// up to max_len; Backspace as the first key clears the starting text, later
// it takes the last character back.
int win_input_str(int id, char* str, int max_len, int x, int y, int text_color, int bg_color);
// A number entry under the title with "Done" and "Cancel": 0 with *value in
// [min, max]; -1 on Esc or "Cancel" (or max < min), *value then as it was.
// A number outside the range is refused with a message box and the field
// starts again. clear: the field starts empty rather than with *value.
int win_get_num_i(int* value, int min, int max, int clear, const char* title, int x, int y);
// Edits a number at (x, y) of window id in a field of max_chars cells (the
// last one is the cursor's): digits, and '-' first when neg_allowed. Enter
// sets *value (0 for an empty field) and gives 0; Esc leaves it and gives -1.
int get_num_i(int id, int* value, int max_chars, int clear, int neg_allowed, int x, int y);
// The cells a field for numbers from min to max needs: the longer of the two
// written out, and one for the cursor.
int calc_max_field_chars_wcursor(int min, int max);

// ---- pull-downs and menu bars -------------------------------------------------

constexpr int MENU_MAX_PULL_DOWNS = 15;

// One pull-down of a menu bar. Rectangles are in the bar window's coordinates.
struct win_pull_down {
    int ulx, uly, lrx, lry; // the title on the bar
    int key;                // the input code that opens it
    int num_items;
    const char* const* items; // the caller's; an empty item is a separator line
    int fg_color, bg_color;   // colour codes of the opened list
};

// A window's menu bar, owned by the window (win_window::menu_bar).
struct win_menu_bar {
    int win_id;
    int ulx, uly, lrx, lry; // the bar, inclusive
    int num_pull_downs;
    win_pull_down pull_downs[MENU_MAX_PULL_DOWNS];
    int fg_color, bg_color; // colour codes of the titles and the bar
};

// A pull-down at screen position (x, y) on scheme colour 0: the index of the
// item chosen, or -1 (Esc, a click elsewhere).
int win_pull_down(const char* const* list, int count, int x, int y, int color);
// Makes and shows a pull-down window; its id, or -1. *r gets its screen
// rectangle.
int create_pull_down(const char* const* list, int count, int x, int y, int color, int bg_color,
                     rect* r);
// Runs a pull-down made by create_pull_down and deletes it: the item's index,
// -1 for none, or -2 - j when the user moved to pull-down j of the bar.
// bar: null for a pull-down on its own, else the bar and the index of the
// pull-down in it (its title is shown selected meanwhile).
int process_pull_down(int id, const rect* r, const char* const* list, int count, int color,
                      int bg_color, win_menu_bar* bar, int index);
// A bar at (x, y) of window win, width x height, drawn into the window's
// buffer. -1 when the window has a bar already or the bar does not fit.
int win_register_menu_bar(int win, int x, int y, int width, int height, int fg_color, int bg_color);
// Adds a title at offset_x on the bar; its hot key and a press on it open the
// items (the caller's array, kept). -1 without a bar, with 15 pull-downs
// already, or when the title's button cannot be made.
int win_register_menu_pulldown(int win, int offset_x, const char* title, int key, int count,
                               const char* const* items, int fg_color, int bg_color);
// Paints the bar over with the window's colour and releases it. The titles'
// buttons stay and still give their keys.
void win_delete_menu_bar(int win);
// Opens pull-down index of the bar, following moves to its neighbours. After
// a choice the input queue holds just the item's index and the pull-down's
// key is returned; -1 when nothing was chosen (or a menu is open already).
int PYX_process_menu(win_menu_bar* bar, int index);

// ---- debug window -------------------------------------------------------------

// Adds text to the debug window, making it first when there is none. A line
// feed starts a new line, a long line wraps, and the text scrolls up when it
// reaches the bottom. 0, or -1.
int win_debug(const char* text);
// Closes the debug window (its "Close" button does too).
void win_debug_delete(void);
// The debug window's id, -1 when there is none. For tests.
int PYX_debug_window(void);

// ---- start and stop -----------------------------------------------------------

// Resets the timed messages and measures the rows on the screen and the
// current font. Called by win_init once the screen and fonts are there.
void PYX_intr_init(void);
// Removes every timed message, oldest first, and the expiry process, and
// the debug window.
void PYX_intr_exit(void);
// The menu half of PYX_intr_exit: the debug window goes, the menu flag is
// reset.
void PYX_intr_menu_exit(void);

// Lightens a rectangle of window id's buffer (window coordinates), clipped
// to the window. Shared by the dialogs and menus.
void PYX_intr_lighten(int id, int x, int y, int width, int height);

// The number of timed messages shown. For tests.
int PYX_timed_msg_count(void);
