// pack: writing archive databases (the directory tables and member data).
//
// A member is stored (0x20), LZSS-coded whole (0x10), or LZSS-coded in
// 16384-byte blocks (0x40), each block coded or stored, whichever is
// smaller. PACK_AUTO picks blocks for members above pack_block_threshold
// bytes and whole coding for the rest, and stores a member whose code would
// not be smaller than the member itself.
//
// Members are read, coded and written one piece at a time, so packing needs
// a few megabytes of memory whatever the sizes of the files.
#pragma once

#include "tools/qvdat/lzss_encode.h"

#include <cstdint>
#include <string>
#include <vector>

enum pack_method { PACK_AUTO, PACK_STORE, PACK_LZSS, PACK_BLOCKS };

constexpr size_t pack_block_threshold = 64 * 1024;

struct pack_member {
    std::string dir;           // archive directory ("." for the top level, "ART\ICONS")
    std::string name;          // member name, upper case
    std::vector<uint8_t> data; // the content, when `source` is empty
    std::string source = {};   // host path of a file read while the archive is written
};

struct pack_options {
    pack_method method = PACK_AUTO;
    lzss_level level = LZSS_LAZY;
};

// Why one component of a path (a file or folder name) cannot be an archive
// or CD name, or "" when it can: printable ASCII without \ / : * ? " < > |,
// not starting with '.', and an 8.3 DOS name unless long_names. The same
// rule holds for the files qvcd puts on a CD.
std::string pack_check_name(const std::string& n, bool long_names, bool is_dir);

// Codes one member held in memory: sets type (0x10, 0x20, 0x40) and its
// packed bytes.
void pack_code_member(const std::vector<uint8_t>& data, const pack_options& opt, int* type,
                      std::vector<uint8_t>& packed);

// Writes an archive with the given directories (every member's directory is
// added; "." always exists, and directories without members are kept) and
// members. Names must already be checked and upper-cased. The archive is
// written to a fresh temporary file beside out_path (a host path) and
// renamed over it when complete, so a failure leaves an older archive
// as it was. Returns 0, or -1 with a message naming the file and the reason
// in *error.
int pack_write_archive(const char* out_path, std::vector<std::string> dirs,
                       std::vector<pack_member> members, const pack_options& opt,
                       std::string* error);
