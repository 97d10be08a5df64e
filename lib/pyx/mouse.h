// mouse: the software cursor and the mouse button events.
//
// The cursor is an 8-bit image with one transparent palette index, at most
// animated from a strip of frames. It is never drawn into a window: the
// window manager leaves the cursor's rectangle out of every refresh, and the
// cursor draws itself over a copy of what lies beneath that is composed
// from the window buffers (never read back from the screen), so nothing
// under it flickers.
//
// Position: (mouse_x, mouse_y) is the image's top-left pixel; the pointing
// position (the hot spot) is that plus the hot spot offset and always lies
// on the screen. Buttons: mouse_get_buttons gives the events of the current
// input tick (MOUSE_*).
//
// Results: 0 for success and -1 for failure unless a comment says otherwise.
//
// Index
//   start and stop ........ PYX_mouse_init, PYX_mouse_exit
//   drawing ............... mouse_show, mouse_hide, mouse_hidden
//   shape ................. mouse_set_shape, mouse_get_shape, mouse_set_anim_frames,
//                           mouse_get_anim, mouse_anim, mouse_get_hotspot, mouse_set_hotspot
//   sampling .............. mouse_info, mouse_simulate_input, mouse_get_raw_state
//   position and tests .... mouse_get_position, mouse_set_position, mouse_get_rect,
//                           mouse_in, mouse_click_in, mouse_get_buttons, mouse_query_exist
//   settings .............. mouse_disable, mouse_enable, mouse_is_disabled,
//                           mouse_set_sensitivity, mouse_get_sensitivity
//   idle time ............. mouse_elapsed_time, mouse_reset_elapsed_time
#pragma once

#include <cstdint>

#include "lib/pyx/rect.h"

// Button events of one tick.
constexpr int MOUSE_LEFT_PRESS = 0x01;  // went down (again every 250 ms while held)
constexpr int MOUSE_RIGHT_PRESS = 0x02; // the same for the right button
constexpr int MOUSE_LEFT_HELD = 0x04;   // was down before this tick and still is
constexpr int MOUSE_RIGHT_HELD = 0x08;
constexpr int MOUSE_LEFT_RELEASE = 0x10; // came up
constexpr int MOUSE_RIGHT_RELEASE = 0x20;
constexpr uint32_t MOUSE_REPEAT_MS = 250; // a held button presses again after this

// Recording hook of the input recorder: one mouse event (movement and the
// raw buttons, bit 0 left, bit 1 right). Null while nothing records.
extern void (*PYX_hook_vcr_record_mouse)(int dx, int dy, int buttons);

int PYX_mouse_init(void);
void PYX_mouse_exit(void);

void mouse_show(void);
void mouse_hide(void);
int mouse_hidden(void);

int mouse_set_shape(unsigned char* image, int width, int height, int pitch, int hot_x, int hot_y,
                    int trans);
int mouse_get_shape(unsigned char** image, int* width, int* height, int* pitch, int* hot_x,
                    int* hot_y, int* trans);
// Frames of width * height bytes one after another; starts at frame first
// and advances every ms milliseconds (a background process).
int mouse_set_anim_frames(unsigned char* frames, int count, int first, int width, int height,
                          int hot_x, int hot_y, int trans, int ms);
// -1 when no animation runs.
int mouse_get_anim(unsigned char** frames, int* count, int* width, int* height, int* hot_x,
                   int* hot_y, int* trans, int* ms);
void mouse_anim(void);

void mouse_info(void);
void mouse_simulate_input(int dx, int dy, int buttons);

void mouse_get_position(int* x, int* y);
void mouse_set_position(int x, int y);
void mouse_get_rect(rect* out);
int mouse_in(int ulx, int uly, int lrx, int lry);
int mouse_click_in(int ulx, int uly, int lrx, int lry);
int mouse_get_buttons(void);
void mouse_get_hotspot(int* x, int* y);
void mouse_set_hotspot(int x, int y);
int mouse_query_exist(void);
// Reads the device directly: movement added up unscaled and unclipped.
void mouse_get_raw_state(int* x, int* y, int* buttons);

void mouse_disable(void);
void mouse_enable(void);
int mouse_is_disabled(void);
// Taken only strictly between 0.0 and 2.0.
void mouse_set_sensitivity(double s);
double mouse_get_sensitivity(void);

uint32_t mouse_elapsed_time(void);
void mouse_reset_elapsed_time(void);

// The cursor composed over its background (width * height, pitch width),
// or null. For tests.
const unsigned char* PYX_mouse_buf(void);
