// Screen modes, blits and the palette on the headless backend, and the
// headless backend's own services: script, transcript, shots, locks, sound.
#include "lib/host/input_script.h"
#include "lib/host/video.h"
#include "lib/pyx/input.h"
#include "lib/pyx/svga.h"
#include "lib/pyx/winmain.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>
#include <png.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The process id keeps runs side by side apart, and the name keeps tests within one run apart.
// Leftovers are removed first, because some tests check whether a file exists. The caller removes
// the directory when done.
fs::path temp_dir(const char* name) {
    fs::path p = fs::temp_directory_path() / ("qv_video_" + std::to_string(getpid()) + "_" + name);
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

// Mode, palette hook, active flag and script are global to the process, so each test starts from a
// known state: headless backend, no mode set, empty script. A test that draws sets its own mode
// first.
class Video : public ::testing::Test {
protected:
    void SetUp() override {
        reset_mode();
        ASSERT_EQ(video_select("headless"), 0);
        // Blits do nothing while this flag is 0, and the clipping test leaves it at 0.
        PYX95_isActive = 1;
        // The palette test leaves its counting hook installed, so it is removed here.
        set_update_palette_func(nullptr);
        // An empty script replaces whatever lines the test before did not use.
        ASSERT_EQ(video_headless_script("", nullptr, 0), 0);
    }
    void TearDown() override { reset_mode(); }

    // Reads one byte per pixel, so it suits the 8-bit modes only. The row offset uses the pitch
    // because rows are wider in memory than on the screen.
    static uint8_t pixel(int x, int y) {
        video_surface s;
        EXPECT_EQ(video_headless_screen(&s), 0);
        return s.pixels[size_t(y) * s.pitch + x];
    }
};

TEST_F(Video, ModeTable) {
    // A mode that is not offered answers -1, and the test then goes on to set one that is.
    EXPECT_EQ(init_mode_800_300(), -1);
    EXPECT_EQ(init_mode_640_480_16(), -1);
    EXPECT_EQ(init_vesa_mode(0x101, 640, 480, 1), -1);
    ASSERT_EQ(init_mode_640_480(), 0);
    // The screen size is kept as the last valid coordinates, so 640 columns give 639.
    EXPECT_EQ(scr_size.lrx, 639);
    EXPECT_EQ(scr_size.lry, 479);
    // Setting a mode also fills in the blit pointers. In 8 bits there is no transparent mouse
    // blit, so a caller has to check that pointer for null.
    EXPECT_EQ(scr_blit, PYX95_ShowRect);
    EXPECT_EQ(mouse_blit_trans, nullptr);
    video_surface s;
    ASSERT_EQ(video_headless_screen(&s), 0);
    EXPECT_EQ(s.width, 640);
    EXPECT_GT(s.pitch, 640); // rows are padded, so a blit must honour the pitch
    ASSERT_EQ(init_mode_320_200(), 0);
    EXPECT_EQ(scr_size.lrx, 319);
}

TEST_F(Video, PaletteRoundTripAndSecondModeKeepsIt) {
    ASSERT_EQ(init_mode_640_480(), 0);
    int r, g, b;
    ASSERT_EQ(PYX95_GetPaletteEntry(200, &r, &g, &b), 0);
    // Palette levels run from 0 to 63, so entry 200 of the ramp is 200 / 4 = 50.
    EXPECT_EQ(r, 200 >> 2); // the grey ramp the mode starts with
    unsigned char pal[768];
    // The mask keeps each level within 0 to 63: i = 10 gives 70, which becomes 6.
    for (int i = 0; i < 768; i++) pal[i] = uint8_t((i * 7) & 63);
    // The hook is a plain function pointer, so its lambda can capture nothing and counts in a
    // static. That is set to 0 by hand in case the test is repeated in one process.
    static int updates;
    updates = 0;
    set_update_palette_func([] { updates++; });
    PYX95_SetPalette(pal);
    // Setting 256 entries at once calls the hook once, not once per entry.
    EXPECT_EQ(updates, 1);
    unsigned char* back = PYX95_GetPalette();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(back, back + 768),
              std::vector<unsigned char>(pal, pal + 768));
    PYX95_SetPaletteEntry(5, 63, 1, 2);
    ASSERT_EQ(PYX95_GetPaletteEntry(5, &r, &g, &b), 0);
    EXPECT_EQ(r * 10000 + g * 100 + b, 630102);
    // The second mode is set without a reset in between, and entry 5 must not fall back to the
    // grey ramp.
    ASSERT_EQ(init_mode_800_600(), 0);
    ASSERT_EQ(PYX95_GetPaletteEntry(5, &r, &g, &b), 0);
    EXPECT_EQ(r * 10000 + g * 100 + b, 630102);
    EXPECT_EQ(scr_size.lrx, 799);
}

TEST_F(Video, SixteenBitPalette) {
    ASSERT_EQ(init_mode_640_480_hi(), 0);
    EXPECT_EQ(w95rmask, 0xF800u);
    // The shifts place 8-bit levels in a 5-6-5 pixel: red moves up 8 to bits 11 to 15, green up 3
    // to bits 5 to 10, and the negative blue shift means 3 down, to bits 0 to 4.
    EXPECT_EQ(w95rshift, 8);
    EXPECT_EQ(w95gshift, 3);
    EXPECT_EQ(w95bshift, -3);
    EXPECT_EQ(mouse_blit, PYX95_MouseShowRect16);
    static int redraws;
    redraws = 0;
    // Pixels on a 16-bit screen hold colours, not indices, so a changed entry shows only after a
    // redraw. The hook is taken out again right after the call, so the later palette change is not
    // counted.
    PYX_hook_refresh_all = [](int, int, int, int) { redraws++; };
    PYX95_SetPaletteEntry(5, 63, 63, 63);
    PYX_hook_refresh_all = nullptr;
    EXPECT_EQ(PYX95_Pal16[5], 0xFFFF);
    EXPECT_EQ(redraws, 1);
    int r, g, b;
    ASSERT_EQ(PYX95_GetPaletteEntry(5, &r, &g, &b), 0);
    // Red and blue keep five bits, so 63 loses its lowest bit and reads back as 62. Green has six
    // bits and keeps 63.
    EXPECT_EQ(r, 62);
    EXPECT_EQ(g, 63);
    EXPECT_EQ(b, 62);
    // The blits convert through the table; the transparent one skips.
    PYX95_SetPaletteEntry(7, 0, 0, 63);
    unsigned char src[4] = {5, 7, 9, 5};
    PYX95_ShowRect16(src, 4, 1, 0, 0, 4, 1, 10, 3);
    video_surface s;
    ASSERT_EQ(video_headless_screen(&s), 0);
    // Fetches a 16-bit pixel of row 3, two bytes per column. memcpy avoids reading the byte buffer
    // through a pointer of another type.
    auto px = [&](int x) {
        uint16_t v;
        std::memcpy(&v, s.pixels + 3 * s.pitch + x * 2, 2);
        return v;
    };
    EXPECT_EQ(px(10), 0xFFFF);
    EXPECT_EQ(px(11), PYX95_Pal16[7]);
    unsigned char over[2] = {9, 7};
    // The last argument is the index to skip. The first source pixel is 9, so column 10 keeps the
    // white drawn before, and the second writes entry 7 to column 11.
    PYX95_MouseShowTransRect16(over, 2, 1, 0, 0, 2, 1, 10, 3, 9);
    EXPECT_EQ(px(10), 0xFFFF);
    EXPECT_EQ(px(11), PYX95_Pal16[7]);
}

TEST_F(Video, BlitHonoursPitchClipsAndInactivity) {
    ASSERT_EQ(init_mode_320_200(), 0);
    std::vector<unsigned char> src(16 * 8);
    // Each source pixel holds row * 16 + column, so a value on the screen tells where it was
    // copied from.
    for (size_t i = 0; i < src.size(); i++) src[i] = uint8_t(i);
    scr_blit(src.data(), 16, 8, 2, 1, 4, 3, 100, 50);
    // The copied part starts at column 2 of row 1, so its first pixel is 1 * 16 + 2 = 18. It is 4
    // wide, so column 104 must stay untouched.
    EXPECT_EQ(pixel(100, 50), 16 + 2);
    EXPECT_EQ(pixel(103, 52), 3 * 16 + 5);
    EXPECT_EQ(pixel(104, 50), 0);
    // Partly outside the screen: only the inside is written.
    scr_blit(src.data(), 16, 8, 0, 0, 16, 8, 310, 196);
    // The blit starts at 310, 196, so the screen's last pixel takes source column 9 of row 3: 57.
    EXPECT_EQ(pixel(319, 199), 3 * 16 + 9);
    scr_blit(src.data(), 16, 8, 0, 0, 16, 8, -4, -2);
    // With a start at -4, -2 the first four columns and two rows fall away, so the corner shows
    // column 4 of row 2: 36.
    EXPECT_EQ(pixel(0, 0), 2 * 16 + 4);
    PYX95_isActive = 0;
    std::vector<unsigned char> ones(16 * 8, 0xEE);
    scr_blit(ones.data(), 16, 8, 0, 0, 16, 8, 100, 50);
    // The pixel still holds 18 from the first blit, as nothing is drawn while the program is
    // inactive.
    EXPECT_EQ(pixel(100, 50), 16 + 2);
}

TEST_F(Video, LostSurfaceIsRestoredOrTheBlitDropped) {
    ASSERT_EQ(init_mode_320_200(), 0);
    unsigned char a = 0x42;
    // With 0 the blit restores the surface itself and then draws, so its caller notices nothing.
    video_headless_lose_surface(0);
    scr_blit(&a, 1, 1, 0, 0, 1, 1, 5, 5);
    EXPECT_EQ(pixel(5, 5), 0x42);
    video_headless_lose_surface(1); // the restore fails: this blit is dropped
    unsigned char b = 0x43;
    scr_blit(&b, 1, 1, 0, 0, 1, 1, 6, 6);
    EXPECT_EQ(pixel(6, 6), 0);
    // The failed restore cost just that one blit. The same call now gets through, so a caller need
    // not do more than draw again.
    scr_blit(&b, 1, 1, 0, 0, 1, 1, 6, 6); // the next one restores
    EXPECT_EQ(pixel(6, 6), 0x43);
}

// Asking for the vector copies takes effect only if the processor test agrees. The test's answer
// is set by hand here, so both cases run on any machine.
TEST_F(Video, VectorCopiesFollowTheProcessorTest) {
    PYX95_set_vector_test(0);
    mmxEnable(1);
    EXPECT_EQ(mmxEnabled, 0);
    PYX95_set_vector_test(1);
    mmxEnable(1);
    EXPECT_EQ(mmxEnabled, 1);
    mmxEnable(0);
    EXPECT_EQ(mmxEnabled, 0);
}

TEST_F(Video, ShotWritesAPalettedPng) {
    fs::path dir = temp_dir("shot");
    ASSERT_EQ(init_mode_320_200(), 0);
    PYX95_SetPaletteEntry(9, 63, 0, 0);
    unsigned char red = 9;
    // Ten single pixels fill columns 0 to 9 of the top row, which leaves column 10 as the first
    // black one.
    for (int x = 0; x < 10; x++) scr_blit(&red, 1, 1, 0, 0, 1, 1, x, 0);
    fs::path png_path = dir / "s.png";
    ASSERT_EQ(video_headless_shot(png_path.c_str()), 0);
    png_image img{};
    // libpng's simplified reader refuses the structure unless the version is filled in first.
    img.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&img, png_path.c_str()));
    EXPECT_EQ(img.width, 320u);
    EXPECT_EQ(img.height, 200u);
    // The output format is chosen after the header is read, because that call writes the file's
    // own format here. The buffer size below depends on it.
    img.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(img));
    ASSERT_TRUE(png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr));
    // Levels are multiplied by 4 and not stretched to 255, so 63 becomes 252.
    EXPECT_EQ(rgb[0], 252);
    EXPECT_EQ(rgb[1], 0);
    EXPECT_EQ(rgb[10 * 3], 0); // pixel 10 is index 0, black
    fs::remove_all(dir);
}

TEST(Script, RejectsBadLinesWithTheirNumber) {
    const char* bad[] = {"key",          "key Nope",     "wait x",           "wait -1", "move 1",
                         "click 1 2 up", "answer maybe", "type caf\xc3\xa9", "shot",    "blur now",
                         "dance",        "key Shift+",   "wait 99999999999"};
    for (const char* line : bad) {
        std::string text = std::string("wait 1\n") + line + "\n";
        std::vector<script_action> acts;
        char err[160] = "";
        EXPECT_EQ(input_script_parse(text.data(), text.size(), &acts, err, sizeof err), -1) << line;
        EXPECT_EQ(std::string(err).rfind("line 2:", 0), 0u) << err;
    }
}

TEST(Script, ParsesEveryAction) {
    const char* text = "# a comment\n\nkey Shift+Tab\r\ndown RCtrl\nup rctrl\ntype Hi!\n"
                       "move 3 4\nclick 5 6 right\nwait 7\nanswer yes\nshot a.png\nblur\nfocus\n"
                       "lose\nkey #1d\nkey Alt+X\nclose\n";
    std::vector<script_action> a;
    char err[160];
    ASSERT_EQ(input_script_parse(text, std::strlen(text), &a, err, sizeof err), 0) << err;
    ASSERT_EQ(a.size(), 15u);
    EXPECT_EQ(a[14].op, SCRIPT_CLOSE);
    // A chord is stored in the order its keys go down, Shift before Tab.
    EXPECT_EQ(a[0].keys, (std::vector<uint8_t>{0x2A, 0x0F}));
    EXPECT_EQ(a[0].line, 3);
    // The right Ctrl key is the left one's code 0x1D with 0x80 added.
    EXPECT_EQ(a[1].keys, (std::vector<uint8_t>{0x9D}));
    EXPECT_EQ(a[3].text, "Hi!");
    EXPECT_EQ(a[5].n, 1);
    EXPECT_EQ(a[7].n, HOST_ID_YES);
    // A key may also be given as # and its hex code; only at the start of a line does # open a
    // comment here.
    EXPECT_EQ(a[12].keys, (std::vector<uint8_t>{0x1D}));
    EXPECT_EQ(a[13].keys, (std::vector<uint8_t>{0x38, 0x2D}));
}

// "close" is the window manager's close button: a message, not a key.
TEST_F(Video, ScriptCloseIsACloseRequest) {
    ASSERT_EQ(init_mode_320_200(), 0);
    ASSERT_EQ(video_headless_script("close\n", nullptr, 0), 0);
    // Keys and messages left from setting the mode are emptied out first, so the message read
    // after the poll must come from the script.
    video_flush_keys();
    video_msg m;
    while (video_next_msg(&m)) {
    }
    video_pump();
    video_key k;
    EXPECT_FALSE(video_read_key(&k));
    ASSERT_EQ(video_next_msg(&m), 1);
    EXPECT_EQ(m.type, VIDEO_MSG_QUIT);

    // A program that takes close requests sees it, and SIGTERM, as a code
    // in its input queue instead of ending.
    PYX95_take_close_requests();
    flush_input_buffer();
    WindowProc(&m);
    EXPECT_EQ(get_input_buffer(), INPUT_KEY_CLOSE);
    // raise returns only after the handler has run, so the signal is already noted when the check
    // below looks for it.
    std::raise(SIGTERM);
    PYX95_check_close_signal();
    EXPECT_EQ(get_input_buffer(), INPUT_KEY_CLOSE);
    PYX95_check_close_signal(); // one signal, one request
    // -1 means the input buffer is empty.
    EXPECT_EQ(get_input_buffer(), -1);
}

TEST_F(Video, ScriptDrivesKeysMouseAndTheClock) {
    ASSERT_EQ(init_mode_320_200(), 0);
    // A signed number is refused even when it is zero, and one bad line rejects the whole script.
    ASSERT_EQ(video_headless_script("type aB\nclick 10 20\nwait 2\nmove 400 -0\n", nullptr, 0), -1);
    ASSERT_EQ(video_headless_script("type aB\nclick 10 20\nwait 2\nmove 400 5\n", nullptr, 0), 0);
    video_flush_keys();
    uint32_t t0 = host_time_ms();
    video_pump();
    video_key k;
    ASSERT_TRUE(video_read_key(&k));
    EXPECT_EQ(k.code, 0x1E);
    EXPECT_EQ(k.down, 1);
    ASSERT_TRUE(video_read_key(&k));
    EXPECT_EQ(k.down, 0);
    EXPECT_FALSE(video_read_key(&k)); // one character a poll
    video_pump();
    std::vector<int> codes;
    while (video_read_key(&k)) codes.push_back(k.code | (k.down << 8));
    // 0x100 marks a press. The capital needs Shift around it: Shift down, B down, B up, Shift up,
    // all within one poll.
    EXPECT_EQ(codes, (std::vector<int>{0x12A, 0x130, 0x030, 0x02A}));
    int dx, dy, buttons;
    // Reading the mouse clears the movement gathered so far, so the next reading holds the click's
    // movement alone.
    video_mouse_read(&dx, &dy, &buttons);
    video_pump(); // click: move and press
    video_mouse_read(&dx, &dy, &buttons);
    // The pointer starts in the middle of the 320 by 200 screen, at 160, 100, so going to 10, 20
    // is a step of -150, -80.
    EXPECT_EQ(dx, 10 - 160);
    EXPECT_EQ(dy, 20 - 100);
    EXPECT_EQ(buttons, 1);
    video_pump(); // release
    video_mouse_read(&dx, &dy, &buttons);
    EXPECT_EQ(buttons, 0);
    // These two polls are used up by "wait 2", and the move follows in the third.
    video_pump();
    video_pump();
    video_pump(); // move, clipped to the screen
    int x, y;
    video_mouse_position(&x, &y);
    EXPECT_EQ(x, 319);
    EXPECT_EQ(y, 5);
    // Seven polls were made: one for each letter, two for the click, two for the wait and one for
    // the move. The headless clock advances by a fixed tick per poll and by the time asked for in
    // a sleep, so exact values can be compared.
    EXPECT_EQ(host_time_ms() - t0, 7u * VIDEO_HEADLESS_TICK_MS);
    host_sleep_ms(250);
    EXPECT_EQ(host_time_ms() - t0, 7u * VIDEO_HEADLESS_TICK_MS + 250);
}

TEST_F(Video, ScriptShotAndLostSurface) {
    fs::path dir = temp_dir("scriptshot");
    ASSERT_EQ(init_mode_320_200(), 0);
    std::string text = "shot " + (dir / "a.png").string() + "\nlose\nwait 1\n";
    ASSERT_EQ(video_headless_script(text.c_str(), nullptr, 0), 0);
    // One poll runs both the shot and the loss, since it goes on until the wait. The shot comes
    // first and so still sees the surface.
    video_pump();
    EXPECT_TRUE(fs::exists(dir / "a.png"));
    video_surface s;
    // A lost surface cannot be locked until it is restored, and the caller has to do that itself
    // here, unlike with the blits.
    EXPECT_EQ(video_lock(&s), VIDEO_ELOST);
    EXPECT_EQ(video_restore(), 0);
    EXPECT_EQ(video_lock(&s), 0);
    video_unlock();
    fs::remove_all(dir);
}

TEST_F(Video, MessageBoxesAreAnsweredAndTranscribed) {
    fs::path dir = temp_dir("box");
    fs::path tr = dir / "transcript.txt";
    setenv("QV_TRANSCRIPT", tr.c_str(), 1);
    ASSERT_EQ(video_headless_script("answer no\nwait 1\nanswer yes\n", nullptr, 0), 0);
    // "answer no" does not fit an OK box, so the box passes with OK and the line stays for the
    // question after it.
    EXPECT_EQ(host_msgbox("Error", "Disk full", HOST_MB_OK | HOST_MB_ICONSTOP), HOST_ID_OK);
    video_pump(); // queues "answer no", then waits one poll
    EXPECT_EQ(host_msgbox("Quit", "Really \"quit\"?\nSure", HOST_MB_YESNO), HOST_ID_NO);
    video_pump(); // queues "answer yes"
    EXPECT_EQ(host_msgbox("Again", "Sure?", HOST_MB_YESNO), HOST_ID_YES);
    unsetenv("QV_TRANSCRIPT");
    // Quotes and newlines inside the texts are escaped, so each box stays on one line of the
    // transcript.
    EXPECT_EQ(qvtest::readWhole(tr), "box \"Error\" \"Disk full\" -> ok\n"
                                     "box \"Quit\" \"Really \\\"quit\\\"?\\nSure\" -> no\n"
                                     "box \"Again\" \"Sure?\" -> yes\n");
    fs::remove_all(dir);
}

TEST_F(Video, BoxAnswersFromTheLinesBeforeIt) {
    // Each row: a script, the boxes shown in turn (k: OK, y: yes/no), the
    // answers they get.
    struct Row {
        const char* script;
        const char* boxes;
        std::vector<int> answers;
    };
    fs::path dir = temp_dir("answers");
    std::string shot = "shot " + (dir / "box.png").string() + "\n";
    // An answer waits in the queue until a box has a fitting button. The 0 in the last row stands
    // for a question that finds none left.
    const Row rows[] = {
        {"", "kk", {HOST_ID_OK, HOST_ID_OK}},                         // used up: OK boxes pass
        {"answer ok\nanswer yes\n", "ky", {HOST_ID_OK, HOST_ID_YES}}, // "ok" taken
        {"answer yes\n", "ky", {HOST_ID_OK, HOST_ID_YES}},            // kept for the question
        {"wait 1\nanswer ok\n", "k", {HOST_ID_OK}}, // after a poll: not this box's
        {"shot X\nanswer ok\nanswer yes\n", "ky", {HOST_ID_OK, HOST_ID_YES}},
        {"shot X\nanswer no\n", "y", {HOST_ID_NO}},
        {"shot X\nwait 0\nanswer ok\nanswer ok\n", "kky", {HOST_ID_OK, HOST_ID_OK, 0}},
    };
    ASSERT_EQ(init_mode_320_200(), 0);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.script);
        std::string script = r.script;
        // The real path is known only at run time, so each row writes X for it. The 7 is the
        // length of "shot X" with its newline.
        for (size_t at; (at = script.find("shot X\n")) != std::string::npos;)
            script.replace(at, 7, shot);
        fs::remove(dir / "box.png");
        // The loop makes no poll, so the boxes themselves must run the script lines that come
        // before the next wait.
        ASSERT_EQ(video_headless_script(script.c_str(), nullptr, 0), 0);
        for (size_t i = 0; r.boxes[i]; i++) {
            if (r.answers[i] == 0) { // a question with no answer left stops the run
                // The box is opened in a child process, so its exit does not end this test.
                EXPECT_EXIT(host_msgbox("Q", "Go?", HOST_MB_YESNO), ::testing::ExitedWithCode(3),
                            "needs an answer line");
                continue;
            }
            int flags = r.boxes[i] == 'k' ? HOST_MB_OK | HOST_MB_ICONINFO : HOST_MB_YESNO;
            EXPECT_EQ(host_msgbox("B", "text", flags), r.answers[i]) << i;
        }
        // The shot before the answer was taken when the box opened.
        EXPECT_EQ(fs::exists(dir / "box.png"), std::string(r.script).find("shot") == 0);
    }
    fs::remove_all(dir);
}

TEST_F(Video, KeyPressesQueuedAtABoxAreDropped) {
    // Enter and Esc in one poll: the program reads Enter, which opens a box;
    // the Esc press waiting behind it must not act once the box is closed.
    ASSERT_EQ(video_headless_script("key Enter+Esc\n", nullptr, 0), 0);
    video_pump();
    video_key k;
    ASSERT_EQ(video_read_key(&k), 1);
    EXPECT_EQ(k.code, 0x1C);
    EXPECT_EQ(k.down, 1);
    host_msgbox("Q", "Done.", HOST_MB_OK);
    std::vector<std::pair<int, int>> rest;
    while (video_read_key(&k)) rest.emplace_back(k.code, k.down);
    // The releases are kept so that neither key seems to stay held.
    EXPECT_EQ(rest, (std::vector<std::pair<int, int>>{{0x01, 0}, {0x1C, 0}})); // releases only
}

TEST_F(Video, TitlesAndBoxesReachTheHostAsUtf8) {
    fs::path dir = temp_dir("utf8");
    fs::path tr = dir / "transcript.txt";
    setenv("QV_TRANSCRIPT", tr.c_str(), 1);
    ASSERT_EQ(video_headless_script("answer yes\n", nullptr, 0), 0);
    // The first box gets its texts in code page 1252 and the second in UTF-8. The same title must
    // come out as the same bytes in both transcript lines.
    EXPECT_EQ(host_msgbox("D\xE9mo", "\x93Installer?\x94", HOST_MB_YESNO), HOST_ID_YES);
    EXPECT_EQ(host_msgbox("D\xC3\xA9mo", "d\xC3\xA9j\xC3\xA0", HOST_MB_OK), HOST_ID_OK);
    unsetenv("QV_TRANSCRIPT");
    EXPECT_EQ(qvtest::readWhole(tr),
              "box \"D\xC3\xA9mo\" \"\xE2\x80\x9CInstaller?\xE2\x80\x9D\" -> yes\n"
              "box \"D\xC3\xA9mo\" \"d\xC3\xA9j\xC3\xA0\" -> ok\n");
    fs::remove_all(dir);
}

TEST_F(Video, QuestionWithoutAnswerStopsTheRun) {
    // The script has lines left but no answer among them, and a question is not given a default:
    // the run stops with status 3.
    ASSERT_EQ(video_headless_script("wait 1\n", nullptr, 0), 0);
    EXPECT_EXIT(host_msgbox("Q", "Go?", HOST_MB_YESNO), ::testing::ExitedWithCode(3),
                "needs an answer line");
    // There is an answer here, but OK and Cancel are the only buttons, so "yes" is reported as a
    // mistake in the script.
    ASSERT_EQ(video_headless_script("answer yes\n", nullptr, 0), 0);
    EXPECT_EXIT(host_msgbox("Q", "Go?", HOST_MB_OKCANCEL), ::testing::ExitedWithCode(3),
                "fits no button");
}

TEST_F(Video, UsedUpScriptStopsAfterTheBound) {
    ASSERT_EQ(video_headless_script("key A\n", nullptr, 0), 0);
    // The loop makes 1000 polls, far past this limit, so a program that keeps polling after its
    // script is used up gets stopped.
    video_headless_set_limit(50);
    EXPECT_EXIT(
        {
            for (int i = 0; i < 1000; i++) video_pump();
        },
        ::testing::ExitedWithCode(3), "used up");
    // The limit was set in the parent process and SetUp does not touch it, so it is raised again
    // for the tests that follow.
    video_headless_set_limit(20000);
}

TEST(Locks, NamedLockIsExclusiveUntilReleased) {
    fs::path dir = temp_dir("locks");
    setenv("QV_ROOT", dir.c_str(), 1);
    int a = host_lock_named("PYX95MUTEX");
    ASSERT_GE(a, 0);
    // The lock is refused even to the process that holds it, with a code of its own that tells
    // "already taken" from a failure.
    EXPECT_EQ(host_lock_named("PYX95MUTEX"), VIDEO_EEXIST);
    // A name with slashes, dots, spaces and a colon must still give a usable lock.
    int odd = host_lock_named("../../etc/My Game: Title");
    EXPECT_GE(odd, 0);
    host_unlock_named(a);
    // The same name can be taken again once it has been released.
    int b = host_lock_named("PYX95MUTEX");
    EXPECT_GE(b, 0);
    host_unlock_named(b);
    host_unlock_named(odd);
    EXPECT_EQ(host_lock_named(""), VIDEO_EFAIL);
    unsetenv("QV_ROOT");
    fs::remove_all(dir);
}

// Builds the smallest useful sound: a 44-byte header and 8 bytes of samples. The test below
// patches it by offset, so the layout must stay: byte 8 starts "WAVE" and bytes 40 to 43 hold the
// data size.
std::vector<uint8_t> tiny_wav() {
    std::vector<uint8_t> w;
    auto s = [&](const char* t) { w.insert(w.end(), t, t + 4); };
    auto u32 = [&](uint32_t v) {
        // Numbers go in low byte first, as the format demands, whatever the byte order of the
        // machine.
        for (int i = 0; i < 4; i++) w.push_back(uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        w.push_back(uint8_t(v));
        w.push_back(uint8_t(v >> 8));
    };
    s("RIFF");
    // The size counts what follows these first 8 bytes: 36 more bytes of header and 8 of samples.
    u32(36 + 8);
    s("WAVE");
    s("fmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    // Bytes per second: 8000 samples of one channel at 2 bytes each.
    u32(16000);
    u16(2);
    u16(16);
    s("data");
    u32(8);
    for (int i = 0; i < 4; i++) u16(uint16_t(i * 1000));
    return w;
}

TEST_F(Video, SoundFromMemory) {
    fs::path dir = temp_dir("sound");
    fs::path tr = dir / "t.txt";
    setenv("QV_TRANSCRIPT", tr.c_str(), 1);
    auto wav = tiny_wav();
    EXPECT_EQ(sound_play(wav.data(), wav.size()), 0);
    wav[8] = 'X'; // not WAVE any more
    EXPECT_EQ(sound_play(wav.data(), wav.size()), -1);
    // Three bytes cannot even hold the first tag, so the length has to be checked before the
    // header is read.
    EXPECT_EQ(sound_play(wav.data(), 3), -1);
    // A data chunk claiming 4 GB plays the 8 bytes it has, without taking 4 GB.
    wav[8] = 'W';
    // The data size becomes 0xFFFFFFFF while the buffer stays at 52 bytes, so the length played
    // must come from what is there.
    wav[40] = wav[41] = wav[42] = wav[43] = 0xFF;
    EXPECT_EQ(sound_play(wav.data(), wav.size()), 0);
    unsetenv("QV_TRANSCRIPT");
    // Two lines for four calls: a sound that is refused leaves nothing in the transcript.
    EXPECT_EQ(qvtest::readWhole(tr), "sound 8000 Hz 1 channels 16 bits 8 bytes\n"
                                     "sound 8000 Hz 1 channels 16 bits 8 bytes\n");
    fs::remove_all(dir);
}

} // namespace
