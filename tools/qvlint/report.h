// report: the findings qvlint makes, each with the file and line it is in,
// its level, and the silences a CD's source folder gives.
//
// A finding is printed as "FILE:LINE: text", or "FILE: text" when it has no
// line (something missing from a file); a warning as "FILE:LINE: warning:
// text". FILE is relative to the CD folder; a member of an archive is
// written as the archive and the member with a slash,
// "install.dat/INSTALL.INI". Texts from the CD inside a message pass through
// the host's terminal conversion when printed (Windows code page to UTF-8,
// control characters made harmless).
//
// Levels: an error is what a player meets as a fault (a file that is not
// there, a text cut or shown wrongly); it fails qvlint and blocks the CD. A
// warning is what a CD may mean (a shortcut that only some install types
// make): it is shown and blocks nothing.
//
// Silences (LINT.TXT in the source folder, qvlint --silence FILE): one a
// line, the finding's FILE, a piece of its text in double quotes, and the
// reason, which must be given:
//   install.dat/INSTALL.INI "[Shortcuts] ReadmeFile" Minimal leaves the readme out
// A finding of that file whose text holds the piece is silenced: not printed,
// not counted, and named in the closing count. A silence that matches
// nothing is a warning of its own, so stale silences are seen. "#" starts a
// comment line.
#pragma once

#include <string>
#include <vector>

enum LintLevel { LINT_ERROR = 0, LINT_WARNING };

struct LintProblem {
    std::string file;
    int line = 0; // 0: the finding concerns the file, not one of its lines
    std::string text;
    LintLevel level = LINT_ERROR;
};

struct LintSilence {
    std::string file;  // as findings name it, compared without regard to case
    std::string piece; // a piece of the finding's text
    std::string reason;
    int line = 0; // in the silence file
    int used = 0; // findings it silenced
};

struct LintReport {
    std::vector<LintProblem> problems;
    std::vector<std::string> files; // in the order they were first named
    std::vector<LintSilence> silences;
    std::string silenceFile; // how the silences' file is named in findings
    int silenced = 0;        // findings silenced

    void add(const std::string& file, int line, const std::string& text);
    void warn(const std::string& file, int line, const std::string& text);
    void add(const std::string& file, int line, const std::string& text, LintLevel level);
    // Orders the findings by file (in the order the files were first named)
    // and by line within a file; the findings of one line keep their order.
    void sort();
    // Takes out the silenced findings and adds a warning for each silence
    // that silenced nothing. Call once, after the checks.
    void applySilences();
    int errors() const;
    int warnings() const;
    // "FILE:LINE: text" lines, each ending in a line feed.
    std::string text() const;
    // "no problems found", "2 problems and 1 warning found, 1 silenced".
    std::string summary() const;
};

// Reads a silence file's text. The silences go to *out; each line that is
// not one ("LINE: why") to *problems.
void lintReadSilences(const std::string& text, std::vector<LintSilence>* out,
                      std::vector<std::string>* problems);

// A value from the CD quoted for a message: in double quotes, cut after 60
// characters with "...".
std::string lintQuote(const std::string& value);
