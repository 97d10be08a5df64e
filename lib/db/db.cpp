// db: archive databases and the streams opened on their members.
//
// Index
//   state and memory ........ database_list, current_database, db_register_mem
//   helpers ................. big-endian values, name buffers, directory entry hooks
//   databases ............... db_init, db_close, db_exit, db_select, db_current, db_total
//   name resolution ......... db_resolve, db_find_dir_entry, db_dir_entry_t, db_load
//   member access ........... db_open_member, block loading, db_read_to_buf,
//                             db_read_to_sink
//   streams ................. db_fopen ... db_fclose, db_fgetc, db_fseek, ...
//   typed values ............ db_freadByte ... db_fwriteFloatCount
//   listings ................ db_findfirst, db_get_dir_list, db_get_file_list
//
// Decisions (where the archive format leaves a choice):
//   - Handles are 1 to 10 (slot + 1), so 0 is never a handle. Database records
//     live in a process-wide table rather than on the heap: a stream handle
//     kept after its database closed then points at a cleared record, and
//     every operation refuses it instead of touching freed memory. db_close
//     closes the database's streams itself.
//   - A name whose prefixed path reaches 256 characters resolves to nothing.
//     An empty path prefix counts as none (".\").
//   - A non-empty patch directory only serves names that stay inside it: a
//     ".." component, a leading "\" or "/", or a drive letter skips the
//     patch directory (the archive is still searched). "@" names and the
//     empty (current directory) patch directory are taken as given.
//   - Members are checked against the archive before they are used: offsets
//     and sizes must be non-negative and lie inside the file, the size of an
//     LZSS member (whole or blocked) may not exceed nine times its packed
//     size (the most LZSS can expand), a whole LZSS member must decode to
//     exactly its size, every block of a blocked member must decode to
//     exactly 16384 bytes (the last to the rest) and lie inside the file.
//     A member that fails is not opened, and db_dir_entry does not report
//     it, so no caller allocates a size the archive cannot hold.
//   - A member whose bytes cannot be read after it was opened (a damaged
//     later block, an archive cut short meanwhile) marks its stream damaged:
//     the read in progress delivers the whole items it has and leaves the
//     position after them, db_ferror and db_feof report 1, and every further
//     read fails (db_fgetc -1, db_ungetc does nothing) until a seek or
//     rewind succeeds.
//   - The archive's C stream has a DB_STREAM_BUFFER-byte buffer.
//   - Text mode folds CR LF into LF in db_fgetc and db_fgets, for members and
//     for plain files alike (plain files are read with the host's C library,
//     which does no translation on this platform). A CR that ends a block of
//     a blocked member is folded with an LF that starts the next block, so
//     every member type reads the same. db_fread and writes never translate.
//   - Plain files that are directories are not opened.
//   - File listings: patch-directory entries are listed when they are files
//     (not directories); names longer than 12 characters are left out; a
//     description is the first line with its line end (LF, CR LF) removed,
//     and is empty when the file cannot be read.
//   - db_fwriteFloat clamps values outside 0 to 4294967295 (negative values
//     to the 32-bit signed range) instead of converting out of range.
#include "lib/db/db.h"

#include "lib/db/decode.h"
#include "lib/host/host.h"

#include <cstdarg>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

namespace {

// --- state and memory -------------------------------------------------------

db_database database_list[DB_MAX_DATABASES];
int current_database = -1; // slot index

void* default_malloc(size_t n) {
    return std::malloc(n);
}
char* default_strdup(const char* s) {
    size_t n = std::strlen(s) + 1;
    char* p = static_cast<char*>(std::malloc(n));
    if (p) std::memcpy(p, s, n);
    return p;
}
void default_free(void* p) {
    std::free(p);
}

db_malloc_func db_malloc = default_malloc;
db_strdup_func db_strdup = default_strdup;
db_free_func db_free = default_free;
bool db_used_malloc = false;

db_read_callback_func read_callback = nullptr;
long read_threshold = 16384;
long read_count = 0;

char empty_patches[1] = "";

void* mem_alloc(size_t n) {
    db_used_malloc = true;
    return db_malloc(n ? n : 1);
}
char* mem_strdup(const char* s) {
    db_used_malloc = true;
    return db_strdup(s);
}
void mem_free(void* p) {
    if (p) db_free(p);
}

// --- helpers -----------------------------------------------------------------

int32_t get_be32(const uint8_t* b) {
    return int32_t(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
}
void put_be32(uint8_t* b, int32_t v) {
    uint32_t u = uint32_t(v);
    b[0] = uint8_t(u >> 24), b[1] = uint8_t(u >> 16), b[2] = uint8_t(u >> 8), b[3] = uint8_t(u);
}

inline char fold_upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}
inline char fold_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

void upper_in_place(char* s) {
    for (; *s; s++) *s = fold_upper(*s);
}

// out = a + b (a may be null); false when the result would reach DB_PATH_MAX.
bool join_name(char (&out)[DB_PATH_MAX], const char* a, const char* b) {
    size_t la = a ? std::strlen(a) : 0, lb = std::strlen(b);
    if (la + lb >= size_t(DB_PATH_MAX)) return false;
    if (la) std::memcpy(out, a, la);
    std::memcpy(out + la, b, lb + 1);
    return true;
}

// True when a name appended to a patch directory stays inside it.
bool stays_inside(const char* name) {
    if (host_is_sep(name[0])) return false;
    if (((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) &&
        name[1] == ':')
        return false;
    return !host_has_dotdot(name);
}

// A stream handle must point at a used record of an open database.
bool valid_file(const db_file* f) {
    if (!f) return false;
    for (const db_database& db : database_list) {
        if (f >= db.files && f < db.files + DB_MAX_FILES)
            return f->in_use && db.in_use && f->db == &db;
    }
    return false;
}

db_database* current_db() {
    return current_database >= 0 ? &database_list[current_database] : nullptr;
}

int member_type(int32_t flags) {
    return flags == 0 ? DB_TYPE_LZSS : (flags & DB_TYPE_MASK);
}

void progress(size_t n) {
    if (!read_callback) return;
    read_count += long(n);
    while (read_count >= read_threshold) {
        read_count -= read_threshold;
        read_callback();
    }
}

long plain_length(FILE* fp) {
    long at = std::ftell(fp);
    if (at < 0 || std::fseek(fp, 0, SEEK_END)) return -1;
    long n = std::ftell(fp);
    if (std::fseek(fp, at, SEEK_SET)) return -1;
    return n;
}

} // namespace

// --- directory entry hooks --------------------------------------------------------

int db_assoc_load_dir_entry(void* stream, void* data, size_t datasize, int) {
    if (!stream || !data || datasize != sizeof(db_dir_entry_t)) return -1;
    uint8_t b[16];
    if (std::fread(b, 1, 16, static_cast<FILE*>(stream)) != 16) return -1;
    db_dir_entry_t e{get_be32(b), get_be32(b + 4), get_be32(b + 8), get_be32(b + 12)};
    std::memcpy(data, &e, sizeof e);
    return 0;
}

int db_assoc_save_dir_entry(void* stream, void* data, size_t datasize, int) {
    if (!stream || !data || datasize != sizeof(db_dir_entry_t)) return -1;
    db_dir_entry_t e;
    std::memcpy(&e, data, sizeof e);
    uint8_t b[16];
    put_be32(b, e.flags), put_be32(b + 4, e.offset), put_be32(b + 8, e.size);
    put_be32(b + 12, e.packed_size);
    return std::fwrite(b, 1, 16, static_cast<FILE*>(stream)) == 16 ? 0 : -1;
}

int db_assoc_load_db_dir_entry(void* stream, void* data, size_t datasize, int) {
    if (!stream || !data || datasize != sizeof(db_dir_entry_t)) return -1;
    int32_t v[4];
    if (db_freadLongCount(static_cast<db_file*>(stream), v, 4)) return -1;
    db_dir_entry_t e{v[0], v[1], v[2], v[3]};
    std::memcpy(data, &e, sizeof e);
    return 0;
}

int db_assoc_save_db_dir_entry(void* stream, void* data, size_t datasize, int) {
    if (!stream || !data || datasize != sizeof(db_dir_entry_t)) return -1;
    db_dir_entry_t e;
    std::memcpy(&e, data, sizeof e);
    db_file* f = static_cast<db_file*>(stream);
    // Each value as two big-endian 16-bit halves, high half first.
    for (int32_t v : {e.flags, e.offset, e.size, e.packed_size}) {
        if (db_fwriteShort(f, int16_t(uint32_t(v) >> 16)) ||
            db_fwriteShort(f, int16_t(uint32_t(v) & 0xFFFF)))
            return -1;
    }
    return 0;
}

const assoc_func_list db_dir_entry_funcs = {db_assoc_load_dir_entry, db_assoc_save_dir_entry,
                                            db_assoc_load_db_dir_entry, db_assoc_save_db_dir_entry};

void db_register_mem(db_malloc_func m, db_strdup_func s, db_free_func f, int) {
    if (db_used_malloc) return;
    if (m && s && f) {
        db_malloc = m, db_strdup = s, db_free = f;
    } else {
        db_malloc = default_malloc, db_strdup = default_strdup, db_free = default_free;
    }
}

void db_register_callback(db_read_callback_func callback, int threshold) {
    read_callback = callback;
    read_threshold = threshold > 0 ? threshold : 1;
    read_count = 0;
}

// --- databases ---------------------------------------------------------------------

namespace {

void db_close_stream(db_file* f) {
    if (f->flags & DB_FILE_PLAIN) {
        if (f->fp) std::fclose(f->fp);
    } else {
        mem_free(f->buffer);
    }
    if (f->db && f->db->open_count > 0) f->db->open_count--;
    *f = db_file{};
}

void db_exit_database(db_database* db) {
    for (db_file& f : db->files)
        if (f.in_use) db_close_stream(&f);
    if (db->dir_tables) {
        for (int i = 0; i < db->dir_list.size; i++) assoc_free(&db->dir_tables[i]);
        mem_free(db->dir_tables);
    }
    assoc_free(&db->dir_list);
    if (db->stream) std::fclose(db->stream);
    mem_free(db->stream_buffer); // after the stream that used it
    mem_free(db->datafile);
    mem_free(db->path);
    if (db->patches_owned) mem_free(db->patches);
    *db = db_database{};
}

// Opens the archive and reads its directory. On failure everything built so
// far is released by the caller (db_exit_database).
int db_init_database(db_database* db, const char* datafile, const char* path) {
    if (datafile) {
        db->datafile = mem_strdup(datafile);
        if (!db->datafile) return -1;
        db->stream = host_fopen(datafile, "rb");
        if (!db->stream) return -1;
        // Members are decoded from this stream a 1 KiB piece at a time; a
        // large buffer makes that a system call per DB_STREAM_BUFFER bytes.
        // (The C library takes the size only with a buffer of the caller's.)
        db->stream_buffer = static_cast<char*>(mem_alloc(DB_STREAM_BUFFER));
        if (!db->stream_buffer ||
            std::setvbuf(db->stream, db->stream_buffer, _IOFBF, DB_STREAM_BUFFER) != 0)
            return -1;
        db->stream_size = plain_length(db->stream);
        db->stream_at = -1;
        if (db->stream_size < 0 || std::fseek(db->stream, 0, SEEK_SET)) return -1;
        if (assoc_init(&db->dir_list, 0, 0, nullptr)) return -1;
        if (assoc_load(db->stream, &db->dir_list, 0)) return -1;
        int n = db->dir_list.size;
        db->dir_tables = static_cast<assoc_array*>(mem_alloc(sizeof(assoc_array) * size_t(n)));
        if (!db->dir_tables) return -1;
        std::memset(static_cast<void*>(db->dir_tables), 0, sizeof(assoc_array) * size_t(n));
        for (int i = 0; i < n; i++) {
            assoc_array* t = &db->dir_tables[i];
            if (assoc_init(t, 0, sizeof(db_dir_entry_t), &db_dir_entry_funcs)) return -1;
            if (assoc_load(db->stream, t, 0)) return -1;
            if (t->datasize != sizeof(db_dir_entry_t)) return -1;
        }
    }
    // Path prefix: ".\" by default; no leading "\", a trailing "\".
    if (!path || !*path) path = ".\\";
    if (*path == '\\') path++;
    size_t n = std::strlen(path);
    db->path = static_cast<char*>(mem_alloc(n + 2));
    if (!db->path) return -1;
    std::memcpy(db->path, path, n + 1);
    if (n == 0 || db->path[n - 1] != '\\') db->path[n] = '\\', db->path[n + 1] = 0;
    return 0;
}

int db_init_patches(db_database* db, const char* patches) {
    if (!patches) return 0;
    if (!*patches) {
        db->patches = empty_patches;
        db->patches_owned = 0;
        return 0;
    }
    size_t n = std::strlen(patches);
    db->patches = static_cast<char*>(mem_alloc(n + 2));
    if (!db->patches) return -1;
    db->patches_owned = 1;
    std::memcpy(db->patches, patches, n + 1);
    if (!host_is_sep(db->patches[n - 1])) db->patches[n] = '\\', db->patches[n + 1] = 0;
    return 0;
}

db_database* db_from_handle(int handle) {
    if (handle < 1 || handle > DB_MAX_DATABASES) return nullptr;
    db_database* db = &database_list[handle - 1];
    return db->in_use ? db : nullptr;
}

} // namespace

int db_init(const char* datafile, const char* path, const char* patches) {
    int slot = -1;
    for (int i = 0; i < DB_MAX_DATABASES; i++) {
        if (!database_list[i].in_use) {
            slot = i;
            break;
        }
    }
    if (slot < 0) return -1;
    db_database* db = &database_list[slot];
    *db = db_database{};
    if (db_init_database(db, datafile, path) || db_init_patches(db, patches)) {
        db_exit_database(db);
        return -1;
    }
    db->in_use = 1;
    if (current_database < 0) current_database = slot;
    return slot + 1;
}

int db_init(const char* datafile, const char* path, const char* patches, int) {
    return db_init(datafile, path, patches);
}

int db_close(int handle) {
    db_database* db = db_from_handle(handle);
    if (!db) return -1;
    db_exit_database(db);
    if (current_database == handle - 1) current_database = -1;
    return 0;
}

void db_exit(void) {
    for (int i = 0; i < DB_MAX_DATABASES; i++)
        if (database_list[i].in_use) db_close(i + 1);
    current_database = -1;
}

int db_select(int handle) {
    if (!db_from_handle(handle)) return -1;
    current_database = handle - 1;
    return 0;
}

int db_current(void) {
    return current_database >= 0 ? current_database + 1 : -1;
}

int db_total(void) {
    int n = 0;
    for (const db_database& db : database_list) n += db.in_use ? 1 : 0;
    return n;
}

db_database* db_get_database(int handle) {
    return db_from_handle(handle);
}

// --- name resolution ---------------------------------------------------------------

namespace {

// Looks an archive path up; `path` is upper-cased already and may be
// modified temporarily.
int db_find_dir_entry(db_database* db, char* path, db_dir_entry_t* entry) {
    if (!db->stream || !db->dir_tables) return -1;
    char* p = path;
    if (*p == '.') {
        p++;
        if (*p == '\\') p++;
    }
    char* slash = std::strrchr(p, '\\');
    int dir;
    const char* member;
    if (!slash) {
        dir = db->dir_list.size > 0 ? 0 : -1;
        member = p;
    } else {
        *slash = 0;
        dir = assoc_search(&db->dir_list, p);
        *slash = '\\';
        member = slash + 1;
    }
    if (dir < 0 || dir >= db->dir_list.size) return -1;
    const assoc_array* t = &db->dir_tables[dir];
    int m = assoc_search(t, member);
    if (m < 0 || !t->list[m].data) return -1;
    std::memcpy(entry, t->list[m].data, sizeof *entry);
    return 0;
}

struct db_resolved {
    FILE* fp;             // plain file, or null
    db_dir_entry_t entry; // archive member when fp is null
};

// Name resolution: the patch directory first (opened with cmode), then the
// archive. Returns 0 with either a plain file or a member entry.
int db_resolve(db_database* db, const char* name, const char* cmode, bool write, db_resolved* r) {
    *r = db_resolved{};
    bool at = name[0] == '@';
    const char* rest = at ? name + 1 : name;
    char buf[DB_PATH_MAX];
    if (db->patches && (at || !*db->patches || stays_inside(rest)) &&
        join_name(buf, at ? nullptr : db->patches, rest) && *buf && !host_is_dir(buf)) {
        r->fp = host_fopen(buf, cmode);
        if (r->fp) return 0;
    }
    if (write) return -1;
    if (!db->stream || !join_name(buf, at ? nullptr : db->path, rest)) return -1;
    upper_in_place(buf);
    return db_find_dir_entry(db, buf, &r->entry);
}

// Every use of the archive file other than a stored read starts here. The
// file already stands at pos when the last stored read or block read ended
// there (blocks are read one after the other): then nothing moves.
int seek_stream(db_database* db, long pos) {
    bool there = db->stream_at == pos;
    db->stream_at = -1;
    return there || std::fseek(db->stream, pos, SEEK_SET) == 0 ? 0 : -1;
}

// A member's data must lie inside the archive, and its size must be one its
// bytes there can give: LZSS code expands at most nine times (a literal is
// 9 bits for 8), a blocked member's blocks are LZSS code or stored bytes
// behind 2-byte headers, and a stored member is its size. So no claimed
// size is believed beyond what the archive holds; each block is checked
// again as it is read.
bool member_fits(const db_database* db, const db_dir_entry_t& e) {
    if (e.offset < 0 || e.size < 0 || e.packed_size < 0 || e.offset > db->stream_size) return false;
    long room = db->stream_size - e.offset;
    switch (member_type(e.flags)) {
        case DB_TYPE_LZSS:
        case DB_TYPE_BLOCKED:
            return e.packed_size <= room && int64_t(e.size) <= int64_t(e.packed_size) * 9;
        case DB_TYPE_STORED:
            return e.size <= room;
        default:
            return false;
    }
}

// Reads one block at raw_pos into buf; it must decode to exactly `want`
// bytes. Sets *next to the offset after the block.
int db_read_block(db_database* db, int32_t raw_pos, uint8_t* buf, int32_t want, int32_t* next) {
    FILE* s = db->stream;
    if (raw_pos < 0 || long(raw_pos) + 2 > db->stream_size || seek_stream(db, raw_pos)) return -1;
    uint8_t h[2];
    if (std::fread(h, 1, 2, s) != 2) return -1;
    int32_t header = int32_t(h[0]) << 8 | h[1];
    int32_t n = header & 0x7FFF;
    if (long(raw_pos) + 2 + n > db->stream_size) return -1;
    if (header & 0x8000) {
        if (n != want || std::fread(buf, 1, size_t(n), s) != size_t(n)) return -1;
    } else if (lzss_decode_to_buf(s, buf, n, want) != want) {
        return -1;
    }
    *next = raw_pos + 2 + n;
    db->stream_at = *next; // the whole block was read: the next one starts here
    return 0;
}

int32_t stream_pos(const db_file* f) {
    return f->size - f->remaining;
}
int32_t block_start(const db_file* f) {
    return stream_pos(f) - int32_t(f->cur - f->buffer);
}

// Loads the block that starts at decoded position `at` from raw_pos.
int db_load_block(db_file* f, int32_t at) {
    int32_t want = f->size - at < DB_BLOCK_SIZE ? f->size - at : DB_BLOCK_SIZE;
    int32_t next;
    if (want <= 0 || db_read_block(f->db, f->raw_pos, f->buffer, want, &next)) {
        f->flags |= DB_FILE_DAMAGED;
        f->block_len = 0;
        f->cur = f->buffer;
        return -1;
    }
    f->raw_pos = next;
    f->block_len = want;
    f->cur = f->buffer;
    return 0;
}

// Blocked member: makes sure cur points at an unread byte of a loaded block.
int db_preload_buffer(db_file* f) {
    if (f->flags & DB_FILE_DAMAGED) return -1;
    if (f->remaining <= 0) return -1;
    if (f->cur < f->buffer + f->block_len) return 0;
    return db_load_block(f, stream_pos(f));
}

// Opens a member into a stream record. `text` selects text mode.
int db_open_member(db_database* db, const db_dir_entry_t& e, bool text, db_file* f) {
    if (!member_fits(db, e)) return -1;
    int type = member_type(e.flags);
    *f = db_file{};
    f->db = db;
    f->flags = (text ? DB_FILE_TEXT : DB_FILE_BINARY) | DB_FILE_MEMBER | type;
    f->size = e.size;
    f->remaining = e.size;
    f->start = e.offset;
    f->raw_pos = e.offset;
    if (seek_stream(db, e.offset)) return -1;
    if (type == DB_TYPE_LZSS) {
        f->buffer = static_cast<uint8_t*>(mem_alloc(size_t(e.size)));
        if (!f->buffer) return -1;
        if (lzss_decode_to_buf(db->stream, f->buffer, e.packed_size, e.size) != e.size) {
            mem_free(f->buffer);
            f->buffer = nullptr;
            return -1;
        }
    } else if (type == DB_TYPE_BLOCKED) {
        f->buffer = static_cast<uint8_t*>(mem_alloc(DB_BLOCK_SIZE));
        if (!f->buffer) return -1;
    }
    f->cur = f->buffer;
    f->in_use = 1;
    return 0;
}

// Reads a member's decoded content into buf (size bytes).
int db_read_member(db_database* db, const db_dir_entry_t& e, uint8_t* buf) {
    if (!member_fits(db, e) || seek_stream(db, e.offset)) return -1;
    switch (member_type(e.flags)) {
        case DB_TYPE_LZSS:
            if (lzss_decode_to_buf(db->stream, buf, e.packed_size, e.size) != e.size) return -1;
            break;
        case DB_TYPE_STORED:
            if (e.size > 0 && std::fread(buf, 1, size_t(e.size), db->stream) != size_t(e.size))
                return -1;
            break;
        case DB_TYPE_BLOCKED: {
            int32_t raw = e.offset;
            for (int32_t done = 0; done < e.size;) {
                int32_t want = e.size - done < DB_BLOCK_SIZE ? e.size - done : DB_BLOCK_SIZE;
                if (db_read_block(db, raw, buf + done, want, &raw)) return -1;
                done += want;
                progress(size_t(want));
            }
            return 0;
        }
        default:
            return -1;
    }
    progress(size_t(e.size));
    return 0;
}

} // namespace

int db_dir_entry(const char* name, db_dir_entry_t* entry) {
    db_database* db = current_db();
    if (!db || !name || !entry) return -1;
    db_resolved r;
    if (db_resolve(db, name, "rb", false, &r)) return -1;
    if (r.fp) {
        long n = plain_length(r.fp);
        std::fclose(r.fp);
        if (n < 0 || n > INT32_MAX) return -1;
        *entry = db_dir_entry_t{4, 0, int32_t(n), 0};
        return 0;
    }
    if (!member_fits(db, r.entry)) return -1; // a size no caller should allocate
    *entry = r.entry;
    if (entry->flags == 0) entry->flags = DB_TYPE_LZSS;
    entry->flags += 8;
    return 0;
}

int db_name_exists(const char* name) {
    db_database* db = current_db();
    if (!db || !name) return 0;
    db_resolved r;
    if (db_resolve(db, name, "rb", false, &r)) return 0;
    if (r.fp) std::fclose(r.fp);
    return 1;
}

int db_load(const char* name, int32_t* packed_size, int32_t* size, void** buf) {
    if (packed_size) *packed_size = 0;
    if (size) *size = 0;
    if (buf) *buf = nullptr;
    db_database* db = current_db();
    if (!db || !name || !packed_size || !size || !buf) return -1;
    db_resolved r;
    if (db_resolve(db, name, "rb", false, &r)) return -1;
    if (r.fp) {
        long n = plain_length(r.fp);
        void* p = n > 0 && n <= INT32_MAX ? mem_alloc(size_t(n)) : nullptr;
        bool ok = p && std::fread(p, 1, size_t(n), r.fp) == size_t(n);
        std::fclose(r.fp);
        if (!ok) {
            mem_free(p);
            return -1;
        }
        *size = int32_t(n);
        *buf = p;
        return 0;
    }
    const db_dir_entry_t& e = r.entry;
    if (e.offset < 0 || e.packed_size < 0 || e.offset > db->stream_size ||
        e.packed_size > db->stream_size - e.offset)
        return -1;
    void* p = mem_alloc(size_t(e.packed_size));
    if (!p) return -1;
    if (seek_stream(db, e.offset) ||
        std::fread(p, 1, size_t(e.packed_size), db->stream) != size_t(e.packed_size)) {
        mem_free(p);
        return -1;
    }
    *packed_size = e.packed_size;
    *size = e.size;
    *buf = p;
    return 0;
}

int db_read_to_buf(const char* name, void* buf) {
    db_database* db = current_db();
    if (!db || !name) return -1;
    db_resolved r;
    if (db_resolve(db, name, "rb", false, &r)) return -1;
    if (r.fp) { // a null buffer only for an empty file
        long n = plain_length(r.fp);
        bool ok = n == 0 || (n > 0 && buf && std::fread(buf, 1, size_t(n), r.fp) == size_t(n));
        std::fclose(r.fp);
        if (!ok) return -1;
        progress(size_t(n));
        return 0;
    }
    if (!buf && r.entry.size != 0) return -1;
    return db_read_member(db, r.entry, static_cast<uint8_t*>(buf));
}

namespace {

// Hands a member's decoded content to a sink in pieces, memory bounded by a
// block or a staging buffer.
int db_sink_member(db_database* db, const db_dir_entry_t& e, db_sink_func sink, void* ctx) {
    if (!member_fits(db, e) || seek_stream(db, e.offset)) return -1;
    struct Counted {
        db_sink_func sink;
        void* ctx;
    } counted{sink, ctx};
    auto counting = [](void* c, const void* p, size_t n) {
        Counted* k = static_cast<Counted*>(c);
        if (k->sink(k->ctx, p, n) != 0) return -1;
        progress(n);
        return 0;
    };
    switch (member_type(e.flags)) {
        case DB_TYPE_LZSS:
            return lzss_decode_to_sink(db->stream, e.packed_size, e.size, counting, &counted) ==
                           e.size
                       ? 0
                       : -1;
        case DB_TYPE_STORED:
        case DB_TYPE_BLOCKED: {
            uint8_t* buf = static_cast<uint8_t*>(mem_alloc(DB_BLOCK_SIZE));
            if (!buf) return -1;
            int rc = 0;
            int32_t raw = e.offset;
            for (int32_t done = 0; rc == 0 && done < e.size;) {
                int32_t want = e.size - done < DB_BLOCK_SIZE ? e.size - done : DB_BLOCK_SIZE;
                if (member_type(e.flags) == DB_TYPE_STORED)
                    rc = std::fread(buf, 1, size_t(want), db->stream) == size_t(want) ? 0 : -1;
                else
                    rc = db_read_block(db, raw, buf, want, &raw);
                if (rc == 0) rc = counting(&counted, buf, size_t(want));
                done += want;
            }
            mem_free(buf);
            return rc;
        }
        default:
            return -1;
    }
}

} // namespace

int db_read_to_sink(const char* name, db_sink_func sink, void* ctx) {
    db_database* db = current_db();
    if (!db || !name || !sink) return -1;
    db_resolved r;
    if (db_resolve(db, name, "rb", false, &r)) return -1;
    if (!r.fp) return db_sink_member(db, r.entry, sink, ctx);
    uint8_t buf[8192];
    int rc = 0;
    for (size_t n; rc == 0 && (n = std::fread(buf, 1, sizeof buf, r.fp)) > 0;) {
        rc = sink(ctx, buf, n);
        if (rc == 0) progress(n);
    }
    if (std::ferror(r.fp)) rc = -1;
    std::fclose(r.fp);
    return rc == 0 ? 0 : -1;
}

// --- streams -------------------------------------------------------------------------

namespace {

// Member bytes, raw (no text translation). Returns the bytes delivered.
size_t member_read(db_file* f, uint8_t* dst, size_t n) {
    if (f->flags & DB_FILE_DAMAGED) return 0;
    if (n > size_t(f->remaining)) n = size_t(f->remaining);
    size_t done = 0;
    switch (f->flags & DB_TYPE_MASK) {
        case DB_TYPE_LZSS:
            std::memcpy(dst, f->cur, n);
            f->cur += n;
            done = n;
            break;
        case DB_TYPE_STORED: {
            // Seek unless the last stored read of this database ended here:
            // byte-wise reading then keeps the C library's buffer.
            db_database* db = f->db;
            if (db->stream_at != f->raw_pos && std::fseek(db->stream, f->raw_pos, SEEK_SET)) {
                db->stream_at = -1;
                f->flags |= DB_FILE_DAMAGED;
                return 0;
            }
            done = std::fread(dst, 1, n, db->stream);
            f->raw_pos += int32_t(done);
            db->stream_at = done == n ? f->raw_pos : -1;
            if (done < n) f->flags |= DB_FILE_DAMAGED; // the archive lost its bytes
            break;
        }
        case DB_TYPE_BLOCKED:
            while (done < n) {
                if (db_preload_buffer(f)) break;
                size_t avail = size_t(f->buffer + f->block_len - f->cur);
                size_t k = n - done < avail ? n - done : avail;
                std::memcpy(dst + done, f->cur, k);
                f->cur += k;
                f->remaining -= int32_t(k);
                done += k;
            }
            return done;
        default:
            return 0;
    }
    f->remaining -= int32_t(done);
    return done;
}

// One member byte, raw; -1 at the end or on a read failure.
int member_getc(db_file* f) {
    uint8_t c;
    return member_read(f, &c, 1) == 1 ? c : -1;
}

// Steps a member back one byte (after member_getc).
void member_unget(db_file* f) {
    switch (f->flags & DB_TYPE_MASK) {
        case DB_TYPE_LZSS:
        case DB_TYPE_BLOCKED:
            if (f->cur == f->buffer) return;
            f->cur--;
            break;
        case DB_TYPE_STORED:
            if (f->raw_pos <= f->start) return;
            f->raw_pos--;
            break;
        default:
            return;
    }
    f->remaining++;
}

bool is_plain(const db_file* f) {
    return f->flags & DB_FILE_PLAIN;
}
bool is_text(const db_file* f) {
    return f->flags & DB_FILE_TEXT;
}

// db_fgetc without the progress count.
int getc_internal(db_file* f) {
    if (is_plain(f)) {
        int c = std::fgetc(f->fp);
        if (c == 13 && is_text(f)) {
            int n = std::fgetc(f->fp);
            if (n == 10) return 10;
            if (n != EOF) std::ungetc(n, f->fp);
        }
        return c == EOF ? -1 : c;
    }
    if (f->remaining <= 0) return -1;
    int c = member_getc(f);
    if (c == 13 && is_text(f) && f->remaining > 0) {
        int n = member_getc(f);
        if (n == 10) return 10;
        if (n >= 0) member_unget(f);
    }
    return c;
}

char* gets_internal(char* buf, int n, db_file* f) {
    if (n <= 0) return nullptr;
    if (is_plain(f) && !is_text(f)) return std::fgets(buf, n, f->fp);
    int stored = 0;
    while (stored < n - 1) {
        int c = getc_internal(f);
        if (c < 0) break;
        buf[stored++] = char(c);
        if (c == 10) break;
    }
    buf[stored] = 0;
    return stored ? buf : nullptr;
}

} // namespace

db_file* db_fopen(const char* name, const char* mode) {
    db_database* db = current_db();
    if (!db || !name || !mode || db->open_count >= DB_MAX_FILES) return nullptr;
    bool seen = false, write = false, binary = false;
    char cmode[16];
    size_t cm = 0;
    for (const char* m = mode; *m; m++) {
        switch (*m) {
            case 'r':
                seen = true, write = false;
                break;
            case 'w':
            case 'a':
            case '+':
                seen = true, write = true;
                break;
            case 'b':
                binary = true;
                break;
            default:
                break;
        }
        if (*m != 't' && cm + 1 < sizeof cmode) cmode[cm++] = *m;
    }
    cmode[cm] = 0;
    if (!seen) return nullptr;
    db_file* f = nullptr;
    for (db_file& slot : db->files) {
        if (!slot.in_use) {
            f = &slot;
            break;
        }
    }
    if (!f) return nullptr;
    db_resolved r;
    if (db_resolve(db, name, cmode, write, &r)) return nullptr;
    if (r.fp) {
        *f = db_file{};
        f->db = db;
        f->flags =
            (binary ? DB_FILE_BINARY : DB_FILE_TEXT) | DB_FILE_PLAIN | (write ? DB_FILE_WRITE : 0);
        f->fp = r.fp;
        f->in_use = 1;
    } else if (db_open_member(db, r.entry, !binary, f)) {
        *f = db_file{};
        return nullptr;
    }
    db->open_count++;
    return f;
}

int db_fclose(db_file* f) {
    if (!valid_file(f)) return -1;
    db_close_stream(f);
    return 0;
}

size_t db_fread(void* buf, size_t size, size_t count, db_file* f) {
    if (!valid_file(f) || !buf || size == 0 || count == 0) return 0;
    uint8_t* dst = static_cast<uint8_t*>(buf);
    if (is_plain(f)) {
        if (!read_callback) return std::fread(buf, size, count, f->fp);
        // Split the read so that the callback runs at every threshold.
        if (count > SIZE_MAX / size) count = SIZE_MAX / size;
        size_t want = size * count, done = 0;
        while (done < want) {
            size_t chunk = size_t(read_threshold - read_count);
            if (chunk > want - done) chunk = want - done;
            size_t got = std::fread(dst + done, 1, chunk, f->fp);
            done += got;
            progress(got);
            if (got < chunk) break;
        }
        return done / size;
    }
    size_t items = size_t(f->remaining) / size;
    if (items > count) items = count;
    size_t want = items * size, done = 0;
    while (done < want) {
        size_t chunk = want - done;
        if (read_callback && chunk > size_t(read_threshold - read_count))
            chunk = size_t(read_threshold - read_count);
        size_t got = member_read(f, dst + done, chunk);
        done += got;
        progress(got);
        if (got < chunk) break;
    }
    size_t whole = done / size;
    // A read cut short by a damaged member leaves the position after the
    // whole items delivered. (The stream is marked damaged: it reads nothing
    // more until a seek or rewind.)
    size_t extra = done - whole * size;
    if (extra) {
        if ((f->flags & DB_TYPE_MASK) == DB_TYPE_STORED) f->raw_pos -= int32_t(extra);
        f->remaining += int32_t(extra);
    }
    return whole;
}

size_t db_fwrite(const void* buf, size_t size, size_t count, db_file* f) {
    if (!valid_file(f) || !is_plain(f)) return count - 1;
    return std::fwrite(buf, size, count, f->fp);
}

int db_fgetc(db_file* f) {
    if (!valid_file(f)) return -1;
    int c = getc_internal(f);
    if (c >= 0) progress(1);
    return c;
}

int db_ungetc(int c, db_file* f) {
    if (!valid_file(f)) return c;
    if (is_plain(f)) {
        if (c != EOF) std::ungetc(c, f->fp);
        return c;
    }
    if (f->remaining < f->size && !(f->flags & DB_FILE_DAMAGED)) member_unget(f);
    return c;
}

char* db_fgets(char* buf, int n, db_file* f) {
    if (!valid_file(f) || !buf) return nullptr;
    if (!read_callback) return gets_internal(buf, n, f);
    char* r = gets_internal(buf, n, f);
    if (r) progress(std::strlen(r));
    return r;
}

int db_fputc(int c, db_file* f) {
    if (!valid_file(f) || !is_plain(f)) return -1;
    return std::fputc(c, f->fp);
}

int db_fputs(const char* s, db_file* f) {
    if (!valid_file(f) || !is_plain(f) || !s) return -1;
    return std::fputs(s, f->fp);
}

int db_fprintf(db_file* f, const char* format, ...) {
    if (!valid_file(f) || !is_plain(f) || !format) return -1;
    va_list ap;
    va_start(ap, format);
    int r = std::vfprintf(f->fp, format, ap);
    va_end(ap);
    return r;
}

int db_fseek(db_file* f, long offset, int origin) {
    if (!valid_file(f)) return -1;
    if (is_plain(f)) return std::fseek(f->fp, offset, origin) ? -1 : 0;
    long base;
    switch (origin) {
        case SEEK_SET:
            base = 0;
            break;
        case SEEK_CUR:
            base = stream_pos(f);
            break;
        case SEEK_END:
            base = f->size;
            break;
        default:
            return -1;
    }
    if ((offset > 0 && base > LONG_MAX - offset)) return -1;
    long target = base + offset;
    if (target < 0 || target > f->size) return -1;
    int32_t t = int32_t(target);
    switch (f->flags & DB_TYPE_MASK) {
        case DB_TYPE_LZSS:
            f->cur = f->buffer + t;
            break;
        case DB_TYPE_STORED:
            if (seek_stream(f->db, f->start + t)) return -1;
            f->raw_pos = f->start + t;
            f->flags &= ~DB_FILE_DAMAGED;
            break;
        case DB_TYPE_BLOCKED: {
            int32_t bs = block_start(f);
            bool damaged = f->flags & DB_FILE_DAMAGED;
            if (!damaged && t >= bs && t <= bs + f->block_len) {
                f->cur = f->buffer + (t - bs);
                break;
            }
            if (damaged || t < bs) { // start again from block 0
                f->flags &= ~DB_FILE_DAMAGED;
                f->raw_pos = f->start;
                bs = 0;
                if (db_load_block(f, 0)) return -1;
            } else { // the block after the one in the buffer
                bs += f->block_len;
                if (db_load_block(f, bs)) return -1;
            }
            // Decode forward block by block up to the target.
            while (t > bs + f->block_len) {
                bs += f->block_len;
                if (db_load_block(f, bs)) return -1;
            }
            f->cur = f->buffer + (t - bs);
            break;
        }
        default:
            return -1;
    }
    f->remaining = f->size - t;
    return 0;
}

long db_ftell(db_file* f) {
    if (!valid_file(f)) return -1;
    if (is_plain(f)) return std::ftell(f->fp);
    return stream_pos(f);
}

void db_rewind(db_file* f) {
    if (!valid_file(f)) return;
    if (is_plain(f)) {
        std::rewind(f->fp);
        return;
    }
    f->remaining = f->size;
    switch (f->flags & DB_TYPE_MASK) {
        case DB_TYPE_LZSS:
            f->cur = f->buffer;
            break;
        case DB_TYPE_STORED:
            f->raw_pos = f->start;
            f->flags &= ~DB_FILE_DAMAGED;
            break;
        case DB_TYPE_BLOCKED:
            f->flags &= ~DB_FILE_DAMAGED;
            f->raw_pos = f->start;
            f->cur = f->buffer;
            f->block_len = 0;
            if (f->size > 0) db_load_block(f, 0);
            break;
        default:
            break;
    }
}

int db_feof(db_file* f) {
    if (!valid_file(f)) return -1;
    if (is_plain(f)) return std::feof(f->fp) ? 1 : 0;
    // A damaged member has nothing more to give: a loop reading to the end
    // stops there too.
    return f->remaining == 0 || (f->flags & DB_FILE_DAMAGED) ? 1 : 0;
}

int db_ferror(db_file* f) {
    if (!valid_file(f)) return -1;
    if (is_plain(f)) return std::ferror(f->fp) ? 1 : 0;
    return f->flags & DB_FILE_DAMAGED ? 1 : 0;
}

long db_filelength(db_file* f) {
    if (!valid_file(f)) return -1;
    if (is_plain(f)) return plain_length(f->fp);
    return f->size;
}

// --- typed values ----------------------------------------------------------------------

namespace {

int read_be(db_file* f, uint8_t* b, size_t n) {
    return db_fread(b, 1, n, f) == n ? 0 : -1;
}

int write_be(db_file* f, uint32_t v, size_t n) {
    uint8_t b[4];
    for (size_t i = 0; i < n; i++) b[i] = uint8_t(v >> (8 * (n - 1 - i)));
    return valid_file(f) && is_plain(f) && db_fwrite(b, 1, n, f) == n ? 0 : -1;
}

template <typename T, typename Fn> int each(T* values, int count, Fn fn) {
    if (!values || count < 0) return -1;
    for (int i = 0; i < count; i++)
        if (fn(values[i])) return -1;
    return 0;
}

} // namespace

int db_freadByte(db_file* f, uint8_t* value) {
    if (!value) return -1;
    return read_be(f, value, 1);
}

int db_freadShort(db_file* f, int16_t* value) {
    uint8_t b[2];
    if (!value || read_be(f, b, 2)) return -1;
    *value = int16_t(uint16_t(b[0] << 8 | b[1]));
    return 0;
}

int db_freadInt(db_file* f, int32_t* value) {
    return db_freadLong(f, value);
}

int db_freadLong(db_file* f, int32_t* value) {
    uint8_t b[4];
    if (!value || read_be(f, b, 4)) return -1;
    *value = get_be32(b);
    return 0;
}

int db_freadFloat(db_file* f, float* value) {
    int32_t v;
    if (!value || db_freadLong(f, &v)) return -1;
    *value = float(uint32_t(v));
    return 0;
}

int db_fwriteByte(db_file* f, uint8_t value) {
    return write_be(f, value, 1);
}
int db_fwriteShort(db_file* f, int16_t value) {
    return write_be(f, uint16_t(value), 2);
}
int db_fwriteInt(db_file* f, int32_t value) {
    return write_be(f, uint32_t(value), 4);
}
int db_fwriteLong(db_file* f, int32_t value) {
    return write_be(f, uint32_t(value), 4);
}

int db_fwriteFloat(db_file* f, float value) {
    uint32_t u;
    if (!(value == value)) {
        u = 0; // NaN
    } else if (value >= 4294967295.0f) {
        u = 0xFFFFFFFFu;
    } else if (value >= 0) {
        u = uint32_t(value);
    } else if (value <= -2147483648.0f) {
        u = 0x80000000u;
    } else {
        u = uint32_t(int32_t(value));
    }
    return write_be(f, u, 4);
}

int db_freadByteCount(db_file* f, uint8_t* v, int n) {
    return each(v, n, [f](uint8_t& x) { return db_freadByte(f, &x); });
}
int db_freadShortCount(db_file* f, int16_t* v, int n) {
    return each(v, n, [f](int16_t& x) { return db_freadShort(f, &x); });
}
int db_freadIntCount(db_file* f, int32_t* v, int n) {
    return each(v, n, [f](int32_t& x) { return db_freadInt(f, &x); });
}
int db_freadLongCount(db_file* f, int32_t* v, int n) {
    return each(v, n, [f](int32_t& x) { return db_freadLong(f, &x); });
}
int db_freadFloatCount(db_file* f, float* v, int n) {
    return each(v, n, [f](float& x) { return db_freadFloat(f, &x); });
}
int db_fwriteByteCount(db_file* f, const uint8_t* v, int n) {
    return each(v, n, [f](uint8_t x) { return db_fwriteByte(f, x); });
}
int db_fwriteShortCount(db_file* f, const int16_t* v, int n) {
    return each(v, n, [f](int16_t x) { return db_fwriteShort(f, x); });
}
int db_fwriteIntCount(db_file* f, const int32_t* v, int n) {
    return each(v, n, [f](int32_t x) { return db_fwriteInt(f, x); });
}
int db_fwriteLongCount(db_file* f, const int32_t* v, int n) {
    return each(v, n, [f](int32_t x) { return db_fwriteLong(f, x); });
}
int db_fwriteFloatCount(db_file* f, const float* v, int n) {
    return each(v, n, [f](float x) { return db_fwriteFloat(f, x); });
}

// --- listings ----------------------------------------------------------------------------

namespace {

struct db_find_state {
    std::filesystem::directory_iterator it;
    std::string pattern;
};

// DOS wildcard match, letters compared without case. "*.*" matches all.
bool wild_match(const char* pat, const char* name) {
    if (std::strcmp(pat, "*.*") == 0) return true;
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pat == '*') {
            star = pat++;
            resume = name;
        } else if (*pat == '?' || fold_lower(*pat) == fold_lower(*name)) {
            pat++, name++;
        } else if (star) {
            pat = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pat == '*') pat++;
    return *pat == 0;
}

int find_fill(db_find_data* fd) {
    db_find_state* st = static_cast<db_find_state*>(fd->impl);
    std::error_code ec;
    for (; st->it != std::filesystem::directory_iterator(); st->it.increment(ec)) {
        if (ec) return -1;
        std::string name = st->it->path().filename().string();
        if (name.size() >= sizeof fd->name || !wild_match(st->pattern.c_str(), name.c_str()))
            continue;
        std::memcpy(fd->name, name.c_str(), name.size() + 1);
        fd->is_dir = st->it->is_directory(ec) ? 1 : 0;
        fd->size = 0;
        if (!fd->is_dir) {
            auto n = st->it->file_size(ec);
            fd->size = ec ? 0 : long(n);
        }
        st->it.increment(ec);
        if (ec) st->it = std::filesystem::directory_iterator();
        return 0;
    }
    return -1;
}

} // namespace

int db_findfirst(const char* pattern, db_find_data* fd) {
    if (!pattern || !fd) return -1;
    *fd = db_find_data{};
    const char* cut = nullptr;
    for (const char* p = pattern; *p; p++)
        if (host_is_sep(*p)) cut = p;
    std::string dir = cut ? std::string(pattern, size_t(cut - pattern)) : std::string();
    char native[HOST_PATH_MAX];
    if (dir.empty() && cut) dir = "\\";
    if (dir.empty()) {
        std::strcpy(native, ".");
    } else if (host_to_native(dir.c_str(), native, sizeof native)) {
        return -1;
    }
    std::error_code ec;
    auto* st = new (std::nothrow) db_find_state;
    if (!st) return -1;
    st->it = std::filesystem::directory_iterator(native, ec);
    st->pattern = cut ? cut + 1 : pattern;
    if (ec) {
        delete st;
        return -1;
    }
    fd->impl = st;
    if (find_fill(fd)) {
        db_findclose(fd);
        return -1;
    }
    return 0;
}

int db_findnext(db_find_data* fd) {
    if (!fd || !fd->impl) return -1;
    return find_fill(fd);
}

void db_findclose(db_find_data* fd) {
    if (!fd) return;
    delete static_cast<db_find_state*>(fd->impl);
    fd->impl = nullptr;
}

namespace {

// Collects sorted, unique names in a table and hands them out as an array
// whose slot -1 holds the count.
char** dir_list_array(const assoc_array* t) {
    int n = t->size;
    char** arr = static_cast<char**>(mem_alloc(sizeof(char*) * size_t(n + 1)));
    if (!arr) return nullptr;
    arr[0] = reinterpret_cast<char*>(intptr_t(n));
    for (int i = 0; i < n; i++) {
        arr[i + 1] = mem_strdup(t->list[i].name);
        if (!arr[i + 1]) {
            for (int j = 1; j <= i; j++) mem_free(arr[j]);
            mem_free(arr);
            return nullptr;
        }
    }
    return arr + 1;
}

} // namespace

int db_get_dir_list(const char* path, char*** names) {
    if (!path || !names) return 0;
    *names = nullptr;
    db_database* db = current_db();
    if (!db) return 0;
    bool at = *path == '@';
    if (at) path++;
    if (*path == '\\') path++;
    if (!*path) return 0;
    assoc_array t;
    if (assoc_init(&t, 0, 0, nullptr)) return 0;
    if (db->stream) {
        size_t len = std::strlen(path);
        bool top = std::strcmp(path, ".") == 0;
        for (int i = 0; i < db->dir_list.size; i++) {
            const char* d = db->dir_list.list[i].name;
            if (top) {
                if (i > 0) assoc_insert(&t, d, nullptr);
            } else if (std::strlen(d) > len + 1 && host_ieq_n(d, path, len) && d[len] == '\\' &&
                       !std::strchr(d + len + 1, '\\')) {
                assoc_insert(&t, d + len + 1, nullptr);
            }
        }
    }
    if (db->patches) {
        std::string pat = at ? std::string() : std::string(db->patches);
        pat += path;
        pat += "\\*.*";
        char buf[DB_PATH_MAX];
        if (join_name(buf, nullptr, pat.c_str())) {
            upper_in_place(buf);
            db_find_data fd;
            if (db_findfirst(buf, &fd) == 0) {
                do {
                    if (fd.is_dir && std::strcmp(fd.name, ".") && std::strcmp(fd.name, ".."))
                        assoc_insert(&t, fd.name, nullptr);
                } while (db_findnext(&fd) == 0);
                db_findclose(&fd);
            }
        }
    }
    int n = t.size;
    if (n > 0) {
        *names = dir_list_array(&t);
        if (!*names) n = 0;
    }
    assoc_free(&t);
    return n;
}

void db_free_dir_list(char*** names) {
    if (!names || !*names) return;
    char** arr = *names - 1;
    int n = int(reinterpret_cast<intptr_t>(arr[0]));
    for (int i = 1; i <= n; i++) mem_free(arr[i]);
    mem_free(arr);
    *names = nullptr;
}

namespace {

// Where a listed file was found: an archive member (its entry), or a plain
// file of the searched patch directory.
struct db_list_source {
    int32_t from_archive;
    db_dir_entry_t entry;
};

// First line of a listed file into desc (desc_len bytes), line end removed.
void list_description(db_database* db, const db_list_source& src, const std::string& plain_dir,
                      const char* name, char* desc, int desc_len) {
    desc[0] = 0;
    db_file f{};
    if (src.from_archive) {
        if (db_open_member(db, src.entry, true, &f)) return;
    } else {
        std::string path = plain_dir + name;
        f.fp = host_fopen(path.c_str(), "rb");
        if (!f.fp) return;
        f.flags = DB_FILE_TEXT | DB_FILE_PLAIN;
    }
    if (!gets_internal(desc, desc_len, &f)) desc[0] = 0;
    size_t n = std::strlen(desc);
    if (n && desc[n - 1] == '\n') desc[--n] = 0;
    if (n && desc[n - 1] == '\r') desc[--n] = 0;
    if (f.fp) std::fclose(f.fp);
    mem_free(f.buffer);
}

} // namespace

int db_get_file_list(const char* pattern, char*** names, char*** descs, int desc_len) {
    if (names) *names = nullptr;
    if (descs) *descs = nullptr;
    db_database* db = current_db();
    if (!db || !pattern || !names) return 0;
    bool at = *pattern == '@';
    if (at) pattern++;
    const char* last = std::strrchr(pattern, '\\');
    const char* fname = last ? last + 1 : pattern;
    if (std::strlen(fname) != 5 || fname[0] != '*' || fname[1] != '.') return 0;
    char ext[4] = {fold_upper(fname[2]), fold_upper(fname[3]), fold_upper(fname[4]), 0};
    if (desc_len < 1) desc_len = 1;

    assoc_array t;
    if (assoc_init(&t, 0, sizeof(db_list_source), nullptr)) return 0;
    char buf[DB_PATH_MAX];
    // Archive members of the pattern's directory.
    if (db->stream && db->dir_tables && join_name(buf, at ? nullptr : db->path, pattern)) {
        upper_in_place(buf);
        char* p = buf;
        if (*p == '.') {
            p++;
            if (*p == '\\') p++;
        }
        char* slash = std::strrchr(p, '\\');
        int dir = 0;
        if (slash) {
            *slash = 0;
            dir = assoc_search(&db->dir_list, p);
        } else if (db->dir_list.size == 0) {
            dir = -1;
        }
        if (dir >= 0 && dir < db->dir_list.size) {
            const assoc_array* m = &db->dir_tables[dir];
            for (int i = 0; i < m->size; i++) {
                const char* n = m->list[i].name;
                size_t len = std::strlen(n);
                if (len < 5 || len > size_t(DB_LIST_NAME_MAX) || std::memcmp(n + len - 3, ext, 3) ||
                    !m->list[i].data)
                    continue;
                db_list_source src{1, {}};
                std::memcpy(&src.entry, m->list[i].data, sizeof src.entry);
                assoc_insert(&t, n, &src);
            }
        }
    }
    // Plain files of the patch directory.
    std::string plain_dir;
    if (db->patches && join_name(buf, at ? nullptr : db->patches, pattern)) {
        upper_in_place(buf);
        const char* cut = nullptr;
        for (const char* p = buf; *p; p++)
            if (host_is_sep(*p)) cut = p;
        plain_dir = cut ? std::string(buf, size_t(cut - buf + 1)) : std::string();
        db_find_data fd;
        if (db_findfirst(buf, &fd) == 0) {
            do {
                if (!fd.is_dir && std::strlen(fd.name) <= size_t(DB_LIST_NAME_MAX)) {
                    db_list_source src{0, {}};
                    assoc_insert(&t, fd.name, &src);
                }
            } while (db_findnext(&fd) == 0);
            db_findclose(&fd);
        }
    }

    int n = t.size;
    if (n == 0) {
        assoc_free(&t);
        return 0;
    }
    const size_t slot = DB_LIST_NAME_MAX + 1;
    char** arr = static_cast<char**>(mem_alloc((sizeof(char*) + slot) * size_t(n)));
    char** darr = nullptr;
    if (arr && descs)
        darr = static_cast<char**>(mem_alloc((sizeof(char*) + size_t(desc_len)) * size_t(n)));
    if (!arr || (descs && !darr)) {
        mem_free(arr);
        assoc_free(&t);
        return 0;
    }
    char* names_area = reinterpret_cast<char*>(arr + n);
    char* descs_area = darr ? reinterpret_cast<char*>(darr + n) : nullptr;
    for (int i = 0; i < n; i++) {
        arr[i] = names_area + slot * size_t(i);
        std::memcpy(arr[i], t.list[i].name, std::strlen(t.list[i].name) + 1);
        if (darr) {
            darr[i] = descs_area + size_t(desc_len) * size_t(i);
            db_list_source src;
            std::memcpy(&src, t.list[i].data, sizeof src);
            list_description(db, src, plain_dir, t.list[i].name, darr[i], desc_len);
        }
    }
    assoc_free(&t);
    *names = arr;
    if (descs) *descs = darr;
    return n;
}

void db_free_file_list(char*** names, char*** descs) {
    if (names) {
        mem_free(*names);
        *names = nullptr;
    }
    if (descs) {
        mem_free(*descs);
        *descs = nullptr;
    }
}
