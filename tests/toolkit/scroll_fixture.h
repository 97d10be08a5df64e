// Test helper for the polled controls (scroll and list devices, focus
// controls): the toolkit on the headless screen with a window "Main" of
// 400 x 300 at (100, 50), the mouse shown, a callback log and a runner
// that feeds a script one input tick (10 ms of the virtual clock) at a time.
#pragma once

#include "tests/toolkit/toolkit_fixture.h"

#include "install/toolkit/controls.h"
#include "install/toolkit/scroll.h"
#include "lib/pyx/input.h"
#include "lib/pyx/mouse.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace tktest {

inline int g_tick = 0; // ticks of the current run, from 1

// Callback events, "tick:what" while a run goes on, else "what".
inline std::vector<std::string>& calls() {
    static std::vector<std::string> l;
    return l;
}
inline void logEvent(const std::string& what) {
    calls().push_back(g_tick ? std::to_string(g_tick) + ":" + what : what);
}
inline void logMove(int pos) {
    logEvent("move " + std::to_string(pos));
}

class ScrollFixture : public ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        calls().clear();
        g_tick = 0;
        ASSERT_EQ(createWindow("Main", 100, 50, 400, 300, colorTable[0], 0), 0);
        selectWindow("Main");
        windowFill(0, 0, 0);
        windowDraw();
        showCursor();
    }

    // The headless display outlives the test: no test starts with a mouse
    // button held.
    void TearDown() override {
        script("release 0 0\n");
        get_input();
        ToolkitTest::TearDown();
    }

    // Runs the script one tick at a time, counting g_tick from 1 on the
    // first run of a test, and hands each tick's input code to step.
    void run(const char* text, int ticks, const std::function<void(int)>& step) {
        script(text);
        for (int i = 0; i < ticks; i++) {
            g_tick++;
            step(get_input());
        }
    }
};

} // namespace tktest
