// window_image: the images of the window module (see window.h): the
// nearest-neighbour stretch, whole-window images, blocks and boxes, images
// from files, the palette switch, and the alpha blit.
//
// Decisions:
// - Block copies and stretches into the current window are clipped to it;
//   the destination is the pyx window's own buffer and size.
// - alphaBltBuf cuts a run at the end of its row, and a run of length 0
//   ends the row, so a bad mask can neither write past a row nor loop.
#include "install/toolkit/window.h"
#include "install/toolkit/window_internal.h"

#include "install/datafile.h"
#include "install/memdbg.h"
#include "lib/color/color.h"
#include "lib/pyx/grbuf.h"
#include "lib/pyx/pyx.h"

#include <cstring>

namespace {

constexpr const char* kModule = "window";

void release(void* p) {
    if (p) myfree(p, kModule, __LINE__);
}

} // namespace

// ---- images -------------------------------------------------------------------------

namespace {

// Writes columns [c0, c1) and rows [r0, r1) of the nearest-neighbour
// stretch of src onto a dstW x dstH target; out points at target pixel
// (c0, r0). Steps are 16.16 fixed point; when enlarging vertically a row
// that samples the same source row as the one above is copied from it.
void stretch(unsigned char* out, int outPitch, int dstW, int dstH, int c0, int c1, int r0, int r1,
             const unsigned char* src, int srcW, int srcH, int srcPitch) {
    if (dstW <= 0 || dstH <= 0 || srcW <= 0 || srcH <= 0 || c0 >= c1 || r0 >= r1) return;
    const uint64_t xstep = (uint64_t(srcW) << 16) / uint64_t(dstW);
    const uint64_t ystep = (uint64_t(srcH) << 16) / uint64_t(dstH);
    const int cols = c1 - c0;
    uint64_t fy = uint64_t(r0) * ystep;
    int lastRow = -1;
    unsigned char* row = out;
    for (int r = r0; r < r1; r++, row += outPitch, fy += ystep) {
        int sy = int(fy >> 16);
        if (ystep < 0x10000 && sy == lastRow) {
            std::memcpy(row, row - outPitch, size_t(cols));
            continue;
        }
        lastRow = sy;
        const unsigned char* line = src + size_t(sy) * size_t(srcPitch);
        uint64_t fx = uint64_t(c0) * xstep;
        for (int c = 0; c < cols; c++, fx += xstep) row[c] = line[fx >> 16];
    }
}

// The pyx window of the current managed window, as a destination.
struct Target {
    unsigned char* buf = nullptr;
    int width = 0, height = 0;
};

Target currentTarget() {
    Target t;
    if (ManagedWindow* w = windowCurrent()) {
        t.buf = win_get_buf(w->winId);
        t.width = win_width(w->winId);
        t.height = win_height(w->winId);
    }
    return t;
}

// Stretches src to w x h at (x, y) of the target, clipped to it.
void stretchInto(const Target& t, int x, int y, int w, int h, const unsigned char* src, int srcW,
                 int srcH, int srcPitch) {
    int c0 = x < 0 ? -x : 0, r0 = y < 0 ? -y : 0;
    int c1 = x + w > t.width ? t.width - x : w;
    int r1 = y + h > t.height ? t.height - y : h;
    if (c0 >= c1 || r0 >= r1) return;
    unsigned char* out = t.buf + size_t(y + r0) * size_t(t.width) + size_t(x + c0);
    stretch(out, t.width, w, h, c0, c1, r0, r1, src, srcW, srcH, srcPitch);
}

// Copies the top-left w x h block of a srcW-wide image to (x, y) of the
// target, clipped to the image and to the target.
int copyInto(const unsigned char* src, int srcW, int srcH, int x, int y, int w, int h,
             bool transparent) {
    Target t = currentTarget();
    if (!t.buf || !src) return 0;
    if (w > srcW) w = srcW;
    if (h > srcH) h = srcH;
    int sx = 0, sy = 0;
    if (x < 0) sx = -x, w += x, x = 0;
    if (y < 0) sy = -y, h += y, y = 0;
    if (x + w > t.width) w = t.width - x;
    if (y + h > t.height) h = t.height - y;
    if (w <= 0 || h <= 0) return 1;
    const unsigned char* from = src + size_t(sy) * size_t(srcW) + size_t(sx);
    unsigned char* to = t.buf + size_t(y) * size_t(t.width) + size_t(x);
    if (transparent)
        trans_buf_to_buf(from, w, h, srcW, to, t.width);
    else
        buf_to_buf(from, w, h, srcW, to, t.width);
    return 1;
}

} // namespace

void drawScaled(unsigned char* dst, int dstW, int dstH, int dstPitch, const unsigned char* src,
                int srcW, int srcH, int srcPitch) {
    if (!dst || !src || dstW <= 0 || dstH <= 0 || srcW <= 0 || srcH <= 0) return;
    if (dstW == srcW && dstH == srcH) {
        buf_to_buf(src, srcW, srcH, srcPitch, dst, dstPitch);
        return;
    }
    stretch(dst, dstPitch, dstW, dstH, 0, dstW, 0, dstH, src, srcW, srcH, srcPitch);
}

void drawScaledBuf(unsigned char* dst, int dstW, int dstH, const unsigned char* src, int srcW,
                   int srcH) {
    if (dst && src && dstW == srcW && dstH == srcH && dstW > 0 && dstH > 0) {
        std::memcpy(dst, src, size_t(dstW) * size_t(dstH));
        return;
    }
    drawScaled(dst, dstW, dstH, dstW, src, srcW, srcH, srcW);
}

int displayInWindow(const unsigned char* data, int width, int height, int pitch) {
    ManagedWindow* w = windowCurrent();
    if (!w || !data) return 0;
    if (windowDisplayHook) windowDisplayHook(currentWindow, w, data, width, height);
    w = windowCurrent(); // the hook may have changed the window
    Target t = currentTarget();
    if (!w || !t.buf) return 0;
    if (width != pitch)
        drawScaled(t.buf, t.width, t.height, t.width, data, width, height, pitch);
    else
        drawScaledBuf(t.buf, t.width, t.height, data, width, height);
    return 1;
}

int windowDisplayBuf(const unsigned char* src, int srcW, int srcH, int x, int y, int w, int h) {
    return copyInto(src, srcW, srcH, x, y, w, h, false);
}

int windowDisplayTransBuf(const unsigned char* src, int srcW, int srcH, int x, int y, int w,
                          int h) {
    return copyInto(src, srcW, srcH, x, y, w, h, true);
}

int windowDisplayBufScaled(const unsigned char* src, int srcW, int srcH, int x, int y, int w,
                           int h) {
    Target t = currentTarget();
    if (!t.buf || !src) return 0;
    stretchInto(t, x, y, w, h, src, srcW, srcH, srcW);
    return 1;
}

namespace {

typedef unsigned char* (*Loader)(const char* name, int* width, int* height);

int showFile(const char* name, Loader load) {
    if (!windowCurrent() || !name) return 0;
    int w = 0, h = 0;
    unsigned char* data = load(name, &w, &h);
    if (!data) return 0;
    displayInWindow(data, w, h, w);
    release(data);
    return 1;
}

} // namespace

int displayFile(const char* name) {
    return showFile(name, loadDataFile);
}

int displayFileRaw(const char* name) {
    return showFile(name, loadRawDataFile);
}

int windowDisplayRaw(const char* name) {
    return showFile(name, loadRawDataFile);
}

int windowDisplayWithPalette(const char* name, const unsigned char* reserved) {
    if (!windowCurrent() || !name) return 0;
    // What the screen shows while the picture is drawn: black, except the
    // reserved entries, which keep their colours throughout.
    unsigned char dark[768] = {};
    if (reserved)
        for (int i = 0; i < 256; i++)
            if (reserved[i]) std::memcpy(dark + 3 * i, getColorPalette() + 3 * i, 3);
    int w = 0, h = 0;
    unsigned char* data = loadRawDataFile(name, &w, &h);
    if (!data) return 0;
    if (colorBuildColorTable(datafileGetPalette(), reserved) != 0) {
        release(data);
        return 0;
    }
    datafileConvertData(data, datafileGetPalette(), w, h);
    setSystemPalette(dark);
    displayInWindow(data, w, h, w);
    windowDraw();
    setSystemPalette(getColorPalette());
    release(data);
    return 1;
}

int windowDisplay(const char* name, int x, int y, int w, int h) {
    if (!windowCurrent() || !name) return 0;
    int iw = 0, ih = 0;
    unsigned char* data = loadDataFile(name, &iw, &ih);
    if (!data) return 0;
    copyInto(data, iw, ih, x, y, w, h, false);
    release(data);
    return 1;
}

int windowDisplayScaled(const char* name, int x, int y, int w, int h) {
    Target t = currentTarget();
    if (!t.buf || !name) return 0;
    int iw = 0, ih = 0;
    unsigned char* data = loadDataFile(name, &iw, &ih);
    if (!data) return 0;
    stretchInto(t, x, y, w, h, data, iw, ih, iw);
    release(data);
    return 1;
}

// The mask: for every row, runs until the row is covered, each starting with
// a big-endian 16-bit header h. 0x4000 set: copy (h & 0x3FFF) source pixels.
// Else 0x8000 set: skip (h & 0x7FFF) pixels. Else: blend h pixels, each with
// its own weight byte a (source weight a / 256, background (255 - a) / 256),
// followed by a pad byte when h is odd.
void alphaBltBuf(const unsigned char* src, int width, int height, int srcPitch,
                 const unsigned char* background, const unsigned char* alphaRuns,
                 unsigned char* dst, int dstPitch) {
    if (!src || !background || !alphaRuns || !dst || width <= 0) return;
    const unsigned char* cmap = getColorPalette();
    const unsigned char* m = alphaRuns;
    for (int y = 0; y < height; y++) {
        const unsigned char* s = src + size_t(y) * size_t(srcPitch);
        const unsigned char* bg = background + size_t(y) * size_t(width);
        unsigned char* d = dst + size_t(y) * size_t(dstPitch);
        int x = 0;
        while (x < width) {
            int h = (m[0] << 8) | m[1];
            m += 2;
            int len = h & 0x4000 ? h & 0x3FFF : h & 0x8000 ? h & 0x7FFF : h;
            if (len == 0) break;
            int n = len < width - x ? len : width - x;
            if (h & 0x4000) {
                std::memcpy(d + x, s + x, size_t(n));
            } else if (!(h & 0x8000)) {
                for (int i = 0; i < n; i++) {
                    int a = m[i];
                    const unsigned char* fc = cmap + 3 * s[x + i];
                    const unsigned char* bc = cmap + 3 * bg[x + i];
                    int r = alphaBlendTable[fc[0] & 63][a] + alphaBlendTable[bc[0] & 63][255 - a];
                    int g = alphaBlendTable[fc[1] & 63][a] + alphaBlendTable[bc[1] & 63][255 - a];
                    int b = alphaBlendTable[fc[2] & 63][a] + alphaBlendTable[bc[2] & 63][255 - a];
                    d[x + i] = colorTable[(r << 10) | (g << 5) | b];
                }
                m += len + (len & 1);
            }
            x += n;
        }
    }
}
