// autorun.sh, the script at a CD's root that a desktop runs when the disc is
// mounted: it starts the disc's own launcher in the disc's folder, whatever
// folder it is started from, also from a disc that cannot run programs.
#include <cstdlib>
#include <sys/wait.h>

#include "tests/desktop/desktop_util.h"

namespace {

using namespace desktop_test;

class AutorunScript : public ::testing::Test {
protected:
    fs::path tmp, disc, marker;
    void SetUp() override {
        char templ[] = "/tmp/qvautorunXXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        tmp = fs::canonical(templ);
        disc = tmp / "media" / "QV DEMO";
        marker = tmp / "ran.txt";
        fs::create_directories(disc);
        fs::copy_file(fs::path(getenv("QV_SOURCE_DIR")) / "autoplay" / "autorun.sh",
                      disc / "autorun.sh");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(tmp, ec);
    }
    // A stand-in launcher that tells where it runs and what it was given.
    void launcher(const char* name, bool exec) {
        std::ofstream(disc / name)
            << "#!/bin/sh\nprintf '%s|%s\\n' \"$(pwd)\" \"$*\" >'" << marker.string() << "'\n";
        fs::permissions(disc / name, exec ? fs::perms::owner_all
                                          : fs::perms::owner_read | fs::perms::owner_write);
    }
    // Runs the script the way a desktop may (sh, from another folder).
    int run(const std::string& args = "") {
        std::string cmd = "cd / && sh '" + (disc / "autorun.sh").string() + "' " + args + " 2>'" +
                          (tmp / "err.txt").string() + "'";
        int rc = std::system(cmd.c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
};

TEST_F(AutorunScript, StartsTheDiscsLauncherInTheDiscsFolder) {
    launcher("AUTORUN", true);
    EXPECT_EQ(run("--x 'a b'"), 0);
    EXPECT_EQ(qvtest::readWhole(marker), disc.string() + "|--x a b\n");
}

TEST_F(AutorunScript, ADiscThatCannotRunProgramsStillShowsTheLauncher) {
    launcher("autorun", false); // a disc of lower-case names, mounted noexec
    EXPECT_EQ(run(), 0) << qvtest::readWhole(tmp / "err.txt");
    EXPECT_EQ(qvtest::readWhole(marker), disc.string() + "|\n");
}

TEST_F(AutorunScript, NoLauncherIsAnError) {
    EXPECT_EQ(run(), 1);
    EXPECT_NE(qvtest::readWhole(tmp / "err.txt")
                  .find("autorun.sh: the disc in " + disc.string() + " has no launcher (AUTORUN)"),
              std::string::npos);
}

} // namespace
