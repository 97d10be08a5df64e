// autorun: the CD launcher's application, AutorunApp. It runs the dialog
// modally from its start-up and ends with it; it has no message loop of its
// own.
//
//   autorun                 the launcher of the CD in the current folder
//   autorun --help | --version
//
// Exit status: 0 the dialog ended, 1 the machine root or the display could
// not be prepared, 2 a usage error (the launcher takes no arguments).
#include "autoplay/autorunDlg.h"

#include "lib/host/host.h"

#include <cstdio>
#include <cstring>

namespace {

const char* kUsage = "usage: autorun\n"
                     "       autorun --help | --version\n";

const char* kHelp =
    "autorun is the launcher of a CD made with the Quorvale CD kit. Start it in the\n"
    "CD's folder: it reads AUTORUN.DAT there and shows a dialog with picture buttons\n"
    "(Install or Play, DirectX, Readme, Uninstall, Exit) whose texts, pictures and\n"
    "programs come from the archive's AUTORUN.INI. Install shows when the product is\n"
    "not installed on the emulated machine, Play when it is, with Verify beside\n"
    "Uninstall (the installer's /VERIFY, and /REPAIR when files are missing or\n"
    "changed). Button pictures named INSTALLU.BMP, EXITD.BMP and so on in\n"
    "AUTORUN.DAT replace the built-in ones.\n"
    "\n"
    "Tab and Shift+Tab move between the buttons, Enter presses one, Esc is Exit.\n"
    "\n"
    "Environment: QV_ROOT the machine root (default $XDG_DATA_HOME/quorvale);\n"
    "QV_VIDEO=headless with QV_SCRIPT=FILE for a run without a display;\n"
    "DEBUGACTIVE=screen or log shows the trace lines.\n"
    "\n"
    "Exit status: 0 the dialog ended, 1 no machine root or display, 2 usage error.\n";

// The application object: the one dialog it runs.
struct AutorunApp {
    AutorunDlg dlg;
};

int AutorunAppInitInstance(AutorunApp* app) {
    if (host_init() != 0) {
        std::fprintf(stderr, "autorun: %s\n", host_init_problem());
        return 1;
    }
    AutorunDlgConstruct(&app->dlg);
    int rc = AutorunDlgDoModal(&app->dlg);
    AutorunDlgDestroy(&app->dlg);
    return rc;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
            std::printf("%s\n%s", kUsage, kHelp);
            return 0;
        }
        if (std::strcmp(argv[1], "--version") == 0) {
            std::printf("autorun (Quorvale CD kit) %s\n", QV_VERSION);
            return 0;
        }
        std::fprintf(stderr, "autorun: unknown argument '%s'\n%s", argv[1], kUsage);
        return 2;
    }
    static AutorunApp app;
    return AutorunAppInitInstance(&app);
}
