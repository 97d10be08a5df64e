// The mouse: button events with hold repeat, the codes a click gives
// get_input, position and clipping, hot spot, sensitivity, hiding, idle
// time, animation, raw state, recording and playback.
#include "tests/pyx/wm_fixture.h"

namespace {

using namespace wmtest;

// Runs each test with the cursor shown, since a hidden one takes in no movement or buttons.
// TearDown clears the hooks because a test may leave its own installed.
class Mouse : public WmTest {
protected:
    void SetUp() override {
        WmTest::SetUp();
        mouse_show();
    }
    void TearDown() override {
        PYX_hook_vcr_record_mouse = nullptr;
        PYX_hook_vcr_playback = nullptr;
        PYX_hook_vcr_stop = nullptr;
        mouse_set_sensitivity(1.0); // the mouse keeps it from one start to the next
        WmTest::TearDown();
    }
};

struct HoldCase {
    int buttons, press, held, release;
};

TEST_F(Mouse, HeldForASecondPressesOnceRepeatsAndReleasesOnce) {
    // Each get_input is one tick of 10 ms on the headless clock.
    for (HoldCase c : {HoldCase{1, MOUSE_LEFT_PRESS, MOUSE_LEFT_HELD, MOUSE_LEFT_RELEASE},
                       HoldCase{2, MOUSE_RIGHT_PRESS, MOUSE_RIGHT_HELD, MOUSE_RIGHT_RELEASE}}) {
        SCOPED_TRACE(c.buttons);
        MouseFeed feed;
        for (int i = 0; i < 100; i++) feed.push(0, 0, c.buttons); // 1000 ms
        feed.push(0, 0, 0);
        feed.push(0, 0, 0);
        std::vector<int> repeats;
        int presses = 0, releases = 0, held = 0, codes = 0;
        uint32_t start = 0;
        for (int tick = 0; tick < 102; tick++) {
            int code = get_input();
            int b = mouse_get_buttons();
            if (tick == 0) start = get_time();
            if (code == -2) codes++;
            // Tick 0 is the real press; a press flag on a later tick is a repeat, stored as
            // milliseconds since the first. The comma with 0 only makes both branches an int.
            if (b & c.press)
                (tick == 0 ? presses++ : (repeats.push_back(int(get_time() - start)), 0));
            if (b & c.held) held++;
            if (b & c.release) releases++;
            EXPECT_EQ(b & ~(c.press | c.held | c.release), 0);
        }
        EXPECT_EQ(presses, 1);
        // On 10 ms ticks the first time past 250 is 260, and the count starts again there. A
        // fourth repeat would be due at 1040 ms, but the button is let go at 1000.
        EXPECT_EQ(repeats, (std::vector<int>{260, 520, 780})); // after more than 250 ms each
        EXPECT_EQ(held, 99);
        EXPECT_EQ(releases, 1);
        EXPECT_EQ(codes, 1 + 3 + 1); // every press, repeat and release reaches the caller
        EXPECT_EQ(mouse_get_buttons(), 0);
    }
}

TEST_F(Mouse, AClickOutsideAnyButtonIsMinusTwoOnPressAndRelease) {
    script("click 10 10\nwait 1\n");
    EXPECT_EQ(get_input(), -2);
    int x, y;
    get_input_position(&x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 10);
    EXPECT_EQ(get_input(), -2);
    EXPECT_EQ(get_input(), -1);
}

TEST_F(Mouse, PositionStaysOnTheScreenAndFollowsThePointer) {
    script("move 0 100\nmove 639 479\n");
    get_input();
    int x, y;
    mouse_get_position(&x, &y);
    EXPECT_EQ(x, 0);
    rect r;
    mouse_get_rect(&r);
    EXPECT_EQ(r.ulx, -1);             // the image's first column is off the screen
    // The part cut off at the edge must be forgotten. The next scripted move adds 639 to x, which
    // reaches 639 from 0 but would reach only 139 from a stored -500.
    mouse_simulate_input(-500, 0, 0); // far past the edge
    mouse_get_position(&x, &y);
    EXPECT_EQ(x, 0);
    get_input();
    mouse_get_position(&x, &y);
    EXPECT_EQ(x, 639);
    EXPECT_EQ(y, 479);
    mouse_set_position(700, -5);
    mouse_get_position(&x, &y);
    EXPECT_EQ(x, 639);
    EXPECT_EQ(y, 0);
    // The borders count as inside: the pointer is at (639, 0), on the right and top edges of the
    // first rectangle. The second starts at y 1 and misses it.
    EXPECT_EQ(mouse_click_in(600, 0, 639, 10), 1);
    EXPECT_EQ(mouse_click_in(0, 1, 639, 10), 0);
}

TEST_F(Mouse, HotSpotMovesTheImageNotThePointer) {
    int x0, y0, x1, y1;
    mouse_get_position(&x0, &y0);
    rect before, after;
    mouse_get_rect(&before);
    mouse_set_hotspot(4, 4);
    mouse_get_position(&x1, &y1);
    mouse_get_rect(&after);
    EXPECT_EQ(x1, x0);
    EXPECT_EQ(y1, y0);
    // The hot spot was at (1, 1), so moving it to (4, 4) shifts the image 3 pixels up and left
    // while the pointer stays.
    EXPECT_EQ(after.ulx, before.ulx - 3);
    EXPECT_EQ(after.uly, before.uly - 3);
    EXPECT_EQ(first_difference(screen(), reference(0, false)), "");
}

TEST_F(Mouse, SensitivityScalesAndTruncates) {
    mouse_set_sensitivity(2.0);
    // Neither value is taken: had 2.0 been stored, it would still be there after a refused 0.0.
    mouse_set_sensitivity(0.0);
    EXPECT_EQ(mouse_get_sensitivity(), 1.0);
    mouse_set_sensitivity(0.5);
    EXPECT_EQ(mouse_get_sensitivity(), 0.5);
    int x0, y0, x, y;
    mouse_get_position(&x0, &y0);
    script("move 321 240\nmove 330 240\n"); // steps of 1, then 9
    get_input();
    mouse_get_position(&x, &y);
    EXPECT_EQ(x, x0); // half of 1 is 0
    get_input();
    mouse_get_position(&x, &y);
    // 9 * 0.5 = 4.5 is cut to 4. The half lost in the first step is not carried over, or the total
    // would be 5.
    EXPECT_EQ(x, x0 + 4);
}

TEST_F(Mouse, HiddenCursorStillOverlapsButReadsNothing) {
    int a = win_add(300, 200, 100, 100, 40, 0);
    win_draw(a);
    EXPECT_EQ(first_difference(screen(), reference(0, false)), "");
    mouse_hide();
    mouse_hide();                                                   // hiding twice changes nothing
    EXPECT_EQ(first_difference(screen(), reference(0, false)), ""); // the window is whole again
    EXPECT_EQ(mouse_in(315, 235, 330, 250), 1);
    int x0, y0, x, y;
    mouse_get_position(&x0, &y0);
    script("move 100 100\nclick 100 100\n");
    // This poll uses up the scripted move while the cursor is hidden, so the position stays put.
    // The distance is not lost: it arrives with the press after mouse_show.
    get_input();
    mouse_get_position(&x, &y);
    EXPECT_EQ(x, x0);
    EXPECT_EQ(mouse_get_buttons(), 0);
    mouse_show();
    mouse_show(); // showing again just redraws it
    EXPECT_EQ(first_difference(screen(), reference(0, false)), "");
    get_input(); // the click's press, with the movement made meanwhile
    mouse_get_position(&x, &y);
    EXPECT_EQ(x, 100);
    get_input(); // and its release
    EXPECT_EQ(mouse_get_buttons(), MOUSE_LEFT_RELEASE);
}

TEST_F(Mouse, IdleTime) {
    MouseFeed feed;
    feed.push(0, 0, 0);
    get_input();
    uint32_t t0 = get_time();
    for (int i = 0; i < 10; i++) {
        feed.push(0, 0, 0);
        get_input();
    }
    // Idle time runs from the first still reading, here at t0, so ten more readings of 10 ms give
    // 100 ms.
    EXPECT_EQ(mouse_elapsed_time(), get_time() - t0);
    feed.push(3, 0, 0);
    get_input();
    EXPECT_EQ(mouse_elapsed_time(), 0u); // moving ends the idle time
    feed.push(0, 0, 0);
    get_input();
    feed.push(0, 0, 0);
    get_input();
    EXPECT_GT(mouse_elapsed_time(), 0u);
    mouse_reset_elapsed_time();
    EXPECT_EQ(mouse_elapsed_time(), 0u);
    // The first still reading starts the clock and the second gets it above 0, so the 0 after
    // mouse_hide comes from hiding and not from the reset before.
    feed.push(0, 0, 0);
    get_input();
    feed.push(0, 0, 0);
    get_input();
    mouse_hide();
    EXPECT_EQ(mouse_elapsed_time(), 0u);
}

TEST_F(Mouse, AnimationStepsThroughItsFrames) {
    // The mouse hands back pointers into this strip, which the test turns into frame numbers, so
    // the array must stay in place while the animation runs.
    static unsigned char frames[3][4 * 4];
    for (int f = 0; f < 3; f++)
        for (int i = 0; i < 16; i++) frames[f][i] = uint8_t(i % 5 ? 200 + f : 0);
    ASSERT_EQ(mouse_set_anim_frames(&frames[0][0], 3, 1, 4, 4, 0, 0, 0, 50), 0);
    unsigned char* strip;
    int count, ms;
    ASSERT_EQ(mouse_get_anim(&strip, &count, nullptr, nullptr, nullptr, nullptr, nullptr, &ms), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(ms, 50);
    std::vector<int> seen;
    for (int tick = 0; tick < 16; tick++) {
        get_input();
        unsigned char* img;
        mouse_get_shape(&img, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        int f = int((img - &frames[0][0]) / 16);
        if (seen.empty() || seen.back() != f) seen.push_back(f);
        ASSERT_EQ(first_difference(screen(), reference(0, false)), "");
    }
    // It starts at frame 1 as asked, goes on to 2 and wraps to 0. Sixteen ticks of 10 ms leave
    // room for three changes at 50 ms or a little more.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1}));
    EXPECT_EQ(mouse_set_shape(nullptr, 0, 0, 0, 0, 0, 0), 0); // stops it
    EXPECT_EQ(
        mouse_get_anim(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(mouse_set_anim_frames(&frames[0][0], 3, 3, 4, 4, 0, 0, 0, 50), -1);
}

TEST_F(Mouse, RawStateAddsUpUnclipped) {
    int x0, y0, b;
    mouse_get_raw_state(&x0, &y0, &b);
    script("move 0 240\nmove 0 240\n");
    video_pump();
    int x, y;
    mouse_get_raw_state(&x, &y, &b);
    // The script's pointer starts at x 320: the first move adds -320 and the second, to the same
    // place, adds 0.
    EXPECT_EQ(x, x0 - 320);
    EXPECT_EQ(b, 0);
}

TEST_F(Mouse, RecordingAndPlayback) {
    static std::vector<std::array<int, 3>> recorded;
    recorded.clear();
    PYX_hook_vcr_record_mouse = [](int dx, int dy, int b) { recorded.push_back({dx, dy, b}); };
    script("move 330 240\nwait 2\nclick 330 240\n");
    for (int i = 0; i < 5; i++) get_input();
    // From x 320 the move gives 10, then come press and release. The two waiting ticks are polled
    // but not recorded.
    EXPECT_EQ(recorded, (std::vector<std::array<int, 3>>{{10, 0, 0}, {0, 0, 1}, {0, 0, 0}}));

    // Playing back with termination on a button: the real press stops it.
    static int stopped = -1;
    PYX_hook_vcr_playback = [] { return 4; };
    PYX_hook_vcr_stop = [](int why) { stopped = why; };
    script("wait 1\nclick 330 240\n");
    get_input();
    EXPECT_EQ(stopped, -1);
    // The poll before only ran the wait, so nothing had stopped; this one reads the press, and the
    // stop hook is called with 2.
    get_input();
    EXPECT_EQ(stopped, 2);
}

} // namespace
