// settings: the install script (install.ini) and the installer state that
// every module shares.
//
// Index
//   shared state ........ settings, settingsInitialized, sourcePath, destPath,
//                         instTypes, numInstTypes, installType
//   script lifecycle .... initSettings, settingsClose
//
// The script is an INI file read through the archive layer, so it normally
// lives inside install.dat. initSettings stores a default for every key the
// installer reads (settings.cpp lists them in the order they are set), then
// loads the script over them: a script names only what it changes.
#pragma once

#include <cstdint>

#include "lib/config/config.h"

// Sizes of the shared text buffers (terminator included).
constexpr int INST_PATH_LEN = 260;
constexpr int INST_NAME_LEN = 64;
constexpr int INST_FULLNAME_LEN = 80;
// The table holds 16 records; a script may name at most 15 types.
constexpr int INST_MAX_TYPES = 16;

// One install type of [Install] InstallTypes.
struct InstallType {
    char name[INST_NAME_LEN];         // key in InstallTypes, also its section name
    char fullName[INST_FULLNAME_LEN]; // display text made from its FullName format
    uint32_t size;                    // bytes it installs (its file list's s= line)
};

// A type needs its size times this much room on a drive, and is shown with
// that size: the allowance for the file system's clusters and folders, and
// for the uninstall log, that the s= line does not count.
constexpr double INST_SIZE_ALLOWANCE = 1.13;

// The script. Valid while settingsInitialized is 1.
extern Config settings;
extern int settingsInitialized;

// The folder the installer started in (the CD), recorded once at start in DOS
// form; relative source paths are taken from it.
extern char sourcePath[INST_PATH_LEN];
// The destination folder chosen on the install panel.
extern char destPath[INST_PATH_LEN];

extern InstallType instTypes[INST_MAX_TYPES];
extern int numInstTypes;
// Index into instTypes of the user's choice.
extern int installType;

// Creates settings, stores every default and loads install.ini through the
// current archive database. 1, or 0 when the Config cannot be created. A
// missing script is not an error: the defaults stay in force.
int initSettings(void);
// Releases settings when initSettings set it up; otherwise does nothing.
void settingsClose(void);
