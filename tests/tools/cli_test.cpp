// The tools' command lines as a user meets them: --help and --version on
// standard output, usage errors with exit status 2, failures with status 1
// and a message on standard error that names the program and the file; and
// qvkeys run headless, whose Alt+C dump holds the screen it drew.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Outcome {
    int code;
    std::string out, err;
};

class Tools : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("qv_tools_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Runs a tool of the build in dir with a private machine root; env is
    // put before the command (VAR=value ...).
    Outcome run(const std::string& tool, const std::string& args, const std::string& env = "") {
        std::string prog = std::string(std::getenv("QV_BUILD_DIR")) + "/tools/" + tool + "/" + tool;
        std::string cmd = "cd '" + dir.string() + "' && QV_ROOT='" + (dir / "root").string() +
                          "' " + env + " '" + prog + "' " + args + " >stdout.txt 2>stderr.txt";
        int status = std::system(cmd.c_str());
        Outcome r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(dir / "stdout.txt"),
                  slurp(dir / "stderr.txt")};
        fs::remove(dir / "stdout.txt");
        fs::remove(dir / "stderr.txt");
        return r;
    }
};

TEST_F(Tools, HelpVersionAndUsageErrors) {
    for (const char* tool : {"qvpal", "qvbmp", "qvkeys"}) {
        std::string name = tool;
        Outcome help = run(tool, "--help");
        EXPECT_EQ(help.code, 0) << tool;
        EXPECT_NE(help.out.find("usage: " + name), std::string::npos) << tool << help.out;
        EXPECT_EQ(help.err, "") << tool;
        Outcome version = run(tool, "--version");
        EXPECT_EQ(version.code, 0) << tool;
        EXPECT_EQ(version.out, name + " (Quorvale CD kit) " + QV_VERSION + "\n") << tool;
        Outcome bad = run(tool, "--frobnicate");
        EXPECT_EQ(bad.code, 2) << tool;
        EXPECT_EQ(bad.out, "") << tool;
        EXPECT_EQ(bad.err.rfind(name + ": ", 0), 0u) << tool << ": " << bad.err;
        EXPECT_NE(bad.err.find("usage: " + name), std::string::npos) << tool << bad.err;
    }
    // Commands with missing or extra arguments are usage errors too.
    for (const auto& [tool, args] :
         std::vector<std::pair<const char*, const char*>>{{"qvpal", ""},
                                                          {"qvpal", "build"},
                                                          {"qvpal", "info a b"},
                                                          {"qvbmp", ""},
                                                          {"qvbmp", "demo"},
                                                          {"qvbmp", "demo a b"}}) {
        Outcome r = run(tool, args);
        EXPECT_EQ(r.code, 2) << tool << " " << args;
        EXPECT_EQ(r.err.rfind(std::string(tool) + ": ", 0), 0u) << tool << " " << args << r.err;
    }
}

TEST_F(Tools, FailuresNameTheFile) {
    fs::path missing = dir / "missing.gpl", nowhere = dir / "no" / "such";
    struct Case {
        const char* tool;
        std::string args;
        fs::path file;
    } cases[] = {
        {"qvpal", "build '" + missing.string() + "' -o '" + (dir / "o.pal").string() + "'",
         missing},
        {"qvpal", "info '" + missing.string() + "'", missing},
        {"qvbmp", "demo '" + nowhere.string() + "'", nowhere / "BACKGRND.BMP"},
        {"qvbmp", "resources '" + (nowhere / "res.cpp").string() + "'", nowhere / "res.cpp"},
    };
    for (const Case& c : cases) {
        Outcome r = run(c.tool, c.args);
        EXPECT_EQ(r.code, 1) << c.tool << " " << c.args;
        EXPECT_EQ(r.err.rfind(std::string(c.tool) + ": ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.file.string()), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
    }
}

// qvkeys draws its palette straight to the screen; Alt+C dumps that screen.
TEST_F(Tools, QvkeysDumpsWhatItShows) {
    std::ofstream(dir / "keys.txt") << "wait 3\nkey Alt+C\nwait 2\nkey Esc\nkey Esc\n";
    Outcome r = run("qvkeys", "", "QV_VIDEO=headless QV_SCRIPT=keys.txt");
    ASSERT_EQ(r.code, 0) << r.err;
    std::string bmp = slurp(dir / "scr00000.bmp");
    ASSERT_EQ(bmp.size(), 1078u + 640 * 480);
    auto pixel = [&](int x, int y) { return (unsigned char)bmp[1078 + size_t(479 - y) * 640 + x]; };
    // Each palette swatch (15x13 at 32 + 16 * column, 32 + 14 * row) shows its index.
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(pixel(32 + (i % 16) * 16 + 7, 32 + (i / 16) * 14 + 6), i) << "swatch " << i;
    // Entry 15 of the dump's palette is white (blue, green, red, 0).
    EXPECT_EQ(bmp.substr(54 + 15 * 4, 4), std::string("\xFC\xFC\xFC\0", 4));
}

} // namespace
