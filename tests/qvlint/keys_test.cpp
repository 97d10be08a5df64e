// The key tables qvlint checks CDs against (install/scriptkeys.h,
// autoplay/autorunkeys.h) name every key and text the programs read: the
// sources of the installer and the launcher are looked through for reads
// with a written-out name, and each name must be in its table.
#include "autoplay/autorunkeys.h"
#include "install/scriptkeys.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Every match of pattern in the .cpp files of a source folder: the groups,
// "" for a group that did not take part, and the file.
struct Use {
    std::string where;
    // g[0] is the whole match; from g[1] on, the groups are numbered as in the pattern.
    std::vector<std::string> g;
    // Runs parallel to g. It tells a group that matched nothing but took part from one that did
    // not, since both are "" in g.
    std::vector<bool> matched;
};
// Looks at the folder itself, not at folders below it. QV_SOURCE_DIR must be set, because the path
// is built straight from getenv's result.
std::vector<Use> uses(const char* folder, const std::regex& pattern) {
    std::vector<Use> out;
    fs::path dir = fs::path(std::getenv("QV_SOURCE_DIR")) / folder;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() != ".cpp") continue;
        std::string text = qvtest::readWhole(e.path());
        // The pattern runs over the whole text instead of line by line, so a \s* in it also spans
        // a call broken over two lines.
        for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
            Use u{e.path().filename().string(), {}, {}};
            for (size_t i = 0; i < it->size(); i++) {
                u.g.push_back((*it)[i].str());
                u.matched.push_back((*it)[i].matched);
            }
            out.push_back(u);
        }
    }
    return out;
}

bool inTypeKeys(const std::string& key) {
    for (const ScriptKey& k : kScriptTypeKeys)
        if (host_ieq(k.key, key)) return true;
    return false;
}

// Group 2 is a section name written out in the call, group 1 the same with its quotes, group 3 the
// key. When the section is passed as a variable, the other alternative matches and group 2 takes
// no part; the key is then looked up among the keys of an install type's section.
TEST(QvlintKeys, EveryScriptKeyTheInstallerReadsIsInTheTable) {
    const std::regex read(
        R"re(cfgGet(?:String|Value|CommaList)\(&settings,\s*("(\w[\w ]*)"|[\w.]+),\s*"(\w+)")re");
    int seen = 0;
    for (const Use& u : uses("install", read)) {
        seen++;
        std::string section = u.g[2], key = u.g[3];
        if (u.matched[2])
            EXPECT_NE(scriptKeyFind(section.c_str(), key.c_str()), nullptr)
                << u.where << " reads [" << section << "] " << key
                << ": add it to kScriptKeys in install/scriptkeys.h";
        else
            EXPECT_TRUE(inTypeKeys(key))
                << u.where << " reads " << key << " of a type's section: add it to kScriptTypeKeys";
    }
    // Without a lower bound the test would still pass if the pattern stopped matching, as the loop
    // would then check nothing.
    EXPECT_GT(seen, 3);
    // [^;]* keeps a match inside one statement; the two names are the last arguments before the
    // closing bracket.
    const std::regex shortcut(R"re(makeShortcut\([^;]*"(\w+)",\s*"(\w+)"\))re");
    for (const Use& u : uses("install", shortcut))
        for (int i = 1; i <= 2; i++)
            EXPECT_NE(scriptKeyFind("Shortcuts", u.g[size_t(i)].c_str()), nullptr)
                << u.where << " makes a shortcut from [Shortcuts] " << u.g[size_t(i)];
}

TEST(QvlintKeys, EveryTextTheInstallerShowsIsInTheTable) {
    const std::regex text(R"re((?:getString|showStringBox)\("(\w+)")re");
    int seen = 0;
    for (const Use& u : uses("install", text)) {
        seen++;
        EXPECT_NE(scriptStringFind(u.g[1].c_str()), nullptr)
            << u.where << " shows [Strings] " << u.g[1]
            << ": add it to kScriptStrings in install/scriptkeys.h";
    }
    EXPECT_GT(seen, 3);
}

TEST(QvlintKeys, EveryKeyAndTextTheLauncherReadsIsInTheTable) {
    const std::regex read(R"re(get_key\(dlg,\s*"(\w+)",\s*"(\w+)")re");
    int seen = 0;
    for (const Use& u : uses("autoplay", read)) {
        seen++;
        std::string section = u.g[1], key = u.g[2];
        if (section == "Strings")
            EXPECT_NE(autorunStringFind(key.c_str()), nullptr) << u.where << " shows " << key;
        else
            EXPECT_NE(autorunKeyFind(section.c_str(), key.c_str()), nullptr)
                << u.where << " reads [" << section << "] " << key
                << ": add it to kAutorunKeys in autoplay/autorunkeys.h";
    }
    EXPECT_GT(seen, 3);
    // Three forms of use share this pattern: group 1 belongs to the first, groups 2 and 3 to
    // string_box, group 4 to an assignment to key. One match fills the groups of one form, so the
    // loop asks matched before it looks a name up.
    const std::regex text(
        R"re((?:AutorunString\(dlg,\s*"(\w+)")|(?:string_box\(dlg,\s*"(\w+)",\s*"(\w+)")|(?:\bkey = "(\w+)";))re");
    seen = 0;
    for (const Use& u : uses("autoplay", text))
        for (int i = 1; i <= 4; i++)
            if (u.matched[size_t(i)]) {
                // Counts names, not matches: one string_box call adds two.
                seen++;
                EXPECT_NE(autorunStringFind(u.g[size_t(i)].c_str()), nullptr)
                    << u.where << " shows [Strings] " << u.g[size_t(i)]
                    << ": add it to kAutorunStrings in autoplay/autorunkeys.h";
            }
    EXPECT_GT(seen, 10);
}

} // namespace
