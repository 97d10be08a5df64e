// uninstlog: the reader of uninst.log, the report the installer writes of
// everything it created.
//
// The reader takes the whole file from memory and is strict about its shape:
// a log that is not whole (no "-- Log Begin --" or "-- Log End--" line), has
// a line longer than 511 characters, a NUL byte, an unknown keyword or an
// entry without a path is refused as a whole, so nothing is removed on the
// word of a damaged file. Lines end with CR LF or LF. Header lines before the
// begin line are free text except "Program: <title>", which is kept; lines
// after the end line are ignored. Entries may be indented and keywords are
// matched without regard to case, as the installer's own roll-back does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum {
    ULOG_OK = 0,
    ULOG_ENOBEGIN = -1, // no "-- Log Begin --" line
    ULOG_ENOEND = -2,   // no "-- Log End--" line: the log is cut short
    ULOG_ELONG = -3,    // a line longer than ULOG_LINE_MAX
    ULOG_EBAD = -4,     // a NUL byte, an unknown keyword or an entry without a path
    ULOG_EBIG = -5,     // the file is larger than ULOG_SIZE_MAX
};

constexpr size_t ULOG_LINE_MAX = 511;
constexpr size_t ULOG_SIZE_MAX = 4u << 20;

enum UlogKind {
    ULOG_MADEDIR,      // a directory, to remove once empty
    ULOG_COPIED,       // a copied file
    ULOG_ADDEDREGKEY,  // a key under HKEY_LOCAL_MACHINE (path holds the key path)
    ULOG_MADESHORTCUT, // a shortcut file
    ULOG_DESKTOPICON,  // an icon of the user's desktop menu (a host path)
    ULOG_DESKTOPENTRY, // an entry of the user's desktop menu (a host path)
    ULOG_KEPTFILE,     // a file that was there before, kept aside below the product's
                       // folder (places.h) while the product's copy stands in its place
};

struct UlogEntry {
    UlogKind kind;
    int line;         // 1-based line number in the file
    std::string path; // DOS path, or for ULOG_ADDEDREGKEY the key path below
                      // HKEY_LOCAL_MACHINE ("" when the line named another root)
};

struct UninstLog {
    std::string program; // the "Program: " header value
    std::vector<UlogEntry> entries;
};

// Parses size bytes of data into out. Returns ULOG_OK or a ULOG_E* code with a
// one-line reason (naming the line) in err.
int ulog_parse(const char* data, size_t size, UninstLog* out, char* err, size_t errsize);

// The keyword of a kind as the installer writes it.
const char* ulog_keyword(UlogKind kind);
