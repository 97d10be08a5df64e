// sumlist: writing and reading SHA256SUMS.
#include "tools/qvdat/sumlist.h"
#include "tools/qvdat/textlines.h"

#include "lib/sha256/sha256.h"

#include <cstdio>

namespace {

// Lower-cases h in place as it checks, so digests written in either case end up as equal strings.
// On false, h may be partly changed.
bool hex_digest(std::string& h) {
    if (h.size() != 64) return false;
    for (char& c : h) {
        if (c >= 'A' && c <= 'F') c = char(c - 'A' + 'a');
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

} // namespace

// Each entry's hex is written as given, unchecked. One path that cannot be written discards the
// whole list.
std::string sumlist_format(const std::vector<SumLine>& entries, std::string* error) {
    std::string files, members;
    for (const SumLine& e : entries) {
        std::string shown = e.member.empty() ? e.path : e.path + ":" + e.member;
        // sumlist_parse splits at the first ':', so path "A:B" with member "C" would read back as
        // archive "A", member "B:C". A member may hold ':' or '\'.
        if (e.path.empty() || shown.find_first_of("\n\r") != std::string::npos ||
            e.path.find('\\') != std::string::npos || e.path.find(':') != std::string::npos) {
            *error = "cannot list \"" + shown + "\": empty, or holding a line break, '\\' or ':'";
            return "";
        }
        if (e.member.empty())
            files += e.hex + "  " + e.path + "\n";
        else
            members += "#= " + e.hex + "  " + shown + "\n";
    }
    return "# SHA-256 of every file on this CD: sha256sum -c SHA256SUMS\n"
           "# and, on the lines \"#= DIGEST  ARCHIVE:MEMBER\", of every member of its\n"
           "# archives: qvdat verify ARCHIVE SHA256SUMS\n" +
           files + members;
}

// Appends to *entries without clearing it; entries read before a bad line stay there on -1.
int sumlist_parse(const std::string& text, std::vector<SumLine>* entries, std::string* error) {
    TextLines lines{text};
    std::string line;
    while (lines.next(&line)) {
        const int number = lines.number;
        bool member = line.rfind("#= ", 0) == 0;
        if (line.empty() || (line[0] == '#' && !member)) continue;
        std::string rest = member ? line.substr(3) : line;
        SumLine e;
        e.line = number;
        // A short line gives fewer than 64 characters, which hex_digest refuses before rest[64] is
        // looked at. The minimum of 67 is 64 digits, two separators and one path character.
        e.hex = rest.substr(0, 64);
        // Two spaces (text mode) or a space and a star (binary mode).
        if (!hex_digest(e.hex) || rest.size() < 67 || rest[64] != ' ' ||
            (rest[65] != ' ' && rest[65] != '*')) {
            *error = std::to_string(number) + ": not \"DIGEST  PATH\" (64 hex digits, two spaces)";
            return -1;
        }
        e.path = rest.substr(66);
        if (member) {
            size_t colon = e.path.find(':');
            if (colon == std::string::npos || colon == 0 || colon + 1 == e.path.size()) {
                *error = std::to_string(number) + ": a member line needs ARCHIVE:MEMBER";
                return -1;
            }
            // The member must be copied out before resize cuts it off: "A.DAT:X" has its colon at
            // 5, giving "X" and "A.DAT".
            e.member = e.path.substr(colon + 1);
            e.path.resize(colon);
        }
        entries->push_back(e);
    }
    return 0;
}

bool sumlist_file_sha256(const std::string& path, std::string* hex) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    Sha256 s;
    sha256_init(&s);
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) sha256_update(&s, buf, n);
    // fread returns 0 at the end and on an error alike; only ferror, asked before fclose, tells
    // them apart. After a read error *hex still gets a digest, of the bytes read so far.
    bool ok = !std::ferror(f);
    std::fclose(f);
    uint8_t d[SHA256_SIZE];
    sha256_final(&s, d);
    *hex = sha256_hex(d);
    return ok;
}
