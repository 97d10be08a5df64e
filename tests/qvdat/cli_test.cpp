// The qvdat program: packing a folder, checking names, listing, verifying,
// extracting and printing members, with its exit codes.
#include "tests/db/archive_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/resource.h>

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

// The same with the file size limited (a stand-in for a full disk: writes
// beyond the limit fail with "File too large").
int run_limited(const std::string& args) {
    int rc = std::system(
        ("trap '' XFSZ; ulimit -f 64; exec " + qvdat() + " " + args + " >out.txt 2>err.txt")
            .c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Files in a folder whose name ends in ".tmp".
int temporaries(const std::filesystem::path& dir) {
    int n = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        n += e.path().extension() == ".tmp";
    return n;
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
    // The round trip gives the same tree back, empty folders included.
    EXPECT_TRUE(std::filesystem::is_directory("ex/EMPTY"));
    ASSERT_EQ(run("create again.dat ex"), 0) << read_file("err.txt");
    EXPECT_EQ(read_file("again.dat"), read_file("out.dat"));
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

// A tiny archive claiming members of 2 GB: every command refuses them
// without allocating what they claim (the largest child stays small).
TEST_F(Cli, ClaimedSizesAreNotBelieved) {
    Built b = build({{".", "BLOCK.BIN", 0x40, "tiny", ""},
                     {".", "WHOLE.BIN", 0x10, "tiny", ""},
                     {".", "PLAIN.BIN", 0x20, "tiny", ""},
                     {".", "OK.TXT", 0x20, "fine", ""}});
    std::string bytes = b.bytes;
    for (const char* n : {".\\BLOCK.BIN", ".\\WHOLE.BIN", ".\\PLAIN.BIN"})
        set32(bytes, b.entry_at.at(n) + 8, 0x7FFFFFF0);
    ASSERT_LT(bytes.size(), 300u);
    write_file("huge.dat", bytes);
    EXPECT_EQ(run("verify huge.dat"), 1);
    EXPECT_NE(read_file("err.txt").find("BLOCK.BIN"), std::string::npos) << read_file("err.txt");
    EXPECT_EQ(run("extract huge.dat ex"), 1);
    EXPECT_EQ(read_file("ex/OK.TXT"), "fine");
    EXPECT_FALSE(std::filesystem::exists("ex/BLOCK.BIN"));
    EXPECT_EQ(temporaries("ex"), 0);
    for (const char* n : {"BLOCK.BIN", "WHOLE.BIN", "PLAIN.BIN"}) {
        EXPECT_EQ(run(std::string("cat huge.dat ") + n), 1) << n;
        EXPECT_NE(read_file("err.txt").find("damaged"), std::string::npos) << read_file("err.txt");
    }
    struct rusage ru {};
    getrusage(RUSAGE_CHILDREN, &ru);
    EXPECT_LT(ru.ru_maxrss, 512L * 1024) << "kilobytes";
}

// A full disk: extracting over an existing file, or packing over an
// existing archive, keeps the old file, leaves no temporary file and names
// the file with the reason.
TEST_F(Cli, FullDiskKeepsTheOldFiles) {
    std::string big(200000, '\0');
    for (size_t i = 0; i < big.size(); i++) big[i] = char((i * 2654435761u) >> 13);
    write_file("src/BIG.BIN", big);
    write_file("src/SMALL.TXT", "small");
    ASSERT_EQ(run("create -m store out.dat src"), 0);
    write_file("ex/BIG.BIN", "old content");
    EXPECT_EQ(run_limited("extract out.dat ex"), 1);
    std::string err = read_file("err.txt");
    EXPECT_NE(err.find("ex/BIG.BIN"), std::string::npos) << err;
    EXPECT_NE(err.find("File too large"), std::string::npos) << err;
    EXPECT_EQ(read_file("ex/BIG.BIN"), "old content");
    EXPECT_EQ(read_file("ex/SMALL.TXT"), "small");
    EXPECT_EQ(temporaries("ex"), 0);

    write_file("old.dat", "old archive");
    EXPECT_EQ(run_limited("create -m store old.dat src"), 1);
    err = read_file("err.txt");
    EXPECT_NE(err.find("old.dat"), std::string::npos) << err;
    EXPECT_NE(err.find("File too large"), std::string::npos) << err;
    EXPECT_EQ(read_file("old.dat"), "old archive");
    EXPECT_EQ(temporaries("."), 0);
}

// A link planted at the temporary name an archive or an extracted file
// would once have used is never written through.
TEST_F(Cli, PlantedLinksAreNotFollowed) {
    write_file("src/A.TXT", "a");
    write_file("victim", "keep");
    std::filesystem::create_symlink(std::filesystem::absolute("victim"), "out.dat.tmp");
    ASSERT_EQ(run("create out.dat src"), 0) << read_file("err.txt");
    EXPECT_EQ(read_file("victim"), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink("out.dat"));
    std::filesystem::create_directories("ex");
    std::filesystem::create_symlink(std::filesystem::absolute("victim"), "ex/A.TXT.tmp");
    std::filesystem::create_symlink(std::filesystem::absolute("victim"), "ex/A.TXT");
    ASSERT_EQ(run("extract out.dat ex"), 0) << read_file("err.txt");
    EXPECT_EQ(read_file("victim"), "keep");
    EXPECT_EQ(read_file("ex/A.TXT"), "a");
    EXPECT_FALSE(std::filesystem::is_symlink("ex/A.TXT"));
}

} // namespace
