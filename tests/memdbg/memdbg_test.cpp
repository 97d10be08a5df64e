// The installer's tracked allocator: the running total, alignment, and the
// fatal paths with their exact messages and exit status 1.
#include "install/memdbg.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Plugs substitute allocators and an output function into the tracked allocator, then checks its
// byte total, the alignment of its blocks and its fatal exits. The fixture goes back to the
// default allocators around each test and requires the total to end where it began. Fatal calls
// run in death-test children, so they leave the parent's total and blocks untouched, and to_stderr
// puts their messages where the death tests can match them. The final test stays outside the
// fixture because it depends on the default output function.
void to_stderr(const char* text) {
    std::fputs(text, stderr);
}
void* no_malloc(size_t) {
    return nullptr;
}
void* no_realloc(void*, size_t) {
    return nullptr;
}

// An allocator that fills new blocks with 0xAB and remembers the last one.
void* last_block = nullptr;
// Counts blocks taken through dirty_malloc and not yet given to counting_free; plain_realloc
// leaves it alone because a resized block is still one block.
int blocks = 0;
void* dirty_malloc(size_t n) {
    blocks++;
    last_block = std::malloc(n);
    // The fill exposes a mycalloc that relies on fresh memory already being zero.
    if (last_block) std::memset(last_block, 0xAB, n);
    return last_block;
}
void* plain_realloc(void* p, size_t n) {
    return std::realloc(p, n);
}
void counting_free(void* p) {
    blocks--;
    std::free(p);
}

class Memdbg : public ::testing::Test {
protected:
    void SetUp() override {
        memoryRegisterAlloc(nullptr, nullptr, nullptr);
        memoryRegisterDebug(to_stderr);
        // The total is shared by the whole process, so tests compare against this starting value
        // rather than zero.
        start = get_current_memory();
    }
    void TearDown() override {
        memoryRegisterAlloc(nullptr, nullptr, nullptr);
        EXPECT_EQ(get_current_memory(), start) << "a test leaked tracked memory";
    }
    int32_t start = 0;
};

TEST_F(Memdbg, TotalFollowsRequestedSizes) {
    void* z = mymalloc(0, "t", 1);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(get_current_memory(), start);

    memoryRegisterAlloc(dirty_malloc, plain_realloc, counting_free);
    auto* c = static_cast<unsigned char*>(mycalloc(3, 5, "t", 2));
    // Only the requested 3 * 5 = 15 bytes count; the header in front of the block is left out.
    EXPECT_EQ(get_current_memory(), start + 15);
    for (int i = 0; i < 15; i++) EXPECT_EQ(c[i], 0) << i;

    void* p = mymalloc(100, "t", 3);
    std::memset(p, 7, 100);
    EXPECT_EQ(get_current_memory(), start + 115);
    p = myrealloc(p, 40, "t", 4);
    // Resizing swaps the old size for the new one: 115 - 100 + 40 = 55.
    EXPECT_EQ(get_current_memory(), start + 55);
    EXPECT_EQ(static_cast<unsigned char*>(p)[39], 7);
    myfree(p, "t", 5);
    EXPECT_EQ(get_current_memory(), start + 15);

    char* s = mystrdup("hello", "t", 6);
    EXPECT_STREQ(s, "hello");
    // The copy counts its terminator: 5 letters + 1 = 6, and 15 + 6 = 21.
    EXPECT_EQ(get_current_memory(), start + 21);
    // This has to reach the malloc hook, not the realloc hook, or the four releases below would
    // take blocks to -1.
    void* q = myrealloc(nullptr, 8, "t", 7); // behaves as an allocation
    EXPECT_EQ(get_current_memory(), start + 29);
    myfree(q, "t", 8);
    myfree(s, "t", 9);
    myfree(c, "t", 10);
    // Checked before z is freed: z came from the default allocator and was never counted, so its
    // release takes blocks down to -1.
    EXPECT_EQ(blocks, 0) << "every block went back through the registered release";
    myfree(z, "t", 11);

    EXPECT_EQ(get_total_small_blocks(), 0);
    EXPECT_EQ(get_current_small_blocks(), 0);
    my_check_all(), check_memory(), dump_memory();
}

TEST_F(Memdbg, AddressesKeepMallocAlignment) {
    for (size_t n : {0, 1, 3, 8, 17, 100}) {
        void* p = largeMalloc(n, "t", 1);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u) << n;
        // The new size is at least 1 even for n = 0, and 100 grows to 301, so alignment is also
        // checked on blocks that may have moved.
        p = myrealloc(p, n * 3 + 1, "t", 2);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u) << n;
        myfree(p, "t", 3);
    }
}

TEST_F(Memdbg, AllocationFailuresEndTheProcess) {
    memoryRegisterAlloc(no_malloc, no_realloc, counting_free);
    // The messages give the size in decimal and then in hex, here 4096 and 1000.
    EXPECT_EXIT(mymalloc(4096, "panels", 821), ::testing::ExitedWithCode(1),
                "^malloc: Error allocating block of size 4096 \\(1000\\), panels 821\n$");
    EXPECT_EXIT(mycalloc(3, 5, "settings", 7), ::testing::ExitedWithCode(1),
                "^calloc: Error allocating block of size 15 \\(f\\), settings 7\n$");
    EXPECT_EXIT(mystrdup("abc", "instutil", 99), ::testing::ExitedWithCode(1),
                "^strdup: Error allocating block of size 4 \\(4\\), instutil 99\n$");
    memoryRegisterAlloc(nullptr, nullptr, nullptr);
    // The realloc failure needs a real block to start from, so the defaults return for this one
    // allocation before no_realloc goes in.
    void* p = mymalloc(10, "t", 1);
    memoryRegisterAlloc(std::malloc, no_realloc, std::free);
    EXPECT_EXIT(myrealloc(p, 300, "window.c", 12), ::testing::ExitedWithCode(1),
                "^realloc: Error allocating block of size 300 \\(12c\\), window.c 12\n$");
    memoryRegisterAlloc(nullptr, nullptr, nullptr);
    myfree(p, "t", 2);
    // Sizes the 32-bit header and total cannot count are failures too.
    EXPECT_EXIT(
        mymalloc(size_t(1) << 40, "big", 1), ::testing::ExitedWithCode(1),
        "^malloc: Error allocating block of size 1099511627776 \\(10000000000\\), big 1\n$");
    // The product does not fit in size_t; with 64 bits it would wrap to 2^64 - 4. The pattern
    // therefore stops before the number.
    EXPECT_EXIT(mycalloc(SIZE_MAX / 2, 4, "big", 2), ::testing::ExitedWithCode(1),
                "^calloc: Error allocating block of size");
}

TEST_F(Memdbg, FreeOfNullEndsTheProcess) {
    EXPECT_EXIT(myfree(nullptr, "panels", 44), ::testing::ExitedWithCode(1),
                "^free: free of a null ptr, panels 44\n$");
}

TEST_F(Memdbg, NegativeTotalEndsTheProcess) {
    memoryRegisterAlloc(dirty_malloc, plain_realloc, counting_free);
    void* p = mymalloc(10, "t", 1);
    // Overwrite the whole header: the recorded size becomes 0x7F7F7F7F.
    std::memset(last_block, 0x7F, static_cast<char*>(p) - static_cast<char*>(last_block));
    // The total still includes p's 10 bytes. From a start of 0 the expected value is 10 -
    // 2139062143 = -2139062133.
    long long expect = (long long)get_current_memory() - 0x7F7F7F7F;
    EXPECT_EXIT(myfree(p, "t", 2), ::testing::ExitedWithCode(1),
                "^Total went negative!!! \\(Total: " + std::to_string(expect) + "\\)\n$");
    // The child died, but the parent's header is still overwritten. Clearing it and writing 10
    // into its first four bytes lets myfree subtract the right size, so the check in TearDown
    // holds.
    std::memset(last_block, 0, static_cast<char*>(p) - static_cast<char*>(last_block));
    uint32_t ten = 10;
    std::memcpy(last_block, &ten, sizeof ten);
    myfree(p, "t", 3);
}

// Runs a fatal call in a child with standard output sent to a file, and
// returns what the file holds.
std::string stdout_of_fatal_free(memdbg_output_func out, bool set) {
    // The child is a fresh run of this program: it finds the path the
    // parent chose in the environment.
    if (!std::getenv("MEMDBG_OUT_PATH")) {
        std::string p = (std::filesystem::temp_directory_path() /
                         ("memdbg_out_" + std::to_string(::getpid()) + ".txt"))
                            .string();
        setenv("MEMDBG_OUT_PATH", p.c_str(), 1);
    }
    std::string path = std::getenv("MEMDBG_OUT_PATH");
    std::remove(path.c_str());
    // The empty pattern accepts any stderr text, as the message is read from the file instead.
    // Exit code 3 tells a failed freopen apart from the allocator's own status 1.
    EXPECT_EXIT(
        {
            if (set) memoryRegisterDebug(out);
            if (!std::freopen(path.c_str(), "w", stdout)) std::exit(3);
            myfree(nullptr, "main", 5);
        },
        ::testing::ExitedWithCode(1), "");
    std::ifstream in(path);
    std::stringstream ss;
    // An empty file sets the fail bit on ss, but str still returns an empty string, which the
    // null-output case expects.
    ss << in.rdbuf();
    std::remove(path.c_str());
    return ss.str();
}

TEST(MemdbgOutput, DefaultOutputIsStandardOutputAndNullDropsMessages) {
    // A fresh process, so the output function is still the default.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EQ(stdout_of_fatal_free(nullptr, false), "free: free of a null ptr, main 5\n");
    EXPECT_EQ(stdout_of_fatal_free(nullptr, true), "");
}

} // namespace
