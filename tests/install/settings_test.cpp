// The install script: defaults, loading, [Strings] texts.
#include "tests/install/fixture.h"

#include <cstring>

namespace {

using InstallSettings = InstallFixture;

// One expected default. The key is read back through value() and compared as text, so numbers such
// as "0" are held here as strings too.
struct Default {
    const char* section;
    const char* key;
    const char* value;
};

// Every key with a default, and its value before a script is read.
const Default kDefaults[] = {
    {"Startup", "Mouse", ""},
    {"Startup", "Font", "0"},
    {"Install", "Background", ""},
    {"Install", "TitleFont", "0"},
    {"Install", "Title", "***Title Goes Here***"},
    {"Install", "DefaultDirectory", "\\QUORVALE"},
    {"Install", "InstallTypes", ""},
    {"Installing", "Background", ""},
    {"Installing", "ProgressEmpty", ""},
    {"Installing", "ProgressFull", ""},
    {"Registry Settings", "Title", "*** Need Title! ***"},
    {"Registry Settings", "Company", "Quorvale"},
    {"Registry Settings", "Executable", ""},
    {"Registry Settings", "Version", "1.0"},
    {"Shortcuts", "Folder", "Quorvale"},
    {"Shortcuts", "ProductTitle", "*** Need Title! ***"},
    {"Shortcuts", "ProductExe", "game.exe"},
    {"Shortcuts", "Readme", "Readme"},
    {"Shortcuts", "ReadmeFile", "readme.txt"},
    {"Shortcuts", "Ereg", ""},
    {"Shortcuts", "EregExe", ""},
    {"AllDone", "Message", "Installation Complete."},
    {"AllDone", "Background", ""},
    {"End", "ConfigExe", ""},
    {"End", "Run", ""},
};

// With no script to read, loadScript() leaves the built-in defaults in place, so the whole table
// must read back unchanged.
TEST_F(InstallSettings, DefaultsWithoutScript) {
    loadScript(); // the CD folder has no install.ini
    for (const Default& d : kDefaults)
        EXPECT_EQ(value(d.section, d.key), d.value) << d.section << " " << d.key;
    // Run2 has no default, so it reads as absent, unlike Run, which exists with an empty value.
    EXPECT_EQ(value("End", "Run2"), "<absent>");
    // Starting at -1 shows that the 0 was converted from the default text "0" and is not a
    // leftover.
    int n = -1;
    EXPECT_EQ(cfgGetValue(&settings, "Install", "TitleFont", &n), 1);
    EXPECT_EQ(n, 0);
    EXPECT_STREQ(getString("ProgramName"), "*STRING ERROR!*");
}

// initSettings() still returns 1 when the script cannot be read: the defaults are enough to run
// on.
TEST_F(InstallSettings, DefaultsWithoutDatabase) {
    ASSERT_EQ(initSettings(), 1); // no database open: the script cannot be read
    EXPECT_EQ(settingsInitialized, 1);
    EXPECT_EQ(value("Install", "DefaultDirectory"), "\\QUORVALE");
}

// Section names match without regard to case ("[install]" sets Install), blanks around the value
// are trimmed and text after the semicolon is dropped. Keys the script leaves out keep their
// defaults, and a key without a default, such as Run2, is added.
TEST_F(InstallSettings, ScriptOverridesOnlyWhatItNames) {
    write("install.ini", "[install]\n"
                         "Title = Quorvale Demo ; shown at the top\n"
                         "[End]\n"
                         "Run2=SETUP\\NEWS.EXE\n"
                         "[Startup]\n"
                         "Font=3\n");
    loadScript();
    EXPECT_EQ(value("Install", "Title"), "Quorvale Demo");
    EXPECT_EQ(value("Install", "DefaultDirectory"), "\\QUORVALE");
    EXPECT_EQ(value("End", "Run2"), "SETUP\\NEWS.EXE");
    EXPECT_EQ(value("End", "Run"), "");
    int font = 0;
    EXPECT_EQ(cfgGetValue(&settings, "Startup", "Font", &font), 1);
    EXPECT_EQ(font, 3);
}

// A second close must do no harm, and getString() must still give its marker text with nothing
// loaded. A later initSettings() builds the defaults afresh.
TEST_F(InstallSettings, CloseReleasesAndIsIdempotent) {
    loadScript();
    settingsClose();
    EXPECT_EQ(settingsInitialized, 0);
    settingsClose();
    EXPECT_STREQ(getString("ProgramName"), "*STRING ERROR!*");
    ASSERT_EQ(initSettings(), 1); // and it can start again
    EXPECT_EQ(value("Shortcuts", "ProductExe"), "game.exe");
}

// The script holds a backslash and an n as two characters, and getString() replaces them in the
// stored value. In Escaped the first backslash stays and the second joins the n. Plain shows the
// cost: the \n of "\new" becomes a line break, so a path in [Strings] can be split. An empty text
// counts as missing.
TEST_F(InstallSettings, GetStringConvertsLineBreaksOnce) {
    write("install.ini", "[Strings]\n"
                         "Two=a\\nb\n"
                         "Escaped=a\\\\nb\n"
                         "Empty=\n"
                         "Plain=C:\\new\\dir\n");
    loadScript();
    EXPECT_STREQ(getString("Two"), "a\nb");
    EXPECT_STREQ(getString("Two"), "a\nb");     // asking again gives the same text
    EXPECT_EQ(value("Strings", "Two"), "a\nb"); // converted in the script itself
    EXPECT_STREQ(getString("Escaped"), "a\\\nb");
    EXPECT_STREQ(getString("Plain"), "C:\new\\dir");
    EXPECT_STREQ(getString("Empty"), "*STRING ERROR!*");
    EXPECT_STREQ(getString("Missing"), "*STRING ERROR!*");
    EXPECT_STREQ(getString(nullptr), "*STRING ERROR!*");
}

TEST(InstallConvertNewLines, Cases) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"a\\nb", "a\nb"},
        {"\\n\\n", "\n\n"},
        {"\\\\n", "\\\n"},    // a backslash, then backslash-n
        {"\\t\\x", "\\t\\x"}, // other sequences stay
        {"end\\", "end\\"},
        {"\\N", "\\N"}, // only a lower-case n
        {"\\nn", "\nn"},
    };
    for (const Case& c : cases) {
        // convertNewLines() edits its argument in place, so each literal is first copied to
        // writable memory.
        char buf[64] = {};
        std::strcpy(buf, c.in);
        EXPECT_STREQ(convertNewLines(buf, static_cast<int>(std::strlen(buf))), c.out) << c.in;
    }
    EXPECT_EQ(convertNewLines(nullptr, 3), nullptr);
}

// Six characters shrink to four, so bytes 4 and 5 must become zero while the X beyond the given
// length stays. memcmp is needed because a string comparison would stop at the first zero.
TEST(InstallConvertNewLines, FreedSpaceIsZeroed) {
    char buf[8] = {'a', '\\', 'n', 'b', '\\', 'n', 0, 'X'};
    convertNewLines(buf, 6);
    EXPECT_EQ(std::memcmp(buf, "a\nb\n\0\0\0X", 8), 0);
}

TEST(InstallConvertNewLines, LongTextIsCutNotOverflowed) {
    // 300 characters: the work buffer holds 255 of them.
    std::string text(300, 'x');
    text.replace(0, 2, "\\n");
    // This pair lies beyond character 255, so it is cut away and no backslash may remain in the
    // result.
    text.replace(296, 2, "\\n");
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    convertNewLines(buf.data(), static_cast<int>(text.size()));
    std::string out(buf.data());
    EXPECT_EQ(out.size(), 254u); // 255 characters cut, one \n pair joined
    EXPECT_EQ(out[0], '\n');
    EXPECT_EQ(out.find('\\'), std::string::npos);
}

TEST(InstallConvertNewLines, LengthBoundsTheWork) {
    char buf[16] = "a\\nb\\nc";
    // Three characters are 'a', the backslash and 'n'. Joining the pair frees byte 2, whose zero
    // ends the string before the rest of the text.
    convertNewLines(buf, 3); // only "a\n" is looked at
    EXPECT_STREQ(buf, "a\n");
}

} // namespace
