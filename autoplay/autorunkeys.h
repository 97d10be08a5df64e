// autorunkeys: every section and key of AUTORUN.INI that the launcher reads,
// with its default and what its value names, and every [Strings] text it
// shows.
//
// This is the one list of the launcher's names: LoadAutorunConfig stores the
// defaults from it, and qvlint checks a CD's AUTORUN.INI against it. A change
// that reads a new key or shows a new text adds it here; the qvlint tests
// look through the launcher's sources for names missing from this list.
// Each name also has its row, with its default, in docs/authoring.md, the
// publisher's reference (tests/qvlint/docs_test.cpp holds the two together).
//
// Index
//   AutorunKey, kAutorunKeys ........ sections and keys
//   AutorunText, kAutorunStrings .... the [Strings] texts
//   autorunKeyFind, autorunStringFind lookups, names compared without case
#pragma once

#include "lib/host/host.h"

// What a value is, for the checks a value of that kind needs.
enum AutorunValueKind {
    AV_TEXT = 0,   // shown or stored as it stands
    AV_BITMAP,     // a BMP member of AUTORUN.DAT
    AV_SOUND,      // a WAV member of AUTORUN.DAT
    AV_ICON,       // an ICO member of AUTORUN.DAT
    AV_COMMAND,    // a command line started from the CD; its first token is the program
    AV_PROGRAM,    // a program started from the CD (a name alone: the CD, then PATH)
    AV_CD_FILE,    // a file on the CD, handed to the viewer
    AV_EXECUTABLE, // the game's program file name, installed by the installer
    AV_INSTALLED,  // a program relative to the game's folder, installed with it
};

enum {
    AK_DEFAULT = 1,     // stored before AUTORUN.INI is read
    AK_PLACEHOLDER = 2, // the default only says that the file should set it
    AK_UNUSED = 4,      // stored, never read
};

struct AutorunKey {
    const char* section;
    const char* key;
    const char* text; // the default (AK_DEFAULT)
    int kind;         // AutorunValueKind
    int flags;        // AK_*
};

// In the order LoadAutorunConfig stores the defaults, then the keys without.
inline constexpr AutorunKey kAutorunKeys[] = {
    {"General", "Background", "", AV_BITMAP, AK_DEFAULT},
    {"Registry", "Title", "*** Title goes here ***", AV_TEXT, AK_DEFAULT | AK_PLACEHOLDER},
    {"Registry", "Company", "Quorvale", AV_TEXT, AK_DEFAULT | AK_UNUSED},
    {"Registry", "Executable", "", AV_EXECUTABLE, AK_DEFAULT},
    {"Install", "Run", "setup.exe", AV_COMMAND, AK_DEFAULT},
    {"ViewReadme", "Viewer", "notepad.exe", AV_PROGRAM, AK_DEFAULT},
    {"General", "Title", nullptr, AV_TEXT, 0},
    {"General", "Sound", nullptr, AV_SOUND, 0},
    {"General", "Icon", nullptr, AV_ICON, 0},
    {"ViewReadme", "TextFile", nullptr, AV_CD_FILE, 0},
    {"Play", "Ereg", nullptr, AV_INSTALLED, 0},
};

struct AutorunText {
    const char* key;
    const char* args; // "ss": a format given the file name and the extension
                      // (only %s and %% are replaced); null: shown as it stands
    const char* text; // shown when AUTORUN.INI lacks the key; null: "*STRING ERROR!*"
};

// Every text goes to a system message box (which wraps it), as it stands:
// a backslash-n is not turned into a line break.
inline constexpr AutorunText kAutorunStrings[] = {
    {"DXCaption", nullptr, nullptr},
    {"DXConfirm", nullptr, nullptr},
    {"DXSuccess", nullptr, nullptr},
    {"DXRestart", nullptr, nullptr},
    {"DXReboot", nullptr, nullptr},
    {"DXIncomplete", nullptr, nullptr},
    {"DXUnknown", nullptr, nullptr},
    {"DXNotPreinstalledOnNT", nullptr, nullptr},
    {"DXUserHitCancel", nullptr, nullptr},
    {"DXUnknownOS", nullptr, nullptr},
    {"DXInternal", nullptr, nullptr},
    {"DXCantFindDir", nullptr, nullptr},
    {"DXCantFindInf", nullptr, nullptr},
    {"DXOutOfDiskSpace", nullptr, nullptr},
    {"DXNoCopy", nullptr, nullptr},
    {"DXBadSourceTime", nullptr, nullptr},
    {"DXBadSourceSize", nullptr, nullptr},
    {"DXSourceFileNotFound", nullptr, nullptr},
    {"DXBadWindowsVersion", nullptr, nullptr},
    {"ErrTitle", nullptr, nullptr},
    {"ErrRegPath", nullptr, nullptr},
    {"ErrRegUninstall", nullptr, nullptr},
    {"ErrCreateProcess", "ss", nullptr},
    // Verify (added after the first CDs were made, so each has a default).
    {"VerifyOK", nullptr, "Every installed file is as it is on the CD."},
    {"VerifyDamaged", nullptr,
     "Some installed files are missing or changed. Copy them again from the CD now?"},
    {"VerifyMore", "s", "and %s more"},
    {"VerifyFailed", nullptr,
     "The installation could not be checked: its uninstall log is missing or damaged."},
    {"RepairOK", nullptr, "The missing and changed files were copied again from the CD."},
    {"RepairFailed", nullptr,
     "Some files could not be copied again. Install the game again, or run the CD's setup "
     "with /REPAIR in a terminal to see which."},
};

// The entry of section/key, or null. Section and key compare without case.
inline const AutorunKey* autorunKeyFind(const char* section, const char* key) {
    for (const AutorunKey& k : kAutorunKeys)
        if (host_ieq(k.section, section) && host_ieq(k.key, key)) return &k;
    return nullptr;
}

// The entry of a [Strings] key, or null.
inline const AutorunText* autorunStringFind(const char* key) {
    for (const AutorunText& s : kAutorunStrings)
        if (host_ieq(s.key, key)) return &s;
    return nullptr;
}
