// instlib: the installer's ties to the data library and to other programs.
//
// Index
//   allocation shims .... assocMalloc.., dbMalloc.., cfgMalloc..
//   database ............ initDatabase
//   end programs ........ buildExternalCommand, runExternal, strcatAddQuotes
//
// Results: 1 for success and 0 for failure unless stated.
#pragma once

#include <cstddef>

#include "install/settings.h"

// ---- Allocation shims --------------------------------------------------
// The data library's memory hooks, forwarded to the tracked allocator
// (install/memdbg) with this module's name and a line tag.

void* assocMalloc(size_t size);
void* assocRealloc(void* p, size_t size);
void assocFree(void* p);

void* dbMalloc(size_t size);
char* dbStrdup(const char* text);
void dbFree(void* p);

void* cfgMalloc(size_t size);
void* cfgRealloc(void* p, size_t size);
void cfgFree(void* p);

// ---- Database ----------------------------------------------------------

// The text shown when install.dat cannot be opened.
extern const char* errInitDbStr;

// Registers the allocation shims with lib/assoc, lib/db and lib/config and
// opens install.dat in the current folder. When it cannot be opened, shows
// errInitDbStr followed by the archive's path and the reason in the system
// error box and on standard error, and ends the process with status 1.
int initDatabase(void);

// ---- End programs ------------------------------------------------------

constexpr int INST_PROGRAM_LEN = 256; // program path, terminator included
constexpr int INST_ARGS_LEN = 260;    // argument line, terminator included

// One [End] program as it would start.
struct ExternalCommand {
    char program[INST_PROGRAM_LEN];                 // program token with its first %os% expanded
    char args[INST_ARGS_LEN];                       // the argument line, macros replaced
    char cmdline[INST_PROGRAM_LEN + INST_ARGS_LEN]; // program, a space, args
    char launch[2 * INST_PATH_LEN];                 // the path handed to the process start
    char savedDir[INST_PATH_LEN];                   // current folder before the start
    char workDir[INST_PATH_LEN];                    // folder to change to (when changeDir)
    int changeDir;                                  // 1 when the program runs in workDir
};

// Builds the command of [End] key without starting anything: splits the
// value at spaces and tabs (no quoting), replaces the macros (%srcdir%,
// %srcdrive%, %destdir%, %destdrive%, %instname%, %os%, %instsize%,
// %insttype%: whole tokens, case ignored) and expands the first embedded
// %os% of the program and of the argument line. 0 when the key is missing,
// empty or only separators, and when the program path (255 characters) or
// the argument line (259) would not fit: such a command is refused, never
// cut.
//
// A program path with a backslash runs in its own folder: relative to the
// current folder (setup\config.exe runs in <current>\setup) or, for a path
// with a drive or a leading backslash, the folder the path names. launch is
// then the program path made absolute, so it is found after the change.
int buildExternalCommand(const char* key, ExternalCommand* cmd);

// Runs [End] key: builds the command, changes to its folder (a failed change
// is ignored), starts it with the command line "program args" (waiting for
// it when wait is non-zero), and changes back. 1 only when the program was
// started, waited for and ended with status 0.
int runExternal(const char* key, int wait);

// Appends src to dest (destSize bytes in all), in double quotes when src
// contains a space character (a tab does not count). src is written by the
// Windows quoting rules, so the started program gets it back unchanged: an
// inner double quote becomes \", and backslashes before a quote or before the
// closing quote are doubled. Returns dest, or null with dest unchanged when
// the result would not fit.
char* strcatAddQuotes(char* dest, size_t destSize, const char* src);
