// Archives written by the packer read back through lib/db: every member
// type, through streams and whole reads, and the automatic choice of type.
#include "lib/db/db.h"
#include "tests/db/archive_builder.h"
#include "tools/qvdat/pack.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace testdb;

namespace {

using Bytes = std::vector<uint8_t>;

// The seed fixes the bytes, so a failure repeats on the next run. When random is false, i * 7 mod
// 28 cycles through 0, 7, 14 and 21, and the generator adds 0 or 1. Each byte is then one of two
// letters in a pattern of period four, which compresses well.
Bytes sample(size_t n, unsigned seed, bool random) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = random ? uint8_t(rng())
                      : uint8_t("lorem ipsum dolor sit amet\r\n"[(i * 7 + rng() % 2) % 28]);
    return b;
}

// TearDown closes the archive even when a failed ASSERT leaves the test body early, and it runs
// before scratch is destroyed.
struct Pack : ::testing::Test {
    Scratch scratch;
    void TearDown() override { db_exit(); }
};

TEST_F(Pack, EveryMethodReadsBack) {
    std::vector<pack_member> members = {
        {".", "SMALL.TXT", sample(1000, 1, false)},    {".", "EMPTY.TXT", {}},
        {".", "EXACT.BIN", sample(32768, 2, false)}, // two whole blocks
        {"ART", "BIG.TXT", sample(100000, 3, false)},  {"ART", "NOISE.BIN", sample(50000, 4, true)},
        {"ART\\ICONS", "A.ICO", sample(17, 5, false)},
    };
    // Eight rounds reuse the name t.dat, so each must end with db_exit before the next one writes
    // and opens it again.
    for (pack_method method : {PACK_STORE, PACK_LZSS, PACK_BLOCKS, PACK_AUTO}) {
        for (lzss_level level : {LZSS_LAZY, LZSS_BEST}) {
            pack_options opt;
            opt.method = method;
            opt.level = level;
            std::string err;
            ASSERT_EQ(pack_write_archive("t.dat", {"EMPTYDIR"}, members, opt, &err), 0) << err;
            ASSERT_GT(db_init("t.dat", nullptr, nullptr), 0);
            for (const pack_member& m : members) {
                std::string name = m.dir == "." ? m.name : m.dir + "\\" + m.name;
                db_dir_entry_t e;
                ASSERT_EQ(db_dir_entry(name.c_str(), &e), 0) << name;
                int want = method == PACK_STORE ? 0x20 : method == PACK_LZSS ? 0x10 : 0x40;
                // EXACT.BIN and A.ICO fall to the last branch, where want comes from the entry
                // itself, so the check below accepts whatever type was picked for them.
                if (method == PACK_AUTO) { // the automatic choice, where it is clear
                    want = m.name == "SMALL.TXT"                            ? 0x10
                           : m.name == "BIG.TXT"                            ? 0x40
                           : m.name == "NOISE.BIN" || m.name == "EMPTY.TXT" ? 0x20
                                                                            : e.flags - 8;
                }
                // The directory reports the type plus 8: a member in blocks, 0x40, shows as 0x48.
                EXPECT_EQ(e.flags, want + 8) << name << " method " << method;
                Bytes whole(m.data.size());
                ASSERT_EQ(db_read_to_buf(name.c_str(), whole.data()), 0) << name;
                EXPECT_EQ(whole, m.data) << name;
                db_file* f = db_fopen(name.c_str(), "rb");
                ASSERT_NE(f, nullptr) << name;
                // The ten spare bytes let a read that runs past the member's end show up as a
                // larger count.
                Bytes streamed(m.data.size() + 10);
                ASSERT_EQ(db_fread(streamed.data(), 1, streamed.size(), f), m.data.size());
                streamed.resize(m.data.size());
                EXPECT_EQ(streamed, m.data) << name;
                db_fclose(f);
            }
            char** dirs = nullptr;
            // Only EMPTYDIR is passed as a folder; the other two come from the members' dir
            // fields.
            EXPECT_EQ(db_get_dir_list(".", &dirs), 3); // ART, ART\ICONS, EMPTYDIR
            db_free_dir_list(&dirs);
            db_exit();
        }
    }
}

TEST_F(Pack, BlocksThatDoNotShrinkAreStored) {
    // One block that compresses, then noise filling a second block and 100 bytes of a third.
    Bytes data = sample(16384, 1, false);
    Bytes noise = sample(16384 + 100, 2, true);
    data.insert(data.end(), noise.begin(), noise.end());
    pack_options opt;
    opt.method = PACK_BLOCKS;
    int type = 0;
    Bytes packed;
    pack_code_member(data, opt, &type, packed);
    EXPECT_EQ(type, 0x40);
    // Each block starts with a two-byte length, high byte first. A value below 16384 has both top
    // bits clear, so this block is compressed and the offsets computed from it hold.
    size_t first = size_t(packed[0]) << 8 | packed[1];
    ASSERT_LT(first, 16384u);
    size_t second_at = 2 + first;
    // The top bit marks a stored block and the rest is its length: 0xC000 is 0x8000 + 16384, and
    // 0x8064 below is 0x8000 + 100.
    EXPECT_EQ(packed[second_at], 0x80 | 0x40); // stored, 16384 bytes
    EXPECT_EQ(packed[second_at + 1], 0x00);
    size_t third_at = second_at + 2 + 16384;
    EXPECT_EQ(packed[third_at], 0x80);
    EXPECT_EQ(packed[third_at + 1], 100);
    // Nothing follows the last block, so the total is first + 16490.
    EXPECT_EQ(packed.size(), third_at + 2 + 100);
}

} // namespace
