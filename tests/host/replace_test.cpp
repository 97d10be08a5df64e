// Replacing files: the new content appears only whole, through a fresh
// temporary file; a failure or an abort leaves the old file and no
// temporary file; planted links are never followed.
#include "lib/host/replace.h"
#include "tests/host/fixture.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

using HostReplaceFile = HostFixture;

namespace {

// Files in a folder whose name ends in ".tmp".
int temporaries(const fs::path& dir) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir)) n += e.path().extension() == ".tmp";
    return n;
}

} // namespace

TEST_F(HostReplaceFile, CommitAbortAndModes) {
    fs::create_directories(c / "GAME");
    write_file(c / "GAME" / "LOG.TXT", "old");
    fs::permissions(c / "GAME" / "LOG.TXT", fs::perms(0640));
    HostReplace r;
    // DOS path, matched without regard to case.
    ASSERT_EQ(host_replace_open("C:\\game\\log.txt", HOST_REPLACE_SYNC, &r), HOST_OK);
    ASSERT_NE(r.fp, nullptr);
    EXPECT_EQ(fs::path(r.temp).parent_path(), c / "GAME");
    fputs("new", r.fp);
    EXPECT_EQ(read_file(c / "GAME" / "LOG.TXT"), "old"); // nothing visible before the commit
    ASSERT_EQ(host_replace_commit(&r), HOST_OK);
    EXPECT_EQ(r.fp, nullptr);
    EXPECT_EQ(read_file(c / "GAME" / "LOG.TXT"), "new");
    EXPECT_EQ(fs::status(c / "GAME" / "LOG.TXT").permissions() & fs::perms::all, fs::perms(0640));
    EXPECT_EQ(temporaries(c / "GAME"), 0);

    // Abort keeps the old file; a new file gets the usual mode.
    ASSERT_EQ(host_replace_open("C:\\GAME\\LOG.TXT", 0, &r), HOST_OK);
    fputs("lost", r.fp);
    host_replace_abort(&r);
    host_replace_abort(&r); // twice is harmless
    EXPECT_EQ(read_file(c / "GAME" / "LOG.TXT"), "new");
    ASSERT_EQ(host_replace_open_native((c / "GAME" / "NEW.TXT").c_str(), 0, &r), HOST_OK);
    ASSERT_EQ(host_replace_commit(&r), HOST_OK);
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(fs::status(c / "GAME" / "NEW.TXT").permissions() & fs::perms::all,
              fs::perms(0666 & ~mask));
    EXPECT_EQ(temporaries(c / "GAME"), 0);

    // Refusals: a missing folder, a folder as the target.
    EXPECT_EQ(host_replace_open("C:\\NOPE\\X.TXT", 0, &r), HOST_ENOENT);
    EXPECT_EQ(r.error, ENOENT);
    EXPECT_NE(host_replace_open("C:\\GAME", 0, &r), HOST_OK);
    EXPECT_EQ(r.fp, nullptr);
}

// Links planted at every name a guess could give are not followed: the
// temporary file is a fresh one.
TEST_F(HostReplaceFile, PlantedLinksAreNotFollowed) {
    write_file(tmp / "victim", "keep");
    write_file(c / "OUT.DAT", "old");
    fs::create_symlink(tmp / "victim", c / "OUT.DAT.tmp");
    HostReplace r;
    ASSERT_EQ(host_replace_open("C:\\OUT.DAT", 0, &r), HOST_OK);
    struct stat st;
    ASSERT_EQ(lstat(r.temp, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    fputs("new", r.fp);
    ASSERT_EQ(host_replace_commit(&r), HOST_OK);
    EXPECT_EQ(read_file(tmp / "victim"), "keep");
    EXPECT_EQ(read_file(c / "OUT.DAT"), "new");
}

// A write that fails (the file size limit stands in for a full disk) keeps
// the old file, removes the temporary one and gives the reason.
TEST_F(HostReplaceFile, FailedWriteKeepsTheOldFile) {
    write_file(c / "BIG.DAT", "old");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &lim);
        HostReplace r;
        if (host_replace_open("C:\\BIG.DAT", 0, &r) != HOST_OK) _exit(1);
        std::string block(65536, 'x');
        fwrite(block.data(), 1, block.size(), r.fp);
        int rc = host_replace_commit(&r);
        _exit(rc != HOST_OK && r.error == EFBIG && r.fp == nullptr ? 0 : 2);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    EXPECT_EQ(read_file(c / "BIG.DAT"), "old");
    EXPECT_EQ(temporaries(c), 0);
}
