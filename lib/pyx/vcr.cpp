// vcr: input recording and playback (see vcr.h).
//
// Index
//   state ................ the buffer, the file, counters, the clock
//   file form ............ vcr_encode_event, vcr_decode_event, reading and checking
//   clock and hooks ...... the recorder's clock, hooks on and off
//   recording ............ vcr_record, the key and mouse hooks, writing out
//   playback ............. vcr_play, the start entry, loading, pacing
//   the tick and stop .... vcr_update, vcr_stop, the exit handler
//   environment .......... PYX_vcr_start_env, PYX_vcr_exit
//
// Decisions:
// - The file is a plain file named as given (opened with the C library, as
//   the screen dump is): the installer's archive has no patch folder, so
//   the archive streams could not create one.
// - A file is read through once and checked in full before playback starts,
//   and refused with a message naming the file, the entry and its byte
//   offset when it is cut off inside an entry, has an unknown type, lacks
//   its start entry or has a second one, goes back in ticks or in time, or
//   holds a value the recorder never writes (a scan code above 255, buttons
//   beyond bits 0 and 1, a movement beyond 16 bits, an unknown layout). The
//   blocks are checked again as they are loaded, so a file changed during
//   the playback ends it at the last good entry instead of playing on.
// - Entries carry the number of the input tick they belong to: the scan
//   codes pumped just before a tick's vcr_update belong to that tick, and so
//   does the mouse sample read just after it. Playback plays a tick's
//   entries in its own vcr_update, scan codes before the clock step and the
//   mouse after it, so the keyboard, the mouse and the clock stand in every
//   tick as they stood when the session was recorded.
// - The start entry is applied by vcr_play itself, so the first tick after
//   vcr_play plays the first recorded tick, and stop conditions hold from
//   the start. It keeps a hidden cursor hidden. Its layout word carries the
//   lock keys' states in bits 8 to 10, restored with the layout at the end.
// - The recorder's clock steps VCR_TICK_MS in every tick (and by what
//   block_for_tocks sleeps). Recording waits in vcr_update whenever that
//   clock runs ahead of the host's, at most 100 ms at a time. When recording
//   or playback stops, the library's clock goes on from the recorder's
//   (the host clock plus the difference), so it never jumps.
// - Pacing a playback to the recorded times uses the host's clock (real
//   time in a window, the virtual clock headless), computed in 64 bits; a
//   tick never waits more than one second, whatever a file's times say.
// - Scan codes are written out like the mouse samples when the buffer is
//   full, instead of being dropped. A failed write-out goes back to where
//   it started in the file and keeps every entry for the next try; entries
//   that find no room are counted, and vcr_stop then returns 0 and says how
//   many were lost.
// - A playback ended by vcr_stop (or by the library stopping) reports
//   VCR_PROGRAM_STOPPED, not "ran to its end". A playback still running at
//   process exit is closed without calling its notify routine.
// - After a playback the host pointer is moved to the cursor's hot spot, so
//   the real mouse takes over where the recording left the cursor.
#include "lib/pyx/vcr.h"

#include "lib/host/host.h"
#include "lib/host/video.h"
#include "lib/pyx/debug.h"
#include "lib/pyx/input.h"
#include "lib/pyx/kb.h"
#include "lib/pyx/memory.h"
#include "lib/pyx/mouse.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static_assert(sizeof(vcr_event) == 24, "an entry is 24 bytes in memory");
// A session recorded headless sees the same time steps with and without the
// recorder.
static_assert(VCR_TICK_MS == VIDEO_HEADLESS_TICK_MS);

// ---- state --------------------------------------------------------------

namespace {

constexpr int FULL = VCR_BUFFER_ENTRIES - 1; // written out at this many entries
constexpr uint32_t MAX_PACE_WAIT = 1000;     // ms a playback tick may wait
constexpr uint32_t MAX_RECORD_WAIT = 100;    // ms a recording tick may wait
constexpr uint32_t RESYNC_MS = 5;

int vcr_state = VCR_IDLE;
vcr_event* vcr_buffer = nullptr;
int vcr_buffer_index = 0; // next entry to fill or to play
int vcr_buffer_end = 0;   // entries loaded (playback)
FILE* vcr_file = nullptr;
char vcr_name[260] = "";

uint32_t vcr_start_time = 0; // host clock: the pacing reference of a playback
uint32_t vcr_time = 0;       // recorder's clock: ms since the start, as of the last tick
uint32_t vcr_counter = 0;    // ticks since the start
int vcr_terminate_flags = 0;
vcr_notify_func vcr_notify_callback = nullptr;
int vcr_old_layout = 0;
uint8_t vcr_old_locks = 0;
vcr_event vcr_last_play_event{};
bool vcr_registered_atexit = false;
bool vcr_env_started = false;

// Recording health.
unsigned vcr_lost = 0;   // entries that found no room
bool vcr_broken = false; // a failed write could not be taken back

// The recorder's clock.
uint32_t clock_now = 0, clock_start = 0;
uint32_t clock_offset = 0; // added to the host clock while idle
uint32_t record_host_start = 0;

char vcr_message[512] = "";

int fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
int fail(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(vcr_message, sizeof vcr_message, format, ap);
    va_end(ap);
    debug_printf("vcr: %s", vcr_message);
    return 0;
}

uint32_t host_elapsed(uint32_t start) {
    return elapsed_tocks(host_time_ms(), start);
}

// ---- file form ----------------------------------------------------------

void put32(unsigned char* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

uint32_t get32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

int entry_size(int type) {
    return type == VCR_KEY ? 14 : 24;
}

} // namespace

int vcr_encode_event(const vcr_event* e, unsigned char* out) {
    put32(out, uint32_t(e->type));
    put32(out + 4, e->time);
    put32(out + 8, e->counter);
    if (e->type == VCR_KEY) {
        out[12] = uint8_t(e->a >> 8);
        out[13] = uint8_t(e->a);
        return 14;
    }
    put32(out + 12, uint32_t(e->a));
    put32(out + 16, uint32_t(e->b));
    put32(out + 20, uint32_t(e->c));
    return 24;
}

int vcr_decode_event(const unsigned char* bytes, size_t size, vcr_event* out) {
    if (!bytes || size < 4) return 0;
    int type = int(get32(bytes));
    if (type < VCR_START || type > VCR_MOUSE) return -1;
    size_t n = size_t(entry_size(type));
    if (size < n) return 0;
    vcr_event e{};
    e.type = type;
    e.time = get32(bytes + 4);
    e.counter = get32(bytes + 8);
    if (type == VCR_KEY) {
        e.a = bytes[12] << 8 | bytes[13];
    } else {
        e.a = int32_t(get32(bytes + 12));
        e.b = int32_t(get32(bytes + 16));
        e.c = int32_t(get32(bytes + 20));
    }
    if (out) *out = e;
    return int(n);
}

namespace {

// Reads entries one by one and checks each against the one before it.
struct reader {
    FILE* f = nullptr;
    long offset = 0; // of the next entry
    uint32_t index = 0;
    vcr_event last{};
    bool dead = false; // a read failed: nothing more is read
};

// Why an entry cannot stand where it stands, or null.
const char* misfit(const vcr_event& e, const reader& r) {
    if (r.index == 0)
        return e.type == VCR_START && e.time == 0 && e.counter == 0
                   ? nullptr
                   : "is not the start entry every recording begins with";
    if (e.type == VCR_START) return "is a second start entry";
    if (e.counter < r.last.counter) return "goes back in ticks";
    if (e.time < r.last.time) return "goes back in time";
    switch (e.type) {
        case VCR_KEY:
            return e.a > 0xFF ? "holds a scan code above 255" : nullptr;
        case VCR_MOUSE:
            if (e.c & ~3) return "holds unknown mouse buttons";
            if (e.a < -32768 || e.a > 32767 || e.b < -32768 || e.b > 32767)
                return "holds a movement beyond 16 bits";
            return nullptr;
        default:
            return nullptr;
    }
}

// The start entry's own check (it is read before the index moves on).
const char* start_misfit(const vcr_event& e) {
    if ((e.c & 0xFF) > KB_LAYOUT_SPANISH || (e.c & ~0x7FF)) return "holds an unknown layout";
    return nullptr;
}

// The next entry: 1, 0 at the clean end of the file, -1 with the message
// set. A reader that failed once fails from then on.
int read_entry(reader& r, vcr_event* out) {
    if (r.dead) return -1;
    r.dead = true;
    unsigned char b[24];
    size_t got = std::fread(b, 1, 12, r.f);
    if (std::ferror(r.f)) {
        fail("cannot read the recording %s: %s", vcr_name, std::strerror(errno));
        return -1;
    }
    if (got == 0) {
        r.dead = false;
        return 0;
    }
    int type = got >= 4 ? int(get32(b)) : VCR_START;
    if (type < VCR_START || type > VCR_MOUSE) {
        fail("the recording %s is damaged: entry %u (byte %ld) has the unknown type %d", vcr_name,
             r.index, r.offset, type);
        return -1;
    }
    size_t want = size_t(entry_size(type));
    if (got == 12) got += std::fread(b + 12, 1, want - 12, r.f);
    if (got < want) {
        fail("the recording %s is cut off inside entry %u (byte %ld)", vcr_name, r.index, r.offset);
        return -1;
    }
    vcr_event e;
    vcr_decode_event(b, want, &e);
    const char* why = misfit(e, r);
    if (!why && e.type == VCR_START) why = start_misfit(e);
    if (why) {
        if (r.index == 0)
            fail("%s is not a recording: its first entry %s", vcr_name, why);
        else
            fail("the recording %s is damaged: entry %u (byte %ld) %s", vcr_name, r.index, r.offset,
                 why);
        return -1;
    }
    r.dead = false;
    r.last = e;
    r.index++;
    r.offset += long(want);
    *out = e;
    return 1;
}

reader play_reader;

// ---- clock and hooks ----------------------------------------------------

uint32_t recorder_clock(uint32_t slept) {
    if (vcr_state == VCR_IDLE) return host_time_ms() + clock_offset;
    clock_now += slept;
    return clock_now;
}

void start_clock() {
    clock_now = clock_start = get_time();
    PYX_hook_vcr_clock = recorder_clock;
}

void record_key(int code);
void record_mouse(int dx, int dy, int buttons);
int playback_flags();
void user_stop(int condition);

void hooks(int state) {
    PYX_hook_vcr_update = state == VCR_IDLE ? nullptr : vcr_update;
    PYX_hook_vcr_record_key = state == VCR_RECORDING ? record_key : nullptr;
    PYX_hook_vcr_record_mouse = state == VCR_RECORDING ? record_mouse : nullptr;
    PYX_hook_vcr_playback = state == VCR_PLAYING ? playback_flags : nullptr;
    PYX_hook_vcr_stop = state == VCR_PLAYING ? user_stop : nullptr;
}

bool mouse_can_report() {
    return mouse_query_exist() && !mouse_hidden() && !mouse_is_disabled();
}

// Lets the buttons come up: the host is pumped and the mouse read until no
// button is down (or the mouse cannot say).
void wait_for_buttons() {
    while (mouse_get_buttons() && mouse_can_report()) {
        PYX95_process_message();
        mouse_info();
        if (mouse_get_buttons()) host_sleep_ms(1);
    }
}

void release_buffer() {
    mem_free(vcr_buffer);
    vcr_buffer = nullptr;
    vcr_buffer_index = vcr_buffer_end = 0;
}

bool take_buffer() {
    vcr_buffer = static_cast<vcr_event*>(mem_malloc(sizeof(vcr_event) * VCR_BUFFER_ENTRIES));
    vcr_buffer_index = vcr_buffer_end = 0;
    return vcr_buffer != nullptr;
}

// ---- recording ----------------------------------------------------------

bool write_bytes(const unsigned char* p, size_t n) {
    return std::fwrite(p, 1, n, vcr_file) == n;
}

// Writes the buffer out: 1 when every entry went, 0 when none left it.
int vcr_dump_buffer() {
    if (!vcr_file || vcr_broken) return 0;
    long at = std::ftell(vcr_file);
    unsigned char chunk[4096];
    size_t used = 0;
    bool ok = true;
    for (int i = 0; ok && i < vcr_buffer_index; i++) {
        used += size_t(vcr_encode_event(&vcr_buffer[i], chunk + used));
        if (used + 24 > sizeof chunk) {
            ok = write_bytes(chunk, used);
            used = 0;
        }
    }
    if (ok && used) ok = write_bytes(chunk, used);
    if (!ok) {
        int err = errno;
        std::clearerr(vcr_file);
        if (at < 0 || std::fseek(vcr_file, at, SEEK_SET) != 0) vcr_broken = true;
        return fail("cannot write the recording %s: %s", vcr_name, std::strerror(err));
    }
    vcr_buffer_index = 0;
    return 1;
}

void append(const vcr_event& e) {
    if (vcr_buffer_index >= FULL) vcr_dump_buffer();
    if (vcr_buffer_index >= FULL) {
        vcr_lost++;
        return;
    }
    vcr_buffer[vcr_buffer_index++] = e;
}

// A scan code pumped before a tick's vcr_update belongs to that tick.
void record_key(int code) {
    if (vcr_state == VCR_RECORDING) append({VCR_KEY, vcr_time, vcr_counter + 1, code & 0xFF, 0, 0});
}

// A mouse sample read after a tick's vcr_update belongs to that tick.
void record_mouse(int dx, int dy, int buttons) {
    if (vcr_state == VCR_RECORDING) append({VCR_MOUSE, vcr_time, vcr_counter, dx, dy, buttons});
}

void stop_at_exit() {
    if (vcr_state == VCR_PLAYING) vcr_notify_callback = nullptr;
    if (vcr_state != VCR_IDLE) vcr_stop();
}

} // namespace

int vcr_record(const char* name) {
    vcr_message[0] = 0;
    if (vcr_state != VCR_IDLE || vcr_buffer)
        return fail("cannot record: a recording or a playback is running");
    if (!name || !*name) return fail("cannot record: no file named");
    std::snprintf(vcr_name, sizeof vcr_name, "%s", name);
    if (!take_buffer()) return fail("cannot record %s: out of memory", vcr_name);
    vcr_file = std::fopen(name, "wb");
    if (!vcr_file) {
        int err = errno;
        release_buffer();
        return fail("cannot create the recording %s: %s", vcr_name, std::strerror(err));
    }
    // Unbuffered, so a failed write-out is seen at once and can be taken back.
    std::setvbuf(vcr_file, nullptr, _IONBF, 0);
    if (!vcr_registered_atexit) vcr_registered_atexit = std::atexit(stop_at_exit) == 0;
    vcr_lost = 0;
    vcr_broken = false;
    vcr_event& start = vcr_buffer[0];
    start = {VCR_START, 0, 0, 0, 0, (kb_get_layout() & 0xFF) | (kb_lock_flags & 7) << 8};
    wait_for_buttons();
    mouse_get_position(&start.a, &start.b);
    vcr_buffer_index = 1;
    vcr_counter = 0;
    vcr_time = 0;
    record_host_start = host_time_ms();
    start_clock();
    kb_clear();
    vcr_state = VCR_RECORDING;
    hooks(vcr_state);
    return 1;
}

// ---- playback -----------------------------------------------------------

namespace {

// Loads the next block: the number of entries loaded (0 at the end of the
// file), or -1 when the file no longer reads as it did.
int vcr_load_buffer() {
    vcr_buffer_index = vcr_buffer_end = 0;
    while (vcr_buffer_end < VCR_BUFFER_ENTRIES) {
        int rc = read_entry(play_reader, &vcr_buffer[vcr_buffer_end]);
        if (rc < 0) return -1;
        if (rc == 0) break;
        vcr_buffer_end++;
    }
    return vcr_buffer_end;
}

int playback_flags() {
    return vcr_state == VCR_PLAYING ? vcr_terminate_flags : -1;
}

void stop_with(int condition);

void user_stop(int condition) {
    if (vcr_state == VCR_PLAYING) stop_with(condition);
}

void apply_start(const vcr_event& e) {
    vcr_old_layout = kb_get_layout();
    vcr_old_locks = kb_lock_flags;
    kb_set_layout(e.c & 0xFF);
    kb_lock_flags = uint8_t((e.c >> 8) & 7);
    bool shown = !mouse_hidden();
    if (shown) mouse_hide();
    mouse_set_position(e.a, e.b);
    if (shown) mouse_show();
    kb_clear();
}

// Waits until the host clock reaches the time this tick had when it was
// recorded: the ticks between two entries are spread evenly over the time
// between them, the last of them at the later entry's own time.
void pace() {
    const vcr_event& e = vcr_buffer[vcr_buffer_index];
    const vcr_event& last = vcr_last_play_event;
    if (!(last.counter < e.counter && last.time < e.time)) return;
    uint64_t target = last.time + uint64_t(e.time - last.time) * (vcr_counter - last.counter) /
                                      (e.counter - last.counter);
    uint32_t waited = 0;
    for (;;) {
        uint32_t now = host_elapsed(vcr_start_time);
        if (now >= target || waited >= MAX_PACE_WAIT) break;
        uint32_t d = uint32_t(target - now);
        if (d > MAX_PACE_WAIT - waited) d = MAX_PACE_WAIT - waited;
        host_sleep_ms(d);
        waited += d;
    }
}

// Keeps the pacing reference within a few ms of the entry being played.
void resync(const vcr_event& e) {
    uint32_t now = host_elapsed(vcr_start_time);
    if (now > e.time + RESYNC_MS || now < e.time - RESYNC_MS) vcr_start_time += now - e.time;
}

} // namespace

int vcr_play(const char* name, int stop, vcr_notify_func notify) {
    vcr_message[0] = 0;
    if (vcr_state != VCR_IDLE || vcr_buffer)
        return fail("cannot play: a recording or a playback is running");
    if (!name || !*name) return fail("cannot play: no file named");
    std::snprintf(vcr_name, sizeof vcr_name, "%s", name);
    FILE* f = std::fopen(name, "rb");
    if (!f) return fail("cannot open the recording %s: %s", vcr_name, std::strerror(errno));
    // The whole file is checked before anything plays.
    play_reader = reader{};
    play_reader.f = f;
    vcr_event e;
    int rc;
    while ((rc = read_entry(play_reader, &e)) == 1) {
    }
    if (rc < 0 || play_reader.index == 0) {
        std::fclose(f);
        return rc < 0 ? 0 : fail("the recording %s is empty", vcr_name);
    }
    std::rewind(f);
    play_reader = reader{};
    play_reader.f = f;
    if (!take_buffer()) {
        std::fclose(f);
        return fail("cannot play %s: out of memory", vcr_name);
    }
    if (vcr_load_buffer() <= 0) {
        std::fclose(f);
        release_buffer();
        if (!vcr_message[0]) fail("the recording %s could not be read again", vcr_name);
        return 0;
    }
    vcr_file = f;
    wait_for_buttons();
    kb_clear();
    apply_start(vcr_buffer[0]);
    vcr_last_play_event = vcr_buffer[0];
    vcr_buffer_index = 1;
    vcr_terminate_flags = stop & (VCR_STOP_KEY | VCR_STOP_MOVE | VCR_STOP_BUTTON);
    vcr_notify_callback = notify;
    vcr_counter = 0;
    vcr_time = 0;
    vcr_start_time = host_time_ms();
    start_clock();
    vcr_state = VCR_PLAYING;
    hooks(vcr_state);
    return 1;
}

// ---- the tick and stop --------------------------------------------------

int vcr_update(void) {
    if (vcr_state == VCR_RECORDING) {
        vcr_counter++;
        clock_now += VCR_TICK_MS;
        vcr_time = clock_now - clock_start;
        if (vcr_buffer_index >= FULL) vcr_dump_buffer();
        // The recorder's clock never runs ahead of real time.
        uint32_t real = host_elapsed(record_host_start);
        if (vcr_time > real)
            host_sleep_ms(vcr_time - real < MAX_RECORD_WAIT ? vcr_time - real : MAX_RECORD_WAIT);
        return 0;
    }
    if (vcr_state != VCR_PLAYING) return 0;
    if (vcr_buffer_index >= vcr_buffer_end && vcr_load_buffer() <= 0) {
        stop_with(VCR_ENDED);
        return 0;
    }
    vcr_counter++;
    pace();
    int result = 0;
    bool stepped = false;
    while (vcr_state == VCR_PLAYING && vcr_buffer_index < vcr_buffer_end &&
           vcr_buffer[vcr_buffer_index].counter <= vcr_counter) {
        const vcr_event e = vcr_buffer[vcr_buffer_index];
        resync(e);
        if (e.type == VCR_MOUSE && !stepped) {
            clock_now += VCR_TICK_MS; // the mouse is read after the tick's clock step
            stepped = true;
        }
        if (e.type == VCR_KEY) kb_simulate_key(e.a);
        if (e.type == VCR_MOUSE) {
            mouse_simulate_input(e.a, e.b, e.c);
            result = 3;
        }
        vcr_last_play_event = e;
        // A tick's entries may run past the end of a block.
        if (++vcr_buffer_index >= vcr_buffer_end && vcr_load_buffer() < 0) break;
    }
    if (!stepped) clock_now += VCR_TICK_MS;
    vcr_time = clock_now - clock_start;
    return result;
}

namespace {

void stop_with(int condition) {
    if (vcr_state == VCR_IDLE) return;
    vcr_state = VCR_IDLE;
    hooks(VCR_IDLE);
    clock_offset = clock_now - host_time_ms();
    if (vcr_file) std::fclose(vcr_file);
    vcr_file = nullptr;
    release_buffer();
    kb_set_layout(vcr_old_layout);
    kb_lock_flags = vcr_old_locks;
    int x, y;
    mouse_get_position(&x, &y);
    mouse_set_position(x, y);
    kb_clear();
    vcr_notify_func notify = vcr_notify_callback;
    vcr_notify_callback = nullptr;
    if (notify) notify(condition);
}

} // namespace

int vcr_stop(void) {
    int result = 1;
    if (vcr_state == VCR_PLAYING) {
        stop_with(VCR_PROGRAM_STOPPED);
        return 1;
    }
    if (vcr_state == VCR_RECORDING) {
        vcr_state = VCR_IDLE;
        hooks(VCR_IDLE);
        clock_offset = clock_now - host_time_ms();
        if (!vcr_dump_buffer()) result = 0;
        if (std::fclose(vcr_file) != 0 && result)
            result = fail("cannot write the recording %s: %s", vcr_name, std::strerror(errno));
        vcr_file = nullptr;
        if (vcr_buffer_index > 0) vcr_lost += unsigned(vcr_buffer_index);
        release_buffer();
        if (vcr_lost)
            result = fail("the recording %s is incomplete: %u entries could not be written",
                          vcr_name, vcr_lost);
    }
    kb_clear();
    return result;
}

int vcr_status(void) {
    return vcr_state;
}

const char* vcr_error(void) {
    return vcr_message;
}

// ---- environment ----------------------------------------------------------

namespace {

const char* program_name() {
    static char path[512];
    if (host_self_path(path, sizeof path) != 0 || !*path) return "pyx";
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // namespace

void PYX_vcr_start_env(void) {
    const char* rec = std::getenv("QV_RECORD");
    const char* play = std::getenv("QV_PLAYBACK");
    if (play && *play) {
        if (rec && *rec)
            std::fprintf(stderr, "%s: QV_RECORD and QV_PLAYBACK are both set; playing back\n",
                         program_name());
        vcr_env_started = vcr_play(play, VCR_STOP_KEY | VCR_STOP_BUTTON, nullptr) == 1;
        if (!vcr_env_started) std::fprintf(stderr, "%s: %s\n", program_name(), vcr_error());
    } else if (rec && *rec) {
        vcr_env_started = vcr_record(rec) == 1;
        if (!vcr_env_started) std::fprintf(stderr, "%s: %s\n", program_name(), vcr_error());
    }
}

void PYX_vcr_exit(void) {
    if (vcr_state == VCR_IDLE) return;
    if (!vcr_stop() && vcr_env_started)
        std::fprintf(stderr, "%s: %s\n", program_name(), vcr_error());
    vcr_env_started = false;
}
