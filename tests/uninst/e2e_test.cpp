// End to end, without the screen: a whole installation driven the way the
// installing panel drives it, checked on the machine root as a user would
// see it, then removed again by the real qvuninst (started with the command
// the installer registered) or rolled back after a cancel.
#include "tests/uninst/fixture.h"
#include "tests/support/tree_snapshot.h"

#include <map>
#include <regex>
#include <sys/wait.h>

#include "install/instsys.h"
#include "install/panels.h"
#include "install/registry.h"
#include "install/uninst.h"
#include "lib/db/db.h"
#include "lib/host/registry.h"
#include "lib/host/shortcut.h"

namespace {

// The script ties the tests together: makeShortcut is given key names from [Shortcuts], not the
// texts themselves, and ErrUninstOpen is the message expected when the archive has no uninstaller.
const char* kInstallIni = R"([Install]
Title=Demo Game
InstallTypes=Typical
[Typical]
List=typical.lst
FullName=Typical (%.1f MB)
[Registry Settings]
Title=Demo Game
Company=Quorvale
Executable=GAME.EXE
Version=1.0
[Shortcuts]
Folder=Quorvale Demo
ProductTitle=Demo Game
ProductExe=GAME.EXE
Readme=Read Me
ReadmeFile=README.TXT
Ereg=Register
EregExe=REGISTER.EXE
[Strings]
ErrUninstOpen=The uninstaller is missing.
ErrUninstWrite=The uninstaller cannot be written.
ErrMovingUninst=Cannot move the log to %s
ErrDeinstall=Some items could not be removed.
ErrCreateRegKey=Cannot create %s
)";

// Each line is a letter, an equals sign and a value. DATA stands before the file inside it, so the
// folder is made and logged first. GAME.EXE is the first file, hence the only one copied when an
// installation is cancelled.
const char* kFileList = "s=4096\nd=DATA\nf=GAME.EXE\nf=README.TXT\nf=REGISTER.EXE\n"
                        "f=DATA\\LEVEL1.DAT\n";

// The blanks in this path matter: the registered uninstall command carries it without quotes, and
// the uninstaller must still read it whole.
const char* kDest = "C:\\Program Files\\Demo Game";

using qvtest::Snapshot;

// SetUp builds a machine and a CD, opens the archive and takes a snapshot. install() then goes
// through the installer's steps, and a test removes the result with the uninstaller as a separate
// process or with deinstall() in its own. Comparing a new snapshot with the first shows whether
// anything was left behind or lost. destPath is shared state: SetUp sets it, and a test that wants
// another folder changes it before calling install().
class EndToEnd : public MachineFixture {
protected:
    fs::path cd, programs, dest;

    // install.dat is packed once for the suite: the script, the file list and
    // the real uninstaller.
    static inline fs::path archive;
    // archive is set only after the packing has succeeded. If a step fails it stays empty, and the
    // check in SetUp then stops the tests before they copy from it.
    static void SetUpTestSuite() {
        char templ[] = "/tmp/qvuninst_datXXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        fs::path pack = fs::path(templ) / "pack";
        writeFile(pack / "INSTALL.INI", kInstallIni);
        writeFile(pack / "TYPICAL.LST", kFileList);
        // Members are packed under upper-case names but asked for in lower case later, as with
        // typical.lst, so the lookup must ignore case.
        fs::copy_file(QVUNINST_BIN, pack / "QVUNINST.EXE");
        fs::path out = fs::path(templ) / "install.dat";
        std::string cmd = std::string("'") + QVDAT_BIN + "' create -m store '" + out.string() +
                          "' '" + pack.string() + "' >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        archive = out;
    }
    static void TearDownTestSuite() {
        // With an error code, a removal that fails does not throw out of the suite's teardown.
        std::error_code ec;
        if (!archive.empty()) fs::remove_all(archive.parent_path(), ec);
        archive.clear();
    }

    // The order matters: the archive must be in place before db_init, db_init must run before the
    // settings are read from it, and the snapshot comes last, so that it holds the machine just
    // before an installation.
    void SetUp() override {
        MachineFixture::SetUp();
        cd = tmp / "cd";
        programs = c / "WINDOWS" / "Start Menu" / "Programs";
        dest = c / "Program Files" / "Demo Game";
        fs::create_directories(c / "Program Files"); // existed before: never removed

        // The CD: the files of the list, and install.dat holding the script,
        // the list and the real uninstaller.
        writeFile(cd / "GAME.EXE", std::string(3000, 'g'));
        writeFile(cd / "README.TXT", "Read me.\r\n");
        writeFile(cd / "REGISTER.EXE", "register");
        writeFile(cd / "DATA" / "LEVEL1.DAT", std::string(1000, '\1'));
        ASSERT_FALSE(archive.empty());
        fs::copy_file(archive, cd / "install.dat");

        ASSERT_GE(db_init("install.dat", nullptr, nullptr), 0);
        ASSERT_EQ(initSettings(), 1); // reads install.ini from the archive
        // Messages are collected instead of shown, so a test can check that there were none or
        // compare their text.
        instSetMessageFunc([](const char* text) { g_messages.emplace_back(text); });
        snprintf(destPath, sizeof destPath, "%s", kDest);
        before = snapshot();
    }
    void TearDown() override {
        db_exit();
        // install() leaves uninstLogEntry hooked into the registry code; it is taken out here, so
        // that later registry calls do not write to a closed log.
        regSetLogFunc(nullptr);
        MachineFixture::TearDown();
    }

    Snapshot snapshot() { return qvtest::snapshotTree(root); }

    // The installing panel's copying: the type's file list from the archive.
    void transfer(bool cancelAfterFirstFile) {
        db_file* list = db_fopen("typical.lst", "rt");
        ASSERT_NE(list, nullptr);
        char line[260];
        while (db_fgets(line, sizeof line, list)) {
            // Cuts the line at the first CR or LF, whichever comes first; a last line without
            // either stays whole.
            line[strcspn(line, "\r\n")] = '\0';
            // Skips the two-character prefix: "f=GAME.EXE" becomes destPath\GAME.EXE. The "s="
            // line gets a path too, but neither branch below uses it.
            std::string t = std::string(destPath) + "\\" + (line + 2);
            ASSERT_LT(t.size(), 260u);
            const char* target = t.c_str();
            if (strncmp(line, "d=", 2) == 0) {
                // createDir writes its own MadeDir entry, whereas a copied file has to be logged
                // by hand below.
                EXPECT_EQ(createDir(target), 1);
            } else if (strncmp(line, "f=", 2) == 0) {
                EXPECT_EQ(host_copy_file(line + 2, target), HOST_OK) << line;
                uninstLogEntry("Copied %s", target);
                // Leaves the loop, not the function, so the list is still closed. By now DATA has
                // been made and GAME.EXE copied and logged.
                if (cancelAfterFirstFile) break;
            }
        }
        db_fclose(list);
    }

    // The installing panel up to the log's move; cancel stops after the first file.
    void install(bool cancel = false) {
        // The log is opened before the destination exists, so that making that folder is itself
        // logged and can be undone. Until uninstClose the log therefore lies elsewhere.
        ASSERT_EQ(uninstCreate("Demo Game", destPath), 1);
        ASSERT_EQ(createDir(destPath), 1);
        transfer(cancel);
        if (!cancel) {
            // Must come before the registry calls: keys made without the hook would have no
            // AddedRegKey entry, and the uninstaller learns from the log what to remove.
            regSetLogFunc(uninstLogEntry);
            EXPECT_EQ(regAddAppKeys("Quorvale", "Demo Game", "1.0", destPath, "GAME.EXE"), 1);
            EXPECT_EQ(regAddUninstallKey("Demo Game", destPath), 1);
            // The last two arguments are keys of [Shortcuts], one for the shortcut's name and one
            // for its file: Readme and ReadmeFile give "Read Me.lnk" for README.TXT.
            EXPECT_EQ(makeShortcut("Quorvale Demo", destPath, "ProductTitle", "ProductExe"), 1);
            EXPECT_EQ(makeShortcut("Quorvale Demo", destPath, "Readme", "ReadmeFile"), 1);
            EXPECT_EQ(makeShortcut("Quorvale Demo", destPath, "Ereg", "EregExe"), 1);
            EXPECT_EQ(copyUninstallToWindows(), 1);
        }
        // Needed after a cancel as well: closing puts the finished log into the destination, where
        // the rollback test expects it.
        uninstClose();
    }

    // Reads the command under the title's key, or gives an empty string if the key cannot be
    // opened. Two editions with one title share that key, so the answer is the command of the
    // edition installed last; a test that needs the earlier one must save it first.
    static std::string uninstallString() {
        HostRegKey* k = nullptr;
        std::string key = std::string(HOST_REG_UNINSTALL) + "\\Demo Game";
        if (host_reg_open(HOST_HKEY_LOCAL_MACHINE, key.c_str(), &k) != HOST_OK) return "";
        char out[600] = "";
        host_reg_query_string(k, "UninstallString", out, sizeof out);
        host_reg_close(k);
        return out;
    }

    // Runs a command (the uninstaller) headless with the given answers;
    // returns its exit status. The transcript of its boxes is in transcript.
    int runHeadless(const std::string& command, const char* answers) {
        writeFile(tmp / "script.txt", answers);
        // Without this, a run that writes no transcript would be judged by the boxes of the run
        // before it.
        fs::remove(tmp / "transcript.txt");
        setenv("QV_VIDEO", "headless", 1);
        setenv("QV_SCRIPT", (tmp / "script.txt").c_str(), 1);
        setenv("QV_TRANSCRIPT", (tmp / "transcript.txt").c_str(), 1);
        // Starts at -1, so a program that could not be started is not taken for one that ended
        // with 0.
        int status = -1;
        EXPECT_EQ(host_run(nullptr, command.c_str(), nullptr, 1, &status), HOST_OK) << command;
        // The script and transcript are unset again, so a program started later does not use this
        // run's answers or write to its transcript. QV_VIDEO stays headless.
        unsetenv("QV_SCRIPT");
        unsetenv("QV_TRANSCRIPT");
        transcript = qvtest::readWhole(tmp / "transcript.txt");
        return status;
    }
    // Opens the key only to see whether it is there and closes it at once.
    static bool keyExists(const std::string& key) {
        HostRegKey* k = nullptr;
        if (host_reg_open(HOST_HKEY_LOCAL_MACHINE, key.c_str(), &k) != HOST_OK) return false;
        host_reg_close(k);
        return true;
    }

    // The machine as SetUp left it, which a complete removal or rollback must give back.
    Snapshot before;
    std::string transcript;
};

// Follows one installation through all its traces: files, log, registry, shortcuts and the copied
// uninstaller. Then it runs the command found in the registry, not one built by the test, so a
// wrong registration fails here too.
TEST_F(EndToEnd, InstallThenUninstallWithTheRegisteredCommand) {
    install();
    // The text after << is evaluated only when the check fails, and then there is a first message
    // to show.
    EXPECT_TRUE(g_messages.empty()) << g_messages.front();

    // The files.
    EXPECT_EQ(qvtest::readWhole(dest / "GAME.EXE"), std::string(3000, 'g'));
    EXPECT_EQ(qvtest::readWhole(dest / "README.TXT"), "Read me.\r\n");
    EXPECT_EQ(qvtest::readWhole(dest / "DATA" / "LEVEL1.DAT"), std::string(1000, '\1'));
    EXPECT_FALSE(fs::exists(c / "uninst.log"));

    // The log, line by line.
    auto lines = crlfLines(qvtest::readWhole(dest / "uninst.log"));
    const char* P = "C:\\WINDOWS\\Start Menu\\Programs\\Quorvale Demo";
    // The entries stand in the order things were made. Program Files has none, as SetUp made it
    // beforehand. Software has none of its own in the second group of keys, since SOFTWARE, the
    // same key in another case, is already logged. The copied uninstaller is not logged either.
    std::vector<std::string> want = {
        "Quorvale Uninstaller Version 1.0 (Jul 10 1997)",
        "Copyright (C) 1997 Quorvale. All rights reserved.",
        "",
        "Installation Report",
        "Please do not modify this file.",
        "",
        "Program: Demo Game",
        "<date>",
        "",
        "-- Log Begin --",
        "MadeDir C:\\Program Files\\Demo Game",
        "MadeDir C:\\Program Files\\Demo Game\\DATA",
        "Copied C:\\Program Files\\Demo Game\\GAME.EXE",
        "Copied C:\\Program Files\\Demo Game\\README.TXT",
        "Copied C:\\Program Files\\Demo Game\\REGISTER.EXE",
        "Copied C:\\Program Files\\Demo Game\\DATA\\LEVEL1.DAT",
        "AddedRegKey \\\\HKEY_LOCAL_MACHINE\\SOFTWARE",
        "AddedRegKey \\\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvale",
        "AddedRegKey \\\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvale\\Demo Game",
        "AddedRegKey \\\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvale\\Demo Game\\1.0",
        "AddedRegKey \\\\HKEY_LOCAL_MACHINE\\Software\\Microsoft",
        "AddedRegKey \\\\HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows",
        "AddedRegKey \\\\HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion",
        "AddedRegKey \\\\HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App "
        "Paths",
        "AddedRegKey \\\\HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App "
        "Paths\\GAME.EXE",
        "AddedRegKey "
        "\\\\HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
        "AddedRegKey "
        "\\\\HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
        "\\Demo Game",
        std::string("MadeDir ") + P,
        std::string("MadeShortcut ") + P + "\\Demo Game.lnk",
        std::string("MadeShortcut ") + P + "\\Read Me.lnk",
        std::string("MadeShortcut ") + P + "\\Register.lnk",
        "-- Log End--",
    };
    // Must stop the test when it fails, because the loop below indexes both lists up to the same
    // length.
    ASSERT_EQ(lines.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        // The time of installation differs on each run, so this line is matched against a pattern
        // that must cover it whole, including the final full stop.
        if (want[i] == "<date>")
            EXPECT_TRUE(std::regex_match(
                lines[i], std::regex(R"(Installed: \d\d/\d\d/\d\d at \d\d:\d\d:\d\d\.)")));
        else
            EXPECT_EQ(lines[i], want[i]) << "line " << i + 1;
    }

    // The registry file as a user reads it.
    std::string reg = qvtest::readWhole(root / "registry.reg");
    // In the registry file a backslash inside a quoted value is written twice, while the key names
    // in brackets keep single ones.
    for (const char* text : {
             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvale\\Demo Game\\1.0]",
             "@=\"C:\\\\Program Files\\\\Demo Game\\\\GAME.EXE\"",
             "\"Path\"=\"C:\\\\Program Files\\\\Demo Game\"",
             "\"DisplayName\"=\"Demo Game\"",
             "\"UninstallString\"=\"C:\\\\WINDOWS\\\\qvuninst.exe -fC:\\\\Program Files\\\\Demo "
             "Game\\\\uninst.log\"",
         })
        EXPECT_NE(reg.find(text), std::string::npos) << text << "\n" << reg;

    // The shortcuts.
    HostShortcut s{};
    ASSERT_EQ(host_lnk_read((std::string(P) + "\\Demo Game.lnk").c_str(), &s), HOST_OK);
    EXPECT_STREQ(s.target, "C:\\Program Files\\Demo Game\\GAME.EXE");
    EXPECT_STREQ(s.workdir, kDest);
    ASSERT_EQ(host_lnk_read((std::string(P) + "\\Register.lnk").c_str(), &s), HOST_OK);
    EXPECT_STREQ(s.target, "C:\\Program Files\\Demo Game\\REGISTER.EXE");

    // The uninstaller, byte for byte, and runnable.
    EXPECT_EQ(qvtest::readWhole(c / "WINDOWS" / "qvuninst.exe"), qvtest::readWhole(QVUNINST_BIN));
    // Equal bytes are not enough: the copy must also have the owner's execute permission, since it
    // is started as a program below.
    EXPECT_NE(fs::status(c / "WINDOWS" / "qvuninst.exe").permissions() & fs::perms::owner_exec,
              fs::perms::none);

    // Uninstall with the registered command, answering yes.
    std::string command = uninstallString();
    EXPECT_EQ(command, "C:\\WINDOWS\\qvuninst.exe -fC:\\Program Files\\Demo Game\\uninst.log");
    // Two boxes are answered in turn: yes to the question whether to remove, ok to the closing
    // report.
    writeFile(tmp / "script.txt", "answer yes\nanswer ok\n");
    setenv("QV_VIDEO", "headless", 1);
    setenv("QV_SCRIPT", (tmp / "script.txt").c_str(), 1);
    setenv("QV_TRANSCRIPT", (tmp / "transcript.txt").c_str(), 1);
    int status = -1;
    ASSERT_EQ(host_run(nullptr, command.c_str(), nullptr, 1, &status), HOST_OK);
    unsetenv("QV_SCRIPT");
    unsetenv("QV_TRANSCRIPT");
    EXPECT_EQ(status, 0);
    std::string transcript = qvtest::readWhole(tmp / "transcript.txt");
    EXPECT_NE(transcript.find("Remove Demo Game and all of its components?"), std::string::npos)
        << transcript;
    EXPECT_NE(transcript.find("Demo Game was removed."), std::string::npos) << transcript;
    // An empty difference means that the uninstaller removed its own copy too, although the log
    // has no entry for it.
    EXPECT_EQ(qvtest::snapshotDiff(before, snapshot()), "");
}

// Declining gives exit status 4, distinct from success. The comparison is with the installed
// machine, not with the one before, so even a single missing file or key would show.
TEST_F(EndToEnd, AnsweringNoRemovesNothing) {
    install();
    Snapshot installed = snapshot();
    writeFile(tmp / "script.txt", "answer no\n");
    setenv("QV_VIDEO", "headless", 1);
    setenv("QV_SCRIPT", (tmp / "script.txt").c_str(), 1);
    int status = -1;
    ASSERT_EQ(host_run(nullptr, uninstallString().c_str(), nullptr, 1, &status), HOST_OK);
    unsetenv("QV_SCRIPT");
    EXPECT_EQ(status, 4);
    EXPECT_EQ(qvtest::snapshotDiff(installed, snapshot()), "");
}

// The log holds the destination folder, DATA and GAME.EXE, and no keys or shortcuts, as those
// steps were not reached. deinstall() runs in the test's own process and must undo these entries
// and remove the log with its folder.
TEST_F(EndToEnd, CancelRollsBackToTheMachineAsBefore) {
    install(/*cancel=*/true);
    ASSERT_TRUE(fs::exists(dest / "uninst.log"));
    EXPECT_EQ(deinstall(), 0);
    EXPECT_TRUE(g_messages.empty());
    EXPECT_EQ(qvtest::snapshotDiff(before, snapshot()), "");
}

// The second installation into the same place makes no key or folder, but
// its log takes over the first one's entries (each once), so its Uninstall
// removes what the first made.
TEST_F(EndToEnd, InstallingTwiceLogsEveryKeyOnceAndUninstallRemovesAll) {
    install();
    const std::string first = qvtest::readWhole(dest / "uninst.log");
    install();
    EXPECT_TRUE(g_messages.empty());
    std::string log = qvtest::readWhole(dest / "uninst.log");
    for (const char* kind : {"AddedRegKey ", "MadeDir "}) {
        // Goes through the first log from one entry of this kind to the next; starting at at + 1
        // steps past the one just handled.
        for (size_t at = first.find(kind); at != std::string::npos; at = first.find(kind, at + 1)) {
            std::string line = first.substr(at, first.find("\r\n", at) - at);
            // The line end is part of the search, because one key can be the beginning of another:
            // without it, the entry for SOFTWARE would also be found in the one for
            // SOFTWARE\Quorvale and count as a duplicate.
            size_t once = log.find(line + "\r\n");
            EXPECT_NE(once, std::string::npos) << line;
            EXPECT_EQ(log.find(line + "\r\n", once + 1), std::string::npos) << line;
        }
    }
    EXPECT_EQ(runHeadless(uninstallString(), "answer yes\nanswer ok\n"), 0) << transcript;
    EXPECT_EQ(qvtest::snapshotDiff(before, snapshot()), "");
}

TEST_F(EndToEnd, TwoEditionsSharingTitleAndExecutableAreRemovedOneAfterTheOther) {
    // The demo, then the full game: the same title, executable and shortcut
    // names, another folder. The full game's installer finds the keys there
    // and writes its own values into them.
    install();
    // Only the folder changes; the title and the executable, and so the registry keys and shortcut
    // names, stay those of the first installation.
    snprintf(destPath, sizeof destPath, "C:\\GAMES\\FULL");
    install();
    EXPECT_TRUE(g_messages.empty());
    std::string fullCommand = uninstallString();
    EXPECT_EQ(fullCommand, "C:\\WINDOWS\\qvuninst.exe -fC:\\GAMES\\FULL\\uninst.log");
    const std::string app = std::string(HOST_REG_APP_PATHS) + "\\GAME.EXE";
    const std::string un = std::string(HOST_REG_UNINSTALL) + "\\Demo Game";

    // Removing the demo keeps everything the full game uses.
    EXPECT_EQ(runHeadless(std::string("C:\\WINDOWS\\qvuninst.exe -f") + kDest + "\\uninst.log",
                          "answer yes\nanswer ok\n"),
              0)
        << transcript;
    // The demo's own folder goes, but the keys, the uninstaller and the shortcut stay, since the
    // full game still relies on them. The report must name such items as kept.
    EXPECT_FALSE(fs::exists(dest));
    EXPECT_TRUE(keyExists(app));
    EXPECT_EQ(uninstallString(), fullCommand);
    EXPECT_TRUE(fs::exists(c / "WINDOWS" / "qvuninst.exe"));
    EXPECT_TRUE(fs::exists(c / "GAMES" / "FULL" / "GAME.EXE"));
    EXPECT_TRUE(fs::exists(programs / "Quorvale Demo" / "Demo Game.lnk"));
    EXPECT_NE(transcript.find("Demo Game was removed. These items stay for another product:"),
              std::string::npos)
        << transcript;

    // The full game can still be removed, with its registered command.
    EXPECT_EQ(runHeadless(fullCommand, "answer yes\nanswer ok\n"), 0) << transcript;
    // C:\GAMES goes as well as FULL inside it: it did not exist before, so the second installation
    // made and logged both.
    EXPECT_FALSE(fs::exists(c / "GAMES"));
    EXPECT_FALSE(keyExists(app));
    EXPECT_FALSE(keyExists(un));
    EXPECT_FALSE(fs::exists(c / "WINDOWS" / "qvuninst.exe"));
    EXPECT_FALSE(fs::exists(programs / "Quorvale Demo" / "Demo Game.lnk"));
}

TEST_F(EndToEnd, TheLaterEditionRemovedFirstLeavesTheEarlierOneRemovable) {
    // The full game takes the title's Uninstall entry; the demo's entry moves
    // beside it, so the shared uninstaller stays while the demo needs it.
    install();
    // Saved now, because the second installation overwrites the title's entry with its own
    // command.
    const std::string demoCommand = uninstallString();
    snprintf(destPath, sizeof destPath, "C:\\GAMES\\FULL");
    install();
    const std::string un = std::string(HOST_REG_UNINSTALL) + "\\Demo Game";
    EXPECT_EQ(uninstallString(), "C:\\WINDOWS\\qvuninst.exe -fC:\\GAMES\\FULL\\uninst.log");
    HostRegKey* k = nullptr;
    // The demo's entry must be found under the title with " (2)" added, holding its old command
    // unchanged.
    ASSERT_EQ(host_reg_open(HOST_HKEY_LOCAL_MACHINE, (un + " (2)").c_str(), &k), HOST_OK);
    char moved[600] = "";
    EXPECT_EQ(host_reg_query_string(k, "UninstallString", moved, sizeof moved), HOST_OK);
    host_reg_close(k);
    EXPECT_EQ(moved, demoCommand);

    EXPECT_EQ(runHeadless(uninstallString(), "answer yes\nanswer ok\n"), 0) << transcript;
    EXPECT_FALSE(fs::exists(c / "GAMES"));
    // The shared uninstaller must outlast the first removal, or the demo's saved command below
    // would have no program to start.
    EXPECT_TRUE(fs::exists(c / "WINDOWS" / "qvuninst.exe"));
    EXPECT_TRUE(fs::exists(dest / "GAME.EXE"));

    EXPECT_EQ(runHeadless(demoCommand, "answer yes\nanswer ok\n"), 0) << transcript;
    EXPECT_FALSE(fs::exists(dest));
    EXPECT_FALSE(keyExists(un));
    // Both entries are gone after the last removal, the title's own and the one moved beside it.
    EXPECT_FALSE(keyExists(un + " (2)"));
    EXPECT_FALSE(fs::exists(c / "WINDOWS" / "qvuninst.exe"));
}

TEST_F(EndToEnd, DestinationWithTwoSpacesInARow) {
    // The registered command keeps its form; the uninstaller gets the whole
    // text after -f from the command line as it was given.
    snprintf(destPath, sizeof destPath, "C:\\MY  GAME");
    install();
    EXPECT_TRUE(g_messages.empty());
    std::string command = uninstallString();
    EXPECT_EQ(command, "C:\\WINDOWS\\qvuninst.exe -fC:\\MY  GAME\\uninst.log");
    EXPECT_EQ(runHeadless(command, "answer yes\nanswer ok\n"), 0) << transcript;
    EXPECT_NE(transcript.find("Demo Game was removed."), std::string::npos) << transcript;
    // The full comparison also catches a path whose two blanks were joined into one, since C:\MY
    // GAME would then be left behind.
    EXPECT_EQ(qvtest::snapshotDiff(before, snapshot()), "");

    // From a shell, the path quoted as one argument is the only way to keep
    // both blanks: it is taken exactly.
    install();
    // Single quotes make the shell pass both blanks and the backslashes on unchanged. The answer
    // file is named here but written below, which is early enough, as the command runs only after
    // that.
    std::string cmd = "QV_VIDEO=headless QV_SCRIPT='" + (tmp / "yes.txt").string() + "' '" +
                      std::string(QVUNINST_BIN) + "' '-fC:\\MY  GAME\\uninst.log' >/dev/null 2>&1";
    writeFile(tmp / "yes.txt", "answer yes\nanswer ok\n");
    int rc = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << rc;
    EXPECT_FALSE(fs::exists(c / "MY  GAME"));
}

TEST_F(EndToEnd, CommandLineErrorsAndExitStatus) {
    const std::string bin = QVUNINST_BIN;
    // Each call overwrites out.txt and err.txt, so a test must read them before the next call. A
    // program that does not exit normally gives -1, which matches none of the expected codes.
    auto run = [&](const std::string& args) {
        std::string cmd = "QV_VIDEO=headless QV_TRANSCRIPT='" + (tmp / "t.txt").string() + "' '" +
                          bin + "' " + args + " >'" + (tmp / "out.txt").string() + "' 2>'" +
                          (tmp / "err.txt").string() + "'";
        int rc = std::system(cmd.c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    };
    // A log that is not there is a failure, not a usage error; the path after
    // "-f " has no leading blank.
    EXPECT_EQ(run("-f 'C:\\NO WHERE\\uninst.log'"), 1);
    std::string err = qvtest::readWhole(tmp / "err.txt");
    EXPECT_NE(err.find("Cannot read the uninstall log C:\\NO WHERE\\uninst.log: No such file"),
              std::string::npos)
        << err;
    EXPECT_EQ(run("'-fC:\\NOWHERE\\uninst.log'"), 1);
    // A damaged log is refused (3); usage errors are 2.
    writeFile(c / "GAMES" / "X" / "uninst.log", "not a log");
    EXPECT_EQ(run("'-fC:\\GAMES\\X\\uninst.log'"), 3) << qvtest::readWhole(tmp / "err.txt");
    EXPECT_EQ(run(""), 2);
    // An option without its path is a usage error, as is an extra argument before a complete one,
    // even though the log named there exists.
    EXPECT_EQ(run("-f"), 2);
    EXPECT_EQ(run("extra '-fC:\\GAMES\\X\\uninst.log'"), 2);
    // Reads what the last call wrote, the one with the extra argument.
    EXPECT_NE(qvtest::readWhole(tmp / "err.txt").find("usage: qvuninst"), std::string::npos);
    EXPECT_EQ(run("--help"), 0);
    EXPECT_NE(qvtest::readWhole(tmp / "out.txt").find("usage: qvuninst"), std::string::npos);
    EXPECT_EQ(run("--version"), 0);
    EXPECT_EQ(qvtest::readWhole(tmp / "out.txt"),
              std::string("qvuninst (Quorvale CD kit) ") + QV_VERSION + "\n");
}

TEST_F(EndToEnd, UninstallerMissingFromTheArchive) {
    // Closes the archive that SetUp opened, so the lookup of the uninstaller fails. The copy must
    // then report the script's ErrUninstOpen text once and leave no file behind in the Windows
    // folder.
    db_exit(); // no archive: no member named qvuninst.exe
    EXPECT_EQ(copyUninstallToWindows(), 0);
    EXPECT_EQ(g_messages, std::vector<std::string>{"The uninstaller is missing."});
    EXPECT_FALSE(fs::exists(c / "WINDOWS" / "qvuninst.exe"));
}

} // namespace
