// The sdl backend opened under SDL's dummy video driver: modes, locks,
// palette, input polling and the window library's mode set on top of it.
#include "lib/host/video.h"
#include "lib/pyx/svga.h"
#include "lib/pyx/winmain.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// This runs during static initialisation, before main, so the environment is in place before a
// test first opens the backend.
const int g_env = [] {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    unsetenv("DISPLAY"); // no real box may open and wait for an answer
    unsetenv("WAYLAND_DISPLAY");
    setenv("QV_VIDEO", "sdl", 1);
    setenv("QV_WINDOWED", "1", 1);
    return 0;
}();

TEST(VideoSdl, OpensDrawsAndPolls) {
    (void)g_env;
    ASSERT_STREQ(video_backend_name(), "sdl");
    ASSERT_EQ(init_mode_640_480(), 0);
    video_mode_info m;
    ASSERT_EQ(video_get_mode(&m), 0);
    EXPECT_EQ(m.width, 640);
    EXPECT_EQ(m.bpp, 8);
    // The levels are chosen below 64 and below 100, so the check can pack them into one decimal
    // number: 10 * 10000 + 20 * 100 + 30 is 102030.
    PYX95_SetPaletteEntry(3, 10, 20, 30);
    int r, g, b;
    ASSERT_EQ(PYX95_GetPaletteEntry(3, &r, &g, &b), 0);
    EXPECT_EQ(r * 10000 + g * 100 + b, 102030);
    unsigned char px[4] = {3, 3, 3, 3};
    scr_blit(px, 2, 2, 0, 0, 2, 2, 100, 100);
    video_surface s;
    ASSERT_EQ(video_lock(&s), 0);
    // The 2 by 2 blit covers columns and rows 100 to 101, and this reads its top right pixel
    // through the backend's own lock.
    EXPECT_EQ(s.pixels[100 * s.pitch + 101], 3);
    video_unlock();
    for (int i = 0; i < 3; i++) video_pump();
    video_key k;
    EXPECT_EQ(video_read_key(&k), 0);
    int dx, dy, buttons;
    EXPECT_EQ(video_mouse_read(&dx, &dy, &buttons), 0);
    // The new position must be visible at once, with no poll in between.
    video_mouse_warp(10, 20);
    int x, y;
    video_mouse_position(&x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    uint32_t t0 = host_time_ms();
    host_sleep_ms(5);
    // The difference is unsigned, so it stays right even if the millisecond counter wraps between
    // the two readings.
    EXPECT_GE(host_time_ms() - t0, 5u);
    // The launcher's 32-bit window.
    reset_mode();
    ASSERT_EQ(video_set_mode(320, 240, 32), 0);
    ASSERT_EQ(video_lock(&s), 0);
    // The size is taken from the pitch, not from 320 * 4, so that padding at the row ends is
    // covered too.
    std::memset(s.pixels, 0x80, size_t(s.pitch) * 240);
    video_unlock();
    video_pump();
    video_reset_mode();
    EXPECT_EQ(video_headless_screen(&s), -1);
}

// The dialog window of this test (the dummy driver numbers windows from 1).
SDL_Window* dialog_window() {
    // Ids are tried upwards and the first live window wins, so a test must have just its own
    // window open. The result is null if no id from 1 to 63 fits.
    for (Uint32 id = 1; id < 64; id++)
        if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
    return nullptr;
}

TEST(VideoSdl, TitleAndBoxTextsAreUtf8AndAnUnshownBoxFallsBackToTheTerminal) {
    ASSERT_EQ(video_set_mode(320, 240, 32), 0);
    video_set_title("D\xE9mo");
    SDL_Window* w = dialog_window();
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(w), "D\xC3\xA9mo");
    // The dummy driver has no message boxes: the terminal, and the answer
    // that changes nothing, at once.
    ::testing::internal::CaptureStderr();
    // The text is split after \x93 because the D of DirectX is a hex digit and would be taken into
    // the escape.
    EXPECT_EQ(host_msgbox("D\xE9mo",
                          "Installer \x93"
                          "DirectX\x94?",
                          HOST_MB_YESNO),
              HOST_ID_NO);
    std::string err = ::testing::internal::GetCapturedStderr();
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. It returns 0 on a match.
    EXPECT_EQ(err.rfind("D\xC3\xA9mo: Installer \xE2\x80\x9C"
                        "DirectX\xE2\x80\x9D?\n",
                        0),
              0u)
        << err;
    EXPECT_NE(err.find("the answer is No"), std::string::npos) << err;
    video_reset_mode();
}

TEST(VideoSdl, InputThatReachedTheWindowDuringABoxIsDropped) {
    ASSERT_EQ(video_set_mode(320, 240, 32), 0);
    SDL_Window* w = dialog_window();
    ASSERT_NE(w, nullptr);
    video_pump();
    // Events that came with opening the window are cleared first, so that the list read at the end
    // holds just what this test pushes.
    video_flush_keys();
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    // The events are put into SDL's queue by hand and carry the window's id, as real input for
    // that window would.
    e.key.windowID = SDL_GetWindowID(w);
    e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    e.key.state = SDL_PRESSED;
    SDL_PushEvent(&e);
    SDL_Event up = e;
    up.type = SDL_KEYUP;
    up.key.state = SDL_RELEASED;
    SDL_PushEvent(&up);
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.windowID = e.key.windowID;
    click.button.button = SDL_BUTTON_LEFT;
    click.button.state = SDL_PRESSED;
    click.button.x = 10, click.button.y = 10;
    SDL_PushEvent(&click);
    ::testing::internal::CaptureStderr();
    // Esc and the click are already waiting when the box opens, and no poll has fetched them yet.
    host_msgbox("Q", "Quit?", HOST_MB_YESNO);
    ::testing::internal::GetCapturedStderr();
    video_pump();
    video_key k;
    std::vector<std::pair<int, int>> keys;
    while (video_read_key(&k)) keys.emplace_back(k.code, k.down);
    // The release has to survive, or a key that went down before the box would look held for good.
    // The press and the click are dropped, because they would act on the program after the box is
    // closed.
    EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{0x01, 0}})); // the release only
    // buttons starts at -1, so the 0 expected below must have been written by the read.
    int dx, dy, buttons = -1;
    video_mouse_read(&dx, &dy, &buttons);
    EXPECT_EQ(buttons, 0);
    video_reset_mode();
}

TEST(VideoSdl, NoDisplayNamesTheHeadlessBackend) {
    // SDL looks at the driver name when its video part starts, and this name matches no driver, so
    // the mode set fails. The error text must then point the user to the headless setting.
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(init_mode_640_480(), -1);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("QV_VIDEO=headless"), std::string::npos) << err;
    // The environment is shared by the whole process, so later tests need the dummy driver back.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
}

} // namespace
