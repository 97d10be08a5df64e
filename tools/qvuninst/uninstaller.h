// uninstaller: removes an installed product from its uninstall log.
//
// Index
//   uninstRun ........... the whole removal, given the log's DOS path
//   uninstPathInside .... the containment test on resolved host paths
//   uninstKeyAllowed .... which registry keys the log may name
//
// What it removes, and in which order:
//  1. The log's entries, last first: Copied files, MadeShortcut files,
//     MadeDir directories (only when empty), AddedRegKey keys (only when they
//     have no subkeys left). An entry already gone counts as removed.
//  2. The App Paths entry whose Path is the product's folder and the
//     Uninstall entry whose UninstallString names this log.
//  3. The log itself; then the directories and keys of step 1 that were not
//     empty yet are tried once more.
//  4. The uninstaller's own copy in the Windows directory, when no other
//     Uninstall entry names it.
//
// Safety: an entry is acted on only when its resolved host path (symlinks
// and ".." taken into account) lies
//   - Copied: inside the product's folder (the folder of the log);
//   - MadeShortcut: inside the Programs folder, with the extension .lnk;
//   - MadeDir: inside or equal to the product's folder, inside the Programs
//     folder, or above the product's folder (its made parents; below the
//     drive's root). Directories are only ever removed when empty.
// and a key only when it is one the installer writes (uninstKeyAllowed).
// Any other entry is refused and reported; a path with a ".." component is
// refused outright. A log that lies in a drive's root or in a folder that
// holds the Windows directory is refused as a whole, and so is a damaged log
// (see uninstlog.h): nothing is removed then.
#pragma once

#include <string>
#include <vector>

enum {
    UNINST_DONE = 0,      // everything the log names is gone
    UNINST_PROBLEMS = 1,  // something was refused or could not be removed
    UNINST_NOLOG = 2,     // the log cannot be read
    UNINST_BADLOG = 3,    // the log is damaged or in a place no product has
    UNINST_CANCELLED = 4, // the user said no
};

struct UninstReport {
    std::string program;               // the product's title from the log
    std::vector<std::string> problems; // one line per item left behind
    int removed = 0;                   // items removed (or already gone)
};

// Asks whether to remove the product; 1 to go on. program is the log's
// title ("" when the log names none).
typedef int (*uninstConfirmFunc)(const char* program);

// Removes what the log at logPath (a DOS path) names. Returns a UNINST_*
// code; report receives the details.
int uninstRun(const char* logPath, uninstConfirmFunc confirm, UninstReport* report);

// 1 when host path p, resolved, lies inside base (resolved); with orEqual,
// p may also be base itself. Exposed for the tests.
int uninstPathInside(const std::string& p, const std::string& base, int orEqual);

// 1 when a key path below HKEY_LOCAL_MACHINE is one the installer creates:
// SOFTWARE and up to three levels below it (Company\Title\Version), and
// SOFTWARE\Microsoft\Windows\CurrentVersion with its App Paths and Uninstall
// keys and one level below each. Letters compare without case.
int uninstKeyAllowed(const char* keyPath);
