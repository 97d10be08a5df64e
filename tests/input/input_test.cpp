// The input loop driven by headless scripts: key repeat, extended keys,
// layouts, hot keys, the queue, background processes, activation, the
// command line and the program entry.
#include "lib/host/video.h"
#include "lib/pyx/doscmdln.h"
#include "lib/pyx/input.h"
#include "lib/pyx/kb.h"
#include "lib/pyx/svga.h"
#include "lib/pyx/winmain.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A scan code with the clock value at which it was recorded, so that tests can measure the gaps
// between repeats.
struct scan_event {
    int code;
    uint32_t time;
};
// Filled by record_scan and emptied in SetUp, so each test of the fixture sees its own codes only.
std::vector<scan_event> g_scans;

void record_scan(int code) {
    g_scans.push_back({code, get_time()});
}

// Gives each test a headless 640x480 screen and fresh input. A test queues events with script,
// then calls poll to drive get_input; translated codes come back from poll while the raw scan
// codes gather in g_scans.
class Input : public ::testing::Test {
protected:
    // The order counts: the headless driver is chosen before the mode is set, and input starts on
    // top of both. The recorder is hooked last, so nothing from the start-up lands in g_scans.
    void SetUp() override {
        reset_mode();
        ASSERT_EQ(video_select("headless"), 0);
        ASSERT_EQ(init_mode_640_480(), 0);
        PYX95_isActive = 1;
        ASSERT_EQ(PYX_input_init(1), 0);
        g_scans.clear();
        PYX_hook_vcr_record_key = record_scan;
    }
    // Undoes what single tests change, so that a hook or the French layout does not reach the next
    // one. The playback hooks are not among these; the test that sets them clears them itself.
    void TearDown() override {
        PYX_hook_vcr_record_key = nullptr;
        PYX_hook_refresh_all = nullptr;
        PYX_hook_mouse_buttons = nullptr;
        set_focus_func(nullptr);
        kb_set_layout(KB_LAYOUT_ENGLISH_US);
        PYX_input_exit();
        reset_mode();
    }
    // ASSERT_EQ returns from this helper only: after a script error the test is marked failed but
    // its body runs on.
    static void script(const char* text) {
        char err[160] = "";
        ASSERT_EQ(video_headless_script(text, err, sizeof err), 0) << err;
    }
    // Polls n times, keeping the codes that are not -1.
    static std::vector<int> poll(int n) {
        std::vector<int> out;
        for (int i = 0; i < n; i++)
            if (int c = get_input(); c != -1) out.push_back(c);
        return out;
    }
};

TEST_F(Input, HeldKeyRepeatsAfterDelayThenAtTheRate) {
    script("down A\nwait 100\nup A\n");
    std::vector<int> codes = poll(110);
    ASSERT_GE(g_scans.size(), 3u);
    // A break code is the make code with bit 0x80 set: 0x1E for the press, 0x9E for the release.
    EXPECT_EQ(g_scans.front().code, 0x1E);
    EXPECT_EQ(g_scans.back().code, 0x9E);
    uint32_t t0 = g_scans.front().time;
    std::vector<uint32_t> makes;
    for (const auto& s : g_scans)
        if (s.code == 0x1E) makes.push_back(s.time - t0);
    // The first repeat comes after 500 ms, the next ones every 80 ms, each
    // seen at the first poll after its time (polls are 10 ms apart here).
    ASSERT_GE(makes.size(), 6u);
    // Times move in steps of 10 ms, so the strict bounds leave one value each: the first repeat at
    // 510 and the others 90 apart, that is 510, 600, 690 and so on up to 960, before the key goes
    // up at about 1000.
    EXPECT_GT(makes[1], 500u);
    EXPECT_LE(makes[1], 500u + VIDEO_HEADLESS_TICK_MS);
    for (size_t i = 2; i < makes.size(); i++) {
        EXPECT_GT(makes[i] - makes[i - 1], 80u);
        EXPECT_LE(makes[i] - makes[i - 1], 80u + VIDEO_HEADLESS_TICK_MS);
    }
    EXPECT_LE(makes.back(), 1000u);
    // Each make, first or repeated, yields one 'a'; the release yields -1, which poll drops.
    EXPECT_EQ(codes, std::vector<int>(makes.size(), 'a'));
}

TEST_F(Input, RightCtrlIsPrefixed) {
    script("key RCtrl\nkey Up\n");
    poll(3);
    std::vector<int> codes;
    for (const auto& s : g_scans) codes.push_back(s.code);
    // The prefix 0xE0 comes before the break code as well as the make code, so one extended key
    // leaves four entries.
    EXPECT_EQ(codes, (std::vector<int>{0xE0, 0x1D, 0xE0, 0x9D, 0xE0, 0x48, 0xE0, 0xC8}));
}

TEST_F(Input, FrenchLayoutSwapsAAndQ) {
    // The layout is set before the key map is built, so the map is made for the French labels.
    kb_set_layout(KB_LAYOUT_FRENCH);
    PYX95_build_key_map();
    // On a French keyboard Q sits where the US A is (0x1E) and A where the US Q is (0x10). The
    // unshifted 2 key gives e acute, 0xE9. Each key leaves a make and a break, so the second key's
    // make is g_scans[2].
    script("key Q\nkey A\ntype 2\n");
    std::vector<int> codes = poll(4);
    EXPECT_EQ(g_scans[0].code, 0x1E);
    EXPECT_EQ(g_scans[2].code, 0x10);
    // The key map undoes the label order of the French key codes (code 0x10
    // names the key labelled Q); the French table then puts 'a' at 0x10.
    EXPECT_EQ(codes, (std::vector<int>{'q', 'a', 0xE9}));
}

TEST_F(Input, NamedKeysGiveTheirCodes) {
    script("key Enter\nkey Esc\nkey Shift+Tab\nkey Alt+X\nkey F1\nkey Ctrl+A\nkey Backspace\n"
           "key Ctrl+F1\nkey Home\nkey KPEnter\n");
    // Keys without a character give 0x100 plus an extended code: Alt+X is 0x100 + 0x2D, F1 is
    // 0x100 + 0x3B. Ctrl+F1 has a code of its own, 0x5E. Shift+Tab is the same 9 as Tab, and the
    // keypad Enter the same 13 as Enter.
    EXPECT_EQ(poll(20), (std::vector<int>{13, 27, 9, 0x12D, 0x13B, 1, 8, 0x15E, 0x147, 13}));
}

// On overflow the newest entry is lost: 1040 is dropped, and 1000 to 1039 come out in order.
TEST_F(Input, QueueHoldsForty) {
    for (int i = 0; i < 41; i++) PYX_add_input_buffer(1000 + i);
    EXPECT_EQ(input_queue_count(), 40);
    for (int i = 0; i < 40; i++) EXPECT_EQ(get_input_buffer(), 1000 + i);
    EXPECT_EQ(get_input_buffer(), -1);
    // -1 is the answer for an empty queue, so it must not be stored as an entry.
    PYX_add_input_buffer(-1);
    EXPECT_EQ(input_queue_count(), 0);
}

TEST_F(Input, MouseButtonChangeWithoutButtonGivesMinusTwo) {
    // Static, because a lambda without captures can still read it.
    static int state;
    state = 0x01;
    PYX_hook_mouse_buttons = [] { return state; };
    script("move 30 40\n");
    // No key is waiting, so -2 tells the caller that only the mouse buttons changed.
    EXPECT_EQ(get_input(), -2);
    int x, y;
    get_input_position(&x, &y);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    state = 0x04; // held: nothing
    EXPECT_EQ(get_input(), -1);
}

// Alt+P starts the pause and Esc ends it. Had B ended it, Esc would have come through as 27.
TEST_F(Input, PauseSwallowsItsKeys) {
    script("key A\nkey Alt+P\nkey B\nkey Esc\nkey C\n");
    std::vector<int> codes = poll(6);
    EXPECT_EQ(codes, (std::vector<int>{'a', 'c'}));
    EXPECT_EQ(input_game_paused(), 0);
}

// A file that cannot be opened gives an empty vector, which read_bmp then refuses by its size
// check.
std::vector<uint8_t> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Does not check the range; read_bmp tests for 1078 bytes before its first call.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// A small BMP reader: 8-bit uncompressed, bottom-up rows of `width` bytes.
struct bmp {
    int width = 0, height = 0;
    // bgra holds 256 entries of four bytes in the order blue, green, red, unused.
    std::vector<uint8_t> bgra, pixels; // pixels top-down
};
// The least size, 1078, is a 14-byte file header, a 40-byte info header and 1024 bytes of palette.
// Rows are taken as exactly width bytes; BMP pads rows to a multiple of four, so this holds for
// widths such as 640.
bool read_bmp(const std::vector<uint8_t>& b, bmp* out) {
    if (b.size() < 1078 || b[0] != 'B' || b[1] != 'M') return false;
    if (le32(b, 2) != b.size() || le32(b, 14) != 40) return false;
    uint32_t off = le32(b, 10);
    out->width = int(le32(b, 18));
    out->height = int(le32(b, 22));
    if ((b[28] | b[29] << 8) != 8 || le32(b, 30) != 0) return false;
    size_t need = size_t(out->width) * size_t(out->height);
    // off is compared with the size before the subtraction, which would otherwise wrap around and
    // let a bad offset pass.
    if (off < 54 + 1024 || off > b.size() || b.size() - off < need) return false;
    out->bgra.assign(b.begin() + 54, b.begin() + 54 + 1024);
    out->pixels.resize(need);
    // The file stores the bottom row first, so row y is taken from height - 1 - y.
    for (int y = 0; y < out->height; y++)
        std::memcpy(&out->pixels[size_t(y) * out->width],
                    &b[off + size_t(out->height - 1 - y) * out->width], size_t(out->width));
    return true;
}

TEST_F(Input, AltCWritesAScreenDumpWithThePalette) {
    fs::path dir = fs::temp_directory_path() / ("qv_dump_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path old = fs::current_path();
    // The dump is written to the current folder, so the test moves to one of its own.
    fs::current_path(dir);
    // With the names 00000 and 00001 taken, the dump has to pick scr00002.bmp and leave these
    // alone.
    std::ofstream(dir / "scr00000.bmp") << "x";
    std::ofstream(dir / "scr00001.bmp") << "x";
    // Palette values have 6 bits and are multiplied by 4 in the file: 63 becomes 252 and 32
    // becomes 128.
    PYX95_SetPaletteEntry(1, 63, 0, 0);
    PYX95_SetPaletteEntry(2, 0, 32, 63);
    // The window manager's part: compose the screen through the blit.
    PYX_hook_refresh_all = [](int ulx, int uly, int lrx, int lry) {
        static std::vector<unsigned char> picture;
        picture.assign(640 * 480, 2);
        for (int x = 0; x < 640; x++) picture[x] = 1; // the top row red
        // The lower right corner is inclusive, hence the + 1: 0 to 639 is 640 pixels.
        scr_blit(picture.data(), 640, 480, ulx, uly, lrx - ulx + 1, lry - uly + 1, ulx, uly);
    };
    PYX_hook_refresh_all(0, 0, 639, 479);
    script("key Alt+C\nkey A\n");
    std::vector<int> codes = poll(3);
    // Goes back before any ASSERT can leave the test, or later tests would run in the temporary
    // folder.
    fs::current_path(old);
    EXPECT_EQ(codes, (std::vector<int>{'a'}));
    auto bytes = read_file(dir / "scr00002.bmp");
    // 1078 bytes of headers and palette plus 640 * 480 = 307200 pixels.
    EXPECT_EQ(bytes.size(), 308278u);
    bmp img;
    ASSERT_TRUE(read_bmp(bytes, &img));
    EXPECT_EQ(img.width, 640);
    EXPECT_EQ(img.height, 480);
    EXPECT_EQ(img.bgra[1 * 4 + 2], 252); // red of entry 1
    EXPECT_EQ(img.bgra[1 * 4 + 0], 0);
    EXPECT_EQ(img.bgra[2 * 4 + 0], 252); // blue of entry 2
    EXPECT_EQ(img.bgra[2 * 4 + 1], 128);
    EXPECT_EQ(img.pixels[0], 1);
    EXPECT_EQ(img.pixels[640], 2);
    // The screen itself is drawn by the same blit once the dump is done.
    EXPECT_EQ(scr_blit, PYX95_ShowRect);
    fs::remove_all(dir);
}

std::vector<unsigned char> g_dump;
// Takes the place of the file writer and keeps a copy of the pixels, which outlives the call.
int keep_dump(int width, int height, unsigned char* pixels, unsigned char*) {
    g_dump.assign(pixels, pixels + size_t(width) * size_t(height));
    return 0;
}

// A program that draws straight to the screen and redraws only later when
// the window manager's refresh asks (as qvkeys does) still dumps what the
// screen shows, in the 8-bit and in the 16-bit mode.
TEST_F(Input, ScreenDumpHoldsWhatTheScreenShows) {
    PYX_hook_refresh_all = [](int, int, int, int) {}; // the program redraws in its own loop
    // 0x12E is the code of Alt+C: 0x100 plus scan code 0x2E.
    register_screendump(0x12E, keep_dump);
    std::vector<unsigned char> picture(640 * 480);
    // i / 640 is the row, so the rows cycle through colours 0 to 3 and a picture shifted by one
    // row would not match.
    for (size_t i = 0; i < picture.size(); i++) picture[i] = (unsigned char)(i / 640 % 4);
    for (int hi : {0, 1}) {
        if (hi) {
            ASSERT_EQ(init_mode_640_480_hi(), 0);
        }
        // Black, red, green and blue. All four differ, so even in the 16-bit mode each pixel can
        // be matched to one palette index, and the dump must equal the 8-bit picture.
        const unsigned char pal[12] = {0, 0, 0, 63, 0, 0, 0, 63, 0, 0, 0, 63};
        PYX95_SetPaletteEntries(pal, 0, 4);
        scr_blit(picture.data(), 640, 480, 0, 0, 640, 480, 0, 0);
        // Emptied so that the second pass cannot succeed on the first pass's dump.
        g_dump.clear();
        script("key Alt+C\n");
        poll(2);
        EXPECT_EQ(g_dump, picture) << (hi ? "16-bit" : "8-bit");
    }
    register_screendump(0x12E, nullptr);
}

int g_runs_a = 0, g_runs_b = 0;
void proc_b() {
    g_runs_b++;
}
void proc_a() {
    g_runs_a++;
    // Removes itself while the list is being walked, the case in which a careless walk would skip
    // or repeat entries.
    remove_bk_process(proc_a);
    add_bk_process(proc_b); // added during a walk: runs from the next walk
}

TEST_F(Input, BackgroundProcessRemovingItself) {
    g_runs_a = g_runs_b = 0;
    add_bk_process(proc_a);
    // Registered twice, yet the count after the walk is 1, and no later walk runs it again.
    add_bk_process(proc_a);
    PYX_do_bk_process();
    EXPECT_EQ(g_runs_a, 1);
    EXPECT_EQ(g_runs_b, 0);
    PYX_do_bk_process();
    PYX_do_bk_process();
    EXPECT_EQ(g_runs_a, 1);
    // One run for each of the two walks after the one that added it.
    EXPECT_EQ(g_runs_b, 2);
    disable_bk();
    PYX_do_bk_process();
    EXPECT_EQ(g_runs_b, 2);
    enable_bk();
    // Removing and adding again with no walk between must leave the process active; if its removal
    // mark stayed, the count would remain 2.
    remove_bk_process(proc_b);
    add_bk_process(proc_b); // the mark is cleared
    PYX_do_bk_process();
    EXPECT_EQ(g_runs_b, 3);
}

TEST_F(Input, TimeWrapRule) {
    video_headless_set_time(1000);
    EXPECT_EQ(elapsed_time(900), 100u);
    // A start time later than the clock, 2000 against 1000, counts as a wrap and gives the largest
    // value instead of a difference.
    EXPECT_EQ(elapsed_time(2000), 0x7FFFFFFFu);
    // Plain unsigned subtraction would give 21 here; the rule gives the largest value instead.
    EXPECT_EQ(elapsed_tocks(5, 0xFFFFFFF0u), 0x7FFFFFFFu);
    block_for_tocks(250);
    EXPECT_EQ(get_time(), 1250u);
    script("key A\n");
    pause_for_tocks(30);
    EXPECT_GE(get_time(), 1280u);
    EXPECT_EQ(get_input_buffer(), -1); // process_bk does not pump host input
}

// Index 0 counts calls for lost focus, index 1 those for regained focus.
int g_focus_calls[2], g_refreshes;
TEST_F(Input, LosingFocusReleasesInputAndRedrawsOnReturn) {
    g_focus_calls[0] = g_focus_calls[1] = 0;
    g_refreshes = 0;
    set_focus_func([](int active) { g_focus_calls[active ? 1 : 0]++; });
    PYX_hook_refresh_all = [](int, int, int, int) { g_refreshes++; };
    script("down Shift\nblur\nkey A\nwait 3\nfocus\nkey B\n");
    std::vector<int> codes = poll(4);
    EXPECT_EQ(g_focus_calls[0], 1);
    EXPECT_EQ(g_focus_calls[1], 1);
    EXPECT_EQ(g_refreshes, 1);
    EXPECT_EQ(PYX95_isActive, 1);
    // The A typed while inactive is lost, and the Shift held before the
    // switch was released with the keyboard.
    EXPECT_EQ(codes, (std::vector<int>{'b'}));
    // 0x2A is the left Shift. Were it still down, the B typed after the return would come out as a
    // capital.
    EXPECT_EQ(keys[0x2A], 0);
}

int g_playback_flags = -1, g_stopped = 0;
TEST_F(Input, KeysDuringPlaybackAreNeverDelivered) {
    // Not cleared by TearDown, so the test has to reset both hooks at its end.
    PYX_hook_vcr_playback = [] { return g_playback_flags; };
    PYX_hook_vcr_stop = [](int cond) { g_stopped = cond; };
    g_playback_flags = 0; // playing back, not stopped by keys
    g_stopped = 0;
    script("key A\nkey B\n");
    EXPECT_TRUE(poll(1).empty());
    EXPECT_EQ(g_stopped, 0);
    g_playback_flags = 1; // stop on a key press
    EXPECT_TRUE(poll(1).empty());
    // The key that stops the playback is used up by that: poll returned nothing, and the stop hook
    // got 2.
    EXPECT_EQ(g_stopped, 2);
    EXPECT_TRUE(g_scans.empty());
    PYX_hook_vcr_playback = nullptr;
    PYX_hook_vcr_stop = nullptr;
}

TEST_F(Input, KbWaitReturnsOnAKeyPress) {
    script("wait 5\nkey Space\n");
    uint32_t t0 = get_time();
    kb_wait();
    // Five ticks of waiting and one more in which the key arrives.
    EXPECT_EQ(get_time() - t0, 6u * VIDEO_HEADLESS_TICK_MS);
    EXPECT_EQ(kb_getch(), -1); // cleared again
}

// EXPECT_DEATH runs the block in a child process, so neither the hook nor the signal touches the
// other tests. The child must die and its error output must hold the text, which shows that the
// exit hook ran first.
TEST(Crash, HandlerRestoresTheDisplayThenDies) {
    EXPECT_DEATH(
        {
            PYX_hook_win_exit = [] { std::fputs("display restored\n", stderr); };
            SignalHandler(SIGSEGV);
        },
        "display restored");
}

TEST(CommandLine, WordsWithoutQuoting) {
    DOSCmdLine cmd;
    DOSCmdLineInit(&cmd, nullptr);
    ASSERT_EQ(DOSCmdLineCreate(&cmd, "  a   b "), 1);
    ASSERT_EQ(cmd.argc, 3);
    // argv[0] is supplied by the parser and is an absolute path, so the words of the line start at
    // argv[1].
    EXPECT_EQ(cmd.argv[0][0], '/');
    EXPECT_STREQ(cmd.argv[1], "a");
    EXPECT_STREQ(cmd.argv[2], "b");
    DOSCmdLineDestroy(&cmd);
    EXPECT_EQ(cmd.argc, 0);
    EXPECT_EQ(cmd.argv, nullptr);
    // Quotes are ordinary characters and a tab separates like a space: three words, and argc is 4
    // with argv[0].
    ASSERT_EQ(DOSCmdLineCreate(&cmd, "\"x y\"\tz"), 1);
    ASSERT_EQ(cmd.argc, 4);
    EXPECT_STREQ(cmd.argv[1], "\"x");
    EXPECT_STREQ(cmd.argv[2], "y\"");
    DOSCmdLineDestroy(&cmd);
}

std::vector<std::string> g_main_args;

} // namespace

// Stands outside the unnamed namespace because the entry code must be able to link to it. It
// copies the arguments, so they can be checked after WinMain has returned.
int pyx_main(int argc, char** argv) {
    g_main_args.assign(argv, argv + argc);
    return 0;
}

namespace {

TEST(Entry, WinMainSplitsTheCommandLineAndHoldsTheStartLock) {
    fs::path root = fs::temp_directory_path() / ("qv_entry_" + std::to_string(getpid()));
    fs::create_directories(root);
    setenv("QV_ROOT", root.c_str(), 1);
    // The argument with a space comes out as two, since the command line is split again without
    // regard to quoting: three arguments in, four out.
    char prog[] = "setup", a1[] = "-x", a2[] = "two words";
    char* argv[] = {prog, a1, a2};
    // With the lock held here, WinMain must return 0 without reaching pyx_main, so g_main_args
    // stays empty.
    int held = host_lock_named("PYX95MUTEX");
    ASSERT_GE(held, 0);
    g_main_args.clear();
    EXPECT_EQ(WinMain(3, argv), 0); // another copy is starting
    EXPECT_TRUE(g_main_args.empty());
    host_unlock_named(held);
    // Now 1, although pyx_main itself returned 0: the result tells that the program ran.
    EXPECT_EQ(WinMain(3, argv), 1);
    ASSERT_EQ(g_main_args.size(), 4u);
    EXPECT_EQ(g_main_args[1], "-x");
    EXPECT_EQ(g_main_args[2], "two");
    EXPECT_EQ(g_main_args[3], "words");
    PYX95_close_mutex();
    unsetenv("QV_ROOT");
    fs::remove_all(root);
}

} // namespace
