/*
 * Round-trips shell links (.lnk) through the host layer, both as files under the fixture's C:
 * folder and as plain byte buffers. Most cases fill a HostShortcut with make, turn it into bytes
 * with host_lnk_write or host_lnk_build, and read it back with host_lnk_read or host_lnk_parse.
 * Fixed offsets in the bytes are checked too, since a writer and a reader that shared a mistake
 * would still agree with each other. One case assembles its link by hand, so the reader also meets
 * a form with no LinkInfo at all.
 */
#include "lib/host/shortcut.h"
#include "tests/host/fixture.h"

#include <cstring>
#include <vector>

namespace fs = std::filesystem;

using HostShortcuts = HostFixture;

namespace {
// The struct is zeroed first, so fields not given here, such as relative, start out empty. Text
// too long for its array is cut and still terminated.
HostShortcut make(const char* target, const char* workdir, const char* desc, int show) {
    HostShortcut s;
    memset(&s, 0, sizeof s);
    snprintf(s.target, sizeof s.target, "%s", target);
    snprintf(s.workdir, sizeof s.workdir, "%s", workdir);
    snprintf(s.description, sizeof s.description, "%s", desc);
    s.show = show;
    return s;
}
// Little-endian read. The casts through unsigned char matter where char is signed: a byte such as
// 0xC4 would otherwise spread ones over the upper bits. There is no bounds check, so at + 3 must
// lie inside b.
uint32_t u32(const std::string& b, size_t at) {
    return (uint32_t)(unsigned char)b[at] | (uint32_t)(unsigned char)b[at + 1] << 8 |
           (uint32_t)(unsigned char)b[at + 2] << 16 | (uint32_t)(unsigned char)b[at + 3] << 24;
}
} // namespace

TEST_F(HostShortcuts, WriteAndReadBack) {
    fs::create_directories(c / "Games/X");
    write_file(c / "Games/X/GAME.EXE", "0123456789");
    fs::create_directories(c / "WINDOWS/Start Menu/Programs/Quorvale");
    const char* lnk = "C:\\WINDOWS\\Start Menu\\Programs\\Quorvale\\Play Game.lnk";
    HostShortcut s = make("C:\\Games\\X\\GAME.EXE", "C:\\Games\\X", "Play Game", HOST_SHOW_NORMAL);
    ASSERT_EQ(host_lnk_write(lnk, &s), HOST_OK);

    std::string b = read_file(c / "WINDOWS/Start Menu/Programs/Quorvale/Play Game.lnk");
    // Stops the test on a short file, because the u32 calls below read up to byte 63 unchecked.
    ASSERT_GE(b.size(), 76u);
    EXPECT_EQ(u32(b, 0), 0x4Cu);
    // The class id 00021401-0000-0000-C000-000000000046 as stored: the first group is
    // little-endian, so 00021401 becomes 01 14 02 00.
    const unsigned char clsid[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    EXPECT_EQ(memcmp(b.data() + 4, clsid, 16), 0);
    // An exact match, so bit 0x1 (item ID list) must be clear, which puts the LinkInfo right
    // behind the header at 76, and bit 0x80 (Unicode) must be clear too.
    EXPECT_EQ(u32(b, 20), 0x2u | 0x4u | 0x8u | 0x10u); // LinkInfo, name, relative path, workdir
    EXPECT_EQ(u32(b, 52), 10u);                        // target size
    EXPECT_EQ(u32(b, 60), 1u);
    EXPECT_NE(b.find("C:\\Games\\X\\GAME.EXE", 76), std::string::npos);
    EXPECT_EQ(u32(b, b.size() - 4), 0u); // terminal block

    HostShortcut r;
    ASSERT_EQ(host_lnk_read(lnk, &r), HOST_OK);
    EXPECT_STREQ(r.target, "C:\\Games\\X\\GAME.EXE");
    EXPECT_STREQ(r.workdir, "C:\\Games\\X");
    EXPECT_STREQ(r.description, "Play Game");
    // make leaves relative empty, so this path was derived from the link's own place: four steps
    // up from Quorvale, Programs, Start Menu and WINDOWS to the root, then down to the target.
    EXPECT_STREQ(r.relative, "..\\..\\..\\..\\Games\\X\\GAME.EXE");
    EXPECT_EQ(r.show, HOST_SHOW_NORMAL);
}

// The file holds one of three show values: both minimized requests end up as 7, and values out of
// the known set, here 0 and 12, fall back to 1.
TEST_F(HostShortcuts, ShowCommands) {
    struct Case {
        int asked, stored;
    } cases[] = {{HOST_SHOW_NORMAL, 1},
                 {HOST_SHOW_MINIMIZED, 7},
                 {HOST_SHOW_MAXIMIZED, 3},
                 {HOST_SHOW_MINNOACTIVE, 7},
                 {0, 1},
                 {12, 1}};
    for (const Case& k : cases) {
        HostShortcut s = make("C:\\A.EXE", "", "", k.asked), r;
        unsigned char buf[4096];
        long n = host_lnk_build(&s, nullptr, buf, sizeof buf);
        ASSERT_GT(n, 0);
        ASSERT_EQ(host_lnk_parse(buf, (size_t)n, &r), HOST_OK);
        EXPECT_EQ(r.show, k.stored) << k.asked;
        // r was never initialised, so the empty string has to come from the parse.
        EXPECT_STREQ(r.workdir, "");
    }
}

TEST_F(HostShortcuts, BuilderRefusesAndBounds) {
    HostShortcut s = make("", "", "", 1);
    unsigned char buf[4096];
    EXPECT_EQ(host_lnk_build(&s, nullptr, buf, sizeof buf), HOST_EINVAL);
    s = make("C:\\A.EXE", "C:\\", "desc", 1);
    long n = host_lnk_build(&s, nullptr, buf, sizeof buf);
    ASSERT_GT(n, 0);
    // n is the exact size needed, so one byte less is the tightest buffer that must be refused.
    EXPECT_EQ(host_lnk_build(&s, nullptr, buf, (size_t)n - 1), HOST_ERANGE);
    // Fills the array to its last byte; the builder has to notice that no terminator lies within
    // it instead of reading on into the next memory.
    memset(s.description, 'x', sizeof s.description); // no terminator
    EXPECT_EQ(host_lnk_build(&s, nullptr, buf, sizeof buf), HOST_EINVAL);
}

TEST_F(HostShortcuts, ReaderRejectsDamage) {
    HostShortcut s = make("C:\\Games\\A.EXE", "C:\\Games", "A game", 1), r;
    unsigned char buf[4096];
    long n = host_lnk_build(&s, "C:\\WINDOWS\\A.lnk", buf, sizeof buf);
    ASSERT_GT(n, 0);
    // Every cut short of the terminal block's start fails cleanly.
    for (long cut = 0; cut < n - 4; cut++)
        EXPECT_NE(host_lnk_parse(buf, (size_t)cut, &r), HOST_OK) << cut;
    // The undamaged bytes must parse, otherwise the refusals below would prove nothing about the
    // single change each of them makes.
    ASSERT_EQ(host_lnk_parse(buf, (size_t)n, &r), HOST_OK);
    // A LinkInfo size past the end, an offset past the LinkInfo, a bad CLSID.
    std::vector<unsigned char> bad(buf, buf + n);
    // The LinkInfo size starts at byte 76. With its two low bytes at 0xFF it is at least 65535,
    // more than the whole 4096-byte buffer.
    bad[76] = 0xFF, bad[77] = 0xFF;
    EXPECT_EQ(host_lnk_parse(bad.data(), bad.size(), &r), HOST_EBADFILE);
    bad.assign(buf, buf + n);
    // Offset 16 in the LinkInfo locates the local base path; 0xF0 moves it to 240.
    bad[76 + 16] = 0xF0;
    EXPECT_EQ(host_lnk_parse(bad.data(), bad.size(), &r), HOST_EBADFILE);
    bad.assign(buf, buf + n);
    // Byte 19 is the last of the class id, which fills bytes 4 to 19; the flip turns 0x46 into
    // 0x47.
    bad[19] ^= 1;
    EXPECT_EQ(host_lnk_parse(bad.data(), bad.size(), &r), HOST_EBADFILE);
    EXPECT_EQ(host_lnk_read("C:\\none.lnk", &r), HOST_ENOENT);
}

TEST_F(HostShortcuts, ReadsUnicodeAndRelativeOnlyLinks) {
    // Header, no LinkInfo, Unicode NAME_STRING and RELATIVE_PATH.
    std::string b(76, '\0');
    b[0] = 0x4C;
    const unsigned char clsid[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    memcpy(&b[4], clsid, 16);
    // Name, relative path and Unicode. Bit 0x2 stays clear, so the target can only come from the
    // relative path.
    b[20] = 0x4 | 0x8 | 0x80;
    // Appends a count and the UTF-16LE units, with no terminator. The count is in units, not
    // bytes, and its high byte is fixed at zero, so a text must stay under 256 units. The first
    // text below counts 7, as the emoji takes a surrogate pair.
    auto wstr = [&](const std::u16string& t) {
        b += (char)t.size(), b += '\0';
        for (char16_t ch : t) b += (char)(ch & 0xFF), b += (char)(ch >> 8);
    };
    wstr(u"Caf\u00e9 \U0001F3AE");
    wstr(u"..\\Games\\A.EXE");
    b.append(4, '\0');
    fs::create_directories(c / "Games");
    write_file(c / "Games/a.exe", "x");
    fs::create_directories(c / "Links");
    write_file(c / "Links/a.lnk", b);
    HostShortcut r;
    ASSERT_EQ(host_lnk_read("C:\\Links\\a.lnk", &r), HOST_OK);
    // The surrogate pair must join into one four-byte UTF-8 sequence, not two of three bytes.
    EXPECT_STREQ(r.description, "Caf\xC3\xA9 \xF0\x9F\x8E\xAE");
    // Resolved from the link's folder C:\Links. The link says A.EXE but the file is a.exe, and the
    // name on disk wins.
    EXPECT_STREQ(r.target, "C:\\Games\\a.exe");
}

// A folder typed as UTF-8 ("C:\Spiele Ä") gives a Unicode link: IsUnicode,
// UTF-16LE strings, the wide base path beside its Windows-1252 form; the
// bytes of the CD's code page (or plain ASCII) stay 8-bit strings as given.
TEST_F(HostShortcuts, TextsBeyondAsciiAreStoredInTheFormTheyClaim) {
    auto bytes16 = [](const std::u16string& t) {
        std::string o;
        for (char16_t ch : t) o += (char)(ch & 0xFF), o += (char)(ch >> 8);
        return o;
    };
    // In the second case the lone bytes C4 and 80 are not valid UTF-8, so the texts stay 8-bit. In
    // the first, C3 84 is valid and becomes the single byte C4 in the 8-bit base path.
    struct Case {
        const char *target, *desc;
        bool unicode;
        std::string ansiBase; // the 8-bit LocalBasePath as stored
    } cases[] = {
        {"C:\\Spiele \xC3\x84\\GAME.EXE", "Spielen \xE2\x82\xAC \xE6\x97\xA5", true,
         "C:\\Spiele \xC4\\GAME.EXE"},
        {"C:\\Spiele \xC4\\GAME.EXE", "Spielen \x80", false, "C:\\Spiele \xC4\\GAME.EXE"},
        {"C:\\GAMES\\GAME.EXE", "Play", false, "C:\\GAMES\\GAME.EXE"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.desc);
        HostShortcut s = make(k.target, "", k.desc, 1), r;
        unsigned char buf[8192];
        long n = host_lnk_build(&s, "C:\\WINDOWS\\A.lnk", buf, sizeof buf);
        ASSERT_GT(n, 0);
        std::string b((const char*)buf, (size_t)n);
        EXPECT_EQ((u32(b, 20) & 0x80) != 0, k.unicode);
        // Searching with the zero byte included also proves that the stored path ends there.
        EXPECT_NE(b.find(std::string(k.ansiBase) + '\0', 76), std::string::npos);
        if (k.unicode) {
            EXPECT_EQ(b.find("\xC3\x84"), std::string::npos) << "no UTF-8 bytes in the file";
            // 36 bytes: the usual 28 plus two 4-byte offsets for the wide strings.
            EXPECT_EQ(u32(b, 76 + 4), 0x24u); // LinkInfoHeaderSize with the wide offsets
            EXPECT_NE(b.find(bytes16(u"C:\\Spiele \u00C4\\GAME.EXE") + std::string(2, '\0')),
                      std::string::npos);
            EXPECT_NE(b.find(bytes16(u"Spielen \u20AC \u65E5")), std::string::npos);
        }
        ASSERT_EQ(host_lnk_parse(buf, (size_t)n, &r), HOST_OK);
        EXPECT_STREQ(r.target, k.target);
        EXPECT_STREQ(r.description, k.desc);
        EXPECT_STREQ(r.relative, k.unicode ? "..\\Spiele \xC3\x84\\GAME.EXE" : r.relative);
    }
}
