// lint: checks a CD folder as setup and autorun read it.
//
// The CD is read with the programs' own readers, inside a throw-away machine
// root (nothing of the user's machine is read or written): the folder
// becomes the CD drive, install.dat and AUTORUN.DAT are opened through the
// archive layer, the install script is loaded by the installer's settings
// module and AUTORUN.INI by the launcher's, and every picture, font, colour
// table, icon and sound the files name goes through the reader that the
// program would use. Every problem is reported with its file and line.
#pragma once

#include "tools/qvlint/report.h"

#include <string>

// Checks the CD in folder (a host path). 0 when the folder could be read
// (the problems are in report, none when the CD is clean); -1 with *error
// when it could not (no such folder, no machine root could be made).
int lintCd(const char* folder, LintReport* report, std::string* error);
