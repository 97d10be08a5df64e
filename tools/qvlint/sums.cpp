// sums: SHA256SUMS, the CD's integrity list, held against the CD (see
// lint_internal.h).
//
// Decisions:
//   - A CD without SHA256SUMS is not a finding: a CD made by other means may
//     have none. One that has it must agree with the CD, since a player's
//     "sha256sum -c" and the kit's "qvdat verify" trust it: every file line
//     names a file of the CD with that digest, every file of the CD but the
//     list is named, and every member line names a member of that archive
//     with that digest (and every member of a listed archive is named).
//   - Archives are opened one at a time through qvdat's archive reader, after
//     the other checks have closed theirs (lib/db keeps one set of archives).
#include "tools/qvdat/archive.h"
#include "tools/qvdat/sumlist.h"
#include "tools/qvlint/lint_internal.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

constexpr const char* kSums = "SHA256SUMS";
// Largest list read: far more lines than a CD has files.
constexpr uintmax_t kMaxSums = 16u << 20;

bool readText(const fs::path& p, std::string* out) {
    FILE* f = std::fopen(p.c_str(), "rb");
    if (!f) return false;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

} // namespace

void lintSums(LintReport* r, const std::string& folder) {
    fs::path dir(folder);
    std::error_code ec;
    fs::path list = dir / kSums;
    if (!fs::is_regular_file(list, ec)) return;
    std::string text;
    if (fs::file_size(list, ec) > kMaxSums || !readText(list, &text)) {
        r->add(kSums, 0, "cannot be read (or is larger than 16 MB)");
        return;
    }
    std::vector<SumLine> lines;
    std::string why;
    if (sumlist_parse(text, &lines, &why) != 0) {
        r->add(kSums, std::atoi(why.c_str()), "not an integrity list: " + why);
        return;
    }
    const std::string stale = ": SHA256SUMS is stale; qvcd build writes it again";
    std::set<std::string> listed;
    std::map<std::string, std::vector<const SumLine*>> members; // archive -> its lines
    for (const SumLine& l : lines) {
        if (!l.member.empty()) {
            members[l.path].push_back(&l);
            continue;
        }
        listed.insert(l.path);
        std::string hex;
        fs::path p = dir / l.path;
        if (!fs::is_regular_file(p, ec))
            r->add(kSums, l.line, l.path + " is not on the CD" + stale);
        else if (!sumlist_file_sha256(p.string(), &hex))
            r->add(kSums, l.line, l.path + " cannot be read");
        else if (hex != l.hex)
            r->add(kSums, l.line, l.path + " has another digest on the CD" + stale);
    }
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::string rel = it->path().lexically_relative(dir).generic_string();
        if (it->is_regular_file(ec) && rel != kSums && !listed.count(rel))
            r->add(kSums, 0, rel + " is on the CD but not in the list" + stale);
    }
    for (const auto& [archive, want] : members) {
        int handle;
        std::string err;
        if (!listed.count(archive) ||
            archive_open((dir / archive).string(), archive, &handle, &err)) {
            r->add(kSums, want.front()->line,
                   "members of " + archive + " are listed, but it is not an archive of the CD" +
                       stale);
            continue;
        }
        std::map<std::string, std::string> have; // member path -> digest
        for (const ArchiveMember& m : archive_members(handle)) {
            std::string hex;
            have[m.path()] = archive_member_sha256(m, &hex) == 0 ? hex : "damaged";
        }
        db_exit();
        std::set<std::string> seen;
        for (const SumLine* l : want) {
            seen.insert(l->member);
            auto h = have.find(l->member);
            if (h == have.end())
                r->add(kSums, l->line, archive + " has no member " + l->member + stale);
            else if (h->second != l->hex)
                r->add(kSums, l->line,
                       archive + ":" + l->member + " has another digest in the archive" + stale);
        }
        for (const auto& [name, hex] : have)
            if (!seen.count(name))
                r->add(kSums, 0, archive + " holds " + name + ", which the list lacks" + stale);
    }
}
