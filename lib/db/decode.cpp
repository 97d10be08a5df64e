// decode: the LZSS expander for archive members.
//
// Index
//   lzss_run ............. the group decoder shared by every entry point
//   lzss_decode_mem ...... code in memory -> buffer
//   lzss_decode_to_buf ... code on a C stream -> buffer (1024-byte input buffer)
//   lzss_decode_to_sink .. code on a C stream -> a sink function (64 KiB staging)
//   lzss_decode_to_file .. code on a C stream -> C stream (through the sink)
//
// How the window is kept. The 4096-byte ring always holds the last 4096
// output bytes, and before any output it holds spaces. So instead of a
// separate ring the decoder reads history straight from the output it has
// written: a reference to ring position p is a copy from `distance` bytes
// back, where distance = (write position - p) mod 4096, 0 meaning 4096.
// Bytes before the start of the output are spaces. The ring positions 4078
// to 4095 are not set by the pre-fill; well-formed code never reads them
// before they are written, and this decoder reads them as spaces too, so
// the result never depends on an earlier call. lzss_decode_to_sink keeps
// the last 4096 bytes at the front of its staging buffer when it flushes, so
// the same rule holds there.
//
// The fast path decodes a whole group (flag byte and eight items) with no
// per-item check while at least 32 code bytes are buffered (a group of at
// most 17 plus slack for 8-byte literal copies) and the output has room for
// the largest group (8 x 18 bytes plus 24 bytes of copy slack).
// The last group, and any group near the end of the output, is decoded item
// by item with every bound checked. Damaged code (a reference cut off by the
// end of the code, or more output than the caller's size) gives -1.
#include "lib/db/decode.h"

#include <array>
#include <climits>
#include <cstring>

namespace {

constexpr unsigned kRingSize = 4096;
constexpr unsigned kRingMask = kRingSize - 1;
constexpr unsigned kRingStart = kRingSize - 18; // 4078
constexpr size_t kGroupCode = 17;               // flag byte + 8 two-byte references
constexpr size_t kFastInput = kGroupCode + 15;  // a group + the 8-byte literal copy slack
constexpr size_t kGroupRoom = 8 * 18 + 24;      // largest group + copy slack

enum lzss_status { LZSS_DONE, LZSS_NEED_INPUT, LZSS_NEED_ROOM, LZSS_ERROR };

struct lzss_sink {
    uint8_t* out;
    size_t pos;     // bytes written to out
    size_t cap;     // size of out
    unsigned wbase; // ring write position of out[0]
    bool can_flush; // out may be emptied on LZSS_NEED_ROOM
};

// Copies len bytes from `dist` back, reading spaces before out[0]. Handles
// every overlap. Only valid when out[0] is the start of the output or at
// least 4096 bytes of history lie before pos.
inline void copy_slow(uint8_t* out, size_t pos, unsigned dist, unsigned len) {
    for (unsigned j = 0; j < len; j++) {
        size_t at = pos + j;
        out[at] = at >= dist ? out[at - dist] : uint8_t(' ');
    }
}

// Copy for the fast path, writing up to 24 bytes from pos whatever len is
// (the caller guarantees the room; bytes past pos + len are overwritten
// before they are read). A source at least 8 bytes back is copied in three
// 8-byte chunks, each reading only finished bytes. A closer source repeats
// a short pattern, copied byte by byte from the pattern itself.
inline void copy_fast(uint8_t* out, size_t pos, unsigned dist, unsigned len) {
    uint8_t* d = out + pos;
    if (dist >= 8 && dist <= pos) {
        const uint8_t* s = d - dist;
        std::memcpy(d, s, 8);
        std::memcpy(d + 8, s + 8, 8);
        std::memcpy(d + 16, s + 16, 8);
    } else if (dist == 1 && pos >= 1) {
        std::memset(d, d[-1], 24);
    } else if ((dist == 2 || dist == 4) && dist <= pos) {
        // A 2- or 4-byte pattern spread over a word in a register.
        uint64_t v;
        if (dist == 2) {
            uint16_t p;
            std::memcpy(&p, d - 2, 2);
            v = p * 0x0001000100010001ull;
        } else {
            uint32_t p;
            std::memcpy(&p, d - 4, 4);
            v = p * 0x0000000100000001ull;
        }
        std::memcpy(d, &v, 8);
        std::memcpy(d + 8, &v, 8);
        std::memcpy(d + 16, &v, 8);
    } else if (dist <= pos) {
        // A pattern of 3, 5, 6 or 7 bytes: every byte is read from the pattern
        // itself (before pos), never from bytes this copy just wrote, which
        // would stall the processor's store forwarding.
        static constexpr auto kMod = [] {
            std::array<std::array<uint8_t, 18>, 8> t{};
            for (unsigned dd = 1; dd < 8; dd++)
                for (unsigned j = 0; j < 18; j++) t[dd][j] = uint8_t(j % dd);
            return t;
        }();
        const uint8_t* s = d - dist;
        const uint8_t* m = kMod[dist].data();
        for (unsigned j = 0; j < len; j++) d[j] = s[m[j]];
    } else {
        copy_slow(out, pos, dist, len);
    }
}

inline unsigned ref_distance(unsigned wbase, size_t pos, unsigned b0, unsigned b1) {
    unsigned p = b0 | ((b1 & 0xF0u) << 4);
    unsigned d = unsigned(wbase + pos - p) & kRingMask;
    return d ? d : kRingSize;
}

// Decodes whole groups from in[*ip .. in_len). With `final` the code ends at
// in_len; otherwise more code follows and the decoder stops (NEED_INPUT)
// once fewer than 32 bytes are left, so a group is never split.
lzss_status lzss_run(const uint8_t* in, size_t in_len, size_t* ip_io, bool final, lzss_sink* s) {
    size_t ip = *ip_io;
    uint8_t* out = s->out;
    size_t pos = s->pos;
    const size_t cap = s->cap;
    const unsigned wbase = s->wbase; // a local: output writes may alias the sink
    lzss_status st = LZSS_DONE;

    for (;;) {
        size_t avail = in_len - ip;
        if (avail >= kFastInput && cap - pos >= kGroupRoom) {
            // A whole group with no per-item checks. Runs of literals (set
            // flag bits) are copied eight bytes at a time and the run length
            // taken from the flag bits, so the common case has one branch
            // per run instead of one per byte.
            unsigned flags = in[ip++];
            unsigned left = 8;
            for (;;) {
                unsigned lits = unsigned(__builtin_ctz(~flags)); // <= left: high bits are 0
                std::memcpy(out + pos, in + ip, 8);
                pos += lits;
                ip += lits;
                left -= lits;
                if (!left) break;
                flags >>= lits;
                unsigned b0 = in[ip], b1 = in[ip + 1];
                ip += 2;
                unsigned len = (b1 & 15u) + 3;
                copy_fast(out, pos, ref_distance(wbase, pos, b0, b1), len);
                pos += len;
                flags >>= 1;
                if (!--left) break;
            }
            continue;
        }
        if (avail == 0 && final) break;
        if (avail < kFastInput && !final) {
            st = LZSS_NEED_INPUT;
            break;
        }
        if (cap - pos < kGroupRoom && s->can_flush) {
            st = LZSS_NEED_ROOM;
            break;
        }
        // One group with every bound checked: the last group of the code, or
        // a group close to the end of the output buffer.
        unsigned flags = in[ip++];
        for (unsigned bit = 0; bit < 8 && ip < in_len; bit++) {
            if (flags & (1u << bit)) {
                if (pos >= cap) goto damaged;
                out[pos++] = in[ip++];
            } else {
                if (in_len - ip < 2) goto damaged; // the code ends inside a reference
                unsigned b0 = in[ip], b1 = in[ip + 1];
                ip += 2;
                unsigned len = (b1 & 15u) + 3;
                if (cap - pos < len) goto damaged;
                copy_slow(out, pos, ref_distance(wbase, pos, b0, b1), len);
                pos += len;
            }
        }
    }
    *ip_io = ip;
    s->pos = pos;
    return st;
damaged:
    *ip_io = ip;
    s->pos = pos;
    return LZSS_ERROR;
}

// Input side of the stream decoders. One decode runs at a time.
uint8_t decode_buffer[1024];
size_t decode_buffer_position;
size_t decode_buffer_end;
long decode_bytes_left;

// Staging buffer of lzss_decode_to_sink; its first 4096 bytes carry the
// history across flushes.
uint8_t decode_stage[64 * 1024];

// Drives lzss_run over code read from `in`. With a flushable sink, `flush`
// is called to empty it. Returns the total output or -1.
template <typename Flush> long lzss_stream(FILE* in, long code_len, lzss_sink* s, Flush flush) {
    if (!in || code_len < 0) return -1;
    decode_buffer_position = decode_buffer_end = 0;
    decode_bytes_left = code_len;
    long flushed = 0;
    for (;;) {
        size_t buffered = decode_buffer_end - decode_buffer_position;
        if (decode_bytes_left > 0 && buffered < kFastInput) {
            std::memmove(decode_buffer, decode_buffer + decode_buffer_position, buffered);
            size_t want = sizeof decode_buffer - buffered;
            if (long(want) > decode_bytes_left) want = size_t(decode_bytes_left);
            size_t got = std::fread(decode_buffer + buffered, 1, want, in);
            decode_buffer_position = 0;
            decode_buffer_end = buffered + got;
            decode_bytes_left -= long(got);
            if (got != want) return -1; // the stream ended inside the code
        }
        lzss_status st = lzss_run(decode_buffer, decode_buffer_end, &decode_buffer_position,
                                  decode_bytes_left == 0, s);
        if (st == LZSS_DONE) return flushed + long(s->pos);
        if (st == LZSS_ERROR) return -1;
        if (st == LZSS_NEED_ROOM) {
            long n = flush(s);
            if (n < 0) return -1;
            flushed += n;
        }
    }
}

} // namespace

long lzss_decode_mem(const void* code, size_t code_len, void* out, size_t out_size) {
    if ((!code && code_len) || (!out && out_size)) return -1;
    lzss_sink s{static_cast<uint8_t*>(out), 0, out_size, kRingStart, false};
    size_t ip = 0;
    if (code_len == 0) return 0;
    if (lzss_run(static_cast<const uint8_t*>(code), code_len, &ip, true, &s) != LZSS_DONE)
        return -1;
    return long(s.pos);
}

long lzss_decode_to_buf(FILE* in, void* out, long code_len, long out_size) {
    if (out_size < 0 || (!out && out_size)) return -1;
    lzss_sink s{static_cast<uint8_t*>(out), 0, size_t(out_size), kRingStart, false};
    return lzss_stream(in, code_len, &s, [](lzss_sink*) { return -1L; });
}

long lzss_decode_to_sink(FILE* in, long code_len, long out_max, lzss_out_func sink, void* ctx) {
    if (!sink || out_max < 0) return -1;
    lzss_sink s{decode_stage, 0, sizeof decode_stage, kRingStart, true};
    long delivered = 0;
    auto deliver = [&](const uint8_t* p, size_t n) -> bool {
        if (n > size_t(out_max - delivered)) return false; // more than the caller allows
        if (n && sink(ctx, p, n) != 0) return false;
        delivered += long(n);
        return true;
    };
    long total = lzss_stream(in, code_len, &s, [&](lzss_sink* sk) -> long {
        // Deliver everything but the last 4096 bytes, which stay as history.
        size_t n = sk->pos - kRingSize;
        if (!deliver(sk->out, n)) return -1;
        std::memmove(sk->out, sk->out + n, kRingSize);
        sk->pos = kRingSize;
        sk->wbase = unsigned(sk->wbase + n) & kRingMask;
        return long(n);
    });
    if (total < 0 || !deliver(s.out, s.pos)) return -1;
    return total;
}

long lzss_decode_to_file(FILE* in, FILE* out, long code_len) {
    if (!out) return -1;
    return lzss_decode_to_sink(
        in, code_len, LONG_MAX,
        [](void* ctx, const void* p, size_t n) {
            return std::fwrite(p, 1, n, static_cast<FILE*>(ctx)) == n ? 0 : -1;
        },
        out);
}
