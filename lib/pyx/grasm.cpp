// grasm: row copies (see grasm.h).
//
// Vector paths: the plain copy moves each row (or the whole block when the
// rows lie back to back) with the C library's block move, which uses the
// widest moves the processor offers; the transparent copy aligns the
// destination to 16 bytes and merges 16-byte words with GCC/Clang vector
// extensions (SSE2 on x86-64, NEON on ARM, plain code elsewhere), a byte mask
// choosing the old destination where the source is 0. Plain paths: 4-byte
// words and single bytes, as the original plain code. Both paths give the
// same bytes for any arguments (tests compare them on every width and
// alignment). Rows with a width or height of 0 or below copy nothing. Row y starts at pointer + y *
// pitch, so pitches may be negative (bottom-up buffers).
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

typedef uint8_t v32 __attribute__((vector_size(32)));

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

inline void trans_bytes(unsigned char* d, const unsigned char* s, int n) {
    for (int i = 0; i < n; i++)
        if (s[i]) d[i] = s[i];
}

} // namespace

void PYX_srcCopy_vector(unsigned char* dst, int dst_pitch, const unsigned char* src, int src_pitch,
                        int width, int height) {
    if (width <= 0 || height <= 0) return;
    // A block without gaps between rows moves at once; otherwise row by row.
    // The C library's block move uses the widest moves the processor has.
    if (dst_pitch == width && src_pitch == width) {
        std::memmove(dst, src, size_t(width) * size_t(height));
        return;
    }
    for (int y = 0; y < height; y++)
        std::memmove(dst + ptrdiff_t(y) * dst_pitch, src + ptrdiff_t(y) * src_pitch, size_t(width));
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

// On x86-64 a second build of the transparent copy for processors with AVX2
// is chosen at load time; both builds compute the same bytes.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QV_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QV_VECTOR_CLONES
#endif

QV_VECTOR_CLONES
void PYX_transSrcCopy_vector(unsigned char* dst, int dst_pitch, const unsigned char* src,
                             int src_pitch, int width, int height) {
    if (width <= 0 || height <= 0) return;
    const v32 zero = {};
    for (int y = 0; y < height; y++) {
        unsigned char* d = dst + ptrdiff_t(y) * dst_pitch;
        const unsigned char* s = src + ptrdiff_t(y) * src_pitch;
        int head = head_count(d, width);
        trans_bytes(d, s, head);
        d += head;
        s += head;
        int n = width - head;
        for (; n >= 64; n -= 64, d += 64, s += 64) {
            // Written out without helper calls: 32-byte vectors are not passed
            // between functions (their calling convention depends on AVX).
            v32 s0, s1, d0, d1;
            std::memcpy(&s0, s, 32);
            std::memcpy(&s1, s + 32, 32);
            std::memcpy(&d0, d, 32);
            std::memcpy(&d1, d + 32, 32);
            v32 k0 = (v32)(s0 == zero), k1 = (v32)(s1 == zero); // 0xFF where transparent
            d0 = (s0 & ~k0) | (d0 & k0);
            d1 = (s1 & ~k1) | (d1 & k1);
            std::memcpy(d, &d0, 32);
            std::memcpy(d + 32, &d1, 32);
        }
        for (; n >= 16; n -= 16, d += 16, s += 16) {
            v16 sv = load16(s);
            v16 keep = (v16)(sv == v16{});
            store16(d, (sv & ~keep) | (load16(d) & keep));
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
            d[i] = s[i] ? s[i] : d[i];
            d[i + 1] = s[i + 1] ? s[i + 1] : d[i + 1];
            d[i + 2] = s[i + 2] ? s[i + 2] : d[i + 2];
            d[i + 3] = s[i + 3] ? s[i + 3] : d[i + 3];
        }
        for (; i < width; i++) d[i] = s[i] ? s[i] : d[i];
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
