// The uninstall log writer, moveFile and the roll-back of a cancelled
// installation.
#include "tests/uninst/fixture.h"

#include <regex>
#include <sys/wait.h>

#include "install/instsys.h"
#include "install/uninst.h"

namespace {

// Tests the uninstall log from both ends. The LogTest cases write it through uninstCreate,
// uninstLogEntry and uninstClose, in that order: entries collect in a temporary file in the root
// of C, and closing adds the end line and moves the file into the destination with moveFile. The
// RollBackTest cases then let deinstall read such a log from destPath, a global that must be set
// first, and remove what it names. Results are judged by the bytes on the fixture's drive, the
// return values and the texts collected in g_messages.
class LogTest : public MachineFixture {};

TEST_F(LogTest, HeaderEntriesAndEndWithCrLf) {
    ASSERT_EQ(uninstCreate("Quorvale Demo", "C:\\GAMES\\DEMO"), 1);
    EXPECT_STREQ(uninstTempPath(), "C:\\uninst.log");
    EXPECT_STREQ(uninstFinalPath(), "C:\\GAMES\\DEMO\\uninst.log");
    // The result is the length of the formatted line without its line end: 7 for "Copied " plus 24
    // for the path gives 31.
    EXPECT_EQ(uninstLogEntry("Copied %s", "C:\\GAMES\\DEMO\\A FILE.TXT"), 31);
    // The destination is made only now, after the log was opened and written to. Nothing needs
    // that folder before uninstClose moves the log into it.
    fs::create_directories(c / "GAMES" / "DEMO");
    EXPECT_EQ(uninstClose(), 1);
    EXPECT_TRUE(g_messages.empty());
    EXPECT_FALSE(fs::exists(c / "uninst.log"));

    auto lines = crlfLines(qvtest::readWhole(c / "GAMES" / "DEMO" / "uninst.log"));
    // Ten header lines, one entry and the end line. crlfLines adds no empty last element when the
    // text ends in CR LF, so a missing or doubled line end changes this count.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "Quorvale Uninstaller Version 1.0 (Jul 10 1997)");
    EXPECT_FALSE(lines[1].empty());
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "Installation Report");
    EXPECT_EQ(lines[4], "Please do not modify this file.");
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "Program: Quorvale Demo");
    EXPECT_TRUE(
        std::regex_match(lines[7], std::regex(R"(Installed: \d\d/\d\d/\d\d at \d\d:\d\d:\d\d\.)")))
        << lines[7];
    EXPECT_EQ(lines[8], "");
    EXPECT_EQ(lines[9], "-- Log Begin --");
    EXPECT_EQ(lines[10], "Copied C:\\GAMES\\DEMO\\A FILE.TXT");
    EXPECT_EQ(lines[11], "-- Log End--");
}

TEST_F(LogTest, TrailingBackslashGivesOneSeparator) {
    ASSERT_EQ(uninstCreate("T", "C:\\GAMES\\"), 1);
    EXPECT_STREQ(uninstFinalPath(), "C:\\GAMES\\uninst.log");
    uninstClose();
}

TEST_F(LogTest, OldTemporaryLogIsReplaced) {
    // The old file is far longer than the new log, so if it were opened without being cut to zero
    // length, a tail of x characters would remain behind the end line.
    writeFile(c / "uninst.log", std::string(10000, 'x'));
    ASSERT_EQ(uninstCreate("T", "C:\\X"), 1);
    uninstClose(); // C:\X is missing: the move fails and the log stays
    ASSERT_EQ(g_messages.size(), 1u);
    std::string text = qvtest::readWhole(c / "uninst.log");
    EXPECT_EQ(text.find('x'), std::string::npos);
    // The end line is 12 characters plus CR LF, so it has to start 14 before the end of the file.
    // This shows that nothing follows it.
    EXPECT_EQ(text.rfind("-- Log End--\r\n"), text.size() - 14);
}

TEST_F(LogTest, FailedMoveShowsTheFinalPath) {
    setText("Strings", "ErrMovingUninst", "Cannot move the log to %s");
    ASSERT_EQ(uninstCreate("T", "C:\\MISSING\\DIR"), 1);
    uninstClose();
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0], "Cannot move the log to C:\\MISSING\\DIR\\uninst.log");
    // The temporary log survives a failed move. It is then the one record of what was installed,
    // so it must not be deleted before the copy has succeeded.
    EXPECT_TRUE(fs::exists(c / "uninst.log"));
}

TEST_F(LogTest, InstallingIntoTheRootOfCKeepsTheLog) {
    ASSERT_EQ(uninstCreate("T", "C:\\"), 1);
    uninstClose();
    EXPECT_TRUE(g_messages.empty());
    EXPECT_NE(qvtest::readWhole(c / "uninst.log").find("-- Log End--"), std::string::npos);
}

TEST_F(LogTest, EntriesWithoutALogAreDroppedAndTooLongOnesRefused) {
    EXPECT_EQ(uninstLogEntry("Copied %s", "C:\\A"), 11); // no log open: nothing happens
    ASSERT_EQ(uninstCreate("T", "C:\\"), 1);
    std::string longPath = "C:\\" + std::string(600, 'a');
    // 7 + 3 + 600 characters make 610. The full length is returned although the line is not
    // written, so the return value does not tell whether an entry reached the log.
    EXPECT_EQ(uninstLogEntry("Copied %s", longPath.c_str()), 610);
    uninstLogEntry("MadeDir %s", "C:\\B");
    uninstClose();
    auto lines = crlfLines(qvtest::readWhole(c / "uninst.log"));
    ASSERT_EQ(lines.size(), 12u);
    // The entry after the refused one directly follows the header. The long line was left out
    // whole, not cut short, since a shortened path would name a different file at roll-back.
    EXPECT_EQ(lines[10], "MadeDir C:\\B");
}

TEST_F(LogTest, MoveFileCopiesBytesAndRemovesTheSource) {
    std::string data;
    // Because 7 and 256 share no factor, the pattern runs through all 256 byte values, with zero,
    // CR and LF among them. A copy that stopped at a zero or translated line ends would differ.
    for (int i = 0; i < 10000; i++) data.push_back(static_cast<char>(i * 7));
    writeFile(c / "src.bin", data);
    EXPECT_EQ(moveFile("C:\\src.bin", "C:\\WINDOWS\\dst.bin"), 1);
    EXPECT_FALSE(fs::exists(c / "src.bin"));
    EXPECT_EQ(qvtest::readWhole(c / "WINDOWS" / "dst.bin"), data);

    // The source may go only after the copy is complete: with the folder NOPE missing, the move
    // returns 0 and the source keeps its content.
    writeFile(c / "src.bin", "keep");
    EXPECT_EQ(moveFile("C:\\src.bin", "C:\\NOPE\\dst.bin"), 0);
    EXPECT_EQ(qvtest::readWhole(c / "src.bin"), "keep");
    EXPECT_EQ(moveFile("C:\\none.bin", "C:\\dst.bin"), 0);
    // A missing source must be noticed before the destination is created, or an empty dst.bin
    // would be left behind.
    EXPECT_FALSE(fs::exists(c / "dst.bin"));
}

TEST_F(LogTest, MoveOntoTheSameFileThroughAFolderLinkKeepsIt) {
    // The destination is drive C's root under another name: the log is
    // already where it belongs and must not be truncated or removed.
    fs::create_directory_symlink(c, c / "LINK");
    ASSERT_EQ(uninstCreate("T", "C:\\LINK"), 1);
    uninstLogEntry("Copied %s", "C:\\LINK\\game.exe");
    uninstClose();
    EXPECT_TRUE(g_messages.empty());
    std::string text = qvtest::readWhole(c / "uninst.log");
    EXPECT_NE(text.find("Copied C:\\LINK\\game.exe\r\n-- Log End--\r\n"), std::string::npos)
        << text;

    // The same file is named through the link and in other letter case: LINK leads back to the
    // root, and game\A.TXT finds GAME/a.txt. Comparing the two path strings would not show that
    // they are one file, yet the move has to count as done without touching it.
    writeFile(c / "GAME" / "a.txt", "keep");
    EXPECT_EQ(moveFile("C:\\GAME\\a.txt", "C:\\LINK\\game\\A.TXT"), 1);
    EXPECT_EQ(qvtest::readWhole(c / "GAME" / "a.txt"), "keep");
}

// The pipes fix the order: the child opens its log and reports, the parent opens the second log
// and only then lets the child go on. Both logs are therefore open at once, and the child closes
// first while the parent still has an entry to write.
TEST_F(LogTest, TwoInstallersAtOnceKeepTheirOwnLogs) {
    // The first installer (a child process) opens its log and logs one entry;
    // the second opens its own while the first is still running; both go on.
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    fs::create_directories(c / "FIRST");
    fs::create_directories(c / "SECOND");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        char b = 0;
        // The child gathers its outcome in ok instead of using test macros, because a failure
        // recorded in its copy of the memory would never reach the parent. The exit status carries
        // it over.
        int ok = uninstCreate("First", "C:\\FIRST");
        uninstLogEntry("Copied %s", "C:\\FIRST\\one");
        ok = ok && write(toParent[1], "1", 1) == 1 && read(toChild[0], &b, 1) == 1;
        uninstLogEntry("Copied %s", "C:\\FIRST\\two");
        uninstClose();
        // _exit ends the child here. If it returned from the test body, it would run TearDown and
        // delete the folder tree that the parent is still using. The child's g_messages is a
        // separate copy, so it has to be checked on this side.
        _exit(ok && g_messages.empty() ? 0 : 1);
    }
    char b = 0;
    ASSERT_EQ(read(toParent[0], &b, 1), 1);
    ASSERT_EQ(uninstCreate("Second", "C:\\SECOND"), 1);
    uninstLogEntry("Copied %s", "C:\\SECOND\\one");
    ASSERT_EQ(write(toChild[1], "1", 1), 1);
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    uninstLogEntry("Copied %s", "C:\\SECOND\\two");
    uninstClose();
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
    EXPECT_TRUE(g_messages.empty());

    for (const char* name : {"FIRST", "SECOND"}) {
        auto lines = crlfLines(qvtest::readWhole(c / name / "uninst.log"));
        std::string n = name;
        // Ten header lines, two entries and the end line. An entry that strayed into the other
        // installer's log would make one file longer and the other shorter.
        ASSERT_EQ(lines.size(), 13u) << name;
        EXPECT_EQ(lines[6], n == "FIRST" ? "Program: First" : "Program: Second");
        EXPECT_EQ(lines[10], "Copied C:\\" + n + "\\one");
        EXPECT_EQ(lines[11], "Copied C:\\" + n + "\\two");
        EXPECT_EQ(lines[12], "-- Log End--");
    }
    EXPECT_FALSE(fs::exists(c / "uninst.log"));
    EXPECT_FALSE(fs::exists(c / "uninst2.log"));
}

// ---- Roll-back ------------------------------------------------------------

class RollBackTest : public MachineFixture {
protected:
    void SetUp() override {
        MachineFixture::SetUp();
        setText("Strings", "ErrDeinstall", "Some items could not be removed.");
        setText("Strings", "ErrFindUninstLog", "No log at %s");
    }
    // Writes destPath\uninst.log with the header and the given entry lines.
    void writeLog(const std::string& entries) {
        // destPath must be set before this is called, and each entry must bring its own CR LF. The
        // header is shorter than the one uninstCreate writes, so roll-back cannot rely on a fixed
        // number of lines before the begin line.
        writeFile(native(destPath) / "uninst.log",
                  "Quorvale Uninstaller Version 1.0 (Jul 10 1997)\r\n\r\n-- Log Begin --\r\n" +
                      entries + "-- Log End--\r\n");
    }
    static fs::path native(const char* dosPath) {
        char out[HOST_PATH_MAX];
        EXPECT_EQ(host_to_native(dosPath, out, sizeof out), HOST_OK);
        // The return builds a path from the characters, so the result does not refer to the local
        // array.
        return out;
    }
};

// createDir logs the folders it makes, while the file is written and logged by hand. Removal must
// run from the newest entry back: the file, then DATA, then DEMO, then GAMES, since a folder can
// go only when it is empty. The log lies in DEMO and must itself be gone before that folder. GAMES
// is above the destination and is still removed, with no failure counted.
TEST_F(RollBackTest, CancelledInstallLeavesNothing) {
    strcpy(destPath, "C:\\GAMES\\DEMO");
    ASSERT_EQ(uninstCreate("T", destPath), 1);
    ASSERT_EQ(createDir(destPath), 1);
    ASSERT_EQ(createDir("C:\\GAMES\\DEMO\\DATA\\"), 1);
    writeFile(c / "GAMES" / "DEMO" / "DATA" / "a file.dat", "x");
    uninstLogEntry("Copied %s", "C:\\GAMES\\DEMO\\DATA\\a file.dat");
    uninstClose();
    ASSERT_TRUE(fs::exists(c / "GAMES" / "DEMO" / "uninst.log"));

    EXPECT_EQ(deinstall(), 0);
    EXPECT_TRUE(g_messages.empty());
    EXPECT_FALSE(fs::exists(c / "GAMES"));
    EXPECT_TRUE(fs::exists(c / "WINDOWS"));
}

// No MadeDir entry names C:\OLD, so the folder is left alone together with the user's file. The
// log is removed although no entry names it.
TEST_F(RollBackTest, DestinationThatExistedStaysButItsCopiesGo) {
    fs::create_directories(c / "OLD");
    writeFile(c / "OLD" / "user.txt", "mine");
    strcpy(destPath, "C:\\OLD");
    writeLog("Copied C:\\OLD\\game.exe\r\n");
    writeFile(c / "OLD" / "game.exe", "x");
    EXPECT_EQ(deinstall(), 0);
    EXPECT_FALSE(fs::exists(c / "OLD" / "game.exe"));
    EXPECT_FALSE(fs::exists(c / "OLD" / "uninst.log"));
    EXPECT_EQ(qvtest::readWhole(c / "OLD" / "user.txt"), "mine");
}

// Leading blanks, a tab after the keyword and bare line feeds are accepted, and a path runs to the
// end of its line, so "two words.txt" stays whole. The registry entry, the shortcut that does not
// exist and the "Copied" without a path add nothing to the failure count.
TEST_F(RollBackTest, KeywordsInAnyCaseAndBareLineFeeds) {
    strcpy(destPath, "C:\\G");
    fs::create_directories(c / "G" / "SUB");
    writeFile(c / "G" / "SUB" / "two words.txt", "x");
    writeFile(native(destPath) / "uninst.log",
              "-- Log Begin --\n  MADEDIR C:\\G\n\tmadedir\tC:\\G\\SUB\n"
              "copied C:\\G\\SUB\\two words.txt\nAddedRegKey \\\\HKEY_LOCAL_MACHINE\\X\n"
              "MadeShortcut C:\\G\\x.lnk\nCopied\n\n-- Log End--\n");
    EXPECT_EQ(deinstall(), 0);
    EXPECT_FALSE(fs::exists(c / "G"));
}

TEST_F(RollBackTest, FailuresAreCountedAndTheRestStillGoes) {
    strcpy(destPath, "C:\\G");
    fs::create_directories(c / "G" / "KEPT");
    writeFile(c / "G" / "KEPT" / "user.sav", "x");
    writeFile(c / "G" / "b.dat", "x");
    writeLog("MadeDir C:\\G\r\nMadeDir C:\\G\\KEPT\r\nCopied C:\\G\\gone.dat\r\n"
             "Copied C:\\G\\b.dat\r\n");
    // gone.dat is missing, KEPT and so G are not empty.
    EXPECT_EQ(deinstall(), 3);
    // Three failures still give one message, shown for the run as a whole and not for each entry.
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0], "Some items could not be removed.");
    EXPECT_FALSE(fs::exists(c / "G" / "b.dat"));
    EXPECT_TRUE(fs::exists(c / "G" / "KEPT" / "user.sav"));
}

TEST_F(RollBackTest, WithoutALogNothingIsRemoved) {
    strcpy(destPath, "C:\\G");
    fs::create_directories(c / "G");
    // A missing log also returns 0, the same value as a complete roll-back. Only the message tells
    // the two apart.
    EXPECT_EQ(deinstall(), 0);
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0], "No log at C:\\G\\uninst.log");
    EXPECT_TRUE(fs::exists(c / "G"));
}

TEST_F(RollBackTest, EntriesOutsideTheDestinationAreRefused) {
    strcpy(destPath, "C:\\G");
    writeFile(c / "WINDOWS" / "system.ini", "keep");
    writeFile(c / "GX" / "f", "keep");
    writeFile(c / "G" / "f", "x");
    fs::create_directories(c / "WINDOWS" / "EMPTY");
    writeLog("Copied C:\\WINDOWS\\system.ini\r\nCopied C:\\G\\..\\WINDOWS\\system.ini\r\n"
             "Copied C:\\G/../GX/f\r\nCopied C:\\GX\\f\r\nMadeDir C:\\WINDOWS\\EMPTY\r\n"
             "Copied C:\\G\\f\r\n");
    // Five of the six entries are refused: two reach system.ini, directly and through "..", one
    // uses forward slashes, one names GX, which merely begins with the same letters as C:\G, and
    // one names a folder in WINDOWS. EMPTY is empty on purpose, so that removing it would have
    // succeeded had it been tried.
    EXPECT_EQ(deinstall(), 5);
    EXPECT_EQ(qvtest::readWhole(c / "WINDOWS" / "system.ini"), "keep");
    EXPECT_EQ(qvtest::readWhole(c / "GX" / "f"), "keep");
    EXPECT_TRUE(fs::exists(c / "WINDOWS" / "EMPTY"));
    EXPECT_FALSE(fs::exists(c / "G" / "f"));
}

TEST_F(RollBackTest, OverlongLinesAreSkippedWhole) {
    strcpy(destPath, "C:\\G");
    writeFile(c / "G" / "victim", "keep");
    // The tail of the long line would read as an entry of its own if the
    // line were taken in 511-character pieces.
    std::string padding(511 - 8, 'p');
    // "Comment " has 8 characters and the padding 503, so "Copied" begins exactly after the first
    // 511. The skipped line does not count as a failure either.
    writeLog("Comment " + padding + "Copied C:\\G\\victim\r\n");
    EXPECT_EQ(deinstall(), 0);
    EXPECT_EQ(qvtest::readWhole(c / "G" / "victim"), "keep");
}

} // namespace
