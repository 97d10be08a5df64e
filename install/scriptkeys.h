// scriptkeys: every section and key of the install script (install.ini) that
// the installer reads, with its default and what its value names, and every
// [Strings] text it shows.
//
// This is the one list of the script's names: initSettings stores the
// defaults from it, and qvlint checks a CD's script against it (unknown
// names, missing texts, pictures and programs that are not there). A module
// that reads a new key or shows a new text adds it here; the qvlint tests
// look through the installer's sources for names missing from this list.
// Each name also has its row, with its default, in docs/authoring.md, the
// publisher's reference (tests/qvlint/docs_test.cpp holds the two together).
//
// Index
//   ScriptKey, kScriptKeys ........ the fixed sections and their keys
//   kScriptTypeKeys ............... the keys of each install type's own section
//   ScriptString, kScriptStrings .. the [Strings] texts, where each is shown
//   scriptKeyFind, scriptStringFind  lookups, names compared without case
#pragma once

#include "lib/host/host.h"

// What a value is, for the checks a value of that kind needs.
enum ScriptValueKind {
    SV_TEXT = 0,  // shown or stored as it stands
    SV_NUMBER,    // read with cfgGetValue
    SV_FONT,      // a font number: 0 to 9 font%d.fon, 100 to 110 font%d.aaf (index - 100)
    SV_PICTURE,   // a PCX member of install.dat, loaded by extension (".pcx")
    SV_CURSOR,    // a PCX member of install.dat, loaded as a PCX whatever its name
    SV_TYPES,     // the comma list of install types
    SV_PROGRAM,   // an end program: program path, then arguments with macros
    SV_INSTALLED, // a file the install types copy, relative to the destination
    SV_LIST,      // (install type) the file list, a member of install.dat; %os% expanded
    SV_FORMAT,    // (install type) a printf format given the size in MB as a double
    SV_TEXTFILE,  // a text member of install.dat, shown on a panel
};

enum {
    SK_DEFAULT = 1,     // stored before the script is read
    SK_PLACEHOLDER = 2, // the default only says that the script should set it
};

struct ScriptKey {
    const char* section; // null in kScriptTypeKeys: the type's own section
    const char* key;
    const char* text; // default text (SK_DEFAULT with a text kind)
    int number;       // default number (SK_DEFAULT with SV_NUMBER or SV_FONT)
    int kind;         // ScriptValueKind
    int flags;        // SK_*
};

// In the order initSettings stores the defaults; [End] Run2 has none.
inline constexpr ScriptKey kScriptKeys[] = {
    {"Startup", "Mouse", "", 0, SV_CURSOR, SK_DEFAULT},
    {"Startup", "Font", nullptr, 0, SV_FONT, SK_DEFAULT},
    {"Install", "Background", "", 0, SV_PICTURE, SK_DEFAULT},
    {"Install", "TitleFont", nullptr, 0, SV_FONT, SK_DEFAULT},
    {"Install", "Title", "***Title Goes Here***", 0, SV_TEXT, SK_DEFAULT | SK_PLACEHOLDER},
    {"Install", "DefaultDirectory", "\\QUORVALE", 0, SV_TEXT, SK_DEFAULT},
    {"Install", "InstallTypes", "", 0, SV_TYPES, SK_DEFAULT},
    {"Installing", "Background", "", 0, SV_PICTURE, SK_DEFAULT},
    {"Installing", "ProgressEmpty", "", 0, SV_PICTURE, SK_DEFAULT},
    {"Installing", "ProgressFull", "", 0, SV_PICTURE, SK_DEFAULT},
    {"Registry Settings", "Title", "*** Need Title! ***", 0, SV_TEXT, SK_DEFAULT | SK_PLACEHOLDER},
    {"Registry Settings", "Company", "Quorvale", 0, SV_TEXT, SK_DEFAULT},
    {"Registry Settings", "Executable", "", 0, SV_INSTALLED, SK_DEFAULT},
    {"Registry Settings", "Version", "1.0", 0, SV_TEXT, SK_DEFAULT},
    {"Shortcuts", "Folder", "Quorvale", 0, SV_TEXT, SK_DEFAULT},
    {"Shortcuts", "ProductTitle", "*** Need Title! ***", 0, SV_TEXT, SK_DEFAULT | SK_PLACEHOLDER},
    {"Shortcuts", "ProductExe", "game.exe", 0, SV_INSTALLED, SK_DEFAULT},
    {"Shortcuts", "Readme", "Readme", 0, SV_TEXT, SK_DEFAULT},
    {"Shortcuts", "ReadmeFile", "readme.txt", 0, SV_INSTALLED, SK_DEFAULT},
    {"Shortcuts", "Ereg", "", 0, SV_TEXT, SK_DEFAULT},
    {"Shortcuts", "EregExe", "", 0, SV_INSTALLED, SK_DEFAULT},
    // Desktop-menu entries beside the shortcuts; not stored: a script without
    // the key gets them (0 turns them off).
    {"Shortcuts", "Desktop", nullptr, 1, SV_NUMBER, 0},
    {"AllDone", "Message", "Installation Complete.", 0, SV_TEXT, SK_DEFAULT},
    {"AllDone", "Background", "", 0, SV_PICTURE, SK_DEFAULT},
    {"End", "ConfigExe", "", 0, SV_PROGRAM, SK_DEFAULT},
    {"End", "Run", "", 0, SV_PROGRAM, SK_DEFAULT},
    {"End", "Run2", nullptr, 0, SV_PROGRAM, 0},
    // The optional text panels: not stored, a script without them shows none.
    {"License", "TextFile", nullptr, 0, SV_TEXTFILE, 0},
    {"Readme", "TextFile", nullptr, 0, SV_TEXTFILE, 0},
};

// The keys of the section each install type of InstallTypes has.
inline constexpr ScriptKey kScriptTypeKeys[] = {
    {nullptr, "List", nullptr, 0, SV_LIST, 0},
    {nullptr, "FullName", nullptr, 0, SV_FORMAT, 0},
};

// Where a [Strings] text is shown.
enum ScriptShown {
    SS_TITLE = 0, // the host window's title
    SS_SCREEN,    // drawn on the installer's screen, on a panel
    SS_SYSTEM,    // the system's error box (it wraps its text)
    SS_MESSAGE,   // the installer's message box (sprintfBox)
    SS_PROGRESS,  // the installer's message box at 100, 100 (the bar failed)
    SS_QUESTION,  // the installer's yes/no question at 170, 140
};

struct ScriptString {
    const char* key;
    const char* args;            // the arguments it is formatted with, as formatFits kinds
                                 // ("|" between forms that are each accepted); null: not
                                 // a format, shown as it stands
    int shown;                   // ScriptShown
    bool newlines;               // backslash-n becomes a line break (getString); not for
                                 // the one text read directly
    const char* needs = nullptr; // needed only by a script with one of these
                                 // sections (comma list); null: always
    bool optional = false;       // a script may leave it out: setup then shows
                                 // another text in its place (its own default,
                                 // see its row)
};

inline constexpr ScriptString kScriptStrings[] = {
    {"ProgramName", nullptr, SS_TITLE, true},
    {"Loading2", nullptr, SS_SCREEN, true},
    {"ErrNoShortcuts", nullptr, SS_SYSTEM, true},
    {"ErrInitVideo", "ii", SS_SYSTEM, true},
    {"ErrInitMem", "", SS_SYSTEM, true},
    {"ErrInitFont", "", SS_SYSTEM, true},
    {"ErrInitTwice", "", SS_SYSTEM, true},
    {"ErrInitInit", "", SS_SYSTEM, true},
    {"ErrInitBig", "", SS_SYSTEM, true},
    {"ErrInitUnknown", "i", SS_SYSTEM, true},
    {"DriveListEntry", "ii|il", SS_SCREEN, true},
    {"InstSizeStr", nullptr, SS_SCREEN, true},
    {"SelectDriveStr", nullptr, SS_SCREEN, true},
    {"SelectDirStr", nullptr, SS_SCREEN, true},
    {"ButtonNext", nullptr, SS_SCREEN, true},
    {"ButtonExit", nullptr, SS_SCREEN, true},
    {"ButtonOK", nullptr, SS_SCREEN, true},
    {"ErrNoSpace", nullptr, SS_SCREEN, false},
    {"ErrNoDrivesFree", "", SS_MESSAGE, true},
    {"ErrFreeSpace", "i", SS_MESSAGE, true},
    {"ErrNoDrive", "", SS_MESSAGE, true},
    {"ErrProgress", nullptr, SS_PROGRESS, true},
    {"ErrFileList", "", SS_MESSAGE, true},
    {"ErrCreateDir", "s", SS_MESSAGE, true},
    {"ErrFolderRefused", "ss", SS_MESSAGE, true, nullptr, true},
    {"AskReplaceFiles", "si", SS_QUESTION, true, nullptr, true},
    {"ErrOpenWriteFile", "s", SS_MESSAGE, true},
    {"ErrReadFile", "s", SS_MESSAGE, true},
    {"ErrWriteFile", "is", SS_MESSAGE, true},
    {"InstallCancelStr", nullptr, SS_QUESTION, true},
    {"ErrCreateRegKey", "s", SS_MESSAGE, true},
    {"ErrUninstOpen", "", SS_MESSAGE, true},
    {"ErrUninstWrite", "", SS_MESSAGE, true},
    {"ErrMovingUninst", "s", SS_MESSAGE, true},
    {"ErrFindUninstLog", "s", SS_MESSAGE, true},
    {"ErrDeinstall", "", SS_MESSAGE, true},
    {"ErrNotInstalled", "i", SS_SCREEN, true},
    {"ErrNotInstalledOne", "i|", SS_SCREEN, true, nullptr, true},
    {"RollBackStr", nullptr, SS_QUESTION, true},
    {"ButtonAccept", nullptr, SS_SCREEN, true, "License"},
    {"ButtonDecline", nullptr, SS_SCREEN, true, "License"},
    {"ErrTextFile", "s", SS_MESSAGE, true, "License,Readme"},
};

// The entry of section/key, or null. Section and key compare without case.
inline const ScriptKey* scriptKeyFind(const char* section, const char* key) {
    for (const ScriptKey& k : kScriptKeys)
        if (host_ieq(k.section, section) && host_ieq(k.key, key)) return &k;
    return nullptr;
}

// The entry of a [Strings] key, or null.
inline const ScriptString* scriptStringFind(const char* key) {
    for (const ScriptString& s : kScriptStrings)
        if (host_ieq(s.key, key)) return &s;
    return nullptr;
}
