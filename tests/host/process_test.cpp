#include "tests/host/fixture.h"

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

TEST(HostCmdline, SplitsByWindowsRules) {
    struct Case {
        const char* line;
        std::vector<std::string> want;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"setup.exe", {"setup.exe"}},
        {"  a  b\tc ", {"a", "b", "c"}},
        {"\"C:\\Program Files\\x.exe\" arg", {"C:\\Program Files\\x.exe", "arg"}},
        {"C:\\dir\\x.exe \"two words\" plain", {"C:\\dir\\x.exe", "two words", "plain"}},
        {"p a\\\"b", {"p", "a\"b"}},                // odd backslashes: literal quote
        {"p a\\\\\"b c\"", {"p", "a\\b c"}},        // even: half the backslashes, quote groups
        {"p a\\\\b \\\\", {"p", "a\\\\b", "\\\\"}}, // not before a quote: literal
        {"p \"a\"\"b\"", {"p", "a\"b"}},            // "" inside quotes
        {"p \"\"", {"p", ""}},                      // an empty argument
        {"\"C:\\dir\\\" x", {"C:\\dir\\", "x"}},    // program name: backslashes plain
        {"p -fC:\\QUORVALE\\uninst.log", {"p", "-fC:\\QUORVALE\\uninst.log"}},
    };
    for (const Case& k : cases) {
        char** argv = nullptr;
        int n = host_split_cmdline(k.line, &argv);
        ASSERT_NE(argv, nullptr);
        std::vector<std::string> got;
        for (int i = 0; i < n; i++) got.push_back(argv[i]);
        EXPECT_EQ(argv[n], nullptr);
        EXPECT_EQ(got, k.want) << k.line;
        host_free_args(argv);
    }
}

class HostProcess : public HostFixture {
protected:
    fs::path record;
    void SetUp() override {
        HostFixture::SetUp();
        // The helper as a native program under a DOS name without .EXE.
        fs::create_directories(c / "Bin");
        fs::copy_file(HOST_ARGV_DUMP, c / "Bin/dump");
        record = tmp / "record.txt";
        setenv("QV_RECORD", record.c_str(), 1);
        unsetenv("QV_EXIT");
        unsetenv("QV_WAIT_FOR");
    }
    void TearDown() override {
        unsetenv("QV_RECORD");
        unsetenv("QV_EXIT");
        unsetenv("QV_WAIT_FOR");
        HostFixture::TearDown();
    }
    // cwd then argv, as the helper wrote them.
    std::vector<std::string> recorded() {
        std::vector<std::string> lines;
        std::ifstream in(record);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        fs::remove(record);
        return lines;
    }
};

TEST_F(HostProcess, ArgumentsWorkdirAndExeRule) {
    fs::create_directories(c / "Games/X");
    int status = -1;
    ASSERT_EQ(host_run("C:\\BIN\\DUMP.EXE", "DUMP.EXE a \"b c\" d\\\"e -fC:\\X\\uninst.log",
                       "c:\\games\\x", 1, &status),
              HOST_OK);
    EXPECT_EQ(status, 0);
    std::vector<std::string> want = {(c / "Games/X").string(), "DUMP.EXE", "a", "b c", "d\"e",
                                     "-fC:\\X\\uninst.log"};
    EXPECT_EQ(recorded(), want);

    // No program path: the first token of the command line is the program.
    ASSERT_EQ(host_run(nullptr, "C:\\Bin\\dump.exe one", nullptr, 1, &status), HOST_OK);
    want = {(tmp / "cd").string(), "C:\\Bin\\dump.exe", "one"};
    EXPECT_EQ(recorded(), want);

    // No command line: argv is just the program.
    ASSERT_EQ(host_run("C:\\Bin\\dump", nullptr, "C:\\", 1, &status), HOST_OK);
    want = {c.string(), "C:\\Bin\\dump"};
    EXPECT_EQ(recorded(), want);
}

TEST_F(HostProcess, ProgramGetsItsWholeCommandLine) {
    // Two spaces in a row, a tab and quotes reach the program as they were
    // given; a line inherited from this process is replaced.
    setenv("QV_CMDLINE", "inherited line", 1);
    setenv("QV_RECORD_CMDLINE", "1", 1);
    const char* line = "C:\\BIN\\DUMP.EXE -fC:\\MY  GAME\\uninst.log \t\"a  b\"";
    int status = -1;
    ASSERT_EQ(host_run(nullptr, line, nullptr, 1, &status), HOST_OK);
    EXPECT_EQ(recorded().back(), std::string("cmdline ") + line);
    ASSERT_EQ(host_run("C:\\BIN\\DUMP", nullptr, nullptr, 1, &status), HOST_OK);
    EXPECT_EQ(recorded().back(), "cmdline C:\\BIN\\DUMP");
    unsetenv("QV_RECORD_CMDLINE");
    unsetenv("QV_CMDLINE");
}

TEST(HostCmdline, WholeLineReadBackOnlyWhenItIsThisProgramsOwn) {
    char out[256];
    const char* given = "qvuninst.exe  -fC:\\MY  GAME\\uninst.log";
    char* split[] = {(char*)"qvuninst.exe", (char*)"-fC:\\MY", (char*)"GAME\\uninst.log", nullptr};
    setenv("QV_CMDLINE", given, 1);
    EXPECT_EQ(host_command_line(3, split, out, sizeof out), (int)strlen(given));
    EXPECT_STREQ(out, given);
    EXPECT_EQ(host_command_line(3, split, out, 10), HOST_ERANGE);
    EXPECT_STREQ(out, "");

    // A line that does not split into argv belongs to another program: the
    // line is made from argv, and splitting it gives argv back.
    char* other[] = {(char*)"C:\\Program Files\\x.exe",
                     (char*)"a b",
                     (char*)"q\"uote",
                     (char*)"dir\\",
                     (char*)"",
                     (char*)"c:\\x\\",
                     nullptr};
    for (bool inherited : {true, false}) {
        if (!inherited) unsetenv("QV_CMDLINE");
        ASSERT_GT(host_command_line(6, other, out, sizeof out), 0);
        EXPECT_STREQ(out, "\"C:\\Program Files\\x.exe\" \"a b\" q\\\"uote dir\\ \"\" c:\\x\\");
        char** argv = nullptr;
        ASSERT_EQ(host_split_cmdline(out, &argv), 6);
        for (int i = 0; i < 6; i++) EXPECT_STREQ(argv[i], other[i]) << i;
        host_free_args(argv);
    }
}

TEST_F(HostProcess, ProgramInheritsNoDescriptors) {
    int leak = open("/dev/null", O_RDONLY); // not close-on-exec
    ASSERT_GE(leak, 3);
    setenv("QV_FDS", "1", 1);
    int status = -1;
    ASSERT_EQ(host_run(nullptr, "C:\\BIN\\DUMP", nullptr, 1, &status), HOST_OK);
    unsetenv("QV_FDS");
    close(leak);
    EXPECT_EQ(recorded().back(), "fds 0");
}

TEST_F(HostProcess, ExitStatus) {
    int status = -1;
    setenv("QV_EXIT", "7", 1);
    ASSERT_EQ(host_run(nullptr, "C:\\BIN\\DUMP", nullptr, 1, &status), HOST_OK);
    EXPECT_EQ(status, 7);
    // A program ended by a signal.
    write_file(c / "Bin/die", "#!/bin/sh\nkill -TERM $$\n");
    chmod((c / "Bin/die").c_str(), 0755);
    ASSERT_EQ(host_run(nullptr, "C:\\BIN\\DIE.EXE", nullptr, 1, &status), HOST_OK);
    EXPECT_EQ(status, 128 + SIGTERM);
}

TEST_F(HostProcess, BareNamesSearchCurrentFolderThenPath) {
    int status = -1;
    // Current folder first, without regard to case, with the .EXE rule.
    ASSERT_EQ(host_chdir("C:\\BIN"), HOST_OK);
    ASSERT_EQ(host_run(nullptr, "DUMP.EXE x", nullptr, 1, &status), HOST_OK);
    EXPECT_EQ(recorded().at(2), "x");

    // Then PATH, as for a viewer such as xdg-open.
    fs::create_directories(tmp / "bin");
    fs::copy_file(HOST_ARGV_DUMP, tmp / "bin/qv-viewer");
    std::string old_path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (tmp.string() + "/bin:" + old_path).c_str(), 1);
    ASSERT_EQ(host_chdir("C:\\"), HOST_OK);
    int rc = host_run(nullptr, "qv-viewer README.TXT", nullptr, 1, &status);
    int rc_exe = host_run(nullptr, "qv-viewer.exe README.TXT", nullptr, 1, &status);
    setenv("PATH", old_path.c_str(), 1);
    EXPECT_EQ(rc, HOST_OK);
    EXPECT_EQ(rc_exe, HOST_OK);
    std::vector<std::string> want = {c.string(), "qv-viewer.exe", "README.TXT"};
    EXPECT_EQ(recorded(), want);
}

TEST_F(HostProcess, FailuresToStart) {
    int status = -1;
    EXPECT_EQ(host_run(nullptr, "C:\\BIN\\NONE.EXE", nullptr, 1, &status), HOST_ENOENT);
    EXPECT_EQ(host_run(nullptr, "no-such-program-qv", nullptr, 1, &status), HOST_ENOENT);
    EXPECT_EQ(host_run(nullptr, "", nullptr, 1, &status), HOST_EINVAL);
    EXPECT_EQ(host_run(nullptr, "   ", nullptr, 1, &status), HOST_EINVAL);
    write_file(c / "Bin/data.exe", "not a program");
    chmod((c / "Bin/data.exe").c_str(), 0644);
    EXPECT_EQ(host_run(nullptr, "C:\\BIN\\DATA.EXE", nullptr, 1, &status), HOST_ENOEXEC);
    // Executable but not a format the host can run.
    write_file(c / "Bin/junk", "MZ junk");
    chmod((c / "Bin/junk").c_str(), 0755);
    EXPECT_EQ(host_run(nullptr, "C:\\BIN\\JUNK", nullptr, 1, &status), HOST_ENOEXEC);
    EXPECT_EQ(host_run(nullptr, "C:\\BIN\\DUMP", "C:\\NoDir", 1, &status), HOST_ENOENT);
    // Shell characters are plain text: nothing runs a shell.
    ASSERT_EQ(host_run(nullptr, "C:\\BIN\\DUMP ;touch$IFS/tmp/qv_pwned `x`", nullptr, 1, &status),
              HOST_OK);
    std::vector<std::string> want = {(tmp / "cd").string(), "C:\\BIN\\DUMP",
                                     ";touch$IFS/tmp/qv_pwned", "`x`"};
    EXPECT_EQ(recorded(), want);
}

// The lookup of host_run on its own: the same answers, nothing started.
TEST_F(HostProcess, FindProgramAnswersAsRunWould) {
    char out[HOST_PATH_MAX];
    ASSERT_EQ(host_chdir("C:\\"), HOST_OK);
    EXPECT_EQ(host_find_program("BIN\\DUMP.EXE", out, sizeof out), HOST_OK);
    EXPECT_EQ(fs::path(out), c / "Bin/dump");
    EXPECT_EQ(host_find_program("C:\\BIN\\NONE.EXE", out, sizeof out), HOST_ENOENT);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(host_find_program("", out, sizeof out), HOST_EINVAL);
    write_file(c / "Bin/data.exe", "not a program");
    chmod((c / "Bin/data.exe").c_str(), 0644);
    EXPECT_EQ(host_find_program("C:\\BIN\\DATA.EXE", out, sizeof out), HOST_ENOEXEC);
    EXPECT_EQ(host_find_program("C:\\BIN\\DUMP", out, 4), HOST_ERANGE);
    EXPECT_FALSE(fs::exists(record));
}

TEST_F(HostProcess, NotWaitingLeavesNoZombie) {
    // The program waits for a file that is made only after host_run returned:
    // had host_run waited for it, it would record "timeout".
    fs::path go = tmp / "go";
    setenv("QV_WAIT_FOR", go.c_str(), 1);
    int status = -1;
    ASSERT_EQ(host_run(nullptr, "C:\\BIN\\DUMP.EXE later", nullptr, 0, &status), HOST_OK);
    EXPECT_EQ(status, 0);
    write_file(go, "");
    // Nothing of ours is left to reap: the program is not our child.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    for (int i = 0; i < 400 && !fs::exists(record); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(record));
    std::vector<std::string> lines = recorded();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "later");
    EXPECT_EQ(lines[3], "go");
    // A program that cannot start is still reported without waiting.
    EXPECT_EQ(host_run(nullptr, "C:\\BIN\\NONE.EXE", nullptr, 0, &status), HOST_ENOENT);
}
