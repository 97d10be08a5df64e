// uninstaller: removes an installed product from its uninstall log.
//
// Index
//   uninstRun ........... the whole removal, given the log's DOS path
//   uninstRunFor ........ the same for a log kept outside its folder
//   uninstLogArgument ... the log a command line names
//   uninstPathInside .... the containment test on resolved host paths
//   uninstKeyKind ....... which of the installer's keys a key path is
//   shared with setup ... UninstPlaces, uninstReadLog, uninstLocate, uninstPlaceOf,
//                         uninstResolveDos (setup /VERIFY and /REPAIR judge a log
//                         by the same rules)
//
// The product is the folder that holds the log, and what the registry says
// of it: its Uninstall entries are those whose UninstallString names this
// log (the text after -f, compared as files, not as texts), its App Paths
// entries those whose Path names this folder, and its titles the names of
// those Uninstall entries and the log's "Program:" line.
//
// What it removes, and in which order:
//  1. Before anything: the registry must be readable and writable, else
//     nothing is removed (UNINST_NOREGISTRY).
//  2. The log's entries, last first: Copied files, MadeShortcut files,
//     MadeDesktopEntry and MadeDesktopIcon files of the user's desktop menu,
//     KeptFile files put back from the product's kept folder (places.h; the
//     product's copy, logged after it, is gone by then), MadeDir directories
//     (only when empty), AddedRegKey keys (only when they
//     hold no subkeys and no values but the ones the installer writes). An
//     entry already gone counts as removed. The product's own Uninstall entry
//     waits for step 4.
//  3. The App Paths entries that name the product's folder.
//  4. When nothing failed so far: the product's Uninstall entries, then the
//     log, then the directories and keys of step 2 that were not empty yet.
//  5. The uninstaller's own copy in the Windows directory, when no Uninstall
//     entry names qvuninst.exe any more.
//  6. When a desktop entry or icon went: the desktop menu's cache is
//     refreshed (lib/host/desktop.h).
//
// When something could not be removed (an error, not a folder that holds
// the user's own files), the log stays, rewritten (a temporary file renamed
// over it) to hold only the entries that are left, and so does the Uninstall
// entry that names it: the removal can be tried again.
//
// Safety. An entry is acted on only when its real host path (links and ".."
// resolved; the entry's own name is not followed) lies inside the machine
// (host_native_in_machine) and
//   - Copied: inside the product's folder;
//   - KeptFile: inside the product's folder, and its kept copy too;
//   - MadeShortcut: inside the Programs folder, named .lnk, and a shortcut
//     whose target lies inside the product's folder (one that starts another
//     program is kept as another product's);
//   - MadeDesktopEntry (a host path, outside the machine): a .desktop file
//     directly in the user's applications folder ($XDG_DATA_HOME/
//     applications) whose Path is the product's folder or lies inside it
//     (one that starts something elsewhere is kept as another product's);
//   - MadeDesktopIcon (a host path): a .png file in the user's
//     icons/hicolor/<N>x<N>/apps folder, named like one of this log's
//     desktop entries;
//   - MadeDir: the product's folder, a folder inside it, one of its made
//     parents (below the drive's root), or the folder of one of this log's
//     shortcuts in the Programs folder;
//   - AddedRegKey: a key the installer writes: SOFTWARE\Company\Title\Version
//     and SOFTWARE\Company\Title when Title is one of the product's titles,
//     SOFTWARE\Company only as the parent of such a key in this log; the App
//     Paths and Uninstall keys and the levels above them; App Paths\X and
//     Uninstall\X when they are the product's own (above) or hold no values.
// Any other entry is refused and reported; a path with a ".." component is
// refused outright. What belongs to another product (an App Paths or
// Uninstall entry naming another folder or log, a product key whose title
// another product's Uninstall entry also has, a shortcut that starts another
// program and its Start-menu folder) is kept and reported as another
// product's: two editions sharing an executable, a title or shortcut names
// stay removable one after the other. Such items stay after the other
// product is removed too, unless its own log names them (it did not make
// them), so two editions removed one after the other can leave an empty
// product key and Start-menu folder behind. A log in a folder that can hold
// no product (places.h: a drive's root, the Windows, Programs or Start menu
// folder or one holding them, the CD, outside the machine) is refused as a
// whole, and so is a damaged log (see uninstlog.h):
// nothing is removed then.
#pragma once

#include <string>
#include <vector>

#include "tools/qvuninst/uninstlog.h"

enum {
    UNINST_DONE = 0,       // everything the log names is gone
    UNINST_PROBLEMS = 1,   // something was refused or could not be removed
    UNINST_NOLOG = 2,      // the log cannot be read
    UNINST_BADLOG = 3,     // the log is damaged or in a place no product has
    UNINST_CANCELLED = 4,  // the user said no
    UNINST_NOREGISTRY = 5, // the registry cannot be read or written: nothing removed
};

struct UninstReport {
    std::string program;               // the product's title from the log
    std::vector<std::string> problems; // one line per item refused or left behind
    std::vector<std::string> others;   // one line per item kept for another product
    int removed = 0;                   // items removed (or already gone)
    bool logKept = false;              // the log stays, holding what is left
};

// Asks whether to remove the product; 1 to go on. program is the log's
// title ("" when the log names none).
typedef int (*uninstConfirmFunc)(const char* program);

// Removes what the log at logPath (a DOS path) names. Returns a UNINST_*
// code; report receives the details.
int uninstRun(const char* logPath, uninstConfirmFunc confirm, UninstReport* report);

// The same for setup's roll-back. With productDos, the log could not be
// moved into its product's folder: productDos names the folder, and the
// Uninstall entry that names productDos\uninst.log is the product's. With
// UNINST_LOG_ONLY in flags, only what the log names is removed, not the App
// Paths and Uninstall entries found by what they name (an earlier
// installation into the same folder owns those). uninstRun is
// uninstRunFor(logPath, nullptr, 0, ...).
enum { UNINST_LOG_ONLY = 1 };
int uninstRunFor(const char* logPath, const char* productDos, int flags, uninstConfirmFunc confirm,
                 UninstReport* report);

// The uninstall log a command line names: the text after the first argument
// that begins with -f or /f (either case), to the end of the line, so a path
// with spaces (two in a row included) comes through whole; blanks and a pair
// of double quotes around it are removed, and so is the closing quote of an
// argument quoted as a whole ("-fC:\MY  GAME\uninst.log"). The line's first
// token is the program and is skipped. "" when no such argument is there.
std::string uninstLogArgument(const std::string& cmdline);

// 1 when host path p, resolved, lies inside base (resolved); with orEqual,
// p may also be base itself. Exposed for the tests.
int uninstPathInside(const std::string& p, const std::string& base, int orEqual);

// What a key path below HKEY_LOCAL_MACHINE is among the keys the installer
// writes (letters compared without case). For the product keys, *company and
// *title receive those levels.
enum UninstKeyKind {
    UKEY_OTHER,     // no key the installer writes
    UKEY_CONTAINER, // SOFTWARE, ...\CurrentVersion, App Paths, Uninstall and the levels between
    UKEY_COMPANY,   // SOFTWARE\Company
    UKEY_TITLE,     // SOFTWARE\Company\Title
    UKEY_PRODUCT,   // SOFTWARE\Company\Title\Version
    UKEY_APP_PATH,  // App Paths\Executable
    UKEY_UNINSTALL, // Uninstall\Title
};
UninstKeyKind uninstKeyKind(const std::string& keyPath, std::string* company, std::string* title);

// ---- Shared with setup /VERIFY and /REPAIR ---------------------------------------
// (Where a product may lie at all is the rule of places.h, which
// uninstLocate applies to the log's folder and setup to its destination.)

// Where a product lies, found from its uninstall log.
struct UninstPlaces {
    std::string logDos, productDos;              // DOS forms of the resolved paths
    std::string registeredLogDos;                // the log the Uninstall entry names
    std::string log, product, programs, windows; // resolved host paths
};

// Reads and parses the log at logPath (a DOS path): UNINST_DONE, or
// UNINST_NOLOG (cannot be read) or UNINST_BADLOG (damaged) with a sentence
// naming the log in *why. *text receives the file's bytes.
int uninstReadLog(const char* logPath, std::string* text, UninstLog* log, std::string* why);

// The product's places from its log's path: the folder that holds the log
// is the product's. UNINST_DONE; UNINST_NOLOG when the path maps to no
// drive; UNINST_BADLOG when that folder can hold no product (placeRefusal:
// a drive's root, the Windows, Programs or Start menu folder or one holding
// them, the CD, outside the machine). *why is a sentence naming the log.
// With productDos, that folder is the product's instead (see uninstRunFor).
int uninstLocate(const char* logPath, UninstPlaces* places, std::string* why,
                 const char* productDos = nullptr);

// The resolved host path of an entry's DOS path (see uninstPathInside), or
// false with the reason: a ".." component, no place on this machine, or a
// place outside the machine. Whether it lies in the product's folder is the
// caller's test (uninstPathInside).
bool uninstPlaceOf(const std::string& dos, std::string* native, std::string* why);

// DOS path -> host path with the links of its folders resolved ("" when it
// cannot be mapped).
std::string uninstResolveDos(const std::string& dos);
