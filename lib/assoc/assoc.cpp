// assoc: sorted tables from text keys to fixed-size data records.
//
// Index
//   memory hooks ........ internal_malloc/realloc/free, assoc_register_mem
//   key order ........... assoc_compare, assoc_find
//   table operations .... assoc_init, assoc_resize, assoc_free, assoc_search,
//                         assoc_insert, assoc_delete, assoc_copy, assoc_find_first
//   file form ........... assoc_load/assoc_save (C streams) and
//                         assoc_db_load/assoc_db_save (archive streams), one
//                         loop each behind a small stream table (assoc_io)
//
// File form: a 16-byte header of four big-endian 32-bit signed integers
// (size, max, datasize, reserved), then `size` entries in key order: a length
// byte L, L key bytes without terminator, and `datasize` bytes of record
// (through the table's hook when it has one).
//
// Decisions where the file form says nothing:
//   - Saving checks every entry before the first byte is written and fails
//     with -1, writing nothing, when a key is longer than 255 bytes or holds a
//     line feed (it could not be read back), when an entry has no data while
//     `datasize` is non-zero, or when `size`, `max` or `datasize` do not fit
//     the header (datasize above ASSOC_MAX_RECORD included).
//   - Loading never trusts the header. It fails with -1 when `size` is
//     negative, when `size` exceeds `max`, when `size` is positive while
//     `max` is 0 or negative, and when `datasize` is negative or above
//     ASSOC_MAX_RECORD (1 MiB). A negative `max` with no entries loads as an
//     empty table with `max` 0. Slots are allocated as entries are actually
//     read, so a header that claims millions of entries costs nothing until
//     the bytes are there. After the last entry the slot table is sized to
//     the header's `max`, but the spare room (max - size) is capped at
//     max(size + 2, ASSOC_LOAD_SLACK) slots: beyond that `max` is only a
//     hint and the table gets the capped count. Real tables (grown by
//     2 x max + 2, or initialised with a modest count) load back with the
//     `max` they were saved with.
//   - A key is read as exactly L bytes; a key holding a NUL or a line feed,
//     and a key that does not sort strictly after the one before it (out of
//     order or a duplicate), make the load fail with -1: such a table could
//     not be searched.
//   - A load that fails part-way leaves a valid table: `size` counts the
//     entries read completely (each with its key and data), so the table can
//     be searched, released or loaded again.
//   - assoc_resize to a negative count fails; resizing to 0 releases the
//     slot table. Growth that would overflow the slot count fails.
#include "lib/assoc/assoc.h"

#include "lib/db/db.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t ASSOC_MAX_RECORD = 1u << 20; // largest datasize in a file
constexpr int64_t ASSOC_LOAD_SLACK = 65536;   // spare slots a loaded header may ask for

void* default_malloc(size_t n) {
    return std::malloc(n);
}
void* default_realloc(void* p, size_t n) {
    return std::realloc(p, n);
}
void default_free(void* p) {
    std::free(p);
}

assoc_malloc_func internal_malloc = default_malloc;
assoc_realloc_func internal_realloc = default_realloc;
assoc_free_func internal_free = default_free;

bool initialised(const assoc_array* a) {
    return a && a->init_flag == ASSOC_INIT_FLAG;
}

inline unsigned char fold(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? (unsigned char)(c - 'A' + 'a') : c;
}

// Binary search. Returns 0 and the entry's index in *pos when found; -1 and
// the insertion index in *pos otherwise (pos untouched when the table is not
// initialised).
int assoc_find(const assoc_array* a, const char* key, int* pos) {
    if (!initialised(a) || !key) return -1;
    if (a->size == 0) {
        *pos = 0;
        return -1;
    }
    int lo = 0, hi = a->size - 1, mid = 0, cmp = 0;
    while (hi >= lo) {
        mid = lo + (hi - lo) / 2;
        cmp = assoc_compare(key, a->list[mid].name);
        if (cmp == 0) {
            *pos = mid;
            return 0;
        }
        if (cmp < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    *pos = cmp < 0 ? mid : mid + 1;
    return -1;
}

// Sets the slot table to exactly n slots (n >= 0); the table is unchanged on
// failure. Never calls the reallocation hook with a null pointer or 0 bytes.
int set_slots(assoc_array* a, int n) {
    if (n == 0) {
        if (a->list) internal_free(a->list);
        a->list = nullptr;
        a->max = 0;
        return 0;
    }
    size_t bytes = (size_t)n * sizeof(assoc_pair);
    void* p = a->list ? internal_realloc(a->list, bytes) : internal_malloc(bytes);
    if (!p) return -1;
    a->list = static_cast<assoc_pair*>(p);
    a->max = n;
    return 0;
}

char* copy_key(const char* key) {
    size_t n = std::strlen(key) + 1;
    char* k = static_cast<char*>(internal_malloc(n));
    if (k) std::memcpy(k, key, n);
    return k;
}

void release_entries(assoc_array* a) {
    if (!a->list) return;
    for (int i = 0; i < a->size; i++) {
        if (a->list[i].name) internal_free(a->list[i].name);
        if (a->list[i].data) internal_free(a->list[i].data);
    }
}

// ---------------------------------------------------------------------------
// Streams. One load loop and one save loop serve both the C library's FILE*
// and the archive's db_file*, through this table.

struct assoc_io {
    size_t (*read)(void* buf, size_t n, void* stream);        // bytes read
    size_t (*write)(const void* buf, size_t n, void* stream); // bytes written
    int (*read_long)(void* stream, int32_t* value);           // 0/-1
    int (*write_long)(void* stream, int32_t value);           // 0/-1
    bool db;                                                  // use the _db hooks
};

size_t file_read(void* buf, size_t n, void* s) {
    return std::fread(buf, 1, n, (FILE*)s);
}
size_t file_write(const void* buf, size_t n, void* s) {
    return std::fwrite(buf, 1, n, (FILE*)s);
}

// One big-endian 32-bit integer on a C stream.
int assoc_read_long(void* s, int32_t* value) {
    unsigned char b[4];
    if (std::fread(b, 1, 4, (FILE*)s) != 4) return -1;
    uint32_t v = (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
    *value = (int32_t)v;
    return 0;
}

int assoc_write_long(void* s, int32_t value) {
    uint32_t v = (uint32_t)value;
    unsigned char b[4] = {(unsigned char)(v >> 24), (unsigned char)(v >> 16),
                          (unsigned char)(v >> 8), (unsigned char)v};
    return std::fwrite(b, 1, 4, (FILE*)s) == 4 ? 0 : -1;
}

size_t dbs_read(void* buf, size_t n, void* s) {
    return db_fread(buf, 1, n, (db_file*)s);
}
size_t dbs_write(const void* buf, size_t n, void* s) {
    return db_fwrite(buf, 1, n, (db_file*)s);
}
int dbs_read_long(void* s, int32_t* value) {
    return db_freadLong((db_file*)s, value) == 0 ? 0 : -1;
}
int dbs_write_long(void* s, int32_t value) {
    return db_fwriteLong((db_file*)s, value) == 0 ? 0 : -1;
}

constexpr assoc_io file_io = {file_read, file_write, assoc_read_long, assoc_write_long, false};
constexpr assoc_io db_io = {dbs_read, dbs_write, dbs_read_long, dbs_write_long, true};

struct assoc_header {
    int32_t size, max, datasize;
};

// The 16-byte header; the fourth integer is read and ignored.
int assoc_read_assoc_array(const assoc_io& io, void* s, assoc_header* h) {
    int32_t reserved;
    if (io.read_long(s, &h->size) || io.read_long(s, &h->max) || io.read_long(s, &h->datasize) ||
        io.read_long(s, &reserved))
        return -1;
    return 0;
}

int assoc_write_assoc_array(const assoc_io& io, void* s, const assoc_array* a) {
    if (io.write_long(s, a->size) || io.write_long(s, a->max) ||
        io.write_long(s, (int32_t)a->datasize) || io.write_long(s, 0))
        return -1;
    return 0;
}

int load_table(const assoc_io& io, void* s, assoc_array* a, int flags) {
    if (!initialised(a) || !s) return -1;
    release_entries(a);
    if (a->list) internal_free(a->list);
    a->list = nullptr;
    a->size = 0;
    a->max = 0;

    assoc_header h;
    if (assoc_read_assoc_array(io, s, &h)) return -1;
    if (h.size < 0 || h.datasize < 0 || (size_t)h.datasize > ASSOC_MAX_RECORD) return -1;
    if (h.size > 0 && (h.max <= 0 || h.size > h.max)) return -1;
    a->datasize = (size_t)h.datasize;
    if (h.max <= 0) return 0;

    assoc_io_func hook = io.db ? a->load_save_funcs.load_func_db : a->load_save_funcs.load_func;
    for (int32_t i = 0; i < h.size; i++) {
        // Slots grow geometrically with the entries actually met, never past
        // the header's max; growing first means a record the hook has filled
        // never has to be thrown away for want of a slot.
        if (a->size == a->max) {
            int64_t want = (int64_t)a->max * 2 + 8;
            if (set_slots(a, (int)(want < h.max ? want : h.max))) return -1;
        }
        unsigned char len;
        if (io.read(&len, 1, s) != 1) return -1;
        char* key = static_cast<char*>(internal_malloc((size_t)len + 1));
        if (!key) return -1;
        key[len] = 0;
        bool ok = io.read(key, len, s) == len && std::memchr(key, 0, len) == nullptr &&
                  std::memchr(key, '\n', len) == nullptr &&
                  (a->size == 0 || assoc_compare(key, a->list[a->size - 1].name) > 0);
        void* data = nullptr;
        if (ok && a->datasize > 0) {
            data = internal_malloc(a->datasize);
            if (data) {
                std::memset(data, 0, a->datasize);
                ok = hook ? hook(s, data, a->datasize, flags) == 0
                          : io.read(data, a->datasize, s) == a->datasize;
            } else {
                ok = false;
            }
        }
        if (!ok) {
            internal_free(key);
            if (data) internal_free(data);
            return -1;
        }
        a->list[a->size].name = key;
        a->list[a->size].data = data;
        a->size++;
    }
    int64_t slack = h.size + 2 > ASSOC_LOAD_SLACK ? h.size + 2 : ASSOC_LOAD_SLACK;
    int64_t want = (int64_t)h.max - h.size > slack ? h.size + slack : h.max;
    if (want != a->max && set_slots(a, (int)want)) return -1;
    return 0;
}

int save_table(const assoc_io& io, void* s, const assoc_array* a, int flags) {
    if (!initialised(a) || !s) return -1;
    if (a->datasize > ASSOC_MAX_RECORD) return -1;
    for (int i = 0; i < a->size; i++) {
        const assoc_pair& p = a->list[i];
        if (!p.name || std::strlen(p.name) > 255 || std::strchr(p.name, '\n')) return -1;
        if (a->datasize > 0 && !p.data) return -1;
    }
    if (assoc_write_assoc_array(io, s, a)) return -1;
    assoc_io_func hook = io.db ? a->load_save_funcs.save_func_db : a->load_save_funcs.save_func;
    for (int i = 0; i < a->size; i++) {
        const assoc_pair& p = a->list[i];
        unsigned char len = (unsigned char)std::strlen(p.name);
        if (io.write(&len, 1, s) != 1 || io.write(p.name, len, s) != len) return -1;
        if (a->datasize > 0) {
            if (hook ? hook(s, p.data, a->datasize, flags) != 0
                     : io.write(p.data, a->datasize, s) != a->datasize)
                return -1;
        }
    }
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------

void assoc_register_mem(assoc_malloc_func m, assoc_realloc_func r, assoc_free_func f) {
    if (m && r && f) {
        internal_malloc = m;
        internal_realloc = r;
        internal_free = f;
    } else {
        internal_malloc = default_malloc;
        internal_realloc = default_realloc;
        internal_free = default_free;
    }
}

int assoc_compare(const char* a, const char* b) {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (;; x++, y++) {
        if (*x == *y) { // the common case: identical bytes need no folding
            if (*x == 0) return 0;
            continue;
        }
        unsigned char cx = fold(*x), cy = fold(*y);
        if (cx != cy) return cx < cy ? -1 : 1;
    }
}

int assoc_init(assoc_array* a, int max, size_t datasize, const assoc_func_list* funcs) {
    if (!a || max < 0) return -1;
    a->init_flag = 0;
    a->size = 0;
    a->max = 0;
    a->datasize = datasize;
    a->load_save_funcs = funcs ? *funcs : assoc_func_list{};
    a->list = nullptr;
    if (max > 0 && set_slots(a, max)) return -1;
    a->init_flag = ASSOC_INIT_FLAG;
    return 0;
}

int assoc_resize(assoc_array* a, int max) {
    if (!initialised(a) || max < 0 || max < a->size) return -1;
    return set_slots(a, max);
}

int assoc_free(assoc_array* a) {
    if (!initialised(a)) return -1;
    release_entries(a);
    if (a->list) internal_free(a->list);
    std::memset(a, 0, sizeof *a);
    return 0;
}

int assoc_search(const assoc_array* a, const char* key) {
    int pos = 0;
    return assoc_find(a, key, &pos) == 0 ? pos : -1;
}

int assoc_insert(assoc_array* a, const char* key, const void* data) {
    int pos = 0;
    if (!initialised(a) || !key || assoc_find(a, key, &pos) == 0) return -1;
    if (a->size == a->max) {
        if (a->max > (INT_MAX - 2) / 2) return -1;
        if (assoc_resize(a, 2 * a->max + 2)) return -1;
    }
    char* k = copy_key(key);
    if (!k) return -1;
    void* d = nullptr;
    if (data && a->datasize) {
        d = internal_malloc(a->datasize);
        if (!d) {
            internal_free(k);
            return -1;
        }
        std::memcpy(d, data, a->datasize);
    }
    for (int i = a->size; i > pos; i--) a->list[i] = a->list[i - 1];
    a->list[pos].name = k;
    a->list[pos].data = d;
    a->size++;
    return 0;
}

int assoc_delete(assoc_array* a, const char* key) {
    int pos = 0;
    if (assoc_find(a, key, &pos) != 0) return -1;
    internal_free(a->list[pos].name);
    if (a->list[pos].data) internal_free(a->list[pos].data);
    a->size--;
    for (int i = pos; i < a->size; i++) a->list[i] = a->list[i + 1];
    return 0;
}

int assoc_copy(assoc_array* dst, const assoc_array* src) {
    if (!initialised(src) || !dst || dst == src) return -1;
    if (assoc_init(dst, src->max, src->datasize, &src->load_save_funcs)) return -1;
    for (int i = 0; i < src->size; i++)
        if (assoc_insert(dst, src->list[i].name, src->list[i].data)) return -1;
    return 0;
}

int assoc_find_first(const assoc_array* a, const char* prefix, int start) {
    if (!initialised(a) || !prefix) return -1;
    int cand = 0;
    if (start == -1)
        assoc_find(a, prefix, &cand);
    else if (start < -1 || start == INT_MAX)
        return -1;
    else
        cand = start + 1;
    if (cand >= a->size) return -1;
    const unsigned char* k = reinterpret_cast<const unsigned char*>(a->list[cand].name);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(prefix);
    for (; *p; p++, k++)
        if (fold(*k) != fold(*p)) return -1; // also stops at the key's end
    if (k[0] == 0) return cand;
    if (k[0] == ' ' && (k[1] == '(' || k[1] == '[')) return cand;
    if (k[0] == '/' && k[1] == 'T' && k[2] == 'L') return cand;
    return -1;
}

int assoc_load(FILE* f, assoc_array* a, int flags) {
    return load_table(file_io, f, a, flags);
}
int assoc_save(FILE* f, const assoc_array* a, int flags) {
    return save_table(file_io, f, a, flags);
}
int assoc_db_load(db_file* f, assoc_array* a, int flags) {
    return load_table(db_io, f, a, flags);
}
int assoc_db_save(db_file* f, const assoc_array* a, int flags) {
    return save_table(db_io, f, a, flags);
}
