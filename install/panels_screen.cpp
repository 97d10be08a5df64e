// panels_screen: the install panel and the finish panel on the 640x480
// screen (see panels.h). The installing steps behind them are panels.cpp.
//
// Index
//   drawing ............. centred
//   install panel ....... layout, callbacks, panelInstall
//   finish panel ........ panelFinish
//
// Decisions of this module:
// - The panels' boxes are the screen behind them darkened and framed
//   (createDimmedWindow); their buttons are that background bevelled raised,
//   and sunken while pressed (windowAddTranslucentButton), so they look like
//   glass over the picture.
// - Next accepts the panel only through installPanelNext, the checks the
//   unattended install makes too. A refused Next leaves the panel as it was.
// - The type list shows a type's display text; a type whose text is empty
//   shows its key, so no row is blank. Both lists centre their rows, as
//   every list device does, so a row wider than its list shows its middle;
//   qvlint names a display text or drive line that does not fit, so that a
//   CD ships with texts that do.
// - The drive list follows the selected type at once, whether the selection
//   moved by a key, a click, type-ahead or a scroll button (the list reports
//   some of those only after a pause), so Next always checks the drives that
//   are on the screen.
// - The folder's caret is drawn only while the folder has the focus: the
//   box's routine draws it on each pass, and the loop shows the text again
//   without it once the focus has gone, so a frozen caret never stands
//   beside a yellow frame elsewhere.
// - Shift+Tab arrives either as Tab with a shift key held or as its own
//   code (0x10F); both move the focus back.
// - The finish panel does not claim success when something failed: it shows
//   [Strings] ErrNotInstalled with the number of items (ErrNotInstalledOne
//   for one item, when the CD has it) instead of
//   [AllDone] Message, and after OK asks RollBackStr; yes removes what was
//   installed (rollBackInstall) and the panel returns PANEL_QUIT, so no end
//   program runs. A CD without these texts gets plain English ones.
// - A close request (the window manager's close button, SIGTERM, SIGHUP:
//   INPUT_KEY_CLOSE) is the panel's Exit: Exit on the install panel, Decline
//   on the licence, OK on the finish and readme panels. During the copy it
//   is the copy's Escape (panels.cpp).
#include "install/panels.h"

#include <cstdio>
#include <cstring>

#include "install/datafile.h"
#include "install/instsys.h"
#include "install/instutil.h"
#include "install/memdbg.h"
#include "install/settings.h"
#include "install/toolkit/controls.h"
#include "install/toolkit/scroll.h"
#include "install/toolkit/widget.h"
#include "install/toolkit/window.h"
#include "lib/color/color.h"
#include "lib/pyx/button.h"
#include "lib/pyx/input.h"
#include "lib/pyx/intrface.h"
#include "lib/pyx/kb.h"
#include "lib/pyx/mouse.h"
#include "lib/pyx/pyx.h"
#include "lib/pyx/text.h"

namespace {

// ---- Drawing -------------------------------------------------------------------

// Button values of doButtonProc.
enum { BUTTON_OK = 0, BUTTON_NEXT = 1, BUTTON_EXIT = 2, BUTTON_ACCEPT = 3, BUTTON_DECLINE = 4 };

// Prints a line centred across the current window at y.
void centred(const char* text, int y, int colourWord) {
    windowPrintBuf(windowGetPYXID(), text, 255, windowWidth(), windowHeight(), 0, y, colourWord,
                   JUSTIFY_CENTER);
}

// ---- Install panel -------------------------------------------------------------

constexpr int kPanelX = 90, kPanelW = 460;
constexpr int kListX = 95, kListW = 270;

// The layout rows y0 to y6 and the panel height H.
int point[8];
char title[INST_NAME_LEN * 4];
const char* typesList[INST_MAX_TYPES];
ListDevice* ldInst = nullptr;
ListDevice* ldDrives = nullptr;
char tempPath[INST_PATH_LEN];
int textHeight = 0;  // h: the main font's height
int shownType = 0;   // the type whose drives the drive list shows
int drivesCount = 0; // lines in the drive list
int editRegion = 0;  // the directory box's text region

// Shows the drives of install type index in the drive list.
void typesSelectedCallback(int index) {
    if (!ldDrives || index < 0 || index >= numInstTypes) return;
    shownType = index;
    int count = 0;
    char** list = getDriveSizesList(index, &count);
    instDebugPrintf("num = %d\n", count);
    drivesCount = count;
    const int h = textHeight, y4 = point[4];
    attachListToListDevice(ldDrives, list, count, windowGetFont(), 1, RGB2Index(RGB_LIGHT_GREY),
                           RGB2Index(RGB_LIGHT_YELLOW));
    setListDeviceHead(ldDrives, 0);
    selectListItem(ldDrives, 0);
    if (count == 0) {
        const char* text = getString("ErrNoSpace"); // INST_STRING_ERROR when missing
        if (std::strcmp(text, INST_STRING_ERROR) != 0) {
            windowFillRect(kListX, y4, kListW, 3 * h, 0.0f, 0.0f, 0.0f);
            windowPrintBuf(windowGetPYXID(), text, 255, kListW, y4 + 3 * h, kListX, y4,
                           RGB2Index(RGB_WHITE) | TEXT_NO_FILL | TEXT_SHADOW, JUSTIFY_CENTER);
        }
        windowDrawRect(kListX, y4, kListX + kListW, y4 + 3 * h);
    }
}

// The drive list follows the type list's selection (see Decisions).
void followTypeSelection() {
    if (!ldInst) return;
    int sel = getCurrentListSelection(ldInst);
    if (sel >= 0 && sel != shownType) typesSelectedCallback(sel);
}

int doTypesInput(int key) {
    processScrollInput(0, ldInst, key, 1);
    followTypeSelection();
    return 1;
}

int doDriveInput(int key) {
    processScrollInput(0, ldDrives, key, 1);
    return 1;
}

bool folderHasFocus() {
    const char* name = getCurrentControlName();
    return editRegion > 0 && name && std::strcmp(name, "Editbox") == 0;
}

int doEditBoxInput(int key) {
    switch (key) {
        case INPUT_KEY_ENTER:
            doButtonProc(BUTTON_NEXT, EVENT_RELEASE);
            break;
        case INPUT_KEY_UP:
            setPreviousControl();
            break;
        case INPUT_KEY_DOWN:
            setNextControl();
            break;
        default:
            winManualUpdateTextInputRegion(key);
            break;
    }
    return 1;
}

void onScroll(int value, int event) {
    if (event != EVENT_PRESS) return;
    bool types = value < 2;
    ListDevice* dev = types ? ldInst : ldDrives;
    if (!dev) return;
    setControlFocusByName(types ? "TypeList" : "DriveList");
    int sel = getCurrentListSelection(dev);
    int count = types ? numInstTypes : drivesCount;
    int next = value % 2 == 0 ? sel - 1 : sel + 1;
    if (next < 0 || next >= count) return;
    selectListItem(dev, next);
    if (types) typesSelectedCallback(next);
}

// The up and down buttons beside a list of more than three rows, and the
// track between them.
void scrollButtons(int y, int valueUp) {
    const int h = textHeight;
    const char up[2] = {0x18, 0}, down[2] = {0x19, 0};
    const char* upName = valueUp == 0 ? "TypesUp" : "DrivesUp";
    const char* downName = valueUp == 0 ? "TypesDn" : "DrivesDn";
    windowAddPanelButton(upName, 370, y - 4, 15, 15, up, onScroll, valueUp);
    windowAddPanelButton(downName, 370, y + 3 * h - 9, 15, 15, down, onScroll, valueUp + 1);
    if (3 * h - 22 > 2) windowBevel(370, y + 12, 15, 3 * h - 22, 1, 0.5f, 1.3f);
}

void layout(int h, int t) {
    point[0] = 10;
    point[1] = point[0] + t + 25;
    point[2] = point[1] + h + 8;
    point[3] = numInstTypes > 1 ? point[2] + 3 * h + 31 : point[1];
    point[4] = point[3] + h + 8;
    point[5] = point[4] + 3 * h + 31;
    point[6] = point[5] + h + 8;
    point[7] = point[6] + h + 31 + (h + 7) + 10;
}

int scriptNumber(const char* section, const char* key, int fallback) {
    int v = fallback;
    return cfgGetValue(&settings, section, key, &v) ? v : fallback;
}

void releaseInstallPanel() {
    if (ldInst) {
        cleanupListDevice(ldInst); // the record too
        ldInst = nullptr;
    }
    if (ldDrives) {
        cleanupListDevice(ldDrives);
        ldDrives = nullptr;
    }
    winDeleteBackgroundTextInputRegion();
    if (editRegion > 0) windowDeleteTextRegion(editRegion);
    editRegion = 0;
    controlsClose();
    deleteWindow("InstallPanel");
    popWindow();
}

} // namespace

void doButtonProc(int value, int event) {
    if (event == EVENT_PRESS) {
        const char* name = value == BUTTON_NEXT      ? "Next"
                           : value == BUTTON_EXIT    ? "Exit"
                           : value == BUTTON_ACCEPT  ? "Accept"
                           : value == BUTTON_DECLINE ? "Decline"
                                                     : "OK";
        setControlFocusByName(name);
        return;
    }
    if (event != EVENT_RELEASE) return;
    switch (value) {
        case BUTTON_EXIT:
        case BUTTON_DECLINE:
            currentState = PANEL_QUIT;
            break;
        case BUTTON_OK:
        case BUTTON_ACCEPT:
            currentState = PANEL_DONE;
            break;
        case BUTTON_NEXT: {
            int type = ldInst ? getCurrentListSelection(ldInst) : 0;
            if (type < 0) type = 0;
            int line = ldDrives ? getCurrentListSelection(ldDrives) : 0;
            if (installPanelNext(type, line < 0 ? 0 : line, tempPath)) currentState = PANEL_DONE;
            break;
        }
        default:
            break;
    }
}

int panelInstall(void) {
    currentState = 0;
    if (mouse_hidden()) mouse_show();

    const int mainFont = windowGetFont();
    text_font(mainFont);
    const int h = text_height();
    textHeight = h;
    const int titleFont = scriptNumber("Install", "TitleFont", 0);
    text_font(titleFont);
    const int t = text_height();
    text_font(mainFont);
    layout(h, t);
    const int H = point[7];

    selectWindow("Main");
    if (!createDimmedWindow("installpanel", kPanelX, (480 - H) / 2, kPanelW, H, 0.6f,
                            WINDOW_MOVE_ON_TOP))
        return PANEL_NO_WINDOW;
    pushWindow("InstallPanel");
    initControls();
    char* text = nullptr;
    cfgGetString(&settings, "Install", "Title", &text);
    std::snprintf(title, sizeof title, "%s", text ? text : "");

    const int winId = windowGetPYXID();
    windowSetFont(titleFont);
    windowPrintBuf(winId, title, 255, kPanelW, kPanelW, 0, point[0],
                   RGB2Index(RGB_WHITE) | TEXT_NO_FILL, JUSTIFY_CENTER);
    windowSetFont(mainFont);
    const int label = RGB2Index(RGB_WHITE) | TEXT_NO_FILL | TEXT_SHADOW;

    for (int i = 0; i < numInstTypes && i < INST_MAX_TYPES; i++)
        typesList[i] = instTypes[i].fullName[0] ? instTypes[i].fullName : instTypes[i].name;
    shownType = 0;

    if (numInstTypes > 1) {
        const int y2 = point[2];
        centred(getString("InstSizeStr"), point[1], label);
        ldInst = createListDevice(kListX, y2, kListW, 3 * h + 2, 0);
        if (numInstTypes > 3) scrollButtons(y2, 0);
        activateListDevice(ldInst, nullptr, typesList, numInstTypes, mainFont,
                           RGB2Index(RGB_LIGHT_GREY), RGB2Index(RGB_LIGHT_YELLOW));
        setListDeviceCallbacks(ldInst, typesSelectedCallback, nullptr, nullptr);
        selectListItem(ldInst, 0);
        windowBevel(92, y2 - 3, 276, 3 * h + 8, 3, 0.5f, 1.3f);
        addControl("TypeList", 91, y2 - 4, 277, 3 * h + 9, doTypesInput);
    }

    const int y4 = point[4];
    centred(getString("SelectDriveStr"), point[3], label);
    int count = 0;
    char** drives = getDriveSizesList(0, &count);
    drivesCount = count;
    ldDrives = createListDevice(kListX, y4, kListW, 3 * h + 2, 0);
    if (count > 3) scrollButtons(y4, 2);
    if (count == 0) showStringBox("ErrNoDrivesFree", nullptr);
    activateListDevice(ldDrives, nullptr, drives, count, mainFont, RGB2Index(RGB_LIGHT_GREY),
                       RGB2Index(RGB_LIGHT_YELLOW));
    selectListItem(ldDrives, 0);
    windowBevel(92, y4 - 3, 276, 3 * h + 8, 3, 0.5f, 1.3f);
    addControl("DriveList", 91, y4 - 4, 277, 3 * h + 9, doDriveInput);

    const int y6 = point[6];
    centred(getString("SelectDirStr"), point[5], label);
    text = nullptr;
    cfgGetString(&settings, "Install", "DefaultDirectory", &text);
    std::snprintf(tempPath, sizeof tempPath, "%s", text ? text : "");
    editRegion = windowAddTextRegion(60, y6, 340, mainFont, JUSTIFY_LEFT,
                                     RGB2Index(RGB_LIGHTER_GREY), RGB2Index(RGB_BLACK));
    if (editRegion > 0)
        winSetupBackgroundTextInputRegion(editRegion, tempPath, INST_PATH_LEN - 1, nullptr, 0);
    windowBevel(57, y6 - 3, 346, h + 6, 3, 0.5f, 1.3f);
    addControl("Editbox", 56, y6 - 4, 347, h + 7, doEditBoxInput);

    text_font(mainFont);
    const char* next = getString("ButtonNext");
    const char* exitText = getString("ButtonExit");
    int wNext = text_width(next), wExit = text_width(exitText);
    const int bw = 45 + (wNext > wExit ? wNext : wExit), bh = h + 7;
    windowAddPanelButton("Exit", 10, H - bh - 10, bw, bh, exitText, doButtonProc, BUTTON_EXIT);
    windowAddPanelButton("Next", kPanelW - bw - 10, H - bh - 10, bw, bh, next, doButtonProc,
                         BUTTON_NEXT);
    addControl("Exit", 9, H - bh - 11, bw + 1, bh + 1, panelButtonInput);
    addControl("Next", kPanelW - bw - 11, H - bh - 11, bw + 1, bh + 1, panelButtonInput);
    if (editRegion > 0) winUpdateBackgroundTextInputRegion(editRegion, &BTIR);
    setControlFocus(0);
    windowDraw();

    bool caretDrawn = false; // the folder's routine ran on the last pass
    while (currentState == 0) {
        int code = getInput();
        if (code == INPUT_KEY_ESC || code == INPUT_KEY_ALT_X || code == INPUT_KEY_ALT_F4 ||
            code == INPUT_KEY_CLOSE) {
            doButtonProc(BUTTON_EXIT, EVENT_RELEASE);
            break;
        }
        if (code == INPUT_KEY_SHIFT_TAB || (code == INPUT_KEY_TAB && kb_shift_held()))
            setPreviousControl();
        else if (code == INPUT_KEY_TAB)
            setNextControl();
        if (currentState == 0) processControlInput(code);
        // The caret goes with the focus: once the focus has left the folder
        // (Tab, the arrows or a click), its text is shown again without it.
        const bool inFolder = folderHasFocus();
        if (caretDrawn && !inFolder && currentState == 0)
            winUpdateBackgroundTextInputRegion(editRegion, &BTIR);
        caretDrawn = inFolder;
        if (code == -1) block_for_tocks(1);
    }
    releaseInstallPanel();
    return currentState;
}

// ---- Finish panel ------------------------------------------------------------------

namespace {

constexpr int kFinishW = 360, kFinishH = 200;

} // namespace

void finishMessage(int failed, char* message, size_t size) {
    if (failed <= 0) {
        char* text = nullptr;
        cfgGetString(&settings, "AllDone", "Message", &text);
        std::snprintf(message, size, "%s", text ? text : "");
        convertNewLines(message, static_cast<int>(std::strlen(message)));
        return;
    }
    // A CD's plural text stands in for its missing singular (the CD's
    // language over the installer's English).
    const char* many =
        getStringOr("ErrNotInstalled", "%d items could not be installed.\nThe messages shown "
                                       "during the installation name them.");
    const char* one = std::strcmp(getStringOr("ErrNotInstalled", ""), "") != 0
                          ? many
                          : "1 item could not be installed.\nThe message shown during the "
                            "installation names it.";
    const char* format = failed == 1 ? getStringOr("ErrNotInstalledOne", one) : many;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    if (formatFits(format, "i"))
        std::snprintf(message, size, format, failed);
    else if (formatFits(format, ""))
        std::snprintf(message, size, format);
    else
        std::snprintf(message, size, "%s", format);
#pragma GCC diagnostic pop
}

int panelFinish(void) {
    currentState = 0;
    rect r = {0, 0, 639, 479};
    windowGetRect(&r);
    const int x = (r.lrx - kFinishW) / 2, y = (r.lry - kFinishH) / 2;

    char* background = nullptr;
    if (cfgGetString(&settings, "AllDone", "Background", &background) && background &&
        *background) {
        instDebugPrintf("Displaying screen, %s ...\n", background);
        windowDisplayWithPalette(background, nullptr);
    }
    selectWindow("Main");
    if (!createDimmedWindow("Finished", x, y, kFinishW, kFinishH, 0.65f, WINDOW_MOVE_ON_TOP))
        return PANEL_NO_BOX;
    pushWindow("Finished");
    initControls();

    const int h = text_height();
    const char* ok = getString("ButtonOK");
    const int bw = text_width(ok) + 45, bh = h + 7;
    windowAddPanelButton("OK", kFinishW - bw - 10, kFinishH - bh - 10, bw, bh, ok, doButtonProc,
                         BUTTON_OK);
    addControl("OK", kFinishW - bw - 11, kFinishH - bh - 11, bw + 1, bh + 1, panelButtonInput);

    const int failed = installFailures();
    char message[1024];
    finishMessage(failed, message, sizeof message);
    windowWrapLine(windowGetPYXID(), message, kFinishW - 20, kFinishH - 20, 10, 10,
                   RGB2Index(RGB_WHITE) | TEXT_NO_FILL | TEXT_SHADOW, JUSTIFY_LEFT);
    if (mouse_hidden()) mouse_show();
    windowDraw();

    while (currentState == 0) {
        int code = getInput();
        if (code == INPUT_KEY_ESC || code == INPUT_KEY_CLOSE) currentState = PANEL_DONE;
        processControlInput(code);
        if (code == -1) block_for_tocks(1);
    }
    controlsClose();

    if (failed > 0) {
        const char* question =
            getStringOr("RollBackStr", "Remove what was installed, so that it can be installed "
                                       "again later?");
        int answer = win_yes_no(question, 170, 140, 0x10104);
        if (answer == 1) {
            rollBackInstall();
            currentState = PANEL_QUIT;
        }
    }
    return currentState;
}

// ---- Text panels -------------------------------------------------------------------

namespace {

constexpr int kTextW = 560, kTextH = 376; // as tall as the install panel
constexpr int kScrollW = 15;              // the arrow buttons and the track beside the text

// The panel being shown: its wrapped lines and the box they scroll in.
struct TextView {
    char* text = nullptr; // the whole text, held once
    WrapIndex lines;      // its wrapped lines
    int count = 0;
    int head = 0;                   // the first line shown
    int x = 0, y = 0, w = 0, h = 0; // the text box in the panel's window
    int rows = 0;                   // lines the box shows
    int lineH = 0;
    int trackX = 0, trackY = 0, trackH = 0; // the scroll track between the arrow buttons
    unsigned char* under = nullptr;         // the panel's pixels under the box
    unsigned char* underTrack = nullptr;    // and under the track
};

TextView view;

// Puts back the saved pixels of the rectangle (x, y, w, h) of the current
// window; save is 1 to take them instead.
void keepPixels(unsigned char* store, int x, int y, int w, int h, bool save) {
    unsigned char* buf = windowGetBuffer();
    int pitch = windowWidth();
    if (!buf || !store) return;
    for (int row = 0; row < h; row++) {
        unsigned char* screen = buf + (y + row) * pitch + x;
        unsigned char* kept = store + row * w;
        if (save)
            std::memcpy(kept, screen, size_t(w));
        else
            std::memcpy(screen, kept, size_t(w));
    }
}

int maxHead() {
    return view.count > view.rows ? view.count - view.rows : 0;
}

// Draws the visible lines and the thumb of the track.
void drawTextView() {
    keepPixels(view.under, view.x, view.y, view.w, view.h, false);
    if (view.trackH > 0)
        keepPixels(view.underTrack, view.trackX, view.trackY, kScrollW, view.trackH, false);
    const int winId = windowGetPYXID();
    const int colourWord = RGB2Index(RGB_WHITE) | TEXT_NO_FILL | TEXT_SHADOW;
    for (int i = 0; i < view.rows && view.head + i < view.count; i++) {
        const char* line;
        int length = windowWrapIndexLine(&view.lines, view.head + i, &line);
        windowPrintBuf(winId, line, length, view.w, view.y + view.h, view.x,
                       view.y + i * view.lineH, colourWord, JUSTIFY_LEFT);
    }
    if (view.count > view.rows && view.trackH > 6) {
        // The thumb: as long as the shown part is of the whole, lightened.
        int thumbH = view.trackH * view.rows / view.count;
        if (thumbH < 6) thumbH = 6;
        int thumbY = view.trackY + (view.trackH - thumbH) * view.head / maxHead();
        unsigned char* buf = windowGetBuffer();
        if (buf)
            dimBuffer(buf + thumbY * windowWidth() + view.trackX + 2, windowWidth(), kScrollW - 4,
                      thumbH, 1.6f);
    }
    windowDraw();
}

void scrollTextTo(int head) {
    if (head > maxHead()) head = maxHead();
    if (head < 0) head = 0;
    if (head == view.head) return;
    view.head = head;
    drawTextView();
}

void onTextScroll(int value, int event) {
    if (event == EVENT_PRESS) scrollTextTo(view.head + (value == 0 ? -1 : 1));
}

// The scrolling keys; 1 when key was one of them.
int textScrollKey(int key) {
    switch (key) {
        case INPUT_KEY_UP:
            scrollTextTo(view.head - 1);
            return 1;
        case INPUT_KEY_DOWN:
            scrollTextTo(view.head + 1);
            return 1;
        case SCROLL_KEY_PGUP:
            scrollTextTo(view.head - (view.rows > 1 ? view.rows - 1 : 1));
            return 1;
        case SCROLL_KEY_PGDN:
            scrollTextTo(view.head + (view.rows > 1 ? view.rows - 1 : 1));
            return 1;
        case SCROLL_KEY_HOME:
            scrollTextTo(0);
            return 1;
        case SCROLL_KEY_END:
            scrollTextTo(maxHead());
            return 1;
        default:
            return 0;
    }
}

// The buttons' input: Left and Right move between them (Up and Down scroll).
int doTextButtonInput(int key) {
    switch (key) {
        case INPUT_KEY_ENTER:
        case INPUT_KEY_SPACE:
            pressFocusedButton();
            break;
        case INPUT_KEY_LEFT:
            setPreviousControl();
            break;
        case INPUT_KEY_RIGHT:
            setNextControl();
            break;
        default:
            break;
    }
    return key;
}

void releaseTextPanel() {
    windowWrapIndexFree(&view.lines);
    if (view.text) myfree(view.text, "panels", __LINE__);
    if (view.under) myfree(view.under, "panels", __LINE__);
    if (view.underTrack) myfree(view.underTrack, "panels", __LINE__);
    view = TextView{};
    controlsClose();
    deleteWindow("TextPanel");
    popWindow();
}

// Both panels: the text in its box, and Decline (licence only) with Accept,
// or OK. See panelLicense.
int textPanel(int which) {
    currentState = 0;
    const char* member = textPanelFile(which);
    char* text = member ? textPanelLoad(member) : nullptr;
    if (!text) {
        textPanelError(member ? member : "");
        return PANEL_NO_WINDOW;
    }
    const int x = (640 - kTextW) / 2, y = (480 - kTextH) / 2;
    selectWindow("Main");
    if (!createDimmedWindow("TextPanel", x, y, kTextW, kTextH, 0.55f, WINDOW_MOVE_ON_TOP)) {
        myfree(text, "panels", __LINE__);
        return PANEL_NO_WINDOW;
    }
    pushWindow("TextPanel");
    initControls();

    const int mainFont = windowGetFont();
    const int titleFont = scriptNumber("Install", "TitleFont", 0);
    text_font(titleFont);
    const int t = text_height();
    char* titleText = nullptr;
    cfgGetString(&settings, "Install", "Title", &titleText);
    windowSetFont(titleFont);
    windowPrintBuf(windowGetPYXID(), titleText ? titleText : "", 255, kTextW, kTextH, 0, 10,
                   RGB2Index(RGB_WHITE) | TEXT_NO_FILL, JUSTIFY_CENTER);
    windowSetFont(mainFont);
    text_font(mainFont);
    const int h = text_height();

    // The buttons along the bottom, the text box above them.
    const bool license = which == TEXT_PANEL_LICENSE;
    const char* accept = getString(license ? "ButtonAccept" : "ButtonOK");
    const char* decline = license ? getString("ButtonDecline") : "";
    int wa = text_width(accept), wd = text_width(decline);
    const int bw = 45 + (wa > wd ? wa : wd), bh = h + 7;

    view.lineH = h > 0 ? h : 1;
    view.x = 20;
    view.y = 10 + t + 15;
    view.w = kTextW - 40 - 4 - kScrollW;
    const int boxBottom = kTextH - bh - 20 - 10;
    view.rows = (boxBottom - view.y) / view.lineH;
    if (view.rows < 1) view.rows = 1;
    view.h = view.rows * view.lineH;
    view.text = text;
    view.count = windowWrapIndexBuild(&view.lines, text, view.w);

    windowBevel(view.x - 4, view.y - 4, view.w + 8, view.h + 8, 3, 0.5f, 1.3f);
    const int sx = view.x + view.w + 4;
    const char up[2] = {0x18, 0}, down[2] = {0x19, 0};
    windowAddPanelButton("TextUp", sx, view.y - 4, kScrollW, kScrollW, up, onTextScroll, 0);
    windowAddPanelButton("TextDn", sx, view.y + view.h + 4 - kScrollW, kScrollW, kScrollW, down,
                         onTextScroll, 1);
    view.trackX = sx;
    view.trackY = view.y - 4 + kScrollW + 1;
    view.trackH = view.h + 8 - 2 * kScrollW - 2;
    if (view.trackH > 2)
        windowBevel(sx, view.trackY, kScrollW, view.trackH, 1, 0.5f, 1.3f);
    else
        view.trackH = 0;
    // What each redraw paints over, kept as it is now: the box, and the track
    // between the arrow buttons (the buttons draw themselves).
    view.under =
        static_cast<unsigned char*>(mymalloc(size_t(view.w) * size_t(view.h), "panels", __LINE__));
    keepPixels(view.under, view.x, view.y, view.w, view.h, true);
    if (view.trackH > 0) {
        view.underTrack = static_cast<unsigned char*>(
            mymalloc(size_t(kScrollW) * size_t(view.trackH), "panels", __LINE__));
        keepPixels(view.underTrack, view.trackX, view.trackY, kScrollW, view.trackH, true);
    }

    if (license) {
        windowAddPanelButton("Decline", 10, kTextH - bh - 10, bw, bh, decline, doButtonProc,
                             BUTTON_DECLINE);
        addControl("Decline", 9, kTextH - bh - 11, bw + 1, bh + 1, doTextButtonInput);
    }
    const char* acceptName = license ? "Accept" : "OK";
    windowAddPanelButton(acceptName, kTextW - bw - 10, kTextH - bh - 10, bw, bh, accept,
                         doButtonProc, license ? BUTTON_ACCEPT : BUTTON_OK);
    addControl(acceptName, kTextW - bw - 11, kTextH - bh - 11, bw + 1, bh + 1, doTextButtonInput);
    setControlFocusByName(acceptName);
    if (mouse_hidden()) mouse_show();
    view.head = 0;
    drawTextView();

    while (currentState == 0) {
        int code = getInput();
        if (code == INPUT_KEY_ESC || code == INPUT_KEY_ALT_X || code == INPUT_KEY_ALT_F4 ||
            code == INPUT_KEY_CLOSE) {
            currentState = license ? PANEL_QUIT : PANEL_DONE;
            break;
        }
        if (code == INPUT_KEY_SHIFT_TAB || (code == INPUT_KEY_TAB && kb_shift_held()))
            setPreviousControl();
        else if (code == INPUT_KEY_TAB)
            setNextControl();
        else if (textScrollKey(code))
            code = -2; // taken
        if (currentState == 0 && code != -2) processControlInput(code);
        if (code == -1) block_for_tocks(1);
    }
    releaseTextPanel();
    return currentState;
}

} // namespace

const char* textPanelFile(int which) {
    char* name = nullptr;
    bool found = which == TEXT_PANEL_LICENSE ? cfgGetString(&settings, "License", "TextFile", &name)
                                             : cfgGetString(&settings, "Readme", "TextFile", &name);
    return found && name && *name ? name : nullptr;
}

size_t textPanelNormalize(char* text, size_t size) {
    size_t in = 0, out = 0;
    if (size >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        in = 3;
    for (; in < size; in++) {
        unsigned char c = static_cast<unsigned char>(text[in]);
        if (c == '\r') {
            text[out++] = '\n';
            if (in + 1 < size && text[in + 1] == '\n') in++;
        } else if (c == '\t') {
            text[out++] = ' ';
        } else if (c == '\n' || (c >= 0x20 && c != 0x7F)) {
            text[out++] = static_cast<char>(c);
        }
    }
    text[out] = '\0';
    return out;
}

char* textPanelLoad(const char* member) {
    int size = 0;
    unsigned char* bytes = datafileLoadBlock(member, &size);
    if (!bytes) return nullptr;
    // One byte more for the end, the block grown where it lies (a large one
    // is remapped, not copied): the text is held once.
    auto* text = static_cast<char*>(myrealloc(bytes, size_t(size) + 1, "panels", __LINE__));
    textPanelNormalize(text, size_t(size));
    return text;
}

void textPanelError(const char* member) {
    const char* format = getStringOr("ErrTextFile", "The file %s could not be read from the CD.");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (formatFits(format, "s"))
        sprintfBox(format, member);
    else
        sprintfBox("%s", format);
#pragma GCC diagnostic pop
}

int panelLicense(void) {
    return textPanel(TEXT_PANEL_LICENSE);
}

int panelReadme(void) {
    return textPanel(TEXT_PANEL_README);
}
