// Archive streams: the three member types and plain files read alike, text
// mode, lines, stepping back, seeking, typed values, writing, the stream
// table, the progress callback, and the table reader on top.
#include "lib/db/db.h"
#include "tests/db/archive_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace testdb;

namespace {

// Builds repeatable test content. The i / 251 term moves each run of 251 bytes on by one, so the
// content does not simply repeat every 251 bytes: byte 0 is 0 and byte 251 is 1. Byte 16384, the
// first of a second block, is 46, so a read from the wrong block shows up as a wrong value.
std::string pattern_bytes(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++) s[i] = char((i * 7 + i / 251) % 251);
    return s;
}

struct Streams : ::testing::Test {
    Scratch scratch;
    void TearDown() override {
        // Takes off a callback that a test registered, so that it is not left in place for the
        // next test.
        db_register_callback(nullptr, 16384);
        db_exit();
    }
    // One member of each type holding `data`, named L.BIN, S.BIN, B.BIN,
    // plus the plain file P.BIN in the patch directory.
    void open_all(const std::string& data, std::vector<Member> extra = {}) {
        // The third field is the member type, and the same data goes in under all three. Members
        // passed in extra stand before these in the list.
        extra.push_back({".", "L.BIN", 0x10, data, ""});
        extra.push_back({".", "S.BIN", 0x20, data, ""});
        extra.push_back({".", "B.BIN", 0x40, data, ""});
        write_file("test.dat", build(extra).bytes);
        // P.BIN is not put in the archive, so opening that name can only reach the plain file.
        write_file("PATCH/P.BIN", data);
        // ASSERT macros return from the function they stand in, which is why this helper is void.
        // A failure here ends open_all but not the test that called it.
        ASSERT_GT(db_init("test.dat", nullptr, "PATCH"), 0);
    }
    // The order and the names matter: tests tell the plain file by its first letter 'P', and
    // TenStreamsADatabase picks entries by index, where 3 is the plain file.
    static constexpr const char* kAll[] = {"L.BIN", "S.BIN", "B.BIN", "P.BIN"};
};

// Only the pair CR LF becomes a single '\n'; a CR followed by anything else comes through
// unchanged.
TEST_F(Streams, TextModeFoldsCrLf) {
    std::string data = "A\r\nB\rC";
    open_all(data);
    for (const char* name : kAll) {
        db_file* f = db_fopen(name, "rt");
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(db_fgetc(f), 'A');
        EXPECT_EQ(db_fgetc(f), '\n');
        // Positions count stored bytes, not characters handed out: one for 'A' and two for the
        // folded pair give 3 after two reads.
        EXPECT_EQ(db_ftell(f), 3) << name;
        EXPECT_EQ(db_fgetc(f), 'B');
        EXPECT_EQ(db_fgetc(f), '\r');
        EXPECT_EQ(db_fgetc(f), 'C');
        EXPECT_EQ(db_fgetc(f), -1);
        db_fclose(f);
        // db_fread does no translation, nor does binary mode.
        f = db_fopen(name, "rt");
        char buf[16] = {};
        // The request for 16 bytes is cut to the 6 that exist, with both CRs still in them.
        EXPECT_EQ(db_fread(buf, 1, sizeof buf, f), 6u) << name;
        EXPECT_EQ(std::string(buf, 6), data);
        db_fclose(f);
        f = db_fopen(name, "rb");
        EXPECT_EQ(db_fgetc(f), 'A');
        EXPECT_EQ(db_fgetc(f), '\r');
        db_fclose(f);
    }
}

// The 16383 x's put the CR at offset 16383, the last byte of the first 16384-byte block, and the
// LF at 16384, the first of the next. Folding therefore has to look into the following block, and
// the position afterwards is 16385.
TEST_F(Streams, CrAtTheEndOfABlockFoldsWithTheNextBlock) {
    std::string data(16383, 'x');
    data += "\r\nyz";
    open_all(data);
    db_file* f = db_fopen("B.BIN", "rt");
    ASSERT_EQ(db_fseek(f, 16383, SEEK_SET), 0);
    EXPECT_EQ(db_fgetc(f), '\n');
    EXPECT_EQ(db_ftell(f), 16385);
    EXPECT_EQ(db_fgetc(f), 'y');
    db_fclose(f);
}

TEST_F(Streams, Lines) {
    open_all("abcdef");
    for (const char* name : kAll) {
        db_file* f = db_fopen(name, "rt");
        char buf[8];
        // The size includes the closing NUL, so 4 gives three characters. A size of 1 has no room
        // for any: it returns null and consumes nothing, as the next call still starts at 'd'.
        EXPECT_STREQ(db_fgets(buf, 4, f), "abc") << name;
        EXPECT_EQ(db_fgets(buf, 1, f), nullptr) << name;
        EXPECT_STREQ(db_fgets(buf, 8, f), "def") << name;
        EXPECT_EQ(db_fgets(buf, 8, f), nullptr) << name;
        db_fclose(f);
    }
    // The first database is closed before open_all writes test.dat again with other content.
    db_exit();
    open_all("one\r\ntwo\nthree");
    for (const char* name : kAll) {
        // Plain "r" folds CR LF just as "rt" does. The last line has no line end and comes back
        // without one.
        db_file* f = db_fopen(name, "r");
        char buf[16];
        EXPECT_STREQ(db_fgets(buf, 16, f), "one\n") << name;
        EXPECT_STREQ(db_fgets(buf, 16, f), "two\n") << name;
        EXPECT_STREQ(db_fgets(buf, 16, f), "three") << name;
        db_fclose(f);
    }
}

TEST_F(Streams, EndOfMember) {
    open_all("xy");
    for (const char* name : {"L.BIN", "S.BIN", "B.BIN"}) {
        db_file* f = db_fopen(name, "rb");
        EXPECT_EQ(db_feof(f), 0);
        db_fgetc(f);
        EXPECT_EQ(db_fgetc(f), 'y');
        EXPECT_EQ(db_feof(f), 1) << name; // before any read fails
        EXPECT_EQ(db_filelength(f), 2);
        db_fclose(f);
    }
    db_file* f = db_fopen("P.BIN", "rb");
    db_fgetc(f), db_fgetc(f);
    EXPECT_EQ(db_feof(f), 0); // the C library's indicator: only after a failed read
    EXPECT_EQ(db_fgetc(f), -1);
    EXPECT_NE(db_feof(f), 0);
    EXPECT_EQ(db_filelength(f), 2);
    db_fclose(f);
    EXPECT_EQ(db_feof(nullptr), -1);
    EXPECT_EQ(db_filelength(nullptr), -1);
}

TEST_F(Streams, StepBack) {
    std::string data = pattern_bytes(40000);
    open_all(data);
    for (const char* name : kAll) {
        db_file* f = db_fopen(name, "rb");
        if (name[0] != 'P') { // a plain file keeps the C library's push-back
            // On a member, pushing back only moves the position. At offset 0 there is nowhere to
            // go, so the call still returns 'Q' but the next read gives the stored byte, not 'Q'.
            EXPECT_EQ(db_ungetc('Q', f), 'Q');
            EXPECT_EQ(db_ftell(f), 0) << name;
        }
        EXPECT_EQ(db_fgetc(f), uint8_t(data[0])) << name;
        db_fgetc(f);
        // Pushes back the very byte just read, so that a member, which rereads its content, and a
        // plain file, which returns the pushed character, must agree.
        EXPECT_EQ(db_ungetc(uint8_t(data[1]), f), uint8_t(data[1]));
        EXPECT_EQ(db_fgetc(f), uint8_t(data[1])) << name;
        db_fclose(f);
    }
    // A blocked member does not step back over the start of its block.
    db_file* f = db_fopen("B.BIN", "rb");
    // Offset 16384 starts the second block. One read moves to 16385, the first push-back returns
    // to 16384, and the second has no effect.
    ASSERT_EQ(db_fseek(f, 16384, SEEK_SET), 0);
    EXPECT_EQ(db_fgetc(f), uint8_t(data[16384]));
    db_ungetc(0, f);
    db_ungetc(0, f);
    EXPECT_EQ(db_ftell(f), 16384);
    db_fclose(f);
}

// Random seeks and reads agree with the content for every type, and bad
// targets fail keeping the position.
TEST_F(Streams, Seeking) {
    std::string data = pattern_bytes(40000);
    open_all(data);
    std::mt19937 rng(7);
    for (const char* name : kAll) {
        db_file* f = db_fopen(name, "rb");
        ASSERT_NE(f, nullptr);
        // With 16384-byte blocks, 35000 lies in the third one, so the blocked member has to skip
        // two whole blocks.
        ASSERT_EQ(db_fseek(f, 35000, SEEK_SET), 0);
        EXPECT_EQ(db_fgetc(f), uint8_t(data[35000])) << name;
        // Left out for the plain file, because the C library lets a file be positioned past its
        // end.
        if (name[0] != 'P') {
            EXPECT_EQ(db_fseek(f, 40001, SEEK_SET), -1);
            EXPECT_EQ(db_fseek(f, -1, SEEK_SET), -1);
            EXPECT_EQ(db_fseek(f, 1, SEEK_END), -1);
            EXPECT_EQ(db_fseek(f, 0, 3), -1);
            EXPECT_EQ(db_ftell(f), 35001) << name;
        }
        // A copy of the position the stream should have, needed to work out relative offsets and
        // to check db_ftell after each read.
        long pos = 35001;
        for (int i = 0; i < 200; i++) {
            int origin = int(rng() % 3);
            // The range includes 40000 itself, so a seek to the very end must succeed and the read
            // after it returns 0 bytes.
            long target = long(rng() % 40001);
            // Uses 0, 1 and 2 as SEEK_SET, SEEK_CUR and SEEK_END. From position 35001, a target of
            // 100 becomes 100, -34901 or -39900.
            long off = origin == 0 ? target : origin == 1 ? target - pos : target - 40000;
            ASSERT_EQ(db_fseek(f, off, origin), 0) << name;
            pos = target;
            char buf[300];
            // Sets only how many bytes are compared. The read itself asks for 300 each time and
            // gets fewer near the end, such as 100 from offset 39900.
            size_t want = std::min<size_t>(rng() % 300, size_t(40000 - pos));
            ASSERT_EQ(db_fread(buf, 1, sizeof buf, f), std::min<size_t>(300, 40000 - pos));
            ASSERT_EQ(std::string(buf, want), data.substr(size_t(pos), want))
                << name << " @" << pos;
            pos += long(std::min<size_t>(300, 40000 - pos));
            ASSERT_EQ(db_ftell(f), pos);
        }
        db_rewind(f);
        EXPECT_EQ(db_ftell(f), 0);
        EXPECT_EQ(db_fgetc(f), uint8_t(data[0]));
        db_fclose(f);
    }
}

// Whole contents handed out in pieces: the same bytes for every type, in
// pieces no larger than 64 KiB; a sink that stops ends the read.
TEST_F(Streams, ReadToSink) {
    // More than 65536 bytes, so at least two pieces are needed. That guarantees a second call for
    // the sink that refuses after one piece.
    std::string data = pattern_bytes(100000);
    open_all(data);
    struct Got {
        std::string bytes;
        size_t largest = 0;
        int stop_after = -1; // pieces before the sink refuses
    };
    auto sink = [](void* ctx, const void* p, size_t n) {
        Got* g = static_cast<Got*>(ctx);
        // Only a count that reaches exactly 0 refuses. The default of -1 moves further below zero
        // with each piece and so never stops the read.
        if (g->stop_after == 0) return -1;
        g->stop_after--;
        g->bytes.append(static_cast<const char*>(p), n);
        g->largest = std::max(g->largest, n);
        return 0;
    };
    for (const char* name : kAll) {
        Got g;
        ASSERT_EQ(db_read_to_sink(name, sink, &g), 0) << name;
        EXPECT_EQ(g.bytes, data) << name;
        EXPECT_LE(g.largest, 65536u) << name;
        Got stop;
        stop.stop_after = 1;
        EXPECT_EQ(db_read_to_sink(name, sink, &stop), -1) << name;
    }
    Got g;
    EXPECT_EQ(db_read_to_sink("NONE.BIN", sink, &g), -1);
    EXPECT_EQ(db_read_to_sink("L.BIN", nullptr, &g), -1);
}

TEST_F(Streams, WholeItemsOnly) {
    open_all("0123456789");
    for (const char* name : kAll) {
        db_file* f = db_fopen(name, "rb");
        char buf[16];
        // Ten bytes hold two whole 4-byte items; the two bytes left over are not counted. An item
        // size of 0 yields 0 rather than a division by zero.
        EXPECT_EQ(db_fread(buf, 4, 3, f), 2u) << name;
        EXPECT_EQ(db_fread(buf, 0, 3, f), 0u);
        db_fclose(f);
    }
}

TEST_F(Streams, WritingOnlyPlainFiles) {
    write_file("test.dat", build({{".", "M.TXT", 0x20, "member", ""}}).bytes);
    // Without a patch directory there is no place for plain files, so opening for writing fails
    // for new names and for names in the archive.
    int h = db_init("test.dat", nullptr, nullptr);
    EXPECT_EQ(db_fopen("M.TXT", "w"), nullptr);
    EXPECT_EQ(db_fopen("NEW.TXT", "wb"), nullptr);
    EXPECT_EQ(db_fopen("M.TXT", "b"), nullptr); // no r, w, a or +
    db_file* m = db_fopen("M.TXT", "rb");
    ASSERT_NE(m, nullptr);
    // A refused write gives a short count here, 4 of the 5 asked for, where the calls below give
    // -1. Callers must compare with the count they passed, not test for zero.
    EXPECT_EQ(db_fwrite("x", 1, 5, m), 4u);
    EXPECT_EQ(db_fputc('x', m), -1);
    EXPECT_EQ(db_fputs("x", m), -1);
    EXPECT_EQ(db_fprintf(m, "%d", 1), -1);
    EXPECT_EQ(db_fwriteLong(m, 1), -1);
    db_fclose(m);
    db_close(h);

    std::filesystem::create_directory("PATCH");
    // A patch directory may be given with a trailing backslash; the file still ends up as
    // PATCH/M.TXT.
    ASSERT_GT(db_init("test.dat", nullptr, "PATCH\\"), 0);
    db_file* f = db_fopen("M.TXT", "wt");
    ASSERT_NE(f, nullptr); // a plain file, although the archive has M.TXT
    EXPECT_GE(db_fputs("hello ", f), 0);
    EXPECT_EQ(db_fprintf(f, "%d-%s", 42, "x"), 4);
    EXPECT_EQ(db_fputc('!', f), '!');
    EXPECT_EQ(db_fclose(f), 0);
    EXPECT_EQ(read_file("PATCH/M.TXT"), "hello 42-x!");
    f = db_fopen("M.TXT", "a");
    db_fputs("+", f);
    db_fclose(f);
    EXPECT_EQ(read_file("PATCH/M.TXT"), "hello 42-x!+");
    EXPECT_EQ(db_fclose(nullptr), -1);
}

TEST_F(Streams, TypedValuesAreBigEndian) {
    std::filesystem::create_directory("PATCH");
    // A database can be opened on a patch directory alone, with no archive.
    ASSERT_GT(db_init(nullptr, nullptr, "PATCH"), 0);
    db_file* f = db_fopen("T.BIN", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(db_fwriteByte(f, 0xAB), 0);
    EXPECT_EQ(db_fwriteShort(f, -2), 0);
    EXPECT_EQ(db_fwriteInt(f, 0x01020304), 0);
    EXPECT_EQ(db_fwriteLong(f, -5), 0);
    // Floats are stored as 4-byte integers with the fraction cut off towards zero: 7.9 is written
    // as 7, and -3.5 as -3, which is FF FF FF FD.
    EXPECT_EQ(db_fwriteFloat(f, 7.9f), 0);
    EXPECT_EQ(db_fwriteFloat(f, -3.5f), 0);
    const int16_t shorts[3] = {1, 0x1234, -1};
    EXPECT_EQ(db_fwriteShortCount(f, shorts, 3), 0);
    db_fclose(f);
    std::string bytes = read_file("PATCH/T.BIN");
    // The length is passed explicitly because the content has zero bytes in it. The 25 are 1 + 2 +
    // 4 + 4 for the integers, 4 + 4 for the floats and 6 for the three shorts.
    EXPECT_EQ(bytes, std::string("\xAB\xFF\xFE\x01\x02\x03\x04\xFF\xFF\xFF\xFB"
                                 "\x00\x00\x00\x07\xFF\xFF\xFF\xFD\x00\x01\x12\x34\xFF\xFF",
                                 25));
    db_exit();
    // Read back from the plain file and from each member type.
    open_all(bytes);
    for (const char* name : kAll) {
        db_file* r = db_fopen(name, "rb");
        uint8_t b;
        int16_t s;
        int32_t i, l;
        float fl, neg;
        int16_t arr[3];
        ASSERT_EQ(db_freadByte(r, &b), 0);
        ASSERT_EQ(db_freadShort(r, &s), 0);
        ASSERT_EQ(db_freadInt(r, &i), 0);
        ASSERT_EQ(db_freadLong(r, &l), 0);
        ASSERT_EQ(db_freadFloat(r, &fl), 0);
        ASSERT_EQ(db_freadFloat(r, &neg), 0);
        ASSERT_EQ(db_freadShortCount(r, arr, 3), 0);
        EXPECT_EQ(b, 0xAB);
        EXPECT_EQ(s, -2);
        EXPECT_EQ(i, 0x01020304);
        EXPECT_EQ(l, -5);
        EXPECT_EQ(fl, 7.0f);
        // A float cannot hold 4294967293 exactly; the literal and the value read both round to
        // 4294967296, so comparing for equality works.
        EXPECT_EQ(neg, 4294967293.0f); // the bits read as unsigned
        EXPECT_EQ(arr[1], 0x1234);
        EXPECT_EQ(db_freadByte(r, &b), -1) << name;
        db_fclose(r);
    }
    db_file* r = db_fopen("S.BIN", "rb");
    // Three bytes are left: too few for a 4-byte value, and enough for only one of two shorts.
    // Both reads must fail as a whole. The seek is repeated so that the second does not depend on
    // what the first consumed.
    db_fseek(r, -3, SEEK_END);
    int32_t v;
    int16_t pair[2];
    EXPECT_EQ(db_freadLong(r, &v), -1);
    db_fseek(r, -3, SEEK_END);
    EXPECT_EQ(db_freadShortCount(r, pair, 2), -1);
    db_fclose(r);
}

TEST_F(Streams, TenStreamsADatabase) {
    open_all("data");
    std::vector<db_file*> open;
    for (int i = 0; i < 10; i++) {
        // Members and plain files count towards the same limit of ten.
        db_file* f = db_fopen(kAll[i % 4], "rb");
        ASSERT_NE(f, nullptr) << i;
        open.push_back(f);
    }
    EXPECT_EQ(db_fopen("L.BIN", "rb"), nullptr);
    db_fclose(open[3]);
    db_file* again = db_fopen("L.BIN", "rb");
    // Entry 3 was the plain file, so a record given up by one kind of stream is taken over by
    // another, at the same address.
    EXPECT_EQ(again, open[3]); // the freed record
    // A second database has its own ten.
    write_file("other.dat", build({{".", "O.TXT", 0x20, "other", ""}}).bytes);
    int h2 = db_init("other.dat", nullptr, nullptr);
    // db_fopen looks in the current database, so the new one has to be selected before O.TXT can
    // be found.
    ASSERT_EQ(db_select(h2), 0);
    db_file* o = db_fopen("O.TXT", "rb");
    ASSERT_NE(o, nullptr);
    // Streams read their own database whichever is current.
    EXPECT_EQ(db_fgetc(open[0]), 'd');
    EXPECT_EQ(db_fgetc(o), 'o');
    // Closing a database closes its streams; stale handles are refused.
    EXPECT_EQ(db_close(h2), 0);
    EXPECT_EQ(db_fgetc(o), -1);
    EXPECT_EQ(db_fclose(o), -1);
    EXPECT_EQ(db_ftell(o), -1);
}

TEST_F(Streams, ProgressCallback) {
    // Static, so that the lambdas can count without a capture; only a lambda without one converts
    // to a plain function pointer.
    static int calls;
    calls = 0;
    std::string data = pattern_bytes(50000);
    open_all(data);
    db_register_callback([] { calls++; }, 10000);
    for (const char* name : kAll) {
        calls = 0;
        std::string buf(50000, '\0');
        db_file* f = db_fopen(name, "rb");
        ASSERT_EQ(db_fread(buf.data(), 1, 25000, f), 25000u);
        // A call comes for every 10000 bytes. The first 25000 give two and leave 5000 over, which
        // carry into the next read: 5000 + 25000 gives three more, five in all.
        EXPECT_EQ(calls, 2) << name;
        ASSERT_EQ(db_fread(buf.data() + 25000, 1, 25000, f), 25000u);
        EXPECT_EQ(calls, 5) << name;
        EXPECT_EQ(buf, data) << name; // the callback does not change what is read
        db_fclose(f);
        db_register_callback([] { calls++; }, 10000);
        calls = 0;
        ASSERT_EQ(db_read_to_buf(name, buf.data()), 0);
        EXPECT_EQ(calls, 5) << name;
        EXPECT_EQ(buf, data);
    }
    db_register_callback([] { calls++; }, 3);
    calls = 0;
    db_file* f = db_fopen("L.BIN", "rb");
    // Single-byte reads count as well: nine bytes with a step of 3 make three calls.
    for (int i = 0; i < 9; i++) db_fgetc(f);
    EXPECT_EQ(calls, 3);
    db_fclose(f);
}

// The table reader and the INI reader on top of the streams.
TEST_F(Streams, TablesThroughTheArchive) {
    // A table saved through a stream into the patch directory...
    std::filesystem::create_directory("PATCH");
    ASSERT_GT(db_init(nullptr, nullptr, "PATCH"), 0);
    assoc_array t;
    ASSERT_EQ(assoc_init(&t, 0, sizeof(db_dir_entry_t), &db_dir_entry_funcs), 0);
    // The second entry holds a negative offset and the largest 32-bit size, to show that sign and
    // full range survive saving and loading.
    db_dir_entry_t e1{0x20, 100, 200, 200}, e2{0x10, -1, 0x7FFFFFFF, 3};
    ASSERT_EQ(assoc_insert(&t, "ONE", &e1), 0);
    ASSERT_EQ(assoc_insert(&t, "TWO", &e2), 0);
    db_file* f = db_fopen("T.TAB", "wb");
    ASSERT_EQ(assoc_db_save(f, &t, 0), 0);
    db_fclose(f);
    assoc_free(&t);
    std::string bytes = read_file("PATCH/T.TAB");
    db_exit();
    // ...loads back from a plain file and from every member type.
    std::string big;
    {
        assoc_array b;
        assoc_init(&b, 0, 0, nullptr);
        // Starting at 100000 keeps all keys the same length and in ascending order, so entry i is
        // also at index i: KEY102999 is found at 2999.
        for (int i = 0; i < 3000; i++)
            assoc_insert(&b, ("KEY" + std::to_string(100000 + i)).c_str(), nullptr);
        FILE* fp = std::tmpfile();
        ASSERT_EQ(assoc_save(fp, &b, 0), 0);
        std::rewind(fp);
        // 16 bytes of header and 10 for each entry make 30016, more than one 16384-byte block, so
        // loading BIG.TAB has to cross a block boundary.
        big.resize(size_t(16 + 3000 * 10));
        ASSERT_EQ(std::fread(big.data(), 1, big.size(), fp), big.size());
        std::fclose(fp);
        assoc_free(&b);
    }
    open_all(bytes, {{".", "BIG.TAB", 0x40, big, ""}});
    for (const char* name : kAll) {
        db_file* r = db_fopen(name, "rb");
        assoc_array back;
        ASSERT_EQ(assoc_init(&back, 0, sizeof(db_dir_entry_t), &db_dir_entry_funcs), 0);
        ASSERT_EQ(assoc_db_load(r, &back, 0), 0) << name;
        ASSERT_EQ(back.size, 2);
        db_dir_entry_t got;
        // The key was saved as "TWO" and is searched as "two", so the lookup must ignore case.
        std::memcpy(&got, back.list[assoc_search(&back, "two")].data, sizeof got);
        EXPECT_EQ(got.offset, -1);
        EXPECT_EQ(got.size, 0x7FFFFFFF);
        assoc_free(&back);
        db_fclose(r);
    }
    db_file* r = db_fopen("BIG.TAB", "rb");
    assoc_array b;
    assoc_init(&b, 0, 0, nullptr);
    ASSERT_EQ(assoc_db_load(r, &b, 0), 0);
    EXPECT_EQ(b.size, 3000);
    EXPECT_EQ(assoc_search(&b, "key102999"), 2999);
    assoc_free(&b);
    db_fclose(r);
    // A cut table fails.
    db_exit();
    // Dropping the last 5 bytes leaves the table without its full final entry, and the load must
    // report that instead of accepting a part.
    open_all(bytes.substr(0, bytes.size() - 5));
    r = db_fopen("S.BIN", "rb");
    // The table was freed above and has to be set up again before it is reused. It is also freed
    // after the failed load, so a failure must leave it in a state assoc_free can handle.
    assoc_init(&b, 0, sizeof(db_dir_entry_t), &db_dir_entry_funcs);
    EXPECT_EQ(assoc_db_load(r, &b, 0), -1);
    assoc_free(&b);
    db_fclose(r);
}

} // namespace
