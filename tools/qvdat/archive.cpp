// archive: an archive by host path, read through lib/db.
#include "tools/qvdat/archive.h"

#include "lib/assoc/assoc.h"
#include "lib/sha256/sha256.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

// lib/db takes DOS names relative to the current folder: the archive is
// opened from its own folder, by its file name, and the folder is left again.
int archive_open(const std::string& path, const std::string& shown, int* handle,
                 std::string* error) {
    std::error_code ec;
    // Made absolute before the current folder changes below, since a relative path would then
    // point somewhere else.
    fs::path p = fs::absolute(path, ec);
    // This trial open is there for its errno, which gives the message a reason such as a missing
    // file; db_init is only seen to give a negative handle.
    FILE* f = ec ? nullptr : std::fopen(p.c_str(), "rb");
    if (!f) {
        *error = "cannot open '" + shown + "': " + std::strerror(ec ? ec.value() : errno);
        return -1;
    }
    std::fclose(f);
    // On Linux, fopen can open a folder for reading, so a folder gets as far as this test.
    if (!fs::is_regular_file(p, ec)) {
        *error = "cannot open '" + shown + "': not a regular file";
        return -1;
    }
    fs::path cwd = fs::current_path(ec);
    // The current folder belongs to the whole process: until it is set back, relative paths used
    // by other threads resolve here too.
    fs::current_path(p.parent_path(), ec);
    if (ec) {
        *error = "cannot enter the folder of '" + shown + "': " + ec.message();
        return -1;
    }
    *handle = db_init(p.filename().c_str(), nullptr, nullptr);
    // Comes before the handle is tested, so that a failed open also goes back to the caller's
    // folder.
    fs::current_path(cwd, ec);
    if (*handle < 0) {
        *error = "'" + shown + "' is not a readable archive (damaged directory)";
        return -1;
    }
    return 0;
}

std::vector<ArchiveMember> archive_members(int handle) {
    std::vector<ArchiveMember> items;
    db_database* db = db_get_database(handle);
    for (int d = 0; d < db->dir_list.size; d++) {
        const assoc_array& t = db->dir_tables[d];
        std::string dir = db->dir_list.list[d].name;
        for (int m = 0; m < t.size; m++) {
            ArchiveMember it;
            it.dir = dir;
            it.name = t.list[m].name;
            // Directory 0 is the top and is left out of the name: "@README.TXT" there, but
            // "@DATA\LEVEL1.MAP" for a member of DATA.
            it.lookup = d == 0 ? "@" + it.name : "@" + dir + "\\" + it.name;
            // Copied, so the list holds no pointers into the archive's tables.
            std::memcpy(&it.entry, t.list[m].data, sizeof it.entry);
            items.push_back(it);
        }
    }
    return items;
}

namespace {

struct Counted {
    db_sink_func sink;
    void* ctx;
    int64_t count = 0;
};

// Adds up the bytes on their way to the caller's sink and hands back its answer. With a null sink
// each piece is accepted, which makes a read a mere check.
int count_piece(void* ctx, const void* p, size_t n) {
    Counted* c = static_cast<Counted*>(ctx);
    c->count += int64_t(n);
    return c->sink ? c->sink(c->ctx, p, n) : 0;
}

int hash_piece(void* ctx, const void* p, size_t n) {
    sha256_update(static_cast<Sha256*>(ctx), p, n);
    return 0;
}

} // namespace

// A clean return from the reader isn't enough: if the entry states 100 bytes and 90 arrive, the
// result is -1. The sink may have received pieces before a failure, so the caller must discard
// them.
int archive_read_member(const ArchiveMember& m, db_sink_func sink, void* ctx) {
    Counted c{sink, ctx};
    if (db_read_to_sink(m.lookup.c_str(), count_piece, &c) != 0) return -1;
    return c.count == m.entry.size ? 0 : -1;
}

// Writes *hex only after the whole member has been read and its size has matched.
int archive_member_sha256(const ArchiveMember& m, std::string* hex) {
    Sha256 s;
    sha256_init(&s);
    if (archive_read_member(m, hash_piece, &s) != 0) return -1;
    uint8_t d[SHA256_SIZE];
    sha256_final(&s, d);
    *hex = sha256_hex(d);
    return 0;
}
