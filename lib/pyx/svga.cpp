// svga: screen modes, the screen blits and the palette, over lib/host/video.
//
// Decisions for this host:
// - The display is the seam's screen: a mode set asks it for a screen of the
//   size and depth, locks hand out its memory and pitch, and a lost surface
//   is restored through it. The window exists from the first mode set on.
// - A blit is clipped to the screen before it writes, and the lost-surface
//   retry is bounded (8 restores), so bad arguments or a display that keeps
//   losing its surface can never write outside it or spin for ever.
// - Palette components above 63 are taken modulo 64 (the display has 6 bits).
// - The processor test asks for the vector instructions the row copies of
//   grasm use (SSE2 on x86, NEON on 64-bit ARM); mmxEnabled switches them.
// - The screen can be read back (PYX95_ReadScreen), so a screen dump holds
//   what the screen shows however a program drew it. Reading never restores
//   a lost surface: a restored surface is blank.
#include "lib/pyx/svga.h"
#include "lib/pyx/grbuf.h"
#include "lib/pyx/input.h"
#include "lib/pyx/memory.h"
#include "lib/pyx/winmain.h"

#include "lib/host/video.h"

#include <cstring>

// Starts empty (width and height 0), so PYX95_ReadScreen has no area to read until a mode set
// fills it in.
rect scr_size = {0, 0, -1, -1};
PYX_blit_func scr_blit = nullptr;
PYX_blit_func mouse_blit = nullptr;
PYX_trans_blit_func mouse_blit_trans = nullptr;

uint32_t w95rmask = 0, w95gmask = 0, w95bmask = 0;
// Shifts that bring an 8-bit component to the top of its mask: positive is left, negative is
// right.
int w95rshift = 0, w95gshift = 0, w95bshift = 0;
// Palette index to screen pixel for 16-bit modes, already in the layout the masks describe.
uint16_t PYX95_Pal16[256];
int mmxEnabled = 0;

static update_palette_func_t update_palette_func = nullptr;
// mmx_present means nothing until mmx_tested is set; the processor is asked at most once.
static int mmx_tested = 0, mmx_present = 0;
static int dd_object = 0; // a mode is set
static int dd_bpp = 0;
// Shared result of PYX95_GetPalette; each call overwrites it.
static unsigned char palette_copy[768];

// ---- modes --------------------------------------------------------------

int init_mode_320_200(void) {
    return PYX95_init_mode_ex(320, 200, 8);
}
int init_mode_320_240(void) {
    return PYX95_init_mode_ex(320, 240, 8);
}
int init_mode_320_400(void) {
    return PYX95_init_mode_ex(320, 400, 8);
}
int init_mode_640_400(void) {
    return PYX95_init_mode_ex(640, 400, 8);
}
int init_mode_640_480(void) {
    return PYX95_init_mode_ex(640, 480, 8);
}
int init_mode_640_480_hi(void) {
    return PYX95_init_mode_ex(640, 480, 16);
}
int init_mode_800_600(void) {
    return PYX95_init_mode_ex(800, 600, 8);
}
int init_mode_1024_768(void) {
    return PYX95_init_mode_ex(1024, 768, 8);
}
int init_mode_1280_1024(void) {
    return PYX95_init_mode_ex(1280, 1024, 8);
}

static int mode_not_available(void) {
    return -1;
}
int init_mode_800_300(void) {
    return mode_not_available();
}
int init_mode_640_240(void) {
    return mode_not_available();
}
int init_mode_640_200(void) {
    return mode_not_available();
}
int init_mode_1024_384(void) {
    return mode_not_available();
}
int init_mode_1280_512(void) {
    return mode_not_available();
}
int init_mode_640_480_16(void) {
    return mode_not_available();
}

// The blit pointers follow the depth: 8-bit modes copy indices unchanged, 16-bit modes translate
// them through PYX95_Pal16. scr_size and the pointers change only after the display has accepted
// the mode. A successful set also switches the vector copies on again, whatever mmxEnabled was
// before.
int PYX95_init_mode_ex(int w, int h, int bpp) {
    if (PYX95_init_window() == -1) return -1;
    if (PYX95_init_DirectDraw(w, h, bpp) == -1) return -1;
    scr_size = {0, 0, w - 1, h - 1};
    mmxEnable(1);
    if (bpp == 8) {
        scr_blit = mouse_blit = PYX95_ShowRect;
        // There is no transparent blit in 8-bit modes, so a caller must test this pointer before
        // using it.
        mouse_blit_trans = nullptr;
    } else {
        scr_blit = PYX95_ShowRect16;
        mouse_blit = PYX95_MouseShowRect16;
        mouse_blit_trans = PYX95_MouseShowTransRect16;
    }
    return 0;
}

int PYX95_init_mode(int w, int h) {
    return PYX95_init_mode_ex(w, h, 8);
}

// The mode number is ignored; only the size counts, and a request with half set is refused.
int init_vesa_mode(int, int w, int h, int half) {
    if (half) return -1;
    return PYX95_init_mode_ex(w, h, 8);
}

void get_start_mode(void) {}

void reset_mode(void) {
    // Makes a repeated call harmless. scr_size and the blit pointers keep their last values after
    // a reset.
    if (!dd_object) return;
    video_reset_mode();
    dd_object = 0;
    dd_bpp = 0;
}

int PYX95_mode_bpp(void) {
    return dd_object ? dd_bpp : 0;
}

int PYX95_init_window(void) {
    // A non-zero PYX95_hwnd marks the window as made, so the title is set here once and later mode
    // sets pass straight through.
    if (PYX95_hwnd) return 0;
    video_set_title(PYX95_title);
    PYX95_hwnd = 1;
    return 0;
}

// Position of the top set bit, counted from 0; 0xF800 gives 15. A zero value gives 0 rather than
// -1.
static int highest_bit(uint32_t v) {
    int i = -1;
    while (v) v >>= 1, i++;
    return i < 0 ? 0 : i;
}

int PYX95_init_DirectDraw(int w, int h, int bpp) {
    if (dd_object) {
        // The palette must be read before reset_mode, because PYX95_GetPaletteEntry fails once
        // dd_object is 0. It is copied because PYX95_GetPalette returns the shared array.
        unsigned char kept[768];
        const unsigned char* pal = PYX95_GetPalette();
        bool have = pal != nullptr;
        if (have) std::memcpy(kept, pal, sizeof kept);
        reset_mode();
        // dd_object is now 0, so this call goes past the branch and recurses no further.
        int r = PYX95_init_DirectDraw(w, h, bpp);
        if (r == 0 && have) PYX95_SetPalette(kept);
        return r;
    }
    if (bpp != 8 && bpp != 16) return -1;
    if (video_set_mode(w, h, bpp) != VIDEO_OK) return -1;
    dd_object = 1;
    dd_bpp = bpp;
    if (bpp == 8) {
        uint8_t ramp[768];
        // An 8-bit mode begins as a grey ramp; a palette kept from an earlier mode replaces it
        // afterwards.
        for (int i = 0; i < 256; i++) ramp[i * 3] = ramp[i * 3 + 1] = ramp[i * 3 + 2] = uint8_t(i);
        if (video_set_palette(0, 256, ramp) != VIDEO_OK) return -1;
        return 0;
    }
    if (video_pixel_masks(&w95rmask, &w95gmask, &w95bmask) != VIDEO_OK) return -1;
    // 7 is the top bit of an 8-bit component. For masks 0xF800, 0x07E0 and 0x001F the shifts are
    // 8, 3 and -3.
    w95rshift = highest_bit(w95rmask) - 7;
    w95gshift = highest_bit(w95gmask) - 7;
    w95bshift = highest_bit(w95bmask) - 7;
    return 0;
}

// ---- palette ------------------------------------------------------------

static uint32_t shift_by(uint32_t v, int s) {
    // The sign is tested first because shifting by a negative count is undefined in C++.
    return s > 0 ? v << s : v >> -s;
}
static uint32_t shift_back(uint32_t v, int s) {
    return s > 0 ? v >> s : v << -s;
}

// Widens each 6-bit component to 8 bits, shifts it to its mask and drops the low bits that do not
// fit. With a red mask of 0xF800, red 63 becomes 252, then 0xFC00, and is stored as 0xF800.
static uint16_t pal16_of(int r, int g, int b) {
    uint32_t r8 = uint32_t(r & 63) << 2, g8 = uint32_t(g & 63) << 2, b8 = uint32_t(b & 63) << 2;
    return uint16_t((shift_by(r8, w95rshift) & w95rmask) | (shift_by(g8, w95gshift) & w95gmask) |
                    (shift_by(b8, w95bshift) & w95bmask));
}

// Entries are triples of 6-bit components. A range running past the table is shortened: first 250
// with count 20 sets 6 entries.
void PYX95_SetPaletteEntries(const unsigned char* entries, int first, int count) {
    if (!dd_object || !entries || first < 0 || count <= 0 || first > 255) return;
    if (first + count > 256) count = 256 - first;
    if (dd_bpp == 8) {
        uint8_t rgb[768];
        for (int i = 0; i < count * 3; i++) rgb[i] = uint8_t((entries[i] & 63) << 2);
        video_set_palette(first, count, rgb);
    } else {
        for (int i = 0; i < count; i++)
            PYX95_Pal16[first + i] =
                pal16_of(entries[i * 3], entries[i * 3 + 1], entries[i * 3 + 2]);
        // 16-bit pixels hold finished colours, so what is already on the screen keeps the old ones
        // until redrawn. An 8-bit display needs no redraw, as its pixels are indices.
        if (PYX_hook_refresh_all)
            PYX_hook_refresh_all(scr_size.ulx, scr_size.uly, scr_size.lrx, scr_size.lry);
    }
    // Called after the new colours are in place, so the callback can read them back.
    if (update_palette_func) update_palette_func();
}

void PYX95_SetPaletteEntry(int index, int r, int g, int b) {
    unsigned char e[3] = {uint8_t(r & 63), uint8_t(g & 63), uint8_t(b & 63)};
    PYX95_SetPaletteEntries(e, index, 1);
}

void PYX95_SetPalette(const unsigned char* palette) {
    PYX95_SetPaletteEntries(palette, 0, 256);
}

// Returns 6-bit components, and null is accepted for any that is not wanted. In 16-bit modes the
// value comes from the stored pixel, so precision lost there stays lost: with a red mask of
// 0xF800, red 63 reads back as 62.
int PYX95_GetPaletteEntry(int index, int* r, int* g, int* b) {
    if (!dd_object || index < 0 || index > 255) return -1;
    int c[3];
    if (dd_bpp == 8) {
        uint8_t rgb[3];
        if (video_get_palette(index, 1, rgb) != VIDEO_OK) return -1;
        for (int i = 0; i < 3; i++) c[i] = rgb[i] >> 2;
    } else {
        uint32_t v = PYX95_Pal16[index];
        c[0] = int(shift_back(v & w95rmask, w95rshift) >> 2);
        c[1] = int(shift_back(v & w95gmask, w95gshift) >> 2);
        c[2] = int(shift_back(v & w95bmask, w95bshift) >> 2);
    }
    if (r) *r = c[0];
    if (g) *g = c[1];
    if (b) *b = c[2];
    return 0;
}

// Null when any entry cannot be read, which includes the time when no mode is set.
unsigned char* PYX95_GetPalette(void) {
    for (int i = 0; i < 256; i++) {
        int r, g, b;
        if (PYX95_GetPaletteEntry(i, &r, &g, &b) != 0) return nullptr;
        palette_copy[i * 3] = uint8_t(r);
        palette_copy[i * 3 + 1] = uint8_t(g);
        palette_copy[i * 3 + 2] = uint8_t(b);
    }
    return palette_copy;
}

void set_update_palette_func(update_palette_func_t f) {
    update_palette_func = f;
}
update_palette_func_t get_update_palette_func(void) {
    return update_palette_func;
}

// ---- vector row copies --------------------------------------------------

int mmxTest(void) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2") ? 1 : 0;
#elif defined(__aarch64__)
    // Vector instructions are a standard part of 64-bit ARM processors, so there is nothing to
    // ask.
    return 1;
#else
    return 0;
#endif
}

// Replaces the processor's answer, and mmxEnable then never runs the test. A zero switches the
// copies off at once; a non-zero value only permits them, and mmxEnable must still turn them on.
void PYX95_set_vector_test(int has) {
    mmx_tested = 1;
    mmx_present = has ? 1 : 0;
    if (!mmx_present) mmxEnabled = 0;
}

void mmxEnable(int on) {
    if (!mmx_tested) {
        mmx_present = mmxTest();
        mmx_tested = 1;
    }
    if (mmx_present) mmxEnabled = on;
}

// ---- blits --------------------------------------------------------------

namespace {

// Clips a blit to the surface (and the source to non-negative offsets);
// false when nothing is left.
bool clip(const video_surface& s, int& sx, int& sy, int& w, int& h, int& dx, int& dy) {
    // Each cut moves the other side by the same amount, so the remaining pixels keep their places.
    // With sx -3, dx -5 and w 20, the first step gives w 17 and dx -2, and the dx step then gives
    // w 15 and sx 2. The source comes first because its step can only raise dx, and the dx step
    // can only raise sx. The source's right and bottom ends are not known here, so the caller must
    // pass a rectangle that lies within its buffer there.
    if (sx < 0) w += sx, dx -= sx, sx = 0;
    if (sy < 0) h += sy, dy -= sy, sy = 0;
    if (dx < 0) w += dx, sx -= dx, dx = 0;
    if (dy < 0) h += dy, sy -= dy, dy = 0;
    if (dx + w > s.width) w = s.width - dx;
    if (dy + h > s.height) h = s.height - dy;
    return w > 0 && h > 0;
}

// Locks the screen, restoring a lost surface; false when the blit is dropped.
bool lock_screen(video_surface* s) {
    for (int tries = 0; tries < 8; tries++) {
        int r = video_lock(s);
        if (r == VIDEO_OK) return true;
        // Only a lost surface is worth another try; any other error, or a failed restore, ends it.
        // False means no lock is held, so callers return without unlocking.
        if (r != VIDEO_ELOST || video_restore() != VIDEO_OK) return false;
    }
    return false;
}

} // namespace

void PYX95_ShowRect(unsigned char* src, int pitch, int, int sx, int sy, int w, int h, int dx,
                    int dy) {
    if (!PYX95_isActive || !src) return;
    video_surface s;
    if (!lock_screen(&s)) return;
    // A surface of another depth is left untouched, since copying indices into it would give wrong
    // pixels. The clip must come before the address is formed, because the casts to size_t need
    // non-negative offsets.
    if (s.bpp == 8 && clip(s, sx, sy, w, h, dx, dy)) {
        buf_to_buf(src + size_t(sy) * size_t(pitch) + size_t(sx), w, h, pitch,
                   s.pixels + size_t(dy) * size_t(s.pitch) + size_t(dx), s.pitch);
    }
    // Reached whether or not anything was copied, so each successful lock is matched by one
    // unlock.
    video_unlock();
}

void palcpy(uint16_t* dst, const unsigned char* src, int count) {
    for (int i = 0; i < count; i++) dst[i] = PYX95_Pal16[src[i]];
}

void trans_palcpy(uint16_t* dst, const unsigned char* src, int count, int trans) {
    for (int i = 0; i < count; i++)
        if (src[i] != trans) dst[i] = PYX95_Pal16[src[i]];
}

// The common 16-bit blit: a negative trans copies every pixel, any other value is the index to
// skip.
static void show16(unsigned char* src, int pitch, int sx, int sy, int w, int h, int dx, int dy,
                   int trans) {
    if (!PYX95_isActive || !src) return;
    video_surface s;
    if (!lock_screen(&s)) return;
    if (s.bpp == 16 && clip(s, sx, sy, w, h, dx, dy)) {
        for (int y = 0; y < h; y++) {
            const unsigned char* from = src + size_t(sy + y) * size_t(pitch) + size_t(sx);
            uint16_t row[1024];
            uint8_t* to = s.pixels + size_t(dy + y) * size_t(s.pitch) + size_t(dx) * 2;
            // Works in runs of at most 1024 pixels, the size of row; a width of 1500 takes runs of
            // 1024 and 476.
            for (int x = 0; x < w; x += 1024) {
                int n = w - x < 1024 ? w - x : 1024;
                // Loads the present screen pixels first, so those skipped by trans_palcpy are
                // written back unchanged.
                std::memcpy(row, to + size_t(x) * 2, size_t(n) * 2);
                if (trans < 0)
                    palcpy(row, from + x, n);
                else
                    trans_palcpy(row, from + x, n, trans);
                std::memcpy(to + size_t(x) * 2, row, size_t(n) * 2);
            }
        }
    }
    video_unlock();
}

void PYX95_MouseShowRect16(unsigned char* src, int pitch, int, int sx, int sy, int w, int h, int dx,
                           int dy) {
    show16(src, pitch, sx, sy, w, h, dx, dy, -1);
}

void PYX95_ShowRect16(unsigned char* src, int pitch, int srch, int sx, int sy, int w, int h, int dx,
                      int dy) {
    PYX95_MouseShowRect16(src, pitch, srch, sx, sy, w, h, dx, dy);
}

void PYX95_MouseShowTransRect16(unsigned char* src, int pitch, int, int sx, int sy, int w, int h,
                                int dx, int dy, int trans) {
    // The mask keeps the index within 0 to 255, so it can never be taken for the negative value
    // that means opaque; -1 becomes 255.
    show16(src, pitch, sx, sy, w, h, dx, dy, trans & 0xFF);
}

// ---- reading back -------------------------------------------------------

int PYX95_ReadScreen(unsigned char* dst, int pitch) {
    if (!dd_object || !dst) return -1;
    int w = scr_size.lrx - scr_size.ulx + 1, h = scr_size.lry - scr_size.uly + 1;
    video_surface s;
    if (w <= 0 || h <= 0 || video_lock(&s) != VIDEO_OK) return -1;
    int result = -1;
    if (s.width >= w && s.height >= h && s.bpp == 8) {
        buf_to_buf(s.pixels, w, h, s.pitch, dst, pitch);
        result = 0;
    } else if (s.width >= w && s.height >= h && s.bpp == 16) {
        // Pixel value to palette index: the first entry wins, as a pixel
        // that several entries give looks the same whichever is named.
        unsigned char* index = static_cast<unsigned char*>(mem_malloc(65536));
        if (index) {
            // A pixel value that no palette entry gives is read as index 0.
            std::memset(index, 0, 65536);
            // Runs downward so that the lowest index is written last: if entries 3 and 9 give the
            // same pixel, 3 replaces 9.
            for (int i = 255; i >= 0; i--) index[PYX95_Pal16[i]] = uint8_t(i);
            for (int y = 0; y < h; y++) {
                const uint8_t* from = s.pixels + size_t(y) * size_t(s.pitch);
                unsigned char* to = dst + ptrdiff_t(y) * pitch;
                for (int x = 0; x < w; x++) {
                    uint16_t v;
                    std::memcpy(&v, from + size_t(x) * 2, 2);
                    to[x] = index[v];
                }
            }
            mem_free(index);
            result = 0;
        }
    }
    video_unlock();
    return result;
}
