// filelist: .LST files written from a folder, and lists written by hand
// completed and counted.
#include "tools/qvdat/filelist.h"

#include "tools/qvdat/pack.h"
#include "tools/qvdat/textlines.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxLine = 259; // what setup reads of a list line

// Keeps empty parts: "A\\B" gives "A", "" and "B", and a trailing backslash gives an empty last
// part. filelist_check_path relies on this to find them.
std::vector<std::string> split_dos(const std::string& dos) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t cut = dos.find('\\', start);
        parts.push_back(
            dos.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
        if (cut == std::string::npos) return parts;
        start = cut + 1;
    }
}

// Parents before children: compare component by component.
bool tree_order(const TreeEntry& a, const TreeEntry& b) {
    // Comparing whole strings would put "DATA-1" between "DATA" and "DATA\X", since "-" sorts
    // before the backslash. By components, "DATA\X" follows "DATA" directly.
    return split_dos(a.key) < split_dos(b.key);
}

// Works on whole components, so "/cd2" doesn't count as inside "/cd"; root itself does. Both paths
// must be canonical, as ".." and links aren't resolved here.
bool inside(const fs::path& p, const fs::path& root) {
    auto r = root.begin(), q = p.begin();
    for (; r != root.end(); ++r, ++q)
        if (q == p.end() || *q != *r) return false;
    return true;
}

} // namespace

// The drive and root tests come before the split so that they get their own reasons; "\DATA" would
// otherwise be reported as an empty name.
std::string filelist_check_path(const std::string& dos) {
    if (dos.empty()) return "no path";
    if (dos.size() >= 2 && dos[1] == ':') return "a drive letter (paths are relative to the CD)";
    if (dos[0] == '\\') return "a path from the root (paths are relative to the CD)";
    for (const std::string& c : split_dos(dos)) {
        if (c.empty()) return "an empty name between backslashes";
        if (c == "." || c == "..") return "\"" + c + "\", which would leave the folder";
        std::string why = pack_check_name(c, false, false);
        if (!why.empty()) return "\"" + c + "\": " + why;
    }
    return "";
}

std::vector<TreeEntry> filelist_scan(const fs::path& root, std::vector<std::string>* problems,
                                     const std::vector<std::string>& long_names) {
    std::vector<TreeEntry> tree;
    std::error_code ec;
    // The resolved root serves only to judge where links lead. The walk uses root as given, so
    // problems show the path the caller knows.
    fs::path real_root = fs::canonical(root, ec);
    if (ec) {
        problems->push_back(root.string() + ": " + ec.message());
        return tree;
    }
    std::map<std::string, std::string> seen; // key -> host path
    std::vector<fs::path> skipped;           // folders left out: nothing below them is read
    auto it = fs::recursive_directory_iterator(root, ec);
    // increment(ec) reports a failure through ec instead of throwing. It ends the loop, and the
    // test after it adds the problem; entries found so far are still returned.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path& p = it->path();
        fs::path rel = p.lexically_relative(root);
        std::string why;
        // symlink_status looks at the link itself, while the tests below follow it. A link whose
        // target doesn't exist makes canonical fail and is refused here too.
        if (fs::is_symlink(it->symlink_status(ec))) {
            fs::path target = fs::canonical(p, ec);
            if (ec || !inside(target, real_root)) why = "a link that leads out of " + root.string();
        }
        bool dir = fs::is_directory(p, ec);
        if (why.empty() && !dir && !fs::is_regular_file(p, ec)) why = "not a file or folder";
        std::string dos;
        for (const fs::path& c : rel) {
            if (!why.empty()) break;
            // True only for a file whose relative path is a single component, so a long name is
            // accepted at the top but not in a subfolder.
            bool known = !dir && rel.begin()->string() == c.string() &&
                         std::next(rel.begin()) == rel.end() &&
                         std::find(long_names.begin(), long_names.end(), text_upper(c.string())) !=
                             long_names.end();
            why = pack_check_name(c.string(), known, dir);
            dos += (dos.empty() ? "" : "\\") + c.string();
        }
        if (!why.empty()) {
            problems->push_back(p.string() + ": " + why);
            // A refused folder is not entered, which gives one problem instead of more for what
            // lies below it.
            if (dir) it.disable_recursion_pending();
            continue;
        }
        TreeEntry e;
        e.dos = dos;
        e.key = text_upper(dos);
        e.dir = dir;
        e.size = dir ? 0 : fs::file_size(p, ec);
        // emplace leaves an existing entry alone, so at->second is the path met first, and the
        // later one is left out.
        auto [at, fresh] = seen.emplace(e.key, p.string());
        if (!fresh) {
            problems->push_back(p.string() + ": differs from " + at->second +
                                " only in letter case (DOS names ignore case)");
            if (dir) it.disable_recursion_pending();
            continue;
        }
        tree.push_back(e);
    }
    if (ec) problems->push_back(root.string() + ": " + ec.message());
    // Directory iteration has no defined order; sorting makes the list repeatable and puts parents
    // first.
    std::sort(tree.begin(), tree.end(), tree_order);
    return tree;
}

// Folders and files are gathered apart so that the d= lines precede the f= lines. Files of 100 and
// 50 bytes in DATA give s=150, d=DATA and then the two f= lines.
std::string filelist_write(const std::vector<TreeEntry>& tree, uint64_t* total) {
    std::string dirs, files;
    *total = 0;
    for (const TreeEntry& e : tree) {
        if (e.dir) {
            dirs += "d=" + e.dos + "\n";
        } else {
            files += "f=" + e.dos + "\n";
            *total += e.size;
        }
    }
    return "s=" + std::to_string(*total) + "\n" + dirs + files;
}

// Goes on after a bad line, so one run reports the problems of the whole list. by_key points into
// tree, which must not change meanwhile.
int filelist_complete(const std::string& text, const std::vector<TreeEntry>& tree, std::string* out,
                      uint64_t* total, std::vector<std::string>* problems) {
    std::map<std::string, const TreeEntry*> by_key;
    for (const TreeEntry& e : tree) by_key[e.key] = &e;
    std::set<std::string> made, copied; // folders with a d= line, files with an f= line
    std::string body;
    *total = 0;
    // The caller's vector may already hold problems; only those added from here on make the call
    // fail.
    size_t before = problems->size();
    auto add_dir = [&](const std::string& dos) {
        if (made.insert(text_upper(dos)).second) body += "d=" + dos + "\n";
    };
    // Every folder a file lies in needs its d= line first (parents first).
    auto add_parents = [&](const std::string& dos) {
        // For "DATA\LEVELS\L1.MAP" this adds "DATA" and then "DATA\LEVELS"; the last component is
        // never added.
        for (size_t cut = dos.find('\\'); cut != std::string::npos; cut = dos.find('\\', cut + 1))
            add_dir(dos.substr(0, cut));
    };
    auto add_file = [&](const TreeEntry& e) {
        // Returning before the size is added keeps a file named directly and again through its
        // folder from counting twice.
        if (!copied.insert(e.key).second) return;
        add_parents(e.dos);
        body += "f=" + e.dos + "\n";
        *total += e.size;
    };
    TextLines lines{text};
    std::string line;
    while (lines.next(&line)) {
        const int number = lines.number;
        std::string where = std::to_string(number) + ": ";
        if (line.size() > kMaxLine) {
            problems->push_back(where + "longer than " + std::to_string(kMaxLine) +
                                " characters (setup reads no more of a line)");
            continue;
        }
        std::string mark = line.substr(0, 2);
        if (mark == "s=") continue; // counted anew
        if (mark != "d=" && mark != "f=") {
            // Refused rather than kept as a note, because setup would pass over the line and its
            // file or folder would be missing without a word.
            if (text_upper(mark) == "D=" || text_upper(mark) == "F=" || text_upper(mark) == "S=")
                problems->push_back(where + "\"" + mark +
                                    "\": setup reads only lower-case markers");
            else
                body += line + "\n"; // a note
            continue;
        }
        std::string path = line.substr(2);
        std::string why = filelist_check_path(path);
        if (!why.empty()) {
            problems->push_back(where + path + ": " + why);
            continue;
        }
        if (mark == "d=") {
            // The folder need not exist on the CD, so a list can ask for an empty one at the
            // destination.
            add_parents(path);
            add_dir(path);
            continue;
        }
        auto found = by_key.find(text_upper(path));
        if (found == by_key.end()) {
            problems->push_back(where + path + " is not on the CD");
            continue;
        }
        // From here the entry's own spelling is written, as on disk, not the one typed in the
        // list.
        const TreeEntry& e = *found->second;
        if (!e.dir) {
            add_file(e);
            continue;
        }
        // A folder: its tree, folders first.
        std::string prefix = e.key + "\\";
        add_parents(e.dos);
        add_dir(e.dos);
        // The prefix ends in a backslash, so "DATA" takes in "DATA\X" but not "DATA2\X". rfind
        // from position 0 tests only the start of the key.
        for (const TreeEntry& t : tree)
            if (t.dir && t.key.rfind(prefix, 0) == 0) add_dir(t.dos);
        for (const TreeEntry& t : tree)
            if (!t.dir && t.key.rfind(prefix, 0) == 0) add_file(t);
    }
    // On failure *out is left untouched, while *total already holds the bytes of the files
    // accepted.
    if (problems->size() != before) return -1;
    *out = "s=" + std::to_string(*total) + "\n" + body;
    return 0;
}
