// memdbg: the installer's tracked allocator.
//
// Every block carries a size header in front of the caller's bytes; a running
// total of the bytes held is kept. Any allocation failure, the release of a
// null pointer and a negative total print a message and end the process with
// exit status 1, so no caller ever sees a null result. The module and line
// arguments only tag those messages.
#pragma once

#include <cstddef>
#include <cstdint>

void* mymalloc(size_t size, const char* module, int line);
void* largeMalloc(size_t size, const char* module, int line); // same as mymalloc
void* mycalloc(size_t count, size_t size, const char* module, int line);
void* myrealloc(void* ptr, size_t size, const char* module, int line);
void myfree(void* ptr, const char* module, int line);
char* mystrdup(const char* text, const char* module, int line);

int32_t get_current_memory(void);   // bytes held
int get_total_small_blocks(void);   // 0: there is no small-block pool
int get_current_small_blocks(void); // 0
void my_check_all(void);            // no checks to run
void check_memory(void);            // same
void dump_memory(void);             // same

typedef void* (*memdbg_malloc_func)(size_t);
typedef void* (*memdbg_realloc_func)(void*, size_t);
typedef void (*memdbg_free_func)(void*);
typedef void (*memdbg_output_func)(const char* text);

// Replaces the underlying allocation functions; any null restores the C
// library's routines.
void memoryRegisterAlloc(memdbg_malloc_func m, memdbg_realloc_func r, memdbg_free_func f);
// Replaces the function that receives messages (default: standard output);
// null drops them.
void memoryRegisterDebug(memdbg_output_func out);
