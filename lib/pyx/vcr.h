// vcr: recording the keyboard and the mouse into a file, tick by tick, and
// playing such a file back as if the user were doing it again.
//
// The recorder is driven from the input loop: vcr_update runs once in every
// input tick (process_bk and the drag loop call it through
// PYX_hook_vcr_update, before the mouse is read). While recording, every
// scan code that reaches the keyboard and every mouse sample that moves or
// changes the buttons is kept with the number of its tick. Playback feeds
// them back at the same ticks: scan codes into kb_simulate_key, movements
// and buttons into mouse_simulate_input. Real keys are swallowed meanwhile
// and the real mouse is ignored; a real key press, movement or button can
// stop the playback when the caller asks for it.
//
// While a recording or a playback runs, the library's clock (get_time) is
// the recorder's: it moves on a fixed step in every input tick (and by the
// time asked of block_for_tocks), not with the host's clock, so whatever
// depends on time (key repeat, button repeat, blinking, timeouts) happens at
// the same ticks when the session is played again, in a window or headless.
// Recording keeps that clock from running ahead of real time by waiting in
// vcr_update, so the program polls at most once every VCR_TICK_MS then.
//
// The file: entries one after another, no header, every number big-endian.
//   offset 0  type     4 bytes: 1 start, 2 key, 3 mouse
//          4  time     4 bytes: ms since the recording started (recorder's clock)
//          8  counter  4 bytes: the input tick the entry belongs to
//         12  start:   x 4, y 4, layout 4  (24 bytes in all)
//             key:     scan code 2         (14 bytes in all)
//             mouse:   dx 4, dy 4, buttons 4 (24 bytes in all)
// The one start entry comes first, with time and counter 0: the hot spot's
// position and the keyboard layout (bits 0-7, 0 to 4) with the Num, Caps and
// Scroll Lock states (bits 8, 9, 10) as they stood. Counters and times never
// go back; a scan code is 0 to 255, buttons are 0 to 3 (bit 0 left, bit 1
// right), movements fit 16 bits. A file that breaks any of this, or ends
// inside an entry, is refused before anything plays (vcr_error says why).
//
// Results: vcr_record and vcr_play return 1 when they started and 0 when
// they did not; vcr_stop returns 1, or 0 when a recording could not be
// written in full.
//
// Index
//   control ............... vcr_record, vcr_play, vcr_stop, vcr_status, vcr_update
//   diagnostics ........... vcr_error
//   file form ............. vcr_event, vcr_decode_event, VCR_* sizes
#pragma once

#include <cstddef>
#include <cstdint>

// vcr_status.
enum { VCR_RECORDING = 0, VCR_PLAYING = 1, VCR_IDLE = 2 };

// Stop conditions of vcr_play: what a real user can do to end a playback.
enum { VCR_STOP_KEY = 0x01, VCR_STOP_MOVE = 0x02, VCR_STOP_BUTTON = 0x04 };

// How a playback ended, as the notify routine hears it.
enum {
    VCR_ENDED = 1,           // it ran to the end of the recording
    VCR_USER_STOPPED = 2,    // a real key, movement or button stopped it
    VCR_PROGRAM_STOPPED = 3, // the program called vcr_stop (or the library stopped)
};

// Entry types.
enum { VCR_START = 1, VCR_KEY = 2, VCR_MOUSE = 3 };

constexpr int VCR_BUFFER_ENTRIES = 4096;
constexpr uint32_t VCR_TICK_MS = 10; // the recorder's clock step per input tick

typedef void (*vcr_notify_func)(int condition);

// One entry. Payload a, b, c: start x, y, layout word; key: the scan code in
// a; mouse: dx, dy, buttons.
struct vcr_event {
    int type;
    uint32_t time;
    uint32_t counter;
    int a, b, c;
};

// Starts recording into the file NAME (created or emptied). Only while idle.
int vcr_record(const char* name);
// Starts playing the file NAME back; stop is a set of VCR_STOP_* (0: only
// the end or the program stops it); notify, when not null, is called with
// the VCR_* ending once the playback is over. Only while idle.
int vcr_play(const char* name, int stop, vcr_notify_func notify);
int vcr_stop(void);
int vcr_status(void);
// One input tick: 0, or 3 when it played a mouse entry back (the caller then
// does not read the real mouse in this tick).
int vcr_update(void);

// Why the last vcr_record, vcr_play or vcr_stop failed, or why the last
// playback ended early; "" when nothing failed.
const char* vcr_error(void);

// The file form of one entry, for the recorder and for tools: decodes the
// entry at the start of `bytes`. Returns its size in bytes (14 or 24), 0
// when `size` ends inside it, or -1 when its type is not 1 to 3.
int vcr_decode_event(const unsigned char* bytes, size_t size, vcr_event* out);
// Encodes an entry into `out` (room for 24 bytes); returns its size.
int vcr_encode_event(const vcr_event* e, unsigned char* out);

// Library side (win_init, win_exit): QV_PLAYBACK=FILE plays a recording
// back from the start (a real key press or button stops it), QV_RECORD=FILE
// records the session; failures are reported on standard error. The exit
// stops what runs, so a recording is complete when the library stops.
void PYX_vcr_start_env(void);
void PYX_vcr_exit(void);
