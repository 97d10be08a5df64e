// The screen side of the installing steps, on the headless screen with the
// window system running: Escape read by get_input between blocks, the
// cancel question asked with win_yes_no and answered from the keyboard.
#include "install/instsys.h"
#include "install/instutil.h"
#include "install/panels.h"
#include "install/settings.h"
#include "lib/host/host.h"
#include "tests/pyx/wm_fixture.h"

#include <string>
#include <vector>

namespace {

using namespace wmtest;

std::vector<std::string> boxes; // texts that took the message seam

int plenty(char letter, uint64_t* bytes) {
    *bytes = 500000000u;
    return letter == 'C' ? HOST_OK : HOST_ENOENT;
}

class ScreenSide : public WmTest {
protected:
    fs::path game;

    void SetUp() override {
        WmTest::SetUp();
        host_exit(); // this test's folder is the CD
        ASSERT_EQ(host_init(), HOST_OK);
        boxes.clear();
        instSetMessageFunc([](const char* text) { boxes.emplace_back(text); });
        // The CD is the test's folder: the script, its list, a file of 20
        // blocks and the uninstaller.
        write_file(dir / "INSTALL.INI", "[Install]\nTitle=Screen Game\nInstallTypes=T\n"
                                        "[T]\nList=T.LST\n"
                                        "[Installing]\nProgressEmpty=E.PCX\nProgressFull=F.PCX\n"
                                        "[Registry Settings]\nTitle=Screen Game\n"
                                        "Executable=BIG.DAT\n[Strings]\n"
                                        "InstallCancelStr=Stop the installation?\n"
                                        "DriveListEntry=%c: %u MB\n");
        write_file(dir / "T.LST", "s=163840\nd=DATA\nf=DATA\\BIG.DAT\n");
        fs::create_directories(dir / "DATA");
        write_file(dir / "DATA" / "BIG.DAT", std::string(20 * 8192, 'b'));
        write_file(dir / "QVUNINST.EXE", "#!/bin/sh\n");
        ASSERT_EQ(initSettings(), 1);
        ASSERT_EQ(host_getcwd(sourcePath, sizeof sourcePath), HOST_OK);
        ASSERT_EQ(initInstTypes(), 1);
        instSetFreeSpaceFunc(plenty);
        initDriveSizes();
        panelsSetUi(nullptr); // the screen side
        game = dir / "root" / "drive_c" / "GAME";
        ASSERT_EQ(installPanelNext(0, 0, "\\GAME"), 1);
    }
    void TearDown() override {
        freeDriveSizes();
        instSetFreeSpaceFunc(nullptr);
        settingsClose();
        instSetMessageFunc(nullptr);
        WmTest::TearDown();
    }
};

TEST_F(ScreenSide, EscapeAnsweredYesRollsBack) {
    // The first Esc closes the ErrProgress notice (no pictures for the bar).
    script("wait 3\nkey Esc\nwait 3\nkey Esc\nkey Y\n");
    EXPECT_EQ(panelInstalling(), PANEL_QUIT);
    EXPECT_FALSE(fs::exists(game));
    EXPECT_FALSE(mouse_hidden()); // shown for the question, and after the copy
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

TEST_F(ScreenSide, EscapeAnsweredNoCompletes) {
    script("wait 3\nkey Esc\nwait 3\nkey Esc\nkey N\n");
    EXPECT_EQ(panelInstalling(), PANEL_DONE);
    EXPECT_EQ(fs::file_size(game / "DATA" / "BIG.DAT"), 20u * 8192);
    EXPECT_TRUE(fs::exists(game / "uninst.log"));
    EXPECT_FLOAT_EQ(progressFraction(), 1.0f);
}

} // namespace
