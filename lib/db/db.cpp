// Placeholder until the archive database lands: no database can be opened.
#include "lib/db/db.h"

int db_init(const char*, const char*, const char*) { return -1; }
int db_close(int) { return -1; }
void db_exit(void) {}
int db_select(int) { return -1; }
int db_current(void) { return -1; }
void db_register_mem(db_malloc_func, db_strdup_func, db_free_func, int) {}
db_file* db_fopen(const char*, const char*) { return nullptr; }
int db_fclose(db_file*) { return -1; }
size_t db_fread(void*, size_t, size_t, db_file*) { return 0; }
size_t db_fwrite(const void*, size_t, size_t count, db_file*) { return count - 1; }
int db_fgetc(db_file*) { return -1; }
char* db_fgets(char*, int, db_file*) { return nullptr; }
int db_feof(db_file*) { return -1; }
long db_filelength(db_file*) { return -1; }
int db_freadLong(db_file*, int32_t*) { return -1; }
int db_fwriteLong(db_file*, int32_t) { return -1; }
int db_read_to_buf(const char*, void*) { return -1; }
