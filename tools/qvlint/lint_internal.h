// lint_internal: what the parts of qvlint share while they check one CD.
//
// Index
//   LintType, LintContext ...... the install types read, the two INI walks
//   the parts ................... lintInstallScript, lintAutorun, lintTextFit
//   integrity list .............. lintSums
//   helpers ..................... lintKeyName, lintUpperPath, lintProgramProblem
#pragma once

#include "tools/qvlint/media.h"
#include "tools/qvlint/report.h"
#include "tools/qvlint/textfile.h"

#include "lib/config/config.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// One install type with what its file list installs.
struct LintType {
    std::string name;                // as the installer reads it from InstallTypes
    std::string listName;            // its List, %os% expanded ("" when none)
    std::string listFile;            // how problems in the list are reported
    bool listRead = false;           // the list was there and read
    std::set<std::string> installed; // f= paths, upper case, "\" separated
    uint64_t bytes = 0;              // the sizes of the files listed
};

struct LintContext {
    LintReport* report = nullptr;
    std::string installDat; // the archive's name on the CD, "" when there is none
    std::string autorunDat;
    int installDb = -1, autorunDb = -1;

    IniModel script;  // INSTALL.INI as walked (present false when missing)
    IniModel autorun; // AUTORUN.INI
    std::vector<LintType> types;
    bool fontsLoaded = false;
    LintFonts fonts;

    Config autorunConfig{}; // AUTORUN.INI as the launcher loads it
    bool autorunConfigOk = false;
};

// The install script, its types and file lists, pictures, fonts, colour
// table and end programs (install.dat current). Leaves settings loaded and
// the fonts loaded for lintTextFit.
void lintInstallScript(LintContext& c);
// AUTORUN.INI, its pictures, icon, sound and programs, and what it must
// share with the install script (AUTORUN.DAT current).
void lintAutorun(LintContext& c);
// Texts too long for the boxes they are shown in, at the fonts chosen
// (install.dat current, fonts loaded).
void lintTextFit(LintContext& c);

// SHA256SUMS at the root of the CD in folder (a host path) against the CD's
// files and archive members; nothing when there is no list. No archive may
// be open.
void lintSums(LintReport* r, const std::string& folder);

// "[Section] Key".
std::string lintKeyName(const std::string& section, const std::string& key);
// A DOS path in upper case with "\" separators, for comparing names the way
// Windows does.
std::string lintUpperPath(const std::string& path);
// How a program that does not start is described ("" when it starts):
// program is what host_run would be given.
std::string lintProgramProblem(const std::string& program);
