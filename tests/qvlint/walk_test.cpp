// The line walk qvlint reads INI files and file lists with: the pieces the
// archive stream hands over, the line each key stands on, and what it says
// about what the reader does silently; and the nearest known name.
#include "tools/qvlint/names.h"
#include "tools/qvlint/textfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

TEST(QvlintWalk, PiecesAreWhatTheStreamHandsOver) {
    // CR LF is one line end; a CR alone is a character; a line longer than
    // the buffer comes in pieces, and a piece that fills the buffer just
    // before the line feed leaves the line feed as a piece of its own.
    std::string text = "a\r\nb\rc\n" + std::string(7, 'x') + "\n" + std::string(4, 'y') + "\nz";
    std::vector<TextPiece> p = lintSplitPieces(bytes(text), 5);
    std::vector<std::string> texts;
    std::vector<int> lines;
    for (const TextPiece& t : p) texts.push_back(t.text), lines.push_back(t.line);
    EXPECT_EQ(texts,
              (std::vector<std::string>{"a\n", "b\rc\n", "xxxx", "xxx\n", "yyyy", "\n", "z"}));
    EXPECT_EQ(lines, (std::vector<int>{1, 2, 3, 3, 4, 4, 5}));
    EXPECT_TRUE(p[2].first);
    EXPECT_FALSE(p[3].first);
    EXPECT_EQ(lintLineLength(p, 3), 7u);
    EXPECT_EQ(lintLineLength(p, 4), 4u);
}

TEST(QvlintWalk, KeysStandOnTheirLines) {
    std::string text = "; comment\r\n"
                       "[Install]\r\n"
                       "Title = Demo ; note\r\n"
                       "\r\n"
                       "Background=" +
                       std::string(300, 'b') +
                       "\r\n"
                       "[Strings]\r\n"
                       "A=1\r\n"
                       "A=2\n";
    LintReport r;
    IniModel m = lintWalkIni(bytes(text), "F", &r);
    ASSERT_NE(m.find("install", "TITLE"), nullptr);
    EXPECT_EQ(m.find("install", "TITLE")->value, "Demo");
    EXPECT_EQ(m.lineOf("Install", "Title"), 3);
    EXPECT_EQ(m.lineOf("Install", "Background"), 5);
    EXPECT_EQ(m.find("Install", "Background")->value.size(), 255u - 11u);
    EXPECT_EQ(m.sectionLine("Strings"), 6);
    EXPECT_EQ(m.lineOf("Strings", "A"), 8);
    EXPECT_EQ(m.find("Strings", "A")->value, "2");
    EXPECT_EQ(m.lineOf("Strings", "B"), 6); // not given: its section's header
    EXPECT_EQ(m.lineOf("Nowhere", "B"), 0);
    ASSERT_EQ(r.problems.size(), 2u);
    EXPECT_EQ(r.problems[0].line, 5);
    EXPECT_EQ(r.problems[0].text,
              "the line is 311 characters long; the reader takes 255 at a time, so "
              "\"Background\" keeps only the first 244 characters of its value and the rest is "
              "read as a line of its own");
    EXPECT_EQ(r.problems[1].line, 8);
    EXPECT_EQ(r.problems[1].text, "\"A\" in [Strings] is given again; the value of line 7 is lost");
}

TEST(QvlintWalk, NulAndControlBytesKeepTheLinesCounted) {
    std::string text = std::string("[S]\na=1\0hidden\nb=\x07 2\nc=3\n", 25);
    LintReport r;
    IniModel m = lintWalkIni(bytes(text), "F", &r);
    EXPECT_EQ(m.find("S", "a")->value, "1");
    EXPECT_EQ(m.lineOf("S", "b"), 3);
    EXPECT_EQ(m.lineOf("S", "c"), 4);
    ASSERT_EQ(r.problems.size(), 2u);
    EXPECT_EQ(r.problems[0].line, 2);
    EXPECT_EQ(r.problems[1].line, 3);
    EXPECT_EQ(r.problems[1].text, "control character 0x07 in the text");
}

TEST(QvlintWalk, EncodingIsJudgedLineByLine) {
    // UTF-8, Windows-1252 and ASCII lines are text; 0x9D outside UTF-8 is not.
    std::string text = "a=caf\xc3\xa9\nb=caf\xe9\nc=\x9d\nd=\xe2\x80\x9c\x9d\n";
    LintReport r;
    lintCheckEncoding(bytes(text), "F", &r);
    ASSERT_EQ(r.problems.size(), 2u);
    EXPECT_EQ(r.problems[0].line, 3);
    EXPECT_EQ(r.problems[1].line, 4);
    EXPECT_TRUE(lintIsUtf8Text("caf\xc3\xa9"));
    EXPECT_FALSE(lintIsUtf8Text("cafe"));
    EXPECT_FALSE(lintIsUtf8Text("caf\xe9"));
}

TEST(QvlintNames, NearestKnownName) {
    std::vector<std::string> known = {"ProgressEmpty", "ProgressFull", "Background"};
    EXPECT_EQ(lintNearest("ProgressFul", known), "ProgressFull");
    EXPECT_EQ(lintNearest("progressempty", known), ""); // the same name: nothing to suggest
    EXPECT_EQ(lintNearest("Backgrund", known), "Background");
    EXPECT_EQ(lintNearest("Colour", known), "");
    EXPECT_EQ(lintDidYouMean("Ful", {"Full", "Typical"}, "[", "]"), "; did you mean [Full]?");
    EXPECT_EQ(lintDidYouMean("X", {"Full"}), "");
}

TEST(QvlintSilences, ReadWithTheirReasonAndAppliedToOneFinding) {
    struct Case {
        const char* line;
        bool taken;
    } cases[] = {
        {"install.dat/INSTALL.INI \"[Shortcuts] ReadmeFile\" Minimal leaves the readme out", true},
        {"  # a comment", false},
        {"", false},
        {"install.dat/INSTALL.INI \"ReadmeFile\"", false},        // no reason
        {"install.dat/INSTALL.INI ReadmeFile the reason", false}, // no quotes
        {"\"ReadmeFile\" the reason", false},                     // no file
        {"a file \"piece\" reason", false},                       // a file with a blank
        {"F \"\" reason", false},                                 // an empty piece
        {"F \"open reason", false},                               // no closing quote
    };
    for (const Case& c : cases) {
        std::vector<LintSilence> got;
        std::vector<std::string> problems;
        lintReadSilences(std::string(c.line) + "\r\n", &got, &problems);
        EXPECT_EQ(got.size(), c.taken ? 1u : 0u) << c.line;
        bool blank = std::string(c.line).find_first_not_of(" ") == std::string::npos ||
                     std::string(c.line).find('#') != std::string::npos;
        EXPECT_EQ(problems.size(), c.taken || blank ? 0u : 1u) << c.line;
        for (const std::string& p : problems) EXPECT_EQ(p.rfind("1: ", 0), 0u) << p;
    }

    LintReport r;
    r.silenceFile = "LINT.TXT";
    lintReadSilences("install.dat/install.ini \"ReadmeFile\" on purpose\n"
                     "AUTORUN.DAT/AUTORUN.INI \"nothing like it\" stale\n",
                     &r.silences, nullptr);
    r.add("install.dat/INSTALL.INI", 3, "[Shortcuts] ReadmeFile \"X\" is not installed");
    r.warn("install.dat/INSTALL.INI", 4, "[Shortcuts] Readme ...");
    r.applySilences();
    r.sort();
    ASSERT_EQ(r.problems.size(), 2u);
    EXPECT_EQ(r.silenced, 1);
    EXPECT_EQ(r.errors(), 0);
    EXPECT_EQ(r.text(), "install.dat/INSTALL.INI:4: warning: [Shortcuts] Readme ...\n"
                        "LINT.TXT:2: warning: the silence of \"nothing like it\" in "
                        "AUTORUN.DAT/AUTORUN.INI matches no finding: remove it\n");
    EXPECT_EQ(r.summary(), "no problems and 2 warnings found, 1 silenced");
}

} // namespace
