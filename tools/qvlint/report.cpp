// report: collecting, silencing and printing findings (see report.h).
#include "tools/qvlint/report.h"

#include "lib/host/host.h"
#include "lib/host/text.h"

#include <algorithm>

// Collects findings, takes out the silenced ones, orders them and prints them with a closing
// count. add records each file name at its first use, and sort ranks files by that record.
// applySilences works on the findings gathered so far, so it belongs after the checks and before
// the printing. lintReadSilences parses the silence lines that applySilences matches.
void LintReport::add(const std::string& file, int line, const std::string& text, LintLevel level) {
    if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
    problems.push_back({file, line, text, level});
}

void LintReport::add(const std::string& file, int line, const std::string& text) {
    add(file, line, text, LINT_ERROR);
}

void LintReport::warn(const std::string& file, int line, const std::string& text) {
    add(file, line, text, LINT_WARNING);
}

void LintReport::sort() {
    auto rank = [this](const std::string& f) {
        // A place in files, so the order is that of first mention, not the alphabet.
        return std::find(files.begin(), files.end(), f) - files.begin();
    };
    std::stable_sort(problems.begin(), problems.end(),
                     [&](const LintProblem& a, const LintProblem& b) {
                         if (a.file != b.file) return rank(a.file) < rank(b.file);
                         return a.line < b.line;
                     });
}

void LintReport::applySilences() {
    std::vector<LintProblem> kept;
    for (const LintProblem& p : problems) {
        bool quiet = false;
        // Goes through all silences without stopping at the first match: when two cover the same
        // finding, both count as used and neither is reported as matching nothing. The finding
        // itself still counts once in silenced.
        for (LintSilence& s : silences)
            if (host_ieq(s.file.c_str(), p.file.c_str()) &&
                p.text.find(s.piece) != std::string::npos) {
                s.used++;
                quiet = true;
            }
        if (quiet)
            silenced++;
        else
            kept.push_back(p);
    }
    // Must precede the loop below, because warn appends to problems and its warnings would be lost
    // if kept replaced them afterwards. Those warnings are also not tested against the silences.
    problems = std::move(kept);
    for (const LintSilence& s : silences)
        if (s.used == 0)
            warn(silenceFile, s.line,
                 "the silence of " + lintQuote(s.piece) + " in " + s.file +
                     " matches no finding: remove it");
}

int LintReport::errors() const {
    return int(std::count_if(problems.begin(), problems.end(),
                             [](const LintProblem& p) { return p.level == LINT_ERROR; }));
}

int LintReport::warnings() const {
    // Holds because there are just two levels; a third would be counted as a warning here.
    return int(problems.size()) - errors();
}

std::string LintReport::text() const {
    std::string out;
    for (const LintProblem& p : problems) {
        std::string line = p.file;
        if (p.line > 0) line += ":" + std::to_string(p.line);
        line += p.level == LINT_WARNING ? ": warning: " : ": ";
        line += p.text;
        // The line feed is added after the conversion, which deals with control characters.
        out += host_text_terminal(line.c_str()) + "\n";
    }
    return out;
}

std::string LintReport::summary() const {
    auto count = [](int n, const char* one) {
        return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
    };
    int e = errors(), w = warnings();
    // With no errors, 2 warnings and 1 silenced this gives "no problems and 2 warnings found, 1
    // silenced".
    std::string out = e == 0 ? "no problems" : count(e, "problem");
    if (w) out += " and " + count(w, "warning");
    out += " found";
    if (silenced) out += ", " + std::to_string(silenced) + " silenced";
    return out;
}

void lintReadSilences(const std::string& text, std::vector<LintSilence>* out,
                      std::vector<std::string>* problems) {
    size_t at = 0;
    int number = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        // For a last line without a line feed this passes the end of text and stops the loop.
        at = end + 1;
        // Counted before blank and comment lines are skipped, so numbers match the file.
        number++;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        auto bad = [&](const std::string& why) {
            // With a null problems, bad lines are dropped without a message.
            if (problems) problems->push_back(std::to_string(number) + ": " + why);
        };
        size_t quote = line.find('"', start);
        if (quote == std::string::npos) {
            bad("no piece of the finding's text in double quotes");
            continue;
        }
        size_t close = line.find('"', quote + 1);
        LintSilence s;
        s.line = number;
        // For the line: a.ini "x y" meant, start is 0, quote 6 and close 10, giving file a.ini,
        // piece x y and reason meant.
        s.file = line.substr(start, quote - start);
        while (!s.file.empty() && (s.file.back() == ' ' || s.file.back() == '\t'))
            s.file.pop_back();
        if (s.file.empty() || s.file.find_first_of(" \t") != std::string::npos) {
            bad("the line starts with the finding's file, then the piece in double quotes");
            continue;
        }
        // An empty piece is refused because it would be found in every text and silence the whole
        // file.
        if (close == std::string::npos || close == quote + 1) {
            bad("the piece of the finding's text has no closing double quote, or is empty");
            continue;
        }
        s.piece = line.substr(quote + 1, close - quote - 1);
        size_t why = line.find_first_not_of(" \t", close + 1);
        if (why == std::string::npos) {
            bad("no reason is given after the piece: say why the finding is meant");
            continue;
        }
        s.reason = line.substr(why);
        out->push_back(s);
    }
}

std::string lintQuote(const std::string& value) {
    constexpr size_t kMax = 60;
    // 60 bytes stay whole; 61 become the first 60 and three dots.
    std::string v = value.size() > kMax ? value.substr(0, kMax) + "..." : value;
    return "\"" + v + "\"";
}
