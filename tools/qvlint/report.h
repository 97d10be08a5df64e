// report: the problems qvlint finds, each with the file and line it is in.
//
// A problem is printed as "FILE:LINE: text", or "FILE: text" when it has no
// line (something missing from a file). FILE is relative to the CD folder; a
// member of an archive is written as the archive and the member with a
// slash, "install.dat/INSTALL.INI". Texts from the CD inside a message pass
// through the host's terminal conversion when printed (Windows code page to
// UTF-8, control characters made harmless).
#pragma once

#include <string>
#include <vector>

struct LintProblem {
    std::string file;
    int line = 0; // 0: the problem concerns the file, not one of its lines
    std::string text;
};

struct LintReport {
    std::vector<LintProblem> problems;
    std::vector<std::string> files; // in the order they were first named

    void add(const std::string& file, int line, const std::string& text);
    // Orders the problems by file (in the order the files were first named)
    // and by line within a file; the problems of one line keep their order.
    void sort();
    // "FILE:LINE: text" lines, each ending in a line feed.
    std::string text() const;
};

// A value from the CD quoted for a message: in double quotes, cut after 60
// characters with "...".
std::string lintQuote(const std::string& value);
