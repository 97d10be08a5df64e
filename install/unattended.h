// unattended: setup /S, the installation without a screen, for scripts and
// tests.
//
//   setup /S [/ACCEPTLICENSE] [/OVERWRITE] [/TYPE=name] [/D=path]
//
// Index
//   command line ........ UnattendedOptions, unattendedParse
//   the side ............ installUnattendedUi
//   the run ............. unattendedInstall
//
// The run takes the same steps as the panels (install/panels): the checks of
// Next, the copy, the registry entries, shortcuts and uninstaller, the log.
// Each step prints one line on standard output, the copy its progress (a bar
// on a terminal, otherwise a line every 5 percent), and every message the
// panels would show in a box goes to standard error as one line. Ctrl+C
// during the copy cancels it: everything is rolled back.
#pragma once

#include <cstddef>

#include "install/panels.h"
#include "install/settings.h"

// Exit status of setup /S.
enum {
    UNATTENDED_OK = 0,        // everything was installed
    UNATTENDED_FAILED = 1,    // some items could not be installed, or nothing could start
    UNATTENDED_USAGE = 2,     // a usage error
    UNATTENDED_CANCELLED = 3, // interrupted; everything was rolled back
};

struct UnattendedOptions {
    int silent;                 // /S given
    int verify;                 // 1 /VERIFY, 2 /REPAIR (install/verify), 0 neither
    int help, version;          // --help (-h, /?), --version
    int acceptLicense;          // /ACCEPTLICENSE: the script's licence is accepted
    int overwrite;              // /OVERWRITE: files this product did not install may be
                                // replaced (kept aside; the uninstall puts them back)
    char report[INST_PATH_LEN]; // /REPORT=file with /VERIFY or /REPAIR, "" for none
    char type[INST_NAME_LEN];   // /TYPE=name, "" for the first type
    char dir[INST_PATH_LEN];    // /D=path, "" for [Install] DefaultDirectory
};

// Reads setup's arguments (argv[1] on). Switches are /S, /ACCEPTLICENSE, /OVERWRITE,
// /TYPE=name, /D=path, and /VERIFY or /REPAIR alone or with /REPORT=file (their names in any
// case); /D= comes last and its path runs to the end of the line, spaces included (each run of
// spaces between arguments counts as one; quote a path with two spaces in a row). 1, or 0 with a
// one-line reason in error for a usage error (an unknown argument, a switch twice, an empty or
// too long value, /TYPE, /D, /ACCEPTLICENSE or /OVERWRITE without /S, /VERIFY or /REPAIR with
// another switch).
int unattendedParse(int argc, char** argv, UnattendedOptions* out, char* error, size_t errorSize);

// A line on standard output (a progress bar on the line is ended first);
// text from the CD or the user is made safe for the terminal.
void unattendedOut(const char* text);
// A message the panels would show in a box: one line on standard error,
// "setup: " and the text with its line breaks made spaces.
void unattendedMessage(const char* text);

// The unattended side of the panels' screen seam.
extern const InstallUi installUnattendedUi;

// Installs with the options, the script being loaded (initSettings) and
// sourcePath set. A script with a licence ([License] TextFile) needs
// acceptLicense: without it nothing is done and the status is
// UNATTENDED_USAGE. A folder that holds files of the type's list this product
// did not install is refused (status 1, nothing written) unless overwrite is
// set; those files are then kept aside and put back by the uninstall.
// Returns the exit status (UNATTENDED_*).
int unattendedInstall(const UnattendedOptions* options);
