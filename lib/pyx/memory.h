// memory: the window-system library's allocator front.
//
// Every block the library allocates goes through mem_malloc, mem_realloc and
// mem_free, which call three replaceable routines. The default routines
// (my_malloc, my_realloc, my_free) wrap each block in a size word and two
// guard words, fill fresh and released memory with 0xCC, and keep block and
// byte counts with their high-water marks.
//
// Default block layout (little-endian 32-bit words):
//   +0  total size (requested + 12)
//   +4  header guard MEM_HEADER_GUARD
//   +8  the caller's bytes (the address handed out)
//   +8+requested  footer guard MEM_FOOTER_GUARD
#pragma once

#include <cstddef>
#include <cstdint>

typedef void* (*mem_malloc_func)(size_t size);
typedef void* (*mem_realloc_func)(void* p, size_t size);
typedef void (*mem_free_func)(void* p);

constexpr uint32_t MEM_HEADER_GUARD = 0xFEEDC0DEu;
constexpr uint32_t MEM_FOOTER_GUARD = 0xD15EA5EDu;
constexpr size_t MEM_OVERHEAD = 12;

// Non-zero while the library runs; mem_register_func is refused then. The
// window manager owns it; this module only reads it.
extern int PYX_win_init_flag;

void* mem_malloc(size_t size);
void* mem_realloc(void* p, size_t size);
void mem_free(void* p);
// Copy of text (null for null or when allocation fails). An empty text gets a
// 2-byte block.
char* mem_strdup(const char* text);

// Replaces the three routines, only while the library is not running.
// Passing null for any of them puts the default routines back.
void mem_register_func(mem_malloc_func m, mem_realloc_func r, mem_free_func f);

// Prints the counts through debug_printf while the default routines serve.
void mem_check(void);

// Writes the size word and both guards into a raw block of total bytes;
// returns block + 8.
void* mem_prep_block(void* block, size_t total);
// Checks both guards of a raw block and reports damage through debug_printf.
// Returns 0 when intact, 1 when the footer is damaged, 2 when the header is
// (the footer is then not looked at: the size word beside it cannot be
// trusted).
int mem_check_block(void* block);

// The default routines.
void* my_malloc(size_t size);
void* my_realloc(void* p, size_t size);
void my_free(void* p);

struct mem_stats {
    int num_blocks;
    int max_blocks;
    uint32_t mem_allocated;
    uint32_t max_allocated;
};
// Current counts of the default routines.
void mem_get_stats(mem_stats* out);
