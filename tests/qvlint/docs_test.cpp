// docs/authoring.md against the key tables (install/scriptkeys.h,
// autoplay/autorunkeys.h): every key has its row under its section's heading
// with the default the programs store, every [Strings] text has its row, and
// every row names a key the programs read. A key or text added to a table
// without a line in the publisher's reference fails here.
//
// The layout of authoring.md this relies on: a chapter per file, headed
// "## The install script: INSTALL.INI" and "## The launcher's settings:
// AUTORUN.INI"; in each, a "### [Section]" heading per section (the install
// types' keys under "### Install type sections") with a table whose rows
// start "| `Key` | default |"; the default is the value in backticks, "empty"
// or "none".
#include "autoplay/autorunkeys.h"
#include "install/scriptkeys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kInstallChapter = "The install script: INSTALL.INI";
constexpr const char* kAutorunChapter = "The launcher's settings: AUTORUN.INI";
constexpr const char* kTypeSection = "Install type sections";

// One "| `Key` | cell |" row: the key and its second cell, trimmed.
struct Row {
    std::string key, second;
};

// authoring.md as chapters (## headings) of subsections (### headings) of rows.
using Subsections = std::map<std::string, std::vector<Row>>;
using Sections = std::map<std::string, Subsections>;

std::string trim(std::string s) {
    size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

Sections readDoc() {
    fs::path p = fs::path(std::getenv("QV_SOURCE_DIR")) / "docs" / "authoring.md";
    std::ifstream in(p);
    EXPECT_TRUE(in) << p << " cannot be read";
    Sections chapters;
    std::string chapter, sub, line;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) {
            chapter = line.substr(3), sub.clear();
        } else if (line.rfind("### ", 0) == 0) {
            sub = line.substr(4);
        } else if (line.rfind("| `", 0) == 0 && !sub.empty()) {
            size_t close = line.find('`', 3);
            size_t bar = line.find('|', close);
            size_t next = bar == std::string::npos ? bar : line.find('|', bar + 1);
            if (close == std::string::npos || next == std::string::npos) continue;
            chapters[chapter][sub].push_back(
                {line.substr(3, close - 3), trim(line.substr(bar + 1, next - bar - 1))});
        }
    }
    return chapters;
}

const Row* findRow(const Sections& chapters, const std::string& chapter, const std::string& sub,
                   const std::string& key) {
    auto p = chapters.find(chapter);
    if (p == chapters.end()) return nullptr;
    auto s = p->second.find(sub);
    if (s == p->second.end()) return nullptr;
    for (const Row& r : s->second)
        if (host_ieq(r.key, key)) return &r;
    return nullptr;
}

std::string heading(const char* section) {
    return std::string("[") + section + "]";
}

// How authoring.md writes a default.
std::string shown(bool stored, bool number, const char* text, int value) {
    if (number) return "`" + std::to_string(value) + "`";
    if (!stored) return "none";
    if (!text || !*text) return "empty";
    return std::string("`") + text + "`";
}

TEST(AuthoringDoc, EveryInstallScriptKeyHasItsRowAndDefault) {
    Sections doc = readDoc();
    ASSERT_TRUE(doc.count(kInstallChapter)) << "no chapter \"## " << kInstallChapter << "\"";
    for (const ScriptKey& k : kScriptKeys) {
        const Row* r = findRow(doc, kInstallChapter, heading(k.section), k.key);
        EXPECT_NE(r, nullptr) << "[" << k.section << "] " << k.key << " has no row under ### ["
                              << k.section << "]";
        if (!r) continue;
        bool number = k.kind == SV_NUMBER || k.kind == SV_FONT;
        EXPECT_EQ(r->second, shown(k.flags & SK_DEFAULT, number, k.text, k.number))
            << "[" << k.section << "] " << k.key << ": the default in authoring.md";
    }
    for (const ScriptKey& k : kScriptTypeKeys) {
        const Row* r = findRow(doc, kInstallChapter, kTypeSection, k.key);
        EXPECT_NE(r, nullptr) << k.key << " has no row under ### " << kTypeSection;
        if (!r) continue;
        EXPECT_EQ(r->second, "none") << k.key;
    }
    for (const ScriptString& s : kScriptStrings)
        EXPECT_NE(findRow(doc, kInstallChapter, "[Strings]", s.key), nullptr)
            << "[Strings] " << s.key << " of the install script has no row";
}

TEST(AuthoringDoc, EveryLauncherKeyHasItsRowAndDefault) {
    Sections doc = readDoc();
    ASSERT_TRUE(doc.count(kAutorunChapter)) << "no chapter \"## " << kAutorunChapter << "\"";
    for (const AutorunKey& k : kAutorunKeys) {
        const Row* r = findRow(doc, kAutorunChapter, heading(k.section), k.key);
        EXPECT_NE(r, nullptr) << "[" << k.section << "] " << k.key << " has no row under ### ["
                              << k.section << "]";
        if (!r) continue;
        EXPECT_EQ(r->second, shown(k.flags & AK_DEFAULT, false, k.text, 0))
            << "[" << k.section << "] " << k.key << ": the default in authoring.md";
    }
    for (const AutorunText& s : kAutorunStrings)
        EXPECT_NE(findRow(doc, kAutorunChapter, "[Strings]", s.key), nullptr)
            << "[Strings] " << s.key << " of AUTORUN.INI has no row";
}

// A row for a key the programs do not read would send a publisher after a
// setting that does nothing.
TEST(AuthoringDoc, EveryDocumentedKeyIsReadByItsProgram) {
    Sections doc = readDoc();
    for (const auto& [sub, list] : doc[kInstallChapter])
        for (const Row& r : list) {
            bool known = false;
            if (sub == "[Strings]") {
                known = scriptStringFind(r.key.c_str()) != nullptr;
            } else if (sub == kTypeSection) {
                for (const ScriptKey& k : kScriptTypeKeys) known = known || host_ieq(k.key, r.key);
            } else if (sub.size() > 2 && sub.front() == '[' && sub.back() == ']') {
                known =
                    scriptKeyFind(sub.substr(1, sub.size() - 2).c_str(), r.key.c_str()) != nullptr;
            } else {
                continue;
            }
            EXPECT_TRUE(known) << "authoring.md lists " << r.key << " under " << sub
                               << " of INSTALL.INI, which setup does not read";
        }
    for (const auto& [sub, list] : doc[kAutorunChapter])
        for (const Row& r : list) {
            bool known = false;
            if (sub == "[Strings]")
                known = autorunStringFind(r.key.c_str()) != nullptr;
            else if (sub.size() > 2 && sub.front() == '[' && sub.back() == ']')
                known =
                    autorunKeyFind(sub.substr(1, sub.size() - 2).c_str(), r.key.c_str()) != nullptr;
            else
                continue;
            EXPECT_TRUE(known) << "authoring.md lists " << r.key << " under " << sub
                               << " of AUTORUN.INI, which the launcher does not read";
        }
}

} // namespace
