// The sdl backend opened under SDL's dummy video driver: modes, locks,
// palette, input polling and the window library's mode set on top of it.
#include "lib/host/video.h"
#include "lib/pyx/svga.h"
#include "lib/pyx/winmain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const int g_env = [] {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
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
    PYX95_SetPaletteEntry(3, 10, 20, 30);
    int r, g, b;
    ASSERT_EQ(PYX95_GetPaletteEntry(3, &r, &g, &b), 0);
    EXPECT_EQ(r * 10000 + g * 100 + b, 102030);
    unsigned char px[4] = {3, 3, 3, 3};
    scr_blit(px, 2, 2, 0, 0, 2, 2, 100, 100);
    video_surface s;
    ASSERT_EQ(video_lock(&s), 0);
    EXPECT_EQ(s.pixels[100 * s.pitch + 101], 3);
    video_unlock();
    for (int i = 0; i < 3; i++) video_pump();
    video_key k;
    EXPECT_EQ(video_read_key(&k), 0);
    int dx, dy, buttons;
    EXPECT_EQ(video_mouse_read(&dx, &dy, &buttons), 0);
    video_mouse_warp(10, 20);
    int x, y;
    video_mouse_position(&x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    uint32_t t0 = host_time_ms();
    host_sleep_ms(5);
    EXPECT_GE(host_time_ms() - t0, 5u);
    // The launcher's 32-bit window.
    reset_mode();
    ASSERT_EQ(video_set_mode(320, 240, 32), 0);
    ASSERT_EQ(video_lock(&s), 0);
    std::memset(s.pixels, 0x80, size_t(s.pitch) * 240);
    video_unlock();
    video_pump();
    video_reset_mode();
    EXPECT_EQ(video_headless_screen(&s), -1);
}

TEST(VideoSdl, NoDisplayNamesTheHeadlessBackend) {
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(init_mode_640_480(), -1);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("QV_VIDEO=headless"), std::string::npos) << err;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
}

} // namespace
