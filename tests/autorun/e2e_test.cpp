// The autorun program end to end on the headless display: a CD folder with
// an AUTORUN.DAT packed by qvdat at test time, a fresh machine root, an input
// script, and the transcript, trace lines, screenshots and records of the
// programs it starts (autorun_argrec stands in for all of them).
#include "autoplay/dib.h"
#include "autoplay/resource.h"
#include "lib/host/host.h"
#include "lib/host/registry.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The build and source folders (every test program has them in its
// environment).
const char* build_dir() {
    return std::getenv("QV_BUILD_DIR");
}
// The demo CD's files and the scripts are read from this folder, so QV_SOURCE_DIR must be set as
// well.
const char* source_dir() {
    return std::getenv("QV_SOURCE_DIR");
}

// Gives an empty list when the file does not exist, so an absent log or transcript reads as
// "nothing happened".
std::vector<std::string> read_lines(const fs::path& p) {
    std::vector<std::string> out;
    std::ifstream in(p);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Binary mode keeps bytes such as line feeds as they are. An existing file is replaced, which lets
// a test swap a file in the content folder and pack again.
void write_file(const fs::path& p, const std::string& data) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << data;
}

// Appends the value in little-endian order, as BMP and WAV files store numbers: 54 becomes the
// bytes 36 00 00 00 in hexadecimal.
void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; i++) s += char(v >> (8 * i));
}
// Takes the low 16 bits only; anything above them is dropped.
void put16(std::string& s, uint32_t v) {
    for (int i = 0; i < 2; i++) s += char(v >> (8 * i));
}

// A 24-bit background of one colour with a white square at (10..19, 10..19).
std::string background24(int w, int h, uint32_t rgb) {
    std::string bits;
    // BMP rows are padded to a multiple of 4 bytes. A width of 510 needs 1530 bytes and gets 1532;
    // a width of 128 needs 384 and gets no padding.
    int stride = (w * 3 + 3) & ~3;
    // With a positive height a BMP stores its bottom row first, so the loop runs upwards to put
    // the square near the top left corner.
    for (int y = h - 1; y >= 0; y--) {
        for (int x = 0; x < w; x++) {
            uint32_t c = (x >= 10 && x < 20 && y >= 10 && y < 20) ? 0xFFFFFF : rgb;
            // The bytes of a pixel go blue, green, red: 0x336699 is written as 99 66 33.
            bits += char(c), bits += char(c >> 8), bits += char(c >> 16);
        }
        bits.append(size_t(stride - w * 3), '\0');
    }
    // The pixels start at byte 54, after 14 bytes of file header and 40 of info header. For 510 x
    // 380 the file has 54 + 1532 * 380 = 582214 bytes.
    std::string f = "BM";
    put32(f, uint32_t(54 + bits.size())), put32(f, 0), put32(f, 54);
    put32(f, 40), put32(f, uint32_t(w)), put32(f, uint32_t(h)), put16(f, 1), put16(f, 24);
    // The first value is the compression, 0 for none. It lies at byte 30 of the file, which
    // DamagedPictureIconAndSoundFallBackSilently changes by its position.
    put32(f, 0), put32(f, uint32_t(bits.size())), put32(f, 0), put32(f, 0), put32(f, 0),
        put32(f, 0);
    return f + bits;
}

std::string wav_image() {
    std::string s = "RIFF";
    // The size counts what follows these first 8 bytes: 4 for "WAVE", 24 for the format chunk, 8
    // for the header of the data chunk and 64 bytes of samples.
    put32(s, 36 + 64);
    s += "WAVEfmt ";
    // Plain PCM, mono, 11025 Hz with 16 bits a sample. That makes 2 bytes a sample and 22050 bytes
    // a second.
    put32(s, 16), put16(s, 1), put16(s, 1), put32(s, 11025), put32(s, 22050), put16(s, 2),
        put16(s, 16);
    s += "data";
    put32(s, 64);
    return s + std::string(64, '\x10');
}

// IMA ADPCM, mono, two blocks of 256 bytes (505 samples each), as sound
// editors on Windows write it.
std::string ima_adpcm_image() {
    std::string fmt;
    // A block of 256 bytes has a 4-byte header that holds the first sample. The other 252 bytes
    // hold two samples each, which gives 1 + 504 = 505. The byte rate follows from this: 11025 *
    // 256 / 505 is 5588 in whole numbers.
    put16(fmt, 0x11), put16(fmt, 1), put32(fmt, 11025), put32(fmt, 11025 * 256 / 505),
        put16(fmt, 256), put16(fmt, 4), put16(fmt, 2), put16(fmt, 505);
    std::string data;
    for (int block = 0; block < 2; block++) {
        // The first sample takes two bytes and the step index one; the fourth byte is reserved and
        // zero.
        put16(data, 0), data += '\0', data += '\0'; // first sample, step index
        data += std::string(252, '\x37');
    }
    std::string s = "RIFF";
    // 4 for "WAVE", 8 + 20 for the format chunk and 8 + 512 for the data make 552.
    put32(s, uint32_t(4 + 8 + fmt.size() + 8 + data.size()));
    s += "WAVEfmt ";
    put32(s, uint32_t(fmt.size()));
    s += fmt + "data";
    put32(s, uint32_t(data.size()));
    return s + data;
}

// A screenshot as rows of pixels from top to bottom. at() does not check its arguments, so callers
// first make sure that the shot was loaded and stay within its size.
struct Shot {
    int w = 0, h = 0;
    std::vector<uint32_t> px; // 0xRRGGBB
    uint32_t at(int x, int y) const { return px[size_t(y) * w + x]; }
};

// Uses libpng's simplified interface, which wants the version set before the file is opened and
// the pixel format chosen between the two read calls. The shot is written only after both have
// succeeded, so a failure leaves it as it was.
bool load_png(const fs::path& p, Shot* out) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, p.c_str())) return false;
    img.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> buf(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) return false;
    out->w = int(img.width), out->h = int(img.height);
    out->px.resize(size_t(out->w) * out->h);
    // Three bytes in the order red, green, blue become one 0xRRGGBB number, the form the tests
    // compare with.
    for (size_t i = 0; i < out->px.size(); i++)
        out->px[i] =
            (uint32_t(buf[i * 3]) << 16) | (uint32_t(buf[i * 3 + 1]) << 8) | buf[i * 3 + 2];
    return true;
}

// Whether the shot shows the button image at (x, y), rows [y0, y1).
bool shows(const Shot& s, int x, int y, const char* resource, int y0 = 0, int y1 = 32) {
    // The button images start with a 14-byte file header, which the decoder is not given. The
    // result is false for an image that is missing or unreadable too, not only for a pixel that
    // differs.
    const autorun_resource* r = autorunFindResource(resource);
    dib_image img;
    if (!r || dibDecode(r->data + 14, r->size - 14, &img, nullptr) != DIB_OK) return false;
    for (int j = y0; j < y1; j++)
        for (int i = 0; i < img.width; i++)
            if (s.at(x + i, y + j) != (img.pixels[size_t(j) * img.width + i] & 0xFFFFFF))
                return false;
    return true;
}

// Button places in the 510 x 380 client area.
constexpr int kButtonX = 248, kInstallY = 138, kDirectXY = 187, kReadmeY = 236, kUninstallY = 284,
              kExitY = 332;
constexpr int kVerifyX = 113; // in Uninstall's row, to its left

// Several tests replace a line of this text by searching for it and giving its exact length.
// Changing such a line here means changing those tests too: a text that is not found makes replace
// throw, and a wrong length cuts into the next line.
const char kIni[] = R"([General]
Title=Test Game CD
Background=BACK.BMP
Sound=CHIME.WAV
Icon=GAME.ICO

[Registry]
Title=Test Game
Executable=GAME.EXE

[Install]
Run=SETUP.EXE /q

[Play]
Ereg=REG\EREG.EXE

[ViewReadme]
Viewer=viewer.exe
TextFile=README.TXT

[Strings]
ErrTitle=Test Game
ErrRegPath=Test Game is not installed.
ErrRegUninstall=Test Game cannot be uninstalled.
ErrCreateProcess=Cannot start %s%s.
DXCaption=DirectX Setup
DXConfirm=Install DirectX?
DXIncomplete=DirectX was not installed.
DXBadWindowsVersion=DirectX cannot be used on this system.
)";

// Runs the real launcher as a separate process, so the test talks to it only through files and
// environment variables. SetUp writes the content folder but does not pack it. A test can change
// the files first, then calls pack, installs or registers what it needs, and calls run.
class AutorunE2E : public ::testing::Test {
protected:
    fs::path tmp, cd, content, root, log, transcript, err, out, script_file;
    std::string build;
    // Stays -1 when the command did not end by a normal exit.
    int exit_code = -1;

    void SetUp() override {
        build = build_dir();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        tmp = fs::temp_directory_path() /
              ("qv_autorun_e2e_" + std::string(info->name()) + "_" + std::to_string(getpid()));
        fs::remove_all(tmp);
        cd = tmp / "cd";
        content = tmp / "dat";
        root = tmp / "machine";
        log = tmp / "argrec.log";
        transcript = tmp / "transcript.txt";
        err = tmp / "stderr.txt";
        out = tmp / "stdout.txt";
        script_file = tmp / "script.txt";
        fs::create_directories(cd);
        // The four names are those that kIni refers to, so an unchanged archive has every file its
        // settings ask for.
        write_file(content / "AUTORUN.INI", kIni);
        write_file(content / "BACK.BMP", background24(510, 380, 0x336699));
        write_file(content / "CHIME.WAV", wav_image());
        write_file(content / "GAME.ICO",
                   qvtest::readWhole(fs::path(source_dir()) / "demo/autorun/AUTORUN.ICO"));
        // Set in the test's own environment, which autorun and the programs it starts inherit.
        // register_game below works on the same root.
        setenv("QV_ROOT", root.c_str(), 1);
        // InstalledPlayRunsEregWaitsThenTheGame leaves this set, and the programs of later tests
        // would inherit the pause and its extra line.
        unsetenv("QV_ARGREC_SLEEP_MS");
    }
    void TearDown() override {
        // Needed when register_game stopped at a failed ASSERT with the host still open. The root
        // must not be deleted while it is in use.
        host_exit();
        fs::remove_all(tmp);
    }

    void pack() {
        // May be called again after the content folder has changed; the next run then sees the new
        // archive. The paths are put in single quotes for the shell.
        std::string cmd = "'" + build + "/tools/qvdat/qvdat' create '" +
                          (cd / "AUTORUN.DAT").string() + "' '" + content.string() +
                          "' > /dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    // Takes a native path, and the tests pass it without an extension. The launcher asks for
    // SETUP.EXE while the file is called SETUP, so these tests also cover the host finding a
    // program under its name without .EXE.
    void install_program(const fs::path& native) {
        fs::create_directories(native.parent_path());
        fs::copy_file(fs::path(build) / "tests/autorun/autorun_argrec", native,
                      fs::copy_options::overwrite_existing);
    }
    // The entries the installer writes for C:\GAMES\X.
    void register_game() {
        // The host is opened afresh, so that it uses the root SetUp has just set.
        host_exit();
        ASSERT_EQ(host_init(), 0);
        HostRegKey* k = nullptr;
        ASSERT_EQ(
            host_reg_create(HOST_HKEY_LOCAL_MACHINE,
                            "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\GAME.EXE", &k,
                            nullptr),
            0);
        host_reg_set_string(k, nullptr, "C:\\GAMES\\X\\GAME.EXE");
        host_reg_set_string(k, "Path", "C:\\GAMES\\X");
        host_reg_close(k);
        ASSERT_EQ(
            host_reg_create(HOST_HKEY_LOCAL_MACHINE,
                            "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Test Game",
                            &k, nullptr),
            0);
        host_reg_set_string(k, "DisplayName", "Test Game");
        host_reg_set_string(k, "UninstallString",
                            "C:\\WINDOWS\\qvuninst.exe -fC:\\GAMES\\X\\uninst.log");
        host_reg_close(k);
        // Closed before autorun starts, because autorun is another process that opens the same
        // registry.
        host_exit();
    }
    // Runs autorun in the CD folder with the script, its trace lines shown
    // on standard output unless debug is false; returns its exit code.
    int run(const std::string& script, bool debug = true) {
        // The transcript and the record log grow from run to run, so a test that runs twice
        // removes them when it wants the second run alone. Standard output and standard error are
        // overwritten each time, so trace() and errors() show the last run only.
        write_file(script_file, script);
        // The variables in front of the command hold for autorun and its children and do not stay
        // in the test. An empty DEBUGACTIVE replaces any value the test itself was started with.
        std::string cmd = "cd '" + cd.string() + "' && QV_VIDEO=headless QV_SCRIPT='" +
                          script_file.string() + "' QV_TRANSCRIPT='" + transcript.string() +
                          "' QV_ARGREC='" + log.string() + "' " +
                          (debug ? "DEBUGACTIVE=screen" : "DEBUGACTIVE=") + " '" + build +
                          "/autoplay/autorun' > '" + out.string() + "' 2> '" + err.string() + "'";
        // system returns a wait status, not the exit code, so the code has to be taken out of it.
        int rc = std::system(cmd.c_str());
        exit_code = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        return exit_code;
    }
    std::string shot_path(const char* name) { return (tmp / name).string(); }
    // Takes the top left corner of a button and clicks 20 pixels right of it and 10 below, well
    // inside its 128 x 32 area. Install at (248, 138) gives "click 268 148".
    std::string click(int x, int y) {
        return "click " + std::to_string(x + 20) + " " + std::to_string(y + 10) + "\n";
    }
    // autorun may have ended before a program it started has written its line, so the log is
    // polled for up to about 5 seconds.
    std::vector<std::string> records(size_t n) {
        for (int i = 0; i < 500; i++) {
            auto lines = read_lines(log);
            if (lines.size() >= n) return lines;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return read_lines(log);
    }
    std::string trace() { return qvtest::readWhole(out); }
    std::string errors() { return qvtest::readWhole(err); }
    // Keeps the "box" lines only, as the transcript also holds lines for sounds and errors.
    std::vector<std::string> boxes() {
        std::vector<std::string> lines;
        for (auto& l : read_lines(transcript))
            if (l.rfind("box ", 0) == 0) lines.push_back(l);
        return lines;
    }
    bool played_sound() {
        for (auto& l : read_lines(transcript))
            if (l.rfind("sound ", 0) == 0) return true;
        return false;
    }
};

TEST_F(AutorunE2E, NotInstalledOffersInstallAndInstallStartsRun) {
    pack();
    install_program(cd / "SETUP");
    // The screenshot has to come before the click: the click starts the installer and closes the
    // dialog.
    ASSERT_EQ(run("shot " + shot_path("s.png") + "\n" + click(kButtonX, kInstallY)), 0) << trace();
    Shot s;
    ASSERT_TRUE(load_png(shot_path("s.png"), &s));
    ASSERT_EQ(s.w, 510);
    ASSERT_EQ(s.h, 380);
    EXPECT_TRUE(shows(s, kButtonX, kUninstallY, "UNINSTALLX"));   // disabled
    EXPECT_TRUE(shows(s, kButtonX, kInstallY, "INSTALLU", 0, 4)); // focused below row 4
    EXPECT_TRUE(shows(s, kButtonX, kDirectXY, "DIRECTXU"));
    EXPECT_TRUE(shows(s, kButtonX, kExitY, "EXITU"));
    // The 24-bit background, with no palette.
    EXPECT_EQ(s.at(5, 5), 0x336699u);
    // The point lies in the white square, so this also shows that the background is not upside
    // down.
    EXPECT_EQ(s.at(15, 15), 0xFFFFFFu);
    EXPECT_NE(trace().find("OnInitDialog(): Loading background bitmap 'BACK.BMP'"),
              std::string::npos);
    EXPECT_NE(trace().find("OnQueryNewPalette: m_pPalette is FALSE"), std::string::npos);
    EXPECT_TRUE(played_sound());
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(records(1),
              std::vector<std::string>{"SETUP.EXE|" + fs::canonical(cd).string() + "|/q"});
}

TEST_F(AutorunE2E, InstalledPlayRunsEregWaitsThenTheGame) {
    pack();
    register_game();
    fs::path games = root / "drive_c/GAMES/X";
    install_program(games / "GAME");
    install_program(games / "REG/EREG");
    // With a pause of 200 ms in each program, EREG.EXE's "|end" can come before the game's line
    // only if the launcher waited.
    setenv("QV_ARGREC_SLEEP_MS", "200", 1);
    // Play takes Install's place once the game is registered, so the same position is clicked.
    ASSERT_EQ(run("shot " + shot_path("s.png") + "\n" + click(kButtonX, kInstallY)), 0) << trace();
    Shot s;
    ASSERT_TRUE(load_png(shot_path("s.png"), &s));
    EXPECT_TRUE(shows(s, kButtonX, kInstallY, "PLAYU", 0, 4));
    EXPECT_TRUE(shows(s, kButtonX, kUninstallY, "UNINSTALLU"));
    auto lines = records(3);
    ASSERT_GE(lines.size(), 3u);
    // canonical needs an existing folder; the two install_program calls above have made it.
    std::string dir = fs::canonical(games).string();
    EXPECT_EQ(lines[0], "C:\\GAMES\\X\\REG\\EREG.EXE|" + dir + "/REG");
    EXPECT_EQ(lines[1], "C:\\GAMES\\X\\REG\\EREG.EXE|end");
    EXPECT_EQ(lines[2], "C:\\GAMES\\X\\GAME.EXE|" + dir);
    EXPECT_NE(trace().find("UpdateButtons: szPath = 'C:\\GAMES\\X'"), std::string::npos);
    // The game itself is still in its pause. Waiting for its fourth line keeps it from writing
    // while TearDown deletes the folder.
    records(4);
}

TEST_F(AutorunE2E, UninstallRunsTheRegisteredCommand) {
    pack();
    register_game();
    install_program(root / "drive_c/WINDOWS/qvuninst");
    ASSERT_EQ(run(click(kButtonX, kUninstallY)), 0) << trace();
    EXPECT_EQ(records(1),
              std::vector<std::string>{"C:\\WINDOWS\\qvuninst.exe|" + fs::canonical(cd).string() +
                                       "|-fC:\\GAMES\\X\\uninst.log"});
}

TEST_F(AutorunE2E, FailedStartDirectXAndReadmeKeepTheDialogOpen) {
    pack();
    // SETUP is left out on purpose, so that the click on Install fails with a message.
    install_program(cd / "viewer");
    ASSERT_EQ(run(click(kButtonX, kInstallY) + click(kButtonX, kDirectXY) + "answer yes\n" +
                  click(kButtonX, kReadmeY) + "key Esc\n"),
              0)
        << trace();
    // Four boxes from two clicks. DirectX asks, reports the reason and then says that nothing was
    // installed; only its question needs an answer in the script.
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           R"(box "Test Game" "Cannot start SETUP.EXE." -> ok)",
                           R"(box "DirectX Setup" "Install DirectX?" -> yes)",
                           R"(box "DirectX Setup" "DirectX cannot be used on this system." -> ok)",
                           R"(box "DirectX Setup" "DirectX was not installed." -> ok)"}));
    // The viewer's line shows that the dialog was still working after both failures.
    EXPECT_EQ(records(1),
              std::vector<std::string>{"viewer.exe|" + fs::canonical(cd).string() + "|README.TXT"});
}

TEST_F(AutorunE2E, KeyboardReachesExit) {
    pack();
    // Nothing should start it. It is there so that an Enter reaching Install by mistake would
    // leave a line in the log, which is checked to be empty at the end.
    install_program(cd / "SETUP");
    // Install, DirectX, Readme, Exit (Uninstall is disabled): Enter on Exit.
    ASSERT_EQ(run("key Tab\nkey Tab\nkey Tab\nshot " + shot_path("s.png") + "\nkey Enter\n"), 0)
        << trace();
    Shot s;
    ASSERT_TRUE(load_png(shot_path("s.png"), &s));
    EXPECT_TRUE(shows(s, kButtonX, kInstallY, "INSTALLU")); // no longer focused
    EXPECT_FALSE(shows(s, kButtonX, kExitY, "EXITU"));      // the focus frame
    EXPECT_TRUE(read_lines(log).empty());
}

TEST_F(AutorunE2E, MissingOrDamagedDatabase) {
    // pack has not been called, so there is no AUTORUN.DAT. The launcher must still open its
    // window, and Esc must end it with exit code 0.
    ASSERT_EQ(run("shot " + shot_path("s.png") + "\nkey Esc\n"), 0) << errors();
    // The box keeps its text; the archive's path and the reason follow it.
    std::string path = (fs::canonical(cd) / "AUTORUN.DAT").string();
    std::string why = "autorun: AUTORUN.DAT (" + path + "): No such file or directory";
    EXPECT_EQ(
        read_lines(transcript),
        (std::vector<std::string>{R"(box "Autorun Internal Error" "Error loading database." -> ok)",
                                  "error \"" + why + "\""}));
    EXPECT_EQ(errors(), why + "\n");
    Shot s;
    ASSERT_TRUE(load_png(shot_path("s.png"), &s));
    // Without the database there is no background, so the plain face of the dialog shows, while
    // the button pictures come from the program itself.
    EXPECT_EQ(s.at(5, 5), 0xC0C0C0u);
    EXPECT_TRUE(shows(s, kButtonX, kUninstallY, "UNINSTALLX"));

    // The second part compares the whole transcript, so the lines of the first run have to go.
    fs::remove(transcript);
    // A file that exists but is no archive, which must give a different reason from the missing
    // file above.
    write_file(cd / "AUTORUN.DAT", std::string(300, '\x5A'));
    ASSERT_EQ(run("key Esc\n"), 0) << errors();
    why = "autorun: AUTORUN.DAT (" + path + "): not an archive, or its directory is damaged";
    EXPECT_EQ(
        read_lines(transcript),
        (std::vector<std::string>{R"(box "Autorun Internal Error" "Error loading database." -> ok)",
                                  "error \"" + why + "\""}));
    EXPECT_EQ(errors(), why + "\n");
}

TEST_F(AutorunE2E, TraceLinesOnlyWhenDebugging) {
    pack();
    ASSERT_EQ(run("key Esc\n", false), 0);
    // Both streams must stay empty: with debugging off, an ordinary run prints nothing.
    EXPECT_EQ(errors(), "");
    EXPECT_EQ(trace(), "");
    ASSERT_EQ(run("key Esc\n", true), 0);
    EXPECT_EQ(errors(), "");
    EXPECT_NE(trace().find("OnInitDialog(): Loading background bitmap 'BACK.BMP'\n"),
              std::string::npos);
}

TEST_F(AutorunE2E, CodePageTextsReachTheHostAsUtf8) {
    // Texts written on Windows: "D\xE9mo" and curly quotes in Windows-1252.
    std::string ini = kIni;
    // The new text may have any length, but 23 and 26 must be the lengths of the old lines,
    // without their line breaks.
    ini.replace(ini.find("DXCaption=DirectX Setup"), 23, "DXCaption=D\xE9mo DirectX");
    ini.replace(ini.find("DXConfirm=Install DirectX?"), 26, "DXConfirm=\x93Installer\x94 DirectX?");
    write_file(content / "AUTORUN.INI", ini);
    pack();
    ASSERT_EQ(run(click(kButtonX, kDirectXY) + "answer no\nkey Esc\n"), 0) << errors();
    // In UTF-8 the byte E9 becomes C3 A9, and the quotes 93 and 94 become E2 80 9C and E2 80 9D.
    EXPECT_EQ(boxes(), std::vector<std::string>{"box \"D\xC3\xA9mo DirectX\" "
                                                "\"\xE2\x80\x9CInstaller\xE2\x80\x9D "
                                                "DirectX?\" -> no"});
}

TEST_F(AutorunE2E, ButtonIsReleasedBeforeItsCommandRuns) {
    pack();
    // The shot is taken while the DirectX question is open.
    ASSERT_EQ(
        run(click(kButtonX, kDirectXY) + "shot " + shot_path("box.png") + "\nanswer no\nkey Esc\n"),
        0)
        << errors();
    Shot s;
    ASSERT_TRUE(load_png(shot_path("box.png"), &s));
    // The focus frame covers the picture from row 4 on, so only the rows above it can tell the two
    // pictures apart.
    EXPECT_TRUE(shows(s, kButtonX, kDirectXY, "DIRECTXU", 0, 4)); // focused, not pressed
    EXPECT_FALSE(shows(s, kButtonX, kDirectXY, "DIRECTXD", 0, 4));
}

TEST_F(AutorunE2E, KeysWaitingBehindABoxDoNotActAfterIt) {
    pack();
    install_program(cd / "viewer");
    // Enter on DirectX opens its question; the Esc pressed with it is
    // dropped with the box, so the launcher is still there for Readme.
    ASSERT_EQ(run("key Tab\nkey Enter+Esc\nanswer no\n" + click(kButtonX, kReadmeY) + "key Esc\n"),
              0)
        << errors();
    EXPECT_EQ(boxes(), std::vector<std::string>{R"(box "DirectX Setup" "Install DirectX?" -> no)"});
    // This line could not exist if the Esc had reached the launcher, since it would have closed
    // before the click on Readme.
    EXPECT_EQ(records(1),
              std::vector<std::string>{"viewer.exe|" + fs::canonical(cd).string() + "|README.TXT"});
}

TEST_F(AutorunE2E, ImaAdpcmStartUpSoundPlays) {
    write_file(content / "CHIME.WAV", ima_adpcm_image());
    pack();
    ASSERT_EQ(run("key Esc\n"), 0) << errors();
    std::vector<std::string> sounds;
    for (auto& l : read_lines(transcript))
        if (l.rfind("sound ", 0) == 0) sounds.push_back(l);
    // Two blocks of 505 samples, decoded to 2 bytes each, make 2020 bytes.
    EXPECT_EQ(sounds, std::vector<std::string>{"sound 11025 Hz 1 channels 16 bits 2020 bytes"});
}

TEST_F(AutorunE2E, ProgramStartedByInstallTakesTheRestOfTheScript) {
    std::string ini = kIni;
    ini.replace(ini.find("Run=SETUP.EXE /q"), 16, "Run=SETUP.EXE setup");
    write_file(content / "AUTORUN.INI", ini);
    pack();
    // The probe goes under the name that Install starts. Unlike the recording program, it reads
    // the script and logs the keys it gets.
    fs::copy_file(fs::path(build) / "tests/video/script_probe", cd / "SETUP");
    setenv("QV_PROBE_LOG", (tmp / "probe.log").c_str(), 1);
    // The click is the launcher's part. It quits after starting the installer, so the three keys
    // are left for the started program.
    ASSERT_EQ(run(click(kButtonX, kInstallY) + "key B\nkey F4\nkey Esc\n"), 0) << errors();
    unsetenv("QV_PROBE_LOG");
    std::vector<std::string> lines;
    // Waits up to 3 seconds for the five lines, as the probe goes on after autorun has ended.
    for (int i = 0; i < 300 && lines.size() < 5; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        lines = read_lines(tmp / "probe.log");
    }
    // 30, 3E and 01 are the keyboard scan codes of B, F4 and Esc, in the order of the script.
    EXPECT_EQ(lines, (std::vector<std::string>{"setup key 30", "setup key 3E", "setup box ok",
                                               "setup key 01", "setup end"}));
}

TEST_F(AutorunE2E, VerifyShowsOnlyWhenInstalledAndRunsTheInstallersCheck) {
    pack();
    install_program(cd / "SETUP");
    ASSERT_EQ(run("shot " + shot_path("out.png") + "\nkey Esc\n"), 0) << trace();
    Shot s;
    ASSERT_TRUE(load_png(shot_path("out.png"), &s));
    EXPECT_FALSE(shows(s, kVerifyX, kUninstallY, "VERIFYU"));
    // The middle of the place where Verify would be, so the button is really absent and not just
    // drawn with another picture.
    EXPECT_EQ(s.at(kVerifyX + 64, kUninstallY + 16), 0x336699u); // the background

    // Comes after the first run, so the same CD is seen before and after the installation.
    register_game();
    // The check finds everything in place.
    ASSERT_EQ(
        run("shot " + shot_path("in.png") + "\n" + click(kVerifyX, kUninstallY) + "key Esc\n"), 0)
        << trace();
    ASSERT_TRUE(load_png(shot_path("in.png"), &s));
    EXPECT_TRUE(shows(s, kVerifyX, kUninstallY, "VERIFYU"));
    EXPECT_TRUE(shows(s, kButtonX, kUninstallY, "UNINSTALLU"));
    std::string here = fs::canonical(cd).string();
    const std::string check = "SETUP.EXE|" + here + "|/VERIFY|/REPORT=C:\\WINDOWS\\QVVERIFY.TXT";
    // The recording program ends with 0 and writes no report here, which the launcher takes as
    // "everything in place".
    EXPECT_EQ(records(1), std::vector<std::string>{check});
    EXPECT_EQ(boxes(),
              std::vector<std::string>{
                  R"(box "Test Game CD" "Every installed file is as it is on the CD." -> ok)"});

    // Files missing or changed: the question names the first five the
    // check reported and counts the rest; the user agrees to the repair,
    // which fails.
    fs::remove(log);
    fs::remove(transcript);
    // Applies to every start, so the check reports a difference and the repair after it fails as
    // well.
    setenv("QV_ARGREC_EXIT", "1", 1);
    // The recording program writes this text to the file named by /REPORT, with a line break for
    // each "|". Seven files are listed, so five are named in the question and two are counted.
    setenv("QV_ARGREC_REPORT",
           "C:\\GAMES\\X\\A|C:\\GAMES\\X\\B|C:\\GAMES\\X\\C|C:\\GAMES\\X\\D|"
           "C:\\GAMES\\X\\E|C:\\GAMES\\X\\F|C:\\GAMES\\X\\G|",
           1);
    ASSERT_EQ(run(click(kVerifyX, kUninstallY) + "answer yes\nkey Esc\n"), 0) << trace();
    // Later tests in this process would hand these settings on to their programs.
    unsetenv("QV_ARGREC_REPORT");
    unsetenv("QV_ARGREC_EXIT");
    EXPECT_EQ(records(2), (std::vector<std::string>{check, "SETUP.EXE|" + here + "|/REPAIR"}));
    auto b = boxes();
    ASSERT_EQ(b.size(), 2u);
    // The transcript writes a line break as \n and doubles each backslash, and the C++ text
    // doubles them once more.
    EXPECT_NE(b[0].find("\"Some installed files are missing or changed. Copy them again from the "
                        "CD now?\\n\\nC:\\\\GAMES\\\\X\\\\A\\n"),
              std::string::npos)
        << b[0];
    EXPECT_NE(b[0].find("X\\\\E\\nand 2 more\" -> yes"), std::string::npos) << b[0];
    // F is the sixth file and must be covered by "and 2 more" alone.
    EXPECT_EQ(b[0].find("X\\\\F"), std::string::npos) << b[0];
    EXPECT_NE(b[1].find("\"Some files could not be copied again."), std::string::npos) << b[1];
    EXPECT_FALSE(fs::exists(root / "drive_c/WINDOWS/QVVERIFY.TXT")) << "the report is removed";
}

TEST_F(AutorunE2E, ButtonPicturesFromTheArchiveAndTheBuiltInOnesInstead) {
    // A picture in the archive is named after the built-in one it replaces, with .BMP added. The
    // whole file would have 54 + 384 * 32 = 12342 bytes, so the 300 kept of DIRECTXU below leave
    // the headers whole and most of the pixels missing.
    write_file(content / "EXITU.BMP", background24(128, 32, 0x00FF00));            // re-skinned
    write_file(content / "DIRECTXU.BMP", background24(128, 32, 0).substr(0, 300)); // cut short
    write_file(content / "READMEU.BMP", background24(64, 16, 0xFF0000));           // the wrong size
    pack();
    ASSERT_EQ(run("shot " + shot_path("s.png") + "\nkey Esc\n"), 0) << trace();
    Shot s;
    ASSERT_TRUE(load_png(shot_path("s.png"), &s));
    // Green outside the white square and white inside it: the button shows the archive's picture
    // and not a plain fill.
    EXPECT_EQ(s.at(kButtonX + 5, kExitY + 5), 0x00FF00u);
    EXPECT_EQ(s.at(kButtonX + 15, kExitY + 15), 0xFFFFFFu);
    EXPECT_TRUE(shows(s, kButtonX, kDirectXY, "DIRECTXU"));
    EXPECT_TRUE(shows(s, kButtonX, kReadmeY, "READMEU"));
    std::string t = trace();
    EXPECT_NE(
        t.find("LoadButtonPicture: DIRECTXU.BMP cannot be read, the built-in picture is shown"),
        std::string::npos)
        << t;
    EXPECT_NE(t.find("LoadButtonPicture: READMEU.BMP is 64x16, not 128x32; the built-in picture "
                     "is shown"),
              std::string::npos);
    // A picture that is simply not in the archive is the usual case; it leaves a trace line but no
    // message.
    EXPECT_NE(t.find("LoadButtonPicture: no INSTALLU.BMP in database"), std::string::npos);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(AutorunE2E, DamagedPictureIconAndSoundFallBackSilently) {
    std::string bmp = background24(510, 380, 0x336699);
    // 2000 of 582214 bytes: the headers are complete and promise far more pixels than follow.
    write_file(content / "BACK.BMP", bmp.substr(0, 2000)); // cut short
    write_file(content / "CHIME.WAV", "RIFF\x10\0\0\0WAVEjunk");
    // The length 6 is given because the text contains zero bytes, at which it would otherwise end.
    // The header announces 64 icons, but only 40 bytes follow, fewer than the 16 bytes that each
    // directory entry takes.
    write_file(content / "GAME.ICO", std::string("\0\0\1\0\x40\0", 6) + std::string(40, '\x7F'));
    pack();
    ASSERT_EQ(run("shot " + shot_path("s.png") + "\nkey Esc\n"), 0) << trace();
    EXPECT_TRUE(boxes().empty());
    EXPECT_FALSE(played_sound());
    Shot s;
    ASSERT_TRUE(load_png(shot_path("s.png"), &s));
    EXPECT_EQ(s.at(5, 5), 0xC0C0C0u);
    std::string t = trace();
    EXPECT_NE(t.find("LoadDatabaseBitmap: Error reading in bits for file BACK.BMP"),
              std::string::npos);
    EXPECT_NE(t.find("LoadDatabaseIcon:"), std::string::npos);
    EXPECT_NE(t.find("PlayDatabaseSound:"), std::string::npos);

    // Not a bitmap at all, and a format that is not read.
    write_file(content / "BACK.BMP", "XX" + bmp.substr(2));
    pack();
    ASSERT_EQ(run("key Esc\n"), 0);
    EXPECT_NE(trace().find("LoadDatabaseBitmap: BACK.BMP is not a valid bitmap file."),
              std::string::npos);
    std::string jpeg = bmp;
    // Byte 30 is the lowest byte of the compression field, behind the 14-byte file header and 16
    // bytes of the info header. The pixels stay as they were, so the format alone is refused.
    jpeg[30] = 4; // compression: JPEG
    write_file(content / "BACK.BMP", jpeg);
    pack();
    ASSERT_EQ(run("key Esc\n"), 0);
    EXPECT_NE(trace().find("is in a bitmap format that is not supported"), std::string::npos);
}

TEST_F(AutorunE2E, MissingBackgroundKeyShowsNoBackground) {
    std::string ini = kIni;
    // The 20 characters include the line break, so no empty line is left behind.
    ini.replace(ini.find("Background=BACK.BMP\n"), 20, "");
    write_file(content / "AUTORUN.INI", ini);
    pack();
    ASSERT_EQ(run("shot " + shot_path("s.png") + "\nkey Esc\n"), 0) << trace();
    // The key has a built-in default (""), so there is no message.
    EXPECT_TRUE(boxes().empty());
    // The two spaces are intended: the empty file name stands between them.
    EXPECT_NE(trace().find("LoadDatabaseBitmap: Could not open/find  in database"),
              std::string::npos);
    Shot s;
    ASSERT_TRUE(load_png(shot_path("s.png"), &s));
    EXPECT_EQ(s.at(5, 5), 0xC0C0C0u);
}

TEST_F(AutorunE2E, DemoCdWithItsPaletteBackgroundIconAndSound) {
    fs::path demo = fs::path(source_dir()) / "demo/autorun";
    // The whole folder is replaced, so that nothing SetUp wrote can hide a file missing from the
    // demo.
    fs::remove_all(content);
    fs::copy(demo, content);
    pack();
    ASSERT_EQ(run("shot " + shot_path("s.png") + "\nkey Esc\n"), 0) << trace();
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(played_sound());
    std::string t = trace();
    EXPECT_NE(t.find("OnQueryNewPalette 0"), std::string::npos);
    // The opposite of the 24-bit background in the first test, where this line has to appear.
    EXPECT_EQ(t.find("m_pPalette is FALSE"), std::string::npos); // 8 bits: a palette
    EXPECT_EQ(t.find("LoadDatabaseIcon:"), std::string::npos);
    // The picture as the reader decodes it, outside the buttons.
    std::string bmp = qvtest::readWhole(demo / "BACKGRND.BMP");
    dib_image img;
    ASSERT_EQ(dibDecode(reinterpret_cast<const uint8_t*>(bmp.data()) + 14, bmp.size() - 14, &img,
                        nullptr),
              DIB_OK);
    Shot s;
    ASSERT_TRUE(load_png(shot_path("s.png"), &s));
    // All four points lie left of x = 113 or right of x = 376, outside the columns the buttons
    // take up, Verify's included.
    for (auto [x, y] : {std::pair{5, 5}, {100, 80}, {30, 300}, {500, 370}})
        EXPECT_EQ(s.at(x, y), img.pixels[size_t(y) * img.width + x] & 0xFFFFFF) << x << "," << y;
}

// The programs the demo CD's buttons start are on the CD, put there by the
// demo script or by qvcd, or installed by scripts/deps.sh on a fresh machine.
TEST(AutorunDemo, DepsInstallWhatTheDemoButtonsStart) {
    fs::path src = source_dir();
    // A small reader for the demo's settings, enough for the three keys needed below. It does not
    // use the launcher's own parser, so the test depends on nothing but the file.
    std::map<std::string, std::string> ini; // "Section/Key" -> value
    std::string section;
    for (std::string line : read_lines(src / "demo/autorun/AUTORUN.INI")) {
        // Cuts the line at a comment first; the loop below then removes the spaces before the
        // comment and the carriage return of a Windows line end.
        line = line.substr(0, line.find(';'));
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.size() > 2 && line[0] == '[')
            section = line.substr(1, line.find(']') - 1);
        else if (auto eq = line.find('='); eq != std::string::npos)
            ini[section + "/" + line.substr(0, eq)] = line.substr(eq + 1);
    }
    // Host programs a CD may name, and the Debian package that has each.
    const std::map<std::string, std::string> packages = {{"xdg-open", "xdg-utils"}};
    std::string deps = qvtest::readWhole(src / "scripts/deps.sh");
    std::string demo = qvtest::readWhole(src / "scripts/run-demo.sh");
    auto upper = [](std::string n) {
        // toupper is undefined for negative values, which a plain char can have, hence the cast.
        for (char& c : n) c = char(std::toupper((unsigned char)c));
        return n;
    };
    std::set<std::string> on_cd;
    // Names are compared in capitals, because a CD's names are not case-sensitive for the programs
    // that use them. Paths are relative to the CD, so a file in a subfolder is stored with its
    // folder.
    for (const auto& e : fs::recursive_directory_iterator(src / "demo/cd"))
        on_cd.insert(upper(fs::relative(e.path(), src / "demo/cd").string()));
    for (const char* key : {"Install/Run", "ViewReadme/Viewer", "Registry/Executable"}) {
        ASSERT_TRUE(ini.count(key)) << key;
        // Keeps the program and drops its arguments. Without a space, find gives npos and the
        // whole value is taken.
        std::string program = ini[key].substr(0, ini[key].find(' '));
        std::string name = upper(program);
        // The extension is removed so that a program is found on the CD with or without .EXE, as
        // the launcher can start both.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".EXE") == 0)
            name.resize(name.size() - 4);
        if (on_cd.count(name) || on_cd.count(name + ".EXE")) continue;
        // The game is put into the source's cd folder; qvcd puts the
        // installer (INSTALL) and the launcher (AUTORUN) on every CD.
        if (demo.find("$stage/cd/" + name + "\"") != std::string::npos ||
            demo.find("$stage/cd/" + name + ".EXE\"") != std::string::npos)
            continue;
        if (demo.find("\"$qvcd\" build") != std::string::npos &&
            (name == "INSTALL" || name == "AUTORUN"))
            continue;
        // Looked up as written in the settings and not in capitals, since host program names are
        // case-sensitive.
        auto p = packages.find(program);
        ASSERT_NE(p, packages.end()) << key << ": " << program << " is not on the demo CD";
        // The space before and the line break after mean that the package must stand last on its
        // line in scripts/deps.sh. They also keep a longer package name from matching.
        EXPECT_NE(deps.find(" " + p->second + "\n"), std::string::npos)
            << "scripts/deps.sh does not install " << p->second << " for " << program;
    }
}

} // namespace
