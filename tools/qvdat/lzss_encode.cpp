// lzss_encode: the LZSS coder of the archive packer.
//
// Index
//   positions ........ the piece behind 4078 spaces, as the decoder sees it
//   window ........... a sliding buffer of the last 4096 bytes and what is
//                      read ahead
//   match finder ..... hash chains over 3-byte prefixes, bounded by distance,
//                      and chains over whole 18-byte strings for the longest
//   emitter .......... flag bytes and items, handed to the sink by whole
//                      groups
//   lazy parse ....... take a match unless the next position has one at
//                      least two bytes longer
//   optimal parse .... longest match at every position, then a backward pass
//                      choosing literals (9 bits) or references (17 bits),
//                      one segment at a time
//   coder ............ lzss_coder_new ... lzss_coder_free, lzss_encode
//
// Positions are indices into the stream of 4078 spaces followed by the
// piece: position i is ring position i mod 4096, so a reference to a match
// at position c stores c & 4095, and any c at least i - 4096 is still in the
// ring. Only the bytes from i - 4096 on are kept, in a buffer that slides;
// the chains keep absolute positions, their links in rings of 8192 slots
// (a link is only followed to a position inside the window, whose slot has
// not been reused).
//
// The optimal parse chooses, from the end of the piece backwards, the
// cheapest way to code every position: cost(k) = min(9 + cost(k + 1),
// 17 + cost(k + l) for 3 <= l <= longest match at k), ties going to the
// literal and then to the shortest reference. A position j that no match
// reaches over (every match starting before j ends at j or before) splits
// the piece: the choices before j depend on nothing after it, so the parse
// runs on each such segment as soon as it is complete, and gives the code
// the whole-piece parse gives. A segment is held in memory up to
// kSegmentChunk positions; a longer one (a long run, a region repeated
// many times over) goes to an unnamed temporary file, 4 bytes a position,
// and is parsed in chunks: a backward pass keeps the costs at every chunk
// boundary, and a forward pass parses each chunk again from its boundary
// and emits it.
//
// Decisions:
//   - Costs are 64-bit: the sums of a segment of any length fit.
//   - A temporary file that cannot be made or written stops the coder
//     (lzss_coder_feed / lzss_coder_finish give -1); the code made so far
//     is incomplete and the caller drops it.
#include "tools/qvdat/lzss_encode.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr int64_t kRing = 4096;
constexpr int64_t kPrefill = 4078;
constexpr unsigned kMinMatch = 3;
constexpr unsigned kMaxMatch = 18;
constexpr unsigned kHashBits = 13;
// Candidates examined per position: the lazy parse, and the optimal parse
// (which then sees every match the window holds, within reason).
constexpr unsigned kLazyChain = 256;
constexpr unsigned kBestChain = 4096;
// Matches this long are taken without looking at the next position.
constexpr unsigned kMaxLazy = 16;

// Chain links: a ring of slots, more than the window plus what is inserted
// ahead of the position being coded (at most 18).
constexpr size_t kLinkSlots = 8192;
constexpr size_t kLinkMask = kLinkSlots - 1;
// Rolling hashes of the 18 bytes at each position, for the positions near
// the one being coded.
constexpr size_t kRollSlots = 256;
// Bytes read ahead of the position being coded before it is coded (a step
// looks at up to 36 bytes ahead), unless the piece has ended.
constexpr int64_t kLookahead = 64;
// The sliding buffer's largest size.
constexpr size_t kBufferMax = size_t(1) << 18;
// Code handed to the sink once this much is ready.
constexpr size_t kFlushAt = size_t(1) << 16;
// Optimal parse: positions of a segment held in memory (and chunk size).
constexpr size_t kSegmentChunk = size_t(1) << 17;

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
    int64_t pos = 0;
};

// One position of a segment of the optimal parse.
struct Step {
    uint8_t len;  // longest match (0: none)
    uint8_t byte; // the input byte, for a literal
    uint16_t pos; // ring position of the match
};

} // namespace

struct lzss_coder {
    lzss_level level;
    lzss_sink_func sink;
    void* ctx;
    bool failed = false;
    bool finished = false;
    uint64_t code_size = 0;

    // --- window ---
    std::vector<uint8_t> buf; // positions base .. end
    int64_t base = 0, end = 0;
    bool eof = false;    // end is the end of the piece
    bool primed = false; // the last spaces of the pre-fill are in the chains

    // --- match finder ---
    std::vector<int64_t> head, link;
    // Second chains keyed on all 18 bytes (a rolling hash): a match of the
    // greatest length is found in a step or two, without walking the
    // 3-byte chain through every shorter candidate (runs, repeated rows).
    std::vector<int64_t> head18, link18;
    uint32_t roll[kRollSlots];
    int64_t roll_pos = 0; // the last position whose rolling hash is known
    uint32_t roll_h = 0;  // its hash
    unsigned max_chain = 0;

    // --- emitter ---
    std::vector<uint8_t> out;
    size_t flag_at = 0;
    unsigned bit = 8;

    // --- lazy parse ---
    int64_t i = kPrefill; // next position to code (optimal: to record)
    bool have_next = false;
    Match next;

    // --- optimal parse ---
    int64_t seg_start = kPrefill; // first position of the open segment
    int64_t reach = kPrefill;     // farthest end of a match or literal so far
    std::vector<Step> steps;      // the positions of the segment not spilled
    std::vector<uint64_t> cost;
    std::vector<uint8_t> choice;
    FILE* spill = nullptr;          // whole chunks of a long segment
    uint64_t spilled_chunks = 0;    // chunks in the file
    std::vector<uint64_t> boundary; // backward pass: costs at chunk starts

    ~lzss_coder() {
        if (spill) std::fclose(spill);
    }

    // --- window ---

    const uint8_t* at(int64_t p) const { return buf.data() + (p - base); }
    // The position the window must keep history for.
    int64_t coding_pos() const { return i; }

    // --- match finder ---

    unsigned hash(int64_t p) const {
        const uint8_t* b = at(p);
        uint32_t v = uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | b[2];
        return (v * 2654435761u) >> (32 - kHashBits);
    }
    // The polynomial hash of the 18 bytes at p (p + 18 <= end), computed
    // position by position: roll(p + 1) = (roll(p) - b[p] B^17) B + b[p + 18].
    // Positions are asked for in nearly increasing order, never more than
    // 18 behind the last one.
    uint32_t roll_at(int64_t p) {
        constexpr uint32_t B = 0x01000193u;
        static constexpr uint32_t top = [] {
            uint32_t t = 1; // B^17
            for (unsigned k = 1; k < kMaxMatch; k++) t *= B;
            return t;
        }();
        while (roll_pos < p) {
            roll_h = (roll_h - *at(roll_pos) * top) * B + *at(roll_pos + kMaxMatch);
            roll_pos++;
            roll[size_t(roll_pos) & (kRollSlots - 1)] = roll_h;
        }
        return roll[size_t(p) & (kRollSlots - 1)];
    }
    unsigned hash18(int64_t p) { return (roll_at(p) * 2654435761u) >> (32 - kHashBits); }

    void insert(int64_t p) {
        if (p + int64_t(kMinMatch) > end) return;
        unsigned h = hash(p);
        link[size_t(p) & kLinkMask] = head[h];
        head[h] = p;
        if (p + int64_t(kMaxMatch) <= end) {
            unsigned h18 = hash18(p);
            link18[size_t(p) & kLinkMask] = head18[h18];
            head18[h18] = p;
        }
    }

    // Longest match for position p among earlier positions in the ring.
    Match find(int64_t p) {
        Match best;
        if (p + int64_t(kMinMatch) > end) return best;
        unsigned limit = unsigned(std::min<int64_t>(kMaxMatch, end - p));
        int64_t lo = p >= kRing ? p - kRing : 0;
        const uint8_t* cur = at(p);
        if (limit == kMaxMatch) {
            unsigned tries = 4;
            for (int64_t c = head18[hash18(p)]; c >= 0 && c >= lo && tries--;
                 c = link18[size_t(c) & kLinkMask]) {
                if (std::memcmp(at(c), cur, kMaxMatch) == 0) return {kMaxMatch, c};
            }
        }
        unsigned chain = max_chain;
        for (int64_t c = head[hash(p)]; c >= 0 && c >= lo && chain--;
             c = link[size_t(c) & kLinkMask]) {
            const uint8_t* cand = at(c);
            if (cand[best.len < limit ? best.len : 0] != cur[best.len < limit ? best.len : 0])
                continue;
            unsigned len = match_len(cand, cur, limit);
            if (len > best.len) {
                best.len = len;
                best.pos = c;
                if (len == limit) break;
            }
        }
        if (best.len < kMinMatch) best.len = 0;
        return best;
    }

    // --- emitter ---

    void item(bool literal) {
        if (bit == 8) {
            flag_at = out.size();
            out.push_back(0);
            bit = 0;
        }
        if (literal) out[flag_at] |= uint8_t(1u << bit);
        bit++;
    }
    void emit_literal(uint8_t c) {
        item(true);
        out.push_back(c);
    }
    void emit_reference(int64_t pos, unsigned len) {
        item(false);
        unsigned p = unsigned(pos & (kRing - 1));
        out.push_back(uint8_t(p & 0xFF));
        out.push_back(uint8_t(((p >> 4) & 0xF0) | (len - kMinMatch)));
    }
    // Hands the finished groups to the sink (all of the code when `all`).
    void flush(bool all) {
        size_t n = all || bit == 8 ? out.size() : flag_at;
        if (n == 0 || failed) return;
        if (sink(ctx, out.data(), n) != 0) {
            failed = true;
            return;
        }
        code_size += n;
        out.erase(out.begin(), out.begin() + long(n));
        flag_at -= std::min(flag_at, n);
    }

    // --- lazy parse ---

    // Codes while the bytes a step looks at are there.
    void run_lazy() {
        while (i < end && (eof || end - i >= kLookahead) && !failed) {
            Match m = have_next ? next : find(i);
            have_next = false;
            insert(i);
            if (m.len == 0) {
                emit_literal(*at(i++));
                continue;
            }
            // Put the match off for a literal when the next position has one
            // at least two bytes longer (one longer rarely pays: 9 bits for
            // the literal against one byte more).
            if (m.len < kMaxLazy && i + 1 < end) {
                next = find(i + 1);
                if (next.len > m.len + 1) {
                    emit_literal(*at(i++));
                    have_next = true;
                    continue;
                }
            }
            emit_reference(m.pos, m.len);
            for (unsigned k = 1; k < m.len; k++) insert(i + k);
            i += m.len;
            if (out.size() >= kFlushAt) flush(false);
        }
    }

    // --- optimal parse ---

    // Costs and choices of steps[0..n) backwards, the costs from n on given
    // in cost[n .. n + 17] (relative values: only differences matter).
    void parse_back(size_t n) {
        for (size_t k = n; k-- > 0;) {
            uint64_t best = 9 + cost[k + 1];
            uint8_t pick = 0;
            for (unsigned l = kMinMatch; l <= steps[k].len; l++) {
                uint64_t c = 17 + cost[k + l];
                if (c < best) best = c, pick = uint8_t(l);
            }
            cost[k] = best;
            choice[k] = pick;
        }
    }

    // Emits the parse of steps[0..n) from step `from`; returns where the path
    // goes on (at or after n).
    size_t emit_back(size_t from, size_t n) {
        size_t k = from;
        while (k < n) {
            if (choice[k]) {
                emit_reference(steps[k].pos, choice[k]);
                k += choice[k];
            } else {
                emit_literal(steps[k].byte);
                k++;
            }
        }
        return k - n;
    }

    bool spill_write() {
        if (!spill && !(spill = std::tmpfile())) return false;
        if (std::fwrite(steps.data(), sizeof(Step), steps.size(), spill) != steps.size())
            return false;
        spilled_chunks++;
        steps.clear();
        return true;
    }
    bool spill_read(uint64_t chunk) {
        steps.resize(kSegmentChunk);
        return std::fseek(spill, long(chunk * kSegmentChunk * sizeof(Step)), SEEK_SET) == 0 &&
               std::fread(steps.data(), sizeof(Step), kSegmentChunk, spill) == kSegmentChunk;
    }

    // Parses and emits the open segment, which ends at position j (no match
    // reaches past it).
    void close_segment() {
        if (failed) return;
        size_t tail = steps.size();
        cost.resize(std::max(cost.size(), tail + kMaxMatch + 1));
        choice.resize(std::max(choice.size(), tail));
        if (spilled_chunks == 0) {
            std::fill(cost.begin() + long(tail), cost.begin() + long(tail + kMaxMatch + 1), 0);
            parse_back(tail);
            emit_back(0, tail);
        } else {
            close_long_segment(tail);
        }
        steps.clear();
        if (out.size() >= kFlushAt) flush(false);
    }

    // A segment of whole chunks in the file and `tail` steps in memory.
    void close_long_segment(size_t tail) {
        std::vector<Step> last = steps; // the tail, kept for both passes
        uint64_t chunks = spilled_chunks;
        cost.resize(std::max(cost.size(), kSegmentChunk + kMaxMatch + 1));
        choice.resize(std::max(choice.size(), kSegmentChunk));
        // Backward: the costs at the start of every chunk, relative to the end.
        boundary.assign((chunks + 1) * kMaxMatch, 0);
        std::fill(cost.begin() + long(tail), cost.begin() + long(tail + kMaxMatch + 1), 0);
        parse_back(tail);
        std::copy(cost.begin(), cost.begin() + long(kMaxMatch),
                  boundary.begin() + long(chunks * kMaxMatch));
        for (uint64_t ch = chunks; ch-- > 0;) {
            if (!spill_read(ch)) {
                failed = true;
                return;
            }
            std::copy(boundary.begin() + long((ch + 1) * kMaxMatch),
                      boundary.begin() + long((ch + 2) * kMaxMatch),
                      cost.begin() + long(kSegmentChunk));
            parse_back(kSegmentChunk);
            std::copy(cost.begin(), cost.begin() + long(kMaxMatch),
                      boundary.begin() + long(ch * kMaxMatch));
        }
        // Forward: each chunk parsed again from the costs after it, and emitted.
        size_t from = 0;
        for (uint64_t ch = 0; ch < chunks; ch++) {
            if (!spill_read(ch)) {
                failed = true;
                return;
            }
            std::copy(boundary.begin() + long((ch + 1) * kMaxMatch),
                      boundary.begin() + long((ch + 2) * kMaxMatch),
                      cost.begin() + long(kSegmentChunk));
            parse_back(kSegmentChunk);
            from = emit_back(from, kSegmentChunk);
            if (out.size() >= kFlushAt) flush(false);
        }
        steps = std::move(last);
        std::fill(cost.begin() + long(tail), cost.begin() + long(tail + kMaxMatch + 1), 0);
        parse_back(tail);
        emit_back(from, tail);
        spilled_chunks = 0;
        std::rewind(spill);
    }

    // Finds the longest match at every position; closes a segment at every
    // position no match reaches over.
    void run_optimal() {
        while (i < end && (eof || end - i >= kLookahead) && !failed) {
            Match m = find(i);
            insert(i);
            if (steps.size() == kSegmentChunk && !spill_write()) {
                failed = true;
                return;
            }
            steps.push_back(Step{uint8_t(m.len), *at(i), uint16_t(m.pos & (kRing - 1))});
            reach = std::max(reach, i + std::max<int64_t>(m.len, 1));
            i++;
            if (reach == i) {
                close_segment();
                seg_start = i;
            }
        }
    }

    // --- driving ---

    void run() {
        if (!primed) {
            if (!eof && end - kPrefill < kLookahead) return;
            if (end == kPrefill) return; // an empty piece has no code
            // The last spaces of the pre-fill are history too. Earlier spaces
            // add nothing these do not (they hold the same bytes and are
            // farther).
            roll_pos = kPrefill - kMaxMatch;
            roll_h = 0;
            for (unsigned k = 0; k < kMaxMatch; k++) roll_h = roll_h * 0x01000193u + ' ';
            roll[size_t(roll_pos) & (kRollSlots - 1)] = roll_h;
            for (int64_t p = kPrefill - kMaxMatch; p < kPrefill; p++) insert(p);
            primed = true;
        }
        if (level == LZSS_BEST)
            run_optimal();
        else
            run_lazy();
    }

    void feed(const uint8_t* src, size_t n) {
        while (n > 0 && !failed) {
            size_t used = size_t(end - base);
            if (used == buf.size()) {
                if (buf.size() < kBufferMax) {
                    buf.resize(std::min(kBufferMax, std::max(buf.size() * 2, used + n)));
                } else {
                    // Slide: keep the window behind the position being coded.
                    int64_t keep = std::max(base, coding_pos() - kRing);
                    std::memmove(buf.data(), at(keep), size_t(end - keep));
                    base = keep;
                    used = size_t(end - base);
                }
            }
            size_t take = std::min(n, buf.size() - used);
            std::memcpy(buf.data() + used, src, take);
            end += int64_t(take);
            src += take;
            n -= take;
            run();
        }
    }
};

lzss_coder* lzss_coder_new(lzss_level level, lzss_sink_func sink, void* ctx) {
    if (!sink) return nullptr;
    lzss_coder* c = new (std::nothrow) lzss_coder;
    if (!c) return nullptr;
    try {
        c->level = level;
        c->sink = sink;
        c->ctx = ctx;
        c->max_chain = level == LZSS_BEST ? kBestChain : kLazyChain;
        c->buf.assign(size_t(kPrefill) + 4096, ' ');
        c->end = kPrefill;
        c->head.assign(size_t(1) << kHashBits, -1);
        c->head18.assign(size_t(1) << kHashBits, -1);
        c->link.assign(kLinkSlots, -1);
        c->link18.assign(kLinkSlots, -1);
    } catch (const std::bad_alloc&) {
        delete c;
        return nullptr;
    }
    return c;
}

int lzss_coder_feed(lzss_coder* c, const uint8_t* src, size_t n) {
    if (!c || c->finished || (!src && n)) return -1;
    try {
        c->feed(src, n);
    } catch (const std::bad_alloc&) {
        c->failed = true;
    }
    return c->failed ? -1 : 0;
}

int lzss_coder_finish(lzss_coder* c) {
    if (!c || c->finished) return -1;
    c->finished = true;
    try {
        c->eof = true;
        c->run();
        if (c->level == LZSS_BEST && !c->steps.empty()) c->close_segment();
        c->flush(true);
    } catch (const std::bad_alloc&) {
        c->failed = true;
    }
    return c->failed ? -1 : 0;
}

uint64_t lzss_coder_code_size(const lzss_coder* c) {
    return c ? c->code_size : 0;
}

void lzss_coder_free(lzss_coder* c) {
    delete c;
}

void lzss_encode(const uint8_t* src, size_t n, lzss_level level, std::vector<uint8_t>& out) {
    if (n == 0) return;
    lzss_coder* c = lzss_coder_new(
        level,
        [](void* ctx, const uint8_t* code, size_t k) {
            auto* v = static_cast<std::vector<uint8_t>*>(ctx);
            v->insert(v->end(), code, code + k);
            return 0;
        },
        &out);
    if (!c) return;
    lzss_coder_feed(c, src, n);
    lzss_coder_finish(c);
    lzss_coder_free(c);
}
