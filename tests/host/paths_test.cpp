#include "tests/host/fixture.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

using HostPaths = HostFixture;

TEST_F(HostPaths, NewRootHasTheLayout) {
    EXPECT_TRUE(fs::is_symlink(root / "dosdevices/c:"));
    EXPECT_EQ(fs::read_symlink(root / "dosdevices/c:"), "../drive_c");
    EXPECT_TRUE(fs::is_directory(c / "WINDOWS/Start Menu/Programs"));
    EXPECT_EQ(std::string(host_root()), root.string());
    // A second start keeps what is there.
    write_file(c / "WINDOWS/x.ini", "keep");
    restart();
    EXPECT_EQ(read_file(c / "WINDOWS/x.ini"), "keep");
}

TEST_F(HostPaths, RootDefaultsToXdgDataHome) {
    unsetenv("QV_ROOT");
    setenv("XDG_DATA_HOME", (tmp / "xdg").c_str(), 1);
    restart();
    EXPECT_EQ(std::string(host_root()), (tmp / "xdg/quorvale").string());
    EXPECT_TRUE(fs::is_directory(tmp / "xdg/quorvale/drive_c/WINDOWS"));
    unsetenv("XDG_DATA_HOME");
    // A relative QV_ROOT is made absolute for the programs started later.
    setenv("QV_ROOT", "rel", 1);
    restart();
    EXPECT_EQ(std::string(host_root()), (tmp / "cd/rel").string());
    EXPECT_STREQ(getenv("QV_ROOT"), (tmp / "cd/rel").c_str());
}

TEST_F(HostPaths, DosToNativeTable) {
    fs::create_directories(c / "Games/MyGame/Data");
    write_file(c / "Games/MyGame/Data/file.TXT", "x");
    fs::create_directories(tmp / "big/Stuff");
    fs::create_symlink(tmp / "big", root / "dosdevices/e:");
    std::string C = c.string(), E = (tmp / "big").string();
    struct Case {
        const char* dos;
        std::string want;
    } cases[] = {
        {"C:\\GAMES\\MYGAME\\DATA\\FILE.TXT", C + "/Games/MyGame/Data/file.TXT"},
        {"c:/games/mygame/data/File.txt", C + "/Games/MyGame/Data/file.TXT"},
        {"C:\\games\\MyGame\\NewDir\\New.Dat", C + "/Games/MyGame/NewDir/New.Dat"},
        {"C:\\Games\\.\\MyGame\\\\Data\\", C + "/Games/MyGame/Data"},
        {"C:\\..\\..\\Games", C + "/Games"},
        {"C:\\Games\\..\\..\\..\\windows", C + "/WINDOWS"},
        {"C:\\", C},
        {"C:", C}, // the current drive is D: "C:" is C's root
        {"e:\\stuff\\X", E + "/Stuff/X"},
        {"E:\\..\\..", E},
        {"D:\\", tmp.string() + "/cd"},
        {"Q:\\x", "error " + std::to_string(HOST_ENOENT)},
        {"", "error " + std::to_string(HOST_EINVAL)},
        {"\\\\server\\share\\x", "error " + std::to_string(HOST_EINVAL)},
    };
    for (const Case& k : cases) EXPECT_EQ(native(k.dos), k.want) << k.dos;
}

TEST_F(HostPaths, RelativeToCurrentDirectory) {
    fs::create_directories(c / "Games/MyGame/Data");
    ASSERT_EQ(host_chdir("c:\\GAMES\\mygame"), HOST_OK);
    char cwd[HOST_PATH_MAX];
    ASSERT_EQ(host_getcwd(cwd, sizeof cwd), HOST_OK);
    EXPECT_STREQ(cwd, "C:\\Games\\MyGame");
    std::string C = c.string();
    EXPECT_EQ(native("DATA\\a.txt"), C + "/Games/MyGame/Data/a.txt");
    EXPECT_EQ(native(".."), C + "/Games");
    EXPECT_EQ(native("..\\..\\..\\..\\WINDOWS"), C + "/WINDOWS");
    EXPECT_EQ(native("\\windows"), C + "/WINDOWS");
    EXPECT_EQ(native("C:data"), C + "/Games/MyGame/Data");
    EXPECT_EQ(host_chdir("C:\\NoSuchDir"), HOST_ENOENT);
    // Buffers too small are refused, not overrun.
    char small[4];
    EXPECT_EQ(host_getcwd(small, sizeof small), HOST_ERANGE);
    EXPECT_EQ(host_to_native("DATA", small, sizeof small), HOST_ERANGE);
}

TEST_F(HostPaths, CaseMatchIsDeterministic) {
    fs::create_directories(c / "abc");
    fs::create_directories(c / "ABC");
    fs::create_directories(c / "Abd");
    EXPECT_EQ(native("C:\\abc"), (c / "abc").string()); // exact match wins
    EXPECT_EQ(native("C:\\aBc"), (c / "ABC").string()); // else smallest name
    EXPECT_EQ(native("C:\\ABD\\new\\Sub"), (c / "Abd/new/Sub").string());
    // Entries made or removed after a lookup are seen by the next one.
    EXPECT_EQ(native("C:\\NEWDIR"), (c / "NEWDIR").string());
    fs::create_directories(c / "NewDir");
    EXPECT_EQ(native("C:\\NEWDIR"), (c / "NewDir").string());
    fs::remove(c / "ABC");
    EXPECT_EQ(native("C:\\aBc"), (c / "abc").string());
}

// The listings kept for case-blind lookups follow every change, whoever
// makes it: this process through host calls or plain ones, a child, a
// folder moved or a drive's link re-pointed.
TEST_F(HostPaths, KeptListingsFollowChanges) {
    fs::create_directories(c / "Game/Data");
    fs::create_directories(tmp / "one/Sub");
    fs::create_directories(tmp / "two/sub");
    fs::create_symlink(tmp / "one", root / "dosdevices/e:");
    std::string C = c.string();
    EXPECT_EQ(native("C:\\GAME\\DATA\\X.DAT"), C + "/Game/Data/X.DAT");
    EXPECT_EQ(native("E:\\SUB"), (tmp / "one/Sub").string());

    // Names made, renamed and removed by host calls and by plain calls.
    ASSERT_EQ(host_mkdir("C:\\game\\data\\Made"), HOST_OK);
    EXPECT_EQ(native("C:\\GAME\\DATA\\MADE\\a"), C + "/Game/Data/Made/a");
    write_file(c / "Game/Data/x.dat", "x");
    EXPECT_EQ(native("C:\\GAME\\DATA\\X.DAT"), C + "/Game/Data/x.dat");
    fs::rename(c / "Game/Data/x.dat", c / "Game/Data/Y.dat");
    EXPECT_EQ(native("C:\\GAME\\DATA\\X.DAT"), C + "/Game/Data/X.DAT");
    EXPECT_EQ(native("C:\\GAME\\DATA\\y.DAT"), C + "/Game/Data/Y.dat");
    ASSERT_EQ(host_write_file("C:\\GAME\\DATA\\y.dat", "z", 1), HOST_OK); // replaces Y.dat
    EXPECT_EQ(read_file(c / "Game/Data/Y.dat"), "z");
    write_file(c / "Game/Data/y.dat", "y"); // an exact name wins
    EXPECT_EQ(native("C:\\GAME\\DATA\\y.dat"), C + "/Game/Data/y.dat");
    ASSERT_EQ(host_remove("C:\\GAME\\DATA\\y.dat"), HOST_OK);
    EXPECT_EQ(native("C:\\GAME\\DATA\\y.dat"), C + "/Game/Data/Y.dat");

    // A folder moved away and another made at its name: the new one's names.
    fs::rename(c / "Game", c / "Old");
    fs::create_directories(c / "GAME/DATA");
    EXPECT_EQ(native("C:\\game\\data\\made"), C + "/GAME/DATA/made");
    EXPECT_EQ(native("C:\\old\\data\\made"), C + "/Old/Data/Made");
    fs::remove_all(c / "Old");
    EXPECT_EQ(native("C:\\old\\data"), C + "/old/data");

    // A drive's link re-pointed.
    fs::remove(root / "dosdevices/e:");
    fs::create_symlink(tmp / "two", root / "dosdevices/e:");
    EXPECT_EQ(native("E:\\SUB"), (tmp / "two/sub").string());

    // A child of fork looks up on its own; its parent still hears every change.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        fs::create_directories(c / "GAME/DATA/Child");
        _exit(native("C:\\GAME\\DATA\\CHILD") == C + "/GAME/DATA/Child" ? 0 : 1);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    EXPECT_EQ(native("C:\\GAME\\DATA\\child"), C + "/GAME/DATA/Child");
    fs::rename(c / "GAME/DATA/Child", c / "GAME/DATA/kid");
    EXPECT_EQ(native("C:\\GAME\\DATA\\KID"), C + "/GAME/DATA/kid");
}

TEST_F(HostPaths, NativeToDos) {
    fs::create_directories(c / "Games/X");
    fs::create_directories(tmp / "big");
    fs::create_symlink(tmp / "big", root / "dosdevices/e:");
    EXPECT_EQ(dos(c.string()), "C:\\");
    EXPECT_EQ(dos((c / "Games/X").string()), "C:\\Games\\X");
    EXPECT_EQ(dos((root / "dosdevices/c:/Games").string()), "C:\\Games");
    EXPECT_EQ(dos((c / "Games/New/file.txt").string()), "C:\\Games\\New\\file.txt");
    EXPECT_EQ(dos((tmp / "big/a").string()), "E:\\a");
    EXPECT_EQ(dos((tmp / "cd/setup.exe").string()), "D:\\setup.exe");
    EXPECT_EQ(dos("/"), "error " + std::to_string(HOST_ENOENT));
    // A drive nested inside another: the longest folder wins.
    fs::create_symlink(c / "Games", root / "dosdevices/g:");
    EXPECT_EQ(dos((c / "Games/X").string()), "G:\\X");
}

TEST_F(HostPaths, CdRule) {
    EXPECT_EQ(host_cd_drive(), 'D');
    EXPECT_EQ(host_drive_type('D'), HOST_DRIVE_CDROM);
    EXPECT_EQ(host_drive_type('c'), HOST_DRIVE_FIXED);
    char cwd[HOST_PATH_MAX];
    ASSERT_EQ(host_getcwd(cwd, sizeof cwd), HOST_OK);
    EXPECT_STREQ(cwd, "D:\\");
    uint64_t free_bytes = 1;
    EXPECT_EQ(host_drive_free('D', &free_bytes), HOST_OK);
    EXPECT_EQ(free_bytes, 0u);

    // D taken by the user: the CD is the next free letter.
    fs::create_directories(tmp / "dvd");
    fs::create_symlink(tmp / "dvd", root / "dosdevices/d:");
    restart();
    EXPECT_EQ(host_cd_drive(), 'E');
    EXPECT_EQ(native("D:\\"), (tmp / "dvd").string());

    // Started inside a drive: no CD.
    fs::current_path(c);
    restart();
    EXPECT_EQ(host_cd_drive(), 0);
    ASSERT_EQ(host_getcwd(cwd, sizeof cwd), HOST_OK);
    EXPECT_STREQ(cwd, "C:\\");
}

TEST_F(HostPaths, Drives) {
    fs::create_directories(tmp / "big");
    fs::create_symlink(tmp / "big", root / "dosdevices/f:");
    fs::create_symlink(tmp / "missing", root / "dosdevices/g:"); // dangling: no drive
    char list[27];
    EXPECT_EQ(host_drive_list(list), 3);
    EXPECT_STREQ(list, "CDF");
    uint64_t b = 0;
    EXPECT_EQ(host_drive_free('C', &b), HOST_OK);
    EXPECT_GT(b, 0u);
    uint32_t b32 = 0;
    EXPECT_EQ(host_drive_free32('C', &b32), HOST_OK);
    EXPECT_EQ(b32, b > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)b);
    EXPECT_EQ(host_drive_free('G', &b), HOST_ENOENT);
    EXPECT_EQ(host_drive_type('G'), HOST_DRIVE_NONE);
    // Drives come and go while the program runs.
    fs::create_directories(tmp / "missing");
    EXPECT_EQ(host_drive_type('G'), HOST_DRIVE_FIXED);
    fs::remove(root / "dosdevices/f:");
    EXPECT_EQ(host_drive_list(list), 3);
    EXPECT_STREQ(list, "CDG");
    char w[16];
    EXPECT_EQ(host_windows_dir(w, sizeof w), 10);
    EXPECT_STREQ(w, "C:\\WINDOWS");
    EXPECT_EQ(host_windows_dir(w, 10), HOST_ERANGE);
}

TEST(HostPathText, DotDotComponentsAndCaseBlindNames) {
    struct {
        const char* path;
        bool dotdot;
    } paths[] = {
        {"C:\\GAMES\\..\\WINDOWS", true},
        {"..", true},
        {"A/../B", true},
        {"A\\B\\..", true},
        {"C:\\GAMES\\..X", false},
        {"C:\\A..\\B", false},
        {"...", false},
        {".", false},
        {"", false},
    };
    for (auto& p : paths) EXPECT_EQ(host_has_dotdot(p.path), p.dotdot) << p.path;

    struct {
        const char* a;
        const char* b;
        bool same;
    } names[] = {
        {"Uninstall", "UNINSTALL", true},
        {"c:\\Games", "C:\\GAMES", true},
        {"abc", "abd", false},
        {"abc", "ab", false},
        {"\xC9T\xC9", "\xE9t\xE9", false}, // only A-Z fold: bytes above 127 compare exactly
        {"[", "{", false},
        {"@", "`", false},
    };
    for (auto& n : names) {
        EXPECT_EQ(host_ieq(n.a, n.b), n.same) << n.a << " " << n.b;
        EXPECT_EQ(host_ieq(std::string_view(n.a), std::string_view(n.b)), n.same) << n.a;
    }
    EXPECT_TRUE(host_ieq_n("GAME.EXE\0x", "game.exe\0y", 9)); // NUL compares like a byte
    EXPECT_FALSE(host_ieq_n("GAME.EXE\0x", "game.exe\0y", 10));
    EXPECT_TRUE(host_is_sep('/') && host_is_sep('\\') && !host_is_sep(':'));
}

TEST_F(HostPaths, RootSetUpMakesNothingOutsideIt) {
    // A drive C mapped outside the root gets no Windows folders made there.
    fs::create_directories(tmp / "elsewhere");
    fs::create_directories(tmp / "root2/dosdevices");
    fs::create_directory_symlink(tmp / "elsewhere", tmp / "root2/dosdevices/c:");
    setenv("QV_ROOT", (tmp / "root2").c_str(), 1);
    restart();
    EXPECT_TRUE(fs::is_empty(tmp / "elsewhere"));
    // A root whose parent folder is missing is not made, nor its parents.
    setenv("QV_ROOT", (tmp / "missing/parent/root").c_str(), 1);
    host_exit();
    EXPECT_EQ(host_init(), HOST_EFAIL);
    EXPECT_FALSE(fs::exists(tmp / "missing"));
    setenv("QV_ROOT", root.c_str(), 1);
    restart();
}

TEST_F(HostPaths, WhatLiesInsideTheMachine) {
    fs::create_directories(tmp / "big/Games");
    fs::create_directories(tmp / "home/me/Games");
    fs::create_symlink(tmp / "big", root / "dosdevices/e:");
    fs::create_symlink("/", root / "dosdevices/z:");
    fs::create_symlink(tmp / "home", root / "dosdevices/h:");
    fs::create_symlink(tmp, root / "dosdevices/t:"); // holds the machine root
    std::string old_home = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", (tmp / "home/me").c_str(), 1);
    struct {
        fs::path p;
        int inside;
    } cases[] = {
        {c / "GAMES/X", 1},
        {root, 1},
        {tmp / "big/Games", 1},     // a drive of its own
        {tmp / "home/me/Games", 0}, // only through a drive that holds the home folder
        {"/etc", 0},                // only through a drive mapped to "/"
        {tmp / "cd", 1},            // the CD: a folder of its own
        {tmp / "other", 0},         // only through the drive that holds the root
    };
    for (auto& k : cases) EXPECT_EQ(host_native_in_machine(k.p.c_str()), k.inside) << k.p;
    EXPECT_EQ(host_native_in_machine("relative/path"), 0);
    setenv("HOME", old_home.c_str(), 1);
}
