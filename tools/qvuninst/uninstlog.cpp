// uninstlog: reader of uninst.log (see uninstlog.h).
#include "tools/qvuninst/uninstlog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "lib/host/host.h"

namespace {

// Reads the log in one forward pass with three states: header lines up to the begin marker,
// entries up to the end marker, then nothing more. ulog_parse resets the output and calls the
// internal parse, which appends one UlogEntry per entry line and leaves through fail at the first
// fault. Entries found before a fault were already stored, so ulog_parse clears them again: a
// caller sees a whole log or no entries. The keyword table serves both directions, word to kind
// here and kind to word in ulog_keyword.
constexpr const char* kBegin = "-- Log Begin --";
constexpr const char* kEnd = "-- Log End--";
constexpr const char* kRegPrefix = "\\\\HKEY_LOCAL_MACHINE\\";

struct Keyword {
    const char* word;
    UlogKind kind;
};
constexpr Keyword kKeywords[] = {
    {"MadeDir", ULOG_MADEDIR},
    {"Copied", ULOG_COPIED},
    {"AddedRegKey", ULOG_ADDEDREGKEY},
    {"MadeShortcut", ULOG_MADESHORTCUT},
    {"MadeDesktopIcon", ULOG_DESKTOPICON},
    {"MadeDesktopEntry", ULOG_DESKTOPENTRY},
    {"KeptFile", ULOG_KEPTFILE},
};

bool startsNoCase(const std::string& s, const char* prefix) {
    size_t n = strlen(prefix);
    return s.size() >= n && host_ieq(std::string_view(s).substr(0, n), prefix);
}

int fail(int code, char* err, size_t errsize, const char* format, ...) {
    // A caller that wants no text passes a null buffer or size 0 and still gets the code;
    // returning it lets parse report and leave in one statement.
    if (err && errsize) {
        va_list args;
        va_start(args, format);
        vsnprintf(err, errsize, format, args);
        va_end(args);
    }
    return code;
}

int parse(const char* data, size_t size, UninstLog* out, char* err, size_t errsize);

} // namespace

const char* ulog_keyword(UlogKind kind) {
    for (const Keyword& k : kKeywords)
        if (k.kind == kind) return k.word;
    return "?";
}

int ulog_parse(const char* data, size_t size, UninstLog* out, char* err, size_t errsize) {
    if (err && errsize) err[0] = '\0';
    out->program.clear();
    out->entries.clear();
    int rc = parse(data, size, out, err, errsize);
    // Only the entries are dropped: a title read before the fault stays in out->program.
    if (rc != ULOG_OK) out->entries.clear(); // nothing is acted on from a refused log
    return rc;
}

namespace {

int parse(const char* data, size_t size, UninstLog* out, char* err, size_t errsize) {
    if (size > ULOG_SIZE_MAX)
        return fail(ULOG_EBIG, err, errsize, "the log is larger than %zu bytes", ULOG_SIZE_MAX);
    if (size > 0 && memchr(data, '\0', size))
        return fail(ULOG_EBAD, err, errsize, "the log holds a NUL byte");

    enum { HEADER, ENTRIES, DONE } state = HEADER;
    size_t pos = 0;
    int lineNo = 0;
    while (pos < size && state != DONE) {
        const char* start = data + pos;
        const char* nl = static_cast<const char*>(memchr(start, '\n', size - pos));
        size_t len = nl ? static_cast<size_t>(nl - start) : size - pos;
        // The position moves past the newline before a CR is cut from len. For "ab\r\n" len is 3,
        // pos advances by 4, and len then becomes 2. A last line without a newline is still read.
        pos += len + (nl ? 1 : 0);
        lineNo++;
        if (len > 0 && start[len - 1] == '\r') len--;
        if (len > ULOG_LINE_MAX)
            return fail(ULOG_ELONG, err, errsize, "line %d is longer than %zu characters", lineNo,
                        ULOG_LINE_MAX);
        std::string line(start, len);

        if (state == HEADER) {
            if (line == kBegin)
                state = ENTRIES;
            else if (line.rfind("Program: ", 0) == 0)
                out->program = line.substr(9);
            continue;
        }

        size_t p = line.find_first_not_of(" \t");
        if (p == std::string::npos) continue; // blank
        // Indentation before the end marker is accepted, but a blank after it is not: the line
        // then reads as the unknown keyword "--" and the log is refused.
        if (line.compare(p, std::string::npos, kEnd) == 0) {
            state = DONE;
            continue;
        }
        size_t wordEnd = line.find_first_of(" \t", p);
        const Keyword* found = nullptr;
        size_t wordLen = (wordEnd == std::string::npos ? line.size() : wordEnd) - p;
        for (const Keyword& k : kKeywords)
            if (host_ieq(std::string_view(line).substr(p, wordLen), k.word)) found = &k;
        if (!found)
            return fail(ULOG_EBAD, err, errsize, "line %d: unknown entry '%.40s'", lineNo,
                        line.c_str() + p);
        size_t pathStart = wordEnd == std::string::npos ? std::string::npos
                                                        : line.find_first_not_of(" \t", wordEnd);
        if (pathStart == std::string::npos)
            return fail(ULOG_EBAD, err, errsize, "line %d: %s without a path", lineNo, found->word);

        // The path runs to the end of the line, so blanks inside it or at its end belong to it.
        UlogEntry e{found->kind, lineNo, line.substr(pathStart)};
        // "\\HKEY_LOCAL_MACHINE\SOFTWARE\X" is stored as "SOFTWARE\X". A key under another root
        // does not fail the log; its entry stays with an empty path, which the caller has to
        // expect.
        if (e.kind == ULOG_ADDEDREGKEY)
            e.path = startsNoCase(e.path, kRegPrefix) ? e.path.substr(strlen(kRegPrefix)) : "";
        out->entries.push_back(std::move(e));
    }
    // Empty input, or one with header lines only, ends here, since the loop never left HEADER.
    if (state == HEADER)
        return fail(ULOG_ENOBEGIN, err, errsize, "the log has no '%s' line", kBegin);
    if (state == ENTRIES)
        return fail(ULOG_ENOEND, err, errsize, "the log has no '%s' line: it is incomplete", kEnd);
    return ULOG_OK;
}

} // namespace
