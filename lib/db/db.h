// db: archive databases and the streams opened on their members.
//
// (Interface skeleton: the archive work fills in the rest of this header; the
// declarations below are the ones other modules already rely on and keep
// their signatures.)
#pragma once

#include <cstddef>
#include <cstdint>

struct db_database;
struct db_file;

struct db_dir_entry {
    int32_t flags;
    int32_t offset;
    int32_t size;
    int32_t packed_size;
};

typedef void* (*db_malloc_func)(size_t);
typedef char* (*db_strdup_func)(const char*);
typedef void (*db_free_func)(void*);

int db_init(const char* datafile, const char* path, const char* patches);
int db_close(int handle);
void db_exit(void);
int db_select(int handle);
int db_current(void);
void db_register_mem(db_malloc_func m, db_strdup_func s, db_free_func f, int unused);

db_file* db_fopen(const char* name, const char* mode);
int db_fclose(db_file* f);
size_t db_fread(void* buf, size_t size, size_t count, db_file* f);
size_t db_fwrite(const void* buf, size_t size, size_t count, db_file* f);
int db_fgetc(db_file* f);
char* db_fgets(char* buf, int n, db_file* f);
int db_feof(db_file* f);
long db_filelength(db_file* f);
int db_freadLong(db_file* f, int32_t* value);
int db_fwriteLong(db_file* f, int32_t value);
int db_read_to_buf(const char* name, void* buf);
