// qvscreen: the installer's first screen on a CD, and the toolkit on it.
//
//   qvscreen [--controls] [CD]
//                     CD: a folder holding install.dat; default: the current
//                     folder. --controls opens the page of controls at once.
//   qvscreen --guides CD OUT.png
//                     the panels' and the bar's rectangles over the CD's
//                     install background (guides.h).
//
// It starts as setup starts: install.dat and its script, the window system
// at 640x480 in 256 colours through the toolkit (initWindow), the Main
// window with the [Startup] Font and the Loading2 text, the AAF fonts, and
// the background of [Install] Background shown in its own palette. Then it
// lays a darkened panel over the background with a title, a paragraph
// wrapped in an AAF font with a justified line under it, and four buttons:
// "Message" opens a message box, "Controls" the page of controls (gallery.h:
// a typed field, a list with its scroll bar, a progress bar, Tab moving the
// focus), "Install" (on the CD's button pictures) counts its presses, "Exit"
// quits. Esc quits too. "Message" shows the installer's message box
// (sprintfBox), as its errors appear on the screen. The mouse cursor is the
// installer's (initMouse: the script's [Startup] Mouse or the arrow).
//
// Exit status: 0 done, 1 the CD or the window system could not be used, 2
// usage error.
#include "install/fontmgr.h"
#include "install/instlib.h"
#include "install/instutil.h"
#include "install/memdbg.h"
#include "install/mousemgr.h"
#include "install/settings.h"
#include "install/toolkit/window.h"
#include "lib/color/color.h"
#include "lib/config/config.h"
#include "lib/host/host.h"
#include "lib/pyx/button.h"
#include "lib/pyx/input.h"
#include "lib/pyx/mouse.h"
#include "lib/pyx/pyx.h"
#include "lib/pyx/text.h"
#include "lib/pyx/winmain.h"
#include "tools/qvscreen/gallery.h"
#include "tools/qvscreen/guides.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <strings.h>
#include <system_error>

namespace fs = std::filesystem;

namespace {

const char* kUsage = "usage: qvscreen [--controls] [CD]\n"
                     "       qvscreen --guides CD OUT.png\n"
                     "       qvscreen --help | --version\n";

const char* kHelp =
    "qvscreen shows the installer's first screen from a CD: its background picture in\n"
    "its own palette, and the installer's toolkit on it: a darkened panel with text\n"
    "wrapped in the CD's anti-aliased fonts, buttons with the default bevel and with\n"
    "the CD's button pictures, and a message box. Controls opens a page with a text\n"
    "field, a list with a scroll bar, a progress bar and Tab moving the focus. Esc or\n"
    "Exit quits.\n"
    "\n"
    "  --controls    open the page of controls at once (Esc or Close goes back)\n"
    "  --guides CD OUT.png\n"
    "                draw the rectangles of the install panel, the licence and readme\n"
    "                panels, the finish box and the progress bar over the CD's install\n"
    "                background, for its designer, and write it as a PNG\n"
    "  CD            a folder holding install.dat (scripts/run-demo.sh makes the demo\n"
    "                CD in BUILD/demo-cd); default: the current folder\n"
    "\n"
    "QV_VIDEO=headless runs without a display (input from QV_SCRIPT); QV_WINDOWED=1\n"
    "opens a window instead of the whole screen.\n"
    "\n"
    "Exit status: 0 done, 1 failure, 2 usage error.\n";

const char* kVersion = "qvscreen 1.0\n";

// The panel, in the place and size of the installer's install panel.
constexpr int kPanelX = 90, kPanelW = 460;
constexpr int kButtonW = 112, kButtonH = 28; // the size of the CD's button pictures
constexpr int kSmallButtonW = 96;            // the buttons with the default bevel

enum Action { ACTION_NONE, ACTION_MESSAGE, ACTION_CONTROLS, ACTION_INSTALL, ACTION_EXIT };
int g_action = ACTION_NONE;
int g_installs = 0;
bool g_openControls = false; // --controls

int white() {
    return colorTable[0x7FFF];
}

// A font number of the CD: the AAF font wanted when the AAF fonts loaded,
// otherwise the window's font.
int fontOr(int aaf, bool haveAaf, int fallback) {
    return haveAaf ? aaf : fallback;
}

// Reads [section] key as a number; fallback when missing.
int scriptNumber(const char* section, const char* key, int fallback) {
    int v = fallback;
    return cfgGetValue(&settings, section, key, &v) ? v : fallback;
}

void onButton(int action, int event) {
    if (event == EVENT_RELEASE) g_action = action;
}

const char* kParagraph =
    "This is the installer's toolkit on the demo CD. The background is a PCX picture from "
    "install.dat, shown in its own palette; this panel is the screen behind it, darkened. "
    "The text is wrapped to the panel's width in an anti-aliased AAF font that qvfont made "
    "from DejaVu Sans.\n"
    "The buttons below have the toolkit's default bevel or the CD's own pictures.";

// The panel: its window, and the status line at its foot, whose dimmed
// background is kept so that a new status can be drawn over it.
struct Panel {
    int id = -1;
    int statusY = 0, statusH = 0;
    unsigned char* statusBack = nullptr;
};

void showStatus(Panel& p, const char* text) {
    unsigned char* buf = win_get_buf(p.id);
    std::memcpy(buf + p.statusY * kPanelW, p.statusBack, size_t(kPanelW) * size_t(p.statusH));
    windowPrintBuf(p.id, text, 255, kPanelW - 40, p.statusY + p.statusH, 20, p.statusY,
                   white() | TEXT_NO_FILL | TEXT_SHADOW, JUSTIFY_CENTER);
    rect r = {0, p.statusY, kPanelW - 1, p.statusY + p.statusH - 1};
    win_draw_rect(p.id, &r);
}

// A button of the panel: the default bevel with a dark label, or the CD's
// pictures with a light one.
void addButton(const char* name, const char* label, int x, int y, int w, int action,
               const char* down = nullptr, const char* up = nullptr) {
    if (!windowAddButton(name, x, y, w, kButtonH, 0)) return;
    if (down || up) {
        windowAddButtonGfx(name, down, up, nullptr);
        windowSetTextColor(1.0f, 1.0f, 1.0f);
        windowSetTextFlags(TEXT_NO_FILL | TEXT_SHADOW);
    } else {
        windowSetTextColor(0.1f, 0.1f, 0.15f);
        windowSetTextFlags(TEXT_NO_FILL);
    }
    windowAddButtonText(name, label);
    windowAddButtonCfunc(name, onButton, action);
    windowResetTextAttributes();
}

void demoPanel(bool haveAaf, int mainFont) {
    const int titleFont = fontOr(101, haveAaf, mainFont);
    const int textFont = fontOr(100, haveAaf, mainFont);
    text_font(titleFont);
    const int th = text_height();
    text_font(textFont);
    const int lh = text_height();
    const int textW = kPanelW - 40;
    int lines = 0;
    char** wrapped = windowWordWrap(kParagraph, textW, 0, &lines);
    windowFreeWordList(wrapped, lines);
    const int paragraphH = lines * (lh + 2);
    const int y0 = 14, y1 = y0 + th + 12, y2 = y1 + paragraphH + 10, y3 = y2 + 3 * lh + 16;
    const int statusY = y3 + kButtonH + 10;
    const int panelH = statusY + lh + 14;
    selectWindow("Main");
    if (!createDimmedWindow("Panel", kPanelX, 124, kPanelW, panelH, 0.6f, 0)) return;
    pushWindow("Panel");
    Panel panel;
    panel.id = windowGetPYXID();
    panel.statusY = statusY;
    panel.statusH = lh + 2;
    panel.statusBack = static_cast<unsigned char*>(
        mymalloc(size_t(kPanelW) * size_t(panel.statusH), "qvscreen", __LINE__));
    std::memcpy(panel.statusBack, win_get_buf(panel.id) + statusY * kPanelW,
                size_t(kPanelW) * size_t(panel.statusH));

    text_font(titleFont);
    char* title = nullptr;
    cfgGetString(&settings, "Install", "Title", &title);
    windowPrintBuf(panel.id, title ? title : "", 255, kPanelW, panelH, 0, y0,
                   white() | TEXT_NO_FILL | TEXT_SHADOW, JUSTIFY_CENTER);

    text_font(textFont);
    windowWrapLineWithSpacing(panel.id, kParagraph, textW, paragraphH, 20, y1,
                              white() | TEXT_NO_FILL, JUSTIFY_LEFT, 2);
    windowSetTextColor(1.0f, 0.85f, 0.45f);
    windowFormatMessage("Lines are set to the left,", 20, y2, textW, lh, JUSTIFY_LEFT);
    windowFormatMessage("centred,", 20, y2 + lh + 4, textW, lh, JUSTIFY_CENTER);
    windowFormatMessage("or to the right.", 20, y2 + 2 * (lh + 4), textW, lh, JUSTIFY_RIGHT);
    windowResetTextAttributes();

    const int gap = (kPanelW - 3 * kSmallButtonW - kButtonW) / 5;
    int x = gap;
    addButton("Message", "Message", x, y3, kSmallButtonW, ACTION_MESSAGE);
    x += kSmallButtonW + gap;
    addButton("Controls", "Controls", x, y3, kSmallButtonW, ACTION_CONTROLS);
    x += kSmallButtonW + gap;
    addButton("Install", "Install", x, y3, kButtonW, ACTION_INSTALL, "BUTTOND.PCX", "BUTTONU.PCX");
    x += kButtonW + gap;
    addButton("Exit", "Exit", x, y3, kSmallButtonW, ACTION_EXIT);
    windowDraw();
    showStatus(panel, "Esc or Exit quits.");
    if (g_openControls) g_action = ACTION_CONTROLS;

    for (;;) {
        int c = getInput();
        if (c == 27 || g_action == ACTION_EXIT) break;
        int action = g_action;
        g_action = ACTION_NONE;
        if (action == ACTION_INSTALL) {
            g_installs++;
            char line[64];
            std::snprintf(line, sizeof line, "Install pressed %d time%s.", g_installs,
                          g_installs == 1 ? "" : "s");
            showStatus(panel, line);
        } else if (action == ACTION_MESSAGE) {
            // The installer's message box: on the screen while the window
            // system runs; it waits for Done or Esc.
            sprintfBox("This is the installer's message box.\nIts errors and notes appear "
                       "like this, over the panel.");
            showStatus(panel, "The message box was closed.");
        } else if (action == ACTION_CONTROLS) {
            galleryPanel(titleFont, textFont);
            selectWindow("Panel");
            showStatus(panel, "Back from the controls.");
        }
        if (c == -1) block_for_tocks(5);
    }
    myfree(panel.statusBack, "qvscreen", __LINE__);
    popWindow();
}

} // namespace

int pyx_main(int, char**) {
    initDatabase(); // ends the run with a message when install.dat cannot be opened
    initSettings();
    win_set_minimized_title(getString("ProgramName"));
    if (host_getcwd(sourcePath, sizeof sourcePath) != HOST_OK) sourcePath[0] = '\0';
    initWindow(1, PYX_INIT_SCREEN_BUFFER);

    createWindow("Main", 0, 0, 640, 480, colorTable[0], 0);
    selectWindow("Main");
    int font = scriptNumber("Startup", "Font", 0);
    windowSetFont(font);
    windowSetTextColor(1.0f, 1.0f, 1.0f);
    windowSetTextFlags(TEXT_NO_FILL | TEXT_SHADOW);
    const char* loading = getString("Loading2");
    windowPrint(loading, 0, 0, 0, white() | TEXT_NO_FILL);
    windowDrawRect(0, 0, text_width(loading), text_height());

    bool haveAaf = FMInit() == 0 && text_add_manager(&aliasMgr) == 0;
    windowSetFont(font);
    initMouse();
    char* background = nullptr;
    if (cfgGetString(&settings, "Install", "Background", &background) && background &&
        *background && !windowDisplayWithPalette(background, nullptr))
        std::fprintf(stderr, "qvscreen: %s: the background %s cannot be shown\n", sourcePath,
                     background);

    demoPanel(haveAaf, font);

    mouseClose();
    FMExit();
    windowClose();
    settingsClose();
    return 0;
}

int main(int argc, char** argv) {
    int first = 1;
    bool guides = argc > 1 && std::strcmp(argv[1], "--guides") == 0;
    if (guides && argc != 4) {
        std::fprintf(stderr, "qvscreen: --guides needs a CD and an OUT.png\n%s", kUsage);
        return 2;
    }
    std::string guidesOut = guides ? fs::absolute(argv[3]).string() : "";
    if (guides) first = 2, argc = 3;
    if (argc > 1 && std::strcmp(argv[1], "--controls") == 0) {
        g_openControls = true;
        first = 2;
    }
    std::string arg = argc > first ? argv[first] : "";
    if (arg == "--help" || arg == "-h") {
        std::fputs(kHelp, stdout);
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (arg == "--version") {
        std::fputs(kVersion, stdout);
        return 0;
    }
    if (argc > first + 1 || (!arg.empty() && arg[0] == '-')) {
        std::fprintf(stderr, "qvscreen: unexpected argument '%s'\n%s",
                     argv[argc > first + 1 ? first + 1 : first], kUsage);
        return 2;
    }
    std::error_code ec;
    fs::path cd = arg.empty() ? fs::current_path(ec) : fs::path(arg);
    if (!fs::is_directory(cd, ec)) {
        std::fprintf(stderr, "qvscreen: %s: no such folder\n", cd.c_str());
        return 1;
    }
    bool found = false;
    for (const auto& e : fs::directory_iterator(cd, ec))
        if (strcasecmp(e.path().filename().c_str(), "install.dat") == 0) found = true;
    if (!found) {
        std::fprintf(stderr, "qvscreen: %s: no install.dat in this folder\n", cd.c_str());
        return 1;
    }
    fs::current_path(cd, ec);
    if (ec) {
        std::fprintf(stderr, "qvscreen: %s: %s\n", cd.c_str(), ec.message().c_str());
        return 1;
    }
    if (guides) return guidesRun(guidesOut.c_str());
    return PYX95_main(1, argv);
}
