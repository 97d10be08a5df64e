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

#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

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
    // Runs a program of the build in dir with a private machine root; env is
    // put before the command (VAR=value ...). A tool is found in
    // tools/TOOL/TOOL unless path gives its place in the build.
    Outcome run(const std::string& tool, const std::string& args, const std::string& env = "",
                const std::string& path = "") {
        std::string prog = std::string(std::getenv("QV_BUILD_DIR")) + "/" +
                           (path.empty() ? "tools/" + tool + "/" + tool : path);
        std::string cmd = "cd '" + dir.string() + "' && QV_ROOT='" + (dir / "root").string() +
                          "' " + env + " '" + prog + "' " + args + " >stdout.txt 2>stderr.txt";
        int status = std::system(cmd.c_str());
        Outcome r{WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                  qvtest::readWhole(dir / "stdout.txt"), qvtest::readWhole(dir / "stderr.txt")};
        fs::remove(dir / "stdout.txt");
        fs::remove(dir / "stderr.txt");
        return r;
    }
};

// Every program of the kit, as a user meets it: one version for all of them.
// The programs run headless, so none opens a display or a real message box.
TEST_F(Tools, HelpVersionAndUsageErrors) {
    struct Program {
        const char* name;
        const char* path; // in the build, when not tools/NAME/NAME
    } programs[] = {
        {"qvdat", ""},
        {"qvcd", ""},
        {"qvpal", ""},
        {"qvbmp", ""},
        {"qvkeys", ""},
        {"qvimg", ""},
        {"qvfont", ""},
        {"qvuninst", ""},
        {"qvwin", ""},
        {"qvdemoart", "tools/qvimg/qvdemoart"},
        {"autorun", "autoplay/autorun"},
    };
    for (const Program& p : programs) {
        std::string name = p.name;
        std::string path = *p.path ? p.path : "tools/" + name + "/" + name;
        if (!fs::exists(std::string(std::getenv("QV_BUILD_DIR")) + "/" + path)) {
            EXPECT_EQ(name, "qvfont") << "not built"; // qvfont needs FreeType
            continue;
        }
        auto go = [&](const char* args) { return run(name, args, "QV_VIDEO=headless", path); };
        Outcome help = go("--help");
        EXPECT_EQ(help.code, 0) << name;
        EXPECT_NE(help.out.find("usage: " + name), std::string::npos) << name << help.out;
        EXPECT_EQ(help.err, "") << name;
        Outcome version = go("--version");
        EXPECT_EQ(version.code, 0) << name;
        EXPECT_EQ(version.out, name + " (Quorvale CD kit) " + QV_VERSION + "\n") << name;
        Outcome bad = go("--frobnicate");
        EXPECT_EQ(bad.code, 2) << name;
        EXPECT_EQ(bad.out, "") << name;
        EXPECT_EQ(bad.err.rfind(name + ": ", 0), 0u) << name << ": " << bad.err;
        EXPECT_NE(bad.err.find("usage: " + name), std::string::npos) << name << bad.err;
    }
    // Commands with missing or extra arguments are usage errors too.
    for (const auto& [tool, args] :
         std::vector<std::pair<const char*, const char*>>{{"qvpal", ""},
                                                          {"qvpal", "build"},
                                                          {"qvpal", "info a b"},
                                                          {"qvbmp", ""},
                                                          {"qvbmp", "demo"},
                                                          {"qvbmp", "demo a b"},
                                                          {"qvimg", "topcx a.png"},
                                                          {"qvimg", "info"},
                                                          {"qvcd", "build src"},
                                                          {"qvcd", "pack a b"},
                                                          {"qvdat", "lst"},
                                                          {"qvdat", "verify a b c"},
                                                          {"qvuninst", ""},
                                                          {"qvwin", "texture"},
                                                          {"qvwin", "a b"},
                                                          {"autorun", "a b"}}) {
        std::string path = std::string(tool) == "autorun" ? "autoplay/autorun" : "";
        Outcome r = run(tool, args, "QV_VIDEO=headless", path);
        EXPECT_EQ(r.code, 2) << tool << " " << args;
        EXPECT_EQ(r.err.rfind(std::string(tool) + ": ", 0), 0u) << tool << " " << args << r.err;
    }
}

// A program that opens no window starts without SDL2 and the display and
// sound libraries it brings in: those are loaded when the first window, box
// or sound needs them. The loader's own trace (LD_DEBUG) shows what it loads.
TEST_F(Tools, NoDisplayLibrariesWithoutAWindow) {
    struct Run {
        const char* name;
        const char* path;
        const char* args;
    } runs[] = {
        {"setup", "install/setup", "--version"},
        {"qvuninst", "", "--help"},
        {"qvlint", "", "--help"},
        {"qvcd", "", "--help"},
        {"qvimg", "", "--version"},
    };
    for (const Run& p : runs) {
        Outcome r = run(p.name, p.args, "LD_DEBUG=libs", p.path);
        EXPECT_EQ(r.code, 0) << p.name;
        EXPECT_NE(r.err.find("libc.so.6"), std::string::npos) << p.name << ": no loader trace";
        EXPECT_EQ(r.err.find("libSDL2"), std::string::npos) << p.name << " loads SDL2";
    }
}

TEST_F(Tools, FailuresNameTheFile) {
    fs::path missing = dir / "missing.gpl", nowhere = dir / "no" / "such";
    fs::create_directories(dir / "src");
    std::ofstream(dir / "src" / "A.TXT") << "a file to pack";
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
        {"qvdat", "list '" + missing.string() + "'", missing},
        {"qvdat", "create '" + (nowhere / "OUT.DAT").string() + "' src", nowhere / "OUT.DAT"},
        {"qvimg", "info '" + missing.string() + "'", missing},
        {"qvimg", "topng '" + missing.string() + "' -o x.png", missing},
        {"qvfont", "show '" + missing.string() + "'", missing},
        {"qvfont", "fon '" + missing.string() + "' -o x.fon", missing},
    };
    for (const Case& c : cases) {
        if (std::string(c.tool) == "qvfont" &&
            !fs::exists(std::string(std::getenv("QV_BUILD_DIR")) + "/tools/qvfont/qvfont"))
            continue;
        Outcome r = run(c.tool, c.args);
        EXPECT_EQ(r.code, 1) << c.tool << " " << c.args;
        EXPECT_EQ(r.err.rfind(std::string(c.tool) + ": ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.file.string()), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
    }
}

// A machine root that cannot be made (QV_ROOT whose parent folder is
// missing) is named with the reason; /VERIFY then says it checked nothing.
TEST_F(Tools, MachineRootThatCannotBeMadeIsNamed) {
    std::ofstream(dir / "install.dat") << "not read: the root fails first";
    fs::path root = dir / "no" / "such" / "root";
    std::string env = "QV_VIDEO=headless QV_ROOT='" + root.string() + "'";
    struct Case {
        const char* name;
        const char* path;
        const char* args;
        int code;
    } cases[] = {
        {"setup", "install/setup", "/VERIFY", 4},
        {"setup", "install/setup", "/S", 1},
        {"autorun", "autoplay/autorun", "", 1},
    };
    for (const Case& c : cases) {
        Outcome r = run(c.name, c.args, env, c.path);
        EXPECT_EQ(r.code, c.code) << c.name << " " << c.args << ": " << r.err;
        EXPECT_EQ(r.err, std::string(c.name) + ": the machine root " + root.string() +
                             " cannot be prepared: No such file or directory (QV_ROOT's parent "
                             "folder must exist)\n")
            << c.name << " " << c.args;
    }
    EXPECT_FALSE(fs::exists(dir / "no"));
}

// "-" is standard input or output where a tool reads or writes one file: the
// same bytes as through named files.
TEST_F(Tools, DashIsStandardInputOrOutput) {
    std::ofstream(dir / "pal.gpl") << "GIMP Palette\nName: t\n#\n0 0 0 black\n255 255 255 white\n"
                                   << "200 40 10 red\n";
    ASSERT_EQ(run("qvpal", "build pal.gpl -o file.pal").code, 0);
    Outcome piped = run("qvpal", "build - -o - <pal.gpl");
    ASSERT_EQ(piped.code, 0) << piped.err;
    EXPECT_EQ(piped.out, qvtest::readWhole(dir / "file.pal"));

    Outcome named = run("qvpal", "info file.pal"), read = run("qvpal", "info - <file.pal");
    ASSERT_EQ(read.code, 0) << read.err;
    EXPECT_EQ(read.out.rfind("standard input: ", 0), 0u) << read.out;
    EXPECT_EQ(read.out.substr(read.out.find('\n')), named.out.substr(named.out.find('\n')));

    // qvdat writes an archive to standard output and reads one from standard input.
    fs::create_directories(dir / "cd");
    std::ofstream(dir / "cd" / "A.TXT") << "archive member";
    ASSERT_EQ(run("qvdat", "create file.dat cd").code, 0);
    Outcome packed = run("qvdat", "create - cd");
    ASSERT_EQ(packed.code, 0) << packed.err;
    EXPECT_EQ(packed.out, qvtest::readWhole(dir / "file.dat"));
    Outcome member = run("qvdat", "cat - A.TXT <file.dat");
    ASSERT_EQ(member.code, 0) << member.err;
    EXPECT_EQ(member.out, "archive member");
    Outcome junk = run("qvdat", "list - <pal.gpl");
    EXPECT_EQ(junk.code, 1);
    EXPECT_EQ(junk.err.rfind("qvdat: 'standard input' ", 0), 0u) << junk.err;

    ASSERT_EQ(run("qvbmp", "resources res.cpp").code, 0);
    Outcome res = run("qvbmp", "resources -");
    ASSERT_EQ(res.code, 0) << res.err;
    EXPECT_EQ(res.out, qvtest::readWhole(dir / "res.cpp"));

    // qvfont reads the scalable font from standard input and writes the
    // font made from it to standard output; show reads one from standard input.
    std::string ttf = std::string(QV_DEJAVU_DIR) + "/DejaVuSans.ttf";
    if (!fs::exists(std::string(std::getenv("QV_BUILD_DIR")) + "/tools/qvfont/qvfont") ||
        !fs::exists(ttf))
        return;
    ASSERT_EQ(run("qvfont", "aaf '" + ttf + "' -s 13 -o file.aaf").code, 0);
    Outcome made = run("qvfont", "aaf - -s 13 -o - <'" + ttf + "'");
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_EQ(made.out, qvtest::readWhole(dir / "file.aaf"));
    Outcome shown = run("qvfont", "show - <file.aaf");
    ASSERT_EQ(shown.code, 0) << shown.err;
    EXPECT_EQ(shown.out.rfind("standard input: AAF font, height ", 0), 0u) << shown.out;
    Outcome notFont = run("qvfont", "fon - -o x.fon <pal.gpl");
    EXPECT_EQ(notFont.code, 1);
    EXPECT_EQ(notFont.err.rfind("qvfont: standard input: ", 0), 0u) << notFont.err;
}

// qvkeys draws its palette straight to the screen; Alt+C dumps that screen.
TEST_F(Tools, QvkeysDumpsWhatItShows) {
    std::ofstream(dir / "keys.txt") << "wait 3\nkey Alt+C\nwait 2\nkey Esc\nkey Esc\n";
    Outcome r = run("qvkeys", "", "QV_VIDEO=headless QV_SCRIPT=keys.txt");
    ASSERT_EQ(r.code, 0) << r.err;
    std::string bmp = qvtest::readWhole(dir / "scr00000.bmp");
    ASSERT_EQ(bmp.size(), 1078u + 640 * 480);
    auto pixel = [&](int x, int y) { return (unsigned char)bmp[1078 + size_t(479 - y) * 640 + x]; };
    // Each palette swatch (15x13 at 32 + 16 * column, 32 + 14 * row) shows its index.
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(pixel(32 + (i % 16) * 16 + 7, 32 + (i / 16) * 14 + 6), i) << "swatch " << i;
    // Entry 15 of the dump's palette is white (blue, green, red, 0).
    EXPECT_EQ(bmp.substr(54 + 15 * 4, 4), std::string("\xFC\xFC\xFC\0", 4));
}

} // namespace
