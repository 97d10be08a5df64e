// lzss_encode: the LZSS coder of the archive packer.
//
// Index
//   window ........... the piece behind 4078 spaces, as the decoder sees it
//   match finder ..... hash chains over 3-byte prefixes, bounded by distance,
//                      and chains over whole 18-byte strings for the longest
//   lazy parse ....... take a match unless the next position has one at
//                      least two bytes longer
//   optimal parse .... longest match at every position, then a backward pass
//                      choosing literals (9 bits) or references (17 bits)
//
// Positions are indices into a buffer of 4078 spaces followed by the piece:
// index i is ring position i mod 4096, so a reference to a match at index c
// stores c & 4095, and any c at least i - 4096 is still in the ring.
#include "tools/qvdat/lzss_encode.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr size_t kRing = 4096;
constexpr size_t kPrefill = 4078;
constexpr unsigned kMinMatch = 3;
constexpr unsigned kMaxMatch = 18;
constexpr unsigned kHashBits = 13;
// Candidates examined per position: the lazy parse, and the optimal parse
// (which then sees every match the window holds, within reason).
constexpr unsigned kLazyChain = 256;
constexpr unsigned kBestChain = 4096;
// Matches this long are taken without looking at the next position.
constexpr unsigned kMaxLazy = 16;

// Length of the common prefix of a and b, at most limit; b + limit must be
// inside the buffer (a lies before b). Compares 8 bytes at a time.
inline unsigned match_len(const uint8_t* a, const uint8_t* b, unsigned limit) {
    unsigned len = 0;
    while (len + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, a + len, 8);
        std::memcpy(&y, b + len, 8);
        if (x != y) {
            uint64_t d = x ^ y;
            return len + unsigned(std::endian::native == std::endian::little
                                      ? std::countr_zero(d)
                                      : std::countl_zero(d)) /
                             8;
        }
        len += 8;
    }
    while (len < limit && a[len] == b[len]) len++;
    return len;
}

struct Match {
    unsigned len = 0;
    size_t pos = 0;
};

struct Finder {
    std::vector<uint8_t> buf; // kPrefill spaces + the piece
    std::vector<int32_t> head, prev;
    // Second chains keyed on all 18 bytes (a rolling hash): a match of the
    // greatest length is found in a step or two, without walking the
    // 3-byte chain through every shorter candidate (runs, repeated rows).
    std::vector<int32_t> head18, prev18;
    std::vector<uint32_t> roll; // hash of buf[i .. i+18)
    size_t end = 0;             // buf.size()
    unsigned max_chain = 0;

    void init(const uint8_t* src, size_t n, unsigned chain) {
        buf.assign(kPrefill + n, ' ');
        if (n) std::memcpy(buf.data() + kPrefill, src, n);
        end = buf.size();
        head.assign(size_t(1) << kHashBits, -1);
        prev.assign(end, -1);
        head18.assign(size_t(1) << kHashBits, -1);
        prev18.assign(end, -1);
        roll.assign(end, 0);
        if (end >= kMaxMatch) {
            constexpr uint32_t B = 0x01000193u;
            uint32_t top = 1; // B^17
            for (unsigned k = 1; k < kMaxMatch; k++) top *= B;
            uint32_t h = 0;
            for (unsigned k = 0; k < kMaxMatch; k++) h = h * B + buf[k];
            for (size_t i = 0;; i++) {
                roll[i] = h;
                if (i + kMaxMatch >= end) break;
                h = (h - buf[i] * top) * B + buf[i + kMaxMatch];
            }
        }
        max_chain = chain;
        // The last spaces of the pre-fill are history too. Earlier spaces add
        // nothing these do not (they hold the same bytes and are farther).
        for (size_t i = kPrefill - kMaxMatch; i < kPrefill; i++) insert(i);
    }
    unsigned hash(size_t i) const {
        uint32_t v = uint32_t(buf[i]) << 16 | uint32_t(buf[i + 1]) << 8 | buf[i + 2];
        return (v * 2654435761u) >> (32 - kHashBits);
    }
    unsigned hash18(size_t i) const { return (roll[i] * 2654435761u) >> (32 - kHashBits); }
    void insert(size_t i) {
        if (i + kMinMatch > end) return;
        unsigned h = hash(i);
        prev[i] = head[h];
        head[h] = int32_t(i);
        if (i + kMaxMatch <= end) {
            unsigned h18 = hash18(i);
            prev18[i] = head18[h18];
            head18[h18] = int32_t(i);
        }
    }
    // Longest match for position i among earlier positions in the ring.
    Match find(size_t i) const {
        Match best;
        if (i + kMinMatch > end) return best;
        unsigned limit = unsigned(std::min<size_t>(kMaxMatch, end - i));
        size_t lo = i >= kRing ? i - kRing : 0;
        const uint8_t* cur = buf.data() + i;
        if (limit == kMaxMatch) {
            unsigned steps = 4;
            for (int32_t c = head18[hash18(i)]; c >= 0 && size_t(c) >= lo && steps--;
                 c = prev18[size_t(c)]) {
                if (std::memcmp(buf.data() + c, cur, kMaxMatch) == 0) return {kMaxMatch, size_t(c)};
            }
        }
        unsigned chain = max_chain;
        for (int32_t c = head[hash(i)]; c >= 0 && size_t(c) >= lo && chain--; c = prev[size_t(c)]) {
            const uint8_t* cand = buf.data() + c;
            if (cand[best.len < limit ? best.len : 0] != cur[best.len < limit ? best.len : 0])
                continue;
            unsigned len = match_len(cand, cur, limit);
            if (len > best.len) {
                best.len = len;
                best.pos = size_t(c);
                if (len == limit) break;
            }
        }
        if (best.len < kMinMatch) best.len = 0;
        return best;
    }
};

struct Emitter {
    std::vector<uint8_t>& out;
    size_t flag_at = 0;
    unsigned bit = 8;
    void item(bool literal) {
        if (bit == 8) {
            flag_at = out.size();
            out.push_back(0);
            bit = 0;
        }
        if (literal) out[flag_at] |= uint8_t(1u << bit);
        bit++;
    }
    void literal(uint8_t c) {
        item(true);
        out.push_back(c);
    }
    void reference(size_t pos, unsigned len) {
        item(false);
        unsigned p = unsigned(pos & (kRing - 1));
        out.push_back(uint8_t(p & 0xFF));
        out.push_back(uint8_t(((p >> 4) & 0xF0) | (len - kMinMatch)));
    }
};

void encode_lazy(Finder& f, Emitter& e) {
    size_t i = kPrefill;
    bool have_next = false;
    Match next;
    while (i < f.end) {
        Match m = have_next ? next : f.find(i);
        have_next = false;
        f.insert(i);
        if (m.len == 0) {
            e.literal(f.buf[i++]);
            continue;
        }
        // Put the match off for a literal when the next position has one
        // at least two bytes longer (one longer rarely pays: 9 bits for the
        // literal against one byte more).
        if (m.len < kMaxLazy && i + 1 < f.end) {
            next = f.find(i + 1);
            if (next.len > m.len + 1) {
                e.literal(f.buf[i++]);
                have_next = true;
                continue;
            }
        }
        e.reference(m.pos, m.len);
        for (size_t k = 1; k < m.len; k++) f.insert(i + k);
        i += m.len;
    }
}

void encode_optimal(Finder& f, Emitter& e) {
    size_t n = f.end - kPrefill;
    std::vector<uint8_t> len(n);
    std::vector<uint16_t> pos(n);
    for (size_t k = 0; k < n; k++) {
        Match m = f.find(kPrefill + k);
        f.insert(kPrefill + k);
        len[k] = uint8_t(m.len);
        pos[k] = uint16_t(m.pos & (kRing - 1));
    }
    // cost[k]: fewest bits to code k..n; choice[k]: 0 literal, else a length.
    std::vector<uint32_t> cost(n + 1, 0);
    std::vector<uint8_t> choice(n, 0);
    for (size_t k = n; k-- > 0;) {
        uint32_t best = 9 + cost[k + 1];
        uint8_t pick = 0;
        for (unsigned l = kMinMatch; l <= len[k]; l++) {
            uint32_t c = 17 + cost[k + l];
            if (c < best) best = c, pick = uint8_t(l);
        }
        cost[k] = best;
        choice[k] = pick;
    }
    for (size_t k = 0; k < n;) {
        if (choice[k]) {
            e.reference(pos[k], choice[k]);
            k += choice[k];
        } else {
            e.literal(f.buf[kPrefill + k]);
            k++;
        }
    }
}

} // namespace

void lzss_encode(const uint8_t* src, size_t n, lzss_level level, std::vector<uint8_t>& out) {
    if (n == 0 || n > SIZE_MAX / 2) return;
    Finder f;
    f.init(src, n, level == LZSS_BEST ? kBestChain : kLazyChain);
    Emitter e{out};
    if (level == LZSS_BEST)
        encode_optimal(f, e);
    else
        encode_lazy(f, e);
}
