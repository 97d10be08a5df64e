// The readers of a CD's source lists on their own: a written file list
// completed against the CD's files, the SHA-256 list read back as written,
// and FONTS.TXT / ART.TXT with their line numbers.
#include "tools/qvcd/layout.h"
#include "tools/qvdat/filelist.h"
#include "tools/qvdat/sumlist.h"

#include <gtest/gtest.h>

namespace {

std::vector<TreeEntry> cd_tree() {
    auto file = [](std::string dos, uint64_t size) {
        TreeEntry e;
        e.dos = dos;
        e.key = dos;
        e.size = size;
        return e;
    };
    auto dir = [](std::string dos) {
        TreeEntry e;
        e.dos = e.key = dos;
        e.dir = true;
        return e;
    };
    return {dir("DATA"),
            dir("DATA\\LEVELS"),
            file("GAME.EXE", 100),
            file("DATA\\GAME.CFG", 10),
            file("DATA\\LEVELS\\ONE.MAP", 5),
            file("DATA\\LEVELS\\TWO.MAP", 7)};
}

TEST(FileList, CompletesAWrittenList) {
    struct Case {
        const char* text;
        const char* want; // empty: refused
        const char* problem;
    } cases[] = {
        // s= counted anew and put on top; notes kept; CR LF read.
        {"; the game\r\ns=1\r\nf=GAME.EXE\r\n", "s=100\n; the game\nf=GAME.EXE\n", ""},
        // The missing d= lines, parents first; letter case as the CD has it.
        {"f=data\\levels\\one.map\n", "s=5\nd=DATA\nd=DATA\\LEVELS\nf=DATA\\LEVELS\\ONE.MAP\n", ""},
        // A folder stands for its tree; a file listed twice counts once.
        {"f=DATA\nf=DATA\\GAME.CFG\n",
         "s=22\nd=DATA\nd=DATA\\LEVELS\nf=DATA\\GAME.CFG\nf=DATA\\LEVELS\\ONE.MAP\n"
         "f=DATA\\LEVELS\\TWO.MAP\n",
         ""},
        // A d= for a folder the CD lacks (an empty save folder) is kept.
        {"d=SAVES\n", "s=0\nd=SAVES\n", ""},
        {"f=GAME.EXE\nf=..\\GAME.EXE\n", "",
         "2: ..\\GAME.EXE: \"..\", which would leave the folder"},
        {"F=GAME.EXE\n", "", "1: \"F=\": setup reads only lower-case markers"},
        {"f=DATA\\\\GAME.CFG\n", "", "1: DATA\\\\GAME.CFG: an empty name between backslashes"},
        {"f=GAME.EXE.OLD\n", "", "1: GAME.EXE.OLD: \"GAME.EXE.OLD\": not an 8.3 DOS name"},
        {"f=NONE.EXE\n", "", "1: NONE.EXE is not on the CD"},
    };
    std::vector<TreeEntry> tree = cd_tree();
    for (const Case& c : cases) {
        std::string out;
        uint64_t total = 0;
        std::vector<std::string> problems;
        int rc = filelist_complete(c.text, tree, &out, &total, &problems);
        if (*c.want) {
            EXPECT_EQ(rc, 0) << c.text;
            EXPECT_EQ(out, c.want) << c.text;
        } else {
            EXPECT_EQ(rc, -1) << c.text;
            ASSERT_EQ(problems.size(), 1u) << c.text;
            EXPECT_EQ(problems[0], c.problem);
        }
    }
    std::string longLine = "f=" + std::string(300, 'A');
    std::vector<std::string> problems;
    std::string out;
    uint64_t total;
    EXPECT_EQ(filelist_complete(longLine, tree, &out, &total, &problems), -1);
    EXPECT_NE(problems.at(0).find("longer than 259"), std::string::npos);
}

TEST(SumList, ReadsBackWhatItWritesAndNamesBadLines) {
    std::string a(64, 'a'), b(64, 'b');
    std::vector<SumLine> in = {{a, "DATA/ONE.MAP", "", 0}, {b, "install.dat", "FONTS\\F.AAF", 0}};
    std::string err;
    std::string text = sumlist_format(in, &err);
    std::vector<SumLine> out;
    ASSERT_EQ(sumlist_parse(text, &out, &err), 0) << err;
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].path, "DATA/ONE.MAP");
    EXPECT_EQ(out[1].path, "install.dat");
    EXPECT_EQ(out[1].member, "FONTS\\F.AAF");
    EXPECT_EQ(out[1].hex, b);
    // sha256sum's binary lines and capitals are read too.
    out.clear();
    EXPECT_EQ(sumlist_parse(std::string(64, 'A') + " *GAME.EXE\r\n", &out, &err), 0);
    EXPECT_EQ(out.at(0).hex, a);
    for (const char* bad : {"abc  GAME.EXE", "#= 0123  X.DAT:Y"}) {
        out.clear();
        EXPECT_EQ(sumlist_parse(bad, &out, &err), -1) << bad;
        EXPECT_EQ(err.rfind("1: ", 0), 0u) << err;
    }
    EXPECT_EQ(sumlist_parse("#= " + a + "  NOCOLON\n", &out, &err), -1);
    EXPECT_EQ(sumlist_format({{a, "A\nB", "", 0}}, &err), "");
}

TEST(Layout, FontAndArtListsReportEachLine) {
    std::vector<std::string> problems;
    auto fonts = layout_read_fonts(
        "# notes\nfont0.aaf  DejaVuSans.ttf 13\nFONT0.FON\tX.ttf\t11\nFONT1.TTF X.ttf 12\n"
        "FONT2.AAF X.ttf 0\nFONT0.AAF X.ttf 12\nFONT3.AAF sub/X.ttf 12\n",
        &problems);
    ASSERT_EQ(fonts.size(), 2u);
    EXPECT_EQ(fonts[0].out, "FONT0.AAF");
    EXPECT_EQ(fonts[0].kind, "aaf");
    EXPECT_EQ(fonts[0].size, 13);
    EXPECT_EQ(fonts[1].kind, "fon");
    EXPECT_EQ(problems,
              (std::vector<std::string>{"4: FONT1.TTF: the output must end in .AAF or .FON",
                                        "5: 0: the size is a number of pixels from 1 to 255",
                                        "6: FONT0.AAF is made twice",
                                        "7: sub/X.ttf: name a font file of the fonts folder"}));
    problems.clear();
    auto art = layout_read_art("BUTTON.png nearest\nBACK.png dither\nX.png blur\n", &problems);
    ASSERT_EQ(art.size(), 2u);
    EXPECT_TRUE(art[0].nearest);
    EXPECT_FALSE(art[1].nearest);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].rfind("3: ", 0), 0u);
}

} // namespace
