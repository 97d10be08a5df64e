// Buttons on the headless screen, driven by input scripts: the state machine
// for each kind of button (press, hold, drag off, come back, release), the
// images drawn at every step, callbacks and passed codes, right buttons,
// groups, masks and overlaps, disabling, text buttons, sounds, and the
// pause box's "Done" button.
#include "lib/host/input_script.h"
#include "lib/pyx/button.h"
#include "lib/pyx/grbuf.h"
#include "lib/pyx/memory.h"
#include "tests/pyx/wm_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace wmtest;

// The button's images are flat colours, so one pixel tells which is shown.
enum { UP = 40, DOWN, HOVER, DIS_UP, DIS_DOWN, DIS_HOVER };
constexpr int BW = 40, BH = 20;

std::vector<std::string> events;

template <int K> void record(int id, int code) {
    static const char* const names[] = {"enter", "exit", "down",        "up",
                                        "rdown", "rup",  "press-sound", "release-sound"};
    events.push_back(std::string(names[K]) + " " + std::to_string(id) + " " + std::to_string(code));
}

class Buttons : public WmTest {
protected:
    int win = -1;
    std::vector<uint8_t> images[6];

    void SetUp() override {
        WmTest::SetUp();
        events.clear();
        for (int i = 0; i < 6; i++) images[i].assign(size_t(BW) * BH, uint8_t(UP + i));
        win = win_add(100, 100, 200, 100, 5, 0);
        win_draw(win);
        mouse_set_shape(test_cursor(), 7, 9, 7, 1, 1, 0);
        mouse_show();
    }

    // Lets go of both mouse buttons on the headless display, which outlives
    // the test, so that no test starts with a button held.
    void TearDown() override {
        script("release 320 300\nrelease 320 300 right\n");
        get_input();
        get_input();
        WmTest::TearDown();
    }

    unsigned char* img(int which) { return images[which - UP].data(); }

    // A button of the flat images at (10, 10) in the window: screen 110..149,
    // 110..129. Codes: enter 1, exit 2, down 3, up 4.
    int add(int flags, int x = 10, int y = 10, bool hover = true) {
        int id = win_register_button(win, x, y, BW, BH, 1, 2, 3, 4, img(UP), img(DOWN),
                                     hover ? img(HOVER) : nullptr, flags);
        win_register_button_disable(id, img(DIS_UP), img(DIS_DOWN), img(DIS_HOVER));
        win_draw(win);
        return id;
    }

    // The colour the screen shows at a corner of the button the cursor never covers.
    static int shown(int x = 111, int y = 111) { return pixel(x, y); }
};

// One line of a script, the code get_input returns for its poll and the
// image shown afterwards.
struct Step {
    const char* action;
    int code;
    int image;
};

struct Kind {
    const char* name;
    int flags;
    std::vector<Step> steps;
};

constexpr const char* ON = "move 140 125";
constexpr const char* OFF = "move 250 180"; // inside the window, off the button
constexpr const char* PRESS = "press 140 125";
constexpr const char* RELEASE = "release 140 125";

TEST_F(Buttons, EachKindThroughPressDragOffComeBackAndRelease) {
    const Kind kinds[] = {
        {"plain",
         0,
         {{ON, 1, HOVER},
          {PRESS, 3, DOWN},
          {OFF, 2, UP}, // dragged off while held: exit, resting image
          {ON, 1, UP},  // back on, still held: enter, resting image
          {RELEASE, 4, HOVER},
          {OFF, 2, UP},
          {"press 250 180", -2, UP}, // a press beside the button
          {ON, -1, UP},              // moved onto it while held: nothing
          {RELEASE, -2, UP},         // released on it: not its press, no code
          {"move 141 125", 1, HOVER}}},
        {"two-state, switched on release",
         BUTTON_TOGGLE,
         {{ON, 1, HOVER},
          {PRESS, -2, DOWN},
          {RELEASE, 3, HOVER},
          {OFF, 2, DOWN}, // on: its resting image is the down image
          {ON, 1, HOVER},
          {PRESS, -2, DOWN},
          {OFF, 2, DOWN}, // dragged off and released off: no change
          {"release 250 180", -2, DOWN},
          {ON, 1, HOVER},
          {PRESS, -2, DOWN},
          {RELEASE, 4, HOVER},
          {OFF, 2, UP}}},
        {"two-state, switched on press",
         BUTTON_TOGGLE | BUTTON_TOGGLE_ON_PRESS,
         {{ON, 1, HOVER},
          {PRESS, 3, DOWN},
          {RELEASE, -2, HOVER},
          {OFF, 2, DOWN},
          {ON, 1, HOVER},
          {PRESS, 4, DOWN},
          {RELEASE, -2, HOVER},
          {OFF, 2, UP}}},
        {"two-state that stays on",
         BUTTON_TOGGLE | BUTTON_STAYS_ON,
         {{ON, 1, HOVER},
          {PRESS, -2, DOWN},
          {RELEASE, 3, HOVER},
          {"move 141 125", -1, HOVER}, // moving over it changes nothing
          {PRESS, -2, DOWN},
          {RELEASE, -2, HOVER}, // the mouse cannot turn it off
          {OFF, 2, DOWN}}},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        int id = add(k.flags);
        std::string text;
        for (const Step& s : k.steps) text += std::string(s.action) + "\n";
        script((text + "move 320 300\n").c_str());
        for (size_t i = 0; i < k.steps.size(); i++) {
            SCOPED_TRACE(k.steps[i].action + std::string(" (step ") + std::to_string(i) + ")");
            EXPECT_EQ(get_input(), k.steps[i].code);
            EXPECT_EQ(shown(), k.steps[i].image);
        }
        get_input(); // off the window
        EXPECT_EQ(win_delete_button(id), 0);
    }
}

TEST_F(Buttons, HeldPlainButtonRepeatsItsDownCode) {
    add(0);
    script("move 140 125\npress 140 125\nwait 60\nrelease 140 125\n");
    EXPECT_EQ(get_input(), 1);
    EXPECT_EQ(get_input(), 3);
    std::vector<int> polls_to_repeat;
    int n = 0;
    for (int i = 0; i < 60; i++) {
        n++;
        if (get_input() == 3) {
            polls_to_repeat.push_back(n);
            n = 0;
        }
    }
    // A held button presses again every 250 ms: 26 polls of 10 ms each, the
    // first moment more than 250 ms have passed.
    EXPECT_EQ(polls_to_repeat, (std::vector<int>{26, 26}));
    EXPECT_EQ(get_input(), 4);
}

TEST_F(Buttons, APressReachesItsCallbackInOneTick) {
    int id = add(0);
    win_register_button_func(id, nullptr, nullptr, record<2>, record<3>);
    script("move 140 125\npress 140 125\nrelease 140 125\n");
    EXPECT_EQ(get_input(), 1); // the enter code: the mouse is over the button
    int ticks = 0;
    while (events.empty() && ticks < 10) {
        get_input();
        ticks++;
    }
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"down " + std::to_string(id) + " 3"}));
}

TEST_F(Buttons, CallbacksConsumeTheirCodesUnlessPassed) {
    for (int flags : {0, BUTTON_PASS_CODE}) {
        SCOPED_TRACE(flags);
        events.clear();
        int id = add(flags);
        win_register_button_func(id, record<0>, record<1>, record<2>, record<3>);
        script("move 140 125\npress 140 125\nrelease 140 125\nmove 320 300\n");
        std::vector<int> codes;
        for (int i = 0; i < 4; i++) codes.push_back(get_input());
        std::string n = std::to_string(id);
        EXPECT_EQ(events, (std::vector<std::string>{"enter " + n + " 1", "down " + n + " 3",
                                                    "up " + n + " 4", "exit " + n + " 2"}));
        if (flags)
            EXPECT_EQ(codes, (std::vector<int>{1, 3, 4, 2}));
        else
            EXPECT_EQ(codes, (std::vector<int>{-1, -2, -2, -1}));
        win_delete_button(id);
    }
}

TEST_F(Buttons, RightPressesNeedARegisteredRightSide) {
    int id = add(0);
    script("move 140 125\npress 140 125 right\nrelease 140 125 right\n");
    EXPECT_EQ(get_input(), 1);
    EXPECT_EQ(get_input(), -2); // ignored by the button
    EXPECT_EQ(shown(), HOVER);
    EXPECT_EQ(get_input(), -2);
    win_register_right_button(id, 7, 8, nullptr, record<5>);
    script("press 140 125 right\nrelease 140 125 right\n");
    EXPECT_EQ(get_input(), 7);
    EXPECT_EQ(shown(), DOWN);
    EXPECT_EQ(get_input(), -2); // consumed by the right-release callback
    EXPECT_EQ(events, (std::vector<std::string>{"rup " + std::to_string(id) + " 8"}));
    win_register_right_button(id, -1, -1, nullptr, nullptr);
    EXPECT_EQ(PYX_find_button(id, nullptr)->flags & BUTTON_RIGHT, 0);
}

TEST_F(Buttons, ARightPressOffTheButtonsDragsADraggableWindow) {
    int drag = win_add(400, 300, 100, 60, 6, WINDOW_DRAGGABLE);
    int id = win_register_button(drag, 10, 10, BW, BH, 1, 2, 3, 4, img(UP), img(DOWN), nullptr, 0);
    win_draw(drag);
    ASSERT_NE(id, -1);
    // A right press on a button without a right side falls through to the window.
    // The drag takes one tick before it follows the mouse.
    script("move 420 320\npress 420 320 right\nwait 1\nmove 440 340\nwait 1\n"
           "release 440 340 right\n");
    EXPECT_EQ(get_input(), 1);
    get_input(); // the whole drag runs inside this poll
    rect r;
    win_get_rect(drag, &r);
    EXPECT_EQ(r.ulx, 420);
    EXPECT_EQ(r.uly, 320);
}

TEST_F(Buttons, LeavingAWindowWithoutAnExitCodeLetsTheWindowBelowSeeTheMouse) {
    // A second window below the first (created first, so lower), with a
    // button at screen (310..349, 110..129), just right of the first window.
    int low = win_add(300, 100, 100, 100, 6, 0);
    int other =
        win_register_button(low, 10, 10, BW, BH, 31, 32, 33, 34, img(UP), img(DOWN), nullptr, 0);
    win_draw(low);
    win_show(win); // the test window on top again
    for (int exit_code : {-1, 2}) {
        SCOPED_TRACE(exit_code);
        events.clear();
        int id = win_register_button(win, 150, 10, BW, BH, 1, exit_code, 3, 4, img(UP), img(DOWN),
                                     nullptr, 0);
        win_register_button_func(id, nullptr, record<1>, nullptr, nullptr);
        win_draw(win);
        script("move 280 120\nmove 320 120\nmove 320 300\n");
        EXPECT_EQ(get_input(), 1);
        if (exit_code == -1) {
            // No exit callback, and the button below is entered in the same tick.
            EXPECT_EQ(get_input(), 31);
            EXPECT_TRUE(events.empty());
        } else {
            EXPECT_EQ(get_input(), -1); // the exit callback took this tick
            EXPECT_EQ(events.size(), 1u);
        }
        get_input();
        win_delete_button(id);
    }
    (void)other;
}

TEST_F(Buttons, ANewerButtonIsHitFirstAndAMaskLetsPressesThrough) {
    int older = add(0);
    // A newer button over the older one's left half; its mask is clear on
    // its left half.
    static std::vector<uint8_t> newer_img(size_t(BW) * BH, 60), mask(size_t(BW) * BH, 1);
    for (int y = 0; y < BH; y++)
        for (int x = 0; x < BW / 2; x++) mask[size_t(y) * BW + size_t(x)] = 0;
    int newer = win_register_button(win, 0, 10, BW, BH, 11, 12, 13, 14, newer_img.data(),
                                    newer_img.data(), nullptr, 0);
    win_draw(win);
    script("move 135 115\npress 135 115\nrelease 135 115\nmove 320 300\n");
    EXPECT_EQ(get_input(), 11); // the newer button is on top
    EXPECT_EQ(get_input(), 13);
    EXPECT_EQ(get_input(), 14);
    EXPECT_EQ(get_input(), 12);
    win_register_button_mask(newer, mask.data());
    script("move 112 115\npress 112 115\nrelease 112 115\nmove 320 300\n");
    EXPECT_EQ(get_input(), 1); // through the mask's hole to the older one
    EXPECT_EQ(get_input(), 3);
    EXPECT_EQ(get_input(), 4);
    EXPECT_EQ(get_input(), 2);
    (void)older;
}

TEST_F(Buttons, DisabledButtonsShowTheirImagesAndIgnoreTheMouse) {
    add(0);
    // A newer button over it without disabled images or a hover image.
    static std::vector<uint8_t> top_img(size_t(BW) * BH, 61);
    int top = win_register_button(win, 10, 10, BW, BH, 21, 22, 23, 24, top_img.data(),
                                  top_img.data(), nullptr, 0);
    win_draw(win);
    int below = PYX_window_slot(1)->button_list->next->id;
    script("move 140 125\nwait 1\nwait 1\npress 141 125\nrelease 141 125\nmove 250 180\n"
           "wait 1\nmove 140 125\nmove 141 125\nwait 1\n");
    EXPECT_EQ(get_input(), 21);
    EXPECT_EQ(shown(), 61);
    // Disabling the hovered button queues its exit code; in the same tick
    // the mouse finds the button below.
    EXPECT_EQ(win_disable_button(top), 0);
    EXPECT_EQ(get_input(), 22);
    EXPECT_EQ(get_input(), 1);
    EXPECT_EQ(shown(), HOVER); // the disabled one has nothing to draw
    EXPECT_EQ(get_input(), 3);
    EXPECT_EQ(get_input(), 4);
    EXPECT_EQ(get_input(), 2);
    EXPECT_EQ(shown(), UP);
    EXPECT_EQ(win_disable_button(below), 0);
    EXPECT_EQ(shown(), DIS_UP);
    EXPECT_EQ(get_input(), -1); // not hovered: no exit code
    EXPECT_EQ(get_input(), -1); // both disabled: the mouse finds nothing
    EXPECT_EQ(shown(), DIS_UP);
    EXPECT_EQ(win_enable_button(below), 0);
    EXPECT_EQ(shown(), UP);
    EXPECT_EQ(get_input(), 1);
    EXPECT_EQ(shown(), HOVER);
}

TEST_F(Buttons, CheckGroupWithALimitOfTwo) {
    static int full_id = 0;
    int ids[3];
    for (int i = 0; i < 3; i++) ids[i] = add(BUTTON_TOGGLE, 10 + i * 50, 40, false);
    ASSERT_EQ(win_group_check_buttons(3, ids, 2, [](int id) { full_id = id; }), 0);
    auto click = [&](int i) {
        int x = 130 + i * 50;
        std::string s = "move " + std::to_string(x) + " 145\npress " + std::to_string(x) +
                        " 145\nrelease " + std::to_string(x) + " 145\nmove 320 300\n";
        script(s.c_str());
        std::vector<int> codes;
        for (int k = 0; k < 4; k++) codes.push_back(get_input());
        return codes;
    };
    EXPECT_EQ(click(0), (std::vector<int>{1, -2, 3, 2}));
    EXPECT_EQ(click(1), (std::vector<int>{1, -2, 3, 2}));
    EXPECT_EQ(click(2), (std::vector<int>{1, -2, -2, 2})); // full: refused, no code
    EXPECT_EQ(full_id, ids[2]);
    EXPECT_EQ(win_button_down(ids[2]), 0);
    EXPECT_EQ(shown(211, 141), UP);
    EXPECT_EQ(click(0), (std::vector<int>{1, -2, 4, 2})); // one off
    EXPECT_EQ(click(2), (std::vector<int>{1, -2, 3, 2})); // now there is room
    EXPECT_EQ(PYX_button_group(ids[0])->num_checked, 2);
    // A member that is on and goes away makes room too.
    win_delete_button(ids[1]);
    EXPECT_EQ(PYX_button_group(ids[0])->num_checked, 1);
    EXPECT_EQ(PYX_button_group(ids[0])->num_buttons, 2);
}

TEST_F(Buttons, RadioGroupSwitchesTheOthersOff) {
    int ids[2];
    for (int i = 0; i < 2; i++) ids[i] = add(BUTTON_TOGGLE, 10 + i * 50, 40, false);
    ASSERT_EQ(win_group_radio_buttons(2, ids), 0);
    win_register_button_func(ids[0], nullptr, nullptr, nullptr, record<3>);
    auto click = [&](int i) {
        int x = 130 + i * 50;
        std::string s = "move " + std::to_string(x) + " 145\npress " + std::to_string(x) +
                        " 145\nrelease " + std::to_string(x) + " 145\nmove 320 300\n";
        script(s.c_str());
        std::vector<int> codes;
        for (int k = 0; k < 4; k++) codes.push_back(get_input());
        return codes;
    };
    EXPECT_EQ(click(0), (std::vector<int>{1, -2, 3, 2}));
    EXPECT_EQ(shown(111, 141), DOWN);
    EXPECT_EQ(click(1), (std::vector<int>{1, -2, 3, 2}));
    // The first was switched off: up image, its up callback, no code of its own.
    EXPECT_EQ(win_button_down(ids[0]), 0);
    EXPECT_EQ(win_button_down(ids[1]), 1);
    EXPECT_EQ(shown(111, 141), UP);
    EXPECT_EQ(shown(161, 141), DOWN);
    EXPECT_EQ(events, (std::vector<std::string>{"up " + std::to_string(ids[0]) + " 4"}));
    // Pressing the member that is on switches it off (it does not stay on).
    EXPECT_EQ(click(1), (std::vector<int>{1, -2, 4, 2}));
    EXPECT_EQ(win_button_down(ids[1]), 0);
}

TEST_F(Buttons, GroupsRefuseBadListsAndKeepOneGroupPerButton) {
    int a = add(BUTTON_TOGGLE, 10, 10), b = add(BUTTON_TOGGLE, 60, 10);
    int bad[2] = {a, 999};
    EXPECT_EQ(win_group_check_buttons(2, bad, 1, nullptr), -1);
    EXPECT_EQ(PYX_button_group(a), nullptr);
    int ids[3] = {a, b, a};
    EXPECT_EQ(win_group_check_buttons(0, ids, 1, nullptr), -1);
    EXPECT_EQ(win_group_check_buttons(65, ids, 1, nullptr), -1);
    ASSERT_EQ(win_group_check_buttons(3, ids, 1, nullptr), 0);
    EXPECT_EQ(PYX_button_group(a)->num_buttons, 2);
    const button_group* first = PYX_button_group(a);
    ASSERT_EQ(win_group_radio_buttons(1, &b), 0);
    EXPECT_EQ(first->num_buttons, 1); // b moved out of the first group
    EXPECT_NE(PYX_button_group(b), first);
    win_delete(win); // every member goes with the window; the groups are free
    EXPECT_EQ(first->num_buttons, 0);
}

TEST_F(Buttons, TextButtonSizeLabelAndBevels) {
    // "ABCD" in the box font: 4 x 6 = 24 pixels wide, 7 high.
    int id = win_register_text_button(win, 20, 50, -1, -1, -1, 9, "ABCD", 0);
    ASSERT_NE(id, -1);
    win_button* b = PYX_find_button(id, nullptr);
    EXPECT_EQ(b->rect.lrx - b->rect.ulx + 1, 24 + 16);
    EXPECT_EQ(b->rect.lry - b->rect.uly + 1, 7 + 6);
    const int bw = 40, label = colorTable[PYX_wcolor[3]];
    EXPECT_EQ(b->up_image[3 * bw + 8], label); // the box glyph's corner
    EXPECT_EQ(b->down_image[4 * bw + 9], label);
    EXPECT_EQ(b->up_image[0], colorTable[0]); // black frame
    EXPECT_EQ(b->up_image[1 * bw + 1], colorTable[PYX_wcolor[1]]);
    EXPECT_EQ(b->down_image[1 * bw + 1], colorTable[PYX_wcolor[2]]);
    EXPECT_EQ(b->flags & BUTTON_CALLER_IMAGES, 0);
    EXPECT_EQ(win_register_button_image(id, img(UP), nullptr, nullptr, 0), -1);
    // Drawn into the buffer at registration.
    win_window* w = PYX_find(win);
    EXPECT_EQ(w->buf[size_t(50 + 3) * size_t(w->width) + 20 + 8], label);
    // Too wide for the window, or outside it: refused.
    EXPECT_EQ(win_register_text_button(win, 190, 50, -1, -1, -1, 9, "ABCD", 0), -1);
    EXPECT_EQ(win_register_text_button(win, -1, 50, -1, -1, -1, 9, "ABCD", 0), -1);
}

TEST_F(Buttons, RegistrationIsCheckedAndIdsAreTheSmallestFree) {
    EXPECT_EQ(win_register_button(win, 0, 0, BW, BH, 1, 2, 3, 4, nullptr, img(DOWN), nullptr, 0),
              -1); // a down image without an up image
    EXPECT_EQ(win_register_button(win, 170, 0, BW, BH, 1, 2, 3, 4, img(UP), nullptr, nullptr, 0),
              -1); // sticks out of the window
    EXPECT_EQ(win_register_button(0, 0, 0, BW, BH, 1, 2, 3, 4, img(UP), nullptr, nullptr, 0),
              -1); // the background window has no buffer
    EXPECT_EQ(win_register_button(77, 0, 0, BW, BH, 1, 2, 3, 4, img(UP), nullptr, nullptr, 0), -1);
    int a = add(0), b = add(0, 60, 10), c = add(0, 110, 10);
    EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({1, 2, 3}));
    EXPECT_EQ(win_delete_button(b), 0);
    EXPECT_EQ(win_delete_button(b), -1);
    EXPECT_EQ(add(0, 60, 10), 2);
    EXPECT_EQ(win_button_winID(a), win);
    EXPECT_EQ(win_button_winID(99), -1);
    // A deleted button's place takes the window's colour in the buffer.
    win_delete_button(c);
    EXPECT_EQ(PYX_find(win)->buf[size_t(10) * 200 + 110], 5);
    // Flags of two-state buttons are cleared on plain ones.
    int d = add(BUTTON_TOGGLE_ON_PRESS | BUTTON_STAYS_ON, 10, 50);
    EXPECT_EQ(PYX_find_button(d, nullptr)->flags, BUTTON_CALLER_IMAGES);
}

TEST_F(Buttons, SoundsPlayWhenTheDownOrUpImageReplacesAnother) {
    int id = add(0);
    win_register_button_sound_func(id, record<6>, record<7>);
    script("move 140 125\npress 140 125\nrelease 140 125\nmove 250 180\n");
    for (int i = 0; i < 4; i++) get_input();
    std::string n = std::to_string(id);
    // Hover image on release, so the up image comes back only when it leaves.
    EXPECT_EQ(events,
              (std::vector<std::string>{"press-sound " + n + " 3", "release-sound " + n + " 4"}));
    events.clear();
    EXPECT_EQ(win_button_press_and_release(id), 0);
    EXPECT_EQ(events,
              (std::vector<std::string>{"press-sound " + n + " 3", "release-sound " + n + " 4"}));
    EXPECT_EQ(get_input(), 3);
    EXPECT_EQ(get_input(), 4);
}

TEST_F(Buttons, RestStateAndImagesSetByTheProgram) {
    int id = add(BUTTON_TOGGLE);
    EXPECT_EQ(win_set_button_rest_state(id, 1, 1), 0);
    EXPECT_EQ(win_button_down(id), 1);
    EXPECT_EQ(shown(), DOWN);
    EXPECT_EQ(get_input(), 3);
    EXPECT_EQ(win_set_button_rest_state(id, 1, 1), 0); // already on: nothing queued
    EXPECT_EQ(win_set_button_rest_state(id, 0, 0), 0);
    EXPECT_EQ(shown(), UP);
    EXPECT_EQ(get_input(), -1);
    // New images of the same roles; the current one is drawn to the screen.
    static std::vector<uint8_t> up2(size_t(BW) * BH, 70);
    EXPECT_EQ(win_register_button_image(id, up2.data(), img(DOWN), nullptr, 1), 0);
    EXPECT_EQ(shown(), 70);
    EXPECT_EQ(win_register_button_image(id, nullptr, img(DOWN), nullptr, 1), -1);
}

TEST_F(Buttons, ACallbackMayCloseItsWindow) {
    int id = add(0);
    win_register_button_func(id, nullptr, nullptr, nullptr, win_delete_button_win);
    script("move 140 125\npress 140 125\nrelease 140 125\n");
    EXPECT_EQ(get_input(), 1);
    EXPECT_EQ(get_input(), 3);
    EXPECT_EQ(get_input(), 4); // queued by the callback, in the release's tick
    EXPECT_EQ(PYX_find(win), nullptr);
    EXPECT_EQ(shown(), 0);
}

TEST_F(Buttons, ThePauseBoxEndsWithItsDoneButton) {
    // The box: "Paused" is 36 pixels wide, so the window is 68 x 37 at
    // (286, 221); "Done" (24 pixels) is a 40 x 13 button at (14, 16).
    script("key Alt+P\nwait 1\nmove 320 243\nclick 320 243\nkey A\n");
    int code;
    while ((code = get_input()) == -1 || code == -2) {
    }
    EXPECT_EQ(code, 'a');
    EXPECT_EQ(PYX_window_count(), 2); // only the test's window is left
    EXPECT_EQ(input_game_paused(), 0);
}

TEST(ButtonScript, PressAndReleaseActionsAreParsed) {
    std::vector<script_action> out;
    char err[80];
    const char ok[] = "press 1 2\nrelease 3 4 right\n";
    ASSERT_EQ(input_script_parse(ok, sizeof ok - 1, &out, err, sizeof err), 0) << err;
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].op, SCRIPT_PRESS);
    EXPECT_EQ(out[1].op, SCRIPT_LIFT);
    EXPECT_EQ(out[1].n, 1);
    for (const char* bad : {"press 1\n", "release 1 2 middle\n", "press 1 2 right x\n"})
        EXPECT_EQ(input_script_parse(bad, std::strlen(bad), &out, err, sizeof err), -1) << bad;
}

} // namespace
