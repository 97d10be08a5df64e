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
int cfgSave(Config* cfg, const char* filename, int target);
char** cfgGetCommaList(Config* cfg, const char* section, const char* key, int* count);
void cfgFreeCommaList(char** list, int count);

// Memory hooks for value strings and comma lists (the installer routes them
// to its tracked allocator); null restores the C library's routines.
typedef void* (*cfg_malloc_func)(size_t);
typedef void* (*cfg_realloc_func)(void*, size_t);
typedef void (*cfg_free_func)(void*);
void cfgRegisterMem(cfg_malloc_func m, cfg_realloc_func r, cfg_free_func f);
