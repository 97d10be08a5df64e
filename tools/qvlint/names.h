// names: the known name nearest to a misspelt one.
#pragma once

#include <string>
#include <vector>

// The name of known closest to name (letters compared without case), when it
// is close enough to be the one meant: at most a third of the longer name's
// letters differ (an edit, insertion or deletion each), and at least one
// letter stays. "" when none is.
std::string lintNearest(const std::string& name, const std::vector<std::string>& known);

// Whether names holds name (letters compared without case).
bool lintHasName(const std::vector<std::string>& names, const std::string& name);
// Appends name unless names holds it already: true when it was added.
bool lintAddName(std::vector<std::string>* names, const std::string& name);

// "; did you mean X?" for the nearest known name, or "".
std::string lintDidYouMean(const std::string& name, const std::vector<std::string>& known,
                           const char* open = "\"", const char* close = "\"");
