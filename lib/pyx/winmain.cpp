// winmain: the program entry and the host window's message handling.
//
// Decisions for this host:
// - The start-up lock "PYX95MUTEX" is a named lock of lib/host (a lock file
//   that the system releases when the process ends, however it ends).
// - The command line is the program's arguments joined by single spaces,
//   then split into words by the record's rules (no quoting), so an
//   argument with a space in it arrives as two words, exactly as the
//   library's own command lines did.
// - The version test always passes: every host this builds for runs the
//   library's needs. The window class is the seam's screen: nothing to
//   register. The system pointer is hidden by the display backend over the
//   screen.
// - The crash handlers restore the display (win_exit, or the desktop mode
//   when the window manager has not started) and then let the signal end
//   the process as it would have: returning from the handler would run the
//   faulting instruction again without end.
// - A close request ends the program with status 0 unless the program takes
//   close requests (PYX95_take_close_requests): a program that has work to
//   undo (an installer in the middle of its copy) must see the request as
//   its own Exit or Cancel.
#include "lib/pyx/winmain.h"
#include "lib/pyx/doscmdln.h"
#include "lib/pyx/input.h"
#include "lib/pyx/svga.h"
#include "lib/host/host.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int PYX95_isActive = 1;
int PYX95_hwnd = 0;
const char* PYX95_lpszCmdLine = "";
int PYX95_nCmdShow = 1;
int PYX95_mutex = -1;
char PYX95_title[256] = "";

// A program that is only a test of the library has no pyx_main.
extern int pyx_main(int argc, char** argv) __attribute__((weak));

namespace {
std::string g_cmdline;
bool closeTaken = false; // close requests arrive as INPUT_KEY_CLOSE
} // namespace

void PYX95_take_close_requests(void) {
    closeTaken = true;
    host_catch_interrupt();
}

void PYX95_check_close_signal(void) {
    if (!closeTaken || !host_interrupted()) return;
    host_clear_interrupt();
    PYX_add_input_buffer(INPUT_KEY_CLOSE);
}

void PYX95_close_mutex(void) {
    host_unlock_named(PYX95_mutex);
    PYX95_mutex = -1;
}

void PYX95_set_title(const char* title) {
    std::snprintf(PYX95_title, sizeof PYX95_title, "%s", title ? title : "");
    video_set_title(PYX95_title);
}

int InitClass(void) {
    return 1;
}

int InitInstance(void) {
    return 1;
}

void SignalHandler(int sig) {
    static volatile sig_atomic_t busy = 0;
    if (!busy) {
        busy = 1;
        if (PYX_hook_win_exit)
            PYX_hook_win_exit();
        else
            reset_mode();
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void WindowProc(const video_msg* msg) {
    if (!msg) return;
    switch (msg->type) {
        case VIDEO_MSG_QUIT:
            if (!closeTaken) std::exit(0);
            PYX_add_input_buffer(INPUT_KEY_CLOSE);
            break;
        case VIDEO_MSG_PAINT:
            if (PYX_hook_refresh_all)
                PYX_hook_refresh_all(scr_size.ulx, scr_size.uly, scr_size.lrx, scr_size.lry);
            break;
        case VIDEO_MSG_ACTIVATE:
            PYX95_isActive = msg->value ? 1 : 0;
            if (PYX95_isActive) {
                PYX95_hook_input(1);
                // Everything drawn while inactive was dropped.
                if (PYX_hook_refresh_all)
                    PYX_hook_refresh_all(scr_size.ulx, scr_size.uly, scr_size.lrx, scr_size.lry);
            } else {
                PYX95_hook_input(0);
            }
            break;
        default:
            break;
    }
}

int WinMain(int argc, char** argv) {
    int lock = host_lock_named("PYX95MUTEX");
    if (lock < 0) return 0;
    PYX95_mutex = lock;
    if (!InitClass() || !InitInstance()) {
        PYX95_close_mutex();
        return 0;
    }
    g_cmdline.clear();
    for (int i = 1; i < argc; i++) {
        if (i > 1) g_cmdline += ' ';
        g_cmdline += argv[i] ? argv[i] : "";
    }
    PYX95_lpszCmdLine = g_cmdline.c_str();
    PYX95_nCmdShow = 1;
    DOSCmdLine cmd;
    DOSCmdLineInit(&cmd, PYX95_lpszCmdLine);
    if (!DOSCmdLineCreate(&cmd, PYX95_lpszCmdLine)) {
        PYX95_close_mutex();
        return 0;
    }
    std::signal(SIGABRT, SignalHandler);
    std::signal(SIGILL, SignalHandler);
    std::signal(SIGSEGV, SignalHandler);
    PYX95_isActive = 1;
    if (pyx_main)
        pyx_main(cmd.argc, cmd.argv);
    else
        std::fprintf(stderr, "this program has no pyx_main\n");
    DOSCmdLineDestroy(&cmd);
    return 1;
}

int PYX95_main(int argc, char** argv) {
    return WinMain(argc, argv) ? 0 : 1;
}
