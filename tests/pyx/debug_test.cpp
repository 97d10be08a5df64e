/*
 * Drives the debug message channels through their public calls and checks both what each call
 * returns and where the text lands: a callback, a log file, standard output or the in-memory mono
 * screen. The chosen channel, the environment variable and the working directory are process-wide,
 * so the fixture resets them around each test. Tests pick a channel first, then send text with
 * debug_printf or debug_puts. Relative log names resolve inside a scratch directory because the
 * fixture makes it current.
 */
#include "lib/pyx/debug.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string captured;
int capture(const char* text) {
    captured += text;
    // Differs from the 0 and -1 other channels return, so a 5 must have come from here.
    return 5;
}

struct DebugTest : ::testing::Test {
    std::filesystem::path dir;
    std::filesystem::path old_cwd;
    void SetUp() override {
        debug_register_func(nullptr);
        captured.clear();
        // Must be saved before the change of directory below; TearDown returns to it.
        old_cwd = std::filesystem::current_path();
        dir = std::filesystem::temp_directory_path() /
              ("qv_debug_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears leftovers of an interrupted run, since a stale log would upset the append and
        // existence checks.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        debug_register_func(nullptr);
        unsetenv("DEBUGACTIVE");
        // Leave the scratch directory before deleting it, or the process would stand in a removed
        // one.
        std::filesystem::current_path(old_cwd);
        std::filesystem::remove_all(dir);
    }
    static std::string read_file(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Cells are two bytes with the character first. Trailing blanks are trimmed, so an empty row
    // reads "".
    static std::string mono_row(int row) {
        const unsigned char* s = debug_mono_screen();
        std::string out;
        for (int c = 0; c < DEBUG_SCREEN_COLS; c++)
            out += char(s[(row * DEBUG_SCREEN_COLS + c) * 2]);
        while (!out.empty() && out.back() == ' ') out.pop_back();
        return out;
    }
};

TEST_F(DebugTest, NoChannelDropsMessages) {
    EXPECT_EQ(debug_get_func(), nullptr);
    EXPECT_EQ(debug_printf("hello %d\n", 1), -1);
    EXPECT_EQ(debug_puts("hello"), -1);
}

TEST_F(DebugTest, RegisteredRoutineGetsFormattedTextAndItsResultComesBack) {
    debug_register_func(capture);
    EXPECT_EQ(debug_printf("%s=%d%%\n", "x", 42), 5);
    // debug_puts does not format: the %d arrives literally.
    EXPECT_EQ(debug_puts("raw %d"), 5);
    EXPECT_EQ(captured, "x=42%\nraw %d");
}

TEST_F(DebugTest, LongMessagesAreCutToTheBuffer) {
    debug_register_func(capture);
    std::string longtext(1000, 'a');
    debug_printf("%s", longtext.c_str());
    // One byte of the buffer goes to the terminating zero.
    EXPECT_EQ(captured, std::string(DEBUG_BUFFER_SIZE - 1, 'a'));
}

TEST_F(DebugTest, EnvironmentChoosesChannels) {
    struct Case {
        const char* value;
        debug_func_t expect;
    } cases[] = {
        {"LOG", debug_log}, {"Screen", debug_screen}, {"mono", debug_mono},
        {"file", nullptr},  {"PYX", debug_window},    {"", nullptr},
    };
    for (const Case& c : cases) {
        // Without this reset, an unrecognised value such as "file" would seem to keep the previous
        // case's channel.
        debug_register_func(nullptr);
        setenv("DEBUGACTIVE", c.value, 1);
        debug_register_env();
        EXPECT_EQ(debug_get_func(), c.expect) << c.value;
    }
    debug_register_func(nullptr);
    unsetenv("DEBUGACTIVE");
    debug_register_env();
    EXPECT_EQ(debug_get_func(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(dir / "debug.log"));
}

TEST_F(DebugTest, LogFileGetsExactTextAndClosesOnChange) {
    setenv("DEBUGACTIVE", "log", 1);
    debug_register_env();
    EXPECT_EQ(debug_printf("100%% done, %s\n", "ok"), 0);
    // flushed after every message
    EXPECT_EQ(read_file(dir / "debug.log"), "100% done, ok\n");
    debug_register_log("other.log", "at");
    debug_puts("a");
    // Registering the same file again in append mode keeps the "a" already written.
    debug_register_log("other.log", "at");
    debug_puts("b");
    EXPECT_EQ(read_file(dir / "other.log"), "ab");
    // a mode without 't' changes nothing
    debug_register_log("third.log", "wb");
    EXPECT_FALSE(std::filesystem::exists(dir / "third.log"));
    EXPECT_EQ(debug_get_func(), debug_log);
    // the log routine does not write while another channel is chosen
    debug_register_func(capture);
    EXPECT_EQ(debug_log("x"), 0);
    EXPECT_EQ(read_file(dir / "other.log"), "ab");
}

TEST_F(DebugTest, LogThatCannotOpenStaysChosenAndFails) {
    debug_register_log("no/such/dir/debug.log", "wt");
    // The failed send also returns -1 with no channel, so this check tells the two apart.
    EXPECT_EQ(debug_get_func(), debug_log);
    EXPECT_EQ(debug_printf("lost\n"), -1);
}

TEST_F(DebugTest, ScreenChannelWritesStandardOutput) {
    debug_register_screen();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(debug_printf("to %s\n", "stdout"), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "to stdout\n");
}

TEST_F(DebugTest, MonoScreenWrapsTabsAndScrolls) {
    debug_register_mono();
    std::string row(81, 'x');
    row[80] = 'y';
    debug_puts(row.c_str());
    int x, y;
    debug_mono_cursor(&x, &y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(mono_row(0), std::string(80, 'x'));
    EXPECT_EQ(mono_row(1), "y");
    EXPECT_EQ(debug_mono_screen()[1], 7);

    debug_clear();
    // c lands at 5, two tabs lead to 13 for d, two backspaces blank it and return to 12 for z,
    // then Q overwrites a.
    debug_puts("ab\tc\t\td\b\bz\rQ");
    // tab stops at columns 1, 5, 9, ...
    EXPECT_EQ(mono_row(0), "Qb   c      z");

    debug_clear();
    for (int i = 0; i < 25; i++) debug_printf("line %d\n", i);
    debug_mono_cursor(&x, &y);
    EXPECT_EQ(y, 24);
    EXPECT_EQ(mono_row(0), "line 1");
    EXPECT_EQ(mono_row(23), "line 24");
    EXPECT_EQ(mono_row(24), "");
}

} // namespace
