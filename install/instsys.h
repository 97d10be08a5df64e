// instsys: the installer's services over the machine's drives, directories,
// shortcuts and the uninstaller.
//
// Index
//   drives .............. instSetFreeSpaceFunc, getDiskFreeSpace, getDriveInfo, initDriveSizes,
//                         getDriveSizesList, getDriveLetter, freeDriveSizes
//   directories ......... createDir, existsDir, pushDir, processDirStack
//   roll-back ........... deinstall
//   shortcuts ........... makeShortcut
//
// Paths are DOS paths over the machine root (lib/host). Results: 1 for
// success and 0 for failure unless a comment says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int INST_MAX_DRIVES = 26;

// ---- Drives ------------------------------------------------------------

// Free bytes of drive number drive (1 = A, 2 = B, 3 = C ...), in 64 bits. 1
// and the count, or 0 (count 0) when the query fails. A null out pointer
// gives 0.
int getDiskFreeSpace(int drive, uint64_t* freeBytes);

// The free-space query behind getDiskFreeSpace: drive letter -> 0 (HOST_OK)
// and the free bytes, or a negative code. The default is lib/host's
// host_drive_free; tests put their own figures here. Null restores the
// default; returns the one that was in place.
typedef int (*instFreeSpaceFunc)(char letter, uint64_t* bytes);
instFreeSpaceFunc instSetFreeSpaceFunc(instFreeSpaceFunc f);

// 1 when freeBytes hold an install type of typeSize bytes: at least
// typeSize x INST_SIZE_ALLOWANCE, compared as doubles. The drive list and
// a drive typed into the directory box both ask this.
int instHasRoom(uint64_t freeBytes, uint32_t typeSize);

// Fills drives ("X:") and spaceFree from slot 0 with every drive C..Z whose
// free space query succeeds with more than 0 bytes. Returns the count.
int getDriveInfo(char (*drives)[3], uint64_t* spaceFree);

// Builds, for every install type, the display lines of the drives with room
// for it (instHasRoom), formatted with [Strings]
// DriveListEntry (drive letter, free millions of bytes). Always 1.
int initDriveSizes(void);

// The display lines of install type type (first first) and their count; null
// (count 0) when no drive has room or type is out of range.
char** getDriveSizesList(int type, int* count);

// The drive letter of line line of type type; 0 when out of range.
char getDriveLetter(int type, int line);

// Releases every display line. Always 1.
int freeDriveSizes(void);

// ---- Directories -------------------------------------------------------

// Makes path (one trailing backslash ignored) and its missing parents, and
// logs "MadeDir <path>" for each directory actually made, parents first. 1
// when the directory exists afterwards, 0 when it cannot be made or the path
// does not fit 259 characters.
int createDir(const char* path);

// 1 when path names an existing entry of any kind.
int existsDir(const char* path);

// Puts a copy of path (at most 259 characters) on top of the directory stack.
int pushDir(const char* path);

// Removes the stacked directories, newest first, and empties the stack.
// Returns the number of removals that failed.
int processDirStack(void);

// ---- Roll-back ---------------------------------------------------------

// Undoes a cancelled installation from destPath\uninst.log: removes the
// copied files in log order, the log itself, then the made directories in
// reverse order. Returns the number of failures (after ErrDeinstall when not
// 0); 0 after ErrFindUninstLog when there is no log.
int deinstall(void);

// ---- Shortcuts ---------------------------------------------------------

// Makes the shortcut [Shortcuts] titleKey -> destination\[Shortcuts] targetKey
// in Programs\folder (made when missing, one level), and logs it. 0 when the
// Programs folder is unknown, the target name is empty, the target file is
// missing, or the link cannot be written.
int makeShortcut(const char* folder, const char* destination, const char* titleKey,
                 const char* targetKey);
