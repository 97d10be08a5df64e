// newcd: qvcd new, a source folder to start from (see newcd.h).
//
// Decisions:
//   - The texts are the demo's, made neutral ("My Game"), compiled in so an
//     installed qvcd needs no data files. The pictures are drawn here
//     (qvimg's PNG writer): a dark gradient background with a frame, the
//     progress bar's two pictures; the launcher's background, icon and sound
//     are qvbmp's demo media (qvbmp demo). There is no palette/: qvcd build
//     makes the palette from the pictures.
//   - The fonts are DejaVu Sans and Sans Bold (Debian package
//     fonts-dejavu-core), copied from the system's font folders; without
//     them the folder is not made.
//   - Nothing is written into a folder that exists and is not empty; the
//     folder is made beside its place and renamed into it when complete.
#include "tools/qvcd/newcd.h"

#include "lib/host/host.h"
#include "tools/qvcd/cdbuild.h"
#include "tools/qvimg/imgkit.h"

#include <cstdio>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kInstallIni =
    R"QVCD(; My Game: the install script. Replace "My Game" and the texts below with the
; game's own; docs/authoring.md (man qvcd points to it) describes every key.
; A semicolon starts a comment anywhere on a line, and a pair of square
; brackets makes a section header, so neither appears in a text.

[Startup]
; Fonts 100 and 101 are FONT0.AAF and FONT1.AAF, made from fonts/ (FONTS.TXT).
Font=100

[Install]
; The pictures come from art/: BACKGRND.png becomes BACKGRND.PCX.
Background=BACKGRND.PCX
TitleFont=101
Title=My Game
DefaultDirectory=\MYGAME
InstallTypes=Full

[Full]
List=FULL%os%.LST
FullName=Full installation (%.1f MB)

[Installing]
Background=BACKGRND.PCX
ProgressEmpty=PROGEMPT.PCX
ProgressFull=PROGFULL.PCX

[Registry Settings]
Title=My Game
Company=My Company
Executable=GAME.EXE
Version=1.0

[Shortcuts]
Folder=My Game
ProductTitle=My Game
ProductExe=GAME.EXE
Readme=My Game Read Me
ReadmeFile=README.TXT

[AllDone]
Background=BACKGRND.PCX
Message=My Game is installed.\n\nStart it from the My Game folder of the Start menu.

[Strings]
ProgramName=My Game Setup
Loading2=Loading My Game Setup...
ErrNoShortcuts=Shortcuts cannot be created on this system.\nThe game will still be installed.
ErrInitVideo=The screen cannot be set to %d x %d pixels in 256 colours.
ErrInitMem=There is not enough memory to run Setup.
ErrInitFont=Setup could not load its fonts.
ErrInitTwice=Setup is already running.
ErrInitInit=Setup could not restart its display.
ErrInitBig=A Setup window does not fit on the screen.
ErrInitUnknown=Setup could not start its display (error %d).\nIs another copy of Setup running?
DriveListEntry=%c:  %u MB free
InstSizeStr=Choose an installation:
SelectDriveStr=Install to drive:
SelectDirStr=Install to folder:
ButtonNext=Next
ButtonExit=Exit
ButtonOK=OK
ButtonAccept=Accept
ButtonDecline=Decline
ErrNoSpace=No drive has room for this choice.
ErrNoDrivesFree=No drive has enough free space for this installation.\nFree some space or choose a smaller installation.
ErrFreeSpace=Drive %c: does not have enough free space.
ErrNoDrive=That drive does not exist.
ErrProgress=The progress bar could not be shown.
ErrFileList=The file list for this installation is missing from the CD.
ErrCreateDir=The folder %s could not be created.
ErrOpenWriteFile=The file %s could not be created.
ErrReadFile=The file %s could not be read from the CD.
ErrWriteFile=Error %d while writing %s.\nThe disk may be full.
InstallCancelStr=Do you really want to cancel the installation?
ErrCreateRegKey=The registry key %s could not be created.
ErrUninstOpen=The uninstaller is missing from the CD.
ErrUninstWrite=The uninstaller could not be written to the Windows folder.
ErrMovingUninst=The uninstall log could not be moved to %s.
ErrFindUninstLog=The uninstall log %s could not be found.
ErrNotInstalled=%d items could not be installed.\nThe messages shown during the installation name them.
RollBackStr=Remove what was installed?\nYou can then make room and install again.
ErrTextFile=The file %s could not be read from the CD.
ErrDeinstall=Some files or folders could not be removed.
)QVCD";
// The background, icon and sound named here are not in cd_new's table of texts; the qvbmp demo run
// puts media into the same autorun folder afterwards. Title, Company and Executable repeat
// kInstallIni's values, so a change there belongs here too.
constexpr const char* kAutorunIni =
    R"QVCD(; My Game: the launcher's settings, packed with the pictures, icon and sound
; of this folder into AUTORUN.DAT. BACKGRND.BMP (510x380), AUTORUN.ICO and
; CHIME.WAV are placeholders: replace them with the game's own. A button
; picture may be replaced too (INSTALLU.BMP, UNINSTALLU.BMP ..., 128x32).

[General]
Title=My Game
Background=BACKGRND.BMP
Sound=CHIME.WAV
Icon=AUTORUN.ICO

; The same Title and Executable as [Registry Settings] of the install script.
[Registry]
Title=My Game
Company=My Company
Executable=GAME.EXE

[Install]
Run=INSTALL.EXE

[Play]

[ViewReadme]
Viewer=xdg-open
TextFile=README.TXT

[Strings]
DXCaption=My Game - DirectX
DXConfirm=Install DirectX on this computer now?
DXSuccess=DirectX was installed.
DXRestart=DirectX was installed. The computer must be restarted before the changes take effect. Restart now?
DXReboot=Please restart the computer before you play My Game.
DXIncomplete=DirectX was not installed. My Game may not run correctly.
DXUnknown=An unknown error occurred while DirectX was being installed.
DXNotPreinstalledOnNT=DirectX must be installed with the operating system on this version of Windows NT.
DXUserHitCancel=DirectX setup was cancelled.
DXUnknownOS=DirectX cannot be installed on this operating system.
DXInternal=DirectX setup failed with an internal error.
DXCantFindDir=The DirectX folder could not be found on the CD.
DXCantFindInf=The DirectX setup information could not be found on the CD.
DXOutOfDiskSpace=There is not enough disk space to install DirectX.
DXNoCopy=The DirectX files could not be copied.
DXBadSourceTime=A DirectX file on the CD has a wrong date.
DXBadSourceSize=A DirectX file on the CD has a wrong size.
DXSourceFileNotFound=A DirectX file could not be found on the CD.
DXBadWindowsVersion=DirectX cannot be used on this system.
ErrTitle=My Game
ErrRegPath=My Game is not installed correctly. Please install it again.
ErrRegUninstall=The uninstall information for My Game could not be found.
ErrCreateProcess=The program %s%s could not be started.
)QVCD";
// The three names are the ones cd_new creates under cd/; a name added here needs a file or folder
// there as well.
constexpr const char* kFullList =
    R"QVCD(; Full: every file of the game. qvcd puts the total size (the s= line) in
; front and takes f=DATA for every file of that folder.
f=GAME.EXE
f=README.TXT
f=DATA
)QVCD";
constexpr const char* kReadme = R"QVCD(My Game
=======

This is the readme the launcher's Readme button shows and the Start menu's
My Game Read Me shortcut opens. Replace it with the game's own.
)QVCD";
// The text must start right after the opening parenthesis, because #! works only as the first two
// bytes of a file. cd_new gives this one mode 0755, the other texts 0644.
constexpr const char* kGame = R"QVCD(#!/bin/sh
# A stand-in for the game: replace GAME.EXE with the game's program (a native
# program under its DOS name, with its execute bit).
echo "My Game is not here yet: replace GAME.EXE on the CD with the game."
)QVCD";
// Keeps cd/DATA from being left out: put creates a folder only for a file in it, and kFullList
// names DATA.
constexpr const char* kGameData = R"QVCD(The game's data files go into cd/DATA.
)QVCD";
// BACKGRND.png is not listed on purpose of its gradient: an unlisted picture gets error diffusion,
// while the two flat bars are set to nearest.
constexpr const char* kArtList =
    R"QVCD(# The installer's pictures: NAME.png becomes NAME.PCX in install.dat, in the
# colours of the CD's palette (made from these pictures when there is no
# palette/ folder). Flat artwork takes the nearest colours; the rest error
# diffusion.
PROGEMPT.png  nearest
PROGFULL.png  nearest
)QVCD";
// The font file names must match the names under which cd_new copies the fonts into fonts/. FONT0
// may appear twice because layout_read_fonts compares whole names, extension included.
constexpr const char* kFontList = R"QVCD(# The fonts of install.dat, made by qvcd (with qvfont).
# Output      font file              pixel size
# The window system's bitmap font.
FONT0.FON     DejaVuSans.ttf         11
# The installer's anti-aliased fonts: 100 is the panels' text, 101 their titles.
FONT0.AAF     DejaVuSans.ttf         13
FONT1.AAF     DejaVuSans-Bold.ttf    18
)QVCD";
constexpr const char* kLint =
    R"QVCD(# Findings of qvlint silenced on purpose, one a line: the finding's file, a
# piece of its text in double quotes, and the reason. For instance:
# install.dat/INSTALL.INI "[Shortcuts] ReadmeFile" Minimal installs no readme on purpose
)QVCD";

// A picture of w x h indices into a palette, as PNG.
bool write_png(const fs::path& p, int w, int h, const std::vector<uint8_t>& px,
               const uint8_t* palette, std::string* err) {
    // The caller passes w * h palette indices and a full table of 256 RGB triples (768 bytes). The
    // PNG is built in memory first, so an encoding failure leaves no file behind, and err then
    // comes from qvimg_write_png.
    std::vector<uint8_t> png;
    if (qvimg_write_png(px.data(), w, h, palette, false, png, err) != 0) return false;
    FILE* f = std::fopen(p.c_str(), "wb");
    bool ok = f && std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // Buffered bytes may reach the disk only at fclose, so a full disk can show up here after
    // fwrite has reported success.
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) *err = p.string() + ": cannot be written";
    return ok;
}

// The background: a night-blue gradient with a lighter frame; the progress
// bar: a dark and a golden bar with a rim.
bool draw_art(const fs::path& art, std::string* err) {
    // One palette serves the three pictures: entries 0 to 127 are the gradient, 128 to 132 the
    // flat colours, and the rest stay black.
    uint8_t pal[768] = {};
    for (int i = 0; i < 128; i++) { // the gradient
        // The divisors keep every channel within a byte: the last entry, i = 127, is 39, 54, 167.
        pal[3 * i] = uint8_t(8 + i / 4);
        pal[3 * i + 1] = uint8_t(12 + i / 3);
        pal[3 * i + 2] = uint8_t(40 + i);
    }
    // The order matters, since the drawing code uses the indices as literals: 128 is the frame,
    // 129 and 130 the rim and inside of the empty bar, 131 and 132 the inside and rim of the full
    // one.
    const uint8_t extra[][3] = {
        {90, 110, 200}, {40, 40, 48}, {20, 20, 24}, {230, 180, 60}, {255, 220, 120}};
    for (int i = 0; i < 5; i++)
        for (int a = 0; a < 3; a++) pal[3 * (128 + i) + a] = extra[i][a];
    const int W = 640, H = 480;
    std::vector<uint8_t> bg(size_t(W) * H);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            bool frame = x < 6 || y < 6 || x >= W - 6 || y >= H - 6;
            // The gradient runs from light at the top to dark at the bottom: y = 0 would give
            // entry 127 and y = 479 entry 0. The frame covers six pixels on each side, so what
            // shows is 126 at y = 6 down to 2 at y = 473.
            bg[size_t(y * W + x)] = uint8_t(frame ? 128 : 127 - y * 127 / (H - 1));
        }
    const int BW = 400, BH = 20;
    std::vector<uint8_t> empty(size_t(BW) * BH), full(size_t(BW) * BH);
    for (int y = 0; y < BH; y++)
        for (int x = 0; x < BW; x++) {
            bool rim = x == 0 || y == 0 || x == BW - 1 || y == BH - 1;
            // Both bars have the same size and a rim one pixel wide; only their palette entries
            // differ.
            empty[size_t(y * BW + x)] = uint8_t(rim ? 129 : 130);
            full[size_t(y * BW + x)] = uint8_t(rim ? 132 : 131);
        }
    // The chain stops at the first picture that fails, so err names that one. The file names are
    // those of kArtList and, as .PCX, of kInstallIni.
    return write_png(art / "BACKGRND.png", W, H, bg, pal, err) &&
           write_png(art / "PROGEMPT.png", BW, BH, empty, pal, err) &&
           write_png(art / "PROGFULL.png", BW, BH, full, pal, err);
}

// Writes one text and creates the folders above it. The result covers the write, the close and the
// permissions; the caller supplies the message.
bool put(const fs::path& p, const char* text, fs::perms perms = fs::perms(0644)) {
    std::error_code ec;
    // An error here is not tested because fopen then fails for want of the folder; ec is set
    // afresh by fs::permissions below.
    fs::create_directories(p.parent_path(), ec);
    FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) return false;
    std::string s = text;
    // One leading newline is dropped, so a raw string may begin on the line below its delimiter.
    if (!s.empty() && s[0] == '\n') s.erase(0, 1);
    bool ok = std::fwrite(s.data(), 1, s.size(), f) == s.size();
    // fclose stands on the left of && so that the file is closed even when the write failed.
    ok = std::fclose(f) == 0 && ok;
    // fopen's mode is cut by the umask and has no execute bit, so the permissions are set
    // explicitly; GAME.EXE needs this.
    fs::permissions(p, perms, ec);
    return ok && !ec;
}

// A font of the system's, where Debian and others keep DejaVu.
fs::path system_font(const std::string& name) {
    // The folders are tried in order and the first hit wins. The error_code overload makes a
    // missing or unreadable folder count as no hit instead of throwing.
    for (const char* dir : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/dejavu",
                            "/usr/share/fonts/TTF", "/usr/local/share/fonts"}) {
        std::error_code ec;
        if (fs::is_regular_file(fs::path(dir) / name, ec)) return fs::path(dir) / name;
    }
    // An empty path means not found; cd_new tests for it with empty().
    return {};
}

// Returns the exit status 1, so that a caller can report and leave in one statement.
int fail(const std::string& msg) {
    std::fprintf(stderr, "qvcd: %s\n", msg.c_str());
    return 1;
}

} // namespace

// Everything that can be checked beforehand (target, fonts, qvbmp) is checked before the first
// write. The folder is then filled under a temporary name, each step running only while ok holds,
// and renamed at the end. Returns 0 on success and 1 after a message.
int cd_new(const std::string& folder, bool quiet) {
    // Made absolute so that a bare name such as "game" has a parent folder, which the temporary
    // folder's path is built from.
    fs::path target = fs::absolute(folder).lexically_normal();
    std::error_code ec;
    // symlink_status looks at the link itself, so a dangling link counts as existing and is
    // refused instead of being taken for a free name.
    if (fs::exists(fs::symlink_status(target, ec)) &&
        !(fs::is_directory(target, ec) && fs::is_empty(target, ec)))
        return fail(folder + " exists and is not an empty folder; name a new one");
    fs::path sans = system_font("DejaVuSans.ttf"), bold = system_font("DejaVuSans-Bold.ttf");
    if (sans.empty() || bold.empty())
        return fail("DejaVuSans.ttf and DejaVuSans-Bold.ttf were not found (Debian package "
                    "fonts-dejavu-core); the new CD's fonts are made from them");
    std::string qvbmp = cd_find_kit_program("qvbmp");
    if (qvbmp.empty())
        return fail("qvbmp was found neither beside qvcd nor in PATH; it makes the launcher's "
                    "placeholder pictures");
    // The temporary folder is a sibling of the target, /srv/.qvcd-new-game for /srv/game, so the
    // final rename normally stays within one file system, where it needs no copying.
    fs::path work = target.parent_path() / (".qvcd-new-" + target.filename().string());
    // Clears what an interrupted run may have left under the same name; otherwise stale files
    // would end up in the new folder.
    fs::remove_all(work, ec);
    // This table also creates the folders: put makes install, autorun, cd, art and fonts as it
    // goes, and the font copies and draw_art below create none themselves. Removing the last text
    // of a folder breaks the step that relies on it.
    struct Text {
        const char* path;
        const char* text;
        fs::perms perms;
    } texts[] = {
        {"install/INSTALL.INI", kInstallIni, fs::perms(0644)},
        {"install/FULLWIN.LST", kFullList, fs::perms(0644)},
        {"autorun/AUTORUN.INI", kAutorunIni, fs::perms(0644)},
        {"cd/GAME.EXE", kGame, fs::perms(0755)},
        {"cd/README.TXT", kReadme, fs::perms(0644)},
        {"cd/DATA/README.TXT", kGameData, fs::perms(0644)},
        {"art/ART.TXT", kArtList, fs::perms(0644)},
        {"fonts/FONTS.TXT", kFontList, fs::perms(0644)},
        {"LINT.TXT", kLint, fs::perms(0644)},
    };
    std::string err;
    bool ok = true;
    // After the first failure the remaining texts are skipped, so err keeps the path that failed.
    for (const Text& t : texts)
        if (ok && !put(work / t.path, t.text, t.perms)) ok = false, err = (work / t.path).string();
    if (ok) {
        fs::copy_file(sans, work / "fonts/DejaVuSans.ttf", ec);
        // Copied only if the first copy succeeded, since a second call would overwrite the error
        // in ec.
        if (!ec) fs::copy_file(bold, work / "fonts/DejaVuSans-Bold.ttf", ec);
        if (ec) ok = false, err = "cannot copy the fonts: " + ec.message();
    }
    if (ok) ok = draw_art(work / "art", &err);
    if (ok) {
        const char* argv[] = {qvbmp.c_str(), "demo", nullptr, nullptr};
        std::string dir = (work / "autorun").string();
        // dir is a named variable because argv holds only its pointer; the string must live until
        // the program has run. The fourth entry stays null and ends the list.
        argv[2] = dir.c_str();
        // Flushes our own buffered output first, so that it comes before anything qvbmp prints.
        std::fflush(stdout);
        int status = 0;
        // Covers both a program that could not be run and one that ran and ended with a nonzero
        // status.
        if (host_native_run(argv, 1, &status) != HOST_OK || status != 0)
            ok = false, err = "qvbmp could not make the launcher's pictures";
    }
    if (ok) {
        // The target is touched only now, with the new folder complete. fs::remove deletes no
        // folder that has contents, so if files appeared in it meanwhile they stay, the rename
        // fails and the build of the folder is reported as failed. The result of the removal
        // itself is not tested; the rename sets ec again.
        fs::remove(target, ec); // empty, when it is there
        fs::rename(work, target, ec);
        if (ec)
            ok = false, err = "cannot put the folder in " + target.string() + ": " + ec.message();
    }
    // Failures after the temporary folder was begun are gathered here instead of returning at
    // once, so that it is removed before the message is printed.
    if (!ok) {
        fs::remove_all(work, ec);
        return fail(err);
    }
    // quiet drops only this closing line; errors still go to standard error through fail.
    if (!quiet)
        std::printf("%s: a new CD's sources; qvcd build %s CD_FOLDER makes the CD\n",
                    folder.c_str(), folder.c_str());
    return 0;
}
