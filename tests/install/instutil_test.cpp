// Install types, the %os% macro, message boxes and the format check.
#include "tests/install/fixture.h"
#include "tests/db/archive_builder.h"
#include "lib/pyx/debug.h"

#include <cstring>

namespace {

using InstallTypes = InstallFixture;

// A type's size comes from the s= line of its list, and its display text from running FullName on
// size x 1.13 x 0.000001: 1000000 bytes give 1.13, shown as 1.1. A list without an s= line is no
// error and counts as 0.
TEST_F(InstallTypes, SizesAndDisplayTexts) {
    write("install.ini", "[Install]\n"
                         "InstallTypes=Typical, Full\n"
                         "[Typical]\n"
                         "List=typ.lst\n"
                         "FullName=Typical (%.1f MB)\n"
                         "[Full]\n"
                         "List=full.lst\n"
                         "FullName=Full (%.1f MB)\n");
    write("typ.lst", "s=500\nd=DATA\nf=DATA\\A.MAP\ns=1000000\n");
    write("full.lst", "; no size line\nf=GAME.EXE\n");
    loadScript();
    ASSERT_EQ(initInstTypes(), 1);
    ASSERT_EQ(numInstTypes, 2);
    EXPECT_STREQ(instTypes[0].name, "Typical");
    EXPECT_STREQ(instTypes[1].name, "Full"); // the space after the comma is dropped
    EXPECT_EQ(instTypes[0].size, 1000000u);  // the last s= line counts
    EXPECT_STREQ(instTypes[0].fullName, "Typical (1.1 MB)");
    EXPECT_EQ(instTypes[1].size, 0u);
    EXPECT_STREQ(instTypes[1].fullName, "Full (0.0 MB)");
    EXPECT_TRUE(messages.empty());
}

TEST_F(InstallTypes, SizeFactorIsSinglePrecision) {
    // 1.13 x 0.000001f is a hair below 1.13e-6: 500000 bytes give
    // 0.564999999..., where a double millionth would give 0.565000000.
    write("install.ini", "[Install]\nInstallTypes=T\n[T]\nList=t.lst\nFullName=%.9f\n");
    write("t.lst", "s=500000\n");
    loadScript();
    ASSERT_EQ(initInstTypes(), 1);
    // One decimal would show 0.6 for either factor; it takes nine to tell them apart.
    EXPECT_STREQ(instTypes[0].fullName, "0.564999999");
}

// The number may follow blanks and a plus sign and ends at the first character that is not a
// digit, so "  1234xyz" gives 1234. Values beyond 32 bits stop at 4294967295 instead of wrapping
// round. The marker has to be the first thing on its line.
TEST_F(InstallTypes, SizeLines) {
    struct Case {
        const char* list;
        uint32_t size;
    } cases[] = {
        {"s=  1234xyz\n", 1234},
        {"s=+77\n", 77},
        {"s=-5\n", 0},                   // a negative size counts as 0
        {"s=4000000000\n", 4000000000u}, // the whole unsigned range
        {"s=99999999999999999999\n", 4294967295u},
        {"S=12\n", 0}, // markers are lower case
        {" s=12\n", 0},
        {"s=12", 12}, // no final line feed
        {"s=12\r\n", 12},
        {"", 0},
    };
    for (const Case& c : cases) {
        write("install.ini", "[Install]\nInstallTypes=T\n[T]\nList=t.lst\n");
        write("t.lst", c.list);
        loadScript();
        ASSERT_EQ(initInstTypes(), 1) << c.list;
        EXPECT_EQ(instTypes[0].size, c.size) << c.list;
        // The script and database are closed in each round, so that the next loadScript reads the
        // files just rewritten.
        settingsClose();
        db_exit();
    }
}

TEST_F(InstallTypes, LongLineIsNotReadAsASizeLine) {
    // A 300-character entry whose 260th character starts "s=".
    std::string longLine = "f=" + std::string(257, 'a') + "s=999\n";
    write("install.ini", "[Install]\nInstallTypes=T\n[T]\nList=t.lst\n");
    write("t.lst", "s=10\n" + longLine + "d=X\n");
    loadScript();
    ASSERT_EQ(initInstTypes(), 1);
    EXPECT_EQ(instTypes[0].size, 10u);
}

// One type without a usable list does not stop the others: the call still succeeds and all three
// types stay in the table. A type whose list was not read keeps size 0 and an empty display text,
// even though it has a FullName.
TEST_F(InstallTypes, MissingListAndMissingFile) {
    write("install.ini", "[Install]\n"
                         "InstallTypes=NoList,NoFile,Macro\n"
                         "[NoList]\nFullName=x %.1f\n"
                         "[NoFile]\nList=%os%\\%os%.lst\nFullName=y %.1f\n"
                         "[Macro]\nList=data%os%.lst\nFullName=z %.1f\n");
    write("dataWIN.lst", "s=2000000\n");
    loadScript();
    ASSERT_EQ(initInstTypes(), 1);
    ASSERT_EQ(numInstTypes, 3);
    EXPECT_EQ(instTypes[0].size, 0u);
    EXPECT_STREQ(instTypes[0].fullName, "");
    EXPECT_EQ(instTypes[1].size, 0u);
    EXPECT_STREQ(instTypes[1].fullName, "");
    EXPECT_EQ(instTypes[2].size, 2000000u); // data%os%.lst opened dataWIN.lst
    EXPECT_STREQ(instTypes[2].fullName, "z 2.3");
    // Only the list that was named but not found is reported; a type with no List entry is passed
    // over silently. The message shows the name after the one macro replacement, which is the name
    // that was looked for.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Could not find WIN\\%os%.lst in database file.\n"
                           "It is the file list of install type NoFile.");
}

// A list the archive holds but cannot give (its entry claims more bytes than
// the archive has) is reported as damaged, not as missing.
TEST_F(InstallTypes, DamagedListIsNotCalledMissing) {
    write("install.ini", "[Install]\nInstallTypes=Typ,Gone\n[Typ]\nList=TYPWIN.LST\n"
                         "[Gone]\nList=NONE.LST\n");
    testdb::Built b = testdb::build({{".", "TYPWIN.LST", 0x20, "s=10\nf=A\n", ""}});
    // The list itself is well formed. Only the size in its directory entry is overwritten, with
    // 65536 bytes, far more than this small archive holds. This must happen before the bytes are
    // written out.
    testdb::set32(b.bytes, b.entry_at.at(".\\TYPWIN.LST") + 8, 0x10000); // sized past the end
    write("install.dat", b.bytes);
    // Opens the archive itself instead of using loadScript, which opens no archive. The script is
    // still a plain file in the CD folder.
    ASSERT_GT(db_init("install.dat", nullptr, ""), 0);
    ASSERT_EQ(initSettings(), 1);
    ASSERT_EQ(initInstTypes(), 1);
    // Both types are reported, in the order the script lists them, so a damaged list does not end
    // the loop.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "TYPWIN.LST in the database file is damaged.\n"
                           "It is the file list of install type Typ.");
    EXPECT_EQ(messages[1], "Could not find NONE.LST in database file.\n"
                           "It is the file list of install type Gone.");
}

// FullName comes from the script and is used as a format with one double, so it is checked first.
// A text that fails is replaced by the type's name and the size with one decimal. %% may appear
// anywhere, but in "%%%f%" the lone last percent sign spoils an otherwise good format.
TEST_F(InstallTypes, FullNameFormatsFromTheScript) {
    struct Case {
        const char* format;
        const char* shown;
    } cases[] = {
        {"Full (%.1f MB)", "Full (1.1 MB)"},
        {"Full %5.2lf MB, 100%%", "Full  1.13 MB, 100%"},
        {"Full", "Full"}, // no conversion: the text as it stands
        {"%e", "1.130000e+00"},
        // Anything that would read an argument that is not there, of another
        // type, or write through one, is refused: name and size instead.
        {"Full %s", "T (1.1 MB)"},
        {"Full %n", "T (1.1 MB)"},
        {"Full %d MB", "T (1.1 MB)"},
        {"%f and %f", "T (1.1 MB)"},
        {"%*f", "T (1.1 MB)"},
        {"%.*f", "T (1.1 MB)"},
        {"%1$f", "T (1.1 MB)"},
        {"%Lf", "T (1.1 MB)"},
        {"%hf", "T (1.1 MB)"},
        {"%999f", "T (1.1 MB)"},
        {"%.300f", "T (1.1 MB)"},
        {"Full %", "T (1.1 MB)"},
        {"%%%f%", "T (1.1 MB)"},
    };
    for (const Case& c : cases) {
        write("install.ini", std::string("[Install]\nInstallTypes=T\n[T]\nList=t.lst\nFullName=") +
                                 c.format + "\n");
        write("t.lst", "s=1000000\n");
        loadScript();
        ASSERT_EQ(initInstTypes(), 1) << c.format;
        EXPECT_STREQ(instTypes[0].fullName, c.shown) << c.format;
        settingsClose();
        db_exit();
    }
}

TEST_F(InstallTypes, MissingFullNameAndLongTexts) {
    std::string longName(100, 'N');
    // Type names are cut to 63 characters, and the cut name is also the section looked up. The
    // script's section therefore carries the first 63 characters, not all 100.
    write("install.ini", "[Install]\nInstallTypes=Plain," + longName + "\n[Plain]\nList=t.lst\n[" +
                             longName.substr(0, 63) +
                             "]\nList=t.lst\nFullName=" + std::string(120, 'F') + " %.1f\n");
    write("t.lst", "s=1000000\n");
    loadScript();
    ASSERT_EQ(initInstTypes(), 1);
    EXPECT_STREQ(instTypes[0].fullName, "Plain (1.1 MB)"); // no FullName
    EXPECT_EQ(std::string(instTypes[1].name), longName.substr(0, 63));
    // The display text holds 79 characters, so the 120 letters are cut and the size after them is
    // lost.
    EXPECT_EQ(std::string(instTypes[1].fullName), std::string(79, 'F'));
}

TEST_F(InstallTypes, NoTypes) {
    const char* scripts[] = {
        nullptr,                        // no script at all
        "[Install]\nTitle=x\n",         // no InstallTypes
        "[Install]\nInstallTypes=,,\n", // commas only
    };
    // The null entry has to come first, while no script has been written yet. The later rounds
    // overwrite the file.
    for (const char* s : scripts) {
        if (s) write("install.ini", s);
        loadScript();
        // The message list lives as long as the test, so each round empties it before counting its
        // own box.
        messages.clear();
        EXPECT_EQ(initInstTypes(), 0);
        EXPECT_EQ(numInstTypes, 0);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "No installation information found in script file!");
        // Without a matching entry getString returns this marker text, not null.
        EXPECT_STREQ(getString("ProgramName"), "*STRING ERROR!*");
        settingsClose();
        db_exit();
    }
}

// Each script sets a single value and leaves the others at their defaults, which pass, so a
// refusal can only come from the line under test. A value with several faults gets one message: in
// ..\..\Microsoft and ../GAME.EXE the separator is named, not the "..".
TEST_F(InstallTypes, RegistryNamesMustBeOneKeyLevel) {
    // Each would make keys the uninstaller refuses (and so leaves behind).
    const struct {
        const char* line;
        const char* message; // null: accepted
    } cases[] = {
        {"Title=Quorvale Demo", nullptr},
        {"Executable=QVDEMO.EXE", nullptr},
        {"Version=1.0.2", nullptr},
        {"Title=Demo\\Extra", "[Registry Settings] Title \"Demo\\Extra\" cannot name a registry "
                              "key: it holds a \"\\\"."},
        {"Title=..", "[Registry Settings] Title \"..\" cannot name a registry key: it holds "
                     "\"..\"."},
        {"Company=..\\..\\Microsoft", "[Registry Settings] Company \"..\\..\\Microsoft\" cannot "
                                      "name a registry key: it holds a \"\\\"."},
        {"Executable=../GAME.EXE", "[Registry Settings] Executable \"../GAME.EXE\" cannot name a "
                                   "registry key: it holds a \"/\"."},
        {"Version=1\x01", "[Registry Settings] Version \"1\x01\" cannot name a registry key: it "
                          "holds a control character."},
    };
    for (const auto& c : cases) {
        write("install.ini", std::string("[Registry Settings]\n") + c.line + "\n");
        loadScript();
        messages.clear();
        EXPECT_EQ(checkRegistryNames(), c.message ? 0 : 1) << c.line;
        if (c.message) {
            ASSERT_EQ(messages.size(), 1u) << c.line;
            EXPECT_EQ(messages[0], std::string("The install script's ") + c.message +
                                       "\nNothing was installed.");
        } else {
            EXPECT_TRUE(messages.empty()) << c.line;
        }
        settingsClose();
        db_exit();
    }
}

// With 16 or more names the whole list is refused and the count is 0; it is not cut down to the
// first 15. The script has no sections for the types, which causes no message of its own, so a box
// can only be about the number.
TEST_F(InstallTypes, FifteenTypesButNotSixteen) {
    for (int n : {15, 16, 17}) {
        std::string list;
        for (int i = 0; i < n; i++) list += (i ? "," : "") + std::string("T") + std::to_string(i);
        write("install.ini", "[Install]\nInstallTypes=" + list + "\n");
        loadScript();
        messages.clear();
        EXPECT_EQ(initInstTypes(), n < 16 ? 1 : 0) << n;
        EXPECT_EQ(numInstTypes, n < 16 ? n : 0) << n;
        EXPECT_EQ(messages.size(), n < 16 ? 0u : 1u) << n;
        settingsClose();
        db_exit();
    }
}

// The text is copied whether or not it holds the macro, and the result tells which it was. An
// unfinished "%os" is ordinary text.
TEST(InstallExpandMacro, Cases) {
    struct Case {
        const char* src;
        const char* dest;
        int found;
    } cases[] = {
        {"data%os%.lst", "dataWIN.lst", 1},
        {"%os%\\%os%.lst", "WIN\\%os%.lst", 1}, // first occurrence only
        {"%OS%.lst", "%OS%.lst", 0},            // the macro is lower case here
        {"plain", "plain", 0},
        {"", "", 0},
        {"%os", "%os", 0},
        {"%os%", "WIN", 1},
    };
    for (const Case& c : cases) {
        char buf[64];
        EXPECT_EQ(expandMacro(buf, sizeof buf, c.src), c.found) << c.src;
        EXPECT_STREQ(buf, c.dest) << c.src;
    }
}

TEST(InstallExpandMacro, CutToTheBuffer) {
    char buf[8];
    std::memset(buf, 'Z', sizeof buf);
    // The full result would be abWINcdef. A size of 6 leaves five characters and the terminator,
    // and the Z after them shows that nothing was written past that size.
    EXPECT_EQ(expandMacro(buf, 6, "ab%os%cdef"), 1);
    EXPECT_STREQ(buf, "abWIN");
    EXPECT_EQ(buf[6], 'Z');
    EXPECT_EQ(expandMacro(buf, 4, "abcdef"), 0);
    EXPECT_STREQ(buf, "abc");
    // The result says that the macro was found, not that the text fitted, so it is 1 even with no
    // room at all.
    EXPECT_EQ(expandMacro(buf, 0, "%os%"), 1); // nothing written
    // A null source counts as an empty text: the buffer is ended at its start and keeps nothing of
    // the earlier "abc".
    EXPECT_EQ(expandMacro(buf, sizeof buf, nullptr), 0);
    EXPECT_STREQ(buf, "");
}

using InstallSprintfBox = InstallFixture;

TEST_F(InstallSprintfBox, FormatsAndShows) {
    // The result is the length of the text shown, here 18 characters.
    EXPECT_EQ(sprintfBox("Drive %c has %u MB", 'C', 500u), 18);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Drive C has 500 MB");
}

TEST_F(InstallSprintfBox, LongTextIsCut) {
    std::string big(3000, 'x');
    // The result is the 1023 characters shown, not the 3000 the full text would need, as snprintf
    // would report.
    EXPECT_EQ(sprintfBox("%s", big.c_str()), 1023);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], std::string(1023, 'x'));
}

// Each letter in kinds stands for one argument: i an int, l a long, f a double, s a string.
// Conversions must match them in order and type, so "%s, %d" fails against "is". Widths and
// precisions go up to 255. A star is refused even when an int is there for it, as in "%*d" with
// "ii", and a letter that is not a known kind never fits.
TEST(InstallFormatFits, Cases) {
    struct Case {
        const char* format;
        const char* kinds;
        int fits;
    } cases[] = {
        {"plain", "", 1},        {"100%%", "", 1},
        {"%f", "", 0},           {"%.1f MB", "f", 1},
        {"%-08.3lf", "f", 1},    {"%G", "f", 1},
        {"%f %f", "f", 0},       {"%c:  %u MB free", "ii", 1},
        {"%c: %lu MB", "il", 1}, {"%c: %lu MB", "ii", 0},
        {"%hhx", "i", 1},        {"%lc", "i", 0},
        {"%lld", "l", 0},        {"%s", "s", 1},
        {"%ls", "s", 0},         {"%.10s", "s", 1},
        {"%d, %s", "is", 1},     {"%s, %d", "is", 0},
        {"%n", "i", 0},          {"%p", "i", 0},
        {"%*d", "ii", 0},        {"%1$d", "i", 0},
        {"%zd", "i", 0},         {"%jd", "i", 0},
        {"%", "i", 0},           {"%256d", "i", 0},
        {"%255d", "i", 1},       {"%.256s", "s", 0},
        {"%d", "x", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatFits(c.format, c.kinds), c.fits) << c.format << " / " << c.kinds;
    EXPECT_EQ(formatFits(nullptr, "f"), 0);
    // Null kinds means no arguments; a doubled percent sign needs none, so the text still fits.
    EXPECT_EQ(formatFits("%%", nullptr), 1);
}

TEST(InstallDebug, GoesToTheDebugChannelOrTheFunctionSet) {
    // The lambdas are passed as plain functions and cannot capture, so the strings they fill are
    // static.
    static std::string channel, seen;
    debug_register_func([](const char* t) {
        channel += t;
        return 0;
    });
    // Must come before a function is set, since this is the state in which the text goes to the
    // debug channel. The result counts the characters, line feed included.
    EXPECT_EQ(instDebugPrintf("x %d\n", 1), 4);
    EXPECT_EQ(channel, "x 1\n");
    instSetDebugFunc([](const char* t) { seen += t; });
    EXPECT_EQ(instDebugPrintf("x %d\n", 2), 4);
    instSetDebugFunc(nullptr);
    // Setting null turns the output off and does not bring the channel back: nothing is sent, and
    // the result is 0.
    EXPECT_EQ(instDebugPrintf("x %d\n", 3), 0);
    // Takes the test's handler out again, so that later debug output in this process does not
    // reach it.
    debug_register_func(nullptr);
    EXPECT_EQ(seen, "x 2\n");
    EXPECT_EQ(channel, "x 1\n");
}

} // namespace
