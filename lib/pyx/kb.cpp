// kb: the keyboard interpreter (see kb.h).
//
// Index
//   tables ............... row helpers, kb_map_ascii_* for the five layouts
//   state ................ PYX_kb_set, PYX_kb_restore, kb_clear, kb_wait
//   codes in ............. kb_simulate_key
//   codes out ............ kb_next_ascii, the layout functions, dead keys
//
// Decisions:
// - Spanish Caps Lock follows the English US rule (Shift inverted for the
//   letter keys while Caps Lock is on), extended to the Spanish letter keys
//   n-tilde (0x27) and c-cedilla (0x2B), as the Spanish Windows layout does.
//   The alternative, every key shifted and the letters then inverted back,
//   would give small letters and shifted digits with Caps Lock on.
// - A dead key held with Ctrl or the left Alt is not a dead key: it gives
//   its own code at once.
// - kb_wait also ends on a key that was pressed and released within one
//   pump of host messages (both events can arrive together); waiting only
//   for a key that is down could miss it and wait for ever.
// - The Caps Lock rule of a layout is applied to the oldest record in
//   place; every rule is idempotent on the records that can wait in front
//   of the buffer (the dead keys), so a waiting dead key is not changed twice.
#include "lib/pyx/kb.h"
#include "lib/pyx/dxinput.h"
#include "lib/pyx/input.h"

#include "lib/host/video.h"

#include <cstring>

uint8_t kb_installed = 0;
uint8_t keys[256];
uint8_t keynumpress = 0;
uint16_t extended_code = 0;
uint8_t kb_lock_flags = 0;
int kb_layout = KB_LAYOUT_ENGLISH_US;
int (*kb_scan_to_ascii)(void) = kb_next_ascii_English_US;
kb_ascii_entry ascii_table[256];
int kb_disabled = 0;
int kb_numpad_disabled = 0;
uint32_t kb_idle_start_time = 0;

static kb_record kb_buffer[KB_BUFFER_SIZE];
static int kb_put = 0, kb_get = 0;

// ---- tables -------------------------------------------------------------

namespace {

enum { COL_PLAIN, COL_SHIFT, COL_LALT, COL_RALT, COL_CTRL };
constexpr int N = -1; // no code

void row(int scan, int plain, int shift, int lalt, int ralt, int ctrl) {
    kb_ascii_entry& e = ascii_table[scan];
    e.codes[COL_PLAIN] = int16_t(plain);
    e.codes[COL_SHIFT] = int16_t(shift);
    e.codes[COL_LALT] = int16_t(lalt);
    e.codes[COL_RALT] = int16_t(ralt);
    e.codes[COL_CTRL] = int16_t(ctrl);
}

// US scan code of a small letter.
int us_scan_of(int letter) {
    static const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const int base[] = {0x10, 0x1E, 0x2C};
    for (int r = 0; r < 3; r++)
        if (const char* p = std::strchr(rows[r], letter); p && letter)
            return base[r] + int(p - rows[r]);
    return -1;
}

bool is_letter(int c) {
    return c >= 'a' && c <= 'z';
}

// A row of a national layout: plain, Shift and right Alt are given; a letter
// brings its left Alt and Ctrl codes along, a key that lost its US letter
// loses them.
void national(int scan, int plain, int shift, int ralt) {
    kb_ascii_entry& e = ascii_table[scan];
    int lalt = e.codes[COL_LALT], ctrl = e.codes[COL_CTRL];
    if (is_letter(plain)) {
        lalt = 0x100 + us_scan_of(plain);
        ctrl = plain - 'a' + 1;
    } else if (is_letter(e.codes[COL_PLAIN])) {
        lalt = N;
        ctrl = N;
    }
    row(scan, plain, shift, lalt, ralt, ctrl);
}

void clear_table() {
    for (auto& e : ascii_table) {
        e.unused = 0;
        for (auto& c : e.codes) c = N;
    }
}

} // namespace

void kb_map_ascii_English_US(void) {
    clear_table();
    row(0x01, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B);
    const char* plain = "1234567890-=";
    const char* shifted = "!@#$%^&*()_+";
    for (int i = 0; i < 12; i++) row(0x02 + i, plain[i], shifted[i], N, N, N);
    row(0x0E, 0x08, 0x08, 0x08, 0x08, 0x7F);
    row(0x0F, 0x09, 0x09, 0x09, 0x09, 0x09);
    for (int c = 'a'; c <= 'z'; c++) {
        int s = us_scan_of(c);
        row(s, c, c - 32, 0x100 + s, 0x100 + s, c - 'a' + 1);
    }
    row(0x1A, '[', '{', N, N, N);
    row(0x1B, ']', '}', N, N, N);
    row(0x1C, 0x0D, 0x0D, 0x0D, 0x0D, 0x0A);
    row(0x27, ';', ':', N, N, N);
    row(0x28, 0x27, 0x22, N, N, N);
    row(0x29, 0x60, '~', N, N, N);
    row(0x2B, 0x5C, 0x7C, N, N, 0xC0);
    row(0x33, ',', 0x3C, N, N, N);
    row(0x34, '.', 0x3E, N, N, N);
    row(0x35, '/', '?', N, N, N);
    row(0x37, 0x2A, 0x2A, N, N, N);
    row(0x39, ' ', ' ', ' ', ' ', ' ');
    row(0x4A, '-', '-', N, N, N);
    row(0x4E, '+', '+', N, N, N);
    row(0x9C, 0x0D, 0x0D, N, N, N);
    row(0xB5, '/', '/', N, N, 0x03);
    for (int i = 0; i < 10; i++)
        row(0x3B + i, 0x13B + i, 0x154 + i, 0x168 + i, 0x168 + i, 0x15E + i);
    row(0x57, 0x185, 0x187, 0x18B, 0x18B, 0x189);
    row(0x58, 0x186, 0x188, 0x18C, 0x18C, 0x18A);
    // Navigation: keypad key (Shift gives the digit) and grey key (the same
    // code with or without Shift).
    struct nav {
        int scan, code, digit, ctrl, alt;
    };
    static const nav navs[] = {
        {0x47, 0x147, '7', 0x177, 0x197}, {0x48, 0x148, '8', 0x18D, 0x198},
        {0x49, 0x149, '9', 0x184, 0x199}, {0x4B, 0x14B, '4', 0x173, 0x19B},
        {0x4C, 0x14C, '5', 0x18F, 9999},  {0x4D, 0x14D, '6', 0x174, 0x19D},
        {0x4F, 0x14F, '1', 0x175, 0x19F}, {0x50, 0x150, '2', 0x191, 0x1A0},
        {0x51, 0x151, '3', 0x176, 0x1A1}, {0x52, 0x152, '0', 0x192, 0x1A2},
        {0x53, 0x153, '.', 0x193, 0x1A3},
    };
    for (const nav& n : navs) {
        row(n.scan, n.code, n.digit, n.alt, n.alt, n.ctrl);
        if (n.scan != 0x4C) row(n.scan + 0x80, n.code, n.code, n.alt, n.alt, n.ctrl);
    }
    ascii_table[0x53].codes[COL_LALT] = N; // keypad Delete: right Alt only
}

void kb_map_ascii_French(void) {
    kb_map_ascii_English_US();
    national(0x02, '&', '1', N);
    national(0x03, 0xE9, '2', 0x98);
    national(0x04, 0x22, '3', '#');
    national(0x05, 0x27, '4', '{');
    national(0x06, '(', '5', '[');
    national(0x07, 0x96, '6', 0xA6);
    national(0x08, 0xE8, '7', 0x60);
    national(0x09, 0x5F, '8', 0x5C);
    national(0x0A, 0xE7, '9', 0x88);
    national(0x0B, 0xE0, '0', 0x40);
    national(0x0C, ')', 0xB0, ']');
    national(0x0D, '=', '+', '}');
    national(0x10, 'a', 'A', 0x11E);
    national(0x11, 'z', 'Z', 0x12C);
    national(0x1A, 0x88, 0xA8, N);
    national(0x1B, '$', 0xA3, 0xA4);
    national(0x1E, 'q', 'Q', 0x110);
    national(0x27, 'm', 'M', 0x132);
    national(0x28, 0xF9, '%', N);
    national(0x29, 0xB2, N, N);
    national(0x2B, 0x2A, 0xB5, N);
    national(0x2C, 'w', 'W', 0x111);
    national(0x32, ',', '?', N);
    national(0x33, ';', '.', N);
    national(0x34, ':', '/', N);
    national(0x35, '!', 0xA7, N);
    national(0x56, 0x3C, 0x3E, N);
}

void kb_map_ascii_German(void) {
    kb_map_ascii_English_US();
    national(0x03, '2', 0x22, 0xB2);
    national(0x04, '3', 0xA7, 0xB3);
    national(0x07, '6', '&', N);
    national(0x08, '7', 0xA6, '{');
    national(0x09, '8', '(', '[');
    national(0x0A, '9', ')', ']');
    national(0x0B, '0', '=', '}');
    national(0x0C, 0xDF, '?', 0x5C);
    national(0x0D, 0xB4, 0x60, N);
    national(0x10, 'q', 'Q', 0x40);
    national(0x15, 'z', 'Z', 0x12C);
    national(0x1A, 0xFC, 0xDC, N);
    national(0x1B, '+', 0x2A, 0x98);
    national(0x27, 0xF6, 0xD6, N);
    national(0x28, 0xE4, 0xC4, N);
    national(0x29, 0x88, 0xBA, N);
    national(0x2B, '#', 0x27, N);
    national(0x2C, 'y', 'Y', 0x115);
    national(0x32, 'm', 'M', 0xB5);
    national(0x33, ',', ';', N);
    national(0x34, '.', ':', N);
    national(0x35, 0x96, 0x97, N);
    national(0x37, 0xD7, 0xD7, N);
    national(0x53, 0x153, ',', 0x1A3);
    national(0x56, 0x3C, 0x3E, 0xA6);
    national(0xB5, 0xF7, 0xF7, N);
}

void kb_map_ascii_Italian(void) {
    kb_map_ascii_English_US();
    national(0x00, 0x60, '~', N);
    national(0x03, '2', 0x22, N);
    national(0x04, '3', 0xA3, N);
    national(0x07, '6', '&', N);
    national(0x08, '7', '/', N);
    national(0x09, '8', '(', N);
    national(0x0A, '9', ')', N);
    national(0x0B, '0', '=', N);
    national(0x0C, 0x27, '?', N);
    national(0x0D, 0xEC, '^', N);
    national(0x1A, 0xE8, 0xE9, '[');
    national(0x1B, '+', 0x2A, ']');
    national(0x27, 0xF2, 0xE7, 0x40);
    national(0x28, 0xE0, 0xB0, '#');
    national(0x29, 0x5C, 0x7C, N);
    national(0x2B, 0xF9, 0xA7, N);
    national(0x33, ',', ';', N);
    national(0x34, '.', ':', N);
    national(0x35, '-', 0x5F, N);
    national(0x56, 0x3C, 0x3E, N);
}

void kb_map_ascii_Spanish(void) {
    kb_map_ascii_English_US();
    national(0x00, 0x60, '~', N);
    national(0x02, '1', '!', 0x7C);
    national(0x03, '2', 0x22, 0x40);
    national(0x04, '3', 0x95, '#');
    national(0x07, '6', '&', 0xAC);
    national(0x08, '7', '/', N);
    national(0x09, '8', '(', N);
    national(0x0A, '9', ')', N);
    national(0x0B, '0', '=', N);
    national(0x0C, 0x92, '?', N);
    national(0x0D, 0xA1, 0xBF, N);
    national(0x1A, 0x60, '^', '[');
    national(0x1B, '+', 0x2A, ']');
    national(0x27, 0xF1, 0xD1, N);
    national(0x28, 0xA8, 0xB4, '{');
    national(0x29, 0xB0, 0xAA, 0x5C);
    national(0x2B, 0xE7, 0xC7, '}');
    national(0x33, ',', ';', N);
    national(0x34, '.', ':', N);
    national(0x35, '-', 0x5F, N);
    national(0x56, 0x3C, 0x3E, N);
}

// ---- buffer -------------------------------------------------------------

int kb_buffer_put(const kb_record* rec) {
    int next = (kb_put + 1) % KB_BUFFER_SIZE;
    if (next == kb_get || !rec) return -1;
    kb_buffer[kb_put] = *rec;
    kb_put = next;
    return 0;
}

int kb_buffer_get(kb_record* rec) {
    if (kb_get == kb_put) return -1;
    if (rec) *rec = kb_buffer[kb_get];
    kb_get = (kb_get + 1) % KB_BUFFER_SIZE;
    return 0;
}

int kb_buffer_peek(int n, kb_record** rec) {
    int queued = (kb_put - kb_get + KB_BUFFER_SIZE) % KB_BUFFER_SIZE;
    if (n < 0 || n >= queued) return -1;
    if (rec) *rec = &kb_buffer[(kb_get + n) % KB_BUFFER_SIZE];
    return 0;
}

// ---- state --------------------------------------------------------------

static void clear_state() {
    std::memset(keys, 0, sizeof keys);
    keynumpress = 0;
    kb_put = kb_get = 0;
}

int PYX_kb_set(void) {
    if (kb_installed) return -1;
    clear_state();
    extended_code = 0;
    dxinput_flush_keyboard_buffer();
    PYX95_clear_time_stamps();
    kb_init_lock_status();
    kb_set_layout(KB_LAYOUT_ENGLISH_US);
    kb_idle_start_time = get_time();
    kb_installed = 1;
    return 0;
}

void PYX_kb_restore(void) {
    kb_installed = 0;
}

void kb_clear(void) {
    if (kb_installed) clear_state();
    dxinput_flush_keyboard_buffer();
    PYX95_clear_time_stamps();
}

// Make codes seen since the start; kb_wait watches it so that a key pressed
// and released within one pump still ends the wait.
static uint32_t kb_presses = 0;

void kb_wait(void) {
    if (!kb_installed) return;
    kb_clear();
    uint32_t start = kb_presses;
    while (keynumpress == 0 && kb_presses == start) PYX95_process_message();
    kb_clear();
}

int kb_getch(void) {
    if (!kb_installed) return -1;
    return kb_scan_to_ascii();
}

int kb_shift_held(void) {
    return keys[0x2A] || keys[0x36];
}

void kb_set_layout(int layout) {
    switch (layout) {
        case KB_LAYOUT_ENGLISH_US:
            kb_scan_to_ascii = kb_next_ascii_English_US;
            kb_map_ascii_English_US();
            break;
        case KB_LAYOUT_FRENCH:
            kb_scan_to_ascii = kb_next_ascii_French;
            kb_map_ascii_French();
            break;
        case KB_LAYOUT_GERMAN:
            kb_scan_to_ascii = kb_next_ascii_German;
            kb_map_ascii_German();
            break;
        case KB_LAYOUT_ITALIAN:
            kb_scan_to_ascii = kb_next_ascii_Italian;
            kb_map_ascii_Italian();
            break;
        case KB_LAYOUT_SPANISH:
            kb_scan_to_ascii = kb_next_ascii_Spanish;
            kb_map_ascii_Spanish();
            break;
        default:
            return;
    }
    kb_layout = layout;
}

int kb_get_layout(void) {
    return kb_layout;
}
void kb_disable(void) {
    kb_disabled = 1;
}
void kb_enable(void) {
    kb_disabled = 0;
}
int kb_is_disabled(void) {
    return kb_disabled;
}
void kb_disable_numpad(void) {
    kb_numpad_disabled = 1;
}
void kb_enable_numpad(void) {
    kb_numpad_disabled = 0;
}
int kb_numpad_is_disabled(void) {
    return kb_numpad_disabled;
}

int kb_ascii_to_scan(int code) {
    for (int k = 0; k < 256; k++)
        for (int c : ascii_table[k].codes)
            if (c == code && c != N) return k;
    return -1;
}

uint32_t kb_elapsed_time(void) {
    return elapsed_time(kb_idle_start_time);
}
void kb_reset_elapsed_time(void) {
    kb_idle_start_time = get_time();
}

void kb_init_lock_status(void) {
    int host = video_lock_keys();
    if (host & 1) kb_lock_flags |= KB_NUM_LOCK;
    if (host & 2) kb_lock_flags |= KB_CAPS_LOCK;
    if (host & 4) kb_lock_flags |= KB_SCROLL_LOCK;
}

void kb_toggle_caps(void) {
    kb_lock_flags ^= KB_CAPS_LOCK;
}
void kb_toggle_num(void) {
    kb_lock_flags ^= KB_NUM_LOCK;
}
void kb_toggle_scroll(void) {
    kb_lock_flags ^= KB_SCROLL_LOCK;
}

// ---- codes in -----------------------------------------------------------

void kb_simulate_key(int c) {
    c &= 0xFF;
    if (PYX_hook_vcr_record_key) PYX_hook_vcr_record_key(c);
    kb_idle_start_time = get_time();
    if (c == 0xE0) {
        extended_code = 0x80;
        return;
    }
    int state = 1;
    if (c & 0x80) state = 0, c &= 0x7F;
    int k = c + extended_code;
    if (state == 1 && keys[k] != 0) state = 2;
    if (keys[k] != state) {
        if (keys[k] == 0 && state == 1) {
            keynumpress++;
            kb_presses++;
        } else if (state == 0)
            keynumpress--;
        keys[k] = uint8_t(state);
    }
    if (state != 0) {
        if (k == 0x3A) {
            if (kb_layout == KB_LAYOUT_ENGLISH_US)
                kb_lock_flags ^= KB_CAPS_LOCK;
            else
                kb_lock_flags |= KB_CAPS_LOCK;
        } else if (k == 0x45) {
            kb_lock_flags ^= KB_NUM_LOCK;
        } else if (k == 0x46) {
            kb_lock_flags ^= KB_SCROLL_LOCK;
        } else if ((k == 0x2A || k == 0x36) && kb_layout != KB_LAYOUT_ENGLISH_US) {
            kb_lock_flags &= uint8_t(~KB_CAPS_LOCK);
        }
        kb_record rec{uint8_t(k), 0, 0};
        if (kb_lock_flags & KB_CAPS_LOCK) rec.flags |= KB_REC_CAPS;
        if (kb_lock_flags & KB_NUM_LOCK) rec.flags |= KB_REC_NUM;
        if (kb_lock_flags & KB_SCROLL_LOCK) rec.flags |= KB_REC_SCROLL;
        if (keys[0x2A]) rec.flags |= KB_REC_LSHIFT;
        if (keys[0x36]) rec.flags |= KB_REC_RSHIFT;
        if (keys[0x38]) rec.flags |= KB_REC_LALT;
        if (keys[0xB8]) rec.flags |= KB_REC_RALT;
        if (keys[0x1D]) rec.flags |= KB_REC_LCTRL;
        if (keys[0x9D]) rec.flags |= KB_REC_RCTRL;
        kb_buffer_put(&rec);
    }
    extended_code = 0;
    if (keys[0xC6]) kb_clear(); // Ctrl+Break
}

// ---- codes out ----------------------------------------------------------

namespace {

constexpr uint16_t SHIFTS = KB_REC_LSHIFT | KB_REC_RSHIFT;
constexpr uint16_t ALTS = KB_REC_LALT | KB_REC_RALT;
constexpr uint16_t CTRLS = KB_REC_LCTRL | KB_REC_RCTRL;

bool keypad_digit(int k) {
    return (k >= 0x47 && k <= 0x49) || (k >= 0x4B && k <= 0x4D) || (k >= 0x4F && k <= 0x53);
}
bool keypad_key(int k) {
    return keypad_digit(k) || k == 0x37 || k == 0x4A || k == 0x4E || k == 0x9C || k == 0xB5;
}
bool us_letter(int k) {
    return (k >= 0x10 && k <= 0x19) || (k >= 0x1E && k <= 0x26) || (k >= 0x2C && k <= 0x32);
}

void invert_shift(kb_record* r) {
    if (r->flags & SHIFTS)
        r->flags &= uint16_t(~SHIFTS);
    else
        r->flags |= KB_REC_LSHIFT;
}

// Accents: small a e i o u, capitals follow.
enum { ACUTE, GRAVE, CIRCUMFLEX, DIAERESIS };
const uint8_t accents[4][10] = {
    {0xE1, 0xE9, 0xED, 0xF3, 0xFA, 0xC1, 0xC9, 0xCD, 0xD3, 0xDA},
    {0xE0, 0xE8, 0xEC, 0xF2, 0xF9, 0xC0, 0xC8, 0xCC, 0xD2, 0xD9},
    {0xE2, 0xEA, 0xEE, 0xF4, 0xFB, 0xC2, 0xCA, 0xCE, 0xD4, 0xDB},
    {0xE4, 0xEB, 0xEF, 0xF6, 0xFC, 0xC4, 0xCB, 0xCF, 0xD6, 0xDC},
};

struct dead_key {
    int layout, key;
    int plain_accent, shift_accent; // -1: no composition with Shift
};
const dead_key dead_keys[] = {
    {KB_LAYOUT_FRENCH, 0x1A, CIRCUMFLEX, DIAERESIS}, {KB_LAYOUT_GERMAN, 0x0D, ACUTE, GRAVE},
    {KB_LAYOUT_GERMAN, 0x29, CIRCUMFLEX, -1},        {KB_LAYOUT_SPANISH, 0x1A, GRAVE, CIRCUMFLEX},
    {KB_LAYOUT_SPANISH, 0x28, ACUTE, DIAERESIS},
};

int vowel_index(int layout, int k) {
    static const int french[5] = {0x10, 0x12, 0x17, 0x18, 0x16};
    static const int other[5] = {0x1E, 0x12, 0x17, 0x18, 0x16};
    const int* v = layout == KB_LAYOUT_FRENCH ? french : other;
    for (int i = 0; i < 5; i++)
        if (v[i] == k) return i;
    return -1;
}

// The dead-key step of a layout function: -2 when the oldest record is not
// a composing dead key (go on with kb_next_ascii), else the result.
int dead_key_step() {
    kb_record* d = nullptr;
    if (kb_buffer_peek(0, &d) != 0) return -2;
    const dead_key* dk = nullptr;
    for (const auto& x : dead_keys)
        if (x.layout == kb_layout && x.key == d->key) dk = &x;
    if (!dk || (d->flags & (CTRLS | KB_REC_LALT))) return -2;
    bool ralt = d->flags & KB_REC_RALT;
    int accent = (d->flags & SHIFTS) && !ralt ? dk->shift_accent : dk->plain_accent;
    if (accent < 0) return -2;
    int i = 1;
    kb_record* f = nullptr;
    while (true) {
        if (kb_buffer_peek(i, &f) != 0) return -1; // the dead key waits
        if (f->key != 0x2A && f->key != 0x36) break;
        i++;
    }
    if (i == 1) f->flags &= uint16_t(~SHIFTS);
    int v = vowel_index(kb_layout, f->key);
    if (v < 0) return -2; // the dead key gives its own character
    int code = accents[accent][v + ((f->flags & SHIFTS) ? 5 : 0)];
    for (int j = 0; j <= i; j++) kb_buffer_get(nullptr);
    return code;
}

kb_record* oldest() {
    kb_record* r = nullptr;
    return kb_buffer_peek(0, &r) == 0 ? r : nullptr;
}

} // namespace

int kb_next_ascii(void) {
    kb_record* r = oldest();
    if (!r) return -1;
    int k = r->key;
    if (keypad_key(k) && kb_numpad_disabled) {
        kb_buffer_get(nullptr);
        return -1;
    }
    uint16_t flags = r->flags;
    if (keypad_digit(k) && !(flags & ALTS) && (flags & KB_REC_NUM)) {
        kb_record tmp = *r;
        invert_shift(&tmp);
        flags = tmp.flags;
    }
    int col = (flags & CTRLS)         ? COL_CTRL
              : (flags & KB_REC_LALT) ? COL_LALT
              : (flags & KB_REC_RALT) ? COL_RALT
              : (flags & SHIFTS)      ? COL_SHIFT
                                      : COL_PLAIN;
    kb_buffer_get(nullptr);
    return ascii_table[k].codes[col];
}

int kb_next_ascii_English_US(void) {
    if (kb_record* r = oldest(); r && (r->flags & KB_REC_CAPS) && us_letter(r->key))
        invert_shift(r);
    return kb_next_ascii();
}

int kb_next_ascii_Italian(void) {
    return kb_next_ascii_English_US();
}

static int shift_lock_layout() {
    if (kb_record* r = oldest(); r && (r->flags & KB_REC_CAPS)) r->flags |= KB_REC_LSHIFT;
    int code = dead_key_step();
    return code == -2 ? kb_next_ascii() : code;
}

int kb_next_ascii_French(void) {
    return shift_lock_layout();
}
int kb_next_ascii_German(void) {
    return shift_lock_layout();
}

int kb_next_ascii_Spanish(void) {
    // The dead keys are not letter keys, so a waiting dead key is never
    // inverted twice.
    if (kb_record* r = oldest();
        r && (r->flags & KB_REC_CAPS) && (us_letter(r->key) || r->key == 0x27 || r->key == 0x2B))
        invert_shift(r);
    int code = dead_key_step();
    return code == -2 ? kb_next_ascii() : code;
}
