// The qvdat program: packing a folder, checking names, listing, verifying,
// extracting and printing members, with its exit codes.
#include "tests/db/archive_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace testdb;

namespace {

std::string qvdat() {
    return QVDAT_PATH;
}

// Runs qvdat with args, output to out.txt/err.txt; returns the exit status.
int run(const std::string& args) {
    int rc = std::system((qvdat() + " " + args + " >out.txt 2>err.txt").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

struct Cli : ::testing::Test {
    Scratch scratch;
};

TEST_F(Cli, PackListVerifyExtractCat) {
    std::string text;
    for (int i = 0; i < 5000; i++) text += "line " + std::to_string(i % 50) + " of the readme\r\n";
    write_file("src/readme.txt", text);
    write_file("src/Setup.Ini", "[Setup]\r\n");
    write_file("src/small.txt", text.substr(0, 3000));
    write_file("src/art/icons/a.ico", std::string(70000, 'i'));
    std::filesystem::create_directories("src/empty");
    ASSERT_EQ(run("create out.dat src"), 0) << read_file("err.txt");
    ASSERT_EQ(run("list out.dat"), 0);
    std::string list = read_file("out.txt");
    EXPECT_NE(list.find("lzss"), std::string::npos) << list;
    EXPECT_NE(list.find("README.TXT"), std::string::npos);
    EXPECT_NE(list.find("blocks"), std::string::npos);
    EXPECT_NE(list.find("ART\\ICONS\\A.ICO"), std::string::npos);
    EXPECT_NE(list.find("4 member(s)"), std::string::npos);
    EXPECT_EQ(run("verify out.dat"), 0);
    EXPECT_EQ(run("cat out.dat setup.ini"), 0);
    EXPECT_EQ(read_file("out.txt"), "[Setup]\r\n");
    EXPECT_EQ(run("cat out.dat art/icons/A.ICO"), 0);
    EXPECT_EQ(read_file("out.txt"), std::string(70000, 'i'));
    EXPECT_EQ(run("cat out.dat NOPE.TXT"), 1);
    ASSERT_EQ(run("extract out.dat ex"), 0);
    EXPECT_EQ(read_file("ex/README.TXT"), text);
    EXPECT_EQ(read_file("ex/ART/ICONS/A.ICO"), std::string(70000, 'i'));
    for (const char* m : {"store", "lzss", "blocks"}) {
        ASSERT_EQ(run(std::string("create -m ") + m + " --best m.dat src"), 0) << m;
        EXPECT_EQ(run("verify m.dat"), 0) << m;
    }
    // Packing again over the same output works; the output inside the
    // packed folder is not packed into itself.
    ASSERT_EQ(run("create src/self.dat src"), 0) << read_file("err.txt");
    ASSERT_EQ(run("create src/self.dat src"), 0);
    ASSERT_EQ(run("list src/self.dat"), 0);
    EXPECT_EQ(read_file("out.txt").find("SELF.DAT"), std::string::npos);
}

TEST_F(Cli, BadNamesAndUsage) {
    struct Case {
        const char* file;
        const char* why;
    } cases[] = {
        {"src/toolongname.txt", "8.3"},    {"src/a.text", "8.3"},
        {"src/.hidden", "begin with '.'"}, {"src/-dir/x.txt", "before '.'"},
        {"src/sp ace.txt", "8.3"},         {"src/bad*.txt", "'*'"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all("src");
        write_file("src/ok.txt", "ok");
        write_file(c.file, "x");
        EXPECT_EQ(run("create out.dat src"), 1) << c.file;
        EXPECT_NE(read_file("err.txt").find(c.why), std::string::npos) << read_file("err.txt");
        EXPECT_FALSE(std::filesystem::exists("out.dat")) << c.file;
    }
    // Long names are allowed on request (with a warning), 8.3 still preferred.
    std::filesystem::remove_all("src");
    write_file("src/toolongname.txt", "x");
    EXPECT_EQ(run("create --long-names out.dat src"), 0);
    EXPECT_NE(read_file("err.txt").find("cannot be listed"), std::string::npos);
    // Names that differ only in case collide.
    write_file("src/A.TXT", "1");
    write_file("src/a.txt", "2");
    EXPECT_EQ(run("create --long-names out2.dat src"), 1);
    EXPECT_NE(read_file("err.txt").find("same archive name"), std::string::npos);
    // Paths of 254 characters or more.
    std::filesystem::remove_all("src");
    std::string deep = "src";
    for (int i = 0; i < 30; i++) deep += "/ABCDEFGH";
    write_file(deep + "/X.TXT", "x");
    EXPECT_EQ(run("create out3.dat src"), 1);
    EXPECT_NE(read_file("err.txt").find("path longer"), std::string::npos);

    EXPECT_EQ(run("--help"), 0);
    EXPECT_NE(read_file("out.txt").find("usage: qvdat create"), std::string::npos);
    EXPECT_EQ(run(""), 2);
    EXPECT_EQ(run("frobnicate x"), 2);
    EXPECT_EQ(run("create -m zip out.dat src"), 2);
    EXPECT_EQ(run("create out.dat"), 2);
    EXPECT_EQ(run("list"), 2);
    EXPECT_EQ(run("create out.dat missing-folder"), 1);
    EXPECT_EQ(run("list missing.dat"), 1);
}

TEST_F(Cli, DamagedArchives) {
    Built b = build({{".", "A.TXT", 0x10, std::string(300, 'a'), ""},
                     {"..", "EVIL.TXT", 0x20, "escape", ""},
                     {".", "B.TXT", 0x20, "bbb", ""}});
    std::string bytes = b.bytes;
    set32(bytes, b.entry_at.at(".\\A.TXT") + 8, 301); // size the code does not give
    write_file("bad.dat", bytes);
    EXPECT_EQ(run("verify bad.dat"), 1);
    EXPECT_NE(read_file("err.txt").find("A.TXT"), std::string::npos);
    EXPECT_EQ(run("list bad.dat"), 0);
    // Extract skips what is damaged or would leave the destination.
    EXPECT_EQ(run("extract bad.dat ex"), 1);
    EXPECT_EQ(read_file("ex/B.TXT"), "bbb");
    EXPECT_FALSE(std::filesystem::exists("EVIL.TXT"));
    EXPECT_FALSE(std::filesystem::exists("ex/A.TXT"));
    write_file("cut.dat", b.bytes.substr(0, 20));
    EXPECT_EQ(run("list cut.dat"), 1);
    EXPECT_NE(read_file("err.txt").find("not a readable archive"), std::string::npos);
}

} // namespace
