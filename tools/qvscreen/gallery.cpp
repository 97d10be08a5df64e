// gallery: qvscreen's page of controls (see gallery.h).
//
// Index
//   state and helpers ... Gallery, colours, status line, scroll bar images
//   controls ............ the focus routines of the field, the list and the buttons
//   galleryPanel ........ layout, the loop, release
//
// Decisions of this module:
// - The page is a window of its own over the main window's picture, made
//   with createDimmedWindow from "Main" (not from qvscreen's first panel), so
//   the panel under it does not show through; deleting it shows the first
//   page again.
// - The controls are the installer's, set up as its install panel sets them
//   up: a background text field, a list device with black rows, focus
//   controls framed in yellow. The scroll bar is a scroll device coupled
//   with the list both ways (the list's moveThumbFunc moves the thumb, the
//   thumb's moveFunc scrolls the list); its buttons and thumb are the
//   panel's own pixels lightened and bevelled, as the glass buttons are.
// - The progress bar is the status bar over the CD's [Installing]
//   ProgressEmpty and ProgressFull pictures. It fills in kFillMs of the
//   clock (the virtual clock on the headless display, so a script sees the
//   same bar each run), is drawn again only when its pixel width changes,
//   and stays full until Restart. Without the pictures the row says so.
// - Tab and Shift+Tab (or Tab with a Shift key held) cycle through field,
//   list, Restart and Close; Up and Down leave the field and the buttons as
//   on the install panel, but belong to the list while it has the focus.
// - The status line at the foot names the last thing a control reported,
//   so every callback can be seen: the field's text on Enter, a pick in the
//   list, a double click, a button.
#include "tools/qvscreen/gallery.h"

#include "install/instutil.h"
#include "install/memdbg.h"
#include "install/settings.h"
#include "install/toolkit/controls.h"
#include "install/toolkit/scroll.h"
#include "install/toolkit/widget.h"
#include "install/toolkit/window.h"
#include "lib/color/color.h"
#include "lib/config/config.h"
#include "lib/pyx/button.h"
#include "lib/pyx/grbuf.h"
#include "lib/pyx/input.h"
#include "lib/pyx/kb.h"
#include "lib/pyx/mouse.h"
#include "lib/pyx/pyx.h"
#include "lib/pyx/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// ---- state and helpers -------------------------------------------------------------

constexpr const char* kModule = "gallery";
constexpr const char* kBarName = "Gallery";
constexpr int kPanelX = 90, kPanelY = 104, kPanelW = 460;
constexpr int kFieldX = 130, kFieldW = 300; // the field's text box
constexpr int kListX = 130, kListW = 282;   // the list's text box
constexpr int kListRows = 5;
constexpr int kBarW = 15;          // the scroll bar's width
constexpr uint32_t kFillMs = 6000; // the progress bar's time to fill
constexpr int kFieldLen = 40;      // characters the field takes

enum { BUTTON_RESTART = 0, BUTTON_CLOSE = 1 };

const char* const kLevels[] = {
    "Amber Hills",   "Bramble Wood", "Crystal Caves",  "Dune Sea",
    "Ember Forge",   "Frost Peak",   "Glass Marsh",    "Harbour Town",
    "Iron Keep",     "Jade Temple",  "Kestrel Cliffs", "Lantern Road",
    "Moonlit Tower", "Night Market", "Old Mill",       "Pine Hollow",
};
constexpr int kLevelCount = int(sizeof kLevels / sizeof kLevels[0]);

struct Gallery {
    int winId = -1;
    int textFont = 0, lineH = 0;
    char name[kFieldLen + 1] = "";
    int fieldRegion = 0;
    ListDevice* list = nullptr;
    ScrollDevice* scroll = nullptr;
    unsigned char* scrollImages[5] = {}; // up, up pressed, down, down pressed, thumb
    bool haveBar = false;
    uint32_t fillStart = 0;
    int barShown = -1; // pixels of the bar drawn last
    int barW = 0;
    int statusY = 0;
    unsigned char* statusBack = nullptr; // the panel's pixels under the status line
    bool closing = false;
};

Gallery g;

// A sunken bevel of three pixels round the box (x, y, w, h): the frame the
// install panel gives its lists and its field.
void sunken(int x, int y, int w, int h) {
    windowBevel(x - 3, y - 3, w + 6, h + 6, 3, 0.5f, 1.3f);
}

// Prints a label in the panel's style, left-aligned at (x, y).
void label(const char* text, int x, int y) {
    windowPrintBuf(g.winId, text, 255, kPanelW - x, y + g.lineH + 2, x, y,
                   RGB2Index(RGB_WHITE) | TEXT_NO_FILL | TEXT_SHADOW, JUSTIFY_LEFT);
}

// Puts the status line's background back and centres text on it.
void status(const char* text) {
    if (!g.statusBack) return;
    const int h = g.lineH + 2;
    std::memcpy(windowGetBuffer() + g.statusY * kPanelW, g.statusBack, size_t(kPanelW) * size_t(h));
    windowPrintBuf(g.winId, text, 255, kPanelW - 40, g.statusY + h, 20, g.statusY,
                   RGB2Index(RGB_LIGHTER_GREY) | TEXT_NO_FILL | TEXT_SHADOW, JUSTIFY_CENTER);
    windowDrawRect(0, g.statusY, kPanelW - 1, g.statusY + h - 1);
}

// A w x h image of the panel's pixels at (x, y), shaded by f and bevelled
// raised (f > 1) or sunken: the glass look of the scroll bar's parts.
unsigned char* glass(int x, int y, int w, int h, float f) {
    auto* img = static_cast<unsigned char*>(mymalloc(size_t(w) * size_t(h), kModule, __LINE__));
    const unsigned char* buf = windowGetBuffer();
    for (int r = 0; r < h; r++) std::memcpy(img + r * w, buf + (y + r) * kPanelW + x, size_t(w));
    dimBuffer(img, w, w, h, f);
    if (f > 1.0f)
        bevelBox(img, w, h, 0, 0, w, h, 1, 1.3f, 0.6f);
    else
        bevelBox(img, w, h, 0, 0, w, h, 1, 0.6f, 1.3f);
    return img;
}

// A small white triangle pointing up (or down) in the middle of a w x h image.
void arrow(unsigned char* img, int w, int h, bool up) {
    const int rows = 4, mid = w / 2, top = (h - rows) / 2;
    for (int i = 0; i < rows; i++) {
        const int r = up ? top + i : top + rows - 1 - i;
        for (int c = mid - i; c <= mid + i; c++)
            img[r * w + c] = static_cast<unsigned char>(RGB2Index(RGB_WHITE));
    }
}

// ---- controls ----------------------------------------------------------------------

const char* levelName(int index) {
    return index >= 0 && index < kLevelCount ? kLevels[index] : "";
}

void onPicked(int index) {
    char line[96];
    std::snprintf(line, sizeof line, "Level: %s", levelName(index));
    status(line);
}

void onDoubleClick(int index) {
    char line[96];
    std::snprintf(line, sizeof line, "Double click: %s", levelName(index));
    status(line);
}

// The coupling: the list scrolled, so the thumb follows; the thumb moved, so
// the list follows. Each side acts only on a change, which ends the round.
void onListScrolled(int head) {
    if (g.scroll) setThumbPosition(g.scroll, head);
}
void onThumbMoved(int position) {
    if (g.list) setListDeviceHead(g.list, position);
}

void restartBar() {
    g.fillStart = get_time();
    g.barShown = -1;
}

void onButton(int which, int event) {
    if (event == EVENT_PRESS) {
        setControlFocusByName(which == BUTTON_CLOSE ? "Close" : "Restart");
        return;
    }
    if (event != EVENT_RELEASE) return;
    if (which == BUTTON_CLOSE) {
        g.closing = true;
    } else {
        restartBar();
        status("The progress bar starts again.");
    }
}

int fieldInput(int key) {
    switch (key) {
        case INPUT_KEY_UP:
            setPreviousControl();
            break;
        case INPUT_KEY_DOWN:
            setNextControl();
            break;
        case INPUT_KEY_ENTER: {
            winManualUpdateTextInputRegion(key);
            char line[96];
            std::snprintf(line, sizeof line, "Name: %s", g.name[0] ? g.name : "(none)");
            status(line);
            break;
        }
        default:
            winManualUpdateTextInputRegion(key);
            break;
    }
    return 1;
}

int listInput(int key) {
    doScrollDeviceInterface(g.scroll);
    processScrollInput(0, g.list, key, 1);
    return 1;
}

// The bar at the fill the clock gives; drawn only when its width changed.
void stepBar() {
    if (!g.haveBar) return;
    uint32_t elapsed = get_time() - g.fillStart;
    if (elapsed > kFillMs) elapsed = kFillMs;
    const int pixels = int(uint64_t(elapsed) * uint64_t(g.barW) / kFillMs);
    if (pixels == g.barShown) return;
    g.barShown = pixels;
    const float f = float(elapsed) / float(kFillMs);
    real_win_update_status_bar(kBarName, f, f, __FILE__, __LINE__);
}

// A text of the script, or null.
const char* scriptText(const char* section, const char* key) {
    char* text = nullptr;
    return cfgGetString(&settings, section, key, &text) && text && *text ? text : nullptr;
}

// A button of the panel: glass over the panel, the label in white.
void button(const char* name, const char* text, int x, int y, int w, int h, int which) {
    windowAddPanelButton(name, x, y, w, h, text, onButton, which);
}

void release() {
    if (g.haveBar) real_win_delete_status_bar(kBarName, __FILE__, __LINE__);
    g.haveBar = false;
    if (g.list) cleanupListDevice(g.list); // the record too
    g.list = nullptr;
    if (g.scroll) deleteScrollDevice(g.scroll);
    g.scroll = nullptr;
    for (unsigned char*& img : g.scrollImages) {
        if (img) myfree(img, kModule, __LINE__);
        img = nullptr;
    }
    winDeleteBackgroundTextInputRegion();
    if (g.fieldRegion > 0) windowDeleteTextRegion(g.fieldRegion);
    g.fieldRegion = 0;
    if (g.statusBack) myfree(g.statusBack, kModule, __LINE__);
    g.statusBack = nullptr;
    controlsClose();
    deleteWindow("Gallery");
    popWindow();
}

} // namespace

// ---- galleryPanel ------------------------------------------------------------------

void galleryPanel(int titleFont, int textFont) {
    g = Gallery{};
    text_font(titleFont);
    const int th = text_height();
    text_font(textFont);
    const int h = text_height();
    g.textFont = textFont;
    g.lineH = h;

    // Rows: title, field, list, progress bar, buttons, status line.
    const int yTitle = 12;
    const int yField = yTitle + th + 18;
    const int yList = yField + h + 16;
    const int listH = kListRows * (h + 1) + 2;
    const int yBarLabel = yList + listH + 14;
    const int yBar = yBarLabel + h + 8;
    const int yButtons = yBar + 20 + 22;
    const int buttonH = h + 9;
    const int yStatus = yButtons + buttonH + 14;
    // Tall enough to cover qvscreen's first panel, whose foot is at 450.
    const int panelH = std::max(yStatus + h + 14, 452 - kPanelY);

    int previous = windowGetID();
    if (selectWindow("Main") == -1 ||
        !createDimmedWindow("Gallery", kPanelX, kPanelY, kPanelW, panelH, 0.6f, 0)) {
        selectWindowID(previous);
        return;
    }
    selectWindowID(previous);
    pushWindow("Gallery");
    g.winId = windowGetPYXID();
    initControls();

    windowSetFont(titleFont);
    windowPrintBuf(g.winId, "Controls", 255, kPanelW, panelH, 0, yTitle,
                   RGB2Index(RGB_WHITE) | TEXT_NO_FILL | TEXT_SHADOW, JUSTIFY_CENTER);
    windowSetFont(textFont);

    g.statusY = yStatus;
    g.statusBack =
        static_cast<unsigned char*>(mymalloc(size_t(kPanelW) * size_t(h + 2), kModule, __LINE__));
    std::memcpy(g.statusBack, windowGetBuffer() + yStatus * kPanelW,
                size_t(kPanelW) * size_t(h + 2));

    // The field.
    label("Name:", 24, yField);
    sunken(kFieldX, yField, kFieldW, h);
    g.fieldRegion = windowAddTextRegion(kFieldX, yField, kFieldW, textFont, JUSTIFY_LEFT,
                                        RGB2Index(RGB_LIGHTER_GREY), 0);
    if (g.fieldRegion > 0)
        winSetupBackgroundTextInputRegion(g.fieldRegion, g.name, kFieldLen, nullptr, 0);
    addControl("Field", kFieldX - 4, yField - 4, kFieldW + 8, h + 8, fieldInput);

    // The list and its scroll bar, one sunken box.
    label("Level:", 24, yList);
    const int barX = kListX + kListW + 1;
    sunken(kListX, yList, kListW + 1 + kBarW, listH);
    const int buttonSide = kBarW;
    g.scrollImages[0] = glass(barX, yList, kBarW, buttonSide, 1.3f);
    g.scrollImages[1] = glass(barX, yList, kBarW, buttonSide, 0.8f);
    g.scrollImages[2] = glass(barX, yList + listH - buttonSide, kBarW, buttonSide, 1.3f);
    g.scrollImages[3] = glass(barX, yList + listH - buttonSide, kBarW, buttonSide, 0.8f);
    const int thumbH = 20;
    g.scrollImages[4] = glass(barX, yList + buttonSide, kBarW, thumbH, 1.3f);
    arrow(g.scrollImages[0], kBarW, buttonSide, true);
    arrow(g.scrollImages[1], kBarW, buttonSide, true);
    arrow(g.scrollImages[2], kBarW, buttonSide, false);
    arrow(g.scrollImages[3], kBarW, buttonSide, false);
    g.scroll = createScrollDevice(barX, yList + buttonSide, kBarW, listH - 2 * buttonSide,
                                  SCROLL_DEVICE_VERTICAL);
    g.list = createListDevice(kListX, yList, kListW, listH, 0);
    if (g.scroll && g.list) {
        setScrollDeviceUpButton(g.scroll, g.scrollImages[0], g.scrollImages[1], barX, yList, kBarW,
                                buttonSide, kBarW);
        setScrollDeviceDownButton(g.scroll, g.scrollImages[2], g.scrollImages[3], barX,
                                  yList + listH - buttonSide, kBarW, buttonSide, kBarW);
        setScrollDeviceThumbButton(g.scroll, g.scrollImages[4], kBarW, thumbH, kBarW);
        setScrollDeviceCallbacks(g.scroll, onThumbMoved, nullptr, nullptr);
        setScrollDeviceButtons(g.scroll, 0, 0);
        activateListDevice(g.list, g.scroll, kLevels, kLevelCount, textFont,
                           RGB2Index(RGB_LIGHT_GREY), RGB2Index(RGB_LIGHT_YELLOW));
        setListDeviceFuncs(g.list, onPicked, onListScrolled, nullptr, onDoubleClick);
        selectListItem(g.list, 0);
        addControl("List", kListX - 4, yList - 4, kListW + kBarW + 9, listH + 8, listInput);
    }

    // The progress bar.
    const char* empty = scriptText("Installing", "ProgressEmpty");
    const char* full = scriptText("Installing", "ProgressFull");
    if (empty && full) {
        real_win_add_status_bar(g.winId, kBarName, full, empty, -1, yBar, __FILE__, __LINE__);
        g.haveBar = statusBarActive != 0;
        g.barW = g.haveBar ? statusBar.width : 0;
    }
    if (g.haveBar) {
        sunken(statusBar.x, statusBar.y, statusBar.width, statusBar.height);
        restartBar();
        stepBar();
        label("Progress:", 24, yBarLabel);
    } else {
        label("The CD has no progress bar pictures.", 24, yBarLabel);
    }

    // The buttons.
    text_font(textFont);
    const int bw = text_width("Restart") + 45;
    button("Restart", "Restart", 20, yButtons, bw, buttonH, BUTTON_RESTART);
    button("Close", "Close", kPanelW - bw - 20, yButtons, bw, buttonH, BUTTON_CLOSE);
    addControl("Restart", 19, yButtons - 1, bw + 1, buttonH + 1, panelButtonInput);
    addControl("Close", kPanelW - bw - 21, yButtons - 1, bw + 1, buttonH + 1, panelButtonInput);

    if (g.fieldRegion > 0) winUpdateBackgroundTextInputRegion(g.fieldRegion, &BTIR);
    setControlFocus(0);
    windowDraw();
    status("Tab moves the focus; Esc or Close goes back.");

    while (!g.closing) {
        int code = getInput();
        if (code == INPUT_KEY_ESC) break;
        if (code == INPUT_KEY_SHIFT_TAB || (code == INPUT_KEY_TAB && kb_shift_held()))
            setPreviousControl();
        else if (code == INPUT_KEY_TAB)
            setNextControl();
        else
            processControlInput(code);
        stepBar();
        if (code == -1) block_for_tocks(1);
    }
    release();
}
