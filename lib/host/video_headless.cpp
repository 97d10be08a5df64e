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
// - An OK box needs no answer line (it has one button) and takes one only
//   when the next answer is "ok"; a yes/no or
//   OK/Cancel box without one, or an answer that fits no button of the box,
//   stops the run with an error, so a script never goes on by chance.
// - The run stops with exit status 3 on such errors and when the program
//   keeps polling after the script is used up.
#include "lib/host/input_script.h"
#include "lib/host/video_backend.h"

#include <png.h>

#include <algorithm>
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
    std::vector<script_action> script;
    size_t at = 0; // next action
    int sub = 0;   // progress inside the action (type, click, wait)
    int after_end = 0;
    int limit = 20000;
    bool limit_read = false;
    std::deque<int> answers;
    std::vector<uint8_t> held;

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

void load_script() {
    if (S.script_loaded) return;
    S.script_loaded = true;
    read_limit();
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

std::string quoted(const char* s) {
    std::string out = "\"";
    for (; *s; s++) {
        if (*s == '"' || *s == '\\')
            out += '\\', out += *s;
        else if (*s == '\n')
            out += "\\n";
        else if (*s == '\r')
            out += "\\r";
        else
            out += *s;
    }
    return out + "\"";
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

int msgbox(const char* caption, const char* text, int flags) {
    load_script();
    int kind = flags & 0x0F;
    int answer = 0;
    bool next_line = S.at < S.script.size() && S.script[S.at].op == SCRIPT_ANSWER;
    if (kind == HOST_MB_OK && !(S.answers.empty() ? next_line && S.script[S.at].n == HOST_ID_OK
                                                  : S.answers.front() == HOST_ID_OK)) {
        answer = HOST_ID_OK; // one button: no answer line needed, none taken
    } else if (!S.answers.empty()) {
        answer = S.answers.front();
        S.answers.pop_front();
    } else if (next_line) {
        answer = S.script[S.at++].n;
    } else {
        stop_run("the message box " + quoted(caption) + " " + quoted(text) +
                 " needs an answer line in the script");
    }
    bool fits = (kind == HOST_MB_OK && answer == HOST_ID_OK) ||
                (kind == HOST_MB_OKCANCEL && (answer == HOST_ID_OK || answer == HOST_ID_CANCEL)) ||
                (kind == HOST_MB_YESNO && (answer == HOST_ID_YES || answer == HOST_ID_NO));
    if (!fits)
        stop_run(std::string("the answer ") + answer_name(answer) + " fits no button of the box " +
                 quoted(caption));
    std::string line = "box " + quoted(caption) + " " + quoted(text) + " -> " + answer_name(answer);
    video_transcript(line.c_str());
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
