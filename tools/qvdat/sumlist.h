// sumlist: the CD's list of SHA-256 digests, SHA256SUMS at its root.
//
//   # comment lines
//   HEX  PATH                  a file on the CD, PATH relative to the list's
//                              folder with "/" (sha256sum's text-mode line)
//   #= HEX  ARCHIVE:MEMBER     a member of an archive on the CD: ARCHIVE as a
//                              file line names it, MEMBER its DIR\NAME path
//
// sha256sum -c checks the file lines and passes over every line starting
// with '#', the member lines with them; qvdat verify ARCHIVE SHA256SUMS
// checks the member lines of that archive. ':' never appears in a DOS name,
// so the first ':' after the digest ends the archive's path.
//
// Decisions:
//   - Reading also takes sha256sum's binary-mode lines ("HEX *PATH"), upper-
//     case digits, and CR LF line ends; it refuses a line with a malformed
//     digest or no path, and names its line.
//   - Paths holding a backslash or a line feed would need sha256sum's
//     escaped form; CD names never hold them, so writing refuses them.
#pragma once

#include <string>
#include <vector>

struct SumLine {
    std::string hex;    // 64 lower-case hex digits
    std::string path;   // a file: its path; a member: the archive's path
    std::string member; // a member: DIR\NAME; empty for a file
    int line = 0;       // where it was read (1-based), 0 when made
};

// The list's text: a header, the file lines, then the member lines, each
// group in the order given. Returns "" and sets *error for a path that
// cannot be written.
std::string sumlist_format(const std::vector<SumLine>& entries, std::string* error);

// The SHA-256 of the file at a host path, in hex; false when it cannot be
// read.
bool sumlist_file_sha256(const std::string& path, std::string* hex);

// Reads a list. 0 and the entries; -1 with *error "LINE: why".
int sumlist_parse(const std::string& text, std::vector<SumLine>* entries, std::string* error);
