// The LZSS coder: everything it writes decodes back with the archive
// decoder, at both levels, and it uses the decoder's space-filled window;
// fed in parts of any size it writes the same code, which stays the code
// archives have always been packed with.
#include "lib/db/decode.h"
#include "tools/qvdat/lzss_encode.h"

#include <gtest/gtest.h>

#include <algorithm>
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

uint64_t fnv(const Bytes& b) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t c : b) h = (h ^ c) * 1099511628211ull;
    return h;
}

// Code of a piece fed to a streaming coder in parts of the given sizes
// (cycled), handed out by the sink in whatever pieces it makes.
Bytes streamed(const Bytes& data, lzss_level level, std::vector<size_t> parts) {
    Bytes out;
    lzss_coder* c = lzss_coder_new(
        level,
        [](void* ctx, const uint8_t* p, size_t n) {
            auto* v = static_cast<Bytes*>(ctx);
            v->insert(v->end(), p, p + n);
            return 0;
        },
        &out);
    EXPECT_NE(c, nullptr);
    for (size_t at = 0, k = 0; at < data.size(); k++) {
        size_t n = std::min(parts[k % parts.size()], data.size() - at);
        EXPECT_EQ(lzss_coder_feed(c, data.data() + at, n), 0);
        at += n;
    }
    EXPECT_EQ(lzss_coder_finish(c), 0);
    EXPECT_EQ(lzss_coder_code_size(c), out.size());
    lzss_coder_free(c);
    return out;
}

// The code is pinned: these sizes and digests are those of the coder
// archives were packed with before it streamed, so the same folder always
// packs to the same archive.
TEST(LzssEncode, CodeStaysTheSame) {
    Bytes runs(50000, 0);
    for (size_t i = 0; i < runs.size(); i++) runs[i] = uint8_t((i / 300) % 3 == 0 ? 0 : i % 7);
    Bytes zeros(300000, 0); // one segment longer than the optimal parse holds in memory
    Bytes text = text_like(150000, 3);
    struct Case {
        const char* what;
        const Bytes& data;
        lzss_level level;
        size_t size;
        uint64_t digest;
    } cases[] = {
        {"text", text, LZSS_LAZY, 25266, 0xe5404b32dc572833ull},
        {"text", text, LZSS_BEST, 24809, 0x52ef1abb5d58337eull},
        {"runs", runs, LZSS_LAZY, 5998, 0x44452ae6f7674a9dull},
        {"runs", runs, LZSS_BEST, 5998, 0x0243ea679dbb604cull},
        {"zeros", zeros, LZSS_LAZY, 35419, 0x195b4dd5a6b1e8e0ull},
        {"zeros", zeros, LZSS_BEST, 35419, 0x7444ffc3e4f4d676ull},
    };
    for (const Case& c : cases) {
        Bytes whole;
        lzss_encode(c.data.data(), c.data.size(), c.level, whole);
        EXPECT_EQ(whole.size(), c.size) << c.what << " level " << c.level;
        EXPECT_EQ(fnv(whole), c.digest) << c.what << " level " << c.level;
        // Pieces of one byte, of odd sizes, and larger than the coder's buffer.
        for (std::vector<size_t> parts : {std::vector<size_t>{1}, {7, 4096, 63}, {131073, 17}}) {
            if (parts[0] == 1 && c.data.size() > 60000) continue; // slow under the sanitizers
            EXPECT_EQ(streamed(c.data, c.level, parts), whole)
                << c.what << " level " << c.level << " parts " << parts[0];
        }
    }
    // An empty piece has no code; a sink that stops stops the coder.
    EXPECT_TRUE(streamed({}, LZSS_LAZY, {1}).empty());
    lzss_coder* c = lzss_coder_new(
        LZSS_LAZY, [](void*, const uint8_t*, size_t) { return -1; }, nullptr);
    ASSERT_NE(c, nullptr);
    Bytes data = random_bytes(200000, 1);
    int fed = lzss_coder_feed(c, data.data(), data.size());
    EXPECT_EQ(fed == 0 ? lzss_coder_finish(c) : fed, -1);
    lzss_coder_free(c);
    EXPECT_EQ(lzss_coder_new(LZSS_LAZY, nullptr, nullptr), nullptr);
}

} // namespace
