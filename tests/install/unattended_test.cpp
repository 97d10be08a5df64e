// setup /S end to end: the real program on a CD packed at test time with
// qvdat, started from another folder, in a throw-away machine root. Checks
// what a user would: the files byte for byte, the uninstall log, the
// registry file, the shortcuts; then the registered uninstall command leaves
// the machine as it was. Also: usage errors, Ctrl+C during the copy, a drive
// too small, a disk that fills up during the copy.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "tests/support/tree_snapshot.h"
#include <map>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "lib/host/host.h"
#include "lib/host/shortcut.h"
#include "tests/pyx/text_font.h"
#include "tests/support/files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const char* kScript = R"([Install]
Title=Test Game
DefaultDirectory=\TESTGAME
InstallTypes=Typical, Full, Liar, Stream, Nothing
[Typical]
List=TYP%os%.LST
FullName=Typical (%.1f MB)
[Full]
List=FULL.LST
FullName=Full (%.1f MB)
[Liar]
List=LIAR.LST
FullName=Understated (%.1f MB)
[Stream]
List=STREAM.LST
[Nothing]
List=NOTHING.LST
[Registry Settings]
Title=Test Game
Company=Quorvale
Executable=GAME.EXE
Version=1.0
[Shortcuts]
Folder=Test Game
ProductTitle=Test Game
ProductExe=GAME.EXE
Readme=Test Game Read Me
ReadmeFile=README.TXT
[End]
Run=SETUP\WELCOME.EXE
[Strings]
ProgramName=Test Game Setup
DriveListEntry=%c: %u MB
ErrNoDrivesFree=No drive has enough free space.
ErrFreeSpace=Drive %c: does not have enough free space.
ErrNoDrive=That drive does not exist.
ErrFileList=The file list is missing.
ErrCreateDir=The folder %s could not be created.
ErrOpenWriteFile=The file %s could not be created.
ErrReadFile=The file %s could not be read.
ErrWriteFile=Error %d while writing %s.\nThe disk may be full.
InstallCancelStr=Cancel the installation?
ErrCreateRegKey=The key %s could not be created.
ErrUninstOpen=The uninstaller is missing.
ErrUninstWrite=The uninstaller could not be written.
ErrMovingUninst=The log could not be moved to %s.
ErrFindUninstLog=The log %s is missing.
ErrDeinstall=Some files could not be removed.
)";

// The CD's files: name (DOS form) and size.
const std::vector<std::pair<std::string, size_t>> kFiles = {
    {"GAME.EXE", 3 * 8192 + 100},   {"README.TXT", 40},
    {"DATA\\LEVELS\\L1.MAP", 8192}, {"DATA\\LEVELS\\DEEP\\L2.MAP", 9000},
    {"DATA\\EMPTY.SAV", 0},         {"DATA\\MUSIC\\THEME.WAV", 3 * 1024 * 1024 + 17},
    {"EXTRAS\\MANUAL.TXT", 5000},
};

std::string pattern(size_t n, uint32_t seed) {
    std::string out(n, '\0');
    uint32_t x = 2463534242u ^ (seed * 2654435761u);
    for (char& c : out) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = char(x);
    }
    return out;
}

std::string native(std::string dos) {
    for (char& c : dos)
        if (c == '\\') c = '/';
    return dos;
}

void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

struct Result {
    int status = -1;
    std::string out, err;
};

// Starts argv in cwd with standard output and error into files; the pid.
pid_t spawn(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& out,
            const fs::path& err) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

using qvtest::Snapshot;

class Unattended : public ::testing::Test {
protected:
    fs::path tmp, root, cd, elsewhere, c;
    fs::path setup; // the installer on the CD
    Snapshot before;

    // The stream type's files, and the wait for a run to be in the middle of
    // copying them (its temporary log names the tenth).
    static constexpr int kStreamFiles = 2000;
    static std::string streamFile(int i) {
        char name[32];
        std::snprintf(name, sizeof name, "STREAM\\S%04d.DAT", i);
        return name;
    }
    bool waitForStreamCopy(pid_t pid) {
        for (int i = 0; i < 4000; i++) {
            if (qvtest::readWhole(c / "uninst.log").find(streamFile(10)) != std::string::npos)
                return true;
            int st = 0;
            if (waitpid(pid, &st, WNOHANG) == pid) return false;
            usleep(2000);
        }
        return false;
    }

    // install.dat is packed once for the suite (the uninstaller in it is
    // large): the script, the file lists and the real uninstaller.
    static inline fs::path archive;
    static void SetUpTestSuite() {
        char templ[] = "/tmp/qvunattended_datXXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        fs::path pack = fs::path(templ) / "pack";
        writeFile(pack / "INSTALL.INI", kScript);
        std::string typical = "d=DATA\nd=DATA\\LEVELS\nf=GAME.EXE\nf=README.TXT\n"
                              "f=DATA\\LEVELS\\L1.MAP\n";
        writeFile(pack / "TYPWIN.LST", "s=" + std::to_string(sizeOf(typical)) + "\n" + typical);
        std::string full = "d=DATA\nd=DATA\\LEVELS\nd=DATA\\LEVELS\\DEEP\nd=DATA\\MUSIC\n"
                           "d=DATA\\SAVES\nd=EXTRAS\n";
        for (const auto& [name, size] : kFiles) full += "f=" + name + "\n";
        writeFile(pack / "FULL.LST", "s=" + std::to_string(sizeOf(full)) + "\n" + full);
        // A list that claims 1000 bytes and copies 600 KiB.
        writeFile(pack / "LIAR.LST", "s=1000\nf=README.TXT\nf=BIG.DAT\nf=GAME.EXE\n");
        // A type of many small files, so a run is still copying when a test
        // stops it (README.TXT first, then the stream's files).
        std::string stream = "s=100000\nf=README.TXT\nd=STREAM\n";
        for (int i = 0; i < kStreamFiles; i++) stream += "f=" + streamFile(i) + "\n";
        writeFile(pack / "STREAM.LST", stream + "f=GAME.EXE\n");
        // A type that claims 0 bytes: even a CD (0 bytes free) has room for it.
        writeFile(pack / "NOTHING.LST", "s=0\nf=README.TXT\n");
        fs::copy_file(QVUNINST_BIN, pack / "QVUNINST.EXE");
        // The screen's font, for the runs on the (headless) screen.
        texttest::FontFile font{7, 1, {}};
        font.glyphs.assign(128, texttest::Glyph{5, {"#####", "#...#", "#...#", "#####"}});
        writeFile(pack / "font0.fon", texttest::encode(font));
        fs::path out = fs::path(templ) / "install.dat";
        std::string cmd = std::string("'") + QVDAT_BIN + "' create -m store '" + out.string() +
                          "' '" + pack.string() + "' >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        archive = out;
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        if (!archive.empty()) fs::remove_all(archive.parent_path(), ec);
        archive.clear();
    }
    // The bytes a list's f= lines copy.
    static size_t sizeOf(const std::string& list) {
        size_t total = 0, pos = 0;
        while ((pos = list.find("f=", pos)) != std::string::npos) {
            size_t end = list.find('\n', pos);
            std::string name = list.substr(pos + 2, end - pos - 2);
            for (const auto& [file, size] : kFiles)
                if (file == name) total += size;
            pos = end;
        }
        return total;
    }

    void SetUp() override {
        char templ[] = "/tmp/qvunattendedXXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        tmp = fs::canonical(templ);
        root = tmp / "root";
        cd = tmp / "cd";
        elsewhere = tmp / "elsewhere";
        c = root / "drive_c";
        fs::create_directories(elsewhere);
        setenv("QV_ROOT", root.c_str(), 1);
        setenv("QV_VIDEO", "headless", 1);
        unsetenv("QV_SCRIPT");
        unsetenv("QV_TRANSCRIPT");
        unsetenv("DEBUGACTIVE");

        uint32_t seed = 1;
        for (const auto& [name, size] : kFiles) writeFile(cd / native(name), pattern(size, seed++));
        writeFile(cd / "BIG.DAT", pattern(600 * 1024, 99));
        fs::create_directories(cd / "STREAM");
        for (int i = 0; i < kStreamFiles; i++) std::ofstream(cd / native(streamFile(i))) << i;
        writeFile(cd / "SETUP" / "WELCOME.EXE", "#!/bin/sh\nexit 0\n");

        ASSERT_FALSE(archive.empty());
        fs::copy_file(archive, cd / "install.dat");
        setup = cd / "INSTALL";
        fs::copy_file(SETUP_BIN, setup);

        // The machine as a user has it before the installation.
        host_exit();
        ASSERT_EQ(host_init(), HOST_OK);
        before = snapshot();
    }
    void TearDown() override {
        host_exit();
        std::error_code ec;
        fs::remove_all(tmp, ec);
    }

    Result run(std::vector<std::string> args, const fs::path& cwd) {
        Result r;
        r.status = waitFor(spawn(args, cwd, tmp / "out.txt", tmp / "err.txt"));
        r.out = qvtest::readWhole(tmp / "out.txt");
        r.err = qvtest::readWhole(tmp / "err.txt");
        return r;
    }
    Result install(std::vector<std::string> switches) {
        switches.insert(switches.begin(), setup.string());
        return run(switches, elsewhere);
    }

    Snapshot snapshot() { return qvtest::snapshotTree(root); }

    // The log's entries, between its begin and end lines.
    static std::vector<std::string> entries(const fs::path& log) {
        std::string text = qvtest::readWhole(log);
        std::vector<std::string> out;
        size_t at = text.find("-- Log Begin --\r\n");
        if (at == std::string::npos) return out;
        at += 17;
        size_t end;
        while ((end = text.find("\r\n", at)) != std::string::npos) {
            out.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return out;
    }

    // Runs the uninstall command the installer registered, headless,
    // answering yes; its exit status.
    int uninstall() {
        std::string reg = qvtest::readWhole(root / "registry.reg");
        std::string key = "\"UninstallString\"=\"";
        size_t at = reg.find(key);
        if (at == std::string::npos) return -1;
        at += key.size();
        std::string command;
        for (size_t i = at; i < reg.size() && reg[i] != '"'; i++) {
            if (reg[i] == '\\') i++;
            command += reg[i];
        }
        writeFile(tmp / "script.txt", "answer yes\nanswer ok\n");
        setenv("QV_SCRIPT", (tmp / "script.txt").c_str(), 1);
        int status = -1;
        host_run(nullptr, command.c_str(), nullptr, 1, &status);
        unsetenv("QV_SCRIPT");
        return status;
    }

    // Whether a small tmpfs can be mounted here (a user and mount namespace).
    static bool canMountTmpfs() { return std::system("unshare -rm true >/dev/null 2>&1") == 0; }
    // setup /S on a drive E: that is a tmpfs of kib KiB, made for this run
    // in a namespace of its own (or, where none can be made, a file-size
    // limit of kib KiB on the whole run). *drive is where the drive's
    // contents can be read afterwards (the tmpfs is copied out before it
    // goes with its namespace).
    Result installOnSmallDrive(size_t kib, std::vector<std::string> switches, fs::path* drive) {
        fs::path mnt = tmp / "small";
        fs::create_directories(mnt);
        fs::create_symlink(mnt, root / "dosdevices" / "e:");
        std::vector<std::string> args;
        if (canMountTmpfs()) {
            *drive = tmp / "kept";
            fs::create_directories(*drive);
            args = {"unshare",
                    "-rm",
                    "sh",
                    "-c",
                    "mount -t tmpfs -o size=" + std::to_string(kib) +
                        "k tmpfs \"$1\" || exit 99; m=$1; k=$2; shift 2; \"$@\"; s=$?; "
                        "cp -a \"$m/.\" \"$k/\"; exit $s",
                    "sh",
                    mnt.string(),
                    drive->string(),
                    setup.string()};
        } else {
            *drive = mnt;
            args = {"sh", "-c",
                    "trap '' XFSZ; ulimit -f " + std::to_string(kib) + " && exec \"$@\"", "sh",
                    setup.string()};
        }
        args.insert(args.end(), switches.begin(), switches.end());
        return run(args, elsewhere);
    }
};

TEST_F(Unattended, InstallsEverythingAndUninstallLeavesTheMachineAsItWas) {
    Result r = install({"/S", "/type=FULL", "/D=C:\\Program", "Files\\Test", "Game"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    // One line a step, the progress in steps of 5 percent (not a terminal).
    for (const char* line : {"Test Game Setup\n", "Install type: Full (",
                             "Installing into C:\\Program Files\\Test Game\n", "Copying files\n",
                             "  5%\n", "  100%\n", "Adding registry keys\n", "Making shortcuts\n",
                             "Placing the uninstaller\n", "Closing the uninstall log\n",
                             "Installed into C:\\Program Files\\Test Game (the follow-up programs"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;

    fs::path dest = c / "Program Files" / "Test Game";
    for (const auto& [name, size] : kFiles)
        EXPECT_EQ(qvtest::readWhole(dest / native(name)), qvtest::readWhole(cd / native(name)))
            << name;
    EXPECT_TRUE(fs::is_directory(dest / "DATA" / "SAVES"));

    std::vector<std::string> log, desktopItems;
    for (std::string& line : entries(dest / "uninst.log"))
        (line.starts_with("MadeDesktop") ? desktopItems : log).push_back(line);
    // Each shortcut also gets a desktop entry (its icon too, when the program has one).
    EXPECT_EQ(
        std::count_if(desktopItems.begin(), desktopItems.end(),
                      [](const std::string& l) { return l.starts_with("MadeDesktopEntry "); }),
        2);
    std::vector<std::string> want = {"MadeDir C:\\Program Files",
                                     "MadeDir C:\\Program Files\\Test Game",
                                     "MadeDir C:\\Program Files\\Test Game\\DATA",
                                     "MadeDir C:\\Program Files\\Test Game\\DATA\\LEVELS",
                                     "MadeDir C:\\Program Files\\Test Game\\DATA\\LEVELS\\DEEP",
                                     "MadeDir C:\\Program Files\\Test Game\\DATA\\MUSIC",
                                     "MadeDir C:\\Program Files\\Test Game\\DATA\\SAVES",
                                     "MadeDir C:\\Program Files\\Test Game\\EXTRAS"};
    for (const auto& [name, size] : kFiles)
        want.push_back("Copied C:\\Program Files\\Test Game\\" + name);
    ASSERT_GE(log.size(), want.size() + 3);
    for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(log[i], want[i]);
    EXPECT_EQ(log[want.size()], "AddedRegKey \\\\HKEY_LOCAL_MACHINE\\SOFTWARE");
    const std::string folder = "C:\\WINDOWS\\Start Menu\\Programs\\Test Game";
    EXPECT_EQ(log[log.size() - 4], "MadeDir " + folder);
    EXPECT_EQ(log[log.size() - 3], "MadeShortcut " + folder + "\\Test Game.lnk");
    EXPECT_EQ(log[log.size() - 2], "MadeShortcut " + folder + "\\Test Game Read Me.lnk");
    EXPECT_EQ(log.back(), "-- Log End--");

    std::string reg = qvtest::readWhole(root / "registry.reg");
    for (const char* text :
         {"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvale\\Test Game\\1.0]",
          "@=\"C:\\\\Program Files\\\\Test Game\\\\GAME.EXE\"",
          "\"Path\"=\"C:\\\\Program Files\\\\Test Game\"", "\"DisplayName\"=\"Test Game\"",
          "\"UninstallString\"=\"C:\\\\WINDOWS\\\\qvuninst.exe -fC:\\\\Program Files\\\\Test "
          "Game\\\\uninst.log\""})
        EXPECT_NE(reg.find(text), std::string::npos) << text;

    HostShortcut link{};
    ASSERT_EQ(host_lnk_read((folder + "\\Test Game.lnk").c_str(), &link), HOST_OK);
    EXPECT_STREQ(link.target, "C:\\Program Files\\Test Game\\GAME.EXE");
    EXPECT_STREQ(link.workdir, "C:\\Program Files\\Test Game");
    EXPECT_EQ(qvtest::readWhole(c / "WINDOWS" / "qvuninst.exe"), qvtest::readWhole(QVUNINST_BIN));

    EXPECT_EQ(uninstall(), 0);
    EXPECT_EQ(qvtest::snapshotDiff(before, snapshot()), "");
    for (const std::string& item : desktopItems)
        EXPECT_FALSE(fs::exists(item.substr(item.find(' ') + 1))) << item;
}

TEST_F(Unattended, DefaultsAndUsage) {
    // The first type, the script's folder, the first drive with room.
    Result r = install({"/S"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(qvtest::readWhole(c / "TESTGAME" / "GAME.EXE"), qvtest::readWhole(cd / "GAME.EXE"));
    EXPECT_FALSE(fs::exists(c / "TESTGAME" / "EXTRAS"));

    struct Case {
        std::vector<std::string> args;
        int status;
        const char* text; // in standard output or error
    } cases[] = {
        {{"/S", "/TYPE=Huge"},
         2,
         "no install type 'Huge' (the types: Typical, Full, Liar, Stream, Nothing)"},
        {{"/TYPE=Full"}, 2, "add /S"},
        {{"/S", "/D="}, 2, "/D= needs a folder"},
        {{"/S", "/S"}, 2, "/S is given twice"},
        {{"/X"}, 2, "unknown argument '/X'"},
        {{"--help"}, 0, "setup /S [/ACCEPTLICENSE] [/OVERWRITE] [/TYPE=name] [/D=folder]"},
        {{"/?"}, 0, "setup /S [/ACCEPTLICENSE] [/OVERWRITE] [/TYPE=name] [/D=folder]"},
        {{"/ACCEPTLICENSE"}, 2, "/ACCEPTLICENSE is for an unattended install"},
        {{"/S", "/ACCEPTLICENSE", "/acceptlicense"}, 2, "/ACCEPTLICENSE is given twice"},
        {{"/OVERWRITE"}, 2, "/OVERWRITE is for an unattended install"},
        {{"/S", "/OVERWRITE", "/overwrite"}, 2, "/OVERWRITE is given twice"},
        {{"/VERIFY", "/OVERWRITE"}, 2, "/VERIFY takes no other switch"},
        {{"--version"}, 0, "setup (Quorvale CD kit) " QV_VERSION},
        {{"/S", "/D=Q:\\GAME"}, 1, "setup: That drive does not exist."},
    };
    for (const Case& k : cases) {
        Result r2 = install(k.args);
        EXPECT_EQ(r2.status, k.status) << k.args[0] << "\n" << r2.out << r2.err;
        EXPECT_NE((r2.out + r2.err).find(k.text), std::string::npos) << k.text << "\n"
                                                                     << r2.out << r2.err;
    }
}

TEST_F(Unattended, NoInstallDatNamesBothFolders) {
    fs::path lone = tmp / "lone";
    fs::create_directories(lone);
    fs::copy_file(SETUP_BIN, lone / "setup");
    Result r = run({(lone / "setup").string(), "/S"}, elsewhere);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "setup: install.dat was not found in " + elsewhere.string() + " and " +
                         lone.string() + "\n");
}

TEST_F(Unattended, InterruptDuringTheCopyRollsEverythingBack) {
    // Into a new folder, and into one with the user's README.TXT (kept aside
    // with /OVERWRITE, then put back by the roll-back).
    for (bool userFile : {false, true}) {
        if (userFile) {
            writeFile(c / "TESTGAME" / "README.TXT", "the user's own");
            before = snapshot();
        }
        // Ctrl+C arrives in the middle of the copy of the stream's many files.
        std::vector<std::string> args = {setup.string(), "/S", "/TYPE=Stream"};
        if (userFile) args.push_back("/OVERWRITE");
        pid_t pid = spawn(args, elsewhere, tmp / "out.txt", tmp / "err.txt");
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(waitForStreamCopy(pid)) << qvtest::readWhole(tmp / "err.txt");
        if (userFile) {
            EXPECT_EQ(qvtest::readWhole(c / "TESTGAME" / ".qvkept" / "README.TXT"),
                      "the user's own");
        }
        kill(pid, SIGINT);
        EXPECT_EQ(waitFor(pid), 3);
        std::string out = qvtest::readWhole(tmp / "out.txt");
        EXPECT_NE(out.find("Interrupted: the installation is cancelled and rolled back."),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("Cancelled: everything was rolled back."), std::string::npos) << out;
        EXPECT_EQ(qvtest::snapshotDiff(before, snapshot()), "") << userFile;
    }
}

TEST_F(Unattended, RefusedDestinationsWriteNothingAndSayWhy) {
    // The CD (drive D: while no drive covers its folder), which has room for
    // a type of 0 bytes.
    Result r = install({"/S", "/TYPE=Nothing", "/D=D:\\GAME"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find(": it is on the CD (drive D:)"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(cd / "GAME"));
    EXPECT_EQ(qvtest::snapshotDiff(before, snapshot()), "");

    // Drives as a user may map them: z: the host's root, h: a home folder;
    // and a folder that holds another product.
    fs::path home = tmp / "home";
    fs::create_directories(home);
    fs::create_directory_symlink("/", root / "dosdevices" / "z:");
    fs::create_directory_symlink(home, root / "dosdevices" / "h:");
    std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", home.c_str(), 1);
    writeFile(c / "OTHER" / "uninst.log",
              "Quorvale Uninstaller Version 1.0 (Jul 10 1997)\r\nProgram: Other Game\r\n"
              "-- Log Begin --\r\nCopied C:\\OTHER\\OTHER.EXE\r\n-- Log End--\r\n");
    std::string tmpDos = "Z:" + tmp.string();
    for (char& ch : tmpDos)
        if (ch == '/') ch = '\\';
    Snapshot machine = snapshot();
    const struct {
        std::vector<std::string> args;
        const char* why;
    } cases[] = {
        {{"/D=C:\\"}, "it is the root of drive C:"},
        {{"/D=C:\\WINDOWS"}, "it is the Windows folder, lies in it or holds it"},
        {{"/D=C:\\WINDOWS\\SYSTEM"}, "it is the Windows folder, lies in it or holds it"},
        {{"/D=C:\\WINDOWS\\Start", "Menu\\Programs"}, "it is the Windows folder"},
        {{"/D=C:\\WINDOWS\\Start", "Menu\\Programs\\Test", "Game"}, "it is the Windows folder"},
        {{"/D=" + tmpDos + "\\GAME"}, "it lies outside the machine"},
        {{"/D=H:\\GAME"}, "it lies outside the machine"},
        {{"/D=C:\\GAMES\\..\\WINDOWS"}, "it climbs with \"..\""},
        {{"/D=C:\\GA\x01ME"}, "it holds a control character"},
        {{"/D=C:\\OTHER"}, "it holds Other Game (its uninstall log); remove that product first"},
    };
    for (const auto& k : cases) {
        std::vector<std::string> args = {"/S"};
        args.insert(args.end(), k.args.begin(), k.args.end());
        r = install(args);
        EXPECT_EQ(r.status, 1) << k.args.back() << "\n" << r.out << r.err;
        EXPECT_NE(r.err.find(std::string(": ") + k.why), std::string::npos) << k.why << "\n"
                                                                            << r.err;
        EXPECT_NE(r.out.find("Nothing was installed."), std::string::npos) << r.out;
        EXPECT_EQ(qvtest::snapshotDiff(machine, snapshot()), "") << k.args.back();
    }
    EXPECT_FALSE(fs::exists(tmp / "GAME"));
    EXPECT_TRUE(fs::is_empty(home));
    setenv("HOME", oldHome.c_str(), 1);
}

TEST_F(Unattended, ForwardSlashesSeparateAndTheFolderIsTakenInItsNormalForm) {
    Result r = install({"/S", "/D=C:/GAMES//QV/"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Installed into C:\\GAMES\\QV"), std::string::npos) << r.out;
    EXPECT_EQ(qvtest::readWhole(c / "GAMES" / "QV" / "GAME.EXE"),
              qvtest::readWhole(cd / "GAME.EXE"));
    EXPECT_NE(qvtest::readWhole(root / "registry.reg")
                  .find("qvuninst.exe -fC:\\\\GAMES\\\\QV\\\\uninst.log\""),
              std::string::npos);
    EXPECT_EQ(uninstall(), 0);
    EXPECT_EQ(qvtest::snapshotDiff(before, snapshot()), "");
}

TEST_F(Unattended, TheUsersFilesInTheFolderAreKeptThroughInstallReinstallAndUninstall) {
    writeFile(c / "MYDOCS" / "README.TXT", "the user's own");
    writeFile(c / "MYDOCS" / "NOTES.TXT", "notes");
    before = snapshot();
    Result r = install({"/S", "/D=C:\\MYDOCS"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("setup: C:\\MYDOCS already holds 1 file that this product would replace "
                         "but did not install (README.TXT); nothing was installed. /OVERWRITE "
                         "keeps them aside"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(qvtest::snapshotDiff(before, snapshot()), "");

    r = install({"/S", "/OVERWRITE", "/D=C:\\MYDOCS"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Keeping 1 file aside"), std::string::npos) << r.out;
    EXPECT_EQ(qvtest::readWhole(c / "MYDOCS" / "README.TXT"), qvtest::readWhole(cd / "README.TXT"));
    EXPECT_EQ(qvtest::readWhole(c / "MYDOCS" / ".qvkept" / "README.TXT"), "the user's own");
    std::vector<std::string> log = entries(c / "MYDOCS" / "uninst.log");
    auto at = [&](const std::string& line) { return std::find(log.begin(), log.end(), line); };
    EXPECT_LT(at("KeptFile C:\\MYDOCS\\README.TXT"), at("Copied C:\\MYDOCS\\README.TXT"));
    EXPECT_NE(at("Copied C:\\MYDOCS\\README.TXT"), log.end());

    // The same product again, another type: its own files need no switch,
    // and what it kept aside stays kept.
    r = install({"/S", "/TYPE=Full", "/D=C:\\MYDOCS"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(qvtest::readWhole(c / "MYDOCS" / ".qvkept" / "README.TXT"), "the user's own");
    r = install({"/VERIFY"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;

    EXPECT_EQ(uninstall(), 0);
    EXPECT_EQ(qvtest::snapshotDiff(before, snapshot()), "");
}

TEST_F(Unattended, DriveTooSmallIsRefused) {
    if (!canMountTmpfs()) GTEST_SKIP() << "no tmpfs can be mounted here";
    fs::path drive;
    Result r = installOnSmallDrive(256, {"/S", "/TYPE=Full", "/D=E:\\GAME"}, &drive);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("setup: Drive E: does not have enough free space."), std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("Nothing was installed."), std::string::npos);
    EXPECT_TRUE(fs::is_empty(drive));
    EXPECT_EQ(qvtest::snapshotDiff(before, snapshot()), "new: dosdevices/e:\n");
}

TEST_F(Unattended, DiskFillingUpDuringTheCopyLeavesNothingUnlogged) {
    // The list claims 1000 bytes, so the 256 KiB drive is accepted; BIG.DAT
    // (600 KiB) then fills it.
    fs::path drive;
    Result r = installOnSmallDrive(256, {"/S", "/TYPE=Liar", "/D=E:\\GAME"}, &drive);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("setup: Error "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" while writing E:\\GAME\\BIG.DAT. The disk may be full."),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("setup: 1 item could not be installed"), std::string::npos) << r.err;
    // Every file on the drive is complete and in the log; BIG.DAT is gone.
    fs::path dest = drive / "GAME";
    std::vector<std::string> log, desktopItems;
    for (std::string& line : entries(dest / "uninst.log"))
        (line.starts_with("MadeDesktop") ? desktopItems : log).push_back(line);
    // Each shortcut also gets a desktop entry (its icon too, when the program has one).
    EXPECT_EQ(
        std::count_if(desktopItems.begin(), desktopItems.end(),
                      [](const std::string& l) { return l.starts_with("MadeDesktopEntry "); }),
        2);
    for (const std::string& line : log) EXPECT_EQ(line.find("BIG.DAT"), std::string::npos);
    EXPECT_FALSE(fs::exists(dest / "BIG.DAT"));
    int files = 0;
    for (auto& e : fs::directory_iterator(dest)) {
        std::string name = e.path().filename().string();
        if (name == "uninst.log") continue;
        files++;
        EXPECT_NE(std::find(log.begin(), log.end(), "Copied E:\\GAME\\" + name), log.end()) << name;
        EXPECT_EQ(qvtest::readWhole(e.path()), qvtest::readWhole(cd / name)) << name;
    }
    EXPECT_EQ(files, 2);
}

} // namespace

// ---- setup /VERIFY and /REPAIR ------------------------------------------------------

namespace {

class Verify : public Unattended {
protected:
    fs::path dest; // C:\TESTGAME

    void SetUp() override {
        Unattended::SetUp();
        dest = c / "TESTGAME";
    }
    Result verify(const char* which = "/VERIFY") { return install({which}); }
    // Adds lines to the installed log's entries.
    void addToLog(const std::string& lines) {
        std::string text = qvtest::readWhole(dest / "uninst.log");
        size_t end = text.find("-- Log End--");
        ASSERT_NE(end, std::string::npos);
        text.insert(end, lines);
        writeFile(dest / "uninst.log", text);
    }
};

TEST_F(Verify, NamesMissingAndChangedFilesAndRepairRestoresThemByteForByte) {
    Result r = install({"/S", "/TYPE=Full"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    r = verify();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Checking 7 files in C:\\TESTGAME against the CD\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("7 files checked: all as on the CD.\n"), std::string::npos) << r.out;

    // A changed file (same size), a deleted one in a deleted folder, and a
    // file replaced by a link to one outside the product.
    std::string game = qvtest::readWhole(dest / "GAME.EXE");
    game[100] = char(game[100] ^ 1);
    writeFile(dest / "GAME.EXE", game);
    fs::remove_all(dest / "DATA" / "LEVELS" / "DEEP");
    writeFile(tmp / "outside.txt", "not the product's");
    fs::remove(dest / "README.TXT");
    fs::create_symlink(tmp / "outside.txt", dest / "README.TXT");

    Snapshot damaged = snapshot();
    r = verify();
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    for (const char* line :
         {"Changed: C:\\TESTGAME\\GAME.EXE\n", "Changed: C:\\TESTGAME\\README.TXT\n",
          "Missing: C:\\TESTGAME\\DATA\\LEVELS\\DEEP\\L2.MAP\n",
          "3 of 7 files are missing or changed; setup /REPAIR copies them again from the CD.\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    EXPECT_EQ(qvtest::snapshotDiff(damaged, snapshot()), ""); // a check changes nothing
    // Its report, for the launcher's box, names the same files, one a line.
    r = install({"/VERIFY", "/REPORT=C:\\REPORT.TXT"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const std::string report = qvtest::readWhole(c / "REPORT.TXT");
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 3) << report;
    for (const char* line : {"C:\\TESTGAME\\GAME.EXE\r\n", "C:\\TESTGAME\\README.TXT\r\n",
                             "C:\\TESTGAME\\DATA\\LEVELS\\DEEP\\L2.MAP\r\n"})
        EXPECT_NE(report.find(line), std::string::npos) << line << report;
    fs::remove(c / "REPORT.TXT");

    r = verify("/repair");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("Restored: C:\\TESTGAME\\DATA\\LEVELS\\DEEP\\L2.MAP\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("3 files restored.\n"), std::string::npos) << r.out;
    for (const auto& [name, size] : kFiles)
        EXPECT_EQ(qvtest::readWhole(dest / native(name)), qvtest::readWhole(cd / native(name)))
            << name;
    EXPECT_FALSE(fs::is_symlink(dest / "README.TXT"));
    EXPECT_EQ(qvtest::readWhole(tmp / "outside.txt"), "not the product's");
    EXPECT_EQ(verify().status, 0);
    EXPECT_EQ(install({"/VERIFY", "/REPORT=C:\\REPORT.TXT"}).status, 0);
    EXPECT_EQ(qvtest::readWhole(c / "REPORT.TXT"), "") << "nothing to name";
    fs::remove(c / "REPORT.TXT");

    // Nothing repair made is left behind by the uninstaller.
    EXPECT_EQ(uninstall(), 0);
    EXPECT_EQ(qvtest::snapshotDiff(before, snapshot()), "");
}

TEST_F(Verify, ALogNamingFilesOutsideTheProductIsRefusedAndNothingIsTouched) {
    ASSERT_EQ(install({"/S"}).status, 0);
    fs::remove(dest / "GAME.EXE"); // what a repair would put back
    writeFile(c / "WINDOWS" / "VICTIM.TXT", "keep me");
    fs::create_symlink(c / "WINDOWS", dest / "LINK");
    const std::string original = qvtest::readWhole(dest / "uninst.log");
    for (const char* entry :
         {"Copied C:\\WINDOWS\\VICTIM.TXT", "Copied C:\\TESTGAME\\..\\WINDOWS\\VICTIM.TXT",
          "Copied C:\\TESTGAME\\LINK\\VICTIM.TXT", "Copied C:\\TESTGAME"}) {
        writeFile(dest / "uninst.log", original);
        addToLog(std::string(entry) + "\r\n");
        Snapshot edited = snapshot();
        Result r = verify("/REPAIR");
        EXPECT_EQ(r.status, 4) << entry << "\n" << r.out << r.err;
        EXPECT_NE(r.err.find("setup: refused "), std::string::npos) << entry << r.err;
        EXPECT_NE(r.err.find("nothing was checked or changed"), std::string::npos) << r.err;
        EXPECT_EQ(qvtest::snapshotDiff(edited, snapshot()), "") << entry;
    }
}

TEST_F(Verify, NotInstalledFilesNotOnTheCdAndUsage) {
    Result r = verify();
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_NE(r.err.find("setup: Test Game is not installed on this machine"), std::string::npos)
        << r.err;

    ASSERT_EQ(install({"/S"}).status, 0);
    // A file the log lists that no install type of this CD holds.
    writeFile(dest / "EXTRA.DAT", "patched in");
    addToLog("Copied C:\\TESTGAME\\EXTRA.DAT\r\n");
    fs::remove(dest / "README.TXT");
    r = verify("/REPAIR");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Not on this CD, not checked: C:\\TESTGAME\\EXTRA.DAT\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("1 file restored.\n"), std::string::npos) << r.out;
    EXPECT_EQ(qvtest::readWhole(dest / "EXTRA.DAT"), "patched in");
    EXPECT_EQ(qvtest::readWhole(dest / "README.TXT"), qvtest::readWhole(cd / "README.TXT"));

    // A damaged log is refused.
    writeFile(dest / "uninst.log", "Quorvale Uninstaller\r\n-- Log Begin --\r\nCopied\r\n");
    r = verify();
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_NE(r.err.find("is damaged"), std::string::npos) << r.err;
    // A FIFO planted as the log is refused at once (opening it to read would
    // wait for a writer for good).
    fs::remove(dest / "uninst.log");
    ASSERT_EQ(mkfifo((dest / "uninst.log").c_str(), 0600), 0);
    r = verify();
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_NE(r.err.find("uninst.log: it is not a plain file"), std::string::npos) << r.err;

    for (std::vector<std::string> args : {std::vector<std::string>{"/VERIFY", "/S"},
                                          {"/VERIFY", "/REPAIR"},
                                          {"/REPAIR", "/D=C:\\X"},
                                          {"/S", "/REPORT=C:\\X"},
                                          {"/VERIFY", "/REPORT="}}) {
        r = install(args);
        EXPECT_EQ(r.status, 2) << args[1] << r.err;
    }
}

} // namespace

// ---- The installer's promise on every path ------------------------------------------
//
// For each way an installation can go (installed and uninstalled, cancelled,
// rolled back, a close request, SIGTERM, kill -9 and a re-run, a full disk),
// on the screen (headless, scripted) or with /S: every file that was there
// is there byte for byte, nothing the installation made is left (files,
// folders, shortcuts, desktop entries, registry keys, temporary logs),
// nothing outside the machine root and the user's menu changed, and the exit
// status says what happened.

namespace {

class Promise : public Unattended {
protected:
    fs::path xdg;
    Snapshot beforeXdg;

    void SetUp() override {
        Unattended::SetUp();
        xdg = tmp / "xdg";
        setenv("XDG_DATA_HOME", xdg.c_str(), 1);
        freshMachine();
    }
    // A machine root and a user's menu as a user has them before installing.
    void freshMachine() {
        host_exit();
        fs::remove_all(root);
        fs::remove_all(xdg);
        ASSERT_EQ(host_init(), HOST_OK);
        // The user's own menu entry, which must stay.
        writeFile(xdg / "applications" / "mine.desktop", "[Desktop Entry]\nName=Mine\n");
        // The menu's cache, as update-desktop-database keeps it.
        writeFile(xdg / "applications" / "mimeinfo.cache", "[MIME Cache]\n");
        // The end program of [End] leaves a mark outside the machine.
        writeFile(cd / "SETUP" / "WELCOME.EXE",
                  "#!/bin/sh\ntouch \"" + (tmp / "welcome.ran").string() + "\"\n");
        fs::permissions(cd / "SETUP" / "WELCOME.EXE", fs::perms::owner_all);
        // A file of the user's where the product goes, which must stay.
        writeFile(c / "TESTGAME" / "MY.SAV", "the user's own");
        before = snapshot();
        beforeXdg = qvtest::snapshotTree(xdg);
    }
    void TearDown() override {
        unsetenv("XDG_DATA_HOME");
        unsetenv("QV_TRANSCRIPT");
        Unattended::TearDown();
    }

    // setup on the headless screen with the script's lines; the transcript
    // of its boxes in *transcript.
    Result screen(const std::string& script, std::string* transcript = nullptr,
                  const std::vector<std::string>& prefix = {}) {
        writeFile(tmp / "screen.txt", script);
        setenv("QV_SCRIPT", (tmp / "screen.txt").c_str(), 1);
        setenv("QV_TRANSCRIPT", (tmp / "transcript.txt").c_str(), 1);
        fs::remove(tmp / "transcript.txt");
        std::vector<std::string> args = prefix;
        args.push_back(setup.string());
        Result r = run(args, elsewhere);
        unsetenv("QV_SCRIPT");
        unsetenv("QV_TRANSCRIPT");
        if (transcript) *transcript = qvtest::readWhole(tmp / "transcript.txt");
        return r;
    }
    // The install panel's keys: the type (0 the first) and Next; the folder
    // is the script's \TESTGAME on drive C. The script has no progress bar:
    // its notice (ErrProgress) is closed first.
    static std::string next(int type) {
        std::string s = "wait 5\n";
        for (int i = 0; i < type; i++) s += "key Down\nwait 2\n";
        return s + "key Tab\nkey Tab\nkey Enter\nkey Esc\n";
    }

    // What the promise says of the machine now: "" when it holds.
    std::string left() {
        std::string out = qvtest::snapshotDiff(before, snapshot());
        std::string menu = qvtest::snapshotDiff(beforeXdg, qvtest::snapshotTree(xdg));
        if (!menu.empty()) out += "in the user's menu:\n" + menu;
        for (auto& e : fs::directory_iterator(root))
            if (e.path().filename().string().starts_with("registry.reg."))
                out += "temporary file: " + e.path().filename().string() + "\n";
        return out;
    }
    bool installed() { return fs::exists(c / "TESTGAME" / "GAME.EXE"); }
};

TEST_F(Promise, EveryPathKeepsThePromise) {
    // Blocks of the copy on the screen take one poll each: this wait covers
    // the whole copy of the first type.
    const std::string copy = "wait 100\n";
    struct Case {
        const char* name;
        std::string script; // for the screen; empty: setup /S /TYPE=Full
        int status;
        bool stays;               // the product is installed afterwards (then uninstalled)
        bool endPrograms;         // [End] ran
        const char* readMe;       // a line the transcript or output must hold
        bool breakReadme = false; // the CD lacks README.TXT (one item fails)
    };
    const Case cases[] = {
        {"/S installs", "", 0, true, false, "Installed into C:\\TESTGAME"},
        {"the screen installs", next(0) + copy + "key Enter\n", 0, true, true, ""},
        {"Esc during the copy, yes", next(0) + "key Esc\nkey Y\n", 3, false, false, ""},
        {"Esc during the copy, no", next(0) + "key Esc\nkey N\n" + copy + "key Enter\n", 0, true,
         true, ""},
        {"close on the install panel", "wait 5\nclose\n", 3, false, false, ""},
        {"close during the copy, yes", next(0) + "close\nkey Y\n", 3, false, false, ""},
        {"close on the finish panel", next(0) + copy + "close\n", 0, true, true, ""},
        // README.TXT cannot be read: its box (closed after GAME.EXE's blocks),
        // then the finish panel counts it and offers the roll-back.
        {"roll-back on the finish panel",
         next(0) + "wait 20\nkey Esc\n" + copy + "key Enter\nkey Y\n", 3, false, false, "", true},
        {"no roll-back on the finish panel",
         next(0) + "wait 20\nkey Esc\n" + copy + "key Enter\nkey N\n", 1, true, true, "", true},
    };
    const std::string readme = qvtest::readWhole(cd / "README.TXT");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        freshMachine();
        fs::remove(tmp / "welcome.ran");
        if (k.breakReadme) fs::remove(cd / "README.TXT");
        std::string transcript;
        Result r = k.script.empty() ? install({"/S", "/TYPE=Full"}) : screen(k.script, &transcript);
        if (k.breakReadme) writeFile(cd / "README.TXT", readme);
        EXPECT_EQ(r.status, k.status) << r.out << r.err << transcript;
        EXPECT_NE((r.out + r.err + transcript).find(k.readMe), std::string::npos)
            << r.out << r.err << transcript;
        EXPECT_EQ(fs::exists(tmp / "welcome.ran"), k.endPrograms);
        EXPECT_EQ(installed(), k.stays);
        if (k.stays) {
            EXPECT_TRUE(qvtest::readWhole(c / "TESTGAME" / "GAME.EXE") ==
                        qvtest::readWhole(cd / "GAME.EXE"));
            EXPECT_EQ(uninstall(), 0);
        }
        EXPECT_EQ(left(), "");
    }
}

} // namespace

namespace {

// The ways a run ends that a script cannot drive: signals, kill -9 and a
// disk that fills up (a file size limit on the run, which makes writes fail
// with EFBIG as a full disk fails them with ENOSPC), and a reinstall.
TEST_F(Promise, SignalsKillsAFullDiskAndAReinstall) {
    // Starts args (setup on the screen when script is not empty) on the
    // stream type; act gets the run's pid once it is in the middle of the
    // copy of the stream's many files. The exit status.
    auto streamRun = [&](std::vector<std::string> args, const std::string& script,
                         const std::function<void(pid_t pid)>& act) {
        if (!script.empty()) {
            writeFile(tmp / "screen.txt", script);
            setenv("QV_SCRIPT", (tmp / "screen.txt").c_str(), 1);
        }
        pid_t pid = spawn(args, elsewhere, tmp / "stream-out.txt", tmp / "stream-err.txt");
        unsetenv("QV_SCRIPT");
        if (!waitForStreamCopy(pid)) {
            ADD_FAILURE() << "the run ended before its copy\n"
                          << qvtest::readWhole(tmp / "stream-out.txt")
                          << qvtest::readWhole(tmp / "stream-err.txt");
            kill(pid, SIGKILL);
            waitFor(pid);
            return -1;
        }
        act(pid);
        return waitFor(pid);
    };
    auto termMidway = [&](pid_t pid) { kill(pid, SIGTERM); };

    {
        SCOPED_TRACE("SIGTERM during the copy, /S");
        freshMachine();
        EXPECT_EQ(streamRun({setup.string(), "/S", "/TYPE=Stream"}, "", termMidway), 3)
            << qvtest::readWhole(tmp / "stream-out.txt");
        EXPECT_EQ(left(), "");
    }
    {
        SCOPED_TRACE("SIGTERM during the copy, on the screen: the cancel question");
        freshMachine();
        EXPECT_EQ(streamRun({setup.string()}, next(3) + "wait 30\nkey Y\n", termMidway), 3)
            << qvtest::readWhole(tmp / "stream-err.txt");
        EXPECT_EQ(left(), "");
    }
    {
        SCOPED_TRACE("kill -9 during the copy, then the same installation again and Uninstall");
        freshMachine();
        // The run is killed halfway through the copy, at a point where no
        // file is being written: on the screen, the box saying that a file
        // the list names is missing from the CD waits for the player.
        const fs::path gone = cd / native(streamFile(12));
        fs::rename(gone, tmp / "S0012.DAT");
        writeFile(tmp / "screen.txt", next(3) + "wait 1000000\n");
        setenv("QV_SCRIPT", (tmp / "screen.txt").c_str(), 1);
        pid_t pid = spawn({setup.string()}, elsewhere, tmp / "out.txt", tmp / "err.txt");
        unsetenv("QV_SCRIPT");
        for (int i = 0; i < 4000 && qvtest::readWhole(c / "uninst.log").find(streamFile(11)) ==
                                        std::string::npos;
             i++)
            usleep(2000);
        usleep(300 * 1000); // into the box's wait
        kill(pid, SIGKILL);
        waitFor(pid);
        fs::rename(tmp / "S0012.DAT", gone);
        ASSERT_TRUE(fs::exists(c / "TESTGAME" / "README.TXT"));
        Result r = install({"/S", "/TYPE=Typical"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(uninstall(), 0);
        EXPECT_EQ(left(), "");
    }
    {
        SCOPED_TRACE("a second setup of the product while one copies");
        freshMachine();
        Result second;
        int first = streamRun({setup.string(), "/S", "/TYPE=Stream"}, "", [&](pid_t) {
            second = run({setup.string(), "/S", "/TYPE=Full", "/D=C:\\OTHER"}, elsewhere);
            EXPECT_FALSE(fs::exists(c / "OTHER"));
        });
        EXPECT_EQ(second.status, 1) << second.out << second.err;
        EXPECT_NE(second.err.find("setup: Another setup is installing Test Game now. Try again "
                                  "when it has finished."),
                  std::string::npos)
            << second.err;
        EXPECT_EQ(first, 0);
        EXPECT_EQ(uninstall(), 0);
        EXPECT_EQ(left(), "");
    }
    {
        SCOPED_TRACE("a reinstall, then Uninstall");
        freshMachine();
        EXPECT_EQ(install({"/S", "/TYPE=Typical"}).status, 0);
        Result r = install({"/S", "/TYPE=Full"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(uninstall(), 0);
        EXPECT_EQ(left(), "");
    }
    const std::vector<std::string> smallDisk = {"sh", "-c",
                                                "trap '' XFSZ; ulimit -f 256 && exec \"$@\"", "sh"};
    {
        SCOPED_TRACE("a full disk, /S: the failures are named");
        freshMachine();
        std::vector<std::string> args = smallDisk;
        for (const char* a : {"/S", "/TYPE=Full"}) args.push_back(a);
        args.insert(args.begin() + 4, setup.string());
        Result r = run(args, elsewhere);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        for (const char* text : {"while writing C:\\TESTGAME\\DATA\\MUSIC\\THEME.WAV",
                                 "setup: The uninstaller could not be written.",
                                 "setup: 2 items could not be installed"})
            EXPECT_NE(r.err.find(text), std::string::npos) << text << "\n" << r.err;
    }
    {
        SCOPED_TRACE("a full disk on the screen, rolled back on the finish panel");
        freshMachine();
        std::string transcript;
        Result r =
            screen(next(1) + "wait 200\nkey Esc\nwait 200\nkey Esc\nwait 100\nkey Enter\nkey Y\n",
                   &transcript, smallDisk);
        EXPECT_EQ(r.status, 3) << r.out << r.err << transcript;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(left(), "") << transcript;
    }
}

} // namespace
