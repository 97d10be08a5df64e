// memory: the window-system library's allocator front (see memory.h).
//
// Decisions of this module:
// - Guard values: MEM_HEADER_GUARD and MEM_FOOTER_GUARD (memory.h).
// - mem_realloc(null, 0) does nothing and returns null.
// - mem_realloc(p, 0) releases p as my_free does (checked, filled, counted).
// - A request whose size word (size + 12) would not fit 32 bits fails.
// - A block whose header guard is damaged is still released, but its size
//   word is not trusted for the footer check or the 0xCC fill, so a damaged
//   block never leads to reads or writes outside it.
// - mem_realloc(null, n) counts and fills the new block like mem_malloc.
#include "lib/pyx/memory.h"

#include "lib/pyx/debug.h"

#include <cstdlib>
#include <cstring>

// Defined here weakly so the allocator works before (and without) the window
// manager; the window manager's own definition takes its place.
__attribute__((weak)) int PYX_win_init_flag = 0;

namespace {

mem_malloc_func p_malloc = my_malloc;
mem_realloc_func p_realloc = my_realloc;
mem_free_func p_free = my_free;

int num_blocks = 0;
int max_blocks = 0;
uint32_t mem_allocated = 0;
uint32_t max_allocated = 0;

constexpr unsigned char MEM_MARKER = 0xCC;

uint32_t get32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put32(unsigned char* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

void count_block_added() {
    num_blocks++;
    if (num_blocks > max_blocks) max_blocks = num_blocks;
}

void count_bytes_added(uint32_t n) {
    mem_allocated += n;
    if (mem_allocated > max_allocated) max_allocated = mem_allocated;
}

bool size_fits(size_t size) {
    return size <= size_t(UINT32_MAX) - MEM_OVERHEAD;
}

} // namespace

void* mem_prep_block(void* block, size_t total) {
    auto* b = static_cast<unsigned char*>(block);
    put32(b, uint32_t(total));
    put32(b + 4, MEM_HEADER_GUARD);
    put32(b + total - 4, MEM_FOOTER_GUARD);
    return b + 8;
}

int mem_check_block(void* block) {
    auto* b = static_cast<unsigned char*>(block);
    if (get32(b + 4) != MEM_HEADER_GUARD) {
        debug_printf("Memory header stomped.\n");
        return 2;
    }
    uint32_t total = get32(b);
    if (total < MEM_OVERHEAD || get32(b + total - 4) != MEM_FOOTER_GUARD) {
        debug_printf("Memory footer stomped.\n");
        return 1;
    }
    return 0;
}

void* my_malloc(size_t size) {
    if (size == 0 || !size_fits(size)) return nullptr;
    size_t total = size + MEM_OVERHEAD;
    void* block = std::malloc(total);
    if (!block) return nullptr;
    std::memset(block, MEM_MARKER, total);
    void* p = mem_prep_block(block, total);
    count_block_added();
    count_bytes_added(uint32_t(total));
    return p;
}

void my_free(void* p) {
    if (!p) return;
    unsigned char* block = static_cast<unsigned char*>(p) - 8;
    int damage = mem_check_block(block);
    uint32_t total = get32(block);
    mem_allocated -= total;
    if (damage != 2) std::memset(block, MEM_MARKER, total);
    std::free(block);
    num_blocks--;
}

void* my_realloc(void* p, size_t size) {
    if (!p && size == 0) return nullptr;
    if (!p) return my_malloc(size);
    if (size == 0) {
        my_free(p);
        return nullptr;
    }
    unsigned char* block = static_cast<unsigned char*>(p) - 8;
    uint32_t old_total = get32(block);
    mem_allocated -= old_total;
    mem_check_block(block);
    void* nb = size_fits(size) ? std::realloc(block, size + MEM_OVERHEAD) : nullptr;
    if (!nb) {
        mem_allocated += old_total;
        debug_printf("(%s,%u):", "memory", 197u);
        debug_printf("Realloc failure.\n");
        return nullptr;
    }
    size_t total = size + MEM_OVERHEAD;
    count_bytes_added(uint32_t(total));
    return mem_prep_block(nb, total);
}

void* mem_malloc(size_t size) {
    return p_malloc(size);
}
void* mem_realloc(void* p, size_t size) {
    return p_realloc(p, size);
}
void mem_free(void* p) {
    p_free(p);
}

char* mem_strdup(const char* text) {
    if (!text) return nullptr;
    size_t len = std::strlen(text);
    char* copy = static_cast<char*>(p_malloc(len == 0 ? 2 : len + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, text, len + 1);
    return copy;
}

void mem_register_func(mem_malloc_func m, mem_realloc_func r, mem_free_func f) {
    if (PYX_win_init_flag) return;
    if (!m || !r || !f) {
        p_malloc = my_malloc;
        p_realloc = my_realloc;
        p_free = my_free;
        return;
    }
    p_malloc = m;
    p_realloc = r;
    p_free = f;
}

void mem_check(void) {
    if (p_malloc != my_malloc) return;
    debug_printf("Current memory allocated: %6d blocks, %9u bytes total\n", num_blocks,
                 mem_allocated);
    debug_printf("Max memory allocated:     %6d blocks, %9u bytes total\n", max_blocks,
                 max_allocated);
}

void mem_get_stats(mem_stats* out) {
    if (!out) return;
    out->num_blocks = num_blocks;
    out->max_blocks = max_blocks;
    out->mem_allocated = mem_allocated;
    out->max_allocated = max_allocated;
}
