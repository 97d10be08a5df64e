// Archive databases: opening, the directory, name resolution, the patch
// directory, the database list, listings and damaged archives.
#include "lib/db/db.h"
#include "tests/db/archive_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace testdb;

namespace {

// The scratch member is built before the test body runs and makes its folder the current
// directory, so relative names such as "test.dat" land there. TearDown closes the databases first;
// the folder goes later, with the fixture object.
struct Db : ::testing::Test {
    Scratch scratch;
    void TearDown() override { db_exit(); }

    // Holds each member type: 0x20 stored, 0x10 and 0 as one LZSS stream, 0x40 in blocks. LOGO.PCX
    // with 40000 bytes spans three blocks, of 16384, 16384 and 7232 bytes, which the builder
    // writes as LZSS, stored and LZSS. Several tests rely on these exact sizes and names.
    static std::vector<Member> sample() {
        return {
            {".", "INSTALL.INI", 0x20, "[Setup]\r\nName=Demo\r\n", ""},
            {".", "README.TXT", 0x10, "archive readme\n", ""},
            {".", "ZERO.BIN", 0, "flags zero", ""},
            {"ART", "BACK.PCX", 0x10, std::string(5000, 'p'), ""},
            {"ART", "LOGO.PCX", 0x40, std::string(40000, 'l'), ""},
            {"ART", "NOTE.TXT", 0x20, "note", ""},
            {"ART\\ICONS", "A.ICO", 0x20, "ico", ""},
            {"DATA", "X.TXT", 0x20, "archive x", ""},
        };
    }
    // Writes `bytes` as the archive and opens it.
    int open(const std::string& bytes, const char* path = nullptr, const char* patches = nullptr) {
        // The same file is overwritten on each call, so a test that opens several archives in turn
        // calls db_exit before the next one.
        write_file("test.dat", bytes);
        return db_init("test.dat", path, patches);
    }
    static std::string read_all(const char* name) {
        db_dir_entry_t e;
        if (db_dir_entry(name, &e)) return "<none>";
        std::string s(size_t(e.size), '\0');
        if (db_read_to_buf(name, s.data())) return "<fail>";
        return s;
    }
};

TEST_F(Db, NamesResolveToTheSameTopLevelMember) {
    ASSERT_EQ(open(build(sample()).bytes), 1);
    // The path prefix ".\" goes in front of plain names; "@" names reach the
    // directory lookup as they are.
    for (const char* n : {"INSTALL.INI", ".\\INSTALL.INI", "install.ini", "@INSTALL.INI",
                          "@.\\INSTALL.INI", "@.INSTALL.INI", "@.install.ini"}) {
        db_dir_entry_t e;
        ASSERT_EQ(db_dir_entry(n, &e), 0) << n;
        // The stored type 0x20 is reported with 0x08 added. The size of 20 is 9 bytes for
        // "[Setup]" and 11 for "Name=Demo", each with its CR LF.
        EXPECT_EQ(e.flags, 0x28) << n;
        EXPECT_EQ(e.size, 20) << n;
    }
    // Directory and member names both fold case, at any depth.
    EXPECT_EQ(read_all("art\\icons\\a.ico"), "ico");
    EXPECT_EQ(read_all("ART\\LOGO.PCX"), std::string(40000, 'l'));
    db_dir_entry_t e;
    EXPECT_EQ(db_dir_entry("MISSING.TXT", &e), -1);
    EXPECT_EQ(db_dir_entry("NOPE\\X.TXT", &e), -1);
    // A directory with no member name after it is not an entry.
    EXPECT_EQ(db_dir_entry("ART\\", &e), -1);
}

TEST_F(Db, FlagsZeroIsWholeLzss) {
    ASSERT_GT(open(build(sample()).bytes), 0);
    db_dir_entry_t e;
    ASSERT_EQ(db_dir_entry("ZERO.BIN", &e), 0);
    // Type 0 is treated like 0x10, so both are reported as 0x18, which is 0x10 with 0x08 added.
    EXPECT_EQ(e.flags, 0x18);
    EXPECT_EQ(read_all("ZERO.BIN"), "flags zero");
    ASSERT_EQ(db_dir_entry("ART\\BACK.PCX", &e), 0);
    EXPECT_EQ(e.flags, 0x18);
    ASSERT_EQ(db_dir_entry("ART\\LOGO.PCX", &e), 0);
    EXPECT_EQ(e.flags, 0x48);
}

TEST_F(Db, NameWithoutBackslashUsesTheFirstDirectory) {
    // "-X" sorts before ".", so it is the first directory of the list.
    ASSERT_GT(
        open(build({{"-X", "FIRST.TXT", 0x20, "first", ""}, {".", "TOP.TXT", 0x20, "top", ""}})
                 .bytes),
        0);
    EXPECT_EQ(read_all("FIRST.TXT"), "first");
    // TOP.TXT sits in ".", which is only the second directory here, so a plain name does not reach
    // it. In the sample archive "." sorts first, and that is why plain names find the top level
    // there.
    EXPECT_EQ(read_all("TOP.TXT"), "<none>");
}

// The prefix goes in front of ordinary names, so NOTE.TXT means ART\NOTE.TXT and INSTALL.INI is no
// longer found. An "@" name skips the prefix and starts from the archive's top.
TEST_F(Db, PathPrefix) {
    ASSERT_GT(open(build(sample()).bytes, "\\ART"), 0);
    EXPECT_EQ(read_all("NOTE.TXT"), "note");
    EXPECT_EQ(read_all("ICONS\\A.ICO"), "ico");
    EXPECT_EQ(read_all("INSTALL.INI"), "<none>");
    EXPECT_EQ(read_all("@INSTALL.INI"), "[Setup]\r\nName=Demo\r\n");
    EXPECT_EQ(read_all("@DATA\\X.TXT"), "archive x");
    db_database* db = db_get_database(db_current());
    ASSERT_NE(db, nullptr);
    // The path is stored in a normal form: the leading backslash is gone and a trailing one is
    // added, ready to be joined with a name.
    EXPECT_STREQ(db->path, "ART\\");
}

TEST_F(Db, PatchDirectoryTakesPrecedence) {
    write_file("PATCH/README.TXT", "patched readme");
    write_file("PATCH/DATA/X.TXT", "patched x");
    write_file("DATA/X.TXT", "plain x");
    write_file("SECRET.TXT", "outside");
    ASSERT_GT(open(build(sample()).bytes, nullptr, "PATCH"), 0);
    EXPECT_EQ(read_all("README.TXT"), "patched readme");
    EXPECT_EQ(read_all("readme.txt"), "patched readme");
    db_dir_entry_t e;
    ASSERT_EQ(db_dir_entry("README.TXT", &e), 0);
    // A plain file is reported with flags 4, offset 0 and packed size 0; only its size, 14 for
    // "patched readme", describes the content.
    EXPECT_EQ(e.flags, 4);
    EXPECT_EQ(e.offset, 0);
    EXPECT_EQ(e.size, 14);
    EXPECT_EQ(e.packed_size, 0);
    // "@" drops the patch directory prefix: the plain file DATA\X.TXT.
    EXPECT_EQ(read_all("@DATA\\X.TXT"), "plain x");
    EXPECT_EQ(read_all("DATA\\X.TXT"), "patched x");
    // With the plain file gone the same name reaches the archive. The disk is looked at on each
    // call, so files may come and go while the database is open.
    std::filesystem::remove("DATA/X.TXT");
    EXPECT_EQ(read_all("@DATA\\X.TXT"), "archive x");
    // Names that would leave the patch directory are not looked up there.
    EXPECT_EQ(read_all("..\\SECRET.TXT"), "<none>");
    EXPECT_EQ(read_all("DATA\\..\\..\\SECRET.TXT"), "<none>");
    // A name that the patch directory lacks still comes from the archive.
    EXPECT_EQ(read_all("INSTALL.INI"), "[Setup]\r\nName=Demo\r\n");
}

TEST_F(Db, EmptyPatchDirectoryIsTheCurrentDirectory) {
    write_file("LOOSE.TXT", "loose");
    // An empty string is not the same as null here: it turns on patch files, taken from the
    // current directory, and is enough to open a database without an archive.
    int h = db_init(nullptr, nullptr, "");
    ASSERT_GT(h, 0);
    EXPECT_EQ(read_all("LOOSE.TXT"), "loose");
    EXPECT_EQ(read_all("loose.txt"), "loose");
    EXPECT_EQ(read_all("NOTHERE.TXT"), "<none>");
}

TEST_F(Db, LongNamesAreRejected) {
    ASSERT_GT(open(build(sample()).bytes), 0);
    // 300 characters are too many even without the prefix, while the 254 below go over the limit
    // only once ".\" is added.
    std::string name = std::string(300, 'A');
    db_dir_entry_t e;
    EXPECT_EQ(db_dir_entry(name.c_str(), &e), -1);
    // ".\" + 254 characters reaches 256.
    EXPECT_EQ(db_dir_entry(std::string(254, 'B').c_str(), &e), -1);
}

// The list has ten slots, and a handle names a slot. The first database opened becomes the current
// one; opening more does not change that, only db_select does.
TEST_F(Db, DatabaseList) {
    std::string bytes = build(sample()).bytes;
    write_file("test.dat", bytes);
    std::vector<int> handles;
    for (int i = 0; i < 10; i++) {
        int h = db_init("test.dat", nullptr, nullptr);
        ASSERT_GT(h, 0);
        handles.push_back(h);
    }
    EXPECT_EQ(db_total(), 10);
    // The eleventh open fails although the archive itself is good.
    EXPECT_EQ(db_init("test.dat", nullptr, nullptr), -1);
    EXPECT_EQ(db_current(), handles[0]);
    EXPECT_EQ(db_close(handles[0]), 0);
    // Closing the current database leaves none selected, even with nine others open. Lookups and
    // opens then fail until db_select names an open one.
    EXPECT_EQ(db_current(), -1);
    db_dir_entry_t e;
    EXPECT_EQ(db_dir_entry("INSTALL.INI", &e), -1);
    EXPECT_EQ(db_fopen("INSTALL.INI", "rb"), nullptr);
    EXPECT_EQ(db_select(handles[0]), -1);
    EXPECT_EQ(db_select(-1), -1);
    // Handles start above 0, so 0 is refused like -1.
    EXPECT_EQ(db_select(0), -1);
    EXPECT_EQ(db_close(handles[0]), -1);
    EXPECT_EQ(db_select(handles[3]), 0);
    EXPECT_EQ(db_dir_entry("INSTALL.INI", &e), 0);
    // The handle value comes back with the slot, so a handle kept from before the close would now
    // mean this new database.
    EXPECT_EQ(db_init(nullptr, nullptr, ""), handles[0]); // the freed slot, not current
    EXPECT_EQ(db_current(), handles[3]);
    db_exit();
    EXPECT_EQ(db_total(), 0);
    EXPECT_EQ(db_current(), -1);
    // A failed open takes no slot, as the total of 0 after it shows.
    EXPECT_EQ(db_init("missing.dat", nullptr, nullptr), -1);
    EXPECT_EQ(db_total(), 0);
}

// db_load hands out the bytes as they are stored, without decoding them. For an archive member
// packed is the length of the buffer; for a plain file packed is 0 and size is the length. The
// caller releases the buffer with free.
TEST_F(Db, Load) {
    Built b = build(sample());
    write_file("PATCH/P.BIN", "plain");
    write_file("PATCH/EMPTY.BIN", "");
    ASSERT_GT(open(b.bytes, nullptr, "PATCH"), 0);
    int32_t packed, size;
    void* buf;
    ASSERT_EQ(db_load("ART\\BACK.PCX", &packed, &size, &buf), 0);
    EXPECT_EQ(size, 5000);
    // The 5000 bytes are coded in groups of eight with one flag byte each, so packed is 5000 + 625
    // = 5625 while size stays 5000.
    EXPECT_EQ(std::string(static_cast<char*>(buf), size_t(packed)),
              lzss_literals(std::string(5000, 'p')));
    std::free(buf);
    ASSERT_EQ(db_load("P.BIN", &packed, &size, &buf), 0);
    EXPECT_EQ(packed, 0);
    EXPECT_EQ(std::string(static_cast<char*>(buf), size_t(size)), "plain");
    std::free(buf);
    // An empty plain file counts as a failure. The buffer is null and the size 0 afterwards, so
    // there is nothing to release.
    EXPECT_EQ(db_load("EMPTY.BIN", &packed, &size, &buf), -1);
    EXPECT_EQ(buf, nullptr);
    EXPECT_EQ(size, 0);
}

TEST_F(Db, DirList) {
    // The empty file x is there only because write_file creates the folders above it.
    write_file("PATCH/ART/EXTRA/x", "");
    write_file("PATCH/NEWDIR/x", "");
    ASSERT_GT(open(build(sample()).bytes, nullptr, "PATCH"), 0);
    // Joins the names with commas in the order they are returned. The release runs for empty
    // results too and must set the pointer to null.
    auto list = [](const char* path) {
        char** names = nullptr;
        int n = db_get_dir_list(path, &names);
        std::string s;
        for (int i = 0; i < n; i++) s += std::string(i ? "," : "") + names[i];
        db_free_dir_list(&names);
        EXPECT_EQ(names, nullptr);
        return s;
    };
    // For "." the archive gives its directories at all depths, as ART\ICONS shows, but the patch
    // directory only its first level: NEWDIR is listed, ART\EXTRA is not. ART exists in both and
    // appears once.
    EXPECT_EQ(list("."), "ART,ART\\ICONS,DATA,NEWDIR");
    // For a named directory the result holds bare names without the path, from archive and patch
    // directory together, sorted.
    EXPECT_EQ(list("ART"), "EXTRA,ICONS");
    EXPECT_EQ(list("art"), "EXTRA,ICONS");
    EXPECT_EQ(list("\\ART"), "EXTRA,ICONS");
    EXPECT_EQ(list("DATA"), "");
    EXPECT_EQ(list(""), "");
    char** names = nullptr;
    EXPECT_EQ(db_get_dir_list(nullptr, &names), 0);
}

// The list merges archive members with patch files. BACK.PCX is in both and counts once, and
// LONGNAMEHERE.PCX is left out. ABPCX matches "*.PCX" without having a dot.
TEST_F(Db, FileList) {
    write_file("PATCH/ART/EXTRA.PCX", "patch pcx\r\nsecond line");
    write_file("PATCH/ART/BACK.PCX", "shadowed");
    write_file("PATCH/ART/LONGNAMEHERE.PCX", "too long to list");
    std::vector<Member> m = sample();
    m.push_back({"ART", "X.PC", 0x20, "short", ""});
    m.push_back({"ART", "ABPCX", 0x20, "no dot\nline", ""});
    ASSERT_GT(open(build(m).bytes, nullptr, "PATCH"), 0);
    char** names = nullptr;
    char** descs = nullptr;
    // The 8 is the room for each description with its terminator, so at most 7 characters of the
    // first line remain: "patch pcx" becomes "patch p". A line end cuts earlier, as in "no dot".
    int n = db_get_file_list("ART\\*.PCX", &names, &descs, 8);
    ASSERT_EQ(n, 4);
    std::vector<std::string> got, want = {"ABPCX", "BACK.PCX", "EXTRA.PCX", "LOGO.PCX"};
    for (int i = 0; i < n; i++) got.push_back(names[i]);
    EXPECT_EQ(got, want);
    EXPECT_STREQ(descs[0], "no dot");
    EXPECT_STREQ(descs[1], "ppppppp"); // the archive's member, cut to 7 characters
    EXPECT_STREQ(descs[2], "patch p");
    db_free_file_list(&names, &descs);
    EXPECT_EQ(names, nullptr);
    EXPECT_EQ(descs, nullptr);
    // Descriptions are optional: a null pointer for them gives the names alone, and the release
    // accepts null in the same place.
    EXPECT_EQ(db_get_file_list("art\\*.pcx", &names, nullptr, 0), 4);
    db_free_file_list(&names, nullptr);
    EXPECT_EQ(db_get_file_list("ART\\*.PC", &names, nullptr, 0), 0);
    EXPECT_EQ(db_get_file_list("ART\\X*.PCX", &names, nullptr, 0), 0);
    EXPECT_EQ(names, nullptr);
    // Without a directory in the pattern only the top level is searched, so ART\NOTE.TXT and
    // DATA\X.TXT do not count.
    EXPECT_EQ(db_get_file_list("*.TXT", &names, &descs, 80), 1);
    EXPECT_STREQ(names[0], "README.TXT");
    EXPECT_STREQ(descs[0], "archive readme");
    db_free_file_list(&names, &descs);
}

// Damaged archives: the directory must be read completely and sensibly, or
// the database does not open.
TEST_F(Db, DamagedDirectoryDoesNotOpen) {
    Built b = build(sample());
    const std::string& good = b.bytes;
    // Returns a copy of the good archive with one 32-bit field overwritten, high byte first as the
    // format has it, so the cases do not affect each other.
    auto with32 = [&](size_t at, uint32_t v) {
        std::string s = good;
        set32(s, at, v);
        return s;
    };
    size_t first_table = 16 + 2 + 4 + 5 + 10 + 5; // ".", "ART", "ART\ICONS", "DATA"
    std::vector<std::pair<const char*, std::string>> cases = {
        {"empty file", ""},
        {"header cut", good.substr(0, 10)},
        {"directory cut", good.substr(0, first_table + 20)},
        {"huge directory count", with32(0, 0x7FFFFFFF)},
        {"count above slots", with32(0, 9)},
        {"negative count", with32(0, 0xFFFFFFF0)},
        {"member table data size", with32(first_table + 8, 12)},
        {"member table count beyond the file", with32(first_table, 100000)},
    };
    std::string keylen = good;
    // Offset 16 follows the table header of four 32-bit fields and holds the length byte of the
    // first directory name.
    keylen[16] = char(200); // first key claims 200 bytes
    cases.push_back({"key length", keylen});
    for (auto& [what, bytes] : cases) {
        EXPECT_EQ(open(bytes), -1) << what;
        // A refused archive must not keep a slot in the list.
        EXPECT_EQ(db_total(), 0) << what;
        db_exit();
    }
    // A slot count far above the entries is only a hint: the archive opens.
    EXPECT_GT(open(with32(4, 0x7FFFFFFF)), 0);
    EXPECT_EQ(read_all("ART\\NOTE.TXT"), "note");
    db_exit();
    // The unchanged bytes open, so the refusals above come from the changes alone.
    EXPECT_GT(open(good), 0);
}

// Damaged member entries and data: opening or reading fails, nothing else.
// A size the member's bytes cannot give is not even reported, so no caller
// allocates it.
TEST_F(Db, DamagedMembersFailCleanly) {
    std::vector<Member> m = sample();
    Built b = build(m);
    // The name serves twice: as the builder's key for finding the entry in the bytes, and as the
    // name looked up in the open database. That is why top-level members are written with ".\"
    // here.
    struct Case {
        const char* what;
        const char* name;
        size_t field; // 0 flags, 4 offset, 8 size, 12 packed_size
        uint32_t value;
        bool reported; // db_dir_entry still gives the entry
    } cases[] = {
        {"offset beyond the end", ".\\README.TXT", 4, 0x7FFFFF00, false},
        {"negative offset", ".\\README.TXT", 4, 0xFFFFFFFF, false},
        {"packed size beyond the end", ".\\README.TXT", 12, 0x100000, false},
        {"size larger than the code gives", ".\\README.TXT", 8, 16, true},
        {"size smaller than the code gives", ".\\README.TXT", 8, 5, true},
        {"size far beyond the code", ".\\README.TXT", 8, 0x7FFFFFFF, false},
        {"stored size beyond the end", ".\\INSTALL.INI", 8, 0x10000, false},
        {"unknown type", ".\\INSTALL.INI", 0, 0x30, false},
        {"blocked size beyond its blocks", "ART\\LOGO.PCX", 8, 50000, true},
        {"blocked size short of its blocks", "ART\\LOGO.PCX", 8, 30000, true},
        {"blocked size far beyond its bytes", "ART\\LOGO.PCX", 8, 0x7FFFFFFF, false},
        {"blocked packed size beyond the end", "ART\\LOGO.PCX", 12, 0x100000, false},
        {"blocked offset beyond the end", "ART\\LOGO.PCX", 4, 0x7FFFFF00, false},
    };
    // An entry is withheld when its numbers cannot be true and reported when only decoding can
    // tell. README.TXT has 15 bytes in 17 bytes of code: a claimed size of 16 is possible, so the
    // entry is given and the read fails, but 0x7FFFFFFF is out of reach. LOGO.PCX really has 40000
    // bytes, so 50000 and 30000 both fail when read.
    for (const Case& c : cases) {
        std::string bytes = b.bytes;
        set32(bytes, b.entry_at.at(c.name) + c.field, c.value);
        // Opening reads the directory but does not judge the members, so one bad entry does not
        // block the rest of the archive.
        ASSERT_GT(open(bytes), 0) << c.what;
        std::string name = c.name;
        db_dir_entry_t e;
        ASSERT_EQ(db_dir_entry(name.c_str(), &e), c.reported ? 0 : -1) << c.what;
        EXPECT_EQ(db_name_exists(name.c_str()), 1) << c.what; // damaged, not missing
        EXPECT_EQ(db_name_exists(".\\NOSUCH.TXT"), 0) << c.what;
        db_file* f = db_fopen(name.c_str(), "rb");
        if (!c.reported) {
            EXPECT_EQ(f, nullptr) << c.what;
            // The stream is null here, and closing it must do no harm.
            db_fclose(f);
            db_exit();
            continue;
        }
        std::vector<char> buf(size_t(e.size) + 64);
        EXPECT_EQ(db_read_to_buf(name.c_str(), buf.data()), -1) << c.what;
        auto ignore = [](void*, const void*, size_t) { return 0; };
        EXPECT_EQ(db_read_to_sink(name.c_str(), ignore, nullptr), -1) << c.what;
        if (f) { // blocked members open lazily: the read must fail instead
            EXPECT_LT(db_fread(buf.data(), 1, size_t(e.size), f), size_t(e.size)) << c.what;
            db_fclose(f);
        }
        db_exit();
    }
}

// A damaged block ends a read at the last whole item before it; the stream
// then says so (db_ferror, db_feof) and reads nothing more until a seek
// starts it again.
TEST_F(Db, DamagedBlockStopsTheStream) {
    std::string data(40000, '\0');
    // The pattern repeats after 251 bytes, which does not divide the block size, so data taken
    // from a wrong position would show up.
    for (size_t i = 0; i < data.size(); i++) data[i] = char(i * 13 % 251);
    Built b = build({{".", "B.BIN", 0x40, data, ""}});
    std::string bytes = b.bytes;
    // Block 0: LZSS literals (18432 code bytes); block 1 stored: lie about
    // its length so that it no longer decodes to 16384 bytes.
    size_t second = b.data_at.at(".\\B.BIN") + 2 + 18432;
    // The high bit marks a stored block and the other 15 bits are its length. The header said
    // 0xC000, that is 16384 bytes; with this byte it says 0xB000, that is 12288. The position is
    // reached past block 0's 2 header bytes and 18432 code bytes, which are 16384 literals and
    // 2048 flag bytes.
    bytes[second] = char(0x80 | 0x30);
    ASSERT_GT(open(bytes), 0);
    db_file* f = db_fopen("B.BIN", "rb");
    ASSERT_NE(f, nullptr);
    std::vector<char> buf(40000);
    // Items of 3 bytes: block 0's 16384 bytes end inside item 5462.
    EXPECT_EQ(db_fread(buf.data(), 3, 10000, f), 5461u);
    EXPECT_EQ(std::string(buf.data(), 16383), data.substr(0, 16383));
    // 5461 items of 3 bytes are 16383. The last byte of block 0 was readable, but it belongs to an
    // unfinished item and is not consumed, so the position stays before it.
    EXPECT_EQ(db_ftell(f), 16383);
    EXPECT_EQ(db_ferror(f), 1);
    EXPECT_EQ(db_feof(f), 1);
    // Byte 16383 lies in the good block, but the stopped state holds until a seek, so even this
    // single byte is not delivered.
    EXPECT_EQ(db_fread(buf.data(), 1, 1, f), 0u);
    EXPECT_EQ(db_fgetc(f), -1);
    // The call returns its character, yet it neither moves the position nor gets the stream going
    // again.
    EXPECT_EQ(db_ungetc('x', f), 'x');
    EXPECT_EQ(db_ftell(f), 16383);
    char line[8];
    EXPECT_EQ(db_fgets(line, sizeof line, f), nullptr);
    // A seek into the good block starts again; one into the bad block fails.
    ASSERT_EQ(db_fseek(f, 100, SEEK_SET), 0);
    EXPECT_EQ(db_ferror(f), 0);
    EXPECT_EQ(db_feof(f), 0);
    EXPECT_EQ(db_fgetc(f), uint8_t(data[100]));
    // Offset 20000 falls into block 1, which covers 16384 to 32767. The seek itself needs that
    // block, so it fails at once and sets the error again instead of leaving it to the next read.
    EXPECT_EQ(db_fseek(f, 20000, SEEK_SET), -1);
    EXPECT_EQ(db_ferror(f), 1);
    // Works like a seek to the start: the error is cleared and block 0 can be read.
    db_rewind(f);
    EXPECT_EQ(db_ferror(f), 0);
    EXPECT_EQ(db_fgetc(f), uint8_t(data[0]));
    db_fclose(f);
    EXPECT_EQ(db_ferror(nullptr), -1);
}

// A tiny archive claiming a huge member: nothing believes the claim.
TEST_F(Db, ClaimedSizesAreCheckedAgainstTheArchive) {
    Built b = build({{".", "HUGE.BIN", 0x40, "tiny", ""}, {".", "WHOLE.BIN", 0x10, "tiny", ""}});
    std::string bytes = b.bytes;
    // Offset 8 in the 16-byte entry is the decoded size. The claim is more than 2 billion bytes
    // for a member that holds 4.
    set32(bytes, b.entry_at.at(".\\HUGE.BIN") + 8, 0x7FFFFFF0);
    set32(bytes, b.entry_at.at(".\\WHOLE.BIN") + 8, 0x7FFFFFF0);
    ASSERT_LT(bytes.size(), 200u);
    ASSERT_GT(open(bytes), 0);
    for (const char* name : {"HUGE.BIN", "WHOLE.BIN"}) {
        db_dir_entry_t e;
        EXPECT_EQ(db_dir_entry(name, &e), -1) << name;
        EXPECT_EQ(db_fopen(name, "rb"), nullptr) << name;
        // The null buffer shows that the claim is refused before anything is written.
        EXPECT_EQ(db_read_to_buf(name, nullptr), -1) << name;
    }
}

TEST_F(Db, LyingBlockHeaders) {
    Built b = build(sample());
    size_t at = b.data_at.at("ART\\LOGO.PCX");
    // Block 0 is LZSS literals (18432 code bytes), block 1 stored.
    struct Case {
        const char* what;
        size_t pos;
        // The two bytes replace a block's header, high byte first. 0x40 0x00 claims 16384 code
        // bytes where block 0 has 18432, so decoding stops short; 0xB0 0x00 claims 12288 stored
        // bytes where block 1 must give 16384.
        uint8_t hi, lo;
    } cases[] = {
        {"code length short", at, 0x40, 0x00},
        {"code length beyond the file", at, 0x7F, 0xFF},
        {"stored length wrong", at + 2 + 18432, 0x80 | 0x30, 0x00},
        {"stored length beyond the file", at + 2 + 18432, 0xFF, 0xFF},
    };
    for (const Case& c : cases) {
        std::string bytes = b.bytes;
        bytes[c.pos] = char(c.hi);
        bytes[c.pos + 1] = char(c.lo);
        // Block headers are not read on opening, so the archive and the stream both open and only
        // reading the data fails.
        ASSERT_GT(open(bytes), 0) << c.what;
        std::vector<char> buf(40000);
        EXPECT_EQ(db_read_to_buf("ART\\LOGO.PCX", buf.data()), -1) << c.what;
        db_file* f = db_fopen("ART\\LOGO.PCX", "rb");
        ASSERT_NE(f, nullptr);
        // The stream gives what it could decode before the bad block, so the count is short but
        // need not be 0.
        EXPECT_LT(db_fread(buf.data(), 1, buf.size(), f), buf.size()) << c.what;
        EXPECT_EQ(db_fgetc(f), -1) << c.what; // damaged: no further progress
        db_fclose(f);
        db_exit();
    }
}

} // namespace
