/*
 * Checks mem_malloc, mem_realloc, mem_strdup and mem_free by their counters, the bytes around a
 * block and the messages printed. The fixture puts the default routines back and sends debug text
 * to a string that the tests compare. The counters outlive a single test, so the tests that count
 * take a snapshot with stats() first and check differences from it. A block of even size n counts
 * as n + 12: a size word and a header guard before it, a footer guard after it.
 */
#include "lib/pyx/memory.h"
#include "lib/pyx/debug.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string captured;
int capture(const char* text) {
    captured += text;
    return 0;
}

struct MemoryTest : ::testing::Test {
    void SetUp() override {
        // The flag has to be 0 before the registration below, because one made while it is 1 does
        // not take effect (see RegisteredRoutinesServeOnlyBeforeStart).
        PYX_win_init_flag = 0;
        mem_register_func(nullptr, nullptr, nullptr);
        debug_register_func(capture);
        captured.clear();
    }
    void TearDown() override {
        PYX_win_init_flag = 0;
        mem_register_func(nullptr, nullptr, nullptr);
        debug_register_func(nullptr);
    }
    static mem_stats stats() {
        mem_stats s;
        mem_get_stats(&s);
        return s;
    }
};

TEST_F(MemoryTest, ZeroSizeGivesNullAndCountsNothing) {
    mem_stats before = stats();
    EXPECT_EQ(mem_malloc(0), nullptr);
    mem_stats after = stats();
    EXPECT_EQ(after.num_blocks, before.num_blocks);
    EXPECT_EQ(after.mem_allocated, before.mem_allocated);
}

TEST_F(MemoryTest, BlockLayoutCountsAndMarker) {
    mem_stats before = stats();
    auto* p = static_cast<unsigned char*>(mem_malloc(10));
    ASSERT_NE(p, nullptr);
    mem_stats mid = stats();
    EXPECT_EQ(mid.num_blocks, before.num_blocks + 1);
    EXPECT_EQ(mid.mem_allocated, before.mem_allocated + 22);
    // The peaks may come from an earlier test in the same process, so only a lower bound holds
    // here.
    EXPECT_GE(mid.max_blocks, mid.num_blocks);
    EXPECT_GE(mid.max_allocated, mid.mem_allocated);
    for (int i = 0; i < 10; i++) EXPECT_EQ(p[i], 0xCC);
    // size word, header guard, footer guard, little-endian
    uint32_t size, head, foot;
    std::memcpy(&size, p - 8, 4);
    std::memcpy(&head, p - 4, 4);
    std::memcpy(&foot, p + 10, 4);
    EXPECT_EQ(size, 22u);
    EXPECT_EQ(head, MEM_HEADER_GUARD);
    EXPECT_EQ(foot, MEM_FOOTER_GUARD);
    mem_free(p);
    mem_stats after = stats();
    EXPECT_EQ(after.num_blocks, before.num_blocks);
    EXPECT_EQ(after.mem_allocated, before.mem_allocated);
    EXPECT_EQ(after.max_allocated, mid.max_allocated);
    EXPECT_EQ(captured, "");
}

TEST_F(MemoryTest, StompedGuardsAreReportedAndBlockStillReleased) {
    mem_stats before = stats();
    auto* p = static_cast<unsigned char*>(mem_malloc(10));
    p[10] = 0; // one byte past the end
    mem_free(p);
    EXPECT_EQ(captured, "Memory footer stomped.\n");
    EXPECT_EQ(stats().num_blocks, before.num_blocks);

    captured.clear();
    p = static_cast<unsigned char*>(mem_malloc(10));
    // This hits the last byte of the header guard and leaves the size word at p - 8 intact, so the
    // right 22 bytes can still be taken off the count.
    p[-1] = 0; // one byte before the start
    mem_free(p);
    EXPECT_EQ(captured, "Memory header stomped.\n");
    EXPECT_EQ(stats().num_blocks, before.num_blocks);
    EXPECT_EQ(stats().mem_allocated, before.mem_allocated);
}

TEST_F(MemoryTest, ReallocCountsNewAndReleasedBlocks) {
    mem_stats before = stats();
    EXPECT_EQ(mem_realloc(nullptr, 0), nullptr);
    EXPECT_EQ(stats().num_blocks, before.num_blocks);

    auto* p = static_cast<unsigned char*>(mem_realloc(nullptr, 16));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(stats().num_blocks, before.num_blocks + 1);
    EXPECT_EQ(stats().mem_allocated, before.mem_allocated + 28);
    std::memcpy(p, "0123456789abcdef", 16);

    // Only the new block may remain counted: 100 + 12 = 112, not 28 + 112 = 140.
    p = static_cast<unsigned char*>(mem_realloc(p, 100));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p, "0123456789abcdef", 16), 0);
    EXPECT_EQ(stats().num_blocks, before.num_blocks + 1);
    EXPECT_EQ(stats().mem_allocated, before.mem_allocated + 112);
    p[99] = 1; // the last byte is the caller's, the guard follows it
    p = static_cast<unsigned char*>(mem_realloc(p, 4));
    EXPECT_EQ(std::memcmp(p, "0123", 4), 0);
    EXPECT_EQ(stats().mem_allocated, before.mem_allocated + 16);

    // Size 0 releases the block and gives null, so p is dead from here on.
    EXPECT_EQ(mem_realloc(p, 0), nullptr);
    EXPECT_EQ(stats().num_blocks, before.num_blocks);
    EXPECT_EQ(stats().mem_allocated, before.mem_allocated);
    EXPECT_EQ(captured, "");
}

TEST_F(MemoryTest, ReallocFailureKeepsOldBlockAndReports) {
    mem_stats before = stats();
    void* p = mem_malloc(8);
    // Adding the 12 bytes of overhead to this size wraps round to 7 in size_t. Without an overflow
    // check a tiny block would pass for a huge one.
    EXPECT_EQ(mem_realloc(p, SIZE_MAX - 4), nullptr);
    EXPECT_EQ(captured, "(memory,197):Realloc failure.\n");
    // The old block still belongs to the caller and counts 8 + 12 = 20, so it needs its own
    // mem_free.
    EXPECT_EQ(stats().mem_allocated, before.mem_allocated + 20);
    mem_free(p);
    EXPECT_EQ(mem_malloc(SIZE_MAX - 4), nullptr);
    EXPECT_EQ(stats().num_blocks, before.num_blocks);
}

TEST_F(MemoryTest, StrdupSizes) {
    mem_stats before = stats();
    EXPECT_EQ(mem_strdup(nullptr), nullptr);
    char* e = mem_strdup("");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e[0], 0);
    // The terminator plus 12 would be 13; the expected 14 includes a byte of padding. "abc" needs
    // 4 + 12 = 16 and gets none.
    EXPECT_EQ(stats().mem_allocated, before.mem_allocated + 14);
    char* s = mem_strdup("abc");
    EXPECT_STREQ(s, "abc");
    EXPECT_EQ(stats().mem_allocated, before.mem_allocated + 14 + 16);
    mem_free(e);
    mem_free(s);
}

int custom_calls = 0;
void* custom_malloc(size_t n) {
    custom_calls++;
    return std::malloc(n);
}
void* custom_realloc(void* p, size_t n) {
    return std::realloc(p, n);
}
void custom_free(void* p) {
    std::free(p);
}

TEST_F(MemoryTest, RegisteredRoutinesServeOnlyBeforeStart) {
    PYX_win_init_flag = 1;
    mem_register_func(custom_malloc, custom_realloc, custom_free);
    custom_calls = 0;
    mem_free(mem_malloc(4));
    EXPECT_EQ(custom_calls, 0);

    PYX_win_init_flag = 0;
    mem_check();
    // A printed report shows that the default routines are still in place: with custom ones
    // registered mem_check prints nothing, as the end of this test expects.
    EXPECT_NE(captured.find("Current memory allocated: "), std::string::npos);
    EXPECT_NE(captured.find("Max memory allocated:     "), std::string::npos);

    mem_register_func(custom_malloc, custom_realloc, custom_free);
    mem_free(mem_malloc(4));
    EXPECT_EQ(custom_calls, 1);
    captured.clear();
    mem_check();
    EXPECT_EQ(captured, "");
}

TEST_F(MemoryTest, CheckFormat) {
    // The snapshot still matches at mem_check because no block is allocated or freed in between.
    mem_stats s = stats();
    char expect[200];
    std::snprintf(expect, sizeof expect,
                  "Current memory allocated: %6d blocks, %9u bytes total\n"
                  "Max memory allocated:     %6d blocks, %9u bytes total\n",
                  s.num_blocks, s.mem_allocated, s.max_blocks, s.max_allocated);
    mem_check();
    EXPECT_EQ(captured, expect);
}

} // namespace
