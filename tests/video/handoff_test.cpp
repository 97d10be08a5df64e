// Programs started under a headless input script take over the rest of it:
// script_probe runs as the starter and as the program it starts, and logs
// which of them took each line.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class ScriptHandoff : public ::testing::Test {
protected:
    fs::path tmp, log, transcript;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        tmp = fs::temp_directory_path() /
              ("qv_handoff_" + std::string(info->name()) + "_" + std::to_string(getpid()));
        fs::remove_all(tmp);
        fs::create_directories(tmp / "cd");
        fs::copy_file(fs::path(std::getenv("QV_BUILD_DIR")) / "tests/video/script_probe",
                      tmp / "cd/probe");
        log = tmp / "log.txt";
        transcript = tmp / "transcript.txt";
    }
    void TearDown() override { fs::remove_all(tmp); }

    // Runs "probe parent" in the CD folder with the script; the program it
    // starts is "probe.exe child" (or the given command line).
    int run(const std::string& script, const std::string& child = "probe.exe child") {
        std::ofstream(tmp / "script.txt") << script;
        std::string cmd = "cd '" + (tmp / "cd").string() +
                          "' && QV_VIDEO=headless QV_SCRIPT=../script.txt QV_SCRIPT_LIMIT=50 "
                          "QV_ROOT='" +
                          (tmp / "machine").string() + "' QV_TRANSCRIPT='" + transcript.string() +
                          "' QV_PROBE_LOG='" + log.string() + "' QV_PROBE_CHILD='" + child +
                          "' ./probe parent 2>/dev/null";
        int rc = std::system(cmd.c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    // The log once it has n lines (a program not waited for may still run).
    std::vector<std::string> lines(size_t n) {
        std::vector<std::string> out;
        for (int i = 0; i < 300; i++) {
            out.clear();
            std::ifstream in(log);
            for (std::string l; std::getline(in, l);) out.push_back(l);
            if (out.size() >= n) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return out;
    }
};

using Log = std::vector<std::string>;

TEST_F(ScriptHandoff, WaitedForProgramTakesTheNextLinesThenTheStarterGoesOn) {
    ASSERT_EQ(run("key A\nkey F1\nkey B\nkey F3\nanswer yes\nkey Esc\nkey C\nkey Esc\n"), 0);
    EXPECT_EQ(lines(9), (Log{"parent key 1E", "parent key 3B", "child key 30", "child key 3D",
                             "child box yes", "child key 01", "child end", "parent key 2E",
                             "parent key 01", "parent end"}));
}

TEST_F(ScriptHandoff, ProgramNotWaitedForTakesTheRest) {
    ASSERT_EQ(run("key F2\nkey B\nkey F4\nkey Esc\n"), 0);
    EXPECT_EQ(lines(7), (Log{"parent key 3C", "parent end", "child key 30", "child key 3E",
                             "child box ok", "child key 01", "child end"}));
}

TEST_F(ScriptHandoff, QueuedAnswersGoWithThePlace) {
    // "answer yes" runs at the poll that presses F1, before the child starts.
    ASSERT_EQ(run("answer yes\nkey F1\nkey F3\nkey Esc\nkey Esc\n"), 0);
    EXPECT_EQ(lines(7), (Log{"parent key 3B", "child key 3D", "child box yes", "child key 01",
                             "child end", "parent key 01", "parent end"}));
}

TEST_F(ScriptHandoff, ProgramThatNeverReadsTheScriptLeavesThePlace) {
    ASSERT_EQ(run("key F1\nkey A\nkey Esc\n", "probe.exe child quiet"), 0);
    EXPECT_EQ(lines(5), (Log{"parent key 3B", "child quiet", "parent key 1E", "parent key 01",
                             "parent end"}));
}

TEST_F(ScriptHandoff, NestedStartsEachHandBack) {
    // The child starts a grandchild (also "probe.exe child") and waits.
    ASSERT_EQ(run("key F1\nkey F1\nkey G\nkey Esc\nkey H\nkey Esc\nkey I\nkey Esc\n"), 0);
    EXPECT_EQ(lines(11), (Log{"parent key 3B", "child key 3B", "child key 22", "child key 01",
                              "child end", "child key 23", "child key 01", "child end",
                              "parent key 17", "parent key 01", "parent end"}));
}

} // namespace
