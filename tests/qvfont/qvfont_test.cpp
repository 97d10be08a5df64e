// qvfont's command line and exit codes, and the fonts it makes from DejaVu:
// loaded by the text module and the AAF font manager, they measure and draw
// as their glyph tables say.
#include "install/fontmgr.h"
#include "lib/color/color.h"
#include "lib/pyx/text.h"
#include "tests/color/color_fixture.h"
#include "tests/pyx/patch_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct QvFont : ::testing::Test {
    texttest::PatchDir patch;
    // Runs qvfont in the scratch folder; output in out.txt and err.txt.
    int run(const std::string& args) {
        int rc =
            std::system((std::string(QVFONT_PATH) + " " + args + " >out.txt 2>err.txt").c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    std::string out() { return read_file(patch.dir / "out.txt"); }
    std::string err() { return read_file(patch.dir / "err.txt"); }
    std::string dejavu(const char* face) {
        std::string dir = QV_DEJAVU_DIR;
        std::string path = dir + "/" + face;
        return !dir.empty() && std::filesystem::exists(path) ? path : "";
    }
};

TEST_F(QvFont, CommandLine) {
    EXPECT_EQ(run("--help"), 0);
    EXPECT_NE(out().find("usage: qvfont fon"), std::string::npos);
    EXPECT_EQ(run("--version"), 0);
    EXPECT_EQ(out().rfind("qvfont ", 0), 0u);
    struct Case {
        const char* args;
        int status;
    } usage[] = {
        {"", 2},
        {"frobnicate", 2},
        {"fon x.ttf", 2},
        {"fon -o a.fon", 2},
        {"fon x.ttf -o a.fon -s 0", 2},
        {"aaf x.ttf -o a.aaf --leading", 2},
        {"fon x.ttf -o a.fon --leading 3", 2},
        {"show", 2},
        {"show a b", 2},
    };
    for (const Case& c : usage) {
        EXPECT_EQ(run(c.args), c.status) << c.args;
        EXPECT_EQ(err().rfind("qvfont: ", 0), 0u) << c.args;
    }
    // Failures name the program and the file.
    patch.write("junk.ttf", "not a font at all");
    patch.write("junk.fon", std::string(40, '\x7f'));
    for (const char* args : {"fon junk.ttf -o a.fon", "aaf missing.ttf -o a.aaf", "show junk.fon",
                             "show missing.fon"}) {
        EXPECT_EQ(run(args), 1) << args;
        std::string file = std::string(args).substr(4, std::string(args).find(' ', 4) - 4);
        EXPECT_EQ(err().rfind("qvfont: " + file, 0), 0u) << args << ": " << err();
    }
    EXPECT_FALSE(std::filesystem::exists(patch.dir / "a.fon"));
}

int32_t le32(const std::string& s, size_t at) {
    return int32_t(uint32_t((unsigned char)s[at]) | uint32_t((unsigned char)s[at + 1]) << 8 |
                   uint32_t((unsigned char)s[at + 2]) << 16 |
                   uint32_t((unsigned char)s[at + 3]) << 24);
}
uint32_t be32(const std::string& s, size_t at) {
    return uint32_t((unsigned char)s[at]) << 24 | uint32_t((unsigned char)s[at + 1]) << 16 |
           uint32_t((unsigned char)s[at + 2]) << 8 | uint32_t((unsigned char)s[at + 3]);
}
int be16(const std::string& s, size_t at) {
    return int16_t(uint16_t((unsigned char)s[at] << 8 | (unsigned char)s[at + 1]));
}

// Columns [first, last] that differ from fill in a w x h buffer, or -1s.
std::pair<int, int> ink_span(const std::vector<unsigned char>& buf, int w, int h, int pitch,
                             unsigned char fill) {
    int first = -1, last = -1;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (buf[size_t(y * pitch + x)] != fill) {
                if (first < 0 || x < first) first = x;
                if (x > last) last = x;
            }
    return {first, last};
}

TEST_F(QvFont, BitmapFontMeasuresAndDrawsAsItsTableSays) {
    std::string ttf = dejavu("DejaVuSans.ttf");
    if (ttf.empty()) GTEST_SKIP() << "DejaVuSans.ttf not found (install fonts-dejavu-core)";
    ASSERT_EQ(run("fon " + ttf + " -s 11 --spacing 1 -o font0.fon"), 0) << err();
    const std::string file = read_file(patch.dir / "font0.fon");
    ASSERT_EQ(le32(file, 0), 256);
    ASSERT_EQ(PYX_text_init(), 0);
    EXPECT_EQ(text_height(), le32(file, 4));
    EXPECT_EQ(text_spacing(), 1);
    for (int c = 0; c < 256; c++) EXPECT_EQ(text_char_width(c), le32(file, 20 + 8 * c)) << c;
    EXPECT_GT(text_char_width('W'), text_char_width('i'));
    EXPECT_EQ(text_char_width(1), 0);    // control codes are blank
    EXPECT_GT(text_char_width(0xE9), 0); // 'é' in the code page

    const char* hello = "Hello, World";
    int w = text_width(hello), h = text_height();
    int sum = 0;
    for (const char* p = hello; *p; p++) sum += le32(file, 20 + 8 * size_t(*p)) + 1;
    EXPECT_EQ(w, sum);
    int pitch = w + 16;
    std::vector<unsigned char> buf(size_t(pitch) * size_t(h + 2), 0);
    text_to_buf(buf.data(), hello, w, pitch, 9);
    auto [first, last] = ink_span(buf, pitch, h + 2, pitch, 0);
    EXPECT_GE(first, 0);
    EXPECT_LT(last, w);

    // "show" prints the same table.
    ASSERT_EQ(run("show font0.fon"), 0) << err();
    EXPECT_NE(out().find("256 glyphs, height " + std::to_string(h) + ", spacing 1"),
              std::string::npos)
        << out();
    char a_line[64];
    std::snprintf(a_line, sizeof a_line, "\n  65  'A'   %5d  %6d\n", text_char_width('A'),
                  le32(file, 20 + 8 * 65 + 4));
    EXPECT_NE(out().find(a_line), std::string::npos) << a_line;
    PYX_text_exit();
}

TEST_F(QvFont, AafFontMeasuresAndBlendsAsItsTableSays) {
    std::string ttf = dejavu("DejaVuSans.ttf");
    if (ttf.empty()) GTEST_SKIP() << "DejaVuSans.ttf not found (install fonts-dejavu-core)";
    ASSERT_EQ(run("aaf " + ttf + " -s 13 --leading 2 -o font0.aaf"), 0) << err();
    const std::string file = read_file(patch.dir / "font0.aaf");
    ASSERT_EQ(file.substr(0, 4), "AAFF");
    // Coverage levels only, 0 to 7, up to the metrics block that glyph 0
    // points at (nibbles, 0 to 15).
    size_t metrics = 2060 + size_t(be32(file, 12 + 4));
    ASSERT_EQ(file.size(), metrics + size_t(FM_METRICS_SIZE));
    for (size_t i = 2060; i < metrics; i++) ASSERT_LE((unsigned char)file[i], 7) << i;
    for (size_t i = metrics; i < file.size(); i++) ASSERT_LE((unsigned char)file[i], 15) << i;

    std::vector<unsigned char> pal = colortest::ramp_palette();
    ASSERT_EQ(colorBuildColorTable(pal.data(), nullptr), 0);
    ASSERT_EQ(FMInit(), 0);
    int cell = be16(file, 4);
    EXPECT_EQ(FMtext_height(), cell + 2);
    EXPECT_EQ(FMtext_space_width(), be16(file, 8));
    EXPECT_GT(FMtext_space_width(), 0);
    // The pen moves by each glyph's advance from the metrics block; the ink
    // is the glyph's own width, placed at its bearing.
    const AafFont* font = FMFontInfo(0);
    ASSERT_TRUE(font && font->metrics);
    for (int c = 0; c < 256; c++) {
        if (c == ' ') continue; // drawn at the space width
        EXPECT_EQ(FMtext_char_width(c), font->advance[c]) << c;
        EXPECT_EQ(font->glyphs[c].width, be16(file, 12 + 8 * size_t(c))) << c;
    }
    EXPECT_LT(font->bearing['j'], 0); // the tail of the j starts left of the pen
    {
        // Its ink left of the text's start, or past its end, is left out: a
        // buffer exactly as large as the text is never written outside.
        int jw = FMtext_width("jfj");
        std::vector<unsigned char> tight(size_t(jw) * size_t(cell), 2);
        FMtext_to_buf(tight.data(), "jfj", jw, jw, 31);
        EXPECT_NE(tight, std::vector<unsigned char>(tight.size(), 2));
    }
    EXPECT_GT(font->glyphs[0x18].height, 0); // the scroll buttons' arrows
    // Glyphs keep their rows down to the cell's bottom line: 'x' fewer than 'h'.
    auto rows = [&](char c) { return be16(file, 12 + 8 * size_t((unsigned char)c) + 2); };
    EXPECT_LT(rows('x'), rows('h'));
    EXPECT_LE(rows('h'), cell);

    const char* hello = "Hello, World";
    int w = FMtext_width(hello);
    int pitch = w + 16;
    std::vector<unsigned char> buf(size_t(pitch) * size_t(cell + 2), 2);
    FMtext_to_buf(buf.data(), hello, w, pitch, 31);
    auto [first, last] = ink_span(buf, pitch, cell + 2, pitch, 2);
    EXPECT_GE(first, 0);
    EXPECT_LT(last, w);
    auto [below, unused] = ink_span(
        std::vector<unsigned char>(buf.begin() + cell * pitch, buf.end()), pitch, 2, pitch, 2);
    EXPECT_EQ(below, -1); // nothing under the cell
    (void)unused;

    ASSERT_EQ(run("show font0.aaf --glyphs"), 0) << err();
    EXPECT_NE(out().find("AAF font, height " + std::to_string(cell) + ", spacing 0"),
              std::string::npos)
        << out().substr(0, 200);
}

} // namespace
