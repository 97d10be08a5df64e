// LZSS decoder: the format's worked cases, damaged code, and agreement of
// every entry point with a plain ring-buffer decoder on random code.
#include "lib/db/decode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The decoder as the format describes it, one byte at a time through the
// ring. Returns false for code that ends inside a reference.
bool ring_decode(const Bytes& code, Bytes& out) {
    uint8_t ring[4096];
    std::fill(ring, ring + 4096, ' ');
    unsigned r = 4078;
    size_t i = 0;
    out.clear();
    while (i < code.size()) {
        unsigned flags = code[i++];
        for (int bit = 0; bit < 8 && i < code.size(); bit++) {
            if (flags & (1u << bit)) {
                out.push_back(code[i]);
                ring[r] = code[i++];
                r = (r + 1) & 4095;
            } else {
                if (i + 1 >= code.size()) return false;
                unsigned p = code[i] | (code[i + 1] & 0xF0u) << 4, len = (code[i + 1] & 15u) + 3;
                i += 2;
                for (unsigned k = 0; k < len; k++) {
                    uint8_t c = ring[(p + k) & 4095];
                    out.push_back(c);
                    ring[r] = c;
                    r = (r + 1) & 4095;
                }
            }
        }
    }
    return true;
}

FILE* file_with(const Bytes& b) {
    FILE* f = std::tmpfile();
    if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
    std::rewind(f);
    return f;
}

long decode_file_to_buf(const Bytes& code, Bytes& out, long cap) {
    FILE* f = file_with(code);
    out.assign(size_t(cap), 0xCC);
    long n = lzss_decode_to_buf(f, out.data(), long(code.size()), cap);
    std::fclose(f);
    if (n >= 0) out.resize(size_t(n));
    return n;
}

long decode_file_to_file(const Bytes& code, Bytes& out) {
    FILE* in = file_with(code);
    FILE* o = std::tmpfile();
    long n = lzss_decode_to_file(in, o, long(code.size()));
    std::fclose(in);
    out.clear();
    if (n >= 0) {
        std::rewind(o);
        out.resize(size_t(n));
        EXPECT_EQ(std::fread(out.data(), 1, out.size(), o), out.size());
    }
    std::fclose(o);
    return n;
}

Bytes str(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

TEST(Lzss, WorkedCases) {
    struct Case {
        Bytes code;
        std::string want;
    } cases[] = {
        {{0xFF, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}, "ABCDEFGH"},
        {{0x00, 0x00, 0x00}, "   "},
        {{0x00, 0x00, 0x0F}, std::string(18, ' ')},
        {{0x01, 0x41, 0xEE, 0xFF}, std::string(19, 'A')},
        {{}, ""},
        {{0x03}, ""}, // a flag byte with no items behind it
    };
    for (const Case& c : cases) {
        Bytes out(64);
        long n = lzss_decode_mem(c.code.data(), c.code.size(), out.data(), out.size());
        ASSERT_EQ(n, long(c.want.size()));
        EXPECT_EQ(std::string(out.begin(), out.begin() + n), c.want);
        Bytes viaf;
        EXPECT_EQ(decode_file_to_buf(c.code, viaf, 64), n);
        EXPECT_EQ(viaf, Bytes(out.begin(), out.begin() + n));
        EXPECT_EQ(decode_file_to_file(c.code, viaf), n);
        EXPECT_EQ(viaf, Bytes(out.begin(), out.begin() + n));
    }
}

TEST(Lzss, StreamStandsBehindTheCode) {
    Bytes b = {0xFF, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'x', 'y'};
    FILE* f = file_with(b);
    char out[16];
    EXPECT_EQ(lzss_decode_to_buf(f, out, 9, sizeof out), 8);
    EXPECT_EQ(std::ftell(f), 9);
    EXPECT_EQ(lzss_decode_to_buf(f, out, 0, sizeof out), 0);
    EXPECT_EQ(std::ftell(f), 9);
    std::fclose(f);
}

TEST(Lzss, DamagedCodeFailsCleanly) {
    Bytes out(32);
    // Code ending inside a reference: after the flag, one byte of two.
    Bytes cut = {0x00, 0x12};
    EXPECT_EQ(lzss_decode_mem(cut.data(), cut.size(), out.data(), out.size()), -1);
    // A reference that would run past the output (18 bytes into 10).
    Bytes big = {0x00, 0x00, 0x0F};
    EXPECT_EQ(lzss_decode_mem(big.data(), big.size(), out.data(), 10), -1);
    EXPECT_EQ(lzss_decode_mem(big.data(), big.size(), out.data(), 18), 18);
    // Literals beyond the output.
    Bytes lit = {0xFF, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(lzss_decode_mem(lit.data(), lit.size(), out.data(), 7), -1);
    // The stream ends before the code length.
    FILE* f = file_with(lit);
    EXPECT_EQ(lzss_decode_to_buf(f, out.data(), 20, long(out.size())), -1);
    std::fclose(f);
    // Output bound on a long run of whole groups: the fast path must stop too.
    Bytes runs;
    for (int g = 0; g < 100; g++)
        runs.insert(runs.end(),
                    {0x00, 0, 0x0F, 0, 0x0F, 0, 0x0F, 0, 0x0F, 0, 0x0F, 0, 0x0F, 0, 0x0F, 0, 0x0F});
    Bytes small(1000, 0);
    Bytes guard = small;
    guard.resize(1100, 0x5A);
    EXPECT_EQ(lzss_decode_mem(runs.data(), runs.size(), guard.data(), 1000), -1);
    for (size_t i = 1000; i < guard.size(); i++) ASSERT_EQ(guard[i], 0x5A) << i;
    Bytes viaf;
    EXPECT_EQ(decode_file_to_buf(runs, viaf, 1000), -1);
    // The sink decoder never hands out more than its bound, however long
    // the code runs (144000 bytes here, across staging flushes).
    Bytes longer;
    for (int k = 0; k < 10; k++) longer.insert(longer.end(), runs.begin(), runs.end());
    for (long bound : {1000L, 70000L, 143999L, 144000L}) {
        FILE* in = file_with(longer);
        size_t got = 0;
        long n = lzss_decode_to_sink(
            in, long(longer.size()), bound,
            [](void* ctx, const void*, size_t k) {
                *static_cast<size_t*>(ctx) += k;
                return 0;
            },
            &got);
        std::fclose(in);
        EXPECT_EQ(n, bound == 144000 ? 144000 : -1) << bound;
        EXPECT_LE(long(got), bound);
    }
}

// Random code with many references (short distances, long distances, the
// space-filled window) decodes the same through every entry point as
// through the ring. Sizes cross the 1024-byte input buffer and the 64 KiB
// staging buffer of the file decoder.
TEST(Lzss, AgreesWithRingDecoder) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 30; round++) {
        size_t len = round < 10 ? rng() % 64 : 1 + rng() % 120000;
        Bytes code(len);
        int bias = round % 3; // 0: mostly literals, 1: mixed, 2: mostly references
        for (size_t i = 0; i < len; i++) code[i] = uint8_t(rng());
        for (size_t i = 0; i < len; i += 17) {
            unsigned f = rng() & 0xFF;
            code[i] = uint8_t(bias == 0 ? (f | 0xF7) : bias == 2 ? (f & 0x11) : f);
        }
        Bytes want;
        bool ok = ring_decode(code, want);
        Bytes got(want.size() + 200);
        long n = lzss_decode_mem(code.data(), code.size(), got.data(), got.size());
        if (!ok) {
            EXPECT_EQ(n, -1);
            continue;
        }
        ASSERT_EQ(n, long(want.size()));
        got.resize(size_t(n));
        ASSERT_EQ(got, want) << "round " << round;
        // Exact-size buffer through the C stream.
        ASSERT_EQ(decode_file_to_buf(code, got, long(want.size())), long(want.size()));
        ASSERT_EQ(got, want);
        ASSERT_EQ(decode_file_to_file(code, got), long(want.size()));
        ASSERT_EQ(got, want) << "round " << round;
        if (!want.empty()) {
            EXPECT_EQ(lzss_decode_mem(code.data(), code.size(), got.data(), want.size() - 1), -1);
        }
    }
}

TEST(Lzss, NoStateCarriesOver) {
    Bytes a = {0x01, 'Q', 0xEE, 0xF5}; // 'Q' then copies of it
    Bytes b = {0x00, 0xF0, 0xFF};      // reads unset ring positions: spaces here
    Bytes oa1, ob1, oa2, ob2;
    ASSERT_GE(decode_file_to_buf(a, oa1, 64), 0);
    ASSERT_GE(decode_file_to_buf(b, ob1, 64), 0);
    ASSERT_GE(decode_file_to_buf(b, ob2, 64), 0);
    ASSERT_GE(decode_file_to_buf(a, oa2, 64), 0);
    EXPECT_EQ(oa1, oa2);
    EXPECT_EQ(ob1, ob2);
    EXPECT_EQ(ob1, str(std::string(18, ' ')));
}

} // namespace
