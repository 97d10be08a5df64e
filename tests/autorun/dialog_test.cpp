// The launcher's dialog logic, run in this process on the headless display:
// Install or Play from the registry, every button's action with the
// programs it starts (recorded by autorun_argrec), the messages of the
// [Strings] section, the keyboard and mouse, and the drawn buttons.
#include "autoplay/autorunDlg.h"
#include "autoplay/resource.h"
#include "lib/host/host.h"
#include "lib/host/registry.h"
#include "lib/host/video.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The build and source folders (every test program has them in its
// environment).
const char* build_dir() {
    // Null when the variable is unset. install_program turns the result straight into a path, so
    // QV_BUILD_DIR must be set before these tests run.
    return std::getenv("QV_BUILD_DIR");
}

// The last part has to equal the Registry/Executable value that SetUp gives the dialog, and the
// last part of kUninstKey has to equal Registry/Title. Otherwise register_game would write entries
// that the dialog does not look for.
const char kAppKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\GAME.EXE";
const char kUninstKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Test Game";

// A file that does not exist gives an empty list, not an error. The tests count on this: no
// transcript means no box was shown, and no log means no program has recorded itself yet.
std::vector<std::string> read_lines(const fs::path& p) {
    std::vector<std::string> out;
    std::ifstream in(p);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The transcript line of a message box, quoted as the headless display does.
std::string box_line(const std::string& caption, const std::string& text, const char* answer) {
    // Quotes and backslashes get a backslash in front, so C:\X becomes "C:\\X", with its quotes,
    // in the transcript.
    auto q = [](const std::string& s) {
        std::string o = "\"";
        for (char c : s) {
            if (c == '"' || c == '\\') o += '\\';
            o += c;
        }
        return o + "\"";
    };
    return "box " + q(caption) + " " + q(text) + " -> " + answer;
}

// Each test gets its own folder holding a CD, a machine root, a log and a transcript, and a dialog
// that is laid out and configured but not initialised. OnInitDialog is left to the tests, because
// the registry entries and settings that decide the buttons have to be in place first.
class AutorunDialog : public ::testing::Test {
protected:
    fs::path tmp, cd, log, transcript, old_cwd;
    // Owned by the fixture. It stays null when SetUp stops early at a failed ASSERT, which is why
    // TearDown checks it; gtest runs TearDown even then.
    AutorunDlg* dlg = nullptr;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name and the process number keep tests apart when several test processes run at
        // once.
        tmp = fs::temp_directory_path() /
              ("qv_autorun_" + std::string(info->name()) + "_" + std::to_string(getpid()));
        fs::remove_all(tmp);
        cd = tmp / "cd";
        fs::create_directories(cd);
        log = tmp / "argrec.log";
        transcript = tmp / "transcript.txt";
        // The environment is filled in before host_init below, so that the host layer starts on
        // this test's root and not on the one of the test before.
        setenv("QV_ROOT", (tmp / "machine").c_str(), 1);
        setenv("QV_TRANSCRIPT", transcript.c_str(), 1);
        setenv("QV_ARGREC", log.c_str(), 1);
        // PlayRunsEregAndWaitsThenTheGameInItsDirectory sets this and leaves it set. In the same
        // process, later tests would otherwise find "|end" lines in their records.
        unsetenv("QV_ARGREC_SLEEP_MS");
        old_cwd = fs::current_path();
        fs::current_path(cd); // the CD: a folder no drive covers
        host_exit();
        ASSERT_EQ(host_init(), 0);
        ASSERT_EQ(video_select("headless"), 0);
        // An empty script for a start without answers. Tests that must answer a question load
        // their own script just before it.
        script("");
        dlg = new AutorunDlg;
        AutorunDlgLayout(dlg);
        // The load comes before the set calls because a fresh load brings back the defaults and
        // drops what was set.
        ASSERT_EQ(LoadAutorunConfig(dlg), 1);
        set("Registry", "Executable", "GAME.EXE");
        set("Registry", "Title", "Test Game");
        set("Strings", "ErrTitle", "Test Error");
        set("Strings", "ErrRegPath", "The game is not installed.");
        set("Strings", "ErrRegUninstall", "No uninstall entry.");
        set("Strings", "ErrCreateProcess", "Cannot start %s%s.");
        set("Strings", "DXCaption", "DirectX");
        // Each text names its own key, so the transcript shows which key was looked up: DXNoCopy
        // appears as "text of DXNoCopy".
        for (const char* k :
             {"DXConfirm", "DXSuccess", "DXRestart", "DXReboot", "DXIncomplete", "DXUnknown",
              "DXNotPreinstalledOnNT", "DXUserHitCancel", "DXUnknownOS", "DXInternal",
              "DXCantFindDir", "DXCantFindInf", "DXOutOfDiskSpace", "DXNoCopy", "DXBadSourceTime",
              "DXBadSourceSize", "DXSourceFileNotFound", "DXBadWindowsVersion"})
            set("Strings", k, std::string("text of ") + k);
    }

    void TearDown() override {
        if (dlg) {
            AutorunDlgDestroy(dlg);
            delete dlg;
        }
        // The current directory lies inside tmp, so the process moves out of it and the host is
        // closed before the folder is deleted.
        fs::current_path(old_cwd);
        host_exit();
        fs::remove_all(tmp);
    }

    // Changes the configuration held by this dialog object only. After AutorunDlgDestroy and
    // another load, the value has to be set again.
    void set(const char* section, const char* key, const std::string& value) {
        cfgSetString(&dlg->config, section, key, value.c_str());
    }
    // A failed ASSERT in a helper like this one returns from the helper only. The test is marked
    // as failed, but its body goes on.
    void script(const char* text) {
        char err[256];
        ASSERT_EQ(video_headless_script(text, err, sizeof err), 0) << err;
    }

    // Puts the recording program at a DOS path.
    void install_program(const char* dos) {
        char native[HOST_PATH_MAX];
        ASSERT_EQ(host_to_native(dos, native, sizeof native), 0) << dos;
        fs::path p(native);
        fs::create_directories(p.parent_path());
        // The copy keeps the permission bits of the built program, so it can be started. Which
        // program it plays depends only on the name it is copied to, since it records the name it
        // was started as.
        fs::copy_file(fs::path(build_dir()) / "tests/autorun/autorun_argrec", p,
                      fs::copy_options::overwrite_existing);
    }
    // EXPECT is used because gtest's ASSERT macros only work in functions that return void.
    std::string native(const char* dos) {
        char out[HOST_PATH_MAX];
        EXPECT_EQ(host_to_native(dos, out, sizeof out), 0) << dos;
        return out;
    }
    // The App Paths and Uninstall entries as the installer writes them.
    void register_game(const char* path = "C:\\GAMES\\X") {
        // The path goes into the App Paths entry alone; the uninstall command below is fixed. A
        // caller can therefore pass a path that does not fit the launcher's buffer and leave the
        // other entry as usual.
        HostRegKey* k = nullptr;
        ASSERT_EQ(host_reg_create(HOST_HKEY_LOCAL_MACHINE, kAppKey, &k, nullptr), 0);
        std::string def = std::string(path) + "\\GAME.EXE";
        // The null name stands for the key's default value, which holds the full path of the
        // program, while "Path" holds its directory.
        host_reg_set_string(k, nullptr, def.c_str());
        host_reg_set_string(k, "Path", path);
        host_reg_close(k);
        ASSERT_EQ(host_reg_create(HOST_HKEY_LOCAL_MACHINE, kUninstKey, &k, nullptr), 0);
        host_reg_set_string(k, "DisplayName", "Test Game");
        host_reg_set_string(k, "UninstallString",
                            "C:\\WINDOWS\\qvuninst.exe -fC:\\GAMES\\X\\uninst.log");
        host_reg_close(k);
    }
    // Waits (a few seconds at most) until the record has n lines.
    std::vector<std::string> records(size_t n) {
        // Started programs write their lines in their own time, so the log is polled: 500 tries of
        // 10 ms, about 5 seconds. After that the lines found so far are returned, and the caller's
        // comparison fails with them in its message.
        for (int i = 0; i < 500; i++) {
            auto lines = read_lines(log);
            if (lines.size() >= n) return lines;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return read_lines(log);
    }
    std::vector<std::string> boxes() { return read_lines(transcript); }
    // Returns a reference into the live dialog, so a button fetched once shows later changes too.
    // An id that no button has gives the first button.
    const AutorunButton& button(int id) {
        for (const auto& b : dlg->buttons)
            if (b.id == id) return b;
        return dlg->buttons[0];
    }
};

// Compares the drawn frame with a button image over rows [y0, y1).
bool frame_shows(const AutorunDlg* dlg, const AutorunButton& b, const char* resource, int y0 = 0,
                 int y1 = 32) {
    // Resource data starts with the 14-byte bitmap file header, which dibDecode is not given. A
    // missing or undecodable resource gives false, just as a differing pixel does.
    const autorun_resource* r = autorunFindResource(resource);
    dib_image img;
    if (!r || dibDecode(r->data + 14, r->size - 14, &img, nullptr) != DIB_OK) return false;
    // The button's corner is added to each image position. In a frame 510 wide, the first pixel of
    // a button at (248, 138) is at 138 * 510 + 248 = 70628. The mask removes the top byte of the
    // image's pixels, so the frame's pixels must have zero there.
    for (int y = y0; y < y1; y++)
        for (int x = 0; x < img.width; x++)
            if (dlg->frame[size_t(b.y + y) * dlg->width + b.x + x] !=
                (img.pixels[size_t(y) * img.width + x] & 0xFFFFFF))
                return false;
    return true;
}

TEST(AutorunLayout, DialogUnitsBecomePixels) {
    // The values fit a dialog font with base units of 6 by 13 pixels: x * 6 / 4 and y * 13 / 8. So
    // 340 gives 510, and 234 gives 380.25, which becomes 380.
    EXPECT_EQ(AutorunDluToPixelsX(340), 510);
    EXPECT_EQ(AutorunDluToPixelsY(234), 380);
    EXPECT_EQ(AutorunDluToPixelsX(165), 248); // 247.5 rounds up, as MulDiv does
    EXPECT_EQ(AutorunDluToPixelsY(85), 138);
    // 204 * 13 / 8 is 331.5, so the vertical direction rounds a half up as well.
    EXPECT_EQ(AutorunDluToPixelsY(204), 332);
}

TEST(AutorunText, SplitNameAndSafeFormat) {
    char f[64], e[64];
    for (auto [in, fn, ex] :
         std::vector<std::array<const char*, 3>>{{"SETUP.EXE", "SETUP", ".EXE"},
                                                 {"C:\\GAMES\\X\\GAME.EXE", "GAME", ".EXE"},
                                                 {"D:viewer", "viewer", ""},
                                                 {"dir.d/prog", "prog", ""},
                                                 {"a.b.c", "a.b", ".c"}}) {
        // The name starts after the last backslash, slash or drive colon, and the extension at the
        // last dot behind that point. The dot in "dir.d/prog" belongs to the folder and so gives
        // no extension.
        AutorunSplitName(in, f, sizeof f, e, sizeof e);
        EXPECT_STREQ(f, fn) << in;
        EXPECT_STREQ(e, ex) << in;
    }
    char out[64];
    // Only the first two %s take a text, and further ones become empty, which leaves the two
    // spaces at the end. %d and %n are copied as they stand, so a message from the configuration
    // cannot ask for arguments that were not passed.
    AutorunFormat2(out, sizeof out, "Run %s%s? 100%% %d %n %s %s", "A", ".B");
    EXPECT_STREQ(out, "Run A.B? 100% %d %n  ");
    // A buffer of 8 holds 7 characters and the terminating zero.
    AutorunFormat2(out, 8, "%s", "0123456789", "");
    EXPECT_STREQ(out, "0123456");
}

TEST_F(AutorunDialog, NotInstalledShowsInstallAndDisabledUninstall) {
    ASSERT_EQ(OnInitDialog(dlg), 1);
    EXPECT_TRUE(button(IDC_INSTALL).visible && button(IDC_INSTALL).enabled);
    EXPECT_FALSE(button(IDC_PLAY).visible || button(IDC_PLAY).enabled);
    EXPECT_TRUE(button(IDC_UNINSTALL).visible);
    EXPECT_FALSE(button(IDC_UNINSTALL).enabled);
    for (const auto& b : dlg->buttons) EXPECT_TRUE(b.w == 128 && b.h == 32) << b.caption;
    // These are the pixel values that AutorunLayout gets from 165 and 85 dialog units.
    EXPECT_EQ(button(IDC_INSTALL).x, 248);
    EXPECT_EQ(button(IDC_INSTALL).y, 138);
    EXPECT_EQ(button(IDC_UNINSTALL).y, 284);
    AutorunDlgPaint(dlg);
    EXPECT_TRUE(frame_shows(dlg, button(IDC_UNINSTALL), "UNINSTALLX"));
    EXPECT_FALSE(frame_shows(dlg, button(IDC_UNINSTALL), "UNINSTALLU"));
    // Install has the focus: its frame is drawn from row 4 on.
    EXPECT_EQ(dlg->buttons[dlg->focus].id, IDC_INSTALL);
    // Only rows 0 to 3 are compared, as the focus frame changes the picture below them. Exit has
    // no focus, so its whole picture can be checked.
    EXPECT_TRUE(frame_shows(dlg, button(IDC_INSTALL), "INSTALLU", 0, 4));
    EXPECT_TRUE(frame_shows(dlg, button(IDC_EXIT), "EXITU"));
    // No background: the dialog's face.
    EXPECT_EQ(dlg->frame[0], 0xC0C0C0u);
}

TEST_F(AutorunDialog, InstalledShowsPlayInInstallsPlace) {
    register_game();
    ASSERT_EQ(OnInitDialog(dlg), 1);
    EXPECT_FALSE(button(IDC_INSTALL).visible || button(IDC_INSTALL).enabled);
    EXPECT_TRUE(button(IDC_PLAY).visible && button(IDC_PLAY).enabled);
    EXPECT_TRUE(button(IDC_UNINSTALL).enabled);
    EXPECT_EQ(dlg->buttons[dlg->focus].id, IDC_PLAY);
    AutorunDlgPaint(dlg);
    EXPECT_TRUE(frame_shows(dlg, button(IDC_PLAY), "PLAYU", 0, 4));
    EXPECT_TRUE(frame_shows(dlg, button(IDC_UNINSTALL), "UNINSTALLU"));
}

TEST_F(AutorunDialog, PathTooLongForItsBufferCountsAsNotInstalled) {
    // The path is 303 characters long: "C:\" and 300 letters.
    register_game((std::string("C:\\") + std::string(300, 'L')).c_str());
    OnInitDialog(dlg);
    EXPECT_TRUE(button(IDC_INSTALL).visible);
    // The handler is called directly although the Play button is hidden. It reads the registry
    // itself and must come to the same answer as the buttons did.
    OnPlay(dlg);
    EXPECT_FALSE(dlg->quit);
    EXPECT_EQ(boxes(),
              std::vector<std::string>{box_line("Test Error", "The game is not installed.", "ok")});
}

TEST_F(AutorunDialog, PlayRunsEregAndWaitsThenTheGameInItsDirectory) {
    register_game();
    install_program("C:\\GAMES\\X\\GAME.EXE");
    install_program("C:\\GAMES\\X\\REG\\EREG.EXE");
    set("Play", "Ereg", "REG\\EREG.EXE");
    // The pause makes the order meaningful. If the launcher did not wait for EREG.EXE, the game's
    // line would come before EREG.EXE's "|end".
    setenv("QV_ARGREC_SLEEP_MS", "300", 1);
    OnInitDialog(dlg);
    OnPlay(dlg);
    EXPECT_TRUE(dlg->quit);
    auto lines = records(3);
    ASSERT_GE(lines.size(), 3u);
    // The Ereg setting is relative to the installed game's directory, and the program runs in its
    // own folder, REG, not in the game's.
    EXPECT_EQ(lines[0], "C:\\GAMES\\X\\REG\\EREG.EXE|" + native("C:\\GAMES\\X\\REG"));
    EXPECT_EQ(lines[1], "C:\\GAMES\\X\\REG\\EREG.EXE|end"); // waited for
    EXPECT_EQ(lines[2], "C:\\GAMES\\X\\GAME.EXE|" + native("C:\\GAMES\\X"));
    EXPECT_TRUE(boxes().empty());
    records(4); // let the game finish its record
}

TEST_F(AutorunDialog, PlayWhenTheGameDoesNotStart) {
    // The entries exist but no GAME.EXE does, so the start itself fails. The user first sees which
    // program failed and then that the game is not installed, and the dialog stays open.
    register_game();
    OnInitDialog(dlg);
    OnPlay(dlg);
    EXPECT_FALSE(dlg->quit);
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           box_line("Test Error", "Cannot start GAME.EXE.", "ok"),
                           box_line("Test Error", "The game is not installed.", "ok")}));
}

TEST_F(AutorunDialog, InstallStartsRunAndQuits) {
    install_program("SETUP.EXE");
    set("Install", "Run", "SETUP.EXE /q");
    OnInitDialog(dlg);
    OnInstall(dlg);
    EXPECT_TRUE(dlg->quit);
    // The recorded directory comes from the system with symbolic links resolved, so the expected
    // one is made canonical too. The temporary folder may be reached through a link.
    EXPECT_EQ(records(1),
              std::vector<std::string>{"SETUP.EXE|" + fs::canonical(cd).string() + "|/q"});
}

TEST_F(AutorunDialog, FailedStartNamesFileAndExtension) {
    set("Install", "Run", "SETUP.EXE /q");
    OnInitDialog(dlg);
    OnInstall(dlg);
    EXPECT_FALSE(dlg->quit);
    // The two %s of ErrCreateProcess receive "SETUP" and ".EXE". The argument /q is not part of
    // the message.
    EXPECT_EQ(boxes(),
              std::vector<std::string>{box_line("Test Error", "Cannot start SETUP.EXE.", "ok")});
    EXPECT_STREQ(dlg->message, "Cannot start SETUP.EXE.");
    EXPECT_STREQ(dlg->caption, "Test Error");
}

TEST_F(AutorunDialog, UninstallRunsTheRegisteredCommandUnchanged) {
    register_game();
    install_program("C:\\WINDOWS\\qvuninst.exe");
    OnInitDialog(dlg);
    OnUninstall(dlg);
    EXPECT_TRUE(dlg->quit);
    // Unlike the game, the uninstaller keeps the CD as its current directory.
    EXPECT_EQ(records(1),
              std::vector<std::string>{"C:\\WINDOWS\\qvuninst.exe|" + fs::canonical(cd).string() +
                                       "|-fC:\\GAMES\\X\\uninst.log"});
}

TEST_F(AutorunDialog, UninstallWithoutEntry) {
    OnInitDialog(dlg);
    // Uninstall is disabled here, so the direct call checks the handler's own look at the
    // registry.
    OnUninstall(dlg);
    EXPECT_FALSE(dlg->quit);
    EXPECT_EQ(boxes(),
              std::vector<std::string>{box_line("Test Error", "No uninstall entry.", "ok")});
}

TEST_F(AutorunDialog, ReadmeRunsTheViewerAndStays) {
    install_program("viewer.exe");
    set("ViewReadme", "Viewer", "viewer.exe");
    set("ViewReadme", "TextFile", "README.TXT");
    OnInitDialog(dlg);
    OnReadme(dlg);
    EXPECT_FALSE(dlg->quit);
    std::string here = fs::canonical(cd).string();
    EXPECT_EQ(records(1), std::vector<std::string>{"viewer.exe|" + here + "|README.TXT"});
    // Without TextFile the viewer starts alone.
    AutorunDlgDestroy(dlg);
    // Destroying, laying out and loading again drops the TextFile set above. Viewer was dropped
    // with it and has to be set once more.
    AutorunDlgLayout(dlg);
    LoadAutorunConfig(dlg);
    set("ViewReadme", "Viewer", "viewer.exe");
    OnReadme(dlg);
    // The log still holds the line of the first start, so this waits for two lines and looks at
    // the last.
    EXPECT_EQ(records(2).back(), "viewer.exe|" + here);
}

TEST_F(AutorunDialog, MissingStringsShowTheErrorText) {
    AutorunDlgDestroy(dlg);
    AutorunDlgLayout(dlg);
    LoadAutorunConfig(dlg); // the defaults only: no [Strings]
    OnUninstall(dlg);
    // ErrTitle is missing as well, so the caption falls back to the same text as the message.
    EXPECT_EQ(boxes(),
              std::vector<std::string>{box_line(AUTORUN_STRING_ERROR, AUTORUN_STRING_ERROR, "ok")});
}

// The hook in the dialog is a plain function pointer and cannot carry a captured value, so the
// result to return goes through this global.
int g_dsetup_result;
int fake_dsetup(void*, const char* source, uint32_t flags) {
    EXPECT_STREQ(source, "\\directx");
    EXPECT_EQ(flags, 0x10000A3Fu);
    return g_dsetup_result;
}

TEST_F(AutorunDialog, DirectXReportsEveryResult) {
    struct Row {
        int result;
        const char* key;
    };
    // Results -1 to -13 each select a message. -99 and 7 stand for values without a message of
    // their own, which get the text of -10.
    const Row rows[] = {{-1, "DXBadWindowsVersion"},
                        {-2, "DXSourceFileNotFound"},
                        {-3, "DXBadSourceSize"},
                        {-4, "DXBadSourceTime"},
                        {-5, "DXNoCopy"},
                        {-6, "DXOutOfDiskSpace"},
                        {-7, "DXCantFindInf"},
                        {-8, "DXCantFindDir"},
                        {-9, "DXInternal"},
                        {-10, "DXUnknown"},
                        {-11, "DXUnknownOS"},
                        {-12, "DXUserHitCancel"},
                        {-13, "DXNotPreinstalledOnNT"},
                        {-99, "DXUnknown"},
                        {7, "DXUnknown"}};
    dlg->dsetup = fake_dsetup;
    for (const Row& r : rows) {
        // Adds the result code to the message of any failure in this round, as all rounds share
        // the same lines.
        SCOPED_TRACE(r.result);
        // boxes() reads the whole transcript, so the file is removed to leave only this round's
        // boxes.
        fs::remove(transcript);
        g_dsetup_result = r.result;
        // Only the yes/no question takes an answer from the script; the message boxes after it
        // close with "ok" by themselves.
        script("answer yes\n");
        OnDirectX(dlg);
        EXPECT_EQ(boxes(), (std::vector<std::string>{
                               box_line("DirectX", "text of DXConfirm", "yes"),
                               box_line("DirectX", std::string("text of ") + r.key, "ok"),
                               box_line("DirectX", "text of DXIncomplete", "ok")}));
    }
    fs::remove(transcript);
    g_dsetup_result = 0;
    script("answer yes\n");
    OnDirectX(dlg);
    EXPECT_EQ(boxes(), (std::vector<std::string>{box_line("DirectX", "text of DXConfirm", "yes"),
                                                 box_line("DirectX", "text of DXSuccess", "ok")}));
    fs::remove(transcript);
    // A result of 1 asks whether to restart. The answer no leads to the DXReboot message, and the
    // program keeps running.
    g_dsetup_result = 1;
    script("answer yes\nanswer no\n");
    OnDirectX(dlg);
    EXPECT_EQ(boxes(), (std::vector<std::string>{box_line("DirectX", "text of DXConfirm", "yes"),
                                                 box_line("DirectX", "text of DXRestart", "no"),
                                                 box_line("DirectX", "text of DXReboot", "ok")}));
    fs::remove(transcript);
    script("answer no\n");
    OnDirectX(dlg);
    EXPECT_EQ(boxes(), std::vector<std::string>{box_line("DirectX", "text of DXConfirm", "no")});
    EXPECT_FALSE(dlg->quit);
}

TEST_F(AutorunDialog, KeyboardAndMouse) {
    OnInitDialog(dlg); // not installed: Install, DirectX, Readme, Exit can take the focus
    auto focused = [this] { return dlg->buttons[dlg->focus].id; };
    EXPECT_EQ(focused(), IDC_INSTALL);
    AutorunDlgHandleKey(dlg, 0x0F, true); // Tab
    EXPECT_EQ(focused(), IDC_DIRECTX);
    AutorunDlgHandleKey(dlg, 0x0F, true);
    // Two steps: from DirectX to Readme, then over the disabled Uninstall to Exit.
    AutorunDlgHandleKey(dlg, 0x0F, true);
    EXPECT_EQ(focused(), IDC_EXIT); // past the disabled Uninstall
    AutorunDlgHandleKey(dlg, 0x0F, true);
    EXPECT_EQ(focused(), IDC_INSTALL);    // round, past the hidden Play
    // Shift is tracked by its own press and release, so it has to be let go below or every later
    // Tab would go backwards.
    AutorunDlgHandleKey(dlg, 0x2A, true); // Shift+Tab
    AutorunDlgHandleKey(dlg, 0x0F, true);
    AutorunDlgHandleKey(dlg, 0x2A, false);
    EXPECT_EQ(focused(), IDC_EXIT);

    // A click on the disabled Uninstall does nothing; a press on Exit that
    // is released elsewhere does nothing; a click on Exit quits.
    const AutorunButton& u = button(IDC_UNINSTALL);
    AutorunDlgHandleMouse(dlg, u.x + 5, u.y + 5, 1);
    AutorunDlgHandleMouse(dlg, u.x + 5, u.y + 5, 0);
    const AutorunButton& e = button(IDC_EXIT);
    AutorunDlgHandleMouse(dlg, e.x + 5, e.y + 5, 1);
    // pressed is an index into buttons, and -1 when no button is held down.
    EXPECT_EQ(dlg->buttons[dlg->pressed].id, IDC_EXIT);
    AutorunDlgPaint(dlg);
    EXPECT_TRUE(frame_shows(dlg, e, "EXITD", 0, 4));
    // The pointer moves away with the mouse button still held, which takes the press back. The
    // release that follows has nothing to act on.
    AutorunDlgHandleMouse(dlg, 5, 5, 1);
    EXPECT_EQ(dlg->pressed, -1);
    AutorunDlgHandleMouse(dlg, 5, 5, 0);
    EXPECT_FALSE(dlg->quit);
    AutorunDlgHandleMouse(dlg, e.x + 5, e.y + 5, 1);
    // Press and release need not be on the same pixel, only on the same button.
    AutorunDlgHandleMouse(dlg, e.x + 6, e.y + 6, 0);
    EXPECT_TRUE(dlg->quit);

    // quit is just a flag here, so clearing it lets the same dialog go on with the next key.
    dlg->quit = false;
    AutorunDlgHandleKey(dlg, 0x01, true); // Esc
    EXPECT_TRUE(dlg->quit);
    dlg->quit = false;
    AutorunDlgHandleKey(dlg, 0x39, true); // Space on Exit: acts on release
    EXPECT_FALSE(dlg->quit);
    AutorunDlgHandleKey(dlg, 0x39, false);
    EXPECT_TRUE(dlg->quit);
}

TEST_F(AutorunDialog, PaletteIsRealizedOnce) {
    dib_palette pal;
    pal.count = 2;
    pal.colors[1] = 0xFFFFFF;
    SetPalette(dlg, &pal);
    // SetPalette asks for the palette itself, which is the first call counted. The direct call on
    // the next line is the second, and the child's message must not add a third.
    EXPECT_EQ(dlg->query_palette_calls, 1);
    EXPECT_EQ(OnQueryNewPalette(dlg), 0); // nothing changed since
    OnPaletteChanged(dlg, IDC_PICTURE);   // a child: ignored
    EXPECT_EQ(dlg->query_palette_calls, 2);
    OnPaletteChanged(dlg, 12345); // another window
    EXPECT_EQ(dlg->query_palette_calls, 3);
    // Without a palette there is nothing to realize, so the answer is 0 again.
    SetPalette(dlg, nullptr);
    EXPECT_EQ(OnQueryNewPalette(dlg), 0);
}

} // namespace
