// config: INI files read into a Config (a table of sections, each a table of
// key -> value text). Operations return 1 on success and 0 on failure.
#pragma once

#include "lib/assoc/assoc.h"

typedef assoc_array Config;

int cfgInit(Config* cfg, int sections);
void cfgExit(Config* cfg);
int cfgGetString(Config* cfg, const char* section, const char* key, char** value);
int cfgSetString(Config* cfg, const char* section, const char* key, const char* value);
int cfgGetValue(Config* cfg, const char* section, const char* key, int* value);
int cfgSetValue(Config* cfg, const char* section, const char* key, int value);
// source 1: through the current archive database (db_fopen); otherwise a
// plain file named by a DOS path (lib/host).
int cfgLoad(Config* cfg, const char* filename, int source);
// Puts the current section name back to "Unknown", as at the start of the
// process. The name survives between loads (keys at the top of a file go
// into the section the previous load ended in); a tool that reads the files
// of several programs in one process calls this before each, so every file
// is read as its own program reads it.
void cfgResetSection(void);
int cfgSave(Config* cfg, const char* filename, int target);
char** cfgGetCommaList(Config* cfg, const char* section, const char* key, int* count);
void cfgFreeCommaList(char** list, int count);

// What one line piece means to the reader. cfgLoad reads a file in pieces of
// at most 255 characters (a line feed ends a piece) and gives each to
// cfgParseLine; tools that need each key's line number walk the raw text in
// the same pieces and classify them with the same routine.
enum {
    CFG_LINE_IGNORED = 0, // blank, comment only, or text without '=' or a header
    CFG_LINE_SECTION = 1, // name: the header's stripped inner text
    CFG_LINE_KEY = 2,     // name: the key, value: the value, both stripped
};
struct CfgLine {
    int kind;
    char* name;  // points into the piece (null when ignored)
    char* value; // points into the piece (null unless a key)
};
// Classifies one piece in place: a ';' ends it; a '[' followed later by ']'
// makes a header; otherwise a piece with '=' is key=value. The piece is cut
// and stripped where the grammar says; the result points into it. Returns
// the kind.
int cfgParseLine(char* piece, CfgLine* out);

// Memory hooks for value strings and comma lists (the installer routes them
// to its tracked allocator); null restores the C library's routines.
typedef void* (*cfg_malloc_func)(size_t);
typedef void* (*cfg_realloc_func)(void*, size_t);
typedef void (*cfg_free_func)(void*);
void cfgRegisterMem(cfg_malloc_func m, cfg_realloc_func r, cfg_free_func f);
