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

#include <string>
#include <vector>

#include <cstddef>

#include "tools/qvuninst/uninstlog.h"

constexpr size_t UNINST_PATH_SIZE = 260; // tempPath, finalPath
// A formatted entry: at most 511 characters, the longest line the
// uninstaller reads.
constexpr size_t UNINST_ENTRY_SIZE = ULOG_LINE_MAX + 1;
// The whole log, its end line included, holds at most the bytes the
// uninstaller (and setup /VERIFY) read: one bound for the writer and the
// readers. An installation whose log would pass it is refused before
// copying (transferFiles); an entry that would pass it is dropped.
constexpr size_t UNINST_LOG_MAX = ULOG_SIZE_MAX;

// Keywords of the desktop's items.
constexpr const char* UNINST_DESKTOP_ICON = "MadeDesktopIcon";
constexpr const char* UNINST_DESKTOP_ENTRY = "MadeDesktopEntry";

// Opens the temporary log (a new file: an old one, or a link standing at its
// name, is removed first) and writes the header.
// finalPath becomes destination\uninst.log. 0 when the file cannot be created:
// entries are then dropped and uninstClose does nothing.
int uninstCreate(const char* title, const char* destination);

// Appends one entry and a line end when the log is open. Returns the length of
// the formatted entry. An entry that does not fit 511 characters is dropped
// rather than cut: a cut path would name some other file; so is one that
// would take the log past UNINST_LOG_MAX (the log stays one the uninstaller
// reads).
int uninstLogEntry(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// A cancelled run: uninstClose does not take over the entries of the log it
// replaces in the destination (an earlier installation into the same
// folder), and leaves out of this run's log what the earlier log also names
// (files copied again over themselves), so the roll-back removes only what
// this run alone made.
void uninstKeepEarlierApart(void);
// Puts that earlier log back in the destination after the roll-back removed
// this run's. 1 when done or nothing to do.
int uninstRestoreEarlier(void);

// The DOS paths of the files that temporary logs left by runs that ended
// early (killed: no lock holds them) name as copied; the next run takes
// those logs over (uninstCreate), so their files are its own.
std::vector<std::string> uninstStaleCopies(void);

// 1 while a log is open (entries are written), 0 otherwise.
int uninstIsOpen(void);

// Bytes the open log holds so far (0 when none is open).
size_t uninstLogBytes(void);
// Bytes an entry of keyword and path takes in the log (keyword, a space,
// the path and the line end).
size_t uninstEntryBytes(const char* keyword, const char* path);

// Writes the end line, closes the log and moves it to finalPath; shows
// ErrMovingUninst when the move fails. The log then starts with the entries
// of a temporary log a killed run left at its place and of the log it
// replaces (unless uninstKeepEarlierApart). Always 1.
int uninstClose(void);

// Copies source to destination byte for byte in 4096-byte blocks, into a new
// file renamed over the destination (a link standing there is replaced, not
// written through), then removes the source. 0 when anything fails: the
// source is then kept (the destination stays as it was; a complete one
// stays when only the removal failed).
// Moving a file onto itself (the same file, under any name) keeps it and
// returns 1.
int moveFile(const char* source, const char* destination);

// The paths of the current (or last) log; empty before the first uninstCreate.
const char* uninstTempPath(void);
const char* uninstFinalPath(void);
