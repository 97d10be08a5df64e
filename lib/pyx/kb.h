// kb: the keyboard interpreter. Make and break codes of a PC keyboard (set 1,
// 0xE0 before the extended keys) come in from the host layer; key states,
// lock states and a buffer of key records are kept; records turn into input
// codes through the table of the current national layout.
//
// Index
//   start and stop ........ PYX_kb_set, PYX_kb_restore, kb_clear, kb_wait
//   codes in .............. kb_simulate_key
//   codes out ............. kb_getch, kb_next_ascii, kb_ascii_to_scan, kb_shift_held
//   layouts ............... kb_set_layout, kb_get_layout (0 US, 1 French,
//                           2 German, 3 Italian, 4 Spanish)
//   switches .............. kb_disable..., kb_disable_numpad..., lock toggles
//   buffer ................ kb_buffer_put, kb_buffer_get, kb_buffer_peek
//   idle time ............. kb_elapsed_time, kb_reset_elapsed_time
#pragma once

#include <cstdint>

enum {
    KB_LAYOUT_ENGLISH_US = 0,
    KB_LAYOUT_FRENCH = 1,
    KB_LAYOUT_GERMAN = 2,
    KB_LAYOUT_ITALIAN = 3,
    KB_LAYOUT_SPANISH = 4,
};

// Lock flags of kb_lock_flags.
enum { KB_NUM_LOCK = 0x01, KB_CAPS_LOCK = 0x02, KB_SCROLL_LOCK = 0x04 };

// Modifier flags of a key record.
enum {
    KB_REC_CAPS = 0x001,
    KB_REC_NUM = 0x002,
    KB_REC_SCROLL = 0x004,
    KB_REC_LSHIFT = 0x008,
    KB_REC_RSHIFT = 0x010,
    KB_REC_LALT = 0x020,
    KB_REC_RALT = 0x040,
    KB_REC_LCTRL = 0x080,
    KB_REC_RCTRL = 0x100,
};

struct kb_record {
    uint8_t key; // scan code, + 0x80 for an extended key
    uint8_t unused;
    uint16_t flags; // KB_REC_*
};

enum { KB_BUFFER_SIZE = 64 };

struct kb_ascii_entry {
    int16_t unused;
    int16_t codes[5]; // plain, Shift, left Alt, right Alt, Ctrl; -1 for nothing
};

extern uint8_t kb_installed;
extern uint8_t keys[256]; // 0 up, 1 pressed, 2 held
extern uint8_t keynumpress;
extern uint16_t extended_code;
extern uint8_t kb_lock_flags;
extern int kb_layout;
extern int (*kb_scan_to_ascii)(void);
extern kb_ascii_entry ascii_table[256];
extern int kb_disabled;
extern int kb_numpad_disabled;
extern uint32_t kb_idle_start_time;

int PYX_kb_set(void);
void PYX_kb_restore(void);
int kb_getch(void);
// Whether either Shift key is down now.
int kb_shift_held(void);
void kb_clear(void);
void kb_wait(void);
void kb_simulate_key(int scan);
void kb_set_layout(int layout);
int kb_get_layout(void);
void kb_disable(void);
void kb_enable(void);
int kb_is_disabled(void);
void kb_disable_numpad(void);
void kb_enable_numpad(void);
int kb_numpad_is_disabled(void);
int kb_ascii_to_scan(int code);
uint32_t kb_elapsed_time(void);
void kb_reset_elapsed_time(void);
void kb_init_lock_status(void);
void kb_toggle_caps(void);
void kb_toggle_num(void);
void kb_toggle_scroll(void);
int kb_buffer_put(const kb_record* rec);
int kb_buffer_get(kb_record* rec);
int kb_buffer_peek(int n, kb_record** rec);
int kb_next_ascii(void);

int kb_next_ascii_English_US(void);
int kb_next_ascii_French(void);
int kb_next_ascii_German(void);
int kb_next_ascii_Italian(void);
int kb_next_ascii_Spanish(void);

void kb_map_ascii_English_US(void);
void kb_map_ascii_French(void);
void kb_map_ascii_German(void);
void kb_map_ascii_Italian(void);
void kb_map_ascii_Spanish(void);
