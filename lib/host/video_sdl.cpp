// video_sdl: the display backend on SDL2.
//
// The program draws into screen memory of its own mode (8-bit indexed with a
// 256-entry palette, 16-bit 5-6-5 or 32-bit XRGB); each poll and each sleep
// converts what changed into a streaming texture and presents it. Full
// screen by default (desktop full screen, the largest square-pixel scale
// that fits, centred); QV_WINDOWED=1 gives a window scaled by the largest
// whole factor that fits the desktop.
//
// Decisions:
// - The pointer is tracked as an absolute position in screen pixels (window
//   position through the same scale as the picture, kept inside the
//   screen); the movement handed to the program is the difference between
//   two reads, so a cursor that adds the movements up sits exactly under
//   the system pointer at any scale. The system pointer is hidden over the
//   window.
// - A button pressed and released between two reads is reported down once.
// - SDL's own key repeat is dropped: the window library makes its own.
// - Screen memory belongs to this backend, so the surface is never lost;
//   video_restore always succeeds.
// - A system box is modal: the key presses and clicks that reached the
//   window while it was open are dropped when it closes, and a button still
//   held from such a click counts as up until it is let go.
#include "lib/host/sdl_api.h"
#include "lib/host/video_backend.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

int video_sdl_msgbox(const char* caption, const char* text, int flags, SDL_Window* parent);
int video_sdl_sound_play(const void* wav, size_t size);
void video_sdl_sound_stop(void);

namespace {

struct sdl_state {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::vector<uint8_t> screen;
    int width = 0, height = 0, bpp = 0, pitch = 0;
    uint8_t palette[768] = {};
    bool dirty = false;
    std::string title = "";
    std::vector<uint32_t> icon; // 0xAARRGGBB, kept for windows opened later
    int icon_w = 0, icon_h = 0;
    SDL_Rect dst{};      // picture rectangle in renderer pixels
    float win_scale = 1; // window coordinates per renderer pixel
    int mx = 0, my = 0, last_mx = 0, last_my = 0;
    int buttons = 0, latched = 0;
    int ignored = 0; // buttons pressed while a box was open, until released
    uint32_t last_present = 0;
};

sdl_state S;

uint8_t scancode_to_key(SDL_Scancode sc) {
    static const uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                        0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                        0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return letters[sc - SDL_SCANCODE_A];
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return uint8_t(0x02 + (sc - SDL_SCANCODE_1));
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10)
        return uint8_t(0x3B + (sc - SDL_SCANCODE_F1));
    switch (sc) {
        case SDL_SCANCODE_ESCAPE:
            return 0x01;
        case SDL_SCANCODE_RETURN:
            return 0x1C;
        case SDL_SCANCODE_BACKSPACE:
            return 0x0E;
        case SDL_SCANCODE_TAB:
            return 0x0F;
        case SDL_SCANCODE_SPACE:
            return 0x39;
        case SDL_SCANCODE_MINUS:
            return 0x0C;
        case SDL_SCANCODE_EQUALS:
            return 0x0D;
        case SDL_SCANCODE_LEFTBRACKET:
            return 0x1A;
        case SDL_SCANCODE_RIGHTBRACKET:
            return 0x1B;
        case SDL_SCANCODE_BACKSLASH:
            return 0x2B;
        case SDL_SCANCODE_NONUSHASH:
            return 0x2B;
        case SDL_SCANCODE_SEMICOLON:
            return 0x27;
        case SDL_SCANCODE_APOSTROPHE:
            return 0x28;
        case SDL_SCANCODE_GRAVE:
            return 0x29;
        case SDL_SCANCODE_COMMA:
            return 0x33;
        case SDL_SCANCODE_PERIOD:
            return 0x34;
        case SDL_SCANCODE_SLASH:
            return 0x35;
        case SDL_SCANCODE_CAPSLOCK:
            return 0x3A;
        case SDL_SCANCODE_F11:
            return 0x57;
        case SDL_SCANCODE_F12:
            return 0x58;
        case SDL_SCANCODE_PRINTSCREEN:
            return 0xB7;
        case SDL_SCANCODE_SCROLLLOCK:
            return 0x46;
        case SDL_SCANCODE_PAUSE:
            return 0xC5;
        case SDL_SCANCODE_INSERT:
            return 0xD2;
        case SDL_SCANCODE_HOME:
            return 0xC7;
        case SDL_SCANCODE_PAGEUP:
            return 0xC9;
        case SDL_SCANCODE_DELETE:
            return 0xD3;
        case SDL_SCANCODE_END:
            return 0xCF;
        case SDL_SCANCODE_PAGEDOWN:
            return 0xD1;
        case SDL_SCANCODE_RIGHT:
            return 0xCD;
        case SDL_SCANCODE_LEFT:
            return 0xCB;
        case SDL_SCANCODE_DOWN:
            return 0xD0;
        case SDL_SCANCODE_UP:
            return 0xC8;
        case SDL_SCANCODE_NUMLOCKCLEAR:
            return 0x45;
        case SDL_SCANCODE_KP_DIVIDE:
            return 0xB5;
        case SDL_SCANCODE_KP_MULTIPLY:
            return 0x37;
        case SDL_SCANCODE_KP_MINUS:
            return 0x4A;
        case SDL_SCANCODE_KP_PLUS:
            return 0x4E;
        case SDL_SCANCODE_KP_ENTER:
            return 0x9C;
        case SDL_SCANCODE_KP_1:
            return 0x4F;
        case SDL_SCANCODE_KP_2:
            return 0x50;
        case SDL_SCANCODE_KP_3:
            return 0x51;
        case SDL_SCANCODE_KP_4:
            return 0x4B;
        case SDL_SCANCODE_KP_5:
            return 0x4C;
        case SDL_SCANCODE_KP_6:
            return 0x4D;
        case SDL_SCANCODE_KP_7:
            return 0x47;
        case SDL_SCANCODE_KP_8:
            return 0x48;
        case SDL_SCANCODE_KP_9:
            return 0x49;
        case SDL_SCANCODE_KP_0:
            return 0x52;
        case SDL_SCANCODE_KP_PERIOD:
            return 0x53;
        case SDL_SCANCODE_NONUSBACKSLASH:
            return 0x56;
        case SDL_SCANCODE_APPLICATION:
            return 0xDD;
        case SDL_SCANCODE_LCTRL:
            return 0x1D;
        case SDL_SCANCODE_LSHIFT:
            return 0x2A;
        case SDL_SCANCODE_LALT:
            return 0x38;
        case SDL_SCANCODE_LGUI:
            return 0xDB;
        case SDL_SCANCODE_RCTRL:
            return 0x9D;
        case SDL_SCANCODE_RSHIFT:
            return 0x36;
        case SDL_SCANCODE_RALT:
            return 0xB8;
        case SDL_SCANCODE_RGUI:
            return 0xDC;
        default:
            return 0;
    }
}

void layout() {
    if (!S.window || !S.renderer) return;
    int ow = 0, oh = 0, ww = 0, wh = 0;
    sdl.GetRendererOutputSize(S.renderer, &ow, &oh);
    sdl.GetWindowSize(S.window, &ww, &wh);
    if (ow <= 0 || oh <= 0) ow = S.width, oh = S.height;
    S.win_scale = ww > 0 ? float(ww) / float(ow) : 1.0f;
    // The largest scale with square pixels that fits; a whole one when it can.
    double sx = double(ow) / S.width, sy = double(oh) / S.height;
    double s = std::min(sx, sy);
    if (s >= 1.0 && std::getenv("QV_WINDOWED")) s = double(int(s));
    int dw = std::max(1, int(S.width * s)), dh = std::max(1, int(S.height * s));
    S.dst = {(ow - dw) / 2, (oh - dh) / 2, dw, dh};
}

void to_screen(int wx, int wy, int* x, int* y) {
    double px = wx / S.win_scale, py = wy / S.win_scale;
    double lx = S.dst.w ? (px - S.dst.x) * S.width / S.dst.w : 0;
    double ly = S.dst.h ? (py - S.dst.y) * S.height / S.dst.h : 0;
    *x = std::clamp(int(lx < 0 ? lx - 1 : lx), 0, std::max(0, S.width - 1));
    *y = std::clamp(int(ly < 0 ? ly - 1 : ly), 0, std::max(0, S.height - 1));
}

// Shows what changed. A poll presents at most every PRESENT_MS, so a
// program that draws on every poll (a progress bar during a copy) is not
// slowed to the display's rate; a sleep or a message box always presents.
constexpr uint32_t PRESENT_MS = 10;

void present(bool force = true) {
    if (!S.texture || !S.dirty) return;
    uint32_t now = video_monotonic_ms();
    if (!force && now - S.last_present < PRESENT_MS) return;
    S.last_present = now;
    S.dirty = false;
    void* tex = nullptr;
    int tpitch = 0;
    if (sdl.LockTexture(S.texture, nullptr, &tex, &tpitch) == 0) {
        for (int y = 0; y < S.height; y++) {
            const uint8_t* src = S.screen.data() + size_t(y) * size_t(S.pitch);
            uint32_t* d =
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(tex) + size_t(y) * tpitch);
            for (int x = 0; x < S.width; x++) {
                if (S.bpp == 8) {
                    const uint8_t* p = S.palette + src[x] * 3;
                    d[x] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                } else if (S.bpp == 16) {
                    uint16_t v;
                    std::memcpy(&v, src + x * 2, 2);
                    uint32_t r = (v >> 11 & 31) * 255 / 31, g = (v >> 5 & 63) * 255 / 63,
                             b = (v & 31) * 255 / 31;
                    d[x] = 0xFF000000u | r << 16 | g << 8 | b;
                } else {
                    uint32_t v;
                    std::memcpy(&v, src + x * 4, 4);
                    d[x] = 0xFF000000u | (v & 0xFFFFFF);
                }
            }
        }
        sdl.UnlockTexture(S.texture);
    }
    sdl.SetRenderDrawColor(S.renderer, 0, 0, 0, 255);
    sdl.RenderClear(S.renderer);
    sdl.RenderCopy(S.renderer, S.texture, nullptr, &S.dst);
    sdl.RenderPresent(S.renderer);
}

void destroy() {
    if (S.texture) sdl.DestroyTexture(S.texture);
    if (S.renderer) sdl.DestroyRenderer(S.renderer);
    if (S.window) sdl.DestroyWindow(S.window);
    S.texture = nullptr;
    S.renderer = nullptr;
    S.window = nullptr;
}

void apply_icon();

int set_mode(int w, int h, int bpp) {
    if (sdl_load() != 0) {
        std::fprintf(stderr,
                     "cannot open a display (%s); set QV_VIDEO=headless to run without one\n",
                     sdl_load_error());
        return VIDEO_EFAIL;
    }
    if (!sdl.WasInit(SDL_INIT_VIDEO) && sdl.InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr,
                     "cannot open a display (%s); set QV_VIDEO=headless to run without one\n",
                     sdl.GetError());
        return VIDEO_EFAIL;
    }
    destroy();
    // A 32-bit screen is a dialog: a window of its own size with the
    // system pointer. The 8 and 16-bit screens are the program's whole
    // display and draw their own pointer.
    bool dialog = bpp == 32;
    bool windowed =
        dialog || (std::getenv("QV_WINDOWED") && std::strcmp(std::getenv("QV_WINDOWED"), "0"));
    int ww = w, wh = h;
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
    if (dialog) {
        // Shown at its own size.
    } else if (windowed) {
        SDL_Rect usable{};
        int k = 1;
        if (sdl.GetDisplayUsableBounds(0, &usable) == 0)
            while ((k + 1) * w <= usable.w && (k + 1) * h <= usable.h - 40) k++;
        ww = w * k;
        wh = h * k;
    } else {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    S.window = sdl.CreateWindow(S.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ww,
                                wh, flags);
    if (S.window) S.renderer = sdl.CreateRenderer(S.window, -1, 0);
    if (S.renderer)
        S.texture = sdl.CreateTexture(S.renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!S.texture) {
        std::fprintf(stderr,
                     "cannot open a %dx%d display (%s); set QV_VIDEO=headless to run without one\n",
                     w, h, sdl.GetError());
        destroy();
        return VIDEO_EFAIL;
    }
    sdl.ShowCursor(dialog ? SDL_ENABLE : SDL_DISABLE);
    apply_icon();
    S.width = w;
    S.height = h;
    S.bpp = bpp;
    S.pitch = w * (bpp / 8);
    S.screen.assign(size_t(S.pitch) * size_t(h), 0);
    layout();
    S.mx = S.last_mx = w / 2;
    S.my = S.last_my = h / 2;
    S.buttons = S.latched = S.ignored = 0;
    S.dirty = true;
    present();
    return VIDEO_OK;
}

void reset_mode() {
    destroy();
    S.screen.clear();
    S.width = S.height = S.bpp = S.pitch = 0;
    if (!sdl_loaded()) return;
    if (sdl.WasInit(SDL_INIT_VIDEO)) sdl.QuitSubSystem(SDL_INIT_VIDEO);
    if (sdl.WasInit(0) == 0) sdl.Quit();
}

int lock(video_surface* out) {
    if (S.screen.empty()) return VIDEO_ENOMODE;
    if (out) *out = {S.screen.data(), S.pitch, S.width, S.height, S.bpp};
    return VIDEO_OK;
}
void unlock() {
    S.dirty = true;
}
int restore() {
    return VIDEO_OK;
}

int set_palette(int first, int count, const uint8_t* rgb) {
    std::memcpy(S.palette + first * 3, rgb, size_t(count) * 3);
    S.dirty = true;
    return VIDEO_OK;
}
int get_palette(int first, int count, uint8_t* rgb) {
    std::memcpy(rgb, S.palette + first * 3, size_t(count) * 3);
    return VIDEO_OK;
}

void set_title(const char* title) {
    S.title = title;
    if (S.window) sdl.SetWindowTitle(S.window, title);
}

void apply_icon() {
    if (!S.window || S.icon.empty()) return;
    SDL_Surface* s = sdl.CreateRGBSurfaceWithFormatFrom(S.icon.data(), S.icon_w, S.icon_h, 32,
                                                        S.icon_w * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return;
    sdl.SetWindowIcon(S.window, s);
    sdl.FreeSurface(s);
}

int set_icon(int w, int h, const uint32_t* argb) {
    S.icon.assign(argb, argb + size_t(w) * size_t(h));
    S.icon_w = w;
    S.icon_h = h;
    apply_icon();
    return VIDEO_OK;
}

void pump() {
    if (!sdl_loaded() || !sdl.WasInit(SDL_INIT_VIDEO)) return;
    SDL_Event e;
    while (sdl.PollEvent(&e)) {
        switch (e.type) {
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                if (e.key.repeat) break;
                if (uint8_t code = scancode_to_key(e.key.keysym.scancode))
                    video_post_key(code, e.type == SDL_KEYDOWN);
                break;
            case SDL_MOUSEMOTION:
                to_screen(e.motion.x, e.motion.y, &S.mx, &S.my);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                int bit = e.button.button == SDL_BUTTON_LEFT    ? 1
                          : e.button.button == SDL_BUTTON_RIGHT ? 2
                                                                : 0;
                to_screen(e.button.x, e.button.y, &S.mx, &S.my);
                if (e.type == SDL_MOUSEBUTTONDOWN)
                    S.buttons |= bit, S.latched |= bit;
                else
                    S.buttons &= ~bit, S.ignored &= ~bit;
                break;
            }
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        video_set_active(1);
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        S.buttons = S.latched = 0;
                        video_set_active(0);
                        break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_EXPOSED:
                        layout();
                        S.dirty = true;
                        break;
                    default:
                        break;
                }
                break;
            case SDL_QUIT:
                video_post_msg(VIDEO_MSG_QUIT, 0);
                break;
            default:
                break;
        }
    }
    present(false);
}

int mouse_read(int* dx, int* dy, int* buttons) {
    *dx = S.mx - S.last_mx;
    *dy = S.my - S.last_my;
    S.last_mx = S.mx;
    S.last_my = S.my;
    *buttons = (S.buttons | S.latched) & ~S.ignored;
    S.latched = 0;
    return VIDEO_OK;
}

void mouse_position(int* x, int* y) {
    *x = S.mx;
    *y = S.my;
}

void mouse_warp(int x, int y) {
    if (!S.window || S.width <= 0) return;
    S.mx = S.last_mx = std::clamp(x, 0, S.width - 1);
    S.my = S.last_my = std::clamp(y, 0, S.height - 1);
    // The centre of the screen pixel, in window coordinates.
    double px = S.dst.x + (S.mx + 0.5) * S.dst.w / S.width;
    double py = S.dst.y + (S.my + 0.5) * S.dst.h / S.height;
    sdl.WarpMouseInWindow(S.window, int(px * S.win_scale), int(py * S.win_scale));
}

int lock_keys() {
    if (!sdl_loaded()) return 0;
    SDL_Keymod m = sdl.GetModState();
    return (m & KMOD_NUM ? 1 : 0) | (m & KMOD_CAPS ? 2 : 0) | (m & KMOD_SCROLL ? 4 : 0);
}

uint32_t time_ms() {
    return video_monotonic_ms();
}

void sleep_ms(uint32_t ms) {
    present();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// What reached the window while a box was open: key presses and clicks are
// dropped (releases stay); a button still held is ignored until let go.
void drop_input_of_box() {
    if (!sdl_loaded() || !sdl.WasInit(SDL_INIT_VIDEO)) return;
    sdl.PumpEvents();
    sdl.FlushEvent(SDL_KEYDOWN);
    sdl.FlushEvent(SDL_TEXTINPUT);
    sdl.FlushEvents(SDL_MOUSEBUTTONDOWN, SDL_MOUSEWHEEL);
    Uint32 held = sdl.GetMouseState(nullptr, nullptr);
    S.ignored = (held & SDL_BUTTON_LMASK ? 1 : 0) | (held & SDL_BUTTON_RMASK ? 2 : 0);
    S.buttons = S.latched = 0;
}

int msgbox(const char* caption, const char* text, int flags) {
    present();
    int answer = video_sdl_msgbox(caption, text, flags, S.window);
    drop_input_of_box();
    return answer;
}

} // namespace

const video_backend video_sdl_backend = {
    "sdl",
    set_mode,
    reset_mode,
    lock,
    unlock,
    restore,
    set_palette,
    get_palette,
    set_title,
    pump,
    mouse_read,
    mouse_position,
    mouse_warp,
    lock_keys,
    time_ms,
    sleep_ms,
    msgbox,
    video_sdl_sound_play,
    video_sdl_sound_stop,
    set_icon,
};
