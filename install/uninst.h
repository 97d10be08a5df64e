// uninst: the uninstall log the installer writes while it works.
//
// The log is opened at a fixed temporary place (C:\uninst.log, because the
// destination does not exist yet when logging starts; C:\uninstN.log while
// another installer holds that one), receives one line per item the
// installation creates, and is moved into the destination at the end.
// File form (every line ends with CR LF):
//
//   Quorvale Uninstaller Version 1.0 (Jul 10 1997)
//   <copyright line>
//   (empty)
//   Installation Report
//   Please do not modify this file.
//   (empty)
//   Program: <title>
//   Installed: MM/DD/YY at HH:MM:SS.
//   (empty)
//   -- Log Begin --
//   <KEYWORD> <absolute path>        MadeDir, Copied, AddedRegKey, MadeShortcut,
//   ...                              MadeDesktopIcon, MadeDesktopEntry, KeptFile
//   -- Log End--
//
// Every path is a DOS path, but for the two desktop kinds: the menu entries
// and icons of the user's desktop live outside the machine, so their lines
// name host paths (MadeDesktopIcon /home/u/.local/share/icons/hicolor/32x32/
// apps/<id>.png, MadeDesktopEntry /home/u/.local/share/applications/<id>
// .desktop). A product's icons are logged before the entry that shows them.
// KeptFile names a file that stood in the destination before the
// installation (not the product's): it was moved to the kept folder
// (tools/qvuninst/places.h) and is logged just before the Copied line of the
// product's file that replaced it, so a reader that works last-first puts it
// back after removing that copy. A reinstall's log begins with the entries
// of the earlier log (uninstCarry).
//
// Results: 1 for success, 0 for failure, unless a comment says otherwise.
#pragma once

#include <cstddef>

constexpr size_t UNINST_PATH_SIZE = 260;  // tempPath, finalPath
constexpr size_t UNINST_ENTRY_SIZE = 512; // a formatted entry: at most 511 characters

// Keywords of the desktop's items.
constexpr const char* UNINST_DESKTOP_ICON = "MadeDesktopIcon";
constexpr const char* UNINST_DESKTOP_ENTRY = "MadeDesktopEntry";

// Opens the temporary log (replacing an old one) and writes the header.
// finalPath becomes destination\uninst.log. 0 when the file cannot be created:
// entries are then dropped and uninstClose does nothing.
int uninstCreate(const char* title, const char* destination);

// Appends one entry and a line end when the log is open. Returns the length of
// the formatted entry. An entry that does not fit 511 characters is dropped
// rather than cut: a cut path would name some other file.
int uninstLogEntry(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// A reinstall of the same product into the same folder: text (size bytes)
// is the log the earlier installation left there. Its entries are written
// into the open log, right after the header (each once), so the uninstall
// removes what both installations made and puts back the files the earlier
// one kept aside; an entry the new installation logs again is not written
// twice. The earlier log is kept for the roll-back (uninstIsCarried,
// uninstRestorePrevious) until the next uninstCreate. 0 when no log is open
// or text is no whole log (nothing is carried).
int uninstCarry(const char* text, size_t size);

// 1 when entry ("Copied C:\X\A.DAT", as logged) came from the earlier log:
// the roll-back of a cancelled reinstall leaves what it names alone.
int uninstIsCarried(const char* entry);

// Writes the earlier log back to logPath (a roll-back of a reinstall leaves
// the earlier installation as it was, with its log). 0 when there is none.
int uninstRestorePrevious(const char* logPath);

// 1 while a log is open (entries are written), 0 otherwise.
int uninstIsOpen(void);

// Writes the end line, closes the log and moves it to finalPath; shows
// ErrMovingUninst when the move fails. Always 1.
int uninstClose(void);

// Copies source to destination byte for byte in 4096-byte blocks, then removes
// the source. 0 when anything fails: the source is then kept (a partial
// destination is removed; a complete one stays when only the removal failed).
// Moving a file onto itself (the same file, under any name) keeps it and
// returns 1.
int moveFile(const char* source, const char* destination);

// The paths of the current (or last) log; empty before the first uninstCreate.
const char* uninstTempPath(void);
const char* uninstFinalPath(void);
