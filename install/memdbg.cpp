// memdbg: the installer's tracked allocator.
//
// Index
//   hooks ............... mallocPtr/reallocPtr/freePtr, outputFunc,
//                         memoryRegisterAlloc, memoryRegisterDebug
//   fatal paths ......... debug_printf (local), error, checkTotal
//   allocator ........... mymalloc, mycalloc, myrealloc, myfree, mystrdup
//   figures ............. get_current_memory and the no-op checks
//
// Block layout: a header of MEMDBG_HEADER bytes, then the caller's bytes.
// The header's first four bytes hold the requested size (32-bit). The
// header is as large as the strictest fundamental alignment (16 bytes on
// x86-64) rather than 4 bytes, so the caller's address keeps the alignment
// malloc guarantees for doubles, pointers and long doubles.
//
// Decisions:
//   - A size that does not fit the 32-bit header, or that would carry the
//     signed 32-bit total past its largest value, is an allocation failure
//     (the usual message and exit status 1), not a silent wrap.
//   - mycalloc checks count x size for overflow; an overflowing product is
//     an allocation failure of "calloc".
//   - myrealloc of a null address behaves as mymalloc (C's realloc rule),
//     instead of reading a header that is not there.
//   - memoryRegisterAlloc with any null function restores the defaults.
#include "install/memdbg.h"

#include <cstdarg>
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t MEMDBG_HEADER = alignof(std::max_align_t) > 4 ? alignof(std::max_align_t) : 4;

void* defaultMalloc(size_t n) {
    return std::malloc(n);
}
void* defaultRealloc(void* p, size_t n) {
    return std::realloc(p, n);
}
void defaultFree(void* p) {
    std::free(p);
}
void defaultOutput(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

memdbg_malloc_func mallocPtr = defaultMalloc;
memdbg_realloc_func reallocPtr = defaultRealloc;
memdbg_free_func freePtr = defaultFree;
memdbg_output_func outputFunc = defaultOutput;

int32_t total = 0;
char message[256];

// This module's own printer: formats into the 256-byte buffer and hands the
// text to outputFunc. Returns the formatted length, 0 without outputFunc.
int debug_printf(const char* fmt, ...) {
    if (!outputFunc) return 0;
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(message, sizeof message, fmt, ap);
    va_end(ap);
    outputFunc(message);
    if (n < 0) return 0;
    return n < (int)sizeof message ? n : (int)sizeof message - 1;
}

[[noreturn]] void error(const char* op, unsigned long long size, const char* module, int line) {
    debug_printf("%s: Error allocating block of size %llu (%llx), %s %d\n", op, size, size,
                 module ? module : "(null)", line);
    std::exit(1);
}

// Adds delta to the total; a negative result ends the process.
void checkTotal(long long delta) {
    long long t = (long long)total + delta;
    if (t < 0) {
        debug_printf("Total went negative!!! (Total: %lld)\n", t);
        std::exit(1);
    }
    total = (int32_t)t;
}

uint32_t header_size(const void* block) {
    uint32_t size;
    std::memcpy(&size, block, sizeof size);
    return size;
}

void* finish(void* block, size_t size) {
    uint32_t s = (uint32_t)size;
    std::memset(block, 0, MEMDBG_HEADER);
    std::memcpy(block, &s, sizeof s);
    checkTotal((long long)size);
    return static_cast<char*>(block) + MEMDBG_HEADER;
}

// Fails the way an allocation failure does when size cannot be counted.
void check_size(const char* op, size_t size, const char* module, int line) {
    if (size > (size_t)INT32_MAX - MEMDBG_HEADER || (long long)total + (long long)size > INT32_MAX)
        error(op, size, module, line);
}

void* allocate(const char* op, size_t size, const char* module, int line) {
    check_size(op, size, module, line);
    void* block = mallocPtr(size + MEMDBG_HEADER);
    if (!block) error(op, size, module, line);
    return finish(block, size);
}

} // namespace

void memoryRegisterAlloc(memdbg_malloc_func m, memdbg_realloc_func r, memdbg_free_func f) {
    if (m && r && f) {
        mallocPtr = m;
        reallocPtr = r;
        freePtr = f;
    } else {
        mallocPtr = defaultMalloc;
        reallocPtr = defaultRealloc;
        freePtr = defaultFree;
    }
}

void memoryRegisterDebug(memdbg_output_func out) {
    outputFunc = out;
}

void* mymalloc(size_t size, const char* module, int line) {
    return allocate("malloc", size, module, line);
}

void* largeMalloc(size_t size, const char* module, int line) {
    return allocate("malloc", size, module, line);
}

void* mycalloc(size_t count, size_t size, const char* module, int line) {
    if (size != 0 && count > SIZE_MAX / size)
        error("calloc", (unsigned long long)count * size, module,
              line); // shows the wrapped product
    size_t bytes = count * size;
    void* p = allocate("calloc", bytes, module, line);
    std::memset(p, 0, bytes);
    return p;
}

void* myrealloc(void* ptr, size_t size, const char* module, int line) {
    if (!ptr) return allocate("realloc", size, module, line);
    void* block = static_cast<char*>(ptr) - MEMDBG_HEADER;
    checkTotal(-(long long)header_size(block));
    check_size("realloc", size, module, line);
    void* grown = reallocPtr(block, size + MEMDBG_HEADER);
    if (!grown) error("realloc", size, module, line);
    return finish(grown, size);
}

void myfree(void* ptr, const char* module, int line) {
    if (!ptr) {
        debug_printf("free: free of a null ptr, %s %d\n", module ? module : "(null)", line);
        std::exit(1);
    }
    void* block = static_cast<char*>(ptr) - MEMDBG_HEADER;
    checkTotal(-(long long)header_size(block));
    freePtr(block);
}

char* mystrdup(const char* text, const char* module, int line) {
    size_t n = std::strlen(text) + 1;
    char* p = static_cast<char*>(allocate("strdup", n, module, line));
    std::memcpy(p, text, n);
    return p;
}

int32_t get_current_memory(void) {
    return total;
}
int get_total_small_blocks(void) {
    return 0;
}
int get_current_small_blocks(void) {
    return 0;
}
void my_check_all(void) {}
void check_memory(void) {}
void dump_memory(void) {}
