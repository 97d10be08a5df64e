// The desktop menu end to end, without the screen: an installation driven
// the way the installing panel drives it, with a throw-away XDG_DATA_HOME,
// checked as a desktop would see it (entries that validate, icons, the
// program Exec starts), then removed by the real qvuninst with the command
// the installer registered, rolled back, or refused where a log names what is
// not the product's.
#include "tests/uninst/fixture.h"
#include "tests/support/tree_snapshot.h"

#include <algorithm>
#include <map>

#include "install/instlink.h"
#include "install/instsys.h"
#include "install/panels.h"
#include "install/registry.h"
#include "install/uninst.h"
#include "lib/db/db.h"
#include "lib/host/desktop.h"
#include "lib/host/registry.h"
#include "tests/desktop/desktop_util.h"
#include "tools/qvuninst/uninstaller.h"
#include "tools/qvuninst/uninstlog.h"

namespace {

using namespace desktop_test;

// makeShortcut is given the names of keys in [Shortcuts], not their values: "Readme" leads to the
// text "Read Me" and "ReadmeFile" to README.TXT. A key renamed here has to be renamed in install()
// as well.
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
)";

// install() acts on the d= and f= lines and passes over s=. The folder DATA comes before the file
// in it, because the lines are carried out in order. REGISTER.EXE has no icon file beside it,
// which is the case for the launcher's icon.
const char* kFileList = "s=4096\nd=DATA\nf=GAME.EXE\nf=GAME.ICO\nf=README.TXT\nf=REGISTER.EXE\n"
                        "f=DATA\\LEVEL1.DAT\n";

const char* kAutorunIni = "[General]\nTitle=Demo Game\nIcon=AUTORUN.ICO\n";

// The game tells who it is, where it runs and in which machine.
const char* kGame = "#!/bin/sh\nprintf '%s\\n%s\\n%s\\n' \"$0\" \"$(pwd)\" \"$QV_ROOT\" "
                    ">\"$QV_TEST_MARKER\"\n";

// The two colours differ so that a PNG in the menu shows which icon file it was made from.
constexpr uint32_t kGameColor = 0xFFCC2200;     // GAME.ICO beside the program
constexpr uint32_t kLauncherColor = 0xFF0033CC; // AUTORUN.ICO in AUTORUN.DAT

// The spaces are deliberate: this path has to get through Exec, Path, the log and the registered
// uninstall command.
const char* kDest = "C:\\Program Files\\Demo Game";

using qvtest::Snapshot;

// Runs the installer's own steps on a small made-up disc and compares the result with the state
// before. The archives are packed once for the whole suite and copied into a fresh cd folder for
// each test. install() then copies the files, writes the registry, makes the shortcuts and keeps
// the log, and the uninstaller or the roll-back works from that log.
class DesktopInstall : public MachineFixture {
protected:
    fs::path cd, dest, xdg, apps, hicolor;
    // Taken at the end of SetUp, so it includes "Program Files", which an uninstall has to leave
    // in place.
    Snapshot before;

    static inline fs::path archives;
    // The paths stand in single quotes for the shell, so they must not contain one. The function
    // returns nothing because ASSERT_ macros need that, and a failure ends pack() but not its
    // caller.
    static void pack(const fs::path& folder, const fs::path& out) {
        std::string cmd = std::string("'") + QVDAT_BIN + "' create -m store '" + out.string() +
                          "' '" + folder.string() + "' >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    static void SetUpTestSuite() {
        char templ[] = "/tmp/qvdesk_datXXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        archives = templ;
        writeFile(archives / "install" / "INSTALL.INI", kInstallIni);
        writeFile(archives / "install" / "TYPICAL.LST", kFileList);
        // The real uninstaller goes into the archive, because the first test runs it through the
        // command the installation registers.
        fs::copy_file(QVUNINST_BIN, archives / "install" / "QVUNINST.EXE");
        pack(archives / "install", archives / "install.dat");
        writeFile(archives / "autorun" / "AUTORUN.INI", kAutorunIni);
        // The 20-pixel image is there to be left out: host_desktop_write_icon refuses that size,
        // so the menu should get 32 and 48.
        writeFile(archives / "autorun" / "AUTORUN.ICO", makeIco({32, 20, 48}, kLauncherColor));
        pack(archives / "autorun", archives / "AUTORUN.DAT");
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(archives, ec);
    }

    // The base class goes first, since tmp, root and c come from it. The disc is laid out next,
    // then the archive is opened, and the snapshot comes last.
    void SetUp() override {
        MachineFixture::SetUp();
        unsetenv("QV_DESKTOP");
        xdg = tmp / "xdg";
        apps = xdg / "applications";
        hicolor = xdg / "icons" / "hicolor";
        cd = tmp / "cd";
        dest = c / "Program Files" / "Demo Game";
        fs::create_directories(c / "Program Files");
        writeFile(cd / "GAME.EXE", kGame);
        // The copy that install() makes is later started through its Exec line, so the file on the
        // disc has to be executable to begin with.
        fs::permissions(cd / "GAME.EXE", fs::perms::owner_exec, fs::perm_options::add);
        // The icon shares its base name with GAME.EXE and lies beside it, which makes it the
        // program's own icon.
        writeFile(cd / "GAME.ICO", makeIco({16, 32}, kGameColor));
        writeFile(cd / "README.TXT", "Read me.\r\n");
        writeFile(cd / "REGISTER.EXE", "#!/bin/sh\nexit 0\n");
        fs::permissions(cd / "REGISTER.EXE", fs::perms::owner_exec, fs::perm_options::add);
        writeFile(cd / "DATA" / "LEVEL1.DAT", std::string(1000, '\1'));
        fs::copy_file(archives / "install.dat", cd / "install.dat");
        fs::copy_file(archives / "AUTORUN.DAT", cd / "AUTORUN.DAT");

        ASSERT_GE(db_init("install.dat", nullptr, nullptr), 0);
        // The settings come from INSTALL.INI, which is packed in install.dat, so the archive has
        // to be open by now.
        ASSERT_EQ(initSettings(), 1);
        instSetMessageFunc([](const char* text) { g_messages.emplace_back(text); });
        // No panel runs here, so the test fills in sourcePath and destPath itself; install()
        // relies on destPath.
        ASSERT_EQ(host_getcwd(sourcePath, sizeof sourcePath), HOST_OK);
        snprintf(destPath, sizeof destPath, "%s", kDest);
        before = qvtest::snapshotTree(root);
    }
    // install() leaves uninstLogEntry hooked into the registry code, so the hook is taken out
    // here. The script variables are cleared here too, which also covers a test that stopped at a
    // failed ASSERT.
    void TearDown() override {
        db_exit();
        regSetLogFunc(nullptr);
        unsetenv("QV_SCRIPT");
        unsetenv("QV_TRANSCRIPT");
        MachineFixture::TearDown();
    }

    // The menu's own files under XDG_DATA_HOME (the cache files of
    // update-desktop-database are not ours).
    std::vector<std::string> menuFiles() const {
        std::vector<std::string> out;
        // Without the folder there are no menu files, and the directory iterator would throw on a
        // missing path.
        if (!fs::exists(xdg)) return out;
        for (auto& e : fs::recursive_directory_iterator(xdg)) {
            std::string ext = e.path().extension().string();
            if (ext == ".desktop" || ext == ".png")
                out.push_back(e.path().lexically_relative(xdg).string());
        }
        // Directory order is unspecified, and the tests compare the list with a fixed one.
        std::sort(out.begin(), out.end());
        return out;
    }

    // The installing panel's copying, then its registry, shortcuts and
    // uninstaller steps; cancel stops after the first file.
    void install(bool cancel = false) {
        // The log is opened before the first folder is made and closed after the last step, on the
        // cancelled path too, so that the uninstaller finds a finished log.
        ASSERT_EQ(uninstCreate("Demo Game", destPath), 1);
        ASSERT_EQ(createDir(destPath), 1);
        db_file* list = db_fopen("typical.lst", "rt");
        ASSERT_NE(list, nullptr);
        char line[260];
        while (db_fgets(line, sizeof line, list)) {
            // strcspn gives the position of the first CR or LF, or the full length when the last
            // line has neither, so the write stays inside the string.
            line[strcspn(line, "\r\n")] = '\0';
            // line + 2 skips the "f=" or "d=": "f=DATA\LEVEL1.DAT" gives C:\Program Files\Demo
            // Game\DATA\LEVEL1.DAT.
            std::string target = std::string(destPath) + "\\" + (line + 2);
            if (strncmp(line, "d=", 2) == 0) {
                EXPECT_EQ(createDir(target.c_str()), 1);
            } else if (strncmp(line, "f=", 2) == 0) {
                // The source is a bare relative name, so the current folder has to be the disc.
                EXPECT_EQ(host_copy_file(line + 2, target.c_str()), HOST_OK) << line;
                uninstLogEntry("Copied %s", target.c_str());
                // With the list above, a cancelled run has made DATA and copied GAME.EXE, so the
                // roll-back has both a folder and a file to undo.
                if (cancel) break;
            }
        }
        db_fclose(list);
        if (!cancel) {
            // The hook goes in before the first registry call, so that the keys made below reach
            // the log.
            regSetLogFunc(uninstLogEntry);
            EXPECT_EQ(regAddAppKeys("Quorvale", "Demo Game", "1.0", destPath, "GAME.EXE"), 1);
            EXPECT_EQ(regAddUninstallKey("Demo Game", destPath), 1);
            EXPECT_EQ(makeShortcut("Quorvale Demo", destPath, "ProductTitle", "ProductExe"), 1);
            EXPECT_EQ(makeShortcut("Quorvale Demo", destPath, "Readme", "ReadmeFile"), 1);
            EXPECT_EQ(makeShortcut("Quorvale Demo", destPath, "Ereg", "EregExe"), 1);
            EXPECT_EQ(copyUninstallToWindows(), 1);
        }
        uninstClose();
    }

    // The entry whose Name is name: its file and keys.
    std::map<std::string, std::string> entryNamed(const std::string& name, fs::path* file) {
        // Entries are found by Name because their file names end in digits the test does not know.
        // When none matches, the failure is recorded, file is left untouched and the caller goes
        // on with an empty map.
        for (auto& e : fs::directory_iterator(apps)) {
            if (e.path().extension() != ".desktop") continue;
            auto keys = entryKeys(qvtest::readWhole(e.path()));
            if (keys["Name"] != name) continue;
            if (file) *file = e.path();
            return keys;
        }
        ADD_FAILURE() << "no entry named " << name;
        return {};
    }

    // makeIco leaves the top-left pixel transparent and fills the rest. An ICO stores its rows
    // from the bottom up, so an image turned upside down would fail at pixel 0.
    void expectIcon(const std::string& id, int size, uint32_t color) {
        fs::path p =
            hicolor / (std::to_string(size) + "x" + std::to_string(size)) / "apps" / (id + ".png");
        int w = 0, h = 0;
        std::vector<uint32_t> px;
        ASSERT_TRUE(readPng(p, &w, &h, &px)) << p;
        EXPECT_EQ(w, size);
        EXPECT_EQ(h, size);
        EXPECT_EQ(px[0] >> 24, 0u) << p;                            // transparent corner
        EXPECT_EQ(px[size_t(size) * size_t(size) - 1], color) << p; // the icon's colour
    }

    // Returns an empty string when the key is missing; out also starts empty, so a failed query
    // gives the same.
    std::string uninstallCommand() {
        HostRegKey* k = nullptr;
        std::string key = std::string(HOST_REG_UNINSTALL) + "\\Demo Game";
        if (host_reg_open(HOST_HKEY_LOCAL_MACHINE, key.c_str(), &k) != HOST_OK) return "";
        char out[600] = "";
        host_reg_query_string(k, "UninstallString", out, sizeof out);
        host_reg_close(k);
        return out;
    }
};

TEST_F(DesktopInstall, EachShortcutIsInTheMenuAndGoesWithTheUninstall) {
    install();
    // The streamed part is evaluated when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(g_messages.empty()) << g_messages.front();

    // One entry per shortcut, each valid.
    std::vector<std::string> entries;
    for (auto& e : fs::directory_iterator(apps))
        if (e.path().extension() == ".desktop") entries.push_back(e.path().filename().string());
    ASSERT_EQ(entries.size(), 3u);
    fs::path gameFile, readmeFile, registerFile;
    auto game = entryNamed("Demo Game", &gameFile);
    // Shortcuts that do not name the product are named with it in the menu.
    auto readme = entryNamed("Demo Game - Read Me", &readmeFile);
    auto reg = entryNamed("Demo Game - Register", &registerFile);
    for (const fs::path& f : {gameFile, readmeFile, registerFile}) expectValid(f);
    std::string gameId = gameFile.stem().string();
    // rfind with position 0 tests for a prefix. The digits after it are left open.
    EXPECT_EQ(gameId.rfind("quorvale-demo_game-demo_game-", 0), 0u) << gameId;
    for (auto* keys : {&game, &readme, &reg}) {
        EXPECT_EQ((*keys)["Categories"], "Game;");
        EXPECT_EQ(unescapeValue((*keys)["Path"]), dest.string());
    }

    // Icons: the program's own, the launcher's for a program without one (only
    // the sizes the theme has), the theme's text icon for the readme.
    EXPECT_EQ(game["Icon"], gameId);
    // GAME.ICO holds 16 and 32 pixels, and both sizes have to appear under the entry's id.
    expectIcon(gameId, 16, kGameColor);
    expectIcon(gameId, 32, kGameColor);
    std::string regId = registerFile.stem().string();
    EXPECT_EQ(reg["Icon"], regId);
    expectIcon(regId, 32, kLauncherColor);
    expectIcon(regId, 48, kLauncherColor);
    EXPECT_FALSE(fs::exists(hicolor / "20x20"));
    EXPECT_EQ(readme["Icon"], "text-x-generic");

    // The game's Exec, run as a desktop runs it, starts the installed program
    // in its folder, in this machine.
    fs::path marker = tmp / "marker.txt";
    // The game script writes to the file this variable names; the variable reaches it through the
    // fork in runArgs and through env.
    setenv("QV_TEST_MARKER", marker.c_str(), 1);
    std::vector<std::string> argv = splitExec(game["Exec"]);
    EXPECT_EQ(runArgs(argv, unescapeValue(game["Path"])), 0) << game["Exec"];
    unsetenv("QV_TEST_MARKER");
    // The three lines are the script's $0, its working folder and QV_ROOT: which program ran,
    // where, and in which machine.
    EXPECT_EQ(qvtest::readWhole(marker),
              (dest / "GAME.EXE").string() + "\n" + dest.string() + "\n" + root.string() + "\n");
    EXPECT_EQ(splitExec(readme["Exec"]),
              (std::vector<std::string>{"xdg-open", (dest / "README.TXT").string()}));

    // The log names every icon and entry, before the shortcut they go with.
    auto lines = crlfLines(qvtest::readWhole(dest / "uninst.log"));
    std::vector<std::string> desktopLines;
    for (size_t i = 0; i < lines.size(); i++) {
        if (lines[i].rfind("MadeDesktop", 0) != 0) continue;
        // The keyword ends at the first space; the path after it may hold spaces of its own.
        desktopLines.push_back(lines[i].substr(0, lines[i].find(' ')));
        if (lines[i].rfind("MadeDesktopEntry", 0) == 0) {
            // An entry on the last line would have no shortcut after it, and the next check would
            // read past the end of the list.
            ASSERT_LT(i + 1, lines.size());
            EXPECT_EQ(lines[i + 1].rfind("MadeShortcut ", 0), 0u) << lines[i + 1];
        }
    }
    // The order is that of the makeShortcut calls: two icons and an entry for the game, an entry
    // alone for the readme, which uses a theme icon, then two icons and an entry for the
    // registration.
    EXPECT_EQ(desktopLines,
              (std::vector<std::string>{"MadeDesktopIcon", "MadeDesktopIcon", "MadeDesktopEntry",
                                        "MadeDesktopEntry", "MadeDesktopIcon", "MadeDesktopIcon",
                                        "MadeDesktopEntry"}));
    std::string log = qvtest::readWhole(dest / "uninst.log");
    EXPECT_NE(log.find("MadeDesktopEntry " + gameFile.string() + "\r\n"), std::string::npos);
    EXPECT_NE(log.find("MadeDesktopIcon " +
                       (hicolor / "16x16" / "apps" / (gameId + ".png")).string() + "\r\n"),
              std::string::npos);

    // Uninstall with the registered command: the menu holds nothing of the
    // product any more, and the machine is as it was.
    writeFile(tmp / "script.txt", "answer yes\nanswer ok\n");
    // The uninstaller runs as its own process without a screen, takes its answers from the script
    // and writes a transcript, which is printed if its exit status is not 0.
    setenv("QV_VIDEO", "headless", 1);
    setenv("QV_SCRIPT", (tmp / "script.txt").c_str(), 1);
    setenv("QV_TRANSCRIPT", (tmp / "transcript.txt").c_str(), 1);
    int status = -1;
    ASSERT_EQ(host_run(nullptr, uninstallCommand().c_str(), nullptr, 1, &status), HOST_OK);
    EXPECT_EQ(status, 0) << qvtest::readWhole(tmp / "transcript.txt");
    EXPECT_EQ(menuFiles(), std::vector<std::string>{});
    // Compares the whole machine, so anything the installation added under root and the
    // uninstaller left behind fails here.
    EXPECT_EQ(qvtest::snapshotTree(root), before);
}

TEST_F(DesktopInstall, ACancelledInstallLeavesNothingInTheMenu) {
    // Cancelled while copying: no shortcut was made, and the roll-back leaves
    // no file behind anywhere.
    install(/*cancel=*/true);
    EXPECT_EQ(deinstall(), 0);
    EXPECT_EQ(menuFiles(), std::vector<std::string>{});
    EXPECT_EQ(qvtest::snapshotTree(root), before);

    // A roll-back of a log that has come past the shortcuts takes their
    // entries and icons too.
    install();
    // Three entries and four icons: 16 and 32 for the game, 32 and 48 for the registration. The
    // check makes sure there is something to take back.
    ASSERT_EQ(menuFiles().size(), 7u);
    char log[260];
    ASSERT_EQ(joinPath(log, sizeof log, destPath, "uninst.log"), 1);
    // The log is named by its DOS path, built from destPath just above. What is checked after this
    // roll-back is the menu.
    EXPECT_EQ(deinstallDesktop(log, destPath), 0);
    EXPECT_EQ(menuFiles(), std::vector<std::string>{});
}

TEST_F(DesktopInstall, TurnedOffByTheUserOrThePublisher) {
    // Each row uses one switch: env is the user's QV_DESKTOP, script the publisher's Desktop key
    // in [Shortcuts].
    struct {
        const char* env;
        const char* script;
    } cases[] = {{"0", nullptr}, {"off", nullptr}, {nullptr, "0"}};
    for (auto& k : cases) {
        if (k.env) setenv("QV_DESKTOP", k.env, 1);
        if (k.script) setText("Shortcuts", "Desktop", k.script);
        install();
        // Both switches are put back before the next row, so that no row passes because of the one
        // before it.
        unsetenv("QV_DESKTOP");
        setText("Shortcuts", "Desktop", "1");
        EXPECT_EQ(menuFiles(), std::vector<std::string>{}) << (k.env ? k.env : k.script);
        std::string log = qvtest::readWhole(dest / "uninst.log");
        // Turning the menu off must not touch the ordinary shortcuts: they are still made and
        // logged.
        EXPECT_EQ(log.find("MadeDesktop"), std::string::npos);
        EXPECT_NE(log.find("MadeShortcut"), std::string::npos);
    }
    // No uninstall log open: nothing the uninstaller could not find is made.
    fs::create_directories(dest);
    // Both switches are on again, so the closed log is what keeps the menu empty. makeShortcut
    // still reports success.
    EXPECT_EQ(makeShortcut("Quorvale Demo", destPath, "ProductTitle", "ProductExe"), 1);
    EXPECT_EQ(menuFiles(), std::vector<std::string>{});
}

// The log is a plain file that could name anything, so the uninstaller has to check each menu line
// on its own: the file's place, and whether it belongs to the product.
TEST_F(DesktopInstall, TheUninstallerRemovesOnlyTheProductsOwnMenuFiles) {
    install();
    fs::path gameFile;
    entryNamed("Demo Game", &gameFile);
    std::string gameId = gameFile.stem().string();

    // Beside the product's own lines, a log that names what is not its own:
    // another product's entry, files outside the menu, an icon of no entry.
    writeFile(c / "GAMES" / "OTHER" / "X", "x");
    fs::path other = apps / "other-product.desktop";
    // This one is a proper entry in the right folder; its Path, in another game's folder, is what
    // marks it as not the product's.
    writeFile(other, "[Desktop Entry]\nType=Application\nName=Other\nExec=x\nPath=" +
                         (c / "GAMES" / "OTHER").string() + "\n");
    fs::path outside = xdg / "elsewhere" / "keep.desktop";
    // Here the Path does point to the product, so the wrong folder is the one reason to refuse it.
    writeFile(outside, "[Desktop Entry]\nPath=" + dest.string() + "\n");
    fs::path stray = hicolor / "32x32" / "apps" / "stray.png";
    writeFile(stray, "png");
    fs::path notEntry = apps / "plain.desktop";
    writeFile(notEntry, "just text");
    std::string log = qvtest::readWhole(dest / "uninst.log");
    // The last line names the product's own entry by a relative path. It is refused in that form,
    // while the installer's absolute line for the same file still gets it removed.
    std::string extra = "MadeDesktopEntry " + other.string() + "\r\n" + "MadeDesktopEntry " +
                        outside.string() + "\r\n" + "MadeDesktopIcon " + stray.string() + "\r\n" +
                        "MadeDesktopEntry " + notEntry.string() + "\r\n" +
                        "MadeDesktopEntry applications/" + gameId + ".desktop\r\n";
    // The lines go in before the end mark, so that they are part of the log. If the mark were
    // missing, insert would throw.
    log.insert(log.find("-- Log End--"), extra);
    writeFile(dest / "uninst.log", log);

    UninstReport report;
    EXPECT_EQ(uninstRun("C:\\Program Files\\Demo Game\\uninst.log", nullptr, &report),
              UNINST_PROBLEMS);
    // The product's seven files are gone and the four foreign ones remain, sorted by path.
    EXPECT_EQ(menuFiles(), (std::vector<std::string>{
                               "applications/other-product.desktop", "applications/plain.desktop",
                               "elsewhere/keep.desktop", "icons/hicolor/32x32/apps/stray.png"}))
        << [&] {
               std::string s;
               for (auto& p : report.problems) s += p + "\n";
               return s;
           }();
    std::string problems;
    for (auto& p : report.problems) problems += p + "\n";
    for (const fs::path& p : {outside, stray, notEntry})
        EXPECT_NE(problems.find("Refused " + p.string()), std::string::npos) << problems;
    EXPECT_NE(problems.find("Refused applications/" + gameId + ".desktop"), std::string::npos)
        << problems;
    // Another product's entry is not a problem but a file left in place, so it is listed under
    // others with "Kept" and not with the refusals.
    ASSERT_EQ(report.others.size(), 1u);
    EXPECT_EQ(report.others[0].rfind("Kept " + other.string(), 0), 0u) << report.others[0];
    // Refused lines do not stop the run; the product's folder is still removed.
    EXPECT_FALSE(fs::exists(dest));
}

TEST(DesktopLog, TheReaderTakesTheDesktopKinds) {
    // The second line is indented, in lower case, has a tab before the path and ends in a bare
    // newline. The reader has to take all of that and still keep the space inside the path.
    const char text[] = "-- Log Begin --\r\nMadeDesktopIcon /h/icons/a b.png\r\n"
                        "  madedesktopentry\t/h/applications/a b.desktop\n-- Log End--\r\n";
    UninstLog log;
    char err[128];
    ASSERT_EQ(ulog_parse(text, sizeof text - 1, &log, err, sizeof err), ULOG_OK) << err;
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0].kind, ULOG_DESKTOPICON);
    EXPECT_EQ(log.entries[0].path, "/h/icons/a b.png");
    EXPECT_EQ(log.entries[1].kind, ULOG_DESKTOPENTRY);
    EXPECT_EQ(log.entries[1].path, "/h/applications/a b.desktop");
    EXPECT_STREQ(ulog_keyword(ULOG_DESKTOPENTRY), "MadeDesktopEntry");
    // A keyword without a path makes the whole log invalid; the line is not skipped.
    const char bare[] = "-- Log Begin --\nMadeDesktopEntry\n-- Log End--\n";
    EXPECT_EQ(ulog_parse(bare, sizeof bare - 1, &log, err, sizeof err), ULOG_EBAD);
}

} // namespace
