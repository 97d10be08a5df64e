// intrface: the library's standard dialogs, made of ordinary windows and
// text buttons.
//
// - win_msg: a modal message box that waits for its "Done" button or Esc.
// - win_yes_no: a modal question with "Yes" and "No".
// - win_timed_msg: messages that stack in the middle of the screen (up to
//   five) and go away after a while (3 seconds unless win_timed_msg_defaults
//   says otherwise) or when clicked. They expire in a background process,
//   so they keep going while a program polls get_input.
//
// Colours are colour codes of pyx.h: a palette index or a scheme colour
// (0x101 to 0x106), with text flags in bits 16 to 31 (TEXT_SHADOW ...).
//
// Results: 0 for success and -1 for failure (the library is not running, or
// no window could be made); win_yes_no gives 1 for yes and 0 for no.
//
// Index
//   modal boxes ........ win_msg, win_yes_no
//   timed messages ..... win_timed_msg, win_timed_msg_defaults
//   start and stop ..... PYX_intr_init, PYX_intr_exit (called by win_init, win_exit)
#pragma once

#include <cstdint>

// The message at screen position (x, y) (moved onto the screen when it
// would stick out); returns once the user pressed "Done" or Esc. A line
// feed starts a new line, and a line too wide for the screen is wrapped.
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

// Resets the timed messages and measures the rows on the screen and the
// current font. Called by win_init once the screen and fonts are there.
void PYX_intr_init(void);
// Removes every timed message, oldest first, and the expiry process.
void PYX_intr_exit(void);

// The number of timed messages shown. For tests.
int PYX_timed_msg_count(void);
