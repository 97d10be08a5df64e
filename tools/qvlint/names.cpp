// names: nearest known names by edit distance (see names.h).
#include "tools/qvlint/names.h"

#include "lib/host/host.h"

#include <algorithm>

namespace {

// Finds the known name that takes the fewest edits to reach from a misspelt one, and keeps name
// lists free of repeats. lintDidYouMean wraps what lintNearest picks, and lintNearest ranks its
// candidates with distance. Case is ignored throughout, but a suggestion keeps the spelling of the
// known list.
char fold(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Levenshtein distance without regard to the case of A-Z.
size_t distance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++) row[j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            // Saved before row[j] is overwritten: the next column needs this previous-row value as
            // its diag.
            size_t up = row[j];
            size_t cost = fold(a[i - 1]) == fold(b[j - 1]) ? 0 : 1;
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + cost});
            diag = up;
        }
    }
    return row[b.size()];
}

} // namespace

std::string lintNearest(const std::string& name, const std::vector<std::string>& known) {
    std::string best;
    size_t bestDistance = 0;
    for (const std::string& k : known) {
        size_t d = distance(name, k);
        size_t longer = std::max(name.size(), k.size());
        // Distance 0 is the same name apart from case, so there is nothing to suggest. "colr"
        // against "color" has d 1, and 3 is within 5; "ab" against "ac" gives 3 over 2 and is
        // dropped.
        if (d == 0 || d * 3 > longer || d >= longer) continue;
        // On a tie the name earlier in known stays.
        if (best.empty() || d < bestDistance) {
            best = k;
            bestDistance = d;
        }
    }
    return best;
}

std::string lintDidYouMean(const std::string& name, const std::vector<std::string>& known,
                           const char* open, const char* close) {
    std::string n = lintNearest(name, known);
    return n.empty() ? "" : "; did you mean " + std::string(open) + n + close + "?";
}

bool lintHasName(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names)
        if (host_ieq(n, name)) return true;
    return false;
}

bool lintAddName(std::vector<std::string>* names, const std::string& name) {
    if (lintHasName(*names, name)) return false;
    names->push_back(name);
    return true;
}
