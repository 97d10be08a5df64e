#include "tests/install/fixture.h"
#include "tests/support/tree_snapshot.h"

#include <string>
#include <vector>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include "tests/support/tree_snapshot.h"

#include "install/instsys.h"
#include "install/panels.h"
#include "install/uninst.h"
#include "lib/host/registry.h"

namespace {

namespace fs = std::filesystem;

// What the test side saw, and when it answers the cancel question.
struct Seen {
    int polls = 0;
    int updates = 0;
    uint32_t lastWritten = 0, lastTotal = 0;
    int cancelAtPoll = -1; // the poll that reports Escape
    bool answerYes = false;
    int questions = 0;
    int mouseHidden = 0; // hide minus show
    std::vector<std::string> steps, notices;
    std::vector<std::string> questionsAsked;
    int stopAfterCopy = 0; // a request to stop arrives during the steps after the copy
};
Seen* seen;

const InstallUi kTestUi = {
    .showBackground = [](const char*) {},
    .hideMouse = [] { seen->mouseHidden++; },
    .showMouse = [] { seen->mouseHidden--; },
    .step = [](const char* t) { seen->steps.emplace_back(t); },
    .progressInit = [](const char*, const char*) { return 1; },
    .progressUpdate =
        [](uint32_t w, uint32_t t) {
            seen->updates++;
            seen->lastWritten = w;
            seen->lastTotal = t;
        },
    .progressClose = [] {},
    .notice = [](const char* t) { seen->notices.emplace_back(t); },
    .pollCancel = [] { return ++seen->polls == seen->cancelAtPoll ? 1 : 0; },
    .askCancel =
        [](const char* q) {
            seen->questionsAsked.emplace_back(q);
            return seen->answerYes ? 1 : 0;
        },
    .stopRequested = [] { return seen->stopAfterCopy; },
};

const char* kScript = "[Install]\n"
                      "Title=Test Game\n"
                      "InstallTypes=Typical, Tiny\n"
                      "[Typical]\n"
                      "List=typ.lst\n"
                      "[Tiny]\n"
                      "List=tiny.lst\n"
                      "[Registry Settings]\n"
                      "Title=Test Game\n"
                      "Company=Quorvale\n"
                      "Executable=GAME.EXE\n"
                      "Version=1.0\n"
                      "[Shortcuts]\n"
                      "Folder=Test Game\n"
                      "ProductTitle=Test Game\n"
                      "ProductExe=GAME.EXE\n"
                      "ReadmeFile=README.TXT\n"
                      "[Strings]\n"
                      "ErrNoDrivesFree=No drive has room.\n"
                      "ErrNoDrive=No such drive.\n"
                      "ErrFreeSpace=Drive %c: is too small.\n"
                      "ErrFileList=No file list.\n"
                      "ErrCreateDir=Cannot make %s\n"
                      "ErrOpenWriteFile=Cannot create %s\n"
                      "ErrReadFile=Cannot read %s\n"
                      "ErrWriteFile=Error %d writing %s\n"
                      "InstallCancelStr=Cancel the installation?\n"
                      "ErrUninstOpen=No uninstaller.\n"
                      "ErrUninstWrite=Cannot write the uninstaller.\n"
                      "ErrMovingUninst=Cannot move the log to %s\n"
                      "ErrFindUninstLog=No log %s\n"
                      "ErrDeinstall=Some things were left.\n"
                      "DriveListEntry=%c: %u MB\n";

// Free space of the fake machine: C has plenty, E little, others none.
int fakeFree(char letter, uint64_t* bytes) {
    switch (letter) {
        case 'C':
            *bytes = 500000000u;
            return HOST_OK;
        case 'E':
            *bytes = 1000u;
            return HOST_OK;
        default:
            return HOST_ENOENT;
    }
}

class Panels : public InstallFixture {
protected:
    Seen s;
    fs::path driveC;
    const InstallUi* oldUi = nullptr;

    void SetUp() override {
        InstallFixture::SetUp();
        seen = &s;
        oldUi = panelsSetUi(&kTestUi);
        instSetFreeSpaceFunc(fakeFree);
        driveC = root / "drive_c";
        // A game, a file over two pieces, an empty file, a nested folder.
        write("GAME.EXE", pattern(3 * 8192 + 100, 1));
        write("README.TXT", "Read me.\r\n");
        write("DATA/BIG.DAT", pattern(TRANSFER_PIECE + 5000, 2));
        write("DATA/EMPTY.SAV", "");
        write("DATA/LEVELS/L1.MAP", pattern(8192, 3));
        write("qvuninst.exe", "#!/bin/sh\nexit 0\n");
        write("install.ini", kScript);
        write("typ.lst", "s=" + std::to_string(totalTypical()) +
                             "\nd=DATA\nd=DATA\\LEVELS\nf=GAME.EXE\nf=README.TXT\n"
                             "f=DATA\\BIG.DAT\nf=DATA\\EMPTY.SAV\nf=DATA\\LEVELS\\L1.MAP\n");
        write("tiny.lst", "s=10\nf=README.TXT\n");
        loadScript();
        ASSERT_EQ(initInstTypes(), 1);
        initDriveSizes();
    }
    void TearDown() override {
        freeDriveSizes();
        instSetFreeSpaceFunc(nullptr);
        panelsSetUi(oldUi);
        seen = nullptr;
        InstallFixture::TearDown();
    }
    static std::string pattern(size_t n, int seed) {
        std::string out(n, '\0');
        uint32_t x = 2463534242u + uint32_t(seed);
        for (char& c : out) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            c = char(x);
        }
        return out;
    }
    static size_t totalTypical() {
        return (3 * 8192 + 100) + 10 + (TRANSFER_PIECE + 5000) + 0 + 8192;
    }
    static int blocksOf(size_t n) { return int((n + 8191) / 8192); }
    static int blocksTypical() {
        return blocksOf(3 * 8192 + 100) + 1 + blocksOf(TRANSFER_PIECE + 5000) + 0 + 1;
    }
    fs::path installed(const std::string& rel) { return driveC / "GAME" / rel; }
    std::string log() { return read(installed("uninst.log")); }
    // Next with the type and \GAME on drive C.
    void next(int type = 0) { ASSERT_EQ(installPanelNext(type, 0, "\\GAME"), 1); }
    static bool keyExists(const char* key) {
        HostRegKey* k = nullptr;
        if (host_reg_open(HOST_HKEY_LOCAL_MACHINE, key, &k) != HOST_OK) return false;
        host_reg_close(k);
        return true;
    }
};

TEST_F(Panels, NextBuildsTheDestinationOrRefuses) {
    const std::string tooLong(300, 'x');
    fs::create_directories(tmp / "e");
    fs::create_directory_symlink(tmp / "e", root / "dosdevices" / "e:");
    struct Case {
        int type;
        const char* text;
        const char* dest;    // null: refused
        const char* message; // the box of a refusal
    } cases[] = {
        {0, "\\GAMES\\X", "C:\\GAMES\\X", nullptr},
        {0, "GAMES\\X", "C:\\GAMES\\X", nullptr},
        {0, "c:\\ok", "c:\\ok", nullptr},
        {0, "C:/GAMES//Y/", "C:\\GAMES\\Y", nullptr}, // "/" separates too
        {0, "C:GAMES\\Z", "C:\\GAMES\\Z", nullptr},
        {1, "E:\\X", "E:\\X", nullptr}, // 10 bytes x 1.13 fit in E's 1000
        {0, "e:\\x", nullptr, "Drive e: is too small."},
        {0, "Q:\\X", nullptr, "No such drive."},
        {0, "1:\\X", nullptr, "No such drive."},
        {0, tooLong.c_str(), nullptr, nullptr},
    };
    for (const Case& c : cases) {
        messages.clear();
        destPath[0] = '\0';
        std::string text = c.text;
        int r = installPanelNext(c.type, 0, text.c_str());
        EXPECT_EQ(r, c.dest ? 1 : 0) << text;
        if (c.dest) {
            EXPECT_STREQ(destPath, c.dest);
            EXPECT_EQ(installType, c.type);
            EXPECT_TRUE(messages.empty()) << messages[0];
            uninstClose(); // the log Next opened
        } else if (c.message) {
            ASSERT_EQ(messages.size(), 1u) << text;
            EXPECT_EQ(messages[0], c.message);
        } else {
            EXPECT_EQ(messages.size(), 1u); // too long: ErrCreateDir
        }
    }
    // The destination was made and logged.
    EXPECT_TRUE(fs::is_directory(driveC / "GAMES" / "X"));
}

TEST_F(Panels, NextWithoutAnyDriveRefuses) {
    instSetFreeSpaceFunc([](char, uint64_t* b) -> int {
        *b = 0;
        return HOST_OK;
    });
    initDriveSizes();
    EXPECT_EQ(installPanelNext(0, 0, "C:\\X"), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "No drive has room.");
    EXPECT_FALSE(fs::exists(driveC / "X"));
}

TEST_F(Panels, InstallCopiesEveryFileBlockByBlockAndLogsIt) {
    next();
    EXPECT_EQ(panelInstalling(), PANEL_DONE);
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_EQ(installFailures(), 0);
    for (const char* f :
         {"GAME.EXE", "README.TXT", "DATA/BIG.DAT", "DATA/EMPTY.SAV", "DATA/LEVELS/L1.MAP"})
        EXPECT_EQ(read(installed(f)), read(cd / f)) << f;
    EXPECT_EQ(fs::file_size(installed("DATA/EMPTY.SAV")), 0u);
    // One poll and one progress update per block of 8192 bytes.
    EXPECT_EQ(s.polls, blocksTypical());
    EXPECT_EQ(s.updates, blocksTypical());
    EXPECT_EQ(s.lastWritten, totalTypical());
    EXPECT_EQ(s.lastTotal, totalTypical());
    EXPECT_EQ(s.mouseHidden, 0);
    // The log: folders before their files, every file, then the registry.
    std::string l = log();
    const char* order[] = {"MadeDir C:\\GAME\r\n",
                           "MadeDir C:\\GAME\\DATA\r\n",
                           "MadeDir C:\\GAME\\DATA\\LEVELS\r\n",
                           "Copied C:\\GAME\\GAME.EXE\r\n",
                           "Copied C:\\GAME\\README.TXT\r\n",
                           "Copied C:\\GAME\\DATA\\BIG.DAT\r\n",
                           "Copied C:\\GAME\\DATA\\EMPTY.SAV\r\n",
                           "Copied C:\\GAME\\DATA\\LEVELS\\L1.MAP\r\n",
                           "AddedRegKey \\\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvale\r\n",
                           "MadeShortcut C:\\WINDOWS\\Start Menu\\Programs\\Test Game\\Test "
                           "Game.lnk\r\n",
                           "-- Log End--\r\n"};
    size_t at = 0;
    for (const char* line : order) {
        size_t found = l.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\n" << l;
        if (found != std::string::npos) at = found;
    }
    EXPECT_TRUE(keyExists("SOFTWARE\\Quorvale\\Test Game\\1.0"));
    EXPECT_TRUE(fs::exists(driveC / "WINDOWS" / "qvuninst.exe"));
    EXPECT_FALSE(fs::exists(driveC / "uninst.log")); // moved into the destination
    // The steps, in their order.
    std::vector<std::string> steps = {"Copying files", "Adding registry keys", "Making shortcuts",
                                      "Placing the uninstaller", "Closing the uninstall log"};
    EXPECT_EQ(s.steps, steps);
}

TEST_F(Panels, EscapeAnsweredYesRollsEverythingBack) {
    next();
    s.cancelAtPoll = blocksOf(3 * 8192 + 100) + 1 + 50; // inside BIG.DAT
    s.answerYes = true;
    EXPECT_EQ(panelInstalling(), PANEL_QUIT);
    EXPECT_EQ(s.questionsAsked, std::vector<std::string>{"Cancel the installation?"});
    EXPECT_EQ(s.polls, s.cancelAtPoll); // nothing after the answer
    EXPECT_EQ(s.mouseHidden, -1);       // the cursor stays shown after yes
    EXPECT_FALSE(fs::exists(driveC / "GAME"));
    EXPECT_FALSE(fs::exists(driveC / "uninst.log"));
    EXPECT_FALSE(keyExists("SOFTWARE\\Quorvale"));
    EXPECT_FALSE(fs::exists(driveC / "WINDOWS" / "qvuninst.exe"));
    EXPECT_TRUE(messages.empty()) << messages[0];
}

TEST_F(Panels, EscapeAnsweredNoGoesOnWithTheSameBlock) {
    next();
    s.cancelAtPoll = 3;
    s.answerYes = false;
    EXPECT_EQ(panelInstalling(), PANEL_DONE);
    EXPECT_EQ(s.questionsAsked.size(), 1u);
    EXPECT_EQ(s.mouseHidden, 0);
    EXPECT_EQ(s.polls, blocksTypical());
    EXPECT_EQ(read(installed("GAME.EXE")), read(cd / "GAME.EXE"));
    EXPECT_NE(log().find("Copied C:\\GAME\\GAME.EXE"), std::string::npos);
    EXPECT_EQ(installFailures(), 0);
}

TEST_F(Panels, EveryFailureOfTheCopyIsShownAndCounted) {
    fs::create_directories(driveC / "GAME");
    write("typ.lst", "s=100\n"
                     "f=NOWHERE\\A.TXT\n"     // its folder was never made
                     "f=MISSING.TXT\n"        // not on the CD
                     "d=BLOCKED\\SUB\n"       // a file stands where the folder goes
                     "f=..\\..\\WINDOWS\\X\n" // outside the destination
                     "d=C:\\ELSEWHERE\n"
                     "f=\\ROOT.TXT\n"
                     "f=README.TXT\n");
    std::ofstream(driveC / "GAME" / "BLOCKED") << "x";
    settingsClose();
    db_exit();
    loadScript();
    ASSERT_EQ(initInstTypes(), 1);
    next();
    transferFiles();
    std::vector<std::string> expected = {
        "Cannot create C:\\GAME\\NOWHERE\\A.TXT",
        "Cannot read MISSING.TXT",
        "Cannot make C:\\GAME\\BLOCKED\\SUB",
        "Cannot create ..\\..\\WINDOWS\\X",
        "Cannot make C:\\ELSEWHERE",
        "Cannot create \\ROOT.TXT",
    };
    EXPECT_EQ(messages, expected);
    EXPECT_EQ(installFailures(), 6);
    uninstClose();
    std::string l = log();
    // The unreadable source stays logged, but no empty copy takes its
    // name; a file that could not be created is not logged.
    EXPECT_NE(l.find("Copied C:\\GAME\\MISSING.TXT"), std::string::npos);
    EXPECT_FALSE(fs::exists(installed("MISSING.TXT")));
    EXPECT_EQ(l.find("A.TXT"), std::string::npos);
    EXPECT_NE(l.find("Copied C:\\GAME\\README.TXT"), std::string::npos);
    EXPECT_FALSE(fs::exists(driveC / "ELSEWHERE"));
    EXPECT_FALSE(fs::exists(driveC / "WINDOWS" / "X"));
}

TEST_F(Panels, MissingFileListIsAFailure) {
    write("install.ini", std::string(kScript) + "[Tiny]\nList=gone.lst\n");
    settingsClose();
    db_exit();
    loadScript();
    ASSERT_EQ(initInstTypes(), 1);
    messages.clear();
    next(1);
    EXPECT_EQ(panelInstalling(), PANEL_DONE);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0], "No file list.");
    EXPECT_EQ(installFailures(), 1);
}

TEST_F(Panels, WriteFailureRemovesThePartialFile) {
    next();
    // Files may grow to 64 KiB: BIG.DAT fails part way, as on a full disk.
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = {64 * 1024, old.rlim_max};
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    transferFiles();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Error 27 writing C:\\GAME\\DATA\\BIG.DAT"); // EFBIG
    EXPECT_EQ(installFailures(), 1);
    EXPECT_FALSE(fs::exists(installed("DATA/BIG.DAT")));
    uninstClose();
    EXPECT_EQ(log().find("BIG.DAT"), std::string::npos);
    // The files after it were still copied.
    EXPECT_EQ(read(installed("DATA/LEVELS/L1.MAP")), read(cd / "DATA/LEVELS/L1.MAP"));
}

TEST_F(Panels, TheSourceItselfIsNeverEmptied) {
    // Next refuses the CD (below); the copy still never truncates its source
    // when the destination is the CD's own folder.
    installType = 1;
    std::snprintf(destPath, INST_PATH_LEN, "D:\\");
    std::string before = read(cd / "README.TXT");
    transferFiles();
    EXPECT_EQ(read(cd / "README.TXT"), before);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Cannot create D:\\README.TXT");
}

TEST_F(Panels, NextRefusesPlacesNoProductMayHoldBeforeWritingAnything) {
    // Every drive has room, the CD too (a type of size 0 fits a CD's 0 bytes).
    instSetFreeSpaceFunc([](char, uint64_t* b) -> int {
        *b = 500000000u;
        return HOST_OK;
    });
    initDriveSizes();
    fs::create_directory_symlink("/", root / "dosdevices" / "z:");
    qvtest::Snapshot before = qvtest::snapshotTree(root), cdBefore = qvtest::snapshotTree(cd);
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"C:\\", "it is the root of drive C:"},
        {"\\", "it is the root of drive C:"},
        {"C:\\WINDOWS", "it is the Windows folder, lies in it or holds it"},
        {"c:/windows/system", "it is the Windows folder, lies in it or holds it"},
        {"C:\\WINDOWS\\Start Menu\\Programs\\Test Game",
         "it is the Windows folder, lies in it or holds it"},
        {"D:\\", "it is the root of drive D:"},
        {"D:\\GAME", "it is on the CD (drive D:)"},
        {"Z:\\tmp\\GAME", "it lies outside the machine (its drive shows the host's own folders)"},
        {"C:\\GAMES\\..\\WINDOWS", "it climbs with \"..\""},
        {"C:\\GA\x01ME", "it holds a control character"},
        {"C:\\GAME\tS", "it holds a control character"},
        {"C:\\GA?ME", "it holds the character ?, which no Windows name may hold"},
        {"C:\\A:B", "it holds the character :, which no Windows name may hold"},
    };
    for (const auto& c : cases) {
        messages.clear();
        EXPECT_EQ(installPanelNext(1, 0, c.text), 0) << c.text;
        ASSERT_EQ(messages.size(), 1u) << c.text;
        EXPECT_NE(messages[0].find(std::string(": ") + c.why + ".\nChoose another folder."),
                  std::string::npos)
            << c.text << ": " << messages[0];
        EXPECT_FALSE(uninstIsOpen()) << c.text;
    }
    EXPECT_EQ(qvtest::snapshotDiff(before, qvtest::snapshotTree(root)), "");
    EXPECT_EQ(qvtest::snapshotDiff(cdBefore, qvtest::snapshotTree(cd)), "");
}

TEST_F(Panels, AnotherProductsFolderIsRefusedAndTheSameProductReinstalls) {
    fs::create_directories(driveC / "GAME");
    write("other.log", "Quorvale Uninstaller\r\nProgram: Other Game\r\n-- Log Begin --\r\n"
                       "Copied C:\\GAME\\OTHER.EXE\r\n-- Log End--\r\n");
    fs::copy_file(cd / "other.log", driveC / "GAME" / "uninst.log");
    EXPECT_EQ(installPanelNext(0, 0, "\\GAME"), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "The folder C:\\GAME cannot hold this product: it holds Other Game (its "
                           "uninstall log); remove that product first.\nChoose another folder.");
    EXPECT_FALSE(uninstIsOpen());
    EXPECT_EQ(read(driveC / "GAME" / "uninst.log"), read(cd / "other.log"));

    // The same product again: its earlier entries are carried, each once.
    fs::remove_all(driveC / "GAME");
    messages.clear();
    next(1);
    ASSERT_EQ(panelInstalling(), PANEL_DONE);
    const std::string first = log();
    next(0);
    EXPECT_TRUE(messages.empty()) << messages[0]; // its own files: no question
    ASSERT_EQ(panelInstalling(), PANEL_DONE);
    const std::string second = log();
    for (const char* entry : {"MadeDir C:\\GAME\r\n", "Copied C:\\GAME\\README.TXT\r\n"}) {
        size_t at = second.find(entry);
        ASSERT_NE(at, std::string::npos) << entry << second;
        EXPECT_EQ(second.find(entry, at + 1), std::string::npos) << entry << second;
    }
    EXPECT_NE(second.find("Copied C:\\GAME\\GAME.EXE\r\n"), std::string::npos);
    EXPECT_NE(first, second);

    // A reinstall cancelled halfway leaves the earlier installation whole.
    qvtest::Snapshot installed = qvtest::snapshotTree(root);
    next(0);
    s.cancelAtPoll = s.polls + 8;
    s.answerYes = true;
    EXPECT_EQ(panelInstalling(), PANEL_QUIT);
    EXPECT_EQ(qvtest::snapshotDiff(installed, qvtest::snapshotTree(root)), "");
}

// The roll-back removes what the installation made in this process, with
// the uninstaller's rules and no question of its own (the CD's qvuninst.exe
// here would only record that it ran), and says what is left.
TEST_F(Panels, RollBackLeavesNothingOrNamesWhatIsLeft) {
    write("qvuninst.exe", "#!/bin/sh\necho ran > \"$QV_ROOT/../ran.txt\"\n");
    struct Case {
        const char* name;
        const char* script; // added to the script
        int stopAfterCopy;  // a request to stop during the registry steps
        int damage;         // 1 a folder where a file was; 2 the log kept at C:\uninst.log
        int installed;      // panelInstalling's result
        int failures;       // installFailures
        const char* message;
        int rolledBack; // rollBackInstall's result (after PANEL_DONE)
    } cases[] = {
        {"complete", "", 0, 0, PANEL_DONE, 0, nullptr, 1},
        {"no registry settings", "[Registry Settings]\nExecutable=\nVersion=\n", 0, 0, PANEL_DONE,
         1,
         "Some registry entries are missing in INSTALL.INI!\n[Registry Settings] Executable, "
         "Version",
         1},
        {"stop after the copy", "", 1, 0, PANEL_QUIT, 0, nullptr, 1},
        {"the log was not moved", "", 0, 2, PANEL_DONE, 0, nullptr, 1},
        {"a file cannot be removed", "", 0, 1, PANEL_DONE, 0, nullptr, 0}, // last: it leaves keys
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        write("install.ini", std::string(kScript) + k.script);
        settingsClose();
        db_exit();
        loadScript();
        ASSERT_EQ(initInstTypes(), 1);
        messages.clear();
        s = Seen{};
        s.stopAfterCopy = k.stopAfterCopy;
        s.answerYes = true;
        qvtest::Snapshot before = qvtest::snapshotTree(root);
        next();
        EXPECT_EQ(panelInstalling(), k.installed);
        EXPECT_EQ(installFailures(), k.failures);
        if (k.message) {
            EXPECT_EQ(messages, std::vector<std::string>{k.message});
        } else {
            EXPECT_TRUE(messages.empty()) << messages[0];
        }
        if (k.installed == PANEL_DONE) {
            if (k.damage == 1) {
                fs::remove(installed("README.TXT"));
                fs::create_directories(installed("README.TXT"));
                std::ofstream(installed("README.TXT") / "KEEP") << "x";
            }
            if (k.damage == 2) fs::rename(installed("uninst.log"), driveC / "uninst.log");
            messages.clear();
            EXPECT_EQ(rollBackInstall(), k.rolledBack);
        }
        EXPECT_EQ(installLeftovers() == 0, k.rolledBack == 1);
        EXPECT_FALSE(fs::exists(tmp / "ran.txt"));
        if (k.rolledBack) {
            EXPECT_EQ(qvtest::snapshotDiff(before, qvtest::snapshotTree(root)), "");
            EXPECT_TRUE(messages.empty()) << messages[0];
        } else {
            // What is left is named, and the log keeps it for another try.
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_NE(messages[0].find("These items could not be removed:\nCould not remove "
                                       "C:\\GAME\\README.TXT: it is a folder"),
                      std::string::npos)
                << messages[0];
            EXPECT_TRUE(fs::exists(installed("uninst.log")));
            fs::remove_all(installed(""));
            EXPECT_EQ(rollBackInstall(), 0); // no log any more: still not "nothing left"
            EXPECT_GT(installLeftovers(), 0);
            fs::remove_all(driveC / "GAME");
            break; // the registry keeps this case's entries
        }
    }
}

TEST_F(Panels, UserFilesAreAskedAboutKeptAsideAndPutBackByTheRollBack) {
    fs::create_directories(driveC / "GAME" / "DATA");
    std::ofstream(driveC / "GAME" / "README.TXT", std::ios::binary) << "the user's own";
    std::ofstream(driveC / "GAME" / "DATA" / "EMPTY.SAV", std::ios::binary) << "saved game";
    qvtest::Snapshot before = qvtest::snapshotTree(root);

    panelsSetReplaceAnswer(0); // setup /S without /OVERWRITE
    EXPECT_EQ(installPanelNext(0, 0, "\\GAME"), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "C:\\GAME already holds 2 files that this product would replace but "
                           "did not install (README.TXT, ...); nothing was installed. /OVERWRITE "
                           "keeps them aside, and the uninstall puts them back.");
    EXPECT_EQ(qvtest::snapshotDiff(before, qvtest::snapshotTree(root)), "");

    panelsSetReplaceAnswer(1);
    next();
    panelsSetReplaceAnswer(-1);
    s.cancelAtPoll = 8; // in BIG.DAT, after README.TXT was replaced
    s.answerYes = true;
    EXPECT_EQ(panelInstalling(), PANEL_QUIT);
    EXPECT_EQ(qvtest::snapshotDiff(before, qvtest::snapshotTree(root)), "");
}

// The log the installer writes must stay one the uninstaller reads: a list
// whose entries would pass that bound is refused before anything is copied,
// and the installation is rolled back.
TEST_F(Panels, AListWhoseLogWouldPassTheUninstallersBoundIsRefusedBeforeCopying) {
    std::string list = "s=10\nf=README.TXT\n";
    std::string name(240, 'A');
    size_t lines = UNINST_LOG_MAX / (sizeof "Copied C:\\GAME\\" + name.size()) + 1;
    for (size_t i = 0; i < lines; i++) list += "f=" + name + std::to_string(i) + "\n";
    write("tiny.lst", list);
    settingsClose();
    db_exit();
    loadScript();
    ASSERT_EQ(initInstTypes(), 1);
    next(1);
    EXPECT_EQ(panelInstalling(), PANEL_QUIT);
    EXPECT_EQ(installRefused(), 1); // not a cancel
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages[0].find("more files than an uninstall log can hold"), std::string::npos)
        << messages[0];
    EXPECT_EQ(s.polls, 0); // nothing was copied
    EXPECT_FALSE(fs::exists(driveC / "GAME"));
    EXPECT_FALSE(fs::exists(driveC / "uninst.log"));
}

// A reinstall over links planted at every name the installer writes (a
// product file, the kept log, the temporary log, the Start-menu shortcut):
// each is replaced by the installer's own file, nothing outside the machine
// root is written, and a hard link's other name keeps its content.
TEST_F(Panels, ReinstallReplacesPlantedLinksWithoutWritingThroughThem) {
    next();
    ASSERT_EQ(panelInstalling(), PANEL_DONE);
    fs::path outside = tmp / "outside";
    fs::create_directories(outside);
    fs::path lnk = driveC / "WINDOWS/Start Menu/Programs/Test Game/Test Game.lnk";
    const fs::path planted[] = {installed("GAME.EXE"), installed("uninst.log"),
                                driveC / "uninst.log", lnk};
    int i = 0;
    for (const fs::path& p : planted) {
        fs::path victim = outside / ("victim" + std::to_string(i++));
        std::ofstream(victim) << "keep me";
        fs::remove(p);
        fs::create_symlink(victim, p);
    }
    fs::remove(installed("README.TXT"));
    std::ofstream(outside / "hard") << "keep me";
    fs::create_hard_link(outside / "hard", installed("README.TXT"));
    qvtest::Snapshot before = qvtest::snapshotTree(outside);

    // With its log replaced by a link, the product's files are no longer
    // known as its own: they are kept aside (the links themselves moved).
    messages.clear();
    panelsSetReplaceAnswer(1);
    next();
    panelsSetReplaceAnswer(-1);
    ASSERT_EQ(panelInstalling(), PANEL_DONE);
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_EQ(installFailures(), 0);
    EXPECT_EQ(qvtest::snapshotDiff(before, qvtest::snapshotTree(outside)), "");
    for (const fs::path& p : {installed("GAME.EXE"), installed("uninst.log"), lnk})
        EXPECT_FALSE(fs::is_symlink(p)) << p;
    EXPECT_EQ(read(installed("GAME.EXE")), read(cd / "GAME.EXE"));
    EXPECT_EQ(read(installed("README.TXT")), read(cd / "README.TXT"));
    EXPECT_NE(log().find("-- Log End--"), std::string::npos);
}

// CD files that are no plain files of the CD are refused with ErrReadFile at
// once: a FIFO (open() would wait for a writer for good), a link to a device
// that never ends, links that lead out of the CD to a file or a folder.
TEST_F(Panels, CdFilesThatAreNotPlainFilesOfTheCdAreRefused) {
    fs::path outside = tmp / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "shadow") << "secret";
    ASSERT_EQ(mkfifo((cd / "PIPE.DAT").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", cd / "ZERO.DAT");
    fs::create_symlink(outside / "shadow", cd / "SHADOW.TXT");
    fs::create_symlink(outside, cd / "ETC");
    write("tiny.lst",
          "s=10\nd=ETC\nf=PIPE.DAT\nf=ZERO.DAT\nf=SHADOW.TXT\nf=ETC\\shadow\nf=README.TXT\n");
    settingsClose();
    db_exit();
    loadScript();
    ASSERT_EQ(initInstTypes(), 1);
    sourcePath[0] = 'D', sourcePath[1] = ':', sourcePath[2] = '\\', sourcePath[3] = '\0';
    next(1);
    transferFiles();
    std::vector<std::string> expected = {"Cannot read PIPE.DAT", "Cannot read ZERO.DAT",
                                         "Cannot read SHADOW.TXT", "Cannot read ETC\\shadow"};
    EXPECT_EQ(messages, expected);
    EXPECT_EQ(installFailures(), 4);
    for (const char* f : {"PIPE.DAT", "ZERO.DAT", "SHADOW.TXT", "ETC/shadow"})
        EXPECT_FALSE(fs::exists(installed(f))) << f;
    EXPECT_EQ(read(installed("README.TXT")), read(cd / "README.TXT"));
    uninstClose();
}

} // namespace

// The licence and readme texts as the panels read them: line ends of either
// system, tabs, control bytes and a UTF-8 mark; code page bytes kept.
TEST(TextPanel, NormalizesTextFiles) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a\r\nb\rc\nd", "a\nb\nc\nd"},
        {"\xEF\xBB\xBFtext", "text"},
        {"x\ty\x01z\x7F", "x yz"},
        {std::string("n\0ul", 4), "nul"},
        {"\xA9 Quorvale\r\n\r\n", "\xA9 Quorvale\n\n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::vector<char> buf(c.in.begin(), c.in.end());
        buf.push_back('\0');
        size_t n = textPanelNormalize(buf.data(), c.in.size());
        EXPECT_EQ(std::string(buf.data(), n), c.out) << c.in;
        EXPECT_EQ(buf[n], '\0');
    }
}
