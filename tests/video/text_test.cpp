// Texts crossing to the host: the code page conversion, the terminal form,
// line wrapping for boxes, the user's error lines and the debugger output.
#include "lib/host/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The whole string is judged at once: if it is valid UTF-8 it stays as it is, otherwise each of
// its bytes is read as code page 1252. In the last row the bare E9 makes the string invalid, so
// the good pair C3 A9 before it is converted too and comes out as two characters.
TEST(HostText, ConvertsTheWindowsCodePageAndKeepsUtf8) {
    struct Row {
        const char* what;
        const char* in;
        const char* out;
    };
    // The strict UTF-8 cases matter most: an overlong form, a surrogate or a value past U+10FFFF
    // counts as invalid, so ED A0 80 becomes U+00ED, U+00A0 and the euro sign. The five bytes that
    // 1252 leaves undefined turn into U+FFFD.
    const Row rows[] = {
        {"empty", "", ""},
        {"ASCII", "Install DirectX?\n\tNow", "Install DirectX?\n\tNow"},
        {"UTF-8", "D\xC3\xA9mo \xE2\x80\x9Coui\xE2\x80\x9D \xF0\x9F\x8E\xAE",
         "D\xC3\xA9mo \xE2\x80\x9Coui\xE2\x80\x9D \xF0\x9F\x8E\xAE"},
        {"1252 letter", "D\xE9mo", "D\xC3\xA9mo"},
        {"1252 quotes, euro, dash", "\x93oui\x94 \x80 \x96",
         "\xE2\x80\x9Coui\xE2\x80\x9D \xE2\x82\xAC \xE2\x80\x93"},
        {"1252 upper half", "\xA0\xBF\xFF", "\xC2\xA0\xC2\xBF\xC3\xBF"},
        {"1252 undefined bytes", "a\x81\x8D\x8F\x90\x9D",
         "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"stray continuation byte", "ab\x80", "ab\xE2\x82\xAC"},
        {"sequence cut short", "caf\xC3", "caf\xC3\x83"},
        {"overlong slash", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xEF\xBF\xBD\xE2\x82\xAC\xE2\x82\xAC"},
        {"UTF-8 and 1252 mixed: all 1252", "\xC3\xA9\xE9", "\xC3\x83\xC2\xA9\xC3\xA9"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(host_text_utf8(r.in), r.out) << r.what;
        std::string out = host_text_utf8(r.in);
        EXPECT_TRUE(host_text_is_utf8(out.data(), out.size())) << r.what;
    }
    EXPECT_EQ(host_text_utf8(nullptr), "");
}

// A control character is replaced by U+FFFD and not dropped, so the harmless rest of a sequence,
// such as "[2J", stays readable. Tab and newline are kept, while a carriage return and 7F are not.
TEST(HostText, TerminalFormHasNoControlCharacters) {
    // ESC [ 2 J would clear the screen; CSI (U+009B) as UTF-8 too.
    EXPECT_EQ(host_text_terminal("a\x1B[2Jb\tc\nd\r\x7F"),
              "a\xEF\xBF\xBD[2Jb\tc\nd\xEF\xBF\xBD\xEF\xBF\xBD");
    // The literals are split because a hex escape swallows each hex digit after it: "\x9B1m" would
    // be read as one oversized escape.
    EXPECT_EQ(host_text_terminal("\xC2\x9B"
                                 "1m"),
              "\xEF\xBF\xBD"
              "1m");
    EXPECT_EQ(host_text_terminal("D\xE9mo"), "D\xC3\xA9mo");
}

// Columns count characters, not bytes: three accented letters take six bytes yet fit in 3 columns.
// The space at a break is dropped, a newline starts the count afresh, and a word longer than the
// line is cut, so 12 letters at 5 columns give 5, 5 and 2.
TEST(HostText, WrapsLongLinesAtSpaces) {
    struct Row {
        const char* in;
        size_t columns;
        const char* out;
    };
    const Row rows[] = {
        {"short", 10, "short"},
        {"one two three four", 9, "one two\nthree\nfour"},
        {"exactly ten and more", 10, "exactly\nten and\nmore"},
        {"abcdefghijkl", 5, "abcde\nfghij\nkl"},
        {"keep\nbreaks here", 6, "keep\nbreaks\nhere"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9", 3, "\xC3\xA9\xC3\xA9\xC3\xA9\n\xC3\xA9"},
        {"", 4, ""},
        {"a\n", 4, "a\n"},
    };
    for (const Row& r : rows) EXPECT_EQ(host_text_wrap(r.in, r.columns), r.out) << r.in;
}

TEST(HostText, ErrorLinesGoToStandardErrorAndTheTranscript) {
    fs::path tr = fs::temp_directory_path() / ("qv_text_tr_" + std::to_string(getpid()));
    // A file left under the same process id could otherwise mix with the text compared below.
    fs::remove(tr);
    setenv("QV_TRANSCRIPT", tr.c_str(), 1);
    ::testing::internal::CaptureStderr();
    host_error_line("autorun: AUTORUN.DAT (/cd/D\xE9mo/AUTORUN.DAT): No such file");
    std::string err = ::testing::internal::GetCapturedStderr();
    unsetenv("QV_TRANSCRIPT");
    EXPECT_EQ(err, "autorun: AUTORUN.DAT (/cd/D\xC3\xA9mo/AUTORUN.DAT): No such file\n");
    std::ifstream in(tr);
    std::stringstream ss;
    ss << in.rdbuf();
    // The transcript marks the line with its kind and puts it in quotes, while standard error gets
    // the bare text.
    EXPECT_EQ(ss.str(),
              "error \"autorun: AUTORUN.DAT (/cd/D\xC3\xA9mo/AUTORUN.DAT): No such file\"\n");
    fs::remove(tr);
}

// The debugger output is read once per process, so each case runs in a child.
TEST(HostText, DebuggerOutputOnlyWhenSwitchedOn) {
    // The child inherits the captured streams, so the parent can read what it wrote. The result is
    // "output|errors", and a lone "|" means both stayed empty.
    auto run = [](const char* value) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        pid_t pid = fork();
        if (pid == 0) {
            if (value)
                setenv("DEBUGACTIVE", value, 1);
            else
                unsetenv("DEBUGACTIVE");
            host_debug_printf("trace %s %d\n", "D\xE9mo", 7);
            // _exit does not flush stdio, so without this the trace could be lost in the child's
            // buffer.
            std::fflush(nullptr);
            _exit(0);
        }
        int status = 0;
        // The capture may be read only after the child has ended, or its text could still be
        // missing.
        waitpid(pid, &status, 0);
        std::string out = ::testing::internal::GetCapturedStdout();
        std::string err = ::testing::internal::GetCapturedStderr();
        return out + "|" + err;
    };
    EXPECT_EQ(run(nullptr), "|");
    EXPECT_EQ(run("nothing"), "|");
    EXPECT_EQ(run("SCREEN"), "trace D\xC3\xA9mo 7\n|");
    EXPECT_EQ(run("mono"), "trace D\xC3\xA9mo 7\n|");
}

} // namespace
