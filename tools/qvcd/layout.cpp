// layout: reading FONTS.TXT and ART.TXT.
#include "tools/qvcd/layout.h"

#include "tools/qvdat/pack.h"
#include "tools/qvdat/textlines.h"

#include <set>

namespace {

// The fields of each line that is not a note, with its number.
template <typename F> void each_line(const std::string& text, F f) {
    // Spaces, tabs and carriage returns all separate fields, so a list saved with CRLF line ends
    // gives "13" and not "13" with a carriage return stuck to it.
    TextLines lines{text};
    std::string line;
    while (lines.next(&line)) {
        std::vector<std::string> fields;
        size_t at = 0;
        while (at < line.size()) {
            while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r'))
                at++;
            size_t from = at;
            while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r')
                at++;
            // Trailing blanks leave at equal to from, so an empty field is never pushed; the
            // callers index characters and convert numbers relying on that.
            if (at > from) fields.push_back(line.substr(from, at - from));
        }
        // Only the first field decides what is a note, so an indented "# text" is skipped, but
        // "FONT0.AAF a.ttf 13 # big" has five fields and is reported by layout_read_fonts.
        if (fields.empty() || fields[0][0] == '#' || fields[0][0] == ';') continue;
        f(lines.number, fields);
    }
}

bool plain_file_name(const std::string& n) {
    return !n.empty() && n != "." && n != ".." && n.find('/') == std::string::npos &&
           n.find('\\') == std::string::npos;
}

} // namespace

std::vector<FontLine> layout_read_fonts(const std::string& text,
                                        std::vector<std::string>* problems) {
    std::vector<FontLine> fonts;
    std::set<std::string> outs;
    // Each return drops only the current line and reading goes on, so one run reports the problems
    // of the whole list. The good lines are still returned, so the caller must look at problems
    // before using them.
    each_line(text, [&](int number, const std::vector<std::string>& f) {
        std::string where = std::to_string(number) + ": ";
        if (f.size() != 3) {
            problems->push_back(where + "not \"OUTPUT FONTFILE SIZE\"");
            return;
        }
        FontLine l;
        l.line = number;
        l.out = text_upper(f[0]);
        l.face = f[1];
        // More than four characters are needed, so a bare ".AAF" yields an empty extension.
        std::string ext = l.out.size() > 4 ? l.out.substr(l.out.size() - 4) : "";
        std::string why = pack_check_name(l.out, false, false);
        if (!why.empty()) {
            problems->push_back(where + f[0] + ": " + why);
            return;
        }
        if (ext != ".AAF" && ext != ".FON") {
            problems->push_back(where + f[0] + ": the output must end in .AAF or .FON");
            return;
        }
        l.kind = ext == ".AAF" ? "aaf" : "fon";
        if (!plain_file_name(l.face)) {
            problems->push_back(where + l.face + ": name a font file of the fonts folder");
            return;
        }
        size_t digits = f[2].find_first_not_of("0123456789");
        // The digit and length tests come first so that std::stoi cannot throw: "12px" and
        // "99999999999" stop before it, "300" is converted and fails the upper limit, "013" passes
        // as 13.
        if (digits != std::string::npos || f[2].size() > 3 || std::stoi(f[2]) < 1 ||
            std::stoi(f[2]) > 255) {
            problems->push_back(where + f[2] + ": the size is a number of pixels from 1 to 255");
            return;
        }
        l.size = std::stoi(f[2]);
        // The name is recorded only after the other checks, so a refused line does not make a
        // later, correct line for the same output look like a duplicate.
        if (!outs.insert(l.out).second) {
            problems->push_back(where + l.out + " is made twice");
            return;
        }
        fonts.push_back(l);
    });
    return fonts;
}

std::vector<ArtLine> layout_read_art(const std::string& text, std::vector<std::string>* problems) {
    std::vector<ArtLine> art;
    std::set<std::string> seen;
    each_line(text, [&](int number, const std::vector<std::string>& f) {
        std::string where = std::to_string(number) + ": ";
        if (f.size() != 2 || (f[1] != "dither" && f[1] != "nearest")) {
            problems->push_back(where + "not \"PICTURE.png dither\" or \"PICTURE.png nearest\"");
            return;
        }
        if (!plain_file_name(f[0])) {
            problems->push_back(where + f[0] + ": name a picture of the art folder");
            return;
        }
        // Compared in upper case, so Logo.png and LOGO.PNG clash, while the entry keeps the
        // spelling of the list.
        if (!seen.insert(text_upper(f[0])).second) {
            problems->push_back(where + f[0] + " is listed twice");
            return;
        }
        art.push_back({f[0], f[1] == "nearest", number});
    });
    return art;
}
