// db: archive databases and the streams opened on their members.
//
// A database joins an archive file (a directory of tables plus member data,
// each member stored, LZSS-coded whole, or LZSS-coded in 16384-byte blocks)
// with an optional patch directory of plain files that take precedence over
// the archive. Up to DB_MAX_DATABASES are open at once; name operations act
// on the current one. Streams (db_file) read members and patch files like C
// streams; only patch files can be written.
//
// Index
//   records ............. db_dir_entry, db_file, db_database
//   databases ........... db_init, db_close, db_exit, db_select, db_current,
//                         db_total, db_get_database
//   names ............... db_dir_entry, db_name_exists, db_load, db_read_to_buf, db_read_to_sink
//   listings ............ db_get_dir_list, db_get_file_list, db_findfirst
//   hooks ............... db_register_mem, db_register_callback,
//                         db_assoc_*_dir_entry (directory entry load/save)
//   streams ............. db_fopen ... db_fclose, typed big-endian values
//
// Results: 0 for success and -1 for failure, a handle or -1, or a pointer
// that is null on failure, unless a comment says otherwise.
//
// Names: "@NAME" bypasses both the path prefix and the patch directory
// prefix. Otherwise the patch directory is tried first (patches + name, a
// plain file) and then the archive (path prefix + name, upper-cased). A
// name whose prefixed path reaches 256 characters resolves to nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "lib/assoc/assoc.h"

constexpr int DB_MAX_DATABASES = 10;
constexpr int DB_MAX_FILES = 10;        // streams per database
constexpr int DB_BLOCK_SIZE = 16384;    // decoded size of a block of a blocked member
constexpr int DB_PATH_MAX = 256;        // prefixed names must stay below this length
constexpr int DB_LIST_NAME_MAX = 12;    // listed names are 8.3 (12 characters)
constexpr int DB_STREAM_BUFFER = 65536; // the archive file's C stream buffer

// Member types (bits 4 to 7 of db_dir_entry.flags).
constexpr int DB_TYPE_LZSS = 0x10;    // LZSS-coded as one piece (flags 0 counts as this)
constexpr int DB_TYPE_STORED = 0x20;  // stored as it is
constexpr int DB_TYPE_BLOCKED = 0x40; // LZSS-coded in blocks
constexpr int DB_TYPE_MASK = 0xF0;

// db_file.flags bits.
constexpr int DB_FILE_BINARY = 0x01;
constexpr int DB_FILE_TEXT = 0x02;
constexpr int DB_FILE_PLAIN = 0x04;    // a plain file of the patch directory
constexpr int DB_FILE_MEMBER = 0x08;   // an archive member (type in bits 4 to 7)
constexpr int DB_FILE_WRITE = 0x100;   // opened for writing (plain files only)
constexpr int DB_FILE_DAMAGED = 0x200; // member bytes could not be read: reads fail

// The 16-byte directory entry of one member, stored as four big-endian
// 32-bit integers.
struct db_dir_entry {
    int32_t flags;
    int32_t offset;      // absolute offset of the member's data in the archive
    int32_t size;        // decoded size
    int32_t packed_size; // bytes the member occupies in the archive
};
// The operation db_dir_entry() hides the type's plain name once declared;
// write `struct db_dir_entry` or this alias.
typedef struct db_dir_entry db_dir_entry_t;

struct db_database;

// One open stream, a slot of its database.
struct db_file {
    db_database* db; // the database it was opened in
    int flags;       // DB_FILE_* and the member type
    uint8_t in_use;
    FILE* fp;          // plain file
    int32_t size;      // member: decoded size
    int32_t remaining; // member: bytes not yet delivered
    int32_t start;     // member: archive offset of its data
    int32_t raw_pos;   // stored: next byte; blocked: next block header
    uint8_t* buffer;   // LZSS: whole member; blocked: one block
    uint8_t* cur;      // next byte to deliver in buffer
    int32_t block_len; // blocked: decoded bytes of the block in buffer
};

struct db_database {
    uint8_t in_use;
    char* datafile;          // archive file name, or null
    FILE* stream;            // the archive, open for the life of the database
    char* stream_buffer;     // its DB_STREAM_BUFFER-byte buffer
    long stream_size;        // length of the archive file
    long stream_at;          // where a stored or block read left the file, or -1
    char* path;              // path prefix for archive names, ends in "\"
    char* patches;           // null, "" (current directory) or ending in "\"
    uint8_t patches_owned;   // patches is an owned copy
    assoc_array dir_list;    // directory names (no data)
    assoc_array* dir_tables; // one member table per directory, data db_dir_entry
    int open_count;          // streams open
    db_file files[DB_MAX_FILES];
};

typedef void* (*db_malloc_func)(size_t);
typedef char* (*db_strdup_func)(const char*);
typedef void (*db_free_func)(void*);
typedef void (*db_read_callback_func)(void);

// --- databases ------------------------------------------------------------

// Opens a database: the archive `datafile` (null: none), the path prefix for
// archive names (null or "": ".\"), and the patch directory (null: none, "":
// the current directory). Returns a handle (1 to 10) or -1. The first
// database opened while none is current becomes current.
int db_init(const char* datafile, const char* path, const char* patches);
// Same; the fourth argument is accepted for callers that pass one and ignored.
int db_init(const char* datafile, const char* path, const char* patches, int unused);
// Closes the database and every stream still open on it.
int db_close(int handle);
void db_exit(void);
int db_select(int handle);
int db_current(void); // handle of the current database, or -1
int db_total(void);   // number of open databases
// The record of an open database (for tools that walk the directory), or null.
db_database* db_get_database(int handle);

// --- names -----------------------------------------------------------------

// The directory entry of a name. A plain file gives flags 4, offset 0, its
// length and packed_size 0; a member its entry with type 0x10 for flags 0
// and 8 added to flags.
int db_dir_entry(const char* name, db_dir_entry* entry);
// 1 when a name resolves (a plain file of the patch directory, or a member
// of the archive's directory), whether or not its bytes can be read; 0 when
// there is no such name. A caller whose db_fopen failed tells with it a
// damaged member (its entry claims more than the archive holds, or its code
// does not decode) from a missing one.
int db_name_exists(const char* name);
// The undecoded bytes of a name (a plain file whole; a member's packed_size
// bytes). *buf comes from the db allocator and belongs to the caller. On
// failure the outputs are 0 and null.
int db_load(const char* name, int32_t* packed_size, int32_t* size, void** buf);
// Reads the whole decoded content into buf, which must hold the size that
// db_dir_entry or db_filelength reports.
int db_read_to_buf(const char* name, void* buf);
// Receives content in pieces; returns 0, or -1 to stop.
typedef int (*db_sink_func)(void* ctx, const void* data, size_t n);
// Hands the whole decoded content to `sink` in pieces of at most 64 KiB,
// in order, with memory bounded by a block whatever the size (for copying
// large members). Returns 0, or -1 when the name does not resolve, the
// member is damaged or the sink stopped; pieces delivered before a failure
// are not taken back, so the caller discards what it received.
int db_read_to_sink(const char* name, db_sink_func sink, void* ctx);

// --- listings -------------------------------------------------------------

// Subdirectory names of path ("." for the top level). Returns the count and
// sets *names (release with db_free_dir_list); 0 and null when there are none.
int db_get_dir_list(const char* path, char*** names);
void db_free_dir_list(char*** names);
// Files matching "DIR\*.EXT". Names are at most 12 characters. With `descs`,
// each file's first line (at most desc_len - 1 characters, line end removed;
// empty when it cannot be read) is returned too.
int db_get_file_list(const char* pattern, char*** names, char*** descs, int desc_len);
void db_free_file_list(char*** names, char*** descs);

// Plain directory search (DOS wildcards * and ?, letter case ignored).
struct db_find_data {
    char name[260];
    int is_dir;
    long size;
    void* impl;
};
int db_findfirst(const char* pattern, db_find_data* fd); // 0, or -1 when nothing matches
int db_findnext(db_find_data* fd);                       // 0, or -1 at the end
void db_findclose(db_find_data* fd);

// --- hooks ----------------------------------------------------------------

// Allocation hooks; all three non-null install them, otherwise the defaults
// return. Ignored once the library has allocated anything.
void db_register_mem(db_malloc_func m, db_strdup_func s, db_free_func f, int unused);
// Read progress: `callback` is called each time `threshold` more bytes have
// been delivered by db_fread, db_fgetc and db_read_to_buf. Resets the count.
void db_register_callback(db_read_callback_func callback, int threshold);

// assoc_func_list hooks of the member tables: a db_dir_entry as four
// big-endian integers on a C stream (FILE*) or a db_file. Fail unless
// datasize is 16.
int db_assoc_load_dir_entry(void* stream, void* data, size_t datasize, int flags);
int db_assoc_save_dir_entry(void* stream, void* data, size_t datasize, int flags);
int db_assoc_load_db_dir_entry(void* stream, void* data, size_t datasize, int flags);
int db_assoc_save_db_dir_entry(void* stream, void* data, size_t datasize, int flags);
extern const assoc_func_list db_dir_entry_funcs;

// --- streams --------------------------------------------------------------

// mode: "r" reads; "w", "a", "+" write (the last of r/w/a/+ wins); "b"
// binary, otherwise text. Members are read-only.
db_file* db_fopen(const char* name, const char* mode);
int db_fclose(db_file* f);
size_t db_fread(void* buf, size_t size, size_t count, db_file* f);
// Plain files: the C library's result. Members and null: count - 1.
size_t db_fwrite(const void* buf, size_t size, size_t count, db_file* f);
int db_fgetc(db_file* f);         // 0-255, or -1 at the end
int db_ungetc(int c, db_file* f); // returns c; members step back one byte
char* db_fgets(char* buf, int n, db_file* f);
int db_fputc(int c, db_file* f);
int db_fputs(const char* s, db_file* f);
int db_fprintf(db_file* f, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
int db_fseek(db_file* f, long offset, int origin); // origin 0 start, 1 current, 2 end
long db_ftell(db_file* f);
void db_rewind(db_file* f);
int db_feof(db_file* f);   // 1 at the end, and once a member turned out damaged
int db_ferror(db_file* f); // 1 after a failed read (a damaged member), else 0; -1 for null
long db_filelength(db_file* f);

// Typed values, big-endian. Readers return 0, or -1 when a byte is missing.
int db_freadByte(db_file* f, uint8_t* value);
int db_freadShort(db_file* f, int16_t* value);
int db_freadInt(db_file* f, int32_t* value);
int db_freadLong(db_file* f, int32_t* value);
int db_freadFloat(db_file* f, float* value); // 32-bit unsigned whole number
int db_fwriteByte(db_file* f, uint8_t value);
int db_fwriteShort(db_file* f, int16_t value);
int db_fwriteInt(db_file* f, int32_t value);
int db_fwriteLong(db_file* f, int32_t value);
int db_fwriteFloat(db_file* f, float value); // truncated toward zero
int db_freadByteCount(db_file* f, uint8_t* values, int count);
int db_freadShortCount(db_file* f, int16_t* values, int count);
int db_freadIntCount(db_file* f, int32_t* values, int count);
int db_freadLongCount(db_file* f, int32_t* values, int count);
int db_freadFloatCount(db_file* f, float* values, int count);
int db_fwriteByteCount(db_file* f, const uint8_t* values, int count);
int db_fwriteShortCount(db_file* f, const int16_t* values, int count);
int db_fwriteIntCount(db_file* f, const int32_t* values, int count);
int db_fwriteLongCount(db_file* f, const int32_t* values, int count);
int db_fwriteFloatCount(db_file* f, const float* values, int count);
