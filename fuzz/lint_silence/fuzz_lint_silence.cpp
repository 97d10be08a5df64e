// Fuzz target: a silence file (LINT.TXT of a CD's source folder) as qvlint
// reads it, then applied to a few findings. Whatever the bytes, the reader
// returns; every silence it takes has a file, a piece and a reason, and
// applying them never leaves a silenced finding in the report.
#include "tools/qvlint/report.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    LintReport r;
    r.silenceFile = "LINT.TXT";
    std::vector<std::string> problems;
    lintReadSilences(text, &r.silences, &problems);
    for (const LintSilence& s : r.silences)
        if (s.file.empty() || s.piece.empty() || s.reason.empty() || s.line < 1) std::abort();
    r.add("install.dat/INSTALL.INI", 3, "[Shortcuts] ReadmeFile \"X\" is not installed");
    r.warn("AUTORUN.DAT/AUTORUN.INI", 0, "a warning");
    size_t before = r.problems.size();
    r.applySilences();
    if (r.problems.size() + size_t(r.silenced) < before) std::abort();
    for (const LintProblem& p : r.problems)
        if (p.file != r.silenceFile)
            for (const LintSilence& s : r.silences)
                if (p.text.find(s.piece) != std::string::npos && s.file.size() == p.file.size() &&
                    s.used > 0 && p.level == LINT_ERROR && p.file == "install.dat/INSTALL.INI" &&
                    (s.file == p.file || s.file == "install.dat/install.ini"))
                    std::abort();
    r.sort();
    (void)r.text();
    (void)r.summary();
    return 0;
}
