/*
 * Tests the palette reader, the qvpal program and the builder that derives a palette from
 * pictures. The reader is called in process on byte images of each format. The program is run
 * through the shell on files in a temporary folder, and its exit code, its text and the files it
 * writes are checked. A file it builds is compared with tables the colour library computes here
 * from the same palette, which ties the two together. The picture tests measure how far each pixel
 * is from its nearest palette entry.
 */
#include "tools/qvpal/fromart.h"
#include "tools/qvpal/palfile.h"

#include "lib/color/color.h"
#include "tests/color/color_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A literal passed here becomes a string first and so ends at its first zero byte.
std::vector<unsigned char> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

std::vector<unsigned char> pcx_with_palette(const std::vector<unsigned char>& pal, int version) {
    // A 128-byte header and 50 zero bytes stand for the picture. The reader needs the first byte,
    // the version in the second, and the palette at the end: a 0x0C marker followed by 768 bytes.
    std::vector<unsigned char> f(128 + 50, 0);
    f[0] = 0x0A;
    f[1] = (unsigned char)version;
    f.push_back(0x0C);
    f.insert(f.end(), pal.begin(), pal.end());
    return f;
}

TEST(QvpalRead, FormatsAndErrors) {
    std::vector<unsigned char> raw = colortest::random_palette(11);
    struct Case {
        const char* name;
        std::vector<unsigned char> data;
        qvpal_format format;
        int six_bit;
        int count; // -1: an error is expected
    } cases[] = {
        {"gpl", bytes("GIMP Palette\nName: t\nColumns: 4\n#\n  1   2   3\tA\r\n255 0 9 B\n\n"),
         QVPAL_AUTO, 0, 2},
        {"jasc", bytes("JASC-PAL\r\n0100\r\n2\r\n1 2 3\r\n4 5 6\r\n"), QVPAL_AUTO, 0, 2},
        {"pcx", pcx_with_palette(raw, 5), QVPAL_AUTO, 0, 256},
        {"raw", raw, QVPAL_AUTO, 0, 256},
        {"raw six-bit over 63", raw, QVPAL_RAW, 1, -1},
        {"pcx version 3", pcx_with_palette(raw, 3), QVPAL_AUTO, 0, -1},
        {"pcx no marker",
         [&] {
             auto f = pcx_with_palette(raw, 5);
             // The marker comes just before the last 768 bytes. Here the file has 947 bytes, so it
             // is at 178, right after the 128 + 50 bytes in front.
             f[f.size() - 769] = 0;
             return f;
         }(),
         QVPAL_AUTO, 0, -1},
        {"pcx too short", bytes("\x0a\x05"), QVPAL_PCX, 0, -1},
        {"jasc count mismatch", bytes("JASC-PAL\n0100\n3\n1 2 3\n"), QVPAL_AUTO, 0, -1},
        {"jasc bad count", bytes("JASC-PAL\n0100\n999\n"), QVPAL_AUTO, 0, -1},
        {"jasc bad version", bytes("JASC-PAL\n0200\n1\n1 2 3\n"), QVPAL_AUTO, 0, -1},
        {"gpl component too big", bytes("GIMP Palette\n1 2 300\n"), QVPAL_AUTO, 0, -1},
        {"gpl two numbers", bytes("GIMP Palette\n1 2\n"), QVPAL_AUTO, 0, -1},
        {"gpl junk", bytes("GIMP Palette\n1x 2 3\n"), QVPAL_AUTO, 0, -1},
        {"gpl empty", bytes("GIMP Palette\n# nothing\n"), QVPAL_AUTO, 0, -1},
        {"unknown", bytes("hello"), QVPAL_AUTO, 0, -1},
        {"raw wrong size", bytes("hello"), QVPAL_RAW, 0, -1},
        {"empty", {}, QVPAL_AUTO, 0, -1},
    };
    for (auto& c : cases) {
        qvpal_palette pal;
        // Emptied for each case, so that the check for a message cannot pass on text left by an
        // earlier one.
        char err[200] = "";
        int rc =
            qvpal_read(c.data.data(), c.data.size(), c.format, c.six_bit, &pal, err, sizeof err);
        if (c.count < 0) {
            EXPECT_EQ(rc, -1) << c.name;
            EXPECT_NE(err[0], 0) << c.name;
        } else {
            ASSERT_EQ(rc, 0) << c.name << ": " << err;
            EXPECT_EQ(pal.count, c.count) << c.name;
            // Colours fill the palette from entry 0 without gaps, and the rest are marked absent.
            for (int i = 0; i < 256; i++) EXPECT_EQ(pal.present[i], i < c.count) << c.name;
        }
    }
    qvpal_palette pal;
    char err[100];
    auto gpl = bytes("GIMP Palette\n  1   2   3\tA\n255 0 9 B\n");
    ASSERT_EQ(qvpal_read(gpl.data(), gpl.size(), QVPAL_AUTO, 0, &pal, err, sizeof err), 0);
    // Byte 5 is the blue of the second colour. This shows that a name after the numbers, set off
    // by a tab or a space, does not disturb them.
    EXPECT_EQ(pal.rgb[5], 9);
    auto gpl257 = std::string("GIMP Palette\n");
    // One colour more than a palette can hold must be an error, not a silent cut at 256.
    for (int i = 0; i < 257; i++) gpl257 += "1 2 3\n";
    auto g = bytes(gpl257);
    EXPECT_EQ(qvpal_read(g.data(), g.size(), QVPAL_AUTO, 0, &pal, err, sizeof err), -1);
    EXPECT_NE(std::string(err).find("more than 256"), std::string::npos);
    std::vector<unsigned char> six(768, 63);
    ASSERT_EQ(qvpal_read(six.data(), 768, QVPAL_RAW, 1, &pal, err, sizeof err), 0);
    // Six-bit input is scaled by 4, so 63 becomes 252 and not 255; shifting right by 2 gives 63
    // back.
    EXPECT_EQ(pal.rgb[0], 252);
}

// Runs qvpal with arguments; its exit code, with standard output in out.
int run_qvpal(const std::string& args, std::string* out = nullptr) {
    // The build folder: QV_BUILD_DIR, else two levels above this test program.
    const char* env = std::getenv("QV_BUILD_DIR");
    std::string build =
        env ? env
            : fs::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path().string();
    // Standard error is merged into the output because the tests look for error messages there.
    // The arguments reach the shell unquoted, which lets one string carry several, so paths must
    // not contain spaces.
    std::string cmd = build + "/tools/qvpal/qvpal " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    // Called after the output has been read to its end: closing earlier could cut off a program
    // that is still writing. It also waits for the exit status.
    int status = pclose(p);
    if (out) *out = text;
    // A program ended by a signal has no exit code and gives -1, which matches none of the codes
    // the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<unsigned char> read_all(const fs::path& p) {
    // A file that cannot be opened reads as empty, so the size checks in the tests catch a missing
    // output.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives each test a folder of its own, named after the test, so that tests run side by side do not
// mix files. SetUp also clears the folder, in case an interrupted run left one behind.
struct QvpalTool : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("qvpal_test_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    void write(const std::string& name, const std::vector<unsigned char>& data) {
        // The stream is a temporary, closed at the end of the statement, so the data is on file
        // before the program is started.
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    }
    std::string path(const std::string& name) { return (dir / name).string(); }
};

// A file built by qvpal loads to the same tables as building them here.
TEST_F(QvpalTool, BuiltFileLoadsToTheSameTables) {
    std::vector<unsigned char> raw = colortest::random_palette(21);
    write("pal.pcx", pcx_with_palette(raw, 5));
    std::string out;
    ASSERT_EQ(run_qvpal("build " + path("pal.pcx") + " -o " + path("color.pal"), &out), 0) << out;
    std::vector<unsigned char> file = read_all(dir / "color.pal");
    ASSERT_EQ(file.size(), COLOR_PAL_FULL_SIZE);
    EXPECT_EQ(std::memcmp(&file[COLOR_PAL_TAG_OFFSET], COLOR_PAL_TAG, 4), 0);

    ASSERT_EQ(colorBuildColorTable(raw.data(), nullptr), 0);
    // The first 768 bytes hold the 6-bit palette, so they are compared with the library's version
    // and not with the 8-bit input.
    EXPECT_EQ(std::memcmp(file.data(), getColorPalette(), 768), 0);
    EXPECT_EQ(std::memcmp(&file[768], colorTable, 32768), 0);
    // 33540 is 768 + 32768 + 4 for the tag; the three tables follow at steps of 65536.
    EXPECT_EQ(std::memcmp(&file[33540], intensityColorTable, 65536), 0);
    EXPECT_EQ(std::memcmp(&file[33540 + 65536], colorMixAddTable, 65536), 0);
    EXPECT_EQ(std::memcmp(&file[33540 + 131072], colorMixMulTable, 65536), 0);

    ASSERT_EQ(run_qvpal("build --no-tag " + path("pal.pcx") + " -o " + path("small.pal")), 0);
    std::vector<unsigned char> small = read_all(dir / "small.pal");
    ASSERT_EQ(small.size(), COLOR_PAL_BASE_SIZE);
    // Leaving out the tag must shorten the file and change nothing else, so the small file is a
    // prefix of the full one.
    EXPECT_TRUE(std::equal(small.begin(), small.end(), file.begin()));

    ASSERT_EQ(run_qvpal("info " + path("color.pal"), &out), 0);
    EXPECT_NE(out.find("256 usable colours, 0 holes"), std::string::npos) << out;
    EXPECT_NE(out.find("stored tables match the palette: yes"), std::string::npos) << out;
    ASSERT_EQ(run_qvpal("info " + path("small.pal"), &out), 0);
    EXPECT_NE(out.find("no tag"), std::string::npos) << out;
}

TEST_F(QvpalTool, ShortPalettesLeaveHoles) {
    write("few.gpl", bytes("GIMP Palette\n255 0 0 red\n0 0 255 blue\n"));
    ASSERT_EQ(run_qvpal("build " + path("few.gpl") + " -o " + path("few.pal")), 0);
    std::vector<unsigned char> file = read_all(dir / "few.pal");
    ASSERT_EQ(file.size(), COLOR_PAL_FULL_SIZE);
    // Byte 6 is the red of entry 2, the first one the two-colour palette leaves unset. 0xFF is
    // above the 6-bit maximum of 63, which is what marks a hole.
    EXPECT_EQ(file[6], 0xFF); // entry 2 onward: holes
    // Holes must not be chosen by the map, so each cell names entry 0 or 1.
    for (size_t cell = 0; cell < 32768; cell++) ASSERT_LT(file[768 + cell], 2);
    std::string out;
    ASSERT_EQ(run_qvpal("info " + path("few.pal"), &out), 0);
    EXPECT_NE(out.find("2 usable colours, 254 holes"), std::string::npos) << out;
    EXPECT_NE(out.find("stored tables match the palette: yes"), std::string::npos) << out;
}

TEST_F(QvpalTool, ErrorsAndExitCodes) {
    write("bad.gpl", bytes("GIMP Palette\n1 2\n"));
    // One byte short of the smallest colour-table file, and not a palette in a known format
    // either, so it serves cases of both build and info.
    write("short.pal", std::vector<unsigned char>(33535, 1));
    std::string out;
    struct Case {
        std::string args;
        // 0 for success, 1 for a file that cannot be read, understood or created, 2 for a wrong
        // command line.
        int code;
        const char* text;
    } cases[] = {
        {"", 2, "usage"},
        {"--help", 0, "color.pal"},
        {"frob", 2, "unknown command"},
        {"build", 2, "needs a palette"},
        {"build " + path("bad.gpl"), 2, "-o OUTPUT"},
        {"build " + path("bad.gpl") + " -o", 2, "needs a file name"},
        {"build x --format bmp -o y", 2, "unknown format"},
        {"build x --bogus -o y", 2, "unknown option"},
        {"build " + path("missing.gpl") + " -o " + path("o.pal"), 1, "cannot open"},
        {"build " + path("bad.gpl") + " -o " + path("o.pal"), 1, "line 2"},
        {"build " + path("short.pal") + " -o " + path("o.pal"), 1, "unknown palette format"},
        {"build " + path("short.pal") + " --format raw -o " + path("o.pal"), 1, "768 bytes"},
        {"info " + path("short.pal"), 1, "not a colour-table file"},
        {"info", 2, "exactly one file"},
        {"build " + std::string(std::getenv("QV_SOURCE_DIR") ? std::getenv("QV_SOURCE_DIR") : ".") +
             "/demo/palette/quorvale.gpl -o " + path("no/such/dir/o.pal"),
         1, "cannot create"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run_qvpal(c.args, &out), c.code) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.text), std::string::npos) << c.args << "\n" << out;
    }
    // Several cases above name this output and fail. None may leave a file there, since a later
    // step could take it for a good one.
    EXPECT_FALSE(fs::exists(dir / "o.pal"));
}

TEST_F(QvpalTool, DemoPaletteHasTheStandardColoursAndRamps) {
    const char* src = std::getenv("QV_SOURCE_DIR");
    // The source folder must be given here; unlike the error cases above, there is no fallback to
    // the current folder.
    ASSERT_NE(src, nullptr);
    std::vector<unsigned char> gpl = read_all(fs::path(src) / "demo/palette/quorvale.gpl");
    qvpal_palette pal;
    char err[200];
    ASSERT_EQ(qvpal_read(gpl.data(), gpl.size(), QVPAL_AUTO, 0, &pal, err, sizeof err), 0) << err;
    EXPECT_EQ(pal.count, 256);
    EXPECT_EQ(pal.rgb[3 * 15], 255);                                               // white
    EXPECT_EQ(pal.rgb[3 * 4], 170);                                                // red
    // The ramp covers entries 16 to 47 and must rise strictly. Only red is compared.
    for (int i = 17; i < 48; i++) EXPECT_GT(pal.rgb[3 * i], pal.rgb[3 * (i - 1)]); // grey ramp
}

// A palette from the art: the reserved colours first (black at 0), then the
// pictures' colours, close to every pixel; few colours give a short palette.
TEST(QvpalFromArt, ReservedColoursThenTheArts) {
    struct Case {
        const char* name;
        int colours; // distinct opaque colours of the picture (0: a gradient)
        bool transparent;
    } cases[] = {{"gradient", 0, false}, {"three colours", 3, false}, {"see-through", 5, true}};
    for (const Case& c : cases) {
        const int w = 128, h = 64;
        std::vector<uint8_t> rgba(size_t(w) * h * 4);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                uint8_t* p = &rgba[size_t(4 * (y * w + x))];
                // Colours repeat along x, so three colours give (40, 200, 13), (110, 140, 13) and
                // (180, 80, 13). With no colour count, x and y set the channels and all 8192
                // pixels differ.
                int k = c.colours ? x % c.colours : 0;
                p[0] = uint8_t(c.colours ? 40 + 70 * k : x * 2);
                p[1] = uint8_t(c.colours ? 200 - 60 * k : y * 4);
                p[2] = uint8_t(c.colours ? 13 : 255 - x);
                // Alpha 0 makes the whole picture transparent, so its colours must add nothing to
                // the palette.
                p[3] = c.transparent ? 0 : 255;
            }
        auto art = std::make_unique<FromArt>();
        fromart_add(art.get(), rgba.data(), w, h);
        std::vector<uint8_t> pal = fromart_palette(*art);
        int reserved = fromart_reserved();
        EXPECT_GE(reserved, 48) << c.name;
        EXPECT_EQ(pal[0] + pal[1] + pal[2], 0) << c.name;
        EXPECT_EQ(pal[15 * 3] + pal[15 * 3 + 1] + pal[15 * 3 + 2], 3 * 255) << c.name;
        // A transparent picture leaves just the reserved entries, a few colours are appended after
        // them, and the gradient has far more colours than fit, so it fills all 256.
        size_t want = c.transparent ? size_t(reserved)
                      : c.colours   ? size_t(reserved + c.colours)
                                    : 256;
        EXPECT_EQ(pal.size(), want * 3) << c.name;
        if (c.transparent) continue;
        // Every pixel finds an entry close to it (15-bit steps of 8).
        long worst = 0;
        for (size_t i = 0; i < rgba.size(); i += 4) {
            // Starts above any possible distance, which is at most 3 * 255 = 765.
            long best = 1L << 30;
            for (size_t e = 0; e + 2 < pal.size(); e += 3) {
                long d = 0;
                for (int a = 0; a < 3; a++) d += std::labs(long(rgba[i + a]) - long(pal[e + a]));
                best = std::min(best, d);
            }
            // Keeps the pixel that is served worst, so one badly matched pixel fails the test even
            // if the rest are close.
            worst = std::max(worst, best);
        }
        // For a few colours the limit is 7 per channel, 3 * 7 = 21, the most that two values in
        // one step of 8 can differ. The gradient shares its entries among many colours and gets 16
        // per channel, 48.
        EXPECT_LE(worst, c.colours ? 21 : 48) << c.name;
    }
}

} // namespace
