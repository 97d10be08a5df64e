// textfile: the text files of a CD read the way the programs read them, with
// the line number of every piece.
//
// The programs read INI files and file lists through the archive streams in
// text mode (db_fgets): CR LF becomes LF, and a line is handed over in
// pieces of at most size - 1 characters (255 for INI files, 259 for file
// lists); a piece ends after its line feed. The INI reader then parses each
// piece as a line of its own, so the rest of a long line becomes a line of
// its own. The reader keeps no line numbers, so qvlint reads the raw bytes of
// the member alongside and splits them into the same pieces here; the INI
// pieces are classified with the reader's own routine (cfgParseLine), so
// there is one grammar, not two. The fuzz target lint_ini checks that this
// walk stores exactly what cfgLoad stores.
//
// Index
//   reading ........... lintReadMember
//   pieces ............ TextPiece, lintSplitPieces, lintLineLength
//   the INI walk ...... IniEntry, IniHeader, IniModel, lintWalkIni, lintLoadIni
//   characters ........ lintCheckEncoding, lintIsUtf8Text
#pragma once

#include "tools/qvlint/report.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Largest text member read whole: a script or a list is a few kilobytes.
constexpr long LINT_MAX_TEXT = 16L * 1024 * 1024;

// The whole member (or patch file) name of the current archive database,
// undecoded bytes as a binary read gives them. false when it cannot be
// opened, is larger than limit, or a read fails; *why then says which.
bool lintReadMember(const char* name, long limit, std::vector<uint8_t>* out, std::string* why);

struct TextPiece {
    int line = 0;     // the line it belongs to, from 1
    bool first;       // the first piece of its line
    bool ends_line;   // ends with its line feed (or the text ends after it)
    std::string text; // the piece as handed over, line feed included; may hold NUL bytes
};

// Splits text as db_fgets with a buffer of size bytes reads it in text mode.
std::vector<TextPiece> lintSplitPieces(const std::vector<uint8_t>& raw, int size);
// The length of the line piece i belongs to, without its line feed.
size_t lintLineLength(const std::vector<TextPiece>& pieces, size_t i);

// One key the reader stores, where it stands.
struct IniEntry {
    std::string section; // as the reader names it (the current section)
    std::string key;
    std::string value;
    int line = 0;
};

struct IniHeader {
    std::string name;
    int line = 0;
};

struct IniModel {
    std::string file; // the name problems are reported under
    bool present = false;
    std::vector<IniEntry> entries; // every key stored, in file order (repeats too)
    std::vector<IniHeader> headers;

    // The entry that holds section/key at the end (the last one given), or
    // null. Names compare without case.
    const IniEntry* find(const std::string& section, const std::string& key) const;
    // The line of the first header of section, or 0.
    int sectionLine(const std::string& section) const;
    // The line of a key, or of its section's header, or 0: where a problem
    // with this key is best reported.
    int lineOf(const std::string& section, const std::string& key) const;
};

// Walks an INI text as cfgLoad reads it (pieces of 255 characters, each
// classified by cfgParseLine), starting in the section "Unknown" as the first
// load of a program does. Reports what the reader does silently: lines cut at
// 255 characters, values holding a bracket pair (the line becomes a section
// header), keys before any header, keys given twice in one section, and
// characters in neither ASCII, UTF-8 nor the Windows code page.
IniModel lintWalkIni(const std::vector<uint8_t>& raw, const std::string& file, LintReport* report);
// The member of the current archive database read whole and walked as
// lintWalkIni does, its problems under file. A missing member reports
// missing under archive, one that cannot be read says why; either way the
// model comes back with its file and not present.
IniModel lintLoadIni(const char* member, const std::string& archive, const std::string& file,
                     const std::string& missing, LintReport* report);

// Reports each line of text holding a byte that is no character: a NUL or
// control byte (other than tab and the line end), or, in a line that is not
// UTF-8, one of the five bytes the Windows code page leaves undefined.
void lintCheckEncoding(const std::vector<uint8_t>& raw, const std::string& file,
                       LintReport* report);

// True when text is valid UTF-8 holding at least one character beyond ASCII.
bool lintIsUtf8Text(const std::string& text);
