// grasm: row copies (see grasm.h).
//
// The vector paths use GCC/Clang vector extensions on 16-byte words (SSE2 on
// x86-64, NEON on ARM, plain code elsewhere). Rows with a width or height of
// 0 or below copy nothing. Row y starts at pointer + y * pitch, so pitches
// may be negative (bottom-up buffers).
#include "lib/pyx/grasm.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// The video backend owns the switch; this weak definition stands in when it
// is not linked (tests, tools).
__attribute__((weak)) int mmxEnabled = 0;

namespace {

typedef uint8_t v16 __attribute__((vector_size(16)));

inline v16 load16(const unsigned char* p) {
    v16 v;
    std::memcpy(&v, p, 16);
    return v;
}

inline void store16(unsigned char* p, v16 v) {
    std::memcpy(p, &v, 16);
}

inline uint32_t load4(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void store4(unsigned char* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

// Bytes needed to bring p to a multiple of 16, at most width.
inline int head_count(const unsigned char* p, int width) {
    int head = int((16 - (reinterpret_cast<uintptr_t>(p) & 15)) & 15);
    return head < width ? head : width;
}

// Copies n (< 16) bytes as 8-, 4-, 2- and 1-byte moves.
inline void copy_small(unsigned char* d, const unsigned char* s, int n) {
    if (n & 8) std::memcpy(d, s, 8), d += 8, s += 8;
    if (n & 4) std::memcpy(d, s, 4), d += 4, s += 4;
    if (n & 2) std::memcpy(d, s, 2), d += 2, s += 2;
    if (n & 1) *d = *s;
}

inline void trans_bytes(unsigned char* d, const unsigned char* s, int n) {
    for (int i = 0; i < n; i++)
        if (s[i]) d[i] = s[i];
}

} // namespace

void PYX_srcCopy_vector(unsigned char* dst, int dst_pitch, const unsigned char* src, int src_pitch,
                        int width, int height) {
    if (width <= 0 || height <= 0) return;
    for (int y = 0; y < height; y++) {
        unsigned char* d = dst + ptrdiff_t(y) * dst_pitch;
        const unsigned char* s = src + ptrdiff_t(y) * src_pitch;
        int head = head_count(d, width);
        copy_small(d, s, head);
        d += head;
        s += head;
        int n = width - head;
        for (; n >= 64; n -= 64, d += 64, s += 64) {
            v16 a = load16(s), b = load16(s + 16), c = load16(s + 32), e = load16(s + 48);
            store16(d, a);
            store16(d + 16, b);
            store16(d + 32, c);
            store16(d + 48, e);
        }
        for (; n >= 16; n -= 16, d += 16, s += 16) store16(d, load16(s));
        copy_small(d, s, n);
    }
}

void PYX_srcCopy_plain(unsigned char* dst, int dst_pitch, const unsigned char* src, int src_pitch,
                       int width, int height) {
    if (width <= 0 || height <= 0) return;
    for (int y = 0; y < height; y++) {
        unsigned char* d = dst + ptrdiff_t(y) * dst_pitch;
        const unsigned char* s = src + ptrdiff_t(y) * src_pitch;
        int head = int((8 - (reinterpret_cast<uintptr_t>(d) & 7)) & 7);
        if (head > width) head = width;
        int i = 0;
        for (; i < head; i++) d[i] = s[i];
        for (; i + 4 <= width; i += 4) store4(d + i, load4(s + i));
        for (; i < width; i++) d[i] = s[i];
    }
}

void PYX_transSrcCopy_vector(unsigned char* dst, int dst_pitch, const unsigned char* src,
                             int src_pitch, int width, int height) {
    if (width <= 0 || height <= 0) return;
    const v16 zero = {};
    for (int y = 0; y < height; y++) {
        unsigned char* d = dst + ptrdiff_t(y) * dst_pitch;
        const unsigned char* s = src + ptrdiff_t(y) * src_pitch;
        int head = head_count(d, width);
        trans_bytes(d, s, head);
        d += head;
        s += head;
        int n = width - head;
        for (; n >= 16; n -= 16, d += 16, s += 16) {
            v16 sv = load16(s);
            v16 dv = load16(d);
            v16 keep = (v16)(sv == zero); // 0xFF where the source is transparent
            store16(d, (sv & ~keep) | (dv & keep));
        }
        trans_bytes(d, s, n);
    }
}

void PYX_transSrcCopy_plain(unsigned char* dst, int dst_pitch, const unsigned char* src,
                            int src_pitch, int width, int height) {
    if (width <= 0 || height <= 0) return;
    for (int y = 0; y < height; y++) {
        unsigned char* d = dst + ptrdiff_t(y) * dst_pitch;
        const unsigned char* s = src + ptrdiff_t(y) * src_pitch;
        int i = 0;
        for (; i + 4 <= width; i += 4) {
            if (s[i]) d[i] = s[i];
            if (s[i + 1]) d[i + 1] = s[i + 1];
            if (s[i + 2]) d[i + 2] = s[i + 2];
            if (s[i + 3]) d[i + 3] = s[i + 3];
        }
        for (; i < width; i++)
            if (s[i]) d[i] = s[i];
    }
}

void srcCopy(unsigned char* dst, int dst_pitch, const unsigned char* src, int src_pitch, int width,
             int height) {
    if (mmxEnabled)
        PYX_srcCopy_vector(dst, dst_pitch, src, src_pitch, width, height);
    else
        PYX_srcCopy_plain(dst, dst_pitch, src, src_pitch, width, height);
}

void transSrcCopy(unsigned char* dst, int dst_pitch, const unsigned char* src, int src_pitch,
                  int width, int height) {
    if (mmxEnabled)
        PYX_transSrcCopy_vector(dst, dst_pitch, src, src_pitch, width, height);
    else
        PYX_transSrcCopy_plain(dst, dst_pitch, src, src_pitch, width, height);
}
