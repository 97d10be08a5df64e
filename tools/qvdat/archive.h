// archive: reading an archive database by host path, member by member,
// through lib/db (the reader the programs use). Shared by qvdat and qvcd.
//
// lib/db keeps one process-wide set of open archives: open one archive at a
// time and close it with db_exit before the next.
#pragma once

#include "lib/db/db.h"

#include <cstdint>
#include <string>
#include <vector>

struct ArchiveMember {
    std::string dir;    // archive directory, "." at the top
    std::string name;   // member name
    std::string lookup; // the "@" name that reaches it through lib/db
    db_dir_entry_t entry;

    // DIR\NAME, or NAME at the top: the member's path as lists name it.
    std::string path() const { return dir == "." ? name : dir + "\\" + name; }
};

// Opens the archive at a host path. 0 and *handle; -1 with *error naming
// shown and the reason (missing, not a file, a damaged directory).
int archive_open(const std::string& path, const std::string& shown, int* handle,
                 std::string* error);

// Every member of an open archive, by directory and then by name.
std::vector<ArchiveMember> archive_members(int handle);

// Streams a member's decoded bytes to sink. 0 when it decodes to exactly its
// stated size; -1 when it is damaged or the sink refused a piece.
int archive_read_member(const ArchiveMember& m, db_sink_func sink, void* ctx);

// The member's SHA-256 in hex into *hex. 0, or -1 when it is damaged.
int archive_member_sha256(const ArchiveMember& m, std::string* hex);
