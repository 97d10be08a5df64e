// button: clickable areas of windows.
//
// A button is a rectangle inside one window with up to nine images (up,
// down, hover and their disabled forms), an optional hit mask, input codes
// for six mouse events and a callback for each. A button draws its current
// image into its window's buffer; the window manager redraws every button of
// a window into the buffer whenever it refreshes part of that window, so a
// button is composed like everything else. Once per input tick the window
// manager runs the state machine of each window from the top down
// (PYX_check_buttons); the first window that holds the mouse ends the scan,
// and the code it produces is what get_input returns.
//
// Images are width x height palette indices with the button's width as
// pitch; a mask is a block of the same size in which a non-zero byte marks a
// pixel that belongs to the button. The library keeps the pointers and
// copies nothing: images given to win_register_button and masks stay the
// caller's and must live as long as the button.
//
// Results: 0 for success and -1 for failure, or a new button id or -1;
// win_button_down gives 1 or 0. While the library is not running, or when an
// id names no button (or window), every operation fails or does nothing.
//
// Index
//   records and flags ..... win_button, button_group, BUTTON_*, button_func
//   registering ........... win_register_button, win_register_text_button,
//                           win_register_button_disable, win_register_button_image,
//                           win_register_button_func, win_register_right_button,
//                           win_register_button_sound_func, win_register_button_mask
//   queries ............... win_button_down, win_button_winID, win_last_button_winID
//   changing .............. win_delete_button, win_delete_button_win, win_enable_button,
//                           win_disable_button, win_set_button_rest_state,
//                           win_button_press_and_release
//   groups ................ win_group_check_buttons, win_group_radio_buttons
//   window manager side ... PYX_check_buttons, PYX_button_refresh, PYX_delete_button
#pragma once

#include "lib/pyx/rect.h"

struct win_window;
struct button_group;

// A callback of one of the six mouse events, or a sound routine: (button
// id, the event's input code).
typedef void (*button_func)(int id, int code);
// Called with the id of the button whose press a full check group refused.
typedef void (*button_full_func)(int id);

struct win_button {
    int id;      // unique over all windows; the smallest free number from 1
    int flags;   // BUTTON_*
    ::rect rect; // place in the window, window coordinates
    int enter_code;
    int exit_code;
    int left_down_code; // a left press, or switching a two-state button on
    int left_up_code;   // a left release, or switching it off
    int right_down_code;
    int right_up_code;
    unsigned char* up_image;    // resting image
    unsigned char* down_image;  // pressed; also the resting image of a two-state button that is on
    unsigned char* hover_image; // may be null
    unsigned char* disabled_up_image;
    unsigned char* disabled_down_image;
    unsigned char* disabled_hover_image;
    unsigned char* current_image; // the image last drawn
    unsigned char* mask;          // hit mask or null; not owned
    button_func enter_func;
    button_func exit_func;
    button_func left_down_func;
    button_func left_up_func;
    button_func right_down_func;
    button_func right_up_func;
    button_func press_sound_func;   // the down image replaced another image
    button_func release_sound_func; // the up image replaced another image
    button_group* group;
    win_button* prev; // neighbours in the window's list, which starts with the newest
    win_button* next;
};

constexpr int BUTTON_GROUP_MAX = 64; // members of a group, and groups at once

struct button_group {
    int max_checked; // members that may be on at once
    int num_checked; // members counted as on
    button_full_func full_func;
    int num_buttons; // 0: the group is free
    win_button* buttons[BUTTON_GROUP_MAX];
};

// Button flags.
constexpr int BUTTON_TOGGLE = 0x01;           // two-state: on or off, shows its down image while on
constexpr int BUTTON_TOGGLE_ON_PRESS = 0x02;  // changes state on the press, not the release
constexpr int BUTTON_STAYS_ON = 0x04;         // the mouse does not turn it off
constexpr int BUTTON_DISABLED = 0x08;         // ignores the mouse, shows its disabled images
constexpr int BUTTON_DRAG_HANDLE = 0x10;      // pressing it drags its window
constexpr int BUTTON_TRANSPARENT = 0x20;      // colour 0 of its images is not copied
constexpr int BUTTON_PASS_CODE = 0x40;        // the code is delivered even when a callback ran
constexpr int BUTTON_CALLER_IMAGES = 0x10000; // the images belong to the caller
constexpr int BUTTON_ON = 0x20000;            // state of a two-state button
constexpr int BUTTON_RADIO = 0x40000;         // member of a radio group
constexpr int BUTTON_RIGHT = 0x80000;         // the right mouse button is handled

// ---- registering ----------------------------------------------------------

// A button of the caller's images. Refused when the window does not exist
// (or has no buffer: the background window), the rectangle does not lie
// inside the window or is empty, or the up image is null while the down or
// hover image is not. All three images may be null: an invisible button.
// The up image is drawn into the window's buffer, not to the screen.
int win_register_button(int win, int x, int y, int width, int height, int enter_code, int exit_code,
                        int left_down_code, int left_up_code, unsigned char* up_image,
                        unsigned char* down_image, unsigned char* hover_image, int flags);
// A bevelled button around the text in the current font, text_width + 16 by
// text_height + 6 pixels; the button owns its two images.
int win_register_text_button(int win, int x, int y, int enter_code, int exit_code,
                             int left_down_code, int left_up_code, const char* text, int flags);
// The disabled forms. A text button owns its images, so the ones given to
// it here become its own too and are released with it (mem_free).
int win_register_button_disable(int id, unsigned char* up, unsigned char* down,
                                unsigned char* hover);
// Only for buttons with BUTTON_CALLER_IMAGES. The current image changes to
// the new image of the same role and is drawn: to the screen when refresh is
// non-zero, else into the buffer only.
int win_register_button_image(int id, unsigned char* up, unsigned char* down, unsigned char* hover,
                              int refresh);
int win_register_button_func(int id, button_func enter, button_func exit, button_func left_down,
                             button_func left_up);
// Sets BUTTON_RIGHT, or clears it when both codes are -1 and both routines
// null.
int win_register_right_button(int id, int right_down_code, int right_up_code,
                              button_func right_down, button_func right_up);
int win_register_button_sound_func(int id, button_func press, button_func release);
// Null removes the mask.
int win_register_button_mask(int id, unsigned char* mask);

// ---- queries --------------------------------------------------------------

// 1 when the button is a two-state button and on, else 0.
int win_button_down(int id);
int win_button_winID(int id);
// The window whose buttons last handled the mouse, -1 before any.
int win_last_button_winID(void);

// ---- changing -------------------------------------------------------------

// Removes the button; its rectangle takes the window's colour (or texture)
// in the buffer. The screen is not refreshed.
int win_delete_button(int id);
// Deletes the window that holds the button, then queues the code: usable as
// a callback that closes a window.
void win_delete_button_win(int id, int code);
// Both redraw the button to the screen. Disabling the hovered button queues
// its exit code.
int win_enable_button(int id);
int win_disable_button(int id);
// Sets a two-state button on or off without callbacks or group rules; the
// code of the change (left down or up code) is queued when queue is
// non-zero. Other buttons are left alone (0).
int win_set_button_rest_state(int id, int on, int queue);
// Plays a click: the down image with its code or callback, then the up
// image with its code or callback. State and groups are not touched.
int win_button_press_and_release(int id);

// ---- groups ---------------------------------------------------------------

// A check group: at most max_checked members on at once; a press beyond
// that calls full (when set) and is refused. A button already in a group
// leaves it first; an id given twice is one member. -1 when count is not 1
// to 64, no group is free, or an id names no button (nothing joins then).
int win_group_check_buttons(int count, const int* ids, int max_checked, button_full_func full);
// A radio group: switching one member on switches the others off.
int win_group_radio_buttons(int count, const int* ids);

// ---- window manager side --------------------------------------------------

// The state machine of one window: 0 when the window holds the mouse (the
// scan ends), -1 otherwise; *code is the input code produced, -1 for none.
int PYX_check_buttons(win_window* w, int* code);
// Draws every button of w into its buffer where it meets r (screen
// coordinates), oldest first, each with its current image.
void PYX_button_refresh(win_window* w, const rect* r);
// Releases a button (its images unless they are the caller's) and takes it
// out of its group. The caller has unlinked it from its window.
void PYX_delete_button(win_button* b);
// The smallest id no live button has.
int button_new_id(void);
// The group of a button, or null. For tests.
const button_group* PYX_button_group(int id);
