// controls: keyboard focus for a panel's controls (see controls.h).
//
// Index
//   state ............... controls, numControls, currentFocus, frame colours
//   frames .............. drawFocusBox
//   controls ............ initControls .. deleteControl, controlsClose
//   focus ............... setControlFocus .. getCurrentControlName
//   input ............... processControlInput
//
// Decisions:
// - A frame is drawn with the size of the window it is drawn into, read
//   when it is drawn, and only its pixels that lie on the window are
//   written: a control reaching past the window (or a window other than
//   the one current at initControls) can no longer write outside the
//   window's buffer.
// - Replacing the control in slot 0 gives it the focus, as adding it did;
//   the control that had the focus until then is framed off, so two frames
//   are never on at once.
// - addControl refuses a null name (-1); a null name is no control's.
// - The mouse moves the focus on the press bit of the mouse state, which
//   the mouse module repeats while the button is held: holding the button
//   over a control keeps the focus there.
#include "install/toolkit/controls.h"

#include "install/toolkit/window.h"
#include "install/toolkit/window_internal.h"
#include "lib/color/color.h"
#include "lib/pyx/grbuf.h"
#include "lib/pyx/mouse.h"

#include <cstring>

// ---- state ------------------------------------------------------------------------

FocusControl controls[CONTROLS_MAX];
int numControls = 0;
int currentFocus = -1;

namespace {

int currentOffColor = 0, currentOnColor = 0;

// Every slot is free at program start.
[[maybe_unused]] const bool slotsFreed = [] {
    for (FocusControl& c : controls) c.index = -1;
    return true;
}();

bool inUse(int slot) {
    return slot >= 0 && slot < CONTROLS_MAX && controls[slot].index != -1;
}

void clearSlot(FocusControl& c) {
    c = FocusControl{};
    c.index = -1;
}

} // namespace

// ---- frames -------------------------------------------------------------------------

void drawFocusBox(const FocusControl* control, int on) {
    if (!control) return;
    unsigned char* buf = windowGetBuffer();
    rect r{};
    if (!buf || !windowGetRect(&r)) return;
    const int ww = r.lrx - r.ulx + 1, wh = r.lry - r.uly + 1;
    const int x0 = control->x, y0 = control->y;
    const int x1 = control->x + control->width, y1 = control->y + control->height;
    const int colour = on == 1 ? currentOnColor : currentOffColor;
    if (x0 >= 0 && y0 >= 0 && x1 < ww && y1 < wh && x0 <= x1 && y0 <= y1) {
        draw_box(buf, ww, x0, y0, x1, y1, colour);
    } else {
        auto put = [&](int x, int y) {
            if (x >= 0 && x < ww && y >= 0 && y < wh)
                buf[size_t(y) * size_t(ww) + size_t(x)] = static_cast<unsigned char>(colour);
        };
        for (int x = x0 < -1 ? -1 : x0; x <= x1 && x <= ww; x++) put(x, y0), put(x, y1);
        for (int y = y0 < -1 ? -1 : y0; y <= y1 && y <= wh; y++) put(x0, y), put(x1, y);
    }
    windowDrawRect(x0, y0, x1, y1 + 1);
}

// ---- controls --------------------------------------------------------------------------

int initControls(void) {
    for (int s = 0; s < CONTROLS_MAX; s++) clearSlot(controls[s]);
    numControls = 0;
    currentOffColor = colorTable[0x0000]; // black
    currentOnColor = colorTable[0x7FEB];  // light yellow
    return 1;
}

int controlsSetColors(int offColor, int onColor) {
    currentOffColor = offColor;
    currentOnColor = onColor;
    return 1;
}

int deleteControl(const char* name) {
    if (!name) return -1;
    int found = -1;
    if (inUse(currentFocus) && windowNameEq(controls[currentFocus].name, name))
        found = currentFocus;
    for (int s = 0; found < 0 && s < CONTROLS_MAX; s++)
        if (inUse(s) && windowNameEq(controls[s].name, name)) found = s;
    if (found < 0) return -1;
    clearSlot(controls[found]);
    return --numControls;
}

int addControl(const char* name, int x, int y, int width, int height, ControlInputFunc inputFunc) {
    if (!name) return -1;
    int slot = -1;
    for (int s = 0; s < CONTROLS_MAX; s++)
        if (inUse(s) && windowNameEq(controls[s].name, name)) {
            deleteControl(controls[s].name);
            slot = s;
            break;
        }
    for (int s = 0; slot < 0 && s < CONTROLS_MAX; s++)
        if (!inUse(s)) slot = s;
    if (slot < 0) return -1;
    FocusControl& c = controls[slot];
    std::strncpy(c.name, name, CONTROL_NAME_LEN - 1);
    c.name[CONTROL_NAME_LEN - 1] = '\0';
    c.index = slot;
    c.x = x, c.y = y, c.width = width, c.height = height;
    c.inputFunc = inputFunc;
    numControls++;
    drawFocusBox(&c, 0);
    if (slot == 0) {
        if (currentFocus != 0 && inUse(currentFocus)) drawFocusBox(&controls[currentFocus], 0);
        currentFocus = 0;
        drawFocusBox(&c, 1);
    }
    return slot;
}

int controlsClose(void) {
    for (int s = 0; s < CONTROLS_MAX; s++)
        if (inUse(s)) deleteControl(controls[s].name);
    numControls = 0;
    currentFocus = -1;
    return 1;
}

// ---- focus --------------------------------------------------------------------------------

int setControlFocus(int index) {
    if (numControls <= 0) return -1;
    if (index < 0) index = numControls - 1;
    if (index >= numControls) index = 0;
    if (index == currentFocus) return currentFocus;
    if (inUse(currentFocus)) drawFocusBox(&controls[currentFocus], 0);
    if (inUse(index)) drawFocusBox(&controls[index], 1);
    currentFocus = index;
    return currentFocus;
}

int setNextControl(void) {
    return setControlFocus(currentFocus + 1);
}

int setPreviousControl(void) {
    return setControlFocus(currentFocus - 1);
}

int setControlFocusByName(const char* name) {
    if (!name) return -1;
    for (int s = 0; s < numControls; s++)
        if (inUse(s) && windowNameEq(controls[s].name, name)) return setControlFocus(s);
    return -1;
}

const char* getCurrentControlName(void) {
    return inUse(currentFocus) ? controls[currentFocus].name : nullptr;
}

// ---- input ------------------------------------------------------------------------------------

int processControlInput(int key) {
    if (mouse_get_buttons() & MOUSE_LEFT_PRESS) {
        int px = 0, py = 0;
        mouse_get_position(&px, &py);
        px -= windowSX(), py -= windowSY();
        for (int s = 0; s < CONTROLS_MAX; s++) {
            const FocusControl& c = controls[s];
            if (!inUse(s)) continue;
            if (px >= c.x && px < c.x + c.width && py >= c.y && py < c.y + c.height) {
                setControlFocus(s);
                break;
            }
        }
    }
    if (inUse(currentFocus) && controls[currentFocus].inputFunc)
        return controls[currentFocus].inputFunc(key);
    return 0;
}
