// tree_snapshot: what a folder holds, to show that a run left a machine root
// (or any folder) as it was, and what it changed when it did not.
#pragma once

#include "tests/support/files.h"

#include <filesystem>
#include <map>
#include <string>

namespace qvtest {

// Every entry below a folder: relative path -> content ("<dir>" for folders,
// "<link TARGET>" for symbolic links, which are not followed).
using Snapshot = std::map<std::string, std::string>;

// The snapshot of top; empty when top does not exist.
inline Snapshot snapshotTree(const std::filesystem::path& top) {
    namespace fs = std::filesystem;
    Snapshot s;
    if (!fs::exists(top)) return s;
    for (auto& e : fs::recursive_directory_iterator(top)) {
        std::string rel = e.path().lexically_relative(top).string();
        if (e.is_symlink())
            s[rel] = "<link " + fs::read_symlink(e.path()).string() + ">";
        else if (e.is_directory())
            s[rel] = "<dir>";
        else
            s[rel] = readWhole(e.path());
    }
    return s;
}

// "gone: PATH", "changed: PATH" and "new: PATH" lines from a to b; "" when
// they are the same.
inline std::string snapshotDiff(const Snapshot& a, const Snapshot& b) {
    std::string out;
    for (auto& [k, v] : a)
        if (!b.count(k))
            out += "gone: " + k + "\n";
        else if (b.at(k) != v)
            out += "changed: " + k + "\n";
    for (auto& [k, v] : b)
        if (!a.count(k)) out += "new: " + k + "\n";
    return out;
}

} // namespace qvtest
