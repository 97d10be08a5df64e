// Sorted tables: order, growth, prefix walks, the file form and files that lie.
#include "lib/assoc/assoc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Owns one table for the length of a test, so a failed ASSERT still releases it. The constructor
// uses EXPECT because ASSERT returns from the function, which a constructor does not allow. The
// destructor ignores the result of assoc_free, so a test may free the table itself first.
struct Table {
    assoc_array a{};
    explicit Table(int max = 0, size_t datasize = 0, const assoc_func_list* f = nullptr) {
        EXPECT_EQ(assoc_init(&a, max, datasize, f), 0);
    }
    ~Table() { assoc_free(&a); }
    std::vector<std::string> keys() const {
        std::vector<std::string> k;
        for (int i = 0; i < a.size; i++) k.push_back(a.list[i].name);
        return k;
    }
};

// Appends v with its high byte first. The cast makes the shifts well defined for negative values:
// -2 becomes ff ff ff fe.
void put_long(Bytes& b, int32_t v) {
    uint32_t u = (uint32_t)v;
    for (int s = 24; s >= 0; s -= 8) b.push_back((unsigned char)(u >> s));
}
// The 16 bytes in front of the entries. The fourth number is deliberately not zero: loads must
// accept it, while the save tests cut it off and put 0 there, since that is what assoc_save
// writes.
Bytes header(int32_t size, int32_t max, int32_t datasize) {
    Bytes b;
    put_long(b, size);
    put_long(b, max);
    put_long(b, datasize);
    put_long(b, 0x12345678);
    return b;
}
// One length byte, then the characters with no terminator, so k may have at most 255 bytes.
void put_key(Bytes& b, const std::string& k) {
    b.push_back((unsigned char)k.size());
    b.insert(b.end(), k.begin(), k.end());
}

// The rewind puts the position at the start and also permits reading after the writes. The caller
// closes the stream.
FILE* stream_of(const Bytes& b) {
    FILE* f = std::tmpfile();
    if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
    std::rewind(f);
    return f;
}
// Reads from the start wherever the position was and leaves it at the end, so a test that loads
// afterwards must rewind first.
Bytes contents(FILE* f) {
    Bytes b;
    std::rewind(f);
    int c;
    while ((c = std::fgetc(f)) != EOF) b.push_back((unsigned char)c);
    return b;
}

TEST(Assoc, EmptyTableSearchAndFirstInsert) {
    Table t;
    // The table has no slots yet, so the search must cope with an empty list.
    EXPECT_EQ(assoc_search(&t.a, "x"), -1);
    ASSERT_EQ(assoc_insert(&t.a, "x", nullptr), 0);
    EXPECT_EQ(assoc_search(&t.a, "x"), 0);
    EXPECT_EQ(t.a.list[0].data, nullptr);
}

// A refused insert changes nothing: the first spelling and the first record both stay.
TEST(Assoc, KeysDifferingInCaseAreOneKey) {
    Table t(4, sizeof(int));
    int one = 1, two = 2;
    ASSERT_EQ(assoc_insert(&t.a, "NAME", &one), 0);
    EXPECT_EQ(assoc_insert(&t.a, "Name", &two), -1);
    EXPECT_EQ(t.a.size, 1);
    EXPECT_STREQ(t.a.list[0].name, "NAME");
    EXPECT_EQ(*(int*)t.a.list[0].data, 1);
    EXPECT_EQ(assoc_search(&t.a, "name"), 0);
}

TEST(Assoc, GrowsTwiceMaxPlusTwo) {
    Table t;
    std::vector<int> seen;
    for (int i = 0; i < 20; i++) {
        ASSERT_EQ(assoc_insert(&t.a, std::to_string(i).c_str(), nullptr), 0);
        // Notes max only when it changes, which leaves one number for each growth step.
        if (seen.empty() || seen.back() != t.a.max) seen.push_back(t.a.max);
    }
    // Starting from 0, each step gives 2 * max + 2: 2, 6, 14, 30. The last step comes with the
    // 15th key and lasts for all 20.
    EXPECT_EQ(seen, (std::vector<int>{2, 6, 14, 30}));
}

// The pairs fix the order down to single bytes. Letters compare as lower case, so '[', '_' and '`'
// come before them: "Z_A" is below "ZA" because 0x5f is less than 0x61, where upper case (0x41)
// would turn it round. Bytes compare as unsigned, or 0x80 and 0xe9 would come before the ASCII
// characters. A key comes before its own extensions.
TEST(Assoc, KeyOrder) {
    struct {
        const char *lo, *hi;
    } cases[] = {
        {"a", "a_b"},    {"a_b", "ab"},  {"A[", "AA"},     {"Z_A", "ZA"},
        {"abc", "abcd"}, {"", "a"},      {"z", "\xe9"},    {"Apple", "banana"},
        {"a`", "aa"},    {"ABC", "abd"}, {"\x7f", "\x80"}, {"a b", "a(b"},
    };
    for (auto& c : cases) {
        // Both directions are checked, since a search or an insert could go wrong if the
        // comparison were not symmetrical.
        EXPECT_LT(assoc_compare(c.lo, c.hi), 0) << c.lo << " < " << c.hi;
        EXPECT_GT(assoc_compare(c.hi, c.lo), 0) << c.hi << " > " << c.lo;
    }
    EXPECT_EQ(assoc_compare("HeLLo", "hello"), 0);

    Table t;
    for (const char* k : {"ab", "a_b", "AA", "a", "A[", "\xe9", "Zz"})
        ASSERT_EQ(assoc_insert(&t.a, k, nullptr), 0);
    // The same rules seen through inserts: the keys went in unsorted and keep their own spelling.
    EXPECT_EQ(t.keys(), (std::vector<std::string>{"a", "A[", "a_b", "AA", "ab", "Zz", "\xe9"}));
}

TEST(Assoc, ManyInsertsStaySortedAndSearchable) {
    Table t;
    // A fixed seed makes the run repeatable with the same C library.
    std::srand(7);
    std::vector<std::string> keys;
    for (int i = 0; i < 500; i++) {
        std::string k = "k" + std::to_string(std::rand() % 100000);
        // The random numbers may repeat, and a repeated key is refused. Only accepted keys are
        // noted, so keys holds no duplicates and its size must equal the table's.
        if (assoc_insert(&t.a, k.c_str(), nullptr) == 0) keys.push_back(k);
    }
    ASSERT_EQ(t.a.size, (int)keys.size());
    for (int i = 1; i < t.a.size; i++)
        EXPECT_LT(assoc_compare(t.a.list[i - 1].name, t.a.list[i].name), 0);
    for (auto& k : keys) EXPECT_GE(assoc_search(&t.a, k.c_str()), 0) << k;
    // Deletes every second key in insertion order, which spreads the gaps over the sorted table.
    // The loop after it expects exactly the odd indexes to be found.
    for (size_t i = 0; i < keys.size(); i += 2) ASSERT_EQ(assoc_delete(&t.a, keys[i].c_str()), 0);
    for (size_t i = 0; i < keys.size(); i++)
        EXPECT_EQ(assoc_search(&t.a, keys[i].c_str()) >= 0, i % 2 == 1) << keys[i];
}

// Deleting the last entry empties the table but keeps its slots. The key is matched without regard
// to case, and a second delete finds nothing.
TEST(Assoc, DeleteKeepsMax) {
    Table t;
    ASSERT_EQ(assoc_insert(&t.a, "only", nullptr), 0);
    int max = t.a.max;
    EXPECT_EQ(assoc_delete(&t.a, "ONLY"), 0);
    EXPECT_EQ(t.a.size, 0);
    EXPECT_EQ(t.a.max, max);
    EXPECT_EQ(assoc_delete(&t.a, "only"), -1);
}

TEST(Assoc, ResizeAndUninitialisedTables) {
    Table t(2);
    for (const char* k : {"a", "b", "c"}) ASSERT_EQ(assoc_insert(&t.a, k, nullptr), 0);
    // The table holds three entries, so two slots would lose one and the call is refused. Three is
    // the smallest size allowed, and it shrinks the table from the 6 slots it had grown to.
    EXPECT_EQ(assoc_resize(&t.a, 2), -1);
    EXPECT_EQ(assoc_resize(&t.a, -1), -1);
    EXPECT_EQ(assoc_resize(&t.a, 3), 0);
    EXPECT_EQ(t.a.max, 3);
    EXPECT_EQ(t.keys(), (std::vector<std::string>{"a", "b", "c"}));

    // A zeroed record was never initialised, and each call must notice that and return -1 instead
    // of working on its null list.
    assoc_array u{};
    FILE* f = std::tmpfile();
    EXPECT_EQ(assoc_search(&u, "a"), -1);
    EXPECT_EQ(assoc_insert(&u, "a", nullptr), -1);
    EXPECT_EQ(assoc_delete(&u, "a"), -1);
    EXPECT_EQ(assoc_resize(&u, 4), -1);
    EXPECT_EQ(assoc_find_first(&u, "a", -1), -1);
    EXPECT_EQ(assoc_save(f, &u, 0), -1);
    EXPECT_EQ(assoc_load(f, &u, 0), -1);
    EXPECT_EQ(assoc_free(&u), -1);
    std::fclose(f);

    Table freed;
    ASSERT_EQ(assoc_insert(&freed.a, "x", nullptr), 0);
    ASSERT_EQ(assoc_free(&freed.a), 0);
    assoc_array zero{};
    // After assoc_free the record is all zeros, the same state as one never initialised. This is
    // why the second assoc_free in the destructor of Table does no harm.
    EXPECT_EQ(std::memcmp(&freed.a, &zero, sizeof zero), 0);
    EXPECT_EQ(assoc_search(&freed.a, "x"), -1);
}

TEST(Assoc, CopyIsDeep) {
    Table src(3, sizeof(int));
    int v[] = {10, 20};
    ASSERT_EQ(assoc_insert(&src.a, "b", &v[1]), 0);
    ASSERT_EQ(assoc_insert(&src.a, "a", &v[0]), 0);
    ASSERT_EQ(assoc_insert(&src.a, "nodata", nullptr), 0);
    // Left without a value because assoc_copy has to set up the whole record itself. It is not in
    // a Table, so the test releases it by hand.
    assoc_array dst;
    ASSERT_EQ(assoc_copy(&dst, &src.a), 0);
    EXPECT_EQ(dst.max, 3);
    ASSERT_EQ(dst.size, 3);
    *(int*)src.a.list[0].data = 99;
    // The source record was just changed to 99; a copy that shared its records would show that
    // here. Sorting put "a" with 10 first, although "b" was inserted before it.
    EXPECT_EQ(*(int*)dst.list[0].data, 10);
    EXPECT_EQ(*(int*)dst.list[1].data, 20);
    EXPECT_EQ(dst.list[2].data, nullptr);
    // The names must be separate blocks too, or releasing both tables would free them twice.
    EXPECT_NE(dst.list[0].name, src.a.list[0].name);
    assoc_free(&dst);
    assoc_array none{};
    EXPECT_EQ(assoc_copy(&dst, &none), -1);
}

// The walk starts with -1 and passes each index found back in to get the next. As the cases show,
// a key matches when it equals the prefix without regard to case, or continues it with " (", " ["
// or exactly "/TL". So "abc x", "abcd", "abc/tl" and "abc/TL2" are left out.
TEST(Assoc, PrefixWalk) {
    auto walk = [](std::vector<const char*> keys, const char* prefix) {
        Table t;
        for (auto k : keys) EXPECT_EQ(assoc_insert(&t.a, k, nullptr), 0);
        std::vector<std::string> got;
        for (int i = assoc_find_first(&t.a, prefix, -1); i != -1;
             i = assoc_find_first(&t.a, prefix, i))
            got.push_back(t.a.list[i].name);
        return got;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(walk({"abc", "abc (x)", "abc/TL", "abc/x", "abcd"}, "abc"),
              (V{"abc", "abc (x)", "abc/TL"}));
    EXPECT_EQ(walk({"abc", "abc (x)", "abc/tl", "abc/TL2", "abcd"}, "abc"), (V{"abc", "abc (x)"}));
    // Being the start of a key is not enough: here "ab" is followed by "c".
    EXPECT_EQ(walk({"abc", "abc (x)", "abcd"}, "ab"), V{});
    EXPECT_EQ(walk({"ABC [1]", "abc [2]", "abc x"}, "abc"), (V{"ABC [1]", "abc [2]"}));
    EXPECT_EQ(walk({"abc"}, "ABC"), V{"abc"});
    EXPECT_EQ(walk({"abc"}, "abcdef"), V{});
    EXPECT_EQ(walk({}, "a"), V{});
    // An empty prefix finds nothing, rather than everything.
    EXPECT_EQ(walk({"a", "b", "c"}, ""), V{});

    Table t;
    ASSERT_EQ(assoc_insert(&t.a, "abc", nullptr), 0);
    // Index 0 is the last entry, so the walk ends. The calls below pass indexes outside the table;
    // the largest int is among them because adding 1 to it would overflow.
    EXPECT_EQ(assoc_find_first(&t.a, "abc", 0), -1);
    EXPECT_EQ(assoc_find_first(&t.a, "abc", 5), -1);
    EXPECT_EQ(assoc_find_first(&t.a, "abc", -7), -1);
    EXPECT_EQ(assoc_find_first(&t.a, "abc", 2147483647), -1);
}

// Load and save hooks that store an int as 4 big-endian bytes plus a flag byte.
int hook_flags = 0;
// Writes the four bytes of the value and nothing else; flags goes into hook_flags, where the test
// can see what was passed through. The result is 0 for success and -1 for failure.
int save_int(void* s, void* data, size_t n, int flags) {
    hook_flags = flags;
    if (n != sizeof(int)) return -1;
    uint32_t v = *(uint32_t*)data;
    unsigned char b[4] = {(unsigned char)(v >> 24), (unsigned char)(v >> 16),
                          (unsigned char)(v >> 8), (unsigned char)v};
    return std::fwrite(b, 1, 4, (FILE*)s) == 4 ? 0 : -1;
}
int load_int(void* s, void* data, size_t n, int flags) {
    hook_flags = flags;
    unsigned char b[4];
    // The size is tested first, so a wrong n consumes nothing from the stream.
    if (n != sizeof(int) || std::fread(b, 1, 4, (FILE*)s) != 4) return -1;
    *(uint32_t*)data = (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
    return 0;
}
// Returns 5 rather than -1, so the tests show that any such non-zero result counts as a failure,
// not just one value.
int load_fails(void*, void*, size_t, int) {
    return 5;
}

TEST(AssocFile, SaveWritesBigEndianFormAndLoadsBack) {
    assoc_func_list hooks{load_int, save_int, nullptr, nullptr};
    Table t(6, sizeof(int), &hooks);
    // 0x01020304 has four different bytes and so shows their order in the file; -2 checks that the
    // sign survives.
    int v[] = {0x01020304, -2, 7, 8};
    const char* k[] = {"Beta", "alpha", "C", "d"};
    for (int i = 0; i < 4; i++) ASSERT_EQ(assoc_insert(&t.a, k[i], &v[i]), 0);
    FILE* f = std::tmpfile();
    ASSERT_EQ(assoc_save(f, &t.a, 42), 0);
    EXPECT_EQ(hook_flags, 42);
    Bytes want = header(4, 6, 4);
    // Keeps the first 12 bytes of the header and replaces the fourth number by 0.
    want.resize(12), put_long(want, 0);
    // The entries are expected in table order, not in the order of the inserts above, each key
    // followed at once by its record.
    for (auto [key, val] : {std::pair{"alpha", -2}, {"Beta", 0x01020304}, {"C", 7}, {"d", 8}})
        put_key(want, key), put_long(want, val);
    EXPECT_EQ(contents(f), want);

    // Starts with no slots and a datasize of 0, so the 6 and the 4 checked below can only come
    // from the file. The hooks are not in the file and must be given here.
    Table back(0, 0, &hooks);
    std::rewind(f);
    ASSERT_EQ(assoc_load(f, &back.a, 9), 0);
    EXPECT_EQ(hook_flags, 9);
    EXPECT_EQ(back.a.max, 6);
    EXPECT_EQ(back.a.datasize, sizeof(int));
    EXPECT_EQ(back.keys(), (std::vector<std::string>{"alpha", "Beta", "C", "d"}));
    EXPECT_EQ(*(int*)back.a.list[1].data, 0x01020304);
    EXPECT_EQ(*(int*)back.a.list[0].data, -2);
    std::fclose(f);
}

TEST(AssocFile, DatasizeZeroHasNoDataBytes) {
    Table t(3);
    ASSERT_EQ(assoc_insert(&t.a, "k", nullptr), 0);
    ASSERT_EQ(assoc_insert(&t.a, "Key2", nullptr), 0);
    FILE* f = std::tmpfile();
    ASSERT_EQ(assoc_save(f, &t.a, 0), 0);
    // With a datasize of 0 an entry is just its length byte and key: "k" takes 2 bytes and "Key2"
    // takes 5.
    Bytes want = header(2, 3, 0);
    want.resize(12), put_long(want, 0);
    put_key(want, "k"), put_key(want, "Key2");
    EXPECT_EQ(contents(f), want);
    std::fclose(f);
}

TEST(AssocFile, LoadReplacesContentAndKeepsHooks) {
    // The hook would fail any load that called it. The file has no entries, so the load succeeds,
    // and the hook can then be recognised in the table afterwards.
    assoc_func_list hooks{load_fails, nullptr, nullptr, nullptr};
    Table t(1, 8, &hooks);
    ASSERT_EQ(assoc_insert(&t.a, "old", nullptr), 0);
    FILE* f = stream_of(header(0, 0, 0));
    ASSERT_EQ(assoc_load(f, &t.a, 0), 0);
    EXPECT_EQ(t.a.size, 0);
    EXPECT_EQ(t.a.max, 0);
    EXPECT_EQ(t.a.list, nullptr);
    EXPECT_EQ(t.a.datasize, 0u);
    EXPECT_EQ(t.a.load_save_funcs.load_func, load_fails);
    EXPECT_EQ(assoc_insert(&t.a, "new", nullptr), 0);
    std::fclose(f);
}

// Each case would give a file that assoc_load refuses, so the save must fail instead. The last
// case has no entries at all: the datasize alone, one byte over 1 MiB, is enough.
TEST(AssocFile, SaveRefusesWhatCannotBeReadBack) {
    std::string long_key(256, 'k');
    struct Case {
        const char* what;
        size_t datasize;
        std::vector<std::pair<std::string, bool>> entries; // key, has data
    } cases[] = {
        {"key over 255 bytes", 0, {{"a", false}, {long_key, false}}},
        {"key with a line feed", 0, {{"a\nb", false}}},
        {"entry without data", 4, {{"a", true}, {"b", false}}},
        {"record too big", (1u << 20) + 1, {}},
    };
    // One int, which matches the datasize of 4 in the case that stores a record.
    int zero[1] = {0};
    for (auto& c : cases) {
        Table t(0, c.datasize);
        for (auto& [k, has] : c.entries)
            ASSERT_EQ(assoc_insert(&t.a, k.c_str(), has ? zero : nullptr), 0);
        FILE* f = std::tmpfile();
        EXPECT_EQ(assoc_save(f, &t.a, 0), -1) << c.what;
        // Two cases begin with a good entry, so the whole table has to be checked before the first
        // byte is written.
        EXPECT_EQ(std::ftell(f), 0) << c.what << ": nothing is written";
        std::fclose(f);
    }
    Table ok;
    // 255 is the largest length that one byte can hold, so this key must still make the round
    // trip.
    ASSERT_EQ(assoc_insert(&ok.a, std::string(255, 'k').c_str(), nullptr), 0);
    FILE* f = std::tmpfile();
    EXPECT_EQ(assoc_save(f, &ok.a, 0), 0);
    std::rewind(f);
    Table back;
    ASSERT_EQ(assoc_load(f, &back.a, 0), 0);
    EXPECT_EQ(back.keys(), std::vector<std::string>{std::string(255, 'k')});
    std::fclose(f);
}

TEST(AssocFile, FilesThatLieAreRefused) {
    // Appends entries to a header, each followed by data filler bytes. Nothing is checked against
    // the header, so the two can disagree on purpose.
    auto with = [](Bytes b, std::initializer_list<std::string> keys, size_t data = 0) {
        for (auto& k : keys) {
            put_key(b, k);
            b.insert(b.end(), data, 'd');
        }
        return b;
    };
    // A bad header leaves 0 entries; a fault further on leaves those read before it. For "keys out
    // of order", "a" and "c" are kept and "b" is refused. The absurd counts come in a stream of 16
    // + 4 bytes: its one entry must load before the end is noticed, so the counts cannot be taken
    // as the memory to allocate. The key with NUL is given its length, since a plain literal would
    // end at the NUL.
    struct Case {
        const char* what;
        Bytes bytes;
        int kept; // entries a failed load leaves behind
    } cases[] = {
        {"empty stream", {}, 0},
        {"short header", Bytes(15, 0), 0},
        {"size above max", with(header(3, 2, 0), {"a", "b", "c"}), 0},
        {"entries without slots", with(header(1, 0, 0), {"a"}), 0},
        {"entries with negative max", with(header(1, -4, 0), {"a"}), 0},
        {"negative size", header(-1, 4, 0), 0},
        {"negative datasize", with(header(1, 4, -4), {"a"}), 0},
        {"absurd datasize", with(header(1, 4, 0x7fffffff), {"a"}), 0},
        {"absurd counts in 20 bytes", with(header(0x7fffffff, 0x7fffffff, 0), {"abc"}), 1},
        {"key longer than the stream",
         [] {
             Bytes b = header(1, 1, 0);
             // The length byte promises 200 characters and one follows.
             b.push_back(200), b.push_back('x');
             return b;
         }(),
         0},
        {"length byte missing", with(header(2, 2, 0), {"a"}), 1},
        {"key with NUL", with(header(2, 2, 0), {"a", std::string("b\0c", 3)}), 1},
        {"key with line feed", with(header(2, 2, 0), {"a", "b\nc"}), 1},
        {"keys out of order", with(header(3, 4, 0), {"a", "c", "b"}), 2},
        {"duplicate keys", with(header(2, 4, 0), {"a", "A"}), 1},
        {"short record",
         [&] {
             Bytes b = with(header(2, 2, 4), {"a"}, 4);
             // The second record has 1 of its 4 bytes, so "b" is dropped although its key was read
             // in full.
             put_key(b, "b"), b.push_back(1);
             return b;
         }(),
         1},
    };
    for (auto& c : cases) {
        Table t;
        // An entry from before the load, used below to show that even a failed load discards the
        // old content.
        ASSERT_EQ(assoc_insert(&t.a, "before", nullptr), 0);
        FILE* f = stream_of(c.bytes);
        EXPECT_EQ(assoc_load(f, &t.a, 0), -1) << c.what;
        std::fclose(f);
        // What is left is a valid table: searchable, insertable, releasable.
        EXPECT_EQ(t.a.size, c.kept) << c.what;
        EXPECT_EQ(assoc_search(&t.a, "before"), -1) << c.what;
        for (int i = 0; i < t.a.size; i++)
            EXPECT_EQ(assoc_search(&t.a, t.a.list[i].name), i) << c.what;
        EXPECT_EQ(assoc_insert(&t.a, "zz", nullptr), 0) << c.what;
    }
}

TEST(AssocFile, HugeMaxIsOnlyAHint) {
    Table t;
    // The header asks for the largest int of slots but has no entries. The load must succeed with
    // a modest max, since the table can grow later.
    FILE* f = stream_of(header(0, 0x7fffffff, 0));
    ASSERT_EQ(assoc_load(f, &t.a, 0), 0);
    EXPECT_EQ(t.a.size, 0);
    EXPECT_GT(t.a.max, 0);
    EXPECT_LE(t.a.max, 65536);
    std::fclose(f);

    Table neg;
    // A negative max is taken as 0 when there are no entries; with an entry, the same kind of
    // header is refused in FilesThatLieAreRefused.
    f = stream_of(header(0, -3, 0));
    ASSERT_EQ(assoc_load(f, &neg.a, 0), 0);
    EXPECT_EQ(neg.a.max, 0);
    EXPECT_EQ(assoc_insert(&neg.a, "a", nullptr), 0);
    std::fclose(f);
}

TEST(AssocFile, FailingLoadHookFailsTheLoad) {
    assoc_func_list hooks{load_fails, nullptr, nullptr, nullptr};
    Table t(0, 0, &hooks);
    Bytes b = header(1, 1, 4);
    // The entry is complete and valid, so only the hook can make this load fail. Its key must not
    // stay in the table without a record.
    put_key(b, "a"), put_long(b, 1);
    FILE* f = stream_of(b);
    EXPECT_EQ(assoc_load(f, &t.a, 0), -1);
    EXPECT_EQ(t.a.size, 0);
    std::fclose(f);
}

TEST(AssocFile, ArchiveStreamsFailWithoutAStream) {
    Table t;
    EXPECT_EQ(assoc_db_load(nullptr, &t.a, 0), -1);
    EXPECT_EQ(assoc_db_save(nullptr, &t.a, 0), -1);
}

// Counting allocator: every block goes back, and a failing allocator leaves
// tables unchanged.
int live = 0;
// Stays in force until it is cleared, so it fails each allocation in between, not just one.
bool fail_next = false;
void* count_malloc(size_t n) {
    if (fail_next) return nullptr;
    live++;
    return std::malloc(n);
}
// live stays as it is because one block replaces another. This holds only while p is not null: a
// block first made here would be freed without having been counted.
void* count_realloc(void* p, size_t n) {
    if (fail_next) return nullptr;
    return std::realloc(p, n);
}
// Counts every call, so releasing a null pointer would also upset the balance.
void count_free(void* p) {
    live--;
    std::free(p);
}

TEST(AssocMemory, HooksSeeEveryBlockAndFailuresChangeNothing) {
    // Registered before the table exists and replaced only after it is gone, so that each block
    // returns to the allocator it came from. The inner braces run the destructor before live is
    // checked.
    assoc_register_mem(count_malloc, count_realloc, count_free);
    {
        Table t(0, 8);
        char rec[8] = "record";
        for (int i = 0; i < 40; i++)
            ASSERT_EQ(assoc_insert(&t.a, std::to_string(i).c_str(), i % 2 ? rec : nullptr), 0);
        ASSERT_EQ(assoc_delete(&t.a, "7"), 0);
        EXPECT_GT(live, 0);

        int size = t.a.size, max = t.a.max;
        fail_next = true;
        // 39 entries in 62 slots leave room, so this insert fails on copying the key or record,
        // not on growing. The resize below covers the slots.
        EXPECT_EQ(assoc_insert(&t.a, "new", rec), -1);
        EXPECT_EQ(assoc_resize(&t.a, max * 4), -1);
        EXPECT_EQ(t.a.size, size);
        EXPECT_EQ(t.a.max, max);
        EXPECT_EQ(assoc_search(&t.a, "new"), -1);
        assoc_array u;
        EXPECT_EQ(assoc_init(&u, 4, 0, nullptr), -1);
        EXPECT_NE(u.init_flag, ASSOC_INIT_FLAG);
        fail_next = false;
        for (int i = 0; i < 40; i++)
            EXPECT_EQ(assoc_search(&t.a, std::to_string(i).c_str()) >= 0, i != 7);
    }
    EXPECT_EQ(live, 0);
    assoc_register_mem(count_malloc, nullptr, count_free); // any null: defaults
    {
        Table t;
        ASSERT_EQ(assoc_insert(&t.a, "x", nullptr), 0);
    }
    EXPECT_EQ(live, 0);
    // The hooks are shared by all tables, so the defaults must be back before another test runs.
    assoc_register_mem(nullptr, nullptr, nullptr);
}

TEST(AssocMemory, InsertFailsWhenOnlyTheRecordCopyFails) {
    // The key copy succeeds, the record copy fails: the key is released and
    // the table is as before.
    static int calls;
    // Static because a lambda passed as a plain function pointer cannot capture a local variable.
    calls = 0;
    assoc_register_mem(
        [](size_t n) -> void* { return ++calls == 2 ? nullptr : (live++, std::malloc(n)); },
        count_realloc, count_free);
    {
        Table t(4, 16);
        char rec[16] = {};
        // Creating the table may allocate its slots, which would count as a call. Starting again
        // from 0 makes the key copy call 1 and the record copy call 2; the 4 slots mean that no
        // growth comes in between.
        calls = 0;
        EXPECT_EQ(assoc_insert(&t.a, "k", rec), -1);
        EXPECT_EQ(t.a.size, 0);
    }
    // Reaches 0 only if the failed insert gave back its key copy.
    EXPECT_EQ(live, 0);
    assoc_register_mem(nullptr, nullptr, nullptr);
}

} // namespace
