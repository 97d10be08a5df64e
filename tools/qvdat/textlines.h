// textlines: the small text helpers of the list files qvdat and qvcd read
// and write (file lists, SHA-256 lists, the source folder's lists).
#pragma once

#include <cstddef>
#include <string>

// s with a to z made A to Z (DOS names; other bytes stay).
inline std::string text_upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// The lines of a text one after the other, without their line ends (LF or
// CR LF):
//   TextLines lines{text};
//   std::string line;
//   while (lines.next(&line)) ... lines.number ...
// A last line without a line end counts; an empty text has no lines.
struct TextLines {
    const std::string& text;
    size_t at = 0;
    int number = 0; // of the line next gave last, from 1

    bool next(std::string* line) {
        if (at >= text.size()) return false;
        size_t end = text.find('\n', at);
        *line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (!line->empty() && line->back() == '\r') line->pop_back();
        number++;
        return true;
    }
};
