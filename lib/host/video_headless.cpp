// video_headless: the display backend without a display.
//
// The screen is memory (rows padded past the width, so a blit that ignores
// the pitch shows). Input comes from the script (QV_SCRIPT or
// video_headless_script), one step per poll; the clock is virtual. Message
// boxes take their answers from the script and are written to the
// transcript (QV_TRANSCRIPT).
//
// Decisions:
// - Lines that take no poll (answer, shot, lose, wait 0) run at the start of
//   the next poll, before the step that poll takes; a trailing shot thus
//   shows what the program drew after the last input.
// - A box runs the lines that take no poll standing before it in the script
//   up to the first answer line among them, so "shot" before "answer" shows
//   the screen the box opened over. A box with one button (OK) needs no
//   answer: it takes one only when the next answer is "ok" (queued, or the
//   first answer among those lines), and passes by itself otherwise, also
//   when the script is used up. A yes/no or OK/Cancel box without an
//   answer, or an answer that fits no button of the box, stops the run with
//   an error, so a script never goes on by chance.
// - A box the program draws itself (host_box_answer, asked before each of
//   its polls) takes a due answer by the same rule; without one it is left
//   to the keys and clicks of the script, so it never stops the run for
//   want of an answer line, and an answer line the script reaches while it
//   waits is its answer.
// - The run stops with exit status 3 on such errors and when the program
//   keeps polling after the script is used up.
// - A program started by this one (host_run) takes over the rest of the
//   script. The starter hands down its place: the line of the first action
//   it has not begun (the rest of an action half done stays with it) and the
//   answers it has queued, in QV_SCRIPT_AT ("LINE ANSWER...", "end" for a
//   used-up script), with QV_SCRIPT made absolute. A starter that waits also
//   names a file in QV_SCRIPT_BACK: the started program writes its own place
//   there when it ends, in the same form, and the starter goes on from
//   there. A program that never read the script writes nothing, and the
//   starter goes on where it was. A starter that does not wait keeps its
//   place too: from then on the script drives whichever of the two polls.
#include "lib/host/input_script.h"
#include "lib/host/text.h"
#include "lib/host/video_backend.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

struct headless_state {
    std::vector<uint8_t> screen;
    int width = 0, height = 0, bpp = 0, pitch = 0;
    uint8_t palette[768] = {};
    bool lost = false, restore_fails = false;

    bool script_loaded = false;
    std::string script_file; // absolute; empty when the script is not QV_SCRIPT
    std::string back_file;   // QV_SCRIPT_BACK: where this program's place goes at exit
    std::vector<script_action> script;
    size_t at = 0; // next action
    int sub = 0;   // progress inside the action (type, click, wait)
    int after_end = 0;
    int limit = 20000;
    bool limit_read = false;
    std::deque<int> answers;
    std::vector<uint8_t> held;

    // A program being started (host_run): its place and return file.
    bool handing = false;
    std::string hand_at, hand_back;
    unsigned hand_count = 0;

    int mx = 0, my = 0, last_mx = 0, last_my = 0, buttons = 0;
    int lock_keys = 0;
    uint32_t now = 0;
};

headless_state S;

[[noreturn]] void stop_run(const std::string& why) {
    std::fprintf(stderr, "headless: %s\n", why.c_str());
    video_transcript(("stopped: " + why).c_str());
    std::exit(3);
}

void read_limit() {
    if (S.limit_read) return;
    S.limit_read = true;
    if (const char* e = std::getenv("QV_SCRIPT_LIMIT")) {
        long v = std::strtol(e, nullptr, 10);
        if (v > 0 && v < 1000000000) S.limit = int(v);
    }
}

const char* answer_name(int id) {
    switch (id) {
        case HOST_ID_OK:
            return "ok";
        case HOST_ID_CANCEL:
            return "cancel";
        case HOST_ID_YES:
            return "yes";
        default:
            return "no";
    }
}

// This program's place in the script: the line of the first action not
// begun and the answers queued ("end" when the script is used up).
std::string place_text() {
    size_t at = S.at + (S.sub > 0 ? 1 : 0);
    std::string t = at < S.script.size() ? std::to_string(S.script[at].line) : "end";
    for (int a : S.answers) t += std::string(" ") + answer_name(a);
    return t;
}

// Goes to a place written by place_text (by this program's starter, or by a
// program it started and waited for).
void set_place(const char* text, const char* from) {
    std::vector<std::string> words;
    for (const char* p = text; *p;) {
        while (*p == ' ' || *p == '\n' || *p == '\r') p++;
        const char* b = p;
        while (*p && *p != ' ' && *p != '\n' && *p != '\r') p++;
        if (p > b) words.emplace_back(b, size_t(p - b));
    }
    long line = LONG_MAX;
    bool ok = !words.empty();
    if (ok && words[0] != "end") {
        char* end = nullptr;
        line = std::strtol(words[0].c_str(), &end, 10);
        ok = *end == 0 && line > 0;
    }
    std::deque<int> answers;
    for (size_t i = 1; ok && i < words.size(); i++) {
        int id = words[i] == "ok"       ? HOST_ID_OK
                 : words[i] == "cancel" ? HOST_ID_CANCEL
                 : words[i] == "yes"    ? HOST_ID_YES
                 : words[i] == "no"     ? HOST_ID_NO
                                        : 0;
        ok = id != 0;
        answers.push_back(id);
    }
    if (!ok) stop_run(std::string(from) + " \"" + text + "\" is not a place in the input script");
    size_t at = 0;
    while (at < S.script.size() && S.script[at].line < line) at++;
    S.at = at;
    S.sub = 0;
    S.answers = std::move(answers);
}

void write_back() {
    if (S.back_file.empty()) return;
    int fd = open(S.back_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::string t = place_text() + "\n";
    ssize_t n = write(fd, t.data(), t.size());
    (void)n;
    close(fd);
}

void load_script() {
    if (S.script_loaded) return;
    S.script_loaded = true;
    read_limit();
    // A place handed down by the program that started this one.
    std::string at, back;
    if (const char* e = std::getenv("QV_SCRIPT_AT")) at = e;
    if (const char* e = std::getenv("QV_SCRIPT_BACK")) back = e;
    unsetenv("QV_SCRIPT_AT");
    unsetenv("QV_SCRIPT_BACK");
    const char* path = std::getenv("QV_SCRIPT");
    if (!path || !*path) return;
    FILE* f = std::fopen(path, "rb");
    if (!f) stop_run(std::string("cannot open the input script QV_SCRIPT=") + path);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        text.append(buf, n);
        if (text.size() > SCRIPT_MAX_BYTES) break;
    }
    std::fclose(f);
    char err[160];
    if (input_script_parse(text.data(), text.size(), &S.script, err, sizeof err) != 0)
        stop_run(std::string("input script ") + path + ": " + err);
    char* full = realpath(path, nullptr);
    S.script_file = full ? full : path;
    std::free(full);
    if (!at.empty()) set_place(at.c_str(), "QV_SCRIPT_AT");
    if (!back.empty()) {
        S.back_file = back;
        std::atexit(write_back);
    }
}

int clampi(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

void set_pointer(int x, int y) {
    S.mx = S.width ? clampi(x, 0, S.width - 1) : x;
    S.my = S.height ? clampi(y, 0, S.height - 1) : y;
}

void press(uint8_t code) {
    if (code == 0x45) S.lock_keys ^= 1;
    if (code == 0x3A) S.lock_keys ^= 2;
    if (code == 0x46) S.lock_keys ^= 4;
    video_post_key(code, 1);
}

void run_instant(const script_action& a) {
    switch (a.op) {
        case SCRIPT_ANSWER:
            S.answers.push_back(a.n);
            break;
        case SCRIPT_SHOT:
            if (video_headless_shot(a.text.c_str()) != 0)
                std::fprintf(stderr, "headless: line %d: cannot write the shot %s\n", a.line,
                             a.text.c_str());
            break;
        case SCRIPT_LOSE:
            S.lost = true;
            break;
        default:
            break;
    }
}

bool instant(const script_action& a) {
    return a.op == SCRIPT_ANSWER || a.op == SCRIPT_SHOT || a.op == SCRIPT_LOSE ||
           (a.op == SCRIPT_WAIT && a.n == 0);
}

// One step of the current action; advances S.at when the action is done.
void step(const script_action& a) {
    bool done = true;
    switch (a.op) {
        case SCRIPT_KEY:
            for (uint8_t c : a.keys) press(c);
            for (size_t i = a.keys.size(); i-- > 0;) video_post_key(a.keys[i], 0);
            break;
        case SCRIPT_DOWN:
            for (uint8_t c : a.keys) {
                press(c);
                if (std::find(S.held.begin(), S.held.end(), c) == S.held.end()) S.held.push_back(c);
            }
            break;
        case SCRIPT_UP:
            for (size_t i = a.keys.size(); i-- > 0;) {
                video_post_key(a.keys[i], 0);
                S.held.erase(std::remove(S.held.begin(), S.held.end(), a.keys[i]), S.held.end());
            }
            break;
        case SCRIPT_TYPE:
            if (size_t(S.sub) < a.text.size()) {
                uint8_t code = 0;
                int shift = 0;
                input_script_char((unsigned char)a.text[size_t(S.sub)], &code, &shift);
                if (shift) video_post_key(0x2A, 1);
                video_post_key(code, 1);
                video_post_key(code, 0);
                if (shift) video_post_key(0x2A, 0);
                S.sub++;
            }
            done = size_t(S.sub) >= a.text.size();
            break;
        case SCRIPT_MOVE:
            set_pointer(a.x, a.y);
            break;
        case SCRIPT_CLICK:
            if (S.sub == 0) {
                set_pointer(a.x, a.y);
                S.buttons |= 1 << a.n;
                S.sub = 1;
                done = false;
            } else {
                S.buttons &= ~(1 << a.n);
            }
            break;
        case SCRIPT_PRESS:
            set_pointer(a.x, a.y);
            S.buttons |= 1 << a.n;
            break;
        case SCRIPT_LIFT:
            set_pointer(a.x, a.y);
            S.buttons &= ~(1 << a.n);
            break;
        case SCRIPT_WAIT:
            S.sub++;
            done = S.sub >= a.n;
            break;
        case SCRIPT_BLUR:
            video_set_active(0);
            break;
        case SCRIPT_FOCUS:
            video_set_active(1);
            break;
        case SCRIPT_CLOSE:
            video_post_msg(VIDEO_MSG_QUIT, 0);
            break;
        default:
            break;
    }
    if (done) {
        S.at++;
        S.sub = 0;
    }
}

void pump() {
    S.now += VIDEO_HEADLESS_TICK_MS;
    load_script();
    while (S.at < S.script.size() && instant(S.script[S.at])) run_instant(S.script[S.at++]);
    if (S.at >= S.script.size()) {
        if (++S.after_end > S.limit)
            stop_run("the input script is used up and the program kept polling for " +
                     std::to_string(S.limit) + " polls");
        return;
    }
    step(S.script[S.at]);
}

int set_mode(int w, int h, int bpp) {
    int bytes = bpp / 8;
    S.width = w;
    S.height = h;
    S.bpp = bpp;
    S.pitch = w * bytes + 32;
    S.screen.assign(size_t(S.pitch) * size_t(h), 0);
    S.lost = S.restore_fails = false;
    set_pointer(w / 2, h / 2);
    S.last_mx = S.mx;
    S.last_my = S.my;
    return VIDEO_OK;
}

void reset_mode() {
    S.screen.clear();
    S.screen.shrink_to_fit();
    S.width = S.height = S.bpp = S.pitch = 0;
}

int lock(video_surface* out) {
    if (S.lost) return VIDEO_ELOST;
    if (out) *out = {S.screen.data(), S.pitch, S.width, S.height, S.bpp};
    return VIDEO_OK;
}
void unlock() {}

int restore() {
    if (S.restore_fails) {
        S.restore_fails = false;
        return VIDEO_EFAIL;
    }
    if (S.lost) std::fill(S.screen.begin(), S.screen.end(), 0); // a lost surface loses its pixels
    S.lost = false;
    return VIDEO_OK;
}

int set_palette(int first, int count, const uint8_t* rgb) {
    std::memcpy(S.palette + first * 3, rgb, size_t(count) * 3);
    return VIDEO_OK;
}
int get_palette(int first, int count, uint8_t* rgb) {
    std::memcpy(rgb, S.palette + first * 3, size_t(count) * 3);
    return VIDEO_OK;
}
void set_title(const char*) {}
int set_icon(int, int, const uint32_t*) {
    return VIDEO_OK;
}

int mouse_read(int* dx, int* dy, int* buttons) {
    *dx = S.mx - S.last_mx;
    *dy = S.my - S.last_my;
    S.last_mx = S.mx;
    S.last_my = S.my;
    *buttons = S.buttons;
    return VIDEO_OK;
}
void mouse_position(int* x, int* y) {
    *x = S.mx;
    *y = S.my;
}
void mouse_warp(int x, int y) {
    set_pointer(x, y);
    S.last_mx = S.mx;
    S.last_my = S.my;
}
int lock_keys() {
    return S.lock_keys;
}
uint32_t time_ms() {
    return S.now;
}
void sleep_ms(uint32_t ms) {
    S.now += ms ? ms : 1;
}

// The answer due for a box of this kind: the first one queued, else the
// first answer line among the lines that take no poll standing before the
// box, which run now (see Decisions); 0 when none is due. A box with one
// button takes only "ok".
int due_answer(int kind) {
    load_script();
    if (S.answers.empty()) {
        size_t end = S.at;
        while (end < S.script.size() && instant(S.script[end]) && S.script[end].op != SCRIPT_ANSWER)
            end++;
        if (end < S.script.size() && S.script[end].op == SCRIPT_ANSWER &&
            (kind != HOST_MB_OK || S.script[end].n == HOST_ID_OK))
            while (S.at <= end) run_instant(S.script[S.at++]);
    }
    if (S.answers.empty() || (kind == HOST_MB_OK && S.answers.front() != HOST_ID_OK)) return 0;
    int answer = S.answers.front();
    S.answers.pop_front();
    return answer;
}

// Stops the run when the answer fits no button of the box.
void check_fits(int kind, int answer, const char* caption) {
    bool fits = (kind == HOST_MB_OK && answer == HOST_ID_OK) ||
                (kind == HOST_MB_OKCANCEL && (answer == HOST_ID_OK || answer == HOST_ID_CANCEL)) ||
                (kind == HOST_MB_YESNO && (answer == HOST_ID_YES || answer == HOST_ID_NO));
    if (!fits)
        stop_run(std::string("the answer ") + answer_name(answer) + " fits no button of the box " +
                 host_text_quoted(caption));
}

int msgbox(const char* caption, const char* text, int flags) {
    int kind = flags & 0x0F;
    int answer = due_answer(kind);
    if (answer == 0 && kind == HOST_MB_OK) {
        answer = HOST_ID_OK; // one button: no answer needed, none taken
    } else if (answer == 0) {
        stop_run("the message box " + host_text_quoted(caption) + " " + host_text_quoted(text) +
                 " needs an answer line in the script");
    }
    check_fits(kind, answer, caption);
    video_headless_box_line(caption, text, answer);
    return answer;
}

int play(const void* wav, size_t size) {
    sound_pcm pcm{};
    if (sound_decode(wav, size, &pcm) != 0) return VIDEO_EFAIL;
    char line[128];
    std::snprintf(line, sizeof line, "sound %d Hz %d channels %d bits %u bytes", pcm.freq,
                  pcm.channels, pcm.bits, pcm.size);
    sound_free(&pcm);
    video_transcript(line);
    return VIDEO_OK;
}
void stop_sound() {}

} // namespace

const video_backend video_headless_backend = {
    "headless",  set_mode,  reset_mode, lock,       unlock,         restore,    set_palette,
    get_palette, set_title, pump,       mouse_read, mouse_position, mouse_warp, lock_keys,
    time_ms,     sleep_ms,  msgbox,     play,       stop_sound,     set_icon,
};

int video_headless_screen(video_surface* out) {
    if (video_current() != &video_headless_backend || S.screen.empty()) return VIDEO_EFAIL;
    if (out) *out = {S.screen.data(), S.pitch, S.width, S.height, S.bpp};
    return VIDEO_OK;
}

int video_headless_script(const char* text, char* err, size_t errsize) {
    S.script_loaded = true;
    S.script_file.clear(); // not a file: nothing to hand down
    read_limit();
    S.at = 0;
    S.sub = 0;
    S.after_end = 0;
    S.answers.clear();
    S.held.clear();
    if (input_script_parse(text, text ? std::strlen(text) : 0, &S.script, err, errsize) != 0) {
        S.script.clear();
        return VIDEO_EFAIL;
    }
    return VIDEO_OK;
}

int video_headless_box_answer(const char* caption, int flags) {
    int answer = due_answer(flags & 0x0F);
    if (answer != 0) check_fits(flags & 0x0F, answer, caption);
    return answer;
}

void video_headless_box_line(const char* caption, const char* text, int answer) {
    std::string line = "box " + host_text_quoted(caption) + " " + host_text_quoted(text) + " -> " +
                       answer_name(answer);
    video_transcript(line.c_str());
}

void video_headless_set_limit(int polls) {
    S.limit_read = true;
    S.limit = polls > 0 ? polls : 1;
    S.after_end = 0;
}

void video_headless_set_time(uint32_t ms) {
    S.now = ms;
}

void video_headless_lose_surface(int restore_fails) {
    S.lost = true;
    S.restore_fails = restore_fails != 0;
}

// ---- programs started under the script ------------------------------------

void video_script_hand_down(int wait, std::vector<std::string>& env) {
    S.handing = false;
    if (video_current() != &video_headless_backend) return;
    // A starter that never read the script has no place to hand down: the
    // program reads it from its first line, as QV_SCRIPT tells it.
    if (!S.script_loaded || S.script_file.empty()) return;
    S.hand_at = place_text();
    S.hand_back.clear();
    if (wait) {
        std::string dir = host_runtime_folder();
        if (!dir.empty()) {
            S.hand_back =
                dir + "/script-" + std::to_string(getpid()) + "-" + std::to_string(++S.hand_count);
            unlink(S.hand_back.c_str());
        }
    }
    S.handing = true;
    env.push_back("QV_SCRIPT=" + S.script_file);
    env.push_back("QV_SCRIPT_AT=" + S.hand_at);
    env.push_back(S.hand_back.empty() ? std::string("QV_SCRIPT_BACK")
                                      : "QV_SCRIPT_BACK=" + S.hand_back);
}

void video_script_take_back(void) {
    if (!S.handing) return;
    S.handing = false;
    if (S.hand_back.empty()) return;
    char buf[4096];
    ssize_t n = -1;
    int fd = open(S.hand_back.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        n = read(fd, buf, sizeof buf - 1);
        close(fd);
    }
    unlink(S.hand_back.c_str());
    if (n <= 0) return; // the program never read the script: the place stays
    buf[n] = 0;
    set_place(buf, "QV_SCRIPT_BACK");
}

int video_headless_shot(const char* path) {
    if (S.screen.empty() || !path || !*path) return VIDEO_EFAIL;
    FILE* f = std::fopen(path, "wb");
    if (!f) return VIDEO_EFAIL;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return VIDEO_EFAIL;
    }
    std::vector<uint8_t> row(size_t(S.width) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return VIDEO_EFAIL;
    }
    png_init_io(png, f);
    // Tests take a shot after most steps, so speed counts more than size:
    // deflate's fastest level and no row filter (a 640x480 menu screen in
    // about a fifth of the time of the defaults, the file a quarter larger).
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    if (S.bpp == 8) {
        png_set_IHDR(png, info, png_uint_32(S.width), png_uint_32(S.height), 8,
                     PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_color pal[256];
        for (int i = 0; i < 256; i++)
            pal[i] = {S.palette[i * 3], S.palette[i * 3 + 1], S.palette[i * 3 + 2]};
        png_set_PLTE(png, info, pal, 256);
    } else {
        png_set_IHDR(png, info, png_uint_32(S.width), png_uint_32(S.height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    }
    png_write_info(png, info);
    for (int y = 0; y < S.height; y++) {
        const uint8_t* src = S.screen.data() + size_t(y) * size_t(S.pitch);
        if (S.bpp == 8) {
            png_write_row(png, src);
            continue;
        }
        for (int x = 0; x < S.width; x++) {
            uint8_t* d = row.data() + x * 3;
            if (S.bpp == 16) {
                uint16_t p;
                std::memcpy(&p, src + x * 2, 2);
                d[0] = uint8_t((p >> 11 & 31) * 255 / 31);
                d[1] = uint8_t((p >> 5 & 63) * 255 / 63);
                d[2] = uint8_t((p & 31) * 255 / 31);
            } else {
                d[0] = src[x * 4 + 2];
                d[1] = src[x * 4 + 1];
                d[2] = src[x * 4];
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0 ? VIDEO_OK : VIDEO_EFAIL;
}
