// qvlint end to end, as a publisher meets it:
// - the demo CD as scripts/run-demo.sh builds it is clean;
// - a table of broken CDs, each the demo with one fault, gives each expected
//   problem with its file and line, and nothing else;
// - the command line: --help, --version, usage errors, a folder that is not.
// Every CD is made at test time from the demo's sources and the build's demo
// pictures, fonts and colour table, its archives packed by qvdat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

// This and build() make a path straight from getenv's result, so QV_SOURCE_DIR and QV_BUILD_DIR
// must both be set before a test runs.
fs::path source() {
    return std::getenv("QV_SOURCE_DIR");
}
fs::path build() {
    return std::getenv("QV_BUILD_DIR");
}

// Writes a file anew (never through a hard link to the base).
void spit(const fs::path& p, const std::string& data) {
    // Makes missing parent folders first, so a caller can name a file in a folder that does not
    // exist yet, as standInViewer does with bin/xdg-open.
    fs::create_directories(p.parent_path());
    // The old file goes before the new one is opened, so the new file is a separate one: a link of
    // this name is replaced and its target keeps its bytes.
    fs::remove(p);
    std::ofstream(p, std::ios::binary) << data;
}

// The result of one command line. The code is the exit status, or -1 when the shell did not end by
// exiting; no test here expects -1, so such an end shows as a failure.
struct Outcome {
    int code = -1;
    std::string out, err;
};

// Runs a shell command line with stdout and stderr caught in dir.
Outcome run(const std::string& cmd, const fs::path& dir) {
    // The brackets make a subshell, so the redirections cover the whole command. Without them, "cd
    // x && qvlint" would have just its last part caught. The quotes let dir hold blanks, but not a
    // single quote.
    std::string line = "(" + cmd + ") >'" + (dir / "out.txt").string() + "' 2>'" +
                       (dir / "err.txt").string() + "'";
    int status = std::system(line.c_str());
    Outcome o;
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = qvtest::readWhole(dir / "out.txt");
    o.err = qvtest::readWhole(dir / "err.txt");
    // Both files are read before they are removed, and the scratch folder is left as the command
    // left it.
    fs::remove(dir / "out.txt");
    fs::remove(dir / "err.txt");
    return o;
}

std::string qvlint() {
    return (build() / "tools/qvlint/qvlint").string();
}
std::string qvdat() {
    return (build() / "tools/qvdat/qvdat").string();
}

// Cuts at "\n" and drops it. A "\r" before it stays on the line, an empty text gives no lines, and
// a last line without a line end still counts: "a\n\nb" gives three lines, the second empty.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// A folder whose name says which test made it, removed afterwards.
fs::path scratch(const std::string& what) {
    // The process number keeps tests that run at the same time in separate processes out of each
    // other's folders.
    fs::path dir =
        fs::temp_directory_path() / ("qv_qvlint_" + std::to_string(getpid()) + "_" + what);
    // A folder left by an earlier run that had the same process number would otherwise bring its
    // old files into this test.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The programs on the player's machine that the demo names: a stand-in for
// xdg-open at the end of PATH, used only where the machine has none.
void standInViewer(const fs::path& dir) {
    // The change to PATH is made in the test process itself, because the programs started through
    // run() inherit its environment. It stays after the test; once the scratch folder is removed,
    // the entry names a folder that no longer exists.
    fs::path bin = dir / "bin";
    spit(bin / "xdg-open", "#!/bin/sh\nexit 0\n");
    // A file written by spit has no execute bit, and a search of PATH for a program passes over
    // files that cannot be executed.
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (path + ":" + bin.string()).c_str(), 1);
}

// ---- the demo as run-demo.sh builds it ------------------------------------------

TEST(QvlintDemo, TheDemoCdIsClean) {
    // Checks the script's own result, while the broken CDs further down are put together by the
    // fixture. The two ways of making the CD must stay alike, or a case below may pass on a CD
    // that the script would not make.
    fs::path dir = scratch("demo");
    standInViewer(dir);
    fs::path cd = dir / "cd";
    Outcome made =
        run("QV_DEMO_CD='" + cd.string() + "' '" + (source() / "scripts/run-demo.sh").string() +
                "' '" + build().string() + "' cd",
            dir);
    // Stops here with the script's output when the CD was not made; what qvlint says about a
    // half-made folder would only hide the cause.
    ASSERT_EQ(made.code, 0) << made.out << made.err;
    Outcome o = run("'" + qvlint() + "' '" + cd.string() + "'", dir);
    EXPECT_EQ(o.code, 0) << o.out << o.err;
    // Without -q a clean CD gets this one line, which starts with the folder as it was given on
    // the command line. Cd::lint() passes -q and the Clean case there expects no output at all.
    EXPECT_EQ(o.out, cd.string() + ": no problems found\n");
    EXPECT_EQ(o.err, "");
    // Not reached when the ASSERT above fails, so the scratch folder then stays behind for a look
    // at what the script made.
    fs::remove_all(dir);
}

// ---- broken CDs ------------------------------------------------------------------

// One CD made from the demo's sources, to be broken in one place.
struct Cd {
    // Holds the other three folders, and also the files that the single cases and run() write
    // beside the CD, so that they do not become part of it.
    fs::path dir;     // scratch folder
    fs::path cd;      // the CD folder
    // A case changes the loose files in here. They reach the CD when lint() packs them, so a
    // change made after lint() has no effect on its result.
    fs::path install; // what install.dat is packed from
    fs::path autorun; // what AUTORUN.DAT is packed from
    // False leaves that archive off the CD: lint() then does not pack it, and nothing else puts it
    // there.
    bool packInstall = true, packAutorun = true;

    // The script as a loose file, to be edited before it is packed. Problems name it by its place
    // in the archive instead, as in INI further down.
    fs::path ini() const { return install / "INSTALL.INI"; }
    fs::path autorunIni() const { return autorun / "AUTORUN.INI"; }

    // The line number of the first line starting with prefix.
    static int lineOf(const fs::path& file, const std::string& prefix) {
        // Numbers lines from 1, as qvlint prints them, and returns 0 after recording a failure
        // when no line fits. The prefix is compared from the line's first character and with its
        // case, so "Font=" does not find "TitleFont=". A key that stands in several sections gives
        // its first place in the file.
        std::vector<std::string> ls = lines(qvtest::readWhole(file));
        for (size_t i = 0; i < ls.size(); i++)
            if (ls[i].rfind(prefix, 0) == 0) return int(i) + 1;
        ADD_FAILURE() << prefix << " not in " << file;
        return 0;
    }
    // Replaces the first line starting with prefix by text (no text: removes
    // it); returns that line's number.
    static int replace(const fs::path& file, const std::string& prefix, const std::string& text,
                       bool remove = false) {
        // The number returned is the line's place before the change. After a replacement it is
        // still right; after a removal it is the place of the line that followed. Numbers taken
        // earlier for lines further down are then one too high, so cases that remove a line look
        // up the others afterwards.
        std::vector<std::string> ls = lines(qvtest::readWhole(file));
        int at = lineOf(file, prefix);
        // lineOf has already recorded the failure. The file stays as it was, and at - 1 below
        // would point before the first line.
        if (!at) return 0;
        if (remove)
            ls.erase(ls.begin() + (at - 1));
        else
            ls[size_t(at - 1)] = text;
        // The file is written back with "\n" after each line. A "\r" that a line had is still part
        // of it, while the new text has one only if the caller wrote it.
        std::string out;
        for (const std::string& l : ls) out += l + "\n";
        spit(file, out);
        return at;
    }
    // Inserts text as a line after the first line starting with prefix;
    // returns the new line's number.
    static int insertAfter(const fs::path& file, const std::string& prefix,
                           const std::string& text) {
        int at = lineOf(file, prefix);
        std::vector<std::string> ls = lines(qvtest::readWhole(file));
        ls.insert(ls.begin() + at, text);
        std::string out;
        for (const std::string& l : ls) out += l + "\n";
        spit(file, out);
        return at + 1;
    }
    // The file's first line (a file list's s= line).
    static std::string firstLine(const fs::path& file) {
        // The fixture writes this line itself and ends it with "\n", so a case can take the size
        // with substr(2) and get the digits alone.
        std::vector<std::string> ls = lines(qvtest::readWhole(file));
        return ls.empty() ? std::string() : ls[0];
    }
    // Puts text in place of line n.
    static void setLine(const fs::path& file, int n, const std::string& text) {
        // For a line whose prefix also occurs earlier in the file, where replace() would change
        // the wrong one: the caller finds the section's header and counts from there.
        std::vector<std::string> ls = lines(qvtest::readWhole(file));
        // A failed ASSERT leaves this function only. The file is then unchanged and the case goes
        // on, but the test is already marked as failed.
        ASSERT_GE(n, 1);
        ASSERT_LE(size_t(n), ls.size());
        ls[size_t(n - 1)] = text;
        std::string out;
        for (const std::string& l : ls) out += l + "\n";
        spit(file, out);
    }
    // "FILE:LINE: " for a line of a member.
    static std::string at(const std::string& file, int line) {
        // Gives for example "install.dat/INSTALL.INI:42: ", the start of a problem tied to a line.
        // Problems about a whole file have no number and are written out in the cases.
        return file + ":" + std::to_string(line) + ": ";
    }

    // Packs the two folders as the case left them, runs qvlint on the CD and returns its output by
    // lines. Along the way it checks what holds for every case: nothing on stderr, and an exit
    // code that fits the output.
    std::vector<std::string> lint() {
        if (packInstall) {
            // The archive is made from nothing, so no member of an earlier one can remain in it.
            fs::remove(cd / "install.dat");
            Outcome p = run("'" + qvdat() + "' create -m store '" + (cd / "install.dat").string() +
                                "' '" + install.string() + "'",
                            dir);
            EXPECT_EQ(p.code, 0) << p.err;
        }
        if (packAutorun) {
            fs::remove(cd / "AUTORUN.DAT");
            Outcome p = run("'" + qvdat() + "' create -m store '" + (cd / "AUTORUN.DAT").string() +
                                "' '" + autorun.string() + "'",
                            dir);
            EXPECT_EQ(p.code, 0) << p.err;
        }
        // The CD is named relative to the scratch folder, so no message needs the path of the
        // temporary folder in its expected text. With -q there is no closing line, and each line
        // that comes back can be matched as a problem.
        Outcome o = run("cd '" + dir.string() + "' && '" + qvlint() + "' -q cd", dir);
        EXPECT_EQ(o.err, "");
        std::vector<std::string> got = lines(o.out);
        // Warnings are shown and fail nothing.
        bool errors = std::any_of(got.begin(), got.end(), [](const std::string& g) {
            return g.find(": warning: ") == std::string::npos;
        });
        // One line without ": warning: " is enough for exit code 1. With warnings alone, or no
        // lines at all, any_of gives false and the code must be 0. The case
        // ShortcutTargetOnlySomeTypesInstallIsAWarning takes the warning path, Clean the empty
        // one.
        EXPECT_EQ(o.code, errors ? 1 : 0);
        return got;
    }
};

// The target exists before the copy, so the contents of from land directly in it. Files keep their
// permissions, which the programs on the demo CD need: a native program without its execute bit is
// itself a reported problem.
void copyTree(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    fs::copy(from, to, fs::copy_options::recursive);
}

// One row of the table below: a change to a good CD together with the problems it must cause.
struct Fault {
    // Serves as the name of the test and as part of the scratch folder's name, so it must be
    // unique in the table and made of letters, digits and underscores, as GoogleTest asks of
    // parameter names.
    const char* name;
    // Breaks the CD; returns every problem qvlint must report, exactly. An
    // expected line ending in "..." matches any line that starts with it.
    std::function<std::vector<std::string>(Cd&)> breakIt;
};

// GoogleTest finds this by its name and argument type when it prints a parameter; without it a
// failure would show the bytes of the struct.
void PrintTo(const Fault& f, std::ostream* os) {
    *os << f.name;
}

// Builds the whole CD again for each case, so a fault made in one cannot show up in another. SetUp
// makes the good CD, the test body breaks it, lint() packs and checks it, and TearDown removes it.
class QvlintBroken : public ::testing::TestWithParam<Fault> {
protected:
    Cd c;
    void SetUp() override {
        fs::path demo = build() / "demo";
        // GTEST_SKIP returns from SetUp, and GoogleTest then leaves the test body out but still
        // calls TearDown. At this point c.dir is not set yet.
        if (!fs::exists(demo / "fonts/FONT0.FON") || !fs::exists(demo / "pictures/BACKGRND.PCX") ||
            !fs::exists(demo / "color.pal"))
            GTEST_SKIP() << "the demo's fonts, pictures or colour table are not built";
        c.dir = scratch(GetParam().name);
        standInViewer(c.dir);
        c.cd = c.dir / "cd";
        c.install = c.dir / "install";
        c.autorun = c.dir / "autorun";
        // A copy, since the cases delete, add and change files on the CD; the sources must come
        // out of the test as they went in.
        copyTree(source() / "demo/cd", c.cd);
        // The installer, under the name the launcher starts it by.
        fs::create_symlink(build() / "install/setup", c.cd / "INSTALL");
        // The demo game as run-demo.sh puts it on the CD.
        if (!fs::exists(build() / "tools/qvdemo/qvdemo") || !fs::exists(demo / "game/QVDEMO.DAT"))
            GTEST_SKIP() << "the demo game is not built (the qvdemo and demo_game targets)";
        // A native program under a Windows name. This and the files below must be in place before
        // the file lists are summed, because the sizes are read from the CD.
        fs::copy_file(build() / "tools/qvdemo/qvdemo", c.cd / "QVDEMO.EXE");
        fs::copy_file(demo / "game/QVDEMO.DAT", c.cd / "QVDEMO.DAT");
        fs::create_directories(c.cd / "DATA/MUSIC");
        fs::copy_file(demo / "game/THEME.WAV", c.cd / "DATA/MUSIC/THEME.WAV");
        copyTree(source() / "demo/install", c.install);
        // Each file list headed by its s= line, the bytes of its files on the CD.
        for (const auto& e : fs::directory_iterator(c.install)) {
            // The comparison respects case, so a list named .lst would get no s= line here.
            if (e.path().extension() != ".LST") continue;
            std::string list = qvtest::readWhole(e.path());
            uintmax_t total = 0;
            for (std::string line : lines(list)) {
                // Lists with Windows line ends keep a "\r" after lines(); left on, it would become
                // part of the file name and the size could not be read.
                if (!line.empty() && line.back() == '\r') line.pop_back();
                // Folder lines (d=) and others add nothing to the size.
                if (line.rfind("f=", 0) != 0) continue;
                std::string name = line.substr(2);
                // Lists write paths the Windows way: "f=DATA\LEVELS\LEVEL1.MAP" becomes
                // DATA/LEVELS/LEVEL1.MAP below the CD folder.
                std::replace(name.begin(), name.end(), '\\', '/');
                // file_size throws when the file is not there, so a demo list that names a file
                // missing from the CD ends the test here and not as a reported problem.
                total += fs::file_size(c.cd / name);
            }
            spit(e.path(), "s=" + std::to_string(total) + "\n" + list);
        }
        // The build names the table color.pal; the archive needs it as COLOR.PAL, the name the
        // expected problems use.
        fs::copy_file(demo / "color.pal", c.install / "COLOR.PAL");
        for (const auto& e : fs::directory_iterator(demo / "fonts"))
            fs::copy_file(e.path(), c.install / e.path().filename());
        // Other files in the build's picture folder are left out of the archive.
        for (const auto& e : fs::directory_iterator(demo / "pictures"))
            if (e.path().extension() == ".PCX")
                fs::copy_file(e.path(), c.install / e.path().filename());
        // The uninstaller is only looked for: any bytes stand for it.
        spit(c.install / "QVUNINST.EXE", "uninstaller");
        // Nothing is added to the launcher's folder: AUTORUN.DAT holds what the demo's sources
        // hold, apart from what a case puts there.
        copyTree(source() / "demo/autorun", c.autorun);
    }
    void TearDown() override {
        // dir is still empty when SetUp skipped before it made the scratch folder. A later skip,
        // for a missing demo game, leaves a folder that is removed here.
        if (!c.dir.empty()) fs::remove_all(c.dir);
    }
};

// The order of the problems does not matter. Each expected one takes a single matching line out of
// got, so a problem reported twice must be listed twice; what remains in got was not expected. The
// break has to come before lint(), which packs the files.
TEST_P(QvlintBroken, ReportsEachProblemWithItsLine) {
    std::vector<std::string> want = GetParam().breakIt(c);
    std::vector<std::string> got = c.lint();
    std::vector<std::string> missing;
    for (const std::string& w : want) {
        auto match = [&](const std::string& g) {
            // The three dots are cut off and the rest must be the start of the line: "[Typical]
            // FullName is ..." fits any line that goes on after "is ". Cases use this where the
            // end holds numbers that depend on the fonts or the files.
            if (w.size() > 3 && w.compare(w.size() - 3, 3, "...") == 0)
                return g.rfind(w.substr(0, w.size() - 3), 0) == 0;
            return g == w;
        };
        auto it = std::find_if(got.begin(), got.end(), match);
        if (it == got.end())
            missing.push_back(w);
        else
            got.erase(it);
    }
    // Lists both kinds together, since a changed wording shows up as one missing and one
    // unexpected line, best read side by side.
    std::string report;
    for (const std::string& m : missing) report += "  missing:    " + m + "\n";
    for (const std::string& g : got) report += "  unexpected: " + g + "\n";
    EXPECT_TRUE(missing.empty() && got.empty()) << report;
}

// Members are named by archive and file, with the archives' names in the case in which lint()
// writes them to the CD.
const std::string INI = "install.dat/INSTALL.INI";
const std::string AUT = "AUTORUN.DAT/AUTORUN.INI";

// A little-endian 32-bit and 16-bit value.
void le(std::string& s, uint32_t v, int bytes) {
    // Appends the lowest byte first: le(s, 40, 4) adds 28 00 00 00 in hexadecimal. bytes may be at
    // most 4, because a shift by 32 or more is undefined for a 32-bit value.
    for (int i = 0; i < bytes; i++) s += char(v >> (8 * i));
}

// An 8-bit BMP of 16 x 16 pixels whose colour table has 16 entries, padded
// so that the launcher's reading (256 entries) still finds enough bytes.
std::string shortTableBmp() {
    // The 40-byte header says 16 x 16 pixels, 8 bits per pixel, 256 bytes of pixels and, near its
    // end, 16 colours used. That last number is what makes the table short.
    std::string body;
    le(body, 40, 4), le(body, 16, 4), le(body, 16, 4), le(body, 1, 2), le(body, 8, 2);
    le(body, 0, 4), le(body, 256, 4), le(body, 0, 4), le(body, 0, 4), le(body, 16, 4),
        le(body, 0, 4);
    // Sixteen greys of 4 bytes each, from 0x000000 in steps of 0x101010 to 0xF0F0F0: a table of 64
    // bytes instead of the 1024 that 256 entries take.
    for (int i = 0; i < 16; i++) le(body, uint32_t(i * 0x101010), 4);
    body += std::string(256, '\x03');
    body += std::string(1024, '\0'); // what a 256-entry reading runs into
    std::string f = "BM";
    // The pixels really start at 14 + 40 + 64 = 118, the offset stored here. A reader that assumes
    // 256 entries looks for them at 14 + 40 + 1024 = 1078 and needs 256 bytes, up to 1334; the
    // file is 1398 bytes long, so that reading gets wrong pixels but does not run out of data.
    le(f, uint32_t(14 + body.size()), 4), le(f, 0, 4), le(f, 14 + 40 + 16 * 4, 4);
    return f + body;
}

// An icon whose one image is stored as PNG.
std::string pngIcon() {
    std::string f;
    // The directory's head: type 1 for an icon, and one image.
    le(f, 0, 2), le(f, 1, 2), le(f, 1, 2);
    // The signature that marks a PNG, then 32 zero bytes. There is no picture to decode, so the
    // case rests on the image being recognised by its start.
    std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(32, '\0');
    f += char(32), f += char(32), f += char(0), f += char(0);
    // The head takes 6 bytes and the one entry 16, so the image starts at 22; its size is 8 + 32 =
    // 40 bytes.
    le(f, 1, 2), le(f, 32, 2), le(f, uint32_t(png.size()), 4), le(f, 22, 4);
    return f + png;
}

// The message box's line count for the demo's font 0.
int messageLines() {
    // Bytes 4 and 5 are the low half of the font's height, lowest byte first. A file too short to
    // hold it counts as height 1 instead of being read past its end. With a height of 13, (480 -
    // 16) / 13 is 35, less 2 gives 33 lines.
    std::string font = qvtest::readWhole(build() / "demo/fonts/FONT0.FON");
    int height = font.size() >= 8 ? int(uint8_t(font[4]) | uint8_t(font[5]) << 8) : 1;
    return (480 - 16) / height - 2;
}

// Clean makes no change and expects no problem, so whatever the other cases report comes from
// their own fault. In each case a line number must be the one in the file as it is finally packed:
// it is taken after lines above it were removed or added, or from a change that keeps the count.
// Some faults have consequences, such as a key that is now missing; these are separate problems
// and must be listed too.
const Fault kFaults[] = {
    {"Clean", [](Cd&) { return std::vector<std::string>{}; }},

    // ---- the INI reader's silent ways
    {"MisspeltKey",
     [](Cd& c) {
         // One wrong letter gives two problems: the unknown key at its own line, and the key that
         // is now not set at its section's header, as it has no line of its own.
         int l = Cd::replace(c.ini(), "ProgressFull=", "ProgressFul=PROGFULL.PCX");
         int h = Cd::lineOf(c.ini(), "[Installing]");
         return std::vector<std::string>{
             Cd::at(INI, l) + "unknown key \"ProgressFul\" in [Installing]; did you mean "
                              "\"ProgressFull\"?",
             Cd::at(INI, h) + "[Installing] ProgressFull is not set: setup cannot make the "
                              "progress bar and shows ErrProgress"};
     }},
    {"MisspeltTypeSection",
     [](Cd& c) {
         // Both sides are reported: the type whose section is gone, at the line that names the
         // type, and the section that no type names, at its header.
         int l = Cd::replace(c.ini(), "[Full]", "[Ful]");
         int t = Cd::lineOf(c.ini(), "InstallTypes=");
         return std::vector<std::string>{
             Cd::at(INI, t) + "install type \"Full\" has no section [Full]: it installs nothing",
             Cd::at(INI, l) + "unknown section [Ful]; did you mean [Full]? (an install type's "
                              "section is read only when [Install] InstallTypes names it)"};
     }},
    {"BracketPairInAValue",
     [](Cd& c) {
         // The one line is reported twice, as a lost key and as an unknown section; the header of
         // [Strings] gets the third problem because the text is now absent. The keys after it are
         // not reported one by one.
         int l = Cd::replace(c.ini(), "ErrDeinstall=",
                             "ErrDeinstall=Some files [or folders] could not be removed.");
         int h = Cd::lineOf(c.ini(), "[Strings]");
         return std::vector<std::string>{
             Cd::at(INI, l) + "\"ErrDeinstall\" holds a bracket pair in its value, so the reader "
                              "takes the line as the header of section [or folders]: the key is "
                              "lost and the keys after it go into [or folders]",
             Cd::at(INI, l) + "unknown section [or folders]",
             Cd::at(INI, h) + "[Strings] has no ErrDeinstall: setup shows \"*STRING ERROR!*\" "
                              "in its place"};
     }},
    {"LineLongerThan255",
     [](Cd& c) {
         // "ErrDeinstall=" has 13 characters, so the line has 13 + 270 = 283, and of the first 255
         // there are 255 - 13 = 242 left for the value. The other 28 are all x, without "=" or
         // brackets, and cause no further problem.
         std::string text(270, 'x');
         int l = Cd::replace(c.ini(), "ErrDeinstall=", "ErrDeinstall=" + text);
         return std::vector<std::string>{
             Cd::at(INI, l) + "the line is 283 characters long; the reader takes 255 at a time, "
                              "so \"ErrDeinstall\" keeps only the first 242 characters of its "
                              "value and the rest is read as a line of its own"};
     }},
    {"KeyBeforeAnyHeader",
     [](Cd& c) {
         // The anchor is a comment in the demo's script that stands above the first section
         // header. If that comment is reworded or moved, this case and its line number go with it.
         int l = Cd::insertAfter(c.ini(), "; brackets makes", "Font=1");
         return std::vector<std::string>{
             Cd::at(INI, l) + "\"Font\" comes before any section header; the reader puts it in "
                              "[Unknown]"};
     }},
    {"KeyGivenTwice",
     [](Cd& c) {
         // Taken before the insertion, and still right after it because the new line goes in
         // below.
         int first = Cd::lineOf(c.ini(), "Title=Quorvale Demo");
         int l = Cd::insertAfter(c.ini(), "Title=Quorvale Demo", "Title=Another Demo");
         return std::vector<std::string>{Cd::at(INI, l) +
                                         "\"Title\" in [Install] is given again; the value of "
                                         "line " +
                                         std::to_string(first) + " is lost"};
     }},
    {"ByteInNoCodePage",
     [](Cd& c) {
         // 0x81 alone is not valid UTF-8, as it can only continue a character, and the Windows
         // code page 1252 gives it no character. The letter after the escape must not be a
         // hexadecimal digit, or it would be read as part of it; K is none.
         int l = Cd::replace(c.ini(), "ButtonOK=", "ButtonOK=O\x81K");
         return std::vector<std::string>{
             Cd::at(INI, l) +
             "byte 0x81 is neither UTF-8 text nor a character of the Windows code page"};
     }},
    {"Utf8OnTheInstallerScreen",
     [](Cd& c) {
         // Each é is the two bytes C3 A9, both of which are characters in the Windows code page;
         // that is where the two odd characters come from.
         int l =
             Cd::replace(c.ini(), "SelectDirStr=", "SelectDirStr=Dossier d\xc3\xa9sir\xc3\xa9:");
         return std::vector<std::string>{
             Cd::at(INI, l) + "[Strings] SelectDirStr is UTF-8 text; the installer's screen draws "
                              "texts in the Windows code page, so its accented letters show as "
                              "two odd characters each"};
     }},

    // ---- texts
    {"StringMissing",
     [](Cd& c) {
         // The header stands above the removed line, so its number is the same before and after.
         Cd::replace(c.ini(), "ErrFileList=", "", true);
         int h = Cd::lineOf(c.ini(), "[Strings]");
         return std::vector<std::string>{Cd::at(INI, h) +
                                         "[Strings] has no ErrFileList: setup shows \"*STRING "
                                         "ERROR!*\" in its place"};
     }},
    {"StringFormatDoesNotFit",
     [](Cd& c) {
         // This text is given a text as its argument, so %d asks for the wrong kind.
         int l = Cd::replace(c.ini(), "ErrCreateDir=", "ErrCreateDir=Folder %d failed.");
         return std::vector<std::string>{
             Cd::at(INI, l) + "[Strings] ErrCreateDir \"Folder %d failed.\" does not fit its "
                              "arguments (a text): setup shows it as it stands (write %% for a "
                              "percent sign)"};
     }},
    {"LineBreakInTheTextReadDirectly",
     [](Cd& c) {
         // The doubled backslash puts a backslash and an n into the file, not a line break; a real
         // one would split the key's line in two.
         int l = Cd::replace(c.ini(), "ErrNoSpace=", "ErrNoSpace=No room.\\nChoose less.");
         return std::vector<std::string>{
             Cd::at(INI, l) + "[Strings] ErrNoSpace holds \\n, which setup shows as it stands "
                              "(this text is read without line breaks)"};
     }},
    {"MessageTooLongForItsBox",
     [](Cd& c) {
         // A few lines more than the box shows, within one 255-character piece.
         // Measured at the bitmap font 0.
         Cd::replace(c.ini(), "Font=", "Font=0");
         // n breaks the limit by five whatever the height of the built font. The text starts as
         // one line and each "\nx" adds another, so n - 1 of them make n lines. At 33 lines shown,
         // n is 38 and the line has 19 + 37 * 3 = 130 characters, well within the 255 that the
         // reader takes at a time.
         int shown = messageLines(), n = shown + 5;
         std::string text = "ErrNoDrive=No drive";
         for (int i = 1; i < n; i++) text += "\\nx";
         int l = Cd::replace(c.ini(), "ErrNoDrive=", text);
         return std::vector<std::string>{
             Cd::at(INI, l) +
             "[Strings] ErrNoDrive is too long for the installer's message box "
             "at font 0 ([Startup] Font): it takes " +
             std::to_string(n) + " lines and " + std::to_string(shown) + " are shown"};
     }},
    {"LoadingLineWiderThanTheScreen",
     [](Cd& c) {
         // The line has 9 + 200 = 209 characters, under the reader's 255, so its width is the one
         // thing wrong with it. The end of the message is left open because it depends on the
         // font.
         int l = Cd::replace(c.ini(), "Loading2=", "Loading2=" + std::string(200, 'W'));
         return std::vector<std::string>{Cd::at(INI, l) + "[Strings] Loading2 is ..."};
     }},

    {"TypeTextWiderThanTheList", // the list centres it: both ends would be lost
     [](Cd& c) {
         // The text keeps exactly one %.1f, so it is a valid format and just the width is
         // reported.
         int l = Cd::replace(c.ini(), "FullName=Typical",
                             "FullName=Typical: three levels, the music, the manual and the "
                             "editor (%.1f MB)");
         return std::vector<std::string>{Cd::at(INI, l) + "[Typical] FullName is ..."};
     }},

    // ---- install types and file lists
    {"SpaceBeforeTheComma",
     [](Cd& c) {
         // The blank before the comma belongs to the name, so the type is "Typical " and [Typical]
         // is left without a type that names it. The blank after a comma does no harm: Full is
         // still found.
         int t = Cd::replace(c.ini(), "InstallTypes=", "InstallTypes=Typical , Full, Minimal");
         int s = Cd::lineOf(c.ini(), "[Typical]");
         return std::vector<std::string>{
             Cd::at(INI, t) + "install type \"Typical \" has no section [Typical ] (the space "
                              "before the comma in InstallTypes is part of the name): it installs "
                              "nothing",
             Cd::at(INI, s) + "unknown section [Typical]; did you mean [Typical ]? (an install "
                              "type's section is read only when [Install] InstallTypes names "
                              "it)"};
     }},
    {"SixteenTypes",
     [](Cd& c) {
         // Three real types and the thirteen letters D to P make 16. The letters have no sections,
         // but that is not reported: with too many types setup stops before it would use them.
         int t = Cd::replace(c.ini(), "InstallTypes=",
                             "InstallTypes=Typical,Full,Minimal,D,E,F,G,H,I,J,K,L,M,N,O,P");
         return std::vector<std::string>{
             Cd::at(INI, t) + "16 install types (15 at most): setup says \"No installation "
                              "information found in script file!\" and stops"};
     }},
    {"ListNotInTheArchive",
     [](Cd& c) {
         // The message shows the name after %os% has become WIN, which is also why the cases below
         // edit files such as MINWIN.LST.
         int l = Cd::replace(c.ini(), "List=MIN%os%.LST", "List=MIN%os%.TXT");
         return std::vector<std::string>{
             Cd::at(INI, l) + "[Minimal] List names \"MINWIN.TXT\", which install.dat does not "
                              "hold: setup says \"Could not find MINWIN.TXT in database file.\""};
     }},
    {"FullNameNotAFormatOfOneNumber",
     [](Cd& c) {
         // The size is passed as a number with decimals, which %d does not take.
         int l = Cd::replace(c.ini(), "FullName=Full", "FullName=Full (%d MB)");
         return std::vector<std::string>{
             Cd::at(INI, l) + "[Full] FullName \"Full (%d MB)\" is not a format of one number "
                              "with decimals (such as %.1f; write %% for a percent sign): setup "
                              "shows the type as \"Full (... MB)\""};
     }},
    {"FullNameTooLong",
     [](Cd& c) {
         // The name has 7 + 80 + 10 = 97 characters. It breaks two limits at once, one on the
         // length of the text and one on its width in the list, so the same line is reported
         // twice.
         std::string name = "Full - " + std::string(80, '-') + " (%.1f MB)";
         int l = Cd::replace(c.ini(), "FullName=Full", "FullName=" + name);
         return std::vector<std::string>{Cd::at(INI, l) + "the display text ...",
                                         Cd::at(INI, l) + "[Full] FullName is ..."};
     }},
    {"FileMissingFromTheCd",
     [](Cd& c) {
         fs::remove(c.cd / "DATA/LEVELS/LEVEL3.MAP");
         fs::path typ = c.install / "TYPWIN.LST", full = c.install / "FULLWIN.LST";
         auto list = [](const std::string& n) { return "install.dat/" + n; };
         return std::vector<std::string>{
             Cd::at(list("TYPWIN.LST"), Cd::lineOf(typ, "f=DATA\\LEVELS\\LEVEL3.MAP")) +
                 "\"DATA\\LEVELS\\LEVEL3.MAP\" is not on the CD: setup says the file cannot be "
                 "read",
             Cd::at(list("FULLWIN.LST"), Cd::lineOf(full, "f=DATA\\LEVELS\\LEVEL3.MAP")) +
                 "\"DATA\\LEVELS\\LEVEL3.MAP\" is not on the CD: setup says the file cannot be "
                 "read",
             Cd::at(list("TYPWIN.LST"), 1) + Cd::firstLine(typ) + ", but the files listed have ...",
             Cd::at(list("FULLWIN.LST"), 1) + Cd::firstLine(full) +
                 ", but the files listed have ..."};
     }},
    {"SizeDiffersFromTheFiles",
     [](Cd& c) {
         // Must be read before the line is overwritten; substr(2) drops the "s=" and leaves the
         // true total for the message.
         std::string size = Cd::firstLine(c.install / "TYPWIN.LST").substr(2);
         int l = Cd::replace(c.install / "TYPWIN.LST", "s=", "s=2000");
         return std::vector<std::string>{
             Cd::at("install.dat/TYPWIN.LST", l) + "s=2000, but the files listed have " + size +
             " bytes (setup shows the size and checks the free space with s=)"};
     }},
    {"NoSizeLine",
     [](Cd& c) {
         // Read before the line is removed. With no s= line there is no line to point at, so the
         // problem names the file alone.
         std::string size = Cd::firstLine(c.install / "MINWIN.LST").substr(2);
         Cd::replace(c.install / "MINWIN.LST", "s=", "", true);
         return std::vector<std::string>{
             "install.dat/MINWIN.LST: no s= line: setup takes the size as 0 (the type shows 0.0 "
             "MB and fits on any drive); the files listed have " +
             size + " bytes"};
     }},
    {"FileBeforeTheLineThatMakesItsFolder",
     [](Cd& c) {
         // Moves the folder's line from before its first file to just after it. The size stays
         // right, as d= lines do not count, so the order is the only fault.
         fs::path min = c.install / "MINWIN.LST";
         Cd::replace(min, "d=DATA\\LEVELS", "", true);
         // Looked up after the removal, which moved the file up by one. The insertion that follows
         // is below it and does not change the number.
         int l = Cd::lineOf(min, "f=DATA\\LEVELS\\LEVEL1.MAP");
         Cd::insertAfter(min, "f=DATA\\LEVELS\\LEVEL1.MAP", "d=DATA\\LEVELS");
         return std::vector<std::string>{Cd::at("install.dat/MINWIN.LST", l) +
                                         "\"DATA\\LEVELS\\LEVEL1.MAP\": no d= line before it makes "
                                         "the folder \"DATA\\LEVELS\", "
                                         "so setup cannot create the file"};
     }},
    {"NameInstalledTwice",
     [](Cd& c) {
         fs::path min = c.install / "MINWIN.LST";
         // README.TXT has to stand above DATA\QVDEMO.CFG in the list: this number is taken before
         // the insertion and would be one too low if the new line went in above it.
         int first = Cd::lineOf(min, "f=README.TXT");
         int l = Cd::insertAfter(min, "f=DATA\\QVDEMO.CFG", "f=readme.txt");
         return std::vector<std::string>{
             Cd::at("install.dat/MINWIN.LST", l) + "\"readme.txt\" is named again (line " +
                 std::to_string(first) +
                 " names it already; Windows sees one name whatever the case)",
             Cd::at("install.dat/MINWIN.LST", 1) + Cd::firstLine(min) +
                 ", but the files listed have ..."};
     }},
    {"MarkerInUpperCase",
     [](Cd& c) {
         // The line is skipped as a whole, so the manual is not added to the size and no
         // difference with s= is reported.
         int l = Cd::insertAfter(c.install / "MINWIN.LST", "f=README.TXT", "F=EXTRAS\\MANUAL.TXT");
         return std::vector<std::string>{Cd::at("install.dat/MINWIN.LST", l) +
                                         "\"F=EXTRAS\\MANUAL.TXT\" is ignored: a line must start "
                                         "with s=, d= or f= in lower case"};
     }},
    {"PathLeavesTheDestination",
     [](Cd& c) {
         // A path that leaves the destination gets this one problem; no size difference is
         // expected for it.
         int l = Cd::insertAfter(c.install / "MINWIN.LST", "f=README.TXT", "f=..\\SETUP\\NEWS");
         return std::vector<std::string>{
             Cd::at("install.dat/MINWIN.LST", l) +
             "\"..\\SETUP\\NEWS\" leaves the destination folder (a drive, a leading \\ or ..): "
             "names are relative to the destination"};
     }},
    {"NamesThatDifferOnlyInCaseOnTheCd",
     [](Cd& c) {
         // Needs a file system that tells the two names apart, as Linux ones normally do. The new
         // file differs in content, but the names alone cause the problem, reported once for each
         // list that installs README.TXT.
         spit(c.cd / "readme.txt", "another readme\n");
         std::vector<std::string> want;
         for (const char* list : {"TYPWIN.LST", "FULLWIN.LST", "MINWIN.LST"})
             want.push_back(Cd::at(std::string("install.dat/") + list,
                                   Cd::lineOf(c.install / list, "f=README.TXT")) +
                            "the CD holds both \"README.TXT\" and \"readme.txt\", which Windows "
                            "sees as one name");
         return want;
     }},

    // ---- pictures, fonts, colour table, uninstaller
    {"PictureMissing",
     [](Cd& c) {
         // The prefix includes the value, and the first such line in the script is the one of
         // [Install].
         int l = Cd::replace(c.ini(), "Background=BACKGRND.PCX", "Background=NOPE.PCX");
         return std::vector<std::string>{
             Cd::at(INI, l) + "[Install] Background names \"NOPE.PCX\", which install.dat does "
                              "not hold"};
     }},
    {"PictureNotAPcxName",
     [](Cd& c) {
         // The copy is a sound PCX picture under another extension, so the name is the fault and
         // not the contents.
         fs::copy_file(c.install / "BACKGRND.PCX", c.install / "DONE.BMP");
         // The Background right under [AllDone] (the demo keeps it there).
         int l = Cd::lineOf(c.ini(), "[AllDone]") + 1;
         // Set by its number, because a search for "Background=" would stop at the line of
         // [Install], which stands earlier.
         Cd::setLine(c.ini(), l, "Background=DONE.BMP");
         return std::vector<std::string>{
             Cd::at(INI, l) + "[AllDone] Background \"DONE.BMP\" is not a .PCX name: setup picks "
                              "the reader by the extension, reads only PCX pictures, and shows "
                              "nothing"};
     }},
    {"PictureThatDoesNotDecode",
     [](Cd& c) {
         // 0x0A is the first byte of a PCX file, so the start looks right while the rest of the
         // header makes no sense. The reason given by the decoder is left open.
         spit(c.install / "PROGEMPT.PCX", std::string(200, '\x0A'));
         return std::vector<std::string>{
             Cd::at(INI, Cd::lineOf(c.ini(), "ProgressEmpty=")) +
             "[Installing] ProgressEmpty \"PROGEMPT.PCX\" cannot be read: ..."};
     }},
    {"PictureWithoutAPalette",
     [](Cd& c) {
         // Starts from a picture that decodes, so that the missing palette is the one thing
         // reported and not a damaged file.
         std::string pcx = qvtest::readWhole(c.install / "PROGEMPT.PCX");
         pcx[1] = 3; // a version without the 256-colour palette
         spit(c.install / "PROGEMPT.PCX", pcx);
         return std::vector<std::string>{
             Cd::at(INI, Cd::lineOf(c.ini(), "ProgressEmpty=")) +
             "[Installing] ProgressEmpty \"PROGEMPT.PCX\": it has no 256-colour palette at its "
             "end (a version-5 PCX file has one): setup shows it in the colours of the picture "
             "loaded before it"};
     }},
    {"ProgressPicturesOfTwoSizes",
     [](Cd& c) {
         // A button's picture takes the place of the full bar's. It decodes and is in the archive,
         // so the size is all that differs.
         fs::remove(c.install / "PROGFULL.PCX");
         fs::copy_file(c.install / "BUTTONU.PCX", c.install / "PROGFULL.PCX");
         return std::vector<std::string>{
             Cd::at(INI, Cd::lineOf(c.ini(), "ProgressFull=")) +
             "the progress bar's pictures differ in size: \"PROGEMPT.PCX\" is 400x20, "
             "\"PROGFULL.PCX\" 112x28"};
     }},
    {"CursorMissing",
     [](Cd& c) {
         // The cursor's file itself stays in the archive; the script just asks for a name that is
         // not there.
         int l = Cd::replace(c.ini(), "Mouse=", "Mouse=ARROW.PCX");
         return std::vector<std::string>{Cd::at(INI, l) + "[Startup] Mouse names \"ARROW.PCX\", "
                                                          "which install.dat does not hold"};
     }},
    {"FontMissing",
     [](Cd& c) {
         int l = Cd::replace(c.ini(), "Font=", "Font=5");
         return std::vector<std::string>{
             Cd::at(INI, l) + "[Startup] Font 5: install.dat has no FONT5.FON that loads (the text "
                              "keeps the font selected before)"};
     }},
    {"AafFontsWithAGap",
     [](Cd& c) {
         // Leaves no FONT2 between the lower numbers and FONT5, so the file is in the archive but
         // is not reached. The script's 105 means AAF font 5, that is 100 and the number in the
         // file name.
         fs::rename(c.install / "FONT2.AAF", c.install / "FONT5.AAF");
         int l = Cd::replace(c.ini(), "TitleFont=", "TitleFont=105");
         return std::vector<std::string>{
             Cd::at(INI, l) + "[Install] TitleFont 105: AAF fonts are numbered from 0 without "
                              "gaps: only 3 load, so FONT5.AAF is never selected (the text keeps "
                              "the font selected before)"};
     }},
    {"FontThatDoesNotLoad",
     [](Cd& c) {
         // The file is there under a valid name but cannot be loaded. It is a problem of the file,
         // so the message carries no line of the script.
         spit(c.install / "FONT1.FON", "not a font");
         return std::vector<std::string>{"install.dat/FONT1.FON: the font does not load (a "
                                         "damaged or foreign file): the installer leaves it out"};
     }},
    {"ColourTableMissing",
     [](Cd& c) {
         fs::remove(c.install / "COLOR.PAL");
         return std::vector<std::string>{"install.dat: no COLOR.PAL: the window system has no "
                                         "colour table, so pictures are not shown in their "
                                         "colours"};
     }},
    {"ColourTableOfEightBitComponents",
     [](Cd& c) {
         // An entry is three bytes, so entry 1 is bytes 3 to 5. All three are set to 200, where 6
         // bits reach no further than 63, and the whole entry is reported once.
         std::string pal = qvtest::readWhole(c.install / "COLOR.PAL");
         pal[3] = pal[4] = pal[5] = char(200);
         spit(c.install / "COLOR.PAL", pal);
         return std::vector<std::string>{
             "install.dat/COLOR.PAL: palette entry 1 has a component above 63 and is shown black: "
             "the palette holds 6 bits per component (qvpal build makes it)"};
     }},
    {"UninstallerMissing",
     [](Cd& c) {
         fs::remove(c.install / "QVUNINST.EXE");
         return std::vector<std::string>{"install.dat: no QVUNINST.EXE: setup says ErrUninstOpen "
                                         "and the product cannot be uninstalled"};
     }},
    {"ScriptMissing",
     [](Cd& c) {
         // Without the script there are no names to follow, so one problem covers everything that
         // depends on it.
         fs::remove(c.ini());
         return std::vector<std::string>{
             "install.dat: no INSTALL.INI: setup runs on its defaults, finds no install types, "
             "says \"No installation information found in script file!\" and stops"};
     }},
    {"InstallArchiveMissing",
     [](Cd& c) {
         // lint() leaves the archive out, so install.dat is not on the CD at all, and the problems
         // that its contents could cause do not appear.
         c.packInstall = false;
         return std::vector<std::string>{"install.dat: not on the CD: setup says \"Error "
                                         "initializing database.\" and stops"};
     }},

    // ---- settings the installer acts on
    {"PlaceholderTitle",
     [](Cd& c) {
         // The same title stands again under [Registry Settings], further down; replace() takes
         // the first, so that one stays and still agrees with the launcher's.
         Cd::replace(c.ini(), "Title=Quorvale Demo", "", true); // the one of [Install]
         int h = Cd::lineOf(c.ini(), "[Install]");
         return std::vector<std::string>{
             Cd::at(INI, h) + "[Install] Title is not set: setup uses \"***Title Goes Here***\""};
     }},
    {"ShortcutTargetNotInstalled",
     [](Cd& c) {
         // No type installs this name, which makes it an error. When some types do, as in the next
         // case, it is a warning.
         int l = Cd::replace(c.ini(), "ProductExe=", "ProductExe=QVGAME.EXE");
         return std::vector<std::string>{
             Cd::at(INI, l) + "[Shortcuts] ProductExe \"QVGAME.EXE\" is not installed by Typical, "
                              "Full, Minimal (no f=QVGAME.EXE in the file list): the shortcut is "
                              "not made"};
     }},
    {"ShortcutTargetOnlySomeTypesInstallIsAWarning",
     [](Cd& c) {
         // The manual is installed by Full alone. The line holds ": warning: ", so lint() expects
         // exit code 0 here although a problem is printed.
         int l = Cd::replace(c.ini(), "ReadmeFile=", "ReadmeFile=EXTRAS\\MANUAL.TXT");
         return std::vector<std::string>{
             Cd::at(INI, l) + "warning: [Shortcuts] ReadmeFile \"EXTRAS\\MANUAL.TXT\" is not "
                              "installed by Typical, Minimal (no f=EXTRAS\\MANUAL.TXT in the file "
                              "list): the shortcut is not made by those types (normal for a file "
                              "that only some types install)"};
     }},
    {"Utf8InAnInstallTypesFullName",
     [](Cd& c) {
         // The text is split after \xA9 because the d of "diteur" is a hexadecimal digit and would
         // be taken into the escape. The compiler joins the pieces after it has read the escapes.
         int l = Cd::replace(c.ini(), "FullName=Full",
                             "FullName=Full: \xC3\xA9"
                             "diteur (%.1f MB)");
         return std::vector<std::string>{
             Cd::at(INI, l) + "[Full] FullName is UTF-8 text; the install panel draws texts in "
                              "the Windows code page, so its accented letters show as two odd "
                              "characters each"};
     }},
    {"BackgroundNotOfTheScreensSize",
     [](Cd& c) {
         // The bar's picture is sound and in the archive, so nothing but its size of 400x20 is
         // wrong.
         int l = Cd::replace(c.ini(), "Background=BACKGRND.PCX", "Background=PROGEMPT.PCX");
         return std::vector<std::string>{
             Cd::at(INI, l) + "[Install] Background \"PROGEMPT.PCX\" is 400x20: a background "
                              "fills the 640x480 screen from its top left, so the screen shows "
                              "it with a black rim"};
     }},
    {"CursorTooLarge",
     [](Cd& c) {
         // The picture of the whole screen, 640x480, stands in for one that is far over the limit
         // of 64x64.
         int l = Cd::replace(c.ini(), "Mouse=", "Mouse=BACKGRND.PCX");
         return std::vector<std::string>{
             Cd::at(INI, l) + "[Startup] Mouse \"BACKGRND.PCX\" is 640x480: a cursor larger "
                              "than 64x64 covers the panels it points at"};
     }},
    {"LauncherButtonPictureOfAnotherSize",
     [](Cd& c) {
         // The background, 510x380, is given the name of a button's picture. No line of
         // AUTORUN.INI names it, so the message has the file alone.
         fs::copy_file(c.autorun / "BACKGRND.BMP", c.autorun / "EXITU.BMP");
         return std::vector<std::string>{
             "AUTORUN.DAT/EXITU.BMP: is 510x380: a button picture is 128x32, so the launcher "
             "shows its built-in picture instead"};
     }},
    {"SemicolonInsideAText",
     [](Cd& c) {
         // There is no blank before the ";", which tells this from a comment put after a value on
         // purpose; the value ends at "Thanks".
         int l = Cd::replace(c.ini(), "Message=", "Message=Thanks; enjoy the game.");
         return std::vector<std::string>{
             Cd::at(INI, l) + "\"Message\" is cut at its \";\": a ';' starts a comment anywhere "
                              "on a line, so the value is only \"Thanks\" (no value can hold a "
                              "';'; write a blank before a ';' that starts a comment)"};
     }},
    {"IntegrityListStale",
     [](Cd& c) {
         // A list of the CD as it is now, before the archives are packed; then
         // a file changed and one gone.
         Outcome o = run("cd '" + c.cd.string() +
                             "' && find -L . -type f | sed 's|^\\./||' | sort | xargs sha256sum",
                         c.dir);
         // The -L makes find treat INSTALL, a symbolic link, as the file it leads to. Without it
         // "-type f" would pass over the link and the list would lack a file that is on the CD.
         EXPECT_EQ(o.code, 0) << o.err;
         std::string sums;
         int readme = 0, n = 0;
         for (const std::string& l : lines(o.out)) {
             n++;
             // A sha256sum line is 64 digits, two characters and then the name, so the name starts
             // at 66. README.TXT keeps its place in the list but gets a digest that is not its
             // own, and n has its line number.
             if (l.size() > 66 && l.substr(66) == "README.TXT") {
                 readme = n;
                 sums += std::string(64, '0') + "  README.TXT\n";
             } else {
                 sums += l + "\n";
             }
         }
         // Follows the n lines copied above, so it is line n + 1.
         sums += std::string(64, '1') + "  GONE.TXT\n";
         // Written before lint() packs the archives, so the list cannot hold them; that gives the
         // last two problems. The list's own name is missing from it too, and this is not
         // reported.
         spit(c.cd / "SHA256SUMS", sums);
         const std::string stale = ": SHA256SUMS is stale; qvcd build writes it again";
         return std::vector<std::string>{
             Cd::at("SHA256SUMS", readme) + "README.TXT has another digest on the CD" + stale,
             Cd::at("SHA256SUMS", n + 1) + "GONE.TXT is not on the CD" + stale,
             "SHA256SUMS: install.dat is on the CD but not in the list" + stale,
             "SHA256SUMS: AUTORUN.DAT is on the CD but not in the list" + stale};
     }},
    {"ColourTableWithHolesFromQvpalIsClean",
     [](Cd& c) {
         std::string gpl = "GIMP Palette\nName: few\n#\n";
         // 16 greys (the boxes' colours among them), then colours: 240 in all.
         for (int i = 0; i < 240; i++) {
             // A grey level for the first sixteen, where 17 steps lead exactly from 0 to 15 * 17 =
             // 255. From 16 on the colour is made from i itself, as in "16 0 239".
             std::string g = std::to_string(i * 17);
             gpl += i < 16 ? g + " " + g + " " + g + "\tgrey\n"
                           : std::to_string(i) + " 0 " + std::to_string(255 - i) + "\tc\n";
         }
         spit(c.dir / "few.gpl", gpl);
         Outcome o = run("'" + (build() / "tools/qvpal/qvpal").string() + "' build '" +
                             (c.dir / "few.gpl").string() + "' -o '" +
                             (c.install / "COLOR.PAL").string() + "'",
                         c.dir);
         // If qvpal failed, the demo's own table would still be in place and the case would pass
         // without having tested anything.
         EXPECT_EQ(o.code, 0) << o.err;
         return std::vector<std::string>{};
     }},
    {"PaletteThatMakesTheBoxesUnreadable",
     [](Cd& c) {
         // With nothing but black and a dark grey to choose from, the boxes' text and ground both
         // end up at entry 1, and a colour against itself has the contrast 1.0:1.
         spit(c.dir / "dim.gpl", "GIMP Palette\nName: dim\n#\n0 0 0\tblack\n40 40 40\tgrey\n");
         Outcome o = run("'" + (build() / "tools/qvpal/qvpal").string() + "' build '" +
                             (c.dir / "dim.gpl").string() + "' -o '" +
                             (c.install / "COLOR.PAL").string() + "'",
                         c.dir);
         EXPECT_EQ(o.code, 0) << o.err;
         return std::vector<std::string>{
             "install.dat/COLOR.PAL: the installer's boxes draw their text in palette entry 1 on "
             "entry 1, a contrast of 1.0:1 (3.2:1 asked, 4.5:1 needed): the palette makes them "
             "unreadable; give it colours nearer to the ones asked for"};
     }},
    {"RegistryNameThatIsNoKeyLevel",
     [](Cd& c) {
         // In the file this reads Quorvale\..\Microsoft: the backslashes would make it several key
         // levels where one name is wanted.
         int l = Cd::replace(c.ini(), "Company=", "Company=Quorvale\\..\\Microsoft");
         return std::vector<std::string>{
             Cd::at(INI, l) + "[Registry Settings] Company \"Quorvale\\..\\Microsoft\" cannot "
                              "name a registry key (it holds a \"\\\"): setup refuses the script "
                              "and installs nothing"};
     }},
    {"DefaultDirectoryNoProductMayHold",
     [](Cd& c) {
         // The folder is a well-formed path; it is refused for where it lies.
         int l = Cd::replace(c.ini(), "DefaultDirectory=", "DefaultDirectory=\\WINDOWS\\QV");
         return std::vector<std::string>{
             Cd::at(INI, l) + "[Install] DefaultDirectory \"\\WINDOWS\\QV\" cannot hold the "
                              "product (it is the Windows folder, lies in it or holds it): setup "
                              "refuses it on Next and the player must type another folder"};
     }},
    {"ExecutableDiffersBetweenTheTwoFiles",
     [](Cd& c) {
         // The change breaks two things: no list installs GAME.EXE, and the launcher's file still
         // names QVDEMO.EXE. The second is reported in AUTORUN.INI, whose message also quotes the
         // line in the other file.
         int l = Cd::replace(c.ini(), "Executable=", "Executable=GAME.EXE");
         int a = Cd::lineOf(c.autorunIni(), "Executable=");
         return std::vector<std::string>{
             Cd::at(INI, l) + "[Registry Settings] Executable \"GAME.EXE\" is not installed by "
                              "Typical, Full, Minimal (no f=GAME.EXE in the file list): the "
                              "launcher's Play starts a program that is not there",
             Cd::at(AUT, a) +
                 "[Registry] Executable \"QVDEMO.EXE\" differs from [Registry "
                 "Settings] Executable \"GAME.EXE\" of install.dat/INSTALL.INI "
                 "(line " +
                 std::to_string(l) + "): the launcher never offers Play"};
     }},
    {"EndProgramMissing",
     [](Cd& c) {
         // The name is tried as written and then without .EXE, as native programs lie on the CD,
         // so the message names both. The %destdir% after it is a valid macro and adds no problem.
         int l = Cd::replace(c.ini(), "ConfigExe=", "ConfigExe=SETUP\\SETCFG.EXE %destdir%");
         return std::vector<std::string>{Cd::at(INI, l) +
                                         "[End] ConfigExe: \"SETUP\\SETCFG.EXE\" (nor "
                                         "\"SETUP\\SETCFG\") is not on the CD"};
     }},
    {"EndProgramNotExecutable",
     [](Cd& c) {
         // Leaves the owner reading and writing but takes away all execute bits. The file is the
         // copy on this CD, so the demo's own keeps its permissions.
         fs::permissions(c.cd / "SETUP/NEWS", fs::perms::owner_read | fs::perms::owner_write);
         int l = Cd::lineOf(c.ini(), "Run2=");
         return std::vector<std::string>{
             Cd::at(INI, l) + "[End] Run2: \"SETUP\\NEWS.EXE\" is there as \"SETUP\\NEWS\", "
                              "which cannot be run (not an executable program; a native program "
                              "on the CD needs its execute bit)"};
     }},
    {"MisspeltMacro",
     [](Cd& c) {
         // %insttype% on the same line is a real macro and must not be reported, so just the first
         // one is expected.
         int l =
             Cd::replace(c.ini(), "ConfigExe=", "ConfigExe=SETUP\\CONFIG.EXE %dstdir% %insttype%");
         return std::vector<std::string>{
             Cd::at(INI, l) + "[End] ConfigExe: \"%dstdir%\" is not a macro and is passed as it "
                              "stands; did you mean \"%destdir%\"?"};
     }},

    // ---- the launcher
    {"LauncherArchiveMissing",
     [](Cd& c) {
         // The launcher's counterpart of InstallArchiveMissing; the checks that compare the two
         // INI files add nothing when one is absent.
         c.packAutorun = false;
         return std::vector<std::string>{
             "AUTORUN.DAT: not on the CD: the launcher says \"Error loading database.\""};
     }},
    {"LauncherBackgroundMissing",
     [](Cd& c) {
         int l = Cd::replace(c.autorunIni(), "Background=", "Background=BACK.BMP");
         return std::vector<std::string>{Cd::at(AUT, l) + "[General] Background names "
                                                          "\"BACK.BMP\", which AUTORUN.DAT does "
                                                          "not hold"};
     }},
    {"LauncherBackgroundWithAShortColourTable",
     [](Cd& c) {
         // The small picture breaks two rules: it does not fill the dialog, and its table is
         // shorter than the launcher reads. Both are tied to the line that names it.
         spit(c.autorun / "BACKGRND.BMP", shortTableBmp());
         int l = Cd::lineOf(c.autorunIni(), "Background=");
         return std::vector<std::string>{
             Cd::at(AUT, l) + "[General] Background \"BACKGRND.BMP\" is 16x16: the dialog is "
                              "510x380 and draws it unscaled from its top left, so it leaves a "
                              "grey rim",
             Cd::at(AUT, l) + "[General] Background \"BACKGRND.BMP\": its colour table has 16 "
                              "entries; the launcher reads 256 for 8 bits per pixel and takes "
                              "the pixels from the wrong bytes (store all 256 entries)"};
     }},
    {"LauncherIconStoredAsPng",
     [](Cd& c) {
         // Replaces the demo's icon under the same name, so the line in AUTORUN.INI needs no
         // change and is only looked up.
         spit(c.autorun / "AUTORUN.ICO", pngIcon());
         int l = Cd::lineOf(c.autorunIni(), "Icon=");
         return std::vector<std::string>{
             Cd::at(AUT, l) + "[General] Icon \"AUTORUN.ICO\" cannot be read: image 1 of 1 is "
                              "stored as PNG, which the launcher does not read (store every "
                              "image as a bitmap)"};
     }},
    {"LauncherSoundThatDoesNotDecode",
     [](Cd& c) {
         // Starts like a WAV file, but no sound format follows the first four letters.
         spit(c.autorun / "CHIME.WAV", "RIFF and then no sound at all");
         int l = Cd::lineOf(c.autorunIni(), "Sound=");
         return std::vector<std::string>{
             Cd::at(AUT, l) + "[General] Sound \"CHIME.WAV\" cannot be read: the player's sound "
                              "decoder does not read it (a WAV file of PCM, float, ADPCM, A-law "
                              "or mu-law samples is read)"};
     }},
    {"LauncherInstallerMissing",
     [](Cd& c) {
         // Removes the symbolic link from the CD; the installer in the build folder that it leads
         // to is not touched.
         fs::remove(c.cd / "INSTALL");
         int l = Cd::lineOf(c.autorunIni(), "Run=");
         return std::vector<std::string>{Cd::at(AUT, l) +
                                         "[Install] Run: \"INSTALL.EXE\" (nor \"INSTALL\") is "
                                         "neither on the CD nor in PATH: Install shows "
                                         "ErrCreateProcess"};
     }},
    {"LauncherReadmeMissing",
     [](Cd& c) {
         int l = Cd::replace(c.autorunIni(), "TextFile=", "TextFile=LIESMICH.TXT");
         return std::vector<std::string>{Cd::at(AUT, l) + "[ViewReadme] TextFile \"LIESMICH.TXT\" "
                                                          "is not on the CD"};
     }},
    {"LauncherDefaultViewer",
     [](Cd& c) {
         // With the key gone the launcher falls back on notepad.exe, which is then missing in
         // turn. The key has no line any more, so the section's header is named.
         Cd::replace(c.autorunIni(), "Viewer=", "", true);
         int h = Cd::lineOf(c.autorunIni(), "[ViewReadme]");
         return std::vector<std::string>{
             Cd::at(AUT, h) + "[ViewReadme] Viewer: \"notepad.exe\" (nor \"notepad\") is neither "
                              "on the CD nor in PATH: Readme shows ErrCreateProcess"};
     }},
    {"LauncherTitleDiffers",
     [](Cd& c) {
         // The Title right under [Registry] (the demo keeps it there).
         int r = Cd::lineOf(c.autorunIni(), "[Registry]") + 1;
         // Changed by number because the line is known by its place under the header. The script's
         // Title under [Registry Settings] must likewise stand right below its header, since the
         // next number is found the same way.
         Cd::setLine(c.autorunIni(), r, "Title=Quorvale Demo 2");
         int i = Cd::lineOf(c.ini(), "[Registry Settings]") + 1;
         return std::vector<std::string>{
             Cd::at(AUT, r) +
             "[Registry] Title \"Quorvale Demo 2\" differs from [Registry "
             "Settings] Title \"Quorvale Demo\" of install.dat/INSTALL.INI "
             "(line " +
             std::to_string(i) + "): Uninstall never finds the uninstall entry"};
     }},
    {"LauncherEregNotInstalled",
     [](Cd& c) {
         // Adds a key that the demo does not use; the new line's number comes back from the
         // insertion.
         int l = Cd::insertAfter(c.autorunIni(), "[Play]", "Ereg=REG\\EREG.EXE");
         return std::vector<std::string>{
             Cd::at(AUT, l) + "[Play] Ereg \"REG\\EREG.EXE\" is not installed by Typical, Full, "
                              "Minimal (no f=REG\\EREG.EXE in the file list): Play shows "
                              "ErrCreateProcess first"};
     }},
    {"LauncherStrings",
     [](Cd& c) {
         // The removal comes first and the three numbers are taken after it, so they fit the final
         // file. The two replacements keep the number of lines.
         Cd::replace(c.autorunIni(), "DXCaption=", "", true);
         int h = Cd::lineOf(c.autorunIni(), "[Strings]");
         int n = Cd::replace(c.autorunIni(), "ErrRegPath=", "ErrRegPath=Not installed.\\nSorry.");
         // Both %s are allowed in this text, so the %d is the part that is refused.
         int f =
             Cd::replace(c.autorunIni(), "ErrCreateProcess=", "ErrCreateProcess=%s%s failed (%d)");
         return std::vector<std::string>{
             Cd::at(AUT, h) + "[Strings] has no DXCaption: the launcher shows \"*STRING ERROR!*\" "
                              "in its place",
             Cd::at(AUT, n) + "[Strings] ErrRegPath holds \\n, which the launcher shows as it "
                              "stands (its boxes break lines themselves)",
             Cd::at(AUT, f) + "[Strings] ErrCreateProcess \"%s%s failed (%d)\" holds a % sequence "
                              "other than %s (the program's file name, then its extension) and "
                              "%%: it is shown as it stands"};
     }},
    {"LauncherMisspeltKey",
     [](Cd& c) {
         // As with the installer's MisspeltKey, the wrong name and the setting that is now missing
         // are two problems at two lines.
         int l = Cd::replace(c.autorunIni(), "Background=", "Backgrund=BACKGRND.BMP");
         int h = Cd::lineOf(c.autorunIni(), "[General]");
         return std::vector<std::string>{
             Cd::at(AUT, l) + "unknown key \"Backgrund\" in [General]; did you mean "
                              "\"Background\"?",
             Cd::at(AUT, h) + "[General] Background is not set: the dialog has no background "
                              "picture"};
     }},
};

// Makes one test for each row and names it after the fault, so a single fault can be run with a
// filter such as Faults/QvlintBroken.SemicolonInsideAText.
INSTANTIATE_TEST_SUITE_P(Faults, QvlintBroken, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<Fault>& i) { return i.param.name; });

// ---- the command line -------------------------------------------------------------

TEST(QvlintCommandLine, HelpVersionUsageAndFailures) {
    // Pins the exit codes apart: 0 for help and version, 2 for a wrong command line, 1 for a
    // folder that cannot be checked or has problems.
    fs::path dir = scratch("cli");
    Outcome help = run("'" + qvlint() + "' --help", dir);
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("usage: qvlint", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    Outcome version = run("'" + qvlint() + "' --version", dir);
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, std::string("qvlint (Quorvale CD kit) ") + QV_VERSION + "\n");
    // No folder, an unknown option, and two folders where one is taken. Messages about usage go to
    // stderr and leave stdout empty.
    for (const char* args : {"", "--frobnicate", "a b"}) {
        Outcome bad = run("'" + qvlint() + "' " + args, dir);
        EXPECT_EQ(bad.code, 2) << args;
        EXPECT_EQ(bad.out, "") << args;
        EXPECT_EQ(bad.err.rfind("qvlint: ", 0), 0u) << args << bad.err;
        EXPECT_NE(bad.err.find("usage: qvlint"), std::string::npos) << args << bad.err;
    }
    // The command line is well formed here, so the code is 1 and no usage text follows the
    // message.
    Outcome none = run("'" + qvlint() + "' '" + (dir / "nowhere").string() + "'", dir);
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "qvlint: " + (dir / "nowhere").string() + ": not a folder\n");
    // An empty folder: both archives are missing, and nothing else is said.
    fs::create_directories(dir / "empty");
    Outcome empty = run("'" + qvlint() + "' '" + (dir / "empty").string() + "'", dir);
    EXPECT_EQ(empty.code, 1);
    // The whole output is compared, so the order counts here, unlike in the broken CDs. As -q is
    // not given, a last line with the folder and the number of problems follows.
    EXPECT_EQ(empty.out,
              "install.dat: not on the CD: setup says \"Error initializing database.\" and stops\n"
              "AUTORUN.DAT: not on the CD: the launcher says \"Error loading database.\"\n" +
                  (dir / "empty").string() + ": 2 problems found\n");
    fs::remove_all(dir);
}

} // namespace
