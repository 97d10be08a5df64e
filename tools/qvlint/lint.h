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
#include <vector>

// Checks the CD in folder (a host path). 0 when the folder could be read
// (the problems are in report, none when the CD is clean); -1 with *error
// when it could not (no such folder, no machine root could be made).
// Silences given in report->silences (lintLoadSilences) are applied at the
// end.
int lintCd(const char* folder, LintReport* report, std::string* error);
// Reads the silence file at path (a host path) into report; its own
// problems (lines that are no silence) are findings of shownAs. 0, or -1
// with *error when the file cannot be read.
int lintLoadSilences(const std::string& path, const std::string& shownAs, LintReport* report,
                     std::string* error);

// The names of the launcher's pictures a CD may replace in AUTORUN.DAT
// (INSTALLU.BMP ... UNINSTALLX.BMP), longer than 8.3 for some.
std::vector<std::string> lintLauncherPictures();
