// assoc: sorted tables from text keys to fixed-size data records.
//
// Keys compare with 'A'..'Z' folded to lower case and bytes compared unsigned.
// A table has a big-endian file form (see assoc_save). Every operation returns
// 0 on success and -1 on failure unless its comment says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct db_file; // archive stream (lib/db)

// A load or save hook: hook(stream, data, datasize, flags) -> 0 on success.
// The stream is a FILE* for load_func/save_func, a db_file* for the _db hooks.
typedef int (*assoc_io_func)(void* stream, void* data, size_t datasize, int flags);

struct assoc_func_list {
    assoc_io_func load_func;
    assoc_io_func save_func;
    assoc_io_func load_func_db;
    assoc_io_func save_func_db;
};

struct assoc_pair {
    char* name;
    void* data;
};

constexpr uint32_t ASSOC_INIT_FLAG = 0xFEBAFEBAu;

struct assoc_array {
    uint32_t init_flag;
    int32_t size;
    int32_t max;
    size_t datasize;
    assoc_func_list load_save_funcs;
    assoc_pair* list;
};

typedef void* (*assoc_malloc_func)(size_t);
typedef void* (*assoc_realloc_func)(void*, size_t);
typedef void (*assoc_free_func)(void*);

int assoc_init(assoc_array* a, int max, size_t datasize, const assoc_func_list* funcs);
int assoc_resize(assoc_array* a, int max);
int assoc_free(assoc_array* a);
int assoc_search(const assoc_array* a, const char* key);
int assoc_insert(assoc_array* a, const char* key, const void* data);
int assoc_delete(assoc_array* a, const char* key);
int assoc_copy(assoc_array* dst, const assoc_array* src);
int assoc_find_first(const assoc_array* a, const char* prefix, int start);
int assoc_load(FILE* f, assoc_array* a, int flags);
int assoc_save(FILE* f, const assoc_array* a, int flags);
int assoc_db_load(db_file* f, assoc_array* a, int flags);
int assoc_db_save(db_file* f, const assoc_array* a, int flags);
void assoc_register_mem(assoc_malloc_func m, assoc_realloc_func r, assoc_free_func f);

// Key order: <0, 0, >0 like strcmp, with A-Z folded to a-z.
int assoc_compare(const char* a, const char* b);
