// instlink: the user's Programs folder and Start-menu shortcut files.
//
// Index
//   GetProgramsDirectory .. the Programs folder from the registry
//   AddFolderIcon ......... writes one .lnk file (and its desktop entry)
//   deinstallDesktop ...... the roll-back of the desktop entries a log names
//
// Results: 1 for success and 0 for failure, unless a comment says otherwise.
//
// The desktop. A shortcut in the Programs folder or a folder inside it (a
// Start-menu shortcut) is also shown in the user's desktop menu: a desktop
// entry and its icons (lib/host/desktop.h), logged in the uninstall log as
// MadeDesktopIcon and MadeDesktopEntry lines before the shortcut's own line.
// The entry is named after [Registry Settings] Company and Title, the
// shortcut's title and the working folder; its icon is the program's own
// (an .ICO file beside it with its name, GAME.ICO for GAME.EXE), else, for a
// program, the launcher's (the [General] Icon of AUTORUN.INI in AUTORUN.DAT
// on the CD), else the desktop theme's icon for a game or a text. Nothing is
// written when QV_DESKTOP=0, when the script says [Shortcuts] Desktop=0, or
// when no uninstall log is open (what could not be removed is not made).
// A desktop entry that cannot be written costs the shortcut nothing.
#pragma once

#include <cstddef>

// Show flags of AddFolderIcon.
enum {
    FOLDERICON_MAXIMIZED = 2,
    FOLDERICON_MINIMIZED = 4,
};

// The current user's Programs folder (HKEY_CURRENT_USER
// Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders, value
// "Programs") into buffer (at most size bytes, terminator included). 0 when
// the key or value cannot be read or does not fit.
int GetProgramsDirectory(char* buffer, size_t size);

// Writes the shortcut folder\title.lnk (folder null: the Programs folder)
// that starts target in workdir, with the description title and, when icon
// is not null, the icon icon,index. flags: FOLDERICON_MINIMIZED opens the
// program minimised, FOLDERICON_MAXIMIZED maximised (it wins when both are
// set), none normal. 0 when the folder is unknown, the file name does not
// fit 259 characters, the title is not a plain file name (empty, ".", "..",
// or holding \ / : * ? " < > | or a control character), or the file cannot
// be written.
int AddFolderIcon(const char* folder, const char* title, const char* target, const char* workdir,
                  const char* icon, int index, int flags);

// Removes the desktop entries and icons that the log at logPath (a DOS path)
// names, last first, for the roll-back of a cancelled installation: only
// entries of the user's menu whose program lies in destination (or that are
// gone), and icons of those entries. Returns the number of items that could
// not be removed or were refused (0 when there is no log). Refreshes the
// menu when anything was removed.
int deinstallDesktop(const char* logPath, const char* destination);
