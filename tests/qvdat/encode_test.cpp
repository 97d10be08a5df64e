// The LZSS coder: everything it writes decodes back with the archive
// decoder, at both levels, and it uses the decoder's space-filled window.
#include "lib/db/decode.h"
#include "tools/qvdat/lzss_encode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes text_like(size_t n, unsigned seed) {
    static const char* words[] = {"the ", "archive ", "member ", "window ", "install ", "setup ",
                                  "  ",   "\r\n",     "a ",      "of ",     "Quorvale "};
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n) {
        const char* w = words[rng() % 11];
        b.insert(b.end(), w, w + std::strlen(w));
    }
    b.resize(n);
    return b;
}

Bytes random_bytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& c : b) c = uint8_t(rng());
    return b;
}

void expect_round_trip(const Bytes& data, const char* what) {
    for (lzss_level level : {LZSS_LAZY, LZSS_BEST}) {
        Bytes code;
        lzss_encode(data.data(), data.size(), level, code);
        Bytes back(data.size() + 1);
        long n = lzss_decode_mem(code.data(), code.size(), back.data(), back.size());
        ASSERT_EQ(n, long(data.size())) << what << " level " << level;
        back.resize(size_t(n));
        ASSERT_EQ(back, data) << what << " level " << level;
        // Never worse than all literals.
        EXPECT_LE(code.size(), data.size() + (data.size() + 7) / 8) << what;
    }
}

TEST(LzssEncode, RoundTrips) {
    for (size_t n : {0, 1, 2, 3, 17, 18, 19, 4077, 4078, 4095, 4096, 4097, 9000, 70000}) {
        expect_round_trip(text_like(n, unsigned(n)), "text");
        expect_round_trip(random_bytes(n, unsigned(n)), "random");
    }
    // Runs, leading and trailing spaces, byte patterns with short periods.
    Bytes runs(50000, 0);
    for (size_t i = 0; i < runs.size(); i++) runs[i] = uint8_t((i / 300) % 3 == 0 ? 0 : i % 7);
    expect_round_trip(runs, "runs");
    Bytes spaces(6000, ' ');
    spaces[3000] = 'x';
    expect_round_trip(spaces, "spaces");
    Bytes edge = text_like(5000, 9);
    edge.insert(edge.begin(), 30, ' ');
    expect_round_trip(edge, "leading spaces");
}

TEST(LzssEncode, UsesThePrefilledWindow) {
    Bytes spaces(100, ' ');
    Bytes code;
    lzss_encode(spaces.data(), spaces.size(), LZSS_LAZY, code);
    // 100 spaces are 6 references of the pre-fill: one flag byte + 12 bytes.
    EXPECT_LE(code.size(), 13u);
    EXPECT_EQ(code[0] & 1, 0); // the first item already is a reference
}

TEST(LzssEncode, BestIsNoLargerThanLazy) {
    for (unsigned seed = 1; seed < 4; seed++) {
        Bytes data = text_like(40000, seed);
        Bytes lazy, best;
        lzss_encode(data.data(), data.size(), LZSS_LAZY, lazy);
        lzss_encode(data.data(), data.size(), LZSS_BEST, best);
        EXPECT_LE(best.size(), lazy.size());
        EXPECT_LT(lazy.size(), data.size() / 2);
    }
}

} // namespace
