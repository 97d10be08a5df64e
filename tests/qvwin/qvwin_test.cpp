// qvwin run as a user runs it, on the headless display: it makes its
// texture, starts on a folder of data, shows its windows and quits on Esc;
// its menu bar opens the dialogs, answered by the script, and what was
// chosen goes to the debug output; without fonts it says which folder lacks
// them.
#include "tests/pyx/text_font.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The 5 x 7 box glyph for every code: enough for a run.
std::string box_font() {
    texttest::FontFile f;
    f.height = 7;
    f.spacing = 1;
    f.glyphs.assign(128, {5, {"#####", "#...#", "#...#", "#...#", "#...#", "#...#", "#####"}});
    return texttest::encode(f);
}

struct QvwinTest : ::testing::Test {
    fs::path dir;
    std::string qvwin = std::string(std::getenv("QV_BUILD_DIR")) + "/tools/qvwin/qvwin";
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("qv_qvwin_test_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        fs::create_directories(dir / "root");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs qvwin headless with the script; the exit status, standard error
    // and standard output (the debug lines with DEBUGACTIVE=screen).
    int run(const std::string& args, const std::string& script, std::string* err = nullptr,
            std::string* out = nullptr) {
        std::ofstream(dir / "script.txt") << script;
        std::string cmd = "DEBUGACTIVE=screen QV_VIDEO=headless QV_ROOT='" +
                          (dir / "root").string() + "' QV_SCRIPT='" +
                          (dir / "script.txt").string() + "' '" + qvwin + "' " + args + " 2>'" +
                          (dir / "err.txt").string() + "' >'" + (dir / "out.txt").string() + "'";
        int rc = std::system(cmd.c_str());
        if (err) *err = qvtest::readWhole(dir / "err.txt");
        if (out) *out = qvtest::readWhole(dir / "out.txt");
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
};

TEST_F(QvwinTest, ShowsItsWindowsAndQuitsOnEsc) {
    ASSERT_EQ(run("texture '" + (dir / "data").string() + "'", ""), 0);
    EXPECT_TRUE(fs::exists(dir / "data" / "QVWIN.LBM"));
    std::ofstream(dir / "data" / "font0.fon", std::ios::binary) << box_font();
    fs::path shot = dir / "shot.png";
    ASSERT_EQ(run("'" + (dir / "data").string() + "'",
                  "wait 2\nmove 100 100\nshot " + shot.string() + "\nkey Esc\n"),
              0);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, shot.c_str()));
    EXPECT_EQ(image.width, 640u);
    EXPECT_EQ(image.height, 480u);
    png_image_free(&image);
}

TEST_F(QvwinTest, TheMenuBarOpensTheDialogs) {
    ASSERT_EQ(run("texture '" + (dir / "data").string() + "'", ""), 0);
    std::ofstream(dir / "data" / "font0.fon", std::ios::binary) << box_font();
    // Each dialog through the keys: the list (third colour), the name (a
    // new one), the number (9 is out of 1 to 8 and refused, then 6), the
    // notes (a stray key, then Esc), a pull-down at the pointer (Esc), and
    // "About" through two clicks on the bar: "Help" and its item.
    const std::string script = "wait 3\n"
                               "key Alt+D\nkey Down\nkey Enter\nwait 2\n"
                               "key Down\nkey Down\nkey Enter\nwait 2\n"
                               "key Alt+D\nkey Down\nkey Down\nkey Enter\nwait 2\n"
                               "key Backspace\ntype Ann\nkey Enter\nwait 2\n"
                               "key Alt+D\nkey Down\nkey Down\nkey Down\nkey Enter\nwait 2\n"
                               "key Backspace\ntype 9\nkey Enter\nwait 2\nkey Esc\nwait 2\n"
                               "key Backspace\ntype 6\nkey Enter\nwait 2\n"
                               "key Alt+D\nkey Up\nkey Down\nkey Down\nkey Down\nkey Enter\n"
                               "wait 2\nkey Alt+A\nwait 2\nkey Esc\nwait 2\n"
                               "key Alt+W\nkey Down\nkey Enter\nwait 2\nkey Esc\nwait 2\n"
                               "move 170 29\nwait 1\nclick 170 29\nwait 2\nmove 170 47\nwait 1\n"
                               "click 170 47\nwait 2\nkey Esc\nwait 2\nkey Esc\n";
    std::string err, out;
    ASSERT_EQ(run("'" + (dir / "data").string() + "'", script, &err, &out), 0) << err;
    EXPECT_EQ(out, "qvwin: Colour: Azure\n"
                   "qvwin: Name: Ann\n"
                   "qvwin: Players: 6\n"
                   "qvwin: Notes read\n"
                   "qvwin: No direction\n"
                   "qvwin: About read\n");
}

TEST_F(QvwinTest, ErrorsNameTheFolderAndUsageIsTwo) {
    std::string err;
    EXPECT_EQ(run("'" + (dir / "data").string() + "'", "key Esc\n", &err), 1);
    EXPECT_NE(err.find((dir / "data").string() + ": no font file"), std::string::npos) << err;
    EXPECT_EQ(run("'" + (dir / "none").string() + "'", "", &err), 1);
    EXPECT_NE(err.find("cannot open"), std::string::npos) << err;
    EXPECT_EQ(run("--frobnicate", "", &err), 2);
    EXPECT_EQ(run("texture", "", &err), 2);
}

} // namespace
