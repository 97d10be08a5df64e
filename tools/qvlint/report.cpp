// report: collecting and printing problems (see report.h).
#include "tools/qvlint/report.h"

#include "lib/host/text.h"

#include <algorithm>

void LintReport::add(const std::string& file, int line, const std::string& text) {
    if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
    problems.push_back({file, line, text});
}

void LintReport::sort() {
    auto rank = [this](const std::string& f) {
        return std::find(files.begin(), files.end(), f) - files.begin();
    };
    std::stable_sort(problems.begin(), problems.end(),
                     [&](const LintProblem& a, const LintProblem& b) {
                         if (a.file != b.file) return rank(a.file) < rank(b.file);
                         return a.line < b.line;
                     });
}

std::string LintReport::text() const {
    std::string out;
    for (const LintProblem& p : problems) {
        std::string line = p.file;
        if (p.line > 0) line += ":" + std::to_string(p.line);
        line += ": " + p.text;
        out += host_text_terminal(line.c_str()) + "\n";
    }
    return out;
}

std::string lintQuote(const std::string& value) {
    constexpr size_t kMax = 60;
    std::string v = value.size() > kMax ? value.substr(0, kMax) + "..." : value;
    return "\"" + v + "\"";
}
