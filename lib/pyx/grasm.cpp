// grasm: row copies (see grasm.h).
//
// Vector paths: the plain copy moves each row (or the whole block when the
// rows lie back to back) with the C library's block move, which uses the
// widest moves the processor offers, and a row of at most 64 bytes inline
// (a call costs more than such a row: a window refresh is mostly narrow
// strips); the transparent copy aligns the destination to 16 bytes and
// merges 16-byte words with GCC/Clang vector extensions (SSE2 on x86-64,
// NEON on ARM, plain code elsewhere), a byte mask choosing the old
// destination where the source is 0, and a row of 16 to 64 bytes (a cursor,
// an icon) unaligned in words that may overlap each other. Plain paths: 4-byte
// words and single bytes, as the original plain code. Both paths give the
// same bytes for any arguments (tests compare them on every width and
// alignment). Rows with a width or height of 0 or below copy nothing. Row y
// starts at pointer + y * pitch, so pitches may be negative (bottom-up
// buffers).
//
// Decisions:
// - Overlap. Source and destination may share bytes: a block moved inside
//   one buffer (text scrolled up, a picture moved by a few pixels, rows
//   shifted down). Every copy then gives what it would give through a
//   temporary block, like memmove: the whole source is read before anything
//   is written, and a transparent copy lays the old source over the old
//   destination. One driver (copy_block) orders the work for both paths; its
//   row routines only ever run forward:
//   - blocks whose address ranges do not meet: rows in order;
//   - one pitch (one buffer) whose rows do not overlap each other: a
//     destination before its source is copied from the first row forward
//     (every byte is read before the forward copy reaches it); a destination
//     after its source from the last row backward, and where a destination
//     row starts inside its own source row, that row goes through a 1 KiB
//     stack buffer from its end backward (the vector path's plain rows are
//     block moves, exact either way, and need no buffer);
//   - anything else (two pitches whose blocks meet, a block flipped upside
//     down in place, rows that overlap each other): the source block is
//     first copied to a temporary block from the library's allocator. When
//     none can be had, nothing is copied (no caller makes such copies; the
//     window system moves blocks only inside one buffer).
#include "lib/pyx/grasm.h"

#include "lib/pyx/memory.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// The video backend owns the switch; this weak definition stands in when it
// is not linked (tests, tools).
__attribute__((weak)) int mmxEnabled = 0;

namespace {

// The row routines and the driver are built into each path (and into each
// processor build of the transparent vector copy), never called through a
// pointer.
#define QV_INLINE inline __attribute__((always_inline))

typedef uint8_t v16 __attribute__((vector_size(16)));

// Unaligned loads and stores of a word of any size.
template <typename T> inline T load(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T> inline void store(unsigned char* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

inline v16 load16(const unsigned char* p) {
    return load<v16>(p);
}

inline void store16(unsigned char* p, v16 v) {
    store(p, v);
}

typedef uint8_t v32 __attribute__((vector_size(32)));

inline uint32_t load4(const unsigned char* p) {
    return load<uint32_t>(p);
}

inline void store4(unsigned char* p, uint32_t v) {
    store(p, v);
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

// ---- the rows: forward only; each reads a source byte no later than the
// step that writes the destination byte at the same place, so a destination
// before its source in memory may overlap it.

// A row of at most 64 bytes without a call: two to four words that may
// overlap each other cover it, all read before any is written, so the row
// is exact whatever the overlap (as the block move).
QV_INLINE void row_copy_short(unsigned char* d, const unsigned char* s, int n) {
    if (n >= 32) {
        v16 a = load16(s), b = load16(s + 16), c = load16(s + n - 32), e = load16(s + n - 16);
        store16(d, a), store16(d + 16, b), store16(d + n - 32, c), store16(d + n - 16, e);
    } else if (n >= 16) {
        v16 a = load16(s), b = load16(s + n - 16);
        store16(d, a), store16(d + n - 16, b);
    } else if (n >= 8) {
        uint64_t a = load<uint64_t>(s), b = load<uint64_t>(s + n - 8);
        store(d, a), store(d + n - 8, b);
    } else if (n >= 4) {
        uint32_t a = load4(s), b = load4(s + n - 4);
        store4(d, a), store4(d + n - 4, b);
    } else if (n > 0) {
        unsigned char a = s[0], b = s[n / 2], c = s[n - 1];
        d[0] = a, d[n / 2] = b, d[n - 1] = c;
    }
}

constexpr int SHORT_ROW = 64;

QV_INLINE void row_copy_vector(unsigned char* d, const unsigned char* s, int n) {
    if (n <= SHORT_ROW)
        row_copy_short(d, s, n);
    else
        std::memmove(d, s, size_t(n));
}

QV_INLINE void row_copy_plain(unsigned char* d, const unsigned char* s, int n) {
    int head = int((8 - (reinterpret_cast<uintptr_t>(d) & 7)) & 7);
    if (head > n) head = n;
    int i = 0;
    for (; i < head; i++) d[i] = s[i];
    for (; i + 4 <= n; i += 4) store4(d + i, load4(s + i));
    for (; i < n; i++) d[i] = s[i];
}

inline v16 trans16(v16 sv, v16 dv) {
    v16 keep = (v16)(sv == v16{}); // 0xFF where transparent
    return (sv & ~keep) | (dv & keep);
}

// A row of 16 to 64 bytes without aligning: two to four words that may
// overlap each other, source and destination all read before any is
// written (a byte merged twice gets the same value both times).
QV_INLINE void row_trans_short(unsigned char* d, const unsigned char* s, int n) {
    if (n >= 32) {
        v16 a = trans16(load16(s), load16(d)), b = trans16(load16(s + 16), load16(d + 16));
        v16 c = trans16(load16(s + n - 32), load16(d + n - 32));
        v16 e = trans16(load16(s + n - 16), load16(d + n - 16));
        store16(d, a), store16(d + 16, b), store16(d + n - 32, c), store16(d + n - 16, e);
    } else {
        v16 a = trans16(load16(s), load16(d)), b = trans16(load16(s + n - 16), load16(d + n - 16));
        store16(d, a), store16(d + n - 16, b);
    }
}

QV_INLINE void row_trans_vector(unsigned char* d, const unsigned char* s, int width) {
    if (width >= 16 && width <= SHORT_ROW) return row_trans_short(d, s, width);
    const v32 zero = {};
    int head = head_count(d, width);
    trans_bytes(d, s, head);
    d += head;
    s += head;
    int n = width - head;
    for (; n >= 64; n -= 64, d += 64, s += 64) {
        // Written out without helper calls: 32-byte vectors are not passed
        // between functions (their calling convention depends on AVX). All
        // four loads come before the stores.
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

QV_INLINE void row_trans_plain(unsigned char* d, const unsigned char* s, int width) {
    int i = 0;
    for (; i + 4 <= width; i += 4) {
        d[i] = s[i] ? s[i] : d[i];
        d[i + 1] = s[i + 1] ? s[i + 1] : d[i + 1];
        d[i + 2] = s[i + 2] ? s[i + 2] : d[i + 2];
        d[i + 3] = s[i + 3] ? s[i + 3] : d[i + 3];
    }
    for (; i < width; i++) d[i] = s[i] ? s[i] : d[i];
}

// ---- the driver ---------------------------------------------------------

constexpr int BOUNCE = 1024;

// Lowest address of a block and one past its highest.
struct span {
    uintptr_t lo, hi;
};

inline span block_span(const unsigned char* p, int pitch, int width, int height) {
    uintptr_t first = reinterpret_cast<uintptr_t>(p);
    uintptr_t last = first + uintptr_t(ptrdiff_t(height - 1) * pitch);
    return first <= last ? span{first, last + uintptr_t(width)}
                         : span{last, first + uintptr_t(width)};
}

inline bool spans_meet(span a, span b) {
    return a.lo < b.hi && b.lo < a.hi;
}

typedef void row_func(unsigned char* d, const unsigned char* s, int n);

// A block moved inside one buffer: same pitch, rows apart from each other.
// exact_row: the row routine is exact whatever the overlap (the block move).
template <row_func row, bool exact_row>
QV_INLINE void move_block(unsigned char* dst, const unsigned char* src, ptrdiff_t pitch, int width,
                          int height) {
    if (pitch < 0) { // walk a bottom-up block from its lowest row
        dst += (height - 1) * pitch;
        src += (height - 1) * pitch;
        pitch = -pitch;
    }
    ptrdiff_t offset =
        ptrdiff_t(reinterpret_cast<uintptr_t>(dst) - reinterpret_cast<uintptr_t>(src));
    if (offset == 0) return; // every byte onto itself: nothing changes
    if (offset < 0) {
        for (int y = 0; y < height; y++) row(dst + y * pitch, src + y * pitch, width);
        return;
    }
    for (int y = height - 1; y >= 0; y--) {
        unsigned char* d = dst + y * pitch;
        const unsigned char* s = src + y * pitch;
        if (exact_row || offset >= width) {
            row(d, s, width);
            continue;
        }
        // The destination row starts inside its source row: from the end.
        unsigned char bounce[BOUNCE];
        for (int x = width; x > 0;) {
            int n = x < BOUNCE ? x : BOUNCE;
            x -= n;
            std::memcpy(bounce, s + x, size_t(n));
            row(d + x, bounce, n);
        }
    }
}

template <row_func row, bool exact_row = false>
QV_INLINE void copy_block(unsigned char* dst, int dst_pitch, const unsigned char* src,
                          int src_pitch, int width, int height) {
    if (width <= 0 || height <= 0) return;
    span d = block_span(dst, dst_pitch, width, height);
    span s = block_span(src, src_pitch, width, height);
    if (!spans_meet(d, s)) {
        for (int y = 0; y < height; y++)
            row(dst + ptrdiff_t(y) * dst_pitch, src + ptrdiff_t(y) * src_pitch, width);
        return;
    }
    int64_t reach = dst_pitch < 0 ? -int64_t(dst_pitch) : int64_t(dst_pitch);
    if (height == 1 || (dst_pitch == src_pitch && reach >= width)) {
        move_block<row, exact_row>(dst, src, height == 1 ? 0 : ptrdiff_t(dst_pitch), width, height);
        return;
    }
    size_t size = size_t(width) * size_t(height);
    unsigned char* tmp = static_cast<unsigned char*>(mem_malloc(size));
    if (!tmp) return;
    for (int y = 0; y < height; y++)
        std::memcpy(tmp + size_t(y) * size_t(width), src + ptrdiff_t(y) * src_pitch, size_t(width));
    for (int y = 0; y < height; y++)
        row(dst + ptrdiff_t(y) * dst_pitch, tmp + size_t(y) * size_t(width), width);
    mem_free(tmp);
}

} // namespace

void PYX_srcCopy_vector(unsigned char* dst, int dst_pitch, const unsigned char* src, int src_pitch,
                        int width, int height) {
    if (width <= 0 || height <= 0) return;
    // A block without gaps between rows moves at once (the block move is
    // exact whatever the overlap).
    if (dst_pitch == width && src_pitch == width) {
        std::memmove(dst, src, size_t(width) * size_t(height));
        return;
    }
    copy_block<row_copy_vector, true>(dst, dst_pitch, src, src_pitch, width, height);
}

void PYX_srcCopy_plain(unsigned char* dst, int dst_pitch, const unsigned char* src, int src_pitch,
                       int width, int height) {
    copy_block<row_copy_plain>(dst, dst_pitch, src, src_pitch, width, height);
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
    copy_block<row_trans_vector>(dst, dst_pitch, src, src_pitch, width, height);
}

void PYX_transSrcCopy_plain(unsigned char* dst, int dst_pitch, const unsigned char* src,
                            int src_pitch, int width, int height) {
    copy_block<row_trans_plain>(dst, dst_pitch, src, src_pitch, width, height);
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

int PYX_blocks_meet(const unsigned char* a, int a_pitch, int a_width, int a_height,
                    const unsigned char* b, int b_pitch, int b_width, int b_height) {
    if (a_width <= 0 || a_height <= 0 || b_width <= 0 || b_height <= 0) return 0;
    return spans_meet(block_span(a, a_pitch, a_width, a_height),
                      block_span(b, b_pitch, b_width, b_height))
               ? 1
               : 0;
}
