// dxinput: the keyboard and mouse devices of the host, in the shape the
// library was built around: a buffered keyboard (events of 32 at a time)
// and an immediate-state mouse, each acquired while the program is active.
//
// Results: 1 for success, 0 for failure.
#pragma once

#include <cstdint>

struct dxinput_key_event {
    uint8_t code;  // host key code (set-1 make code, + 0x80 for the 0xE0 keys)
    uint8_t state; // 1 down, 0 up
};

struct dxinput_mouse_sample {
    int32_t dx, dy;
    uint8_t left, right;
};

enum { DXINPUT_KEY_BUFFER = 32 };

int dxinput_init(void);
void dxinput_exit(void);
int dxinput_mouse_init(void);
int dxinput_keyboard_init(void);
void dxinput_mouse_exit(void);
void dxinput_keyboard_exit(void);
int dxinput_acquire_mouse(void);
int dxinput_acquire_keyboard(void);
void dxinput_unacquire_mouse(void);
void dxinput_unacquire_keyboard(void);
int dxinput_get_mouse_state(dxinput_mouse_sample* out);
void dxinput_flush_keyboard_buffer(void);
int dxinput_read_keyboard_buffer(dxinput_key_event* out);
// The host pointer's screen position, for a cursor that must sit under it.
void dxinput_get_mouse_position(int* x, int* y);
