// winmain: the program entry and the host window's message handling.
//
// A program built on the library has no main of its own: its main calls
// PYX95_main (which runs WinMain), and the library calls the program's
// pyx_main(argc, argv) with the command line split as doscmdln does it.
//
//   int main(int argc, char** argv) { return PYX95_main(argc, argv); }
//   int pyx_main(int argc, char** argv) { ... }
#pragma once

#include "lib/host/video.h"

// The application's entry.
int pyx_main(int argc, char** argv);

extern int PYX95_isActive;            // 1 while the program is the active application
extern int PYX95_hwnd;                // 1 while the host window (the screen) exists
extern const char* PYX95_lpszCmdLine; // the command line, words joined by spaces
extern int PYX95_nCmdShow;
extern int PYX95_mutex;       // handle of the start-up lock, -1 when not held
extern char PYX95_title[256]; // the window title

// The entry: 0 when start-up fails (a second copy is starting, the command
// line cannot be built), 1 after pyx_main returns.
int WinMain(int argc, char** argv);
// WinMain as a process exit status: 0 after pyx_main, 1 when start-up failed.
int PYX95_main(int argc, char** argv);

int InitClass(void);
int InitInstance(void);
void SignalHandler(int sig);
// The window procedure: one host message.
void WindowProc(const video_msg* msg);
// Releases the start-up lock (win_init calls it).
void PYX95_close_mutex(void);
// Sets the window title.
void PYX95_set_title(const char* title);

// Close requests. By default the window's close button (VIDEO_MSG_QUIT) ends
// the program at once with status 0. A program that calls
// PYX95_take_close_requests answers them itself: from then on the close
// button, and the first SIGINT, SIGTERM or SIGHUP (host_catch_interrupt; a
// second one ends the program as usual), reach get_input as the code
// INPUT_KEY_CLOSE.
void PYX95_take_close_requests(void);
// Turns a caught signal into INPUT_KEY_CLOSE; the input poll calls it.
void PYX95_check_close_signal(void);
