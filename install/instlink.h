// instlink: the user's Programs folder and Start-menu shortcut files.
//
// Index
//   GetProgramsDirectory .. the Programs folder from the registry
//   AddFolderIcon ......... writes one .lnk file
//
// Results: 1 for success and 0 for failure.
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
