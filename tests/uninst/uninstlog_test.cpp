// The uninstaller's log reader: what it accepts and what it refuses whole.
#include <gtest/gtest.h>

#include <string>

#include "tools/qvuninst/uninstlog.h"

namespace {

const std::string kHead =
    "Quorvale Uninstaller Version 1.0 (Jul 10 1997)\r\nCopyright\r\n\r\nInstallation Report\r\n"
    "Please do not modify this file.\r\n\r\nProgram: Demo Game\r\n"
    "Installed: 01/02/03 at 04:05:06.\r\n\r\n-- Log Begin --\r\n";

// The size is passed along, so a NUL byte in the text reaches the parser instead of ending it
// early. The message is copied whatever the result, so ulog_parse has to leave a terminated string
// in buf on success too.
int parse(const std::string& text, UninstLog* log, std::string* err = nullptr) {
    char buf[200];
    int rc = ulog_parse(text.data(), text.size(), log, buf, sizeof buf);
    if (err) *err = buf;
    return rc;
}

TEST(UninstLogTest, ReadsTheInstallersLog) {
    UninstLog log;
    // Harmless variations that must be accepted: spaces before a keyword, a keyword in lower case,
    // a tab as separator, a blank line and a bare line feed. What follows the end marker is not
    // read, which leaves five entries.
    ASSERT_EQ(parse(kHead + "MadeDir C:\\GAMES\\DEMO\r\nCopied C:\\GAMES\\DEMO\\a b.txt \r\n"
                            "  addedregkey \\\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvale\r\n"
                            "AddedRegKey \\\\HKEY_CURRENT_USER\\X\r\n\r\n"
                            "MadeShortcut\tC:\\WINDOWS\\Start Menu\\Programs\\Q\\Demo.lnk\n"
                            "-- Log End--\r\nCopied C:\\after\\the\\end\r\n",
                    &log),
              ULOG_OK);
    EXPECT_EQ(log.program, "Demo Game");
    ASSERT_EQ(log.entries.size(), 5u);
    EXPECT_EQ(log.entries[0].kind, ULOG_MADEDIR);
    EXPECT_EQ(log.entries[0].line, 11);
    EXPECT_EQ(log.entries[1].kind, ULOG_COPIED);
    EXPECT_EQ(log.entries[1].path, "C:\\GAMES\\DEMO\\a b.txt "); // the path runs to the line end
    EXPECT_EQ(log.entries[2].kind, ULOG_ADDEDREGKEY);
    // The root is stripped, leaving a path relative to HKEY_LOCAL_MACHINE.
    EXPECT_EQ(log.entries[2].path, "SOFTWARE\\Quorvale");
    EXPECT_EQ(log.entries[3].path, ""); // another root: the caller refuses it
    EXPECT_EQ(log.entries[4].kind, ULOG_MADESHORTCUT);
    EXPECT_EQ(log.entries[4].path, "C:\\WINDOWS\\Start Menu\\Programs\\Q\\Demo.lnk");
}

TEST(UninstLogTest, DamagedLogsAreRefusedWhole) {
    std::string longLine = "Copied C:\\" + std::string(502, 'a'); // 512 characters
    std::string maxLine = "Copied C:\\" + std::string(501, 'a');  // 511: fine
    // The explicit length in the NUL row carries the string past the zero byte. The long header
    // row shows that the line limit also holds before the begin marker.
    struct Case {
        const char* what;
        std::string text;
        int rc;
    } cases[] = {
        {"empty", "", ULOG_ENOBEGIN},
        {"no begin", "Copied C:\\X\r\n-- Log End--\r\n", ULOG_ENOBEGIN},
        {"no end", kHead + "Copied C:\\X\r\n", ULOG_ENOEND},
        {"cut in an entry", kHead + "Copied C:\\X", ULOG_ENOEND},
        {"unknown keyword", kHead + "Copied C:\\X\r\nErased C:\\Y\r\n-- Log End--\r\n", ULOG_EBAD},
        {"no path", kHead + "Copied   \r\n-- Log End--\r\n", ULOG_EBAD},
        {"NUL byte", kHead + std::string("Copied C:\\X\0Y\r\n-- Log End--\r\n", 28), ULOG_EBAD},
        {"long line", kHead + longLine + "\r\n-- Log End--\r\n", ULOG_ELONG},
        {"long header", std::string(600, 'h') + "\r\n" + kHead + "-- Log End--\r\n", ULOG_ELONG},
        {"longest line", kHead + maxLine + "\r\n-- Log End--\r\n", ULOG_OK},
        {"too big", kHead + std::string(ULOG_SIZE_MAX, '\n') + "-- Log End--\r\n", ULOG_EBIG},
    };
    for (const Case& c : cases) {
        UninstLog log;
        std::string err;
        EXPECT_EQ(parse(c.text, &log, &err), c.rc) << c.what;
        // Entries read before the damage must be dropped too: the unknown keyword row has a good
        // Copied line ahead of the bad one.
        if (c.rc != ULOG_OK) {
            EXPECT_TRUE(log.entries.empty()) << c.what;
            EXPECT_FALSE(err.empty()) << c.what;
        }
    }
}

TEST(UninstLogTest, ErrorsNameTheLine) {
    UninstLog log;
    std::string err;
    parse(kHead + "MadeDir C:\\A\r\nremove C:\\B\r\n-- Log End--\r\n", &log, &err);
    EXPECT_NE(err.find("line 12"), std::string::npos) << err;
}

} // namespace
