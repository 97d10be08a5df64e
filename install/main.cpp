// main: the setup program.
//
//   setup                           the installer on the 640x480 screen
//   setup /S [/ACCEPTLICENSE] [/OVERWRITE] [/TYPE=name] [/D=path]
//                                  installs without a screen (install/unattended)
//   setup /VERIFY | /REPAIR        checks the installation against the CD, or
//                                  copies missing and changed files again
//                                  (install/verify)
//   setup --help | --version
//
// Without /S, setup goes through the window library's program entry
// (PYX95_main, which takes the start-up lock and calls pyx_main). pyx_main
// brings the installer up in a fixed order: the archive install.dat, the
// script, the host window's name, the source folder, the toolkit at 640x480
// in 256 colours with the Main window and the Loading2 line, the mouse
// cursor ([Startup] Mouse, hidden until a panel shows it), the
// install types, the drives, the AAF fonts, the widgets. doInstall shows the
// install background and runs the panels (install/panels): the licence when
// the script has [License], install, installing, finish, and the readme when
// it has [Readme]; cleanup
// shuts everything down in reverse order and, after a finished install,
// starts the end programs of [End]: ConfigExe and Run waited for, Run2 not.
// Then the memory still held is reported on the debug channel.
//
// Decisions:
// - The installer works in the folder that holds install.dat. That is the
//   folder it was started in, as always; when that folder has no install.dat
//   (a desktop entry, a shell somewhere else, a launcher with another working
//   folder), the folder of the setup program itself is taken when it has one,
//   and becomes the current folder before anything else starts. So sourcePath
//   stays "the folder the installer runs in", the CD drive is that folder,
//   and the relative paths of the script (install.dat, the files to copy,
//   the end programs) are all taken from it. When neither folder has
//   install.dat, the error names the file and both folders.
// - Windows-style switches start with '/', the usual --help and --version
//   with two dashes (and -h, /?), so neither can be taken for the other.
// - The exit status says whether the product was installed, as setup /S's
//   does: 0 everything was installed; 1 something could not be installed
//   and was kept, or nothing could start (no install type, the screen, a
//   second copy already running, the install panel without its window), or
//   a roll-back left items (named in its message); 3 the user left without
//   installing (Exit on the install panel, Decline on the licence panel), or
//   cancelled, or had a faulty installation removed, and nothing is left.
// - The window's close button, SIGTERM and SIGHUP reach the panels as a
//   close request (PYX95_take_close_requests, INPUT_KEY_CLOSE) instead of
//   ending setup in the middle of its copy.
// - A licence text the script names but install.dat lacks stops the
//   installer after its message box, with status 1 and nothing installed: a
//   licence the user cannot read cannot be accepted. A missing readme only
//   shows its box: the product is installed by then.
// - The readme panel follows the finish panel whenever the product stays
//   installed (also when some items failed), and not after a roll-back.
// - A panel that cannot make its window stops the installation there: the
//   installing panel never runs without a chosen type and folder, which only
//   the install panel gives it.
// - One setup of a product runs at a time (takeProductLock, the product's
//   title as a named lock): a second one, on the screen or with /S, /VERIFY
//   or /REPAIR, stops at once with a message naming the product, status 1,
//   having changed nothing.
// - There is no COM on this host: shortcuts are written by lib/host, so the
//   ErrNoShortcuts box of a failed start never shows.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "install/fontmgr.h"
#include "install/instlib.h"
#include "install/instsys.h"
#include "install/instutil.h"
#include "install/memdbg.h"
#include "install/mousemgr.h"
#include "install/panels.h"
#include "install/settings.h"
#include "install/toolkit/widget.h"
#include "install/toolkit/window.h"
#include "install/unattended.h"
#include "install/verify.h"
#include "lib/color/color.h"
#include "lib/db/db.h"
#include "lib/host/host.h"
#include "lib/host/text.h"
#include "lib/host/video.h"
#include "lib/pyx/debug.h"
#include "lib/pyx/mouse.h"
#include "lib/pyx/pyx.h"
#include "lib/pyx/text.h"
#include "lib/pyx/winmain.h"

// Set by doInstall when the finish panel was closed after an installation;
// read by cleanup.
int runExternals = 0;

namespace {

constexpr const char* kUsage = "usage: setup\n"
                               "       setup /S [/ACCEPTLICENSE] [/OVERWRITE] [/TYPE=name] "
                               "[/D=folder]\n"
                               "       setup /VERIFY | /REPAIR [/REPORT=file]\n"
                               "       setup --help | --version\n";

constexpr const char* kHelp =
    "setup installs the product of the CD it stands on: it reads install.ini from\n"
    "install.dat in its folder (the folder it is started in, or else its own).\n"
    "Without arguments it shows the installer's screens.\n"
    "\n"
    "  /S             install unattended: no screen, no questions; one line per\n"
    "                 step on standard output, messages on standard error\n"
    "  /ACCEPTLICENSE accept the product's licence with /S (needed when the CD\n"
    "                 has one; the screen shows it instead)\n"
    "  /OVERWRITE     with /S, replace files in the folder that this product did\n"
    "                 not install (without it /S installs nothing there): they\n"
    "                 are kept aside in the folder's .qvkept and put back by the\n"
    "                 uninstall; the screen asks instead\n"
    "  /TYPE=name     the install type (a key of [Install] InstallTypes; default:\n"
    "                 the first type)\n"
    "  /D=folder      where to install, as on the install panel: C:\\GAMES\\X, or\n"
    "                 \\GAMES\\X on the first drive with room (default: the script's\n"
    "                 DefaultDirectory); must come last, spaces allowed. A drive's\n"
    "                 root, the CD, the Windows or Start menu folders, a folder\n"
    "                 outside the machine or holding another product are refused\n"
    "  /VERIFY        compare every file the installation copied (its uninstall\n"
    "                 log) with the CD and name those missing or changed\n"
    "  /REPAIR        the same, then copy those files again from the CD\n"
    "  /REPORT=file   with /VERIFY or /REPAIR: also write the files found missing\n"
    "                 or changed to file (a DOS path), one a line\n"
    "\n"
    "Ctrl+C, SIGTERM or SIGHUP cancels an unattended installation and rolls it\n"
    "back; on the screen they and the window's close button are the panel's Exit.\n"
    "Exit status: 0 everything installed, 1 something could not be installed (the\n"
    "count is printed with /S) or nothing could be, another setup of the product\n"
    "is running, or a roll-back left items (named), 2 usage error (/S without\n"
    "/ACCEPTLICENSE on a CD with a licence among them), 3 left without\n"
    "installing, or cancelled or removed with nothing left.\n"
    "Exit status with /VERIFY and /REPAIR: 0 every file is as on the CD (all put\n"
    "back), 1 files are missing or changed (not all could be put back), 2 usage\n"
    "error, 4 the product is not installed or its uninstall log is refused\n"
    "(nothing was checked or changed).\n";

// The exit status of the run on the screen (see Decisions).
int screenStatus = UNATTENDED_FAILED;

int scriptNumber(const char* section, const char* key, int fallback) {
    int v = fallback;
    return cfgGetValue(&settings, section, key, &v) ? v : fallback;
}

// Shows the install background and runs the panels in turn.
void doInstall() {
    char* background = nullptr;
    cfgGetString(&settings, "Install", "Background", &background);
    instDebugPrintf("Loading install background, %s...\n", background ? background : "");
    if (background && *background) windowDisplayWithPalette(background, nullptr);

    // The licence, when the script has one, before anything is chosen:
    // Decline leaves as Exit does; a licence that cannot be shown cannot be
    // accepted, so the installer stops there (its box named the file).
    if (textPanelFile(TEXT_PANEL_LICENSE)) {
        int answer = panelLicense();
        if (answer != PANEL_DONE) {
            screenStatus = answer == PANEL_QUIT ? UNATTENDED_CANCELLED : UNATTENDED_FAILED;
            return;
        }
    }
    int result = panelInstall();
    if (result == PANEL_QUIT) {
        screenStatus = UNATTENDED_CANCELLED;
        return;
    }
    if (result != PANEL_DONE) return; // no window: no type and no folder were chosen
    // After a cancel, or a roll-back the user asked for on the finish panel,
    // "nothing left" only when the roll-back removed everything.
    result = panelInstalling();
    if (result == PANEL_QUIT) {
        screenStatus = installLeftovers() ? UNATTENDED_FAILED : UNATTENDED_CANCELLED;
        return;
    }
    int failed = installFailures();
    result = panelFinish();
    if (result == PANEL_QUIT) {
        screenStatus = installLeftovers() ? UNATTENDED_FAILED : UNATTENDED_CANCELLED;
        return;
    }
    // A finish box that cannot be made still leaves the product installed,
    // but runs no end program.
    screenStatus = failed ? UNATTENDED_FAILED : UNATTENDED_OK;
    if (result == PANEL_DONE) runExternals = 1;
    // The readme of the installed product; one that cannot be read is named
    // in a box and the installation stands.
    if (textPanelFile(TEXT_PANEL_README)) panelReadme();
}

// One installer of a product at a time: two would share its folder, its
// registry entries and its uninstall log. The lock is the product's title
// (as its registry entries name it, letters without case); the kernel
// releases it when setup ends, however it ends. False, after the message
// naming the product, when another setup holds it.
bool takeProductLock(bool console) {
    char* title = nullptr;
    if (!cfgGetString(&settings, "Registry Settings", "Title", &title) || !title || !*title)
        if (!cfgGetString(&settings, "Install", "Title", &title) || !title || !*title)
            return true; // nothing to tell two products apart by
    std::string name = "setup.product.";
    for (const char* p = title; *p; p++)
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    int h = host_lock_named(name.c_str());
    if (h != VIDEO_EEXIST) return true; // held now (or no locks on this host)
    std::string text = std::string("Another setup is installing ") + title +
                       " now. Try again when it has finished.";
    if (console)
        host_error_line(("setup: " + text).c_str());
    else
        host_msgbox(getString("ProgramName"), text.c_str(), HOST_MB_OK | HOST_MB_ICONSTOP);
    return false;
}

void cleanup() {
    instDebugPrintf("Cleaning up... ");
    freeDriveSizes();
    FMExit();
    widgetsClose();
    mouseClose();
    windowClose();
    instDebugPrintf("done.\n");
    if (runExternals) {
        runExternal("ConfigExe", 1);
        runExternal("Run", 1);
        runExternal("Run2", 0);
    }
    settingsClose();
    instDebugPrintf("%d bytes of total memory still allocated.\n", get_current_memory());
}

} // namespace

int pyx_main(int, char**) {
    // The close button and SIGTERM are the panels' Exit, not the end of the
    // program in the middle of its copy.
    PYX95_take_close_requests();
    initDatabase(); // ends the process with a message when install.dat cannot be opened
    initSettings();
    if (!takeProductLock(false)) {
        settingsClose();
        return 0; // screenStatus stays "failed"
    }
    win_set_minimized_title(getString("ProgramName"));
    if (host_getcwd(sourcePath, sizeof sourcePath) != HOST_OK) sourcePath[0] = '\0';
    initWindow(1, PYX_INIT_SCREEN_BUFFER); // ends the process with its message on failure

    createWindow("Main", 0, 0, 640, 480, colorTable[0], 0);
    selectWindow("Main");
    int font = scriptNumber("Startup", "Font", 0);
    instDebugPrintf("Selecting font %d...\n", font);
    windowSetFont(font);
    windowSetTextColor(1.0f, 1.0f, 1.0f);
    windowSetTextFlags(TEXT_NO_FILL | TEXT_SHADOW);
    const char* loading = getString("Loading2");
    windowPrint(loading, 0, 0, 0, colorTable[0x7FFF] | TEXT_NO_FILL);
    windowDrawRect(0, 0, text_width(loading), text_height());
    initMouse(); // [Startup] Mouse, or the arrow
    // The panels show the cursor when they want it.
    mouse_hide();

    if (!checkRegistryNames() || !initInstTypes()) {
        cleanup();
        return 0;
    }
    initDriveSizes();
    if (FMInit() == 0) text_add_manager(&aliasMgr);
    windowSetFont(font); // the AAF fonts answer their numbers from now on
    initWidgets();
    doInstall();
    cleanup();
    return 0;
}

int main(int argc, char** argv) {
    UnattendedOptions options;
    char why[300];
    if (!unattendedParse(argc, argv, &options, why, sizeof why)) {
        std::fprintf(stderr, "setup: %s\n%s", why, kUsage);
        return UNATTENDED_USAGE;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        std::fputs("\n", stdout);
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("setup (Quorvale CD kit) %s\n", QV_VERSION);
        return 0;
    }

    char looked[2 * HOST_PATH_MAX];
    if (host_start_beside_program("install.dat", looked, sizeof looked) != HOST_OK) {
        std::string text = std::string(errInitDbStr) + "install.dat was not found in " + looked;
        bool console = options.silent || options.verify;
        std::fprintf(stderr, "setup: %sinstall.dat was not found in %s\n",
                     console ? "" : "Error initializing database. ", looked);
        if (!console) host_msgbox("Error", text.c_str(), HOST_MB_OK | HOST_MB_ICONSTOP);
        return 1;
    }
    if (host_init() != HOST_OK) {
        std::fprintf(stderr, "setup: %s\n", host_init_problem());
        // /VERIFY and /REPAIR checked nothing: not "missing or changed".
        return options.verify ? VERIFY_NOT_INSTALLED : 1;
    }
    // "DEBUGACTIVE" chooses where the debug lines go, as the window system's
    // start does; by default they are dropped.
    debug_register_env();

    if (!options.silent && !options.verify) {
        // The window library's entry: 1 when it could not start (a second
        // copy running), 0 after pyx_main.
        if (PYX95_main(argc, argv) != 0) return UNATTENDED_FAILED;
        return screenStatus;
    }

    initDatabase();
    initSettings();
    if (host_getcwd(sourcePath, sizeof sourcePath) != HOST_OK) sourcePath[0] = '\0';
    int status = !takeProductLock(true) ? UNATTENDED_FAILED
                 : options.verify       ? verifyInstall(options.verify == 2, options.report)
                                        : unattendedInstall(&options);
    settingsClose();
    db_exit();
    instDebugPrintf("%d bytes of total memory still allocated.\n", get_current_memory());
    return status;
}
