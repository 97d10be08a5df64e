// The install panel on the headless screen, driven by the keyboard: the
// second type, a folder typed over the default and Enter; a typed drive too
// small for the type refused in a box; the caret going with the focus; the
// keys that leave the panel.
#include "install/instsys.h"
#include "install/instutil.h"
#include "install/panels.h"
#include "install/settings.h"
#include "install/toolkit/widget.h"
#include "install/uninst.h"
#include "lib/host/host.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "tests/support/files.h"

#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace tktest;

// Drive C has room for anything, drive E only 1000 bytes.
int drives(char letter, uint64_t* bytes) {
    if (letter == 'C') *bytes = 500000000u;
    if (letter == 'E') *bytes = 1000u;
    return letter == 'C' || letter == 'E' ? HOST_OK : HOST_ENOENT;
}

class InstallPanel : public ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        host_exit();
        ASSERT_EQ(host_init(), HOST_OK);
        write_file(dir / "INSTALL.INI", "[Install]\nTitle=Panel Game\nInstallTypes=A, B\n"
                                        "DefaultDirectory=\\DEFAULT\n"
                                        "[A]\nList=A.LST\n[B]\nList=B.LST\n"
                                        "[Strings]\nDriveListEntry=%c: %u MB\n"
                                        "ErrFreeSpace=Drive %c: is too small.\n");
        write_file(dir / "A.LST", "s=2000\n");
        write_file(dir / "B.LST", "s=3000\n");
        ASSERT_EQ(initSettings(), 1);
        ASSERT_EQ(host_getcwd(sourcePath, sizeof sourcePath), HOST_OK);
        ASSERT_EQ(initInstTypes(), 1);
        instSetFreeSpaceFunc(drives);
        initDriveSizes();
        initWidgets();
        ASSERT_NE(createWindow("Main", 0, 0, 640, 480, 0, 0), -1);
        selectWindow("Main");
        destPath[0] = '\0';
        installType = 0;
    }
    void TearDown() override {
        if (uninstIsOpen()) uninstClose();
        widgetsClose();
        freeDriveSizes();
        instSetFreeSpaceFunc(nullptr);
        settingsClose();
        ToolkitTest::TearDown();
    }
    // Focus on the folder box (types, drives, folder), its text cleared.
    static std::string toFolder() {
        std::string s = "wait 3\nkey Tab\nkey Tab\nkey End\n";
        for (int i = 0; i < 12; i++) s += "key Backspace\n";
        return s;
    }
};

TEST_F(InstallPanel, SecondTypeAndTypedFolderByKeyboard) {
    std::string s = "wait 3\nkey Down\n" + toFolder() + "type \\GAMES\\X\nkey Enter\n";
    script(s.c_str());
    EXPECT_EQ(panelInstall(), PANEL_DONE);
    EXPECT_EQ(installType, 1);
    EXPECT_STREQ(destPath, "C:\\GAMES\\X");
    EXPECT_TRUE(uninstIsOpen());
    EXPECT_TRUE(fs::is_directory(dir / "root" / "drive_c" / "GAMES" / "X"));
    EXPECT_FALSE(windowGetDefined("InstallPanel"));
    EXPECT_STREQ(windowGetName(), "Main");
}

TEST_F(InstallPanel, TypedDriveTooSmallIsRefused) {
    std::string s = toFolder() + "type E:\\X\nshot " + (dir / "before.png").string() +
                    "\nkey Enter\nwait 3\nshot " + (dir / "box.png").string() +
                    "\nkey Esc\nwait 3\nkey Esc\n";
    script(s.c_str());
    EXPECT_EQ(panelInstall(), PANEL_QUIT);
    EXPECT_STREQ(destPath, "");
    EXPECT_FALSE(uninstIsOpen());
    EXPECT_FALSE(fs::exists(dir / "root" / "drive_c" / "X"));
    // The ErrFreeSpace box was on the screen.
    EXPECT_NE(qvtest::readWhole(dir / "before.png"), qvtest::readWhole(dir / "box.png"));
}

// The folder's caret goes with the focus: once the focus has left the
// folder, Tab round to the type list shows the panel as it was at the start.
// Stays in the folder of different lengths leave it in both phases of the
// caret's blink.
TEST_F(InstallPanel, TheCaretGoesWithTheFocus) {
    const std::string start = (dir / "start.png").string(), back = (dir / "back.png").string();
    for (int stay : {10, 15, 20, 25}) {
        SCOPED_TRACE(stay);
        std::string s = "wait 3\nshot " + start + "\nkey Tab\nkey Tab\nwait " +
                        std::to_string(stay) + "\nkey Tab\nkey Tab\nkey Tab\nwait 60\nshot " +
                        back + "\nkey Esc\n";
        script(s.c_str());
        EXPECT_EQ(panelInstall(), PANEL_QUIT);
        const std::string first = qvtest::readWhole(start);
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(qvtest::readWhole(back), first) << "a caret or a frame was left behind";
    }
}

// The finish panel's text for the items not installed: one item in the
// singular, the CD's plural text standing in for a singular it lacks.
TEST_F(InstallPanel, TheFinishTextCountsTheItemsNotInstalled) {
    struct Case {
        const char* strings; // [Strings] lines
        int failed;
        const char* shown;
    } cases[] = {
        {"", 1,
         "1 item could not be installed.\nThe message shown during the installation names it."},
        {"", 3,
         "3 items could not be installed.\nThe messages shown during the installation name them."},
        {"ErrNotInstalled=%d Dateien fehlen.\n", 1, "1 Dateien fehlen."},
        {"ErrNotInstalled=%d Dateien fehlen.\nErrNotInstalledOne=Eine Datei fehlt.\\nSiehe oben.\n",
         1, "Eine Datei fehlt.\nSiehe oben."},
        {"ErrNotInstalled=%d Dateien fehlen.\nErrNotInstalledOne=Eine Datei fehlt.\n", 2,
         "2 Dateien fehlen."},
        {"ErrNotInstalledOne=%d Datei fehlt, 100%%.\n", 1, "1 Datei fehlt, 100%."},
        {"ErrNotInstalledOne=%s fehlt.\n", 1, "%s fehlt."}, // refused as a format
        {"", 0, "Done.\nEnjoy."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.strings);
        settingsClose();
        write_file(dir / "INSTALL.INI",
                   std::string("[AllDone]\nMessage=Done.\\nEnjoy.\n[Strings]\n") + k.strings);
        ASSERT_EQ(initSettings(), 1);
        char message[1024];
        finishMessage(k.failed, message, sizeof message);
        EXPECT_STREQ(message, k.shown);
    }
}

TEST_F(InstallPanel, RefusedFolderAndTheUsersFilesAreAskedAbout) {
    // C:\WINDOWS is refused in a box; C:\MINE holds the user's README.TXT,
    // which the type would replace: No stays on the panel, Yes goes on.
    write_file(dir / "A.LST", "s=2000\nf=README.TXT\n");
    fs::path mine = dir / "root" / "drive_c" / "MINE";
    fs::create_directories(mine);
    write_file(mine / "README.TXT", "the user's own");
    for (const char* answer : {"n", "y"}) {
        std::string s = toFolder() + "type C:\\WINDOWS\nkey Enter\nwait 3\nkey Esc\nwait 3\n";
        for (int i = 0; i < 10; i++) s += "key Backspace\n";
        s += std::string("type C:\\MINE\nkey Enter\nwait 3\nkey ") + answer + "\nwait 3\nkey Esc\n";
        script(s.c_str());
        destPath[0] = '\0';
        EXPECT_EQ(panelInstall(), *answer == 'y' ? PANEL_DONE : PANEL_QUIT) << answer;
        EXPECT_STREQ(destPath, *answer == 'y' ? "C:\\MINE" : "") << answer;
        EXPECT_EQ(qvtest::readWhole(mine / "README.TXT"), "the user's own");
        EXPECT_FALSE(fs::exists(dir / "root" / "drive_c" / "WINDOWS" / "uninst.log"));
    }
}

TEST_F(InstallPanel, EscapeAltXAndAltF4LeaveWithoutAQuestion) {
    for (const char* key : {"Esc", "Alt+X", "Alt+F4"}) {
        std::string s = std::string("wait 3\nkey ") + key + "\n";
        script(s.c_str());
        EXPECT_EQ(panelInstall(), PANEL_QUIT) << key;
        EXPECT_STREQ(destPath, "") << key;
    }
}

} // namespace
