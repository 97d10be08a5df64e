// qvcd and the integrity and file-list commands of qvdat, as a publisher
// meets them:
// - the demo CD made by qvcd from its sources (scripts/run-demo.sh) passes
//   sha256sum -c on its SHA256SUMS, qvdat verify on its archives, and
//   installs with setup /S exactly the files each file list names;
// - OUT.iso holds the CD (xorriso -find), skipped without xorriso, and the
//   same source makes the same bytes again;
// - source folders with names that are not DOS names or leave the CD are
//   refused, nothing written;
// - qvdat verify finds a flipped byte in a member and a changed file in a
//   folder; qvdat lst lists a folder with its s= line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

fs::path source() {
    return std::getenv("QV_SOURCE_DIR");
}
fs::path build() {
    return std::getenv("QV_BUILD_DIR");
}
std::string tool(const std::string& name) {
    return "'" + (build() / "tools" / name / name).string() + "'";
}

void spit(const fs::path& p, const std::string& data) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << data;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

struct Outcome {
    int code = -1;
    std::string out, err;
};

class Qvcd : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("qvcd_test_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    Outcome run(const std::string& cmd) {
        std::string line = "cd '" + dir.string() + "' && (" + cmd + ") >'" +
                           (dir / "out.txt").string() + "' 2>'" + (dir / "err.txt").string() + "'";
        int status = std::system(line.c_str());
        Outcome o;
        o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        o.out = qvtest::readWhole(dir / "out.txt");
        o.err = qvtest::readWhole(dir / "err.txt");
        fs::remove(dir / "out.txt");
        fs::remove(dir / "err.txt");
        return o;
    }

    // The demo's source folder and the CD qvcd makes of it.
    bool demo(fs::path* src, fs::path* cd) {
        *src = dir / "source";
        *cd = dir / "cd";
        Outcome o =
            run("QV_DEMO_SOURCE='" + src->string() + "' QV_DEMO_CD='" + cd->string() + "' '" +
                (source() / "scripts/run-demo.sh").string() + "' '" + build().string() + "' cd");
        EXPECT_EQ(o.code, 0) << o.out << o.err;
        return o.code == 0;
    }
};

// ---- the demo CD ------------------------------------------------------------------

TEST_F(Qvcd, DemoCdChecksOutAndInstallsWhatItsListsName) {
    if (!fs::exists(build() / "demo/game/QVDEMO.DAT") || !fs::exists(build() / "demo/art"))
        GTEST_SKIP() << "the demo game or pictures are not built";
    fs::path src, cd;
    ASSERT_TRUE(demo(&src, &cd));
    for (const char* f : {"INSTALL", "AUTORUN", "autorun.sh", "install.dat", "AUTORUN.DAT",
                          "SHA256SUMS", "QVDEMO.EXE", "DATA/MUSIC/THEME.WAV"})
        EXPECT_TRUE(fs::exists(cd / f)) << f;

    // Every plain file is listed and checks out; every member has its line.
    Outcome sums = run("cd '" + cd.string() + "' && sha256sum -c --strict SHA256SUMS");
    EXPECT_EQ(sums.code, 0) << sums.out << sums.err;
    std::string list = qvtest::readWhole(cd / "SHA256SUMS");
    for (const char* f : {"  INSTALL\n", "  install.dat\n", "  DATA/LEVELS/LEVEL1.MAP\n",
                          "  install.dat:INSTALL.INI\n", "  install.dat:QVUNINST.EXE\n",
                          "  AUTORUN.DAT:AUTORUN.INI\n", "  QVDEMO.DAT:COLOR.PAL\n"})
        EXPECT_NE(list.find(f), std::string::npos) << f;
    EXPECT_EQ(list.find("  SHA256SUMS\n"), std::string::npos);
    for (const char* archive : {"install.dat", "AUTORUN.DAT", "QVDEMO.DAT"}) {
        Outcome v = run(tool("qvdat") + " verify '" + (cd / archive).string() + "' '" +
                        (cd / "SHA256SUMS").string() + "'");
        EXPECT_EQ(v.code, 0) << archive << v.err;
    }
    // The source's file lists were written by hand without s= lines; the
    // CD's have theirs, and setup /S installs exactly what each names.
    for (const char* type : {"Full", "Minimal"}) {
        std::string name = std::string(type) == "Full" ? "FULLWIN.LST" : "MINWIN.LST";
        Outcome lst = run(tool("qvdat") + " cat '" + (cd / "install.dat").string() + "' " + name);
        ASSERT_EQ(lst.code, 0) << lst.err;
        std::set<std::string> listed;
        uintmax_t total = 0;
        std::string stated;
        for (std::string l : lines(lst.out)) {
            if (l.rfind("s=", 0) == 0) stated = l.substr(2);
            if (l.rfind("f=", 0) != 0) continue;
            l = l.substr(2);
            std::replace(l.begin(), l.end(), '\\', '/');
            listed.insert(l);
            total += fs::file_size(cd / l);
        }
        EXPECT_EQ(lst.out.rfind("s=", 0), 0u) << name;
        EXPECT_EQ(stated, std::to_string(total)) << name;
        fs::path root = dir / (std::string("root_") + type);
        Outcome s = run("cd '" + cd.string() + "' && QV_ROOT='" + root.string() +
                        "' QV_VIDEO=headless ./INSTALL /S /ACCEPTLICENSE /TYPE=" + type);
        ASSERT_EQ(s.code, 0) << s.out << s.err;
        std::set<std::string> installed;
        fs::path game = root / "drive_c/QUORVALE";
        for (const auto& e : fs::recursive_directory_iterator(game))
            if (e.is_regular_file() && e.path().filename() != "uninst.log")
                installed.insert(e.path().lexically_relative(game).generic_string());
        EXPECT_EQ(installed, listed) << type;
        for (const std::string& f : listed)
            EXPECT_EQ(qvtest::readWhole(game / f), qvtest::readWhole(cd / f)) << f;
    }

    // The same sources as an ISO image.
    if (std::system("command -v xorriso >/dev/null 2>&1") != 0) {
        std::printf(
            "xorriso is not installed (Debian package xorriso): the ISO image is not checked\n");
        return;
    }
    Outcome iso = run(tool("qvcd") + " build -q --volume-id QVDEMO '" + src.string() + "' '" +
                      (dir / "demo.iso").string() + "'");
    ASSERT_EQ(iso.code, 0) << iso.out << iso.err;
    EXPECT_EQ(iso.out + iso.err, ""); // xorriso's banner too stays quiet
    // One source, one image: a copy of the source made later (its files of
    // another time) and SOURCE_DATE_EPOCH at its default give the same bytes.
    fs::copy(src, dir / "again", fs::copy_options::recursive);
    Outcome again = run("sleep 1 && " + tool("qvcd") + " build -q --volume-id QVDEMO '" +
                        (dir / "again").string() + "' '" + (dir / "again.iso").string() + "'");
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_TRUE(qvtest::readWhole(dir / "again.iso") == qvtest::readWhole(dir / "demo.iso"));
    Outcome bad = run("SOURCE_DATE_EPOCH=yesterday " + tool("qvcd") + " build -q '" + src.string() +
                      "' '" + (dir / "bad.iso").string() + "'");
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("qvcd: SOURCE_DATE_EPOCH is not a number"), std::string::npos)
        << bad.err;
    EXPECT_FALSE(fs::exists(dir / "bad.iso"));
    Outcome found = run("xorriso -indev '" + (dir / "demo.iso").string() + "' -find / -type f");
    ASSERT_EQ(found.code, 0) << found.err;
    for (const char* f : {"'/INSTALL'", "'/install.dat'", "'/autorun.sh'", "'/SHA256SUMS'",
                          "'/DATA/LEVELS/LEVEL1.MAP'", "'/QVDEMO.EXE'"})
        EXPECT_NE(found.out.find(f), std::string::npos) << f << found.out;
    EXPECT_EQ(found.out.find(".qvcd-"), std::string::npos) << found.out;
    // Rock Ridge keeps the names as they are (autorun.sh above, in lower
    // case); Joliet adds a supplementary volume descriptor (type 2, escape
    // "%/@", "%/C" or "%/E") after the primary one at sector 16.
    std::string image = qvtest::readWhole(dir / "demo.iso");
    bool joliet = false;
    for (size_t sector = 17; sector < 32 && (sector + 1) * 2048 <= image.size(); sector++) {
        const char* d = image.data() + sector * 2048;
        if (d[0] == 2 && std::string(d + 1, 5) == "CD001" && std::string(d + 88, 2) == "%/")
            joliet = true;
        if (d[0] == char(255)) break;
    }
    EXPECT_TRUE(joliet);
    Outcome pvd = run("xorriso -indev '" + (dir / "demo.iso").string() + "' -pvd_info");
    EXPECT_NE(pvd.out.find("Volume Id    : QVDEMO"), std::string::npos) << pvd.out;
}

// ---- the publisher's walk -------------------------------------------------------------

// A new CD from qvcd new, its art from PNGs only (no palette): qvcd build makes
// it clean (a re-skinned Uninstall button included), setup /S installs it;
// then each mistake players met is planted in turn in a copy and qvlint
// catches it before it ships (a warning where a CD may mean it, and LINT.TXT
// silences one on purpose).
TEST_F(Qvcd, PublishersWalkFromQvcdNewToACleanCd) {
    if (!fs::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"))
        GTEST_SKIP() << "DejaVu is not installed (fonts-dejavu-core)";
    // The launcher's readme viewer, where this machine has none.
    spit(dir / "bin/xdg-open", "#!/bin/sh\nexit 0\n");
    fs::permissions(dir / "bin/xdg-open", fs::perms::owner_all);
    const std::string path = "PATH=\"$PATH:" + (dir / "bin").string() + "\" ";
    fs::path src = dir / "mygame", cd = dir / "cd";
    Outcome made = run(tool("qvcd") + " new mygame");
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_FALSE(fs::exists(src / "palette"));
    EXPECT_EQ(run(tool("qvcd") + " new mygame").code, 1); // never over a folder in use
    // The Uninstall button re-skinned under the name the launcher reads.
    fs::create_directories(dir / "btn");
    ASSERT_EQ(run("'" + (build() / "tools/qvbmp/qvbmp").string() + "' buttons btn").code, 0);
    fs::copy_file(dir / "btn/UNINSTALLU.BMP", src / "autorun/UNINSTALLU.BMP");
    Outcome built = run(path + tool("qvcd") + " build mygame cd");
    ASSERT_EQ(built.code, 0) << built.out << built.err;
    EXPECT_EQ(built.err, "");
    EXPECT_NE(built.out.find("COLOR.PAL: from the 3 picture(s)"), std::string::npos) << built.out;
    // The designer's picture of where the panels sit over the background.
    Outcome guides =
        run("QV_ROOT='" + (dir / "groot").string() + "' QV_VIDEO=headless '" +
            (build() / "tools/qvscreen/qvscreen").string() + "' --guides cd guides.png");
    EXPECT_EQ(guides.code, 0) << guides.err;
    EXPECT_EQ(qvtest::readWhole(dir / "guides.png").substr(1, 3), "PNG");
    Outcome listed = run(tool("qvdat") + " list cd/AUTORUN.DAT");
    EXPECT_NE(listed.out.find("UNINSTALLU.BMP"), std::string::npos) << listed.out;
    Outcome installed =
        run("cd cd && QV_ROOT='" + (dir / "root").string() + "' QV_VIDEO=headless ./INSTALL /S");
    ASSERT_EQ(installed.code, 0) << installed.out << installed.err;
    for (const char* f : {"GAME.EXE", "README.TXT", "DATA/README.TXT", "uninst.log"})
        EXPECT_TRUE(fs::exists(dir / "root/drive_c/MYGAME" / f)) << f;

    // The planted mistakes: each breaks a copy of the sources' archives (packed
    // again by qvdat) or of the CD, and qvlint with the sources' LINT.TXT says so.
    struct Mistake {
        const char* name;
        const char* file;    // in the copy of the sources: install/... or autorun/...
        const char* prefix;  // the line replaced
        const char* line;    // by this
        const char* finding; // a piece of what qvlint says
        int status;
    } mistakes[] = {
        {"UTF-8 in a type's FullName", "install/INSTALL.INI",
         "FullName=", "FullName=Compl\xC3\xA8te (%.1f MB)", "[Full] FullName is UTF-8 text", 1},
        {"a background of another size", "install/INSTALL.INI", "Background=",
         "Background=PROGEMPT.PCX", "is 400x20: a background fills the 640x480 screen", 1},
        {"a cursor of a whole screen", "install/INSTALL.INI", "Font=100",
         "Font=100\nMouse=BACKGRND.PCX", "a cursor larger than 64x64", 1},
        {"a ';' inside a text", "install/INSTALL.INI", "Message=", "Message=Done; enjoy it.",
         "\"Message\" is cut at its \";\"", 1},
        {"a shortcut to a file no type installs", "install/INSTALL.INI", "ReadmeFile=",
         "ReadmeFile=MANUAL.TXT", "[Shortcuts] ReadmeFile \"MANUAL.TXT\" is not installed", 1},
        {"a launcher background of another size", "autorun/AUTORUN.INI",
         "Background=", "Background=UNINSTALLU.BMP", "is 128x32: the dialog is 510x380", 1},
        {"a button picture of another size", "autorun/AUTORUN.INI", "Title=", "Title=My Game",
         "UNINSTALLD.BMP: is 510x380: a button picture is 128x32", 1},
        {"a stale integrity list", "", "", "", "README.TXT has another digest on the CD", 1},
        {"DriveListEntry that does not fit", "install/INSTALL.INI", "DriveListEntry=",
         "DriveListEntry=%s: %u MB", "setup shows each drive as \"C: 812 MB\"", 1},
    };
    for (const Mistake& m : mistakes) {
        fs::path copy = dir / "copy", cdCopy = dir / "cdcopy";
        fs::remove_all(copy);
        fs::remove_all(cdCopy);
        fs::copy(src, copy, fs::copy_options::recursive);
        fs::copy(cd, cdCopy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        if (*m.file) {
            std::string text = qvtest::readWhole(copy / m.file), out;
            bool done = false;
            for (const std::string& l : lines(text))
                if (!done && l.rfind(m.prefix, 0) == 0)
                    out += std::string(m.line) + "\n", done = true;
                else
                    out += l + "\n";
            ASSERT_TRUE(done) << m.name;
            spit(copy / m.file, out);
        } else {
            spit(cdCopy / "README.TXT", "changed after the build\n");
        }
        if (std::string(m.name) == "a button picture of another size")
            fs::copy_file(copy / "autorun/BACKGRND.BMP", copy / "autorun/UNINSTALLD.BMP");
        // The archives again, from the changed sources (the built CD's
        // install.dat members for what qvcd made: pictures, fonts, table).
        if (std::string(m.file).rfind("install/", 0) == 0) {
            ASSERT_EQ(run(tool("qvdat") + " extract cdcopy/install.dat stage").code, 0);
            fs::copy_file(copy / m.file, dir / "stage/INSTALL.INI",
                          fs::copy_options::overwrite_existing);
            fs::remove(cdCopy / "install.dat");
            ASSERT_EQ(run(tool("qvdat") + " create cdcopy/install.dat stage").code, 0) << m.name;
            fs::remove_all(dir / "stage");
        } else if (std::string(m.file).rfind("autorun/", 0) == 0) {
            fs::remove(cdCopy / "AUTORUN.DAT");
            ASSERT_EQ(
                run(tool("qvdat") + " create --long-names cdcopy/AUTORUN.DAT copy/autorun").code, 0)
                << m.name;
        }
        // A list made again, so that only the mistake is found.
        if (*m.file) {
            ASSERT_EQ(run("cd cdcopy && rm SHA256SUMS && find -L . -type f | sed 's|^\\./||' | "
                          "sort | xargs sha256sum > ../sums && mv ../sums SHA256SUMS")
                          .code,
                      0);
        }
        Outcome lint = run(path + "'" + (build() / "tools/qvlint/qvlint").string() +
                           "' -q --silence copy/LINT.TXT cdcopy");
        EXPECT_EQ(lint.code, m.status) << m.name << "\n" << lint.out;
        EXPECT_NE(lint.out.find(m.finding), std::string::npos) << m.name << "\n" << lint.out;
    }

    // A shortcut only some types make is a warning (tests/qvlint shows it);
    // LINT.TXT silences it with its reason, and a silence that matches
    // nothing is shown.
    std::string ini = qvtest::readWhole(src / "install/INSTALL.INI");
    std::string two = ini;
    two.replace(two.find("InstallTypes=Full"), 17, "InstallTypes=Full, Small");
    two += "\n[Small]\nList=SMALL%os%.LST\nFullName=Small (%.1f MB)\n";
    spit(src / "install/INSTALL.INI", two);
    spit(src / "install/SMALLWIN.LST", "f=GAME.EXE\n");
    spit(src / "LINT.TXT", "install.dat/INSTALL.INI \"ReadmeFile\" Small has no readme on purpose\n"
                           "AUTORUN.DAT/AUTORUN.INI \"gone\" an old silence\n");
    Outcome silenced = run(path + tool("qvcd") + " build mygame cd");
    EXPECT_EQ(silenced.code, 0) << silenced.err;
    EXPECT_EQ(silenced.err.find("ReadmeFile"), std::string::npos) << silenced.err;
    EXPECT_NE(silenced.err.find("LINT.TXT:2: warning: the silence of \"gone\""), std::string::npos)
        << silenced.err;
    EXPECT_NE(silenced.err.find("no problems and 1 warning found, 1 silenced"), std::string::npos)
        << silenced.err;
}

// ---- source folders that are refused ----------------------------------------------

TEST_F(Qvcd, UnsafeOrNonDosNamesAreRefusedAndNothingIsWritten) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files; // path, content
        std::string message;                                    // part of stderr
    } cases[] = {
        {"long name on the CD", {{"cd/Read Me First.txt", "x"}}, "not an 8.3 DOS name"},
        {"list leaving the CD",
         {{"install/FULLWIN.LST", "f=..\\..\\etc\\passwd\n"}},
         "would leave the folder"},
        {"list from the root",
         {{"install/FULLWIN.LST", "f=\\WINDOWS\\WIN.INI\n"}},
         "a path from the root"},
        {"list with a drive", {{"install/FULLWIN.LST", "f=C:\\AUTOEXEC.BAT\n"}}, "a drive letter"},
        {"list naming a missing file",
         {{"install/FULLWIN.LST", "f=NOPE.EXE\n"}},
         "FULLWIN.LST:1: NOPE.EXE is not on the CD"},
        {"names differing in case",
         {{"cd/GAME.EXE", "a"}, {"cd/game.exe", "b"}},
         "only in letter case"},
        {"the kit's own name", {{"cd/INSTALL", "x"}}, "qvcd makes INSTALL itself"},
        {"a generated member", {{"install/QVUNINST.EXE", "x"}}, "qvcd makes QVUNINST.EXE"},
        {"fonts list leaving its folder",
         {{"fonts/FONTS.TXT", "FONT0.AAF ../../x.ttf 13\n"}},
         "FONTS.TXT:1: ../../x.ttf: name a font file of the fonts folder"},
    };
    for (const Case& c : cases) {
        fs::path src = dir / "src", out = dir / "out";
        fs::remove_all(src);
        spit(src / "install/INSTALL.INI",
             "[Install]\nInstallTypes=Full\n[Full]\nList=FULLWIN.LST\n");
        spit(src / "cd/GAME.EXE", "game");
        for (const auto& [path, content] : c.files) {
            fs::remove(src / path);
            spit(src / path, content);
        }
        Outcome o = run(tool("qvcd") + " build -q src out");
        EXPECT_EQ(o.code, 1) << c.what;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << c.what << ": " << o.err;
        EXPECT_EQ(o.err.rfind("qvcd: ", 0), 0u) << c.what << ": " << o.err;
        EXPECT_FALSE(fs::exists(out)) << c.what;
        for (const auto& e : fs::directory_iterator(dir))
            EXPECT_EQ(e.path().filename().string().rfind(".qvcd-", 0), std::string::npos)
                << c.what << ": work folder left behind";
    }
    // A link that leads out of the source folder.
    fs::remove_all(dir / "src");
    spit(dir / "src/install/INSTALL.INI", "[Install]\n");
    spit(dir / "secret.txt", "not for the CD");
    fs::create_directories(dir / "src/cd");
    fs::create_symlink(dir / "secret.txt", dir / "src/cd/SECRET.TXT");
    Outcome link = run(tool("qvcd") + " build -q src out");
    EXPECT_EQ(link.code, 1);
    EXPECT_NE(link.err.find("a link that leads out of"), std::string::npos) << link.err;
    // An output folder that is not a CD is left alone.
    fs::remove(dir / "src/cd/SECRET.TXT");
    spit(dir / "mine/NOTES.TXT", "keep me");
    Outcome mine = run(tool("qvcd") + " build -q src mine");
    EXPECT_EQ(mine.code, 1);
    EXPECT_NE(mine.err.find("is not a CD made by qvcd"), std::string::npos) << mine.err;
    EXPECT_EQ(qvtest::readWhole(dir / "mine/NOTES.TXT"), "keep me");
}

TEST_F(Qvcd, IsoWithoutXorrisoNamesTheMissingProgram) {
    spit(dir / "src/install/INSTALL.INI", "[Install]\n");
    Outcome o = run("PATH=/nonexistent " + tool("qvcd") + " build src out.iso");
    EXPECT_EQ(o.code, 1);
    EXPECT_NE(o.err.find("qvcd: xorriso is not installed (Debian package xorriso)"),
              std::string::npos)
        << o.err;
    EXPECT_FALSE(fs::exists(dir / "out.iso"));
}

// ---- qvdat verify and lst ---------------------------------------------------------

TEST_F(Qvcd, VerifyFindsAFlippedByteAndAChangedFile) {
    std::string level(5000, 'L');
    spit(dir / "game/README.TXT", "Read me first.\n");
    spit(dir / "game/DATA/LEVEL1.MAP", level);
    ASSERT_EQ(run(tool("qvdat") + " create -m store GAME.DAT game").code, 0);
    // The SHA-256 list as qvcd writes it, made here with sha256sum.
    Outcome sums = run("cd game && sha256sum README.TXT DATA/LEVEL1.MAP");
    ASSERT_EQ(sums.code, 0);
    std::string list = "# made by the test\n";
    for (std::string l : lines(sums.out)) {
        std::string hex = l.substr(0, 64), name = l.substr(66);
        std::replace(name.begin(), name.end(), '/', '\\');
        for (char& ch : name) ch = char(std::toupper((unsigned char)ch));
        list += "#= " + hex + "  GAME.DAT:" + name + "\n";
    }
    spit(dir / "SHA256SUMS", list);
    std::string verify = tool("qvdat") + " verify GAME.DAT ";

    Outcome ok = run(verify + "game");
    EXPECT_EQ(ok.code, 0) << ok.err;
    EXPECT_EQ(ok.out, "2 member(s) ok\n");
    EXPECT_EQ(run(verify + "SHA256SUMS").code, 0);

    // A changed file in the folder, then a file the archive lacks.
    spit(dir / "game/DATA/LEVEL1.MAP", level.substr(0, 1234) + "X" + level.substr(1235));
    Outcome changed = run(verify + "game");
    EXPECT_EQ(changed.code, 1);
    EXPECT_NE(changed.err.find("qvdat: DATA\\LEVEL1.MAP: differs from "), std::string::npos)
        << changed.err;
    EXPECT_NE(changed.err.find("from byte 1234 on"), std::string::npos) << changed.err;
    spit(dir / "game/DATA/LEVEL1.MAP", level);
    spit(dir / "game/EXTRA.TXT", "new");
    Outcome extra = run(verify + "game");
    EXPECT_EQ(extra.code, 1);
    EXPECT_NE(extra.err.find("EXTRA.TXT: not in the archive"), std::string::npos) << extra.err;
    fs::remove(dir / "game/EXTRA.TXT");

    // One byte of the stored member flipped inside the archive.
    std::string archive = qvtest::readWhole(dir / "GAME.DAT");
    size_t at = archive.find(level);
    ASSERT_NE(at, std::string::npos);
    archive[at + 4321] = 'M';
    spit(dir / "GAME.DAT", archive);
    Outcome flipped = run(verify + "SHA256SUMS");
    EXPECT_EQ(flipped.code, 1);
    EXPECT_NE(flipped.err.find("qvdat: DATA\\LEVEL1.MAP: SHA-256 differs from SHA256SUMS:3"),
              std::string::npos)
        << flipped.err;
    EXPECT_EQ(flipped.err.find("README.TXT"), std::string::npos) << flipped.err;
    Outcome against_folder = run(verify + "game");
    EXPECT_EQ(against_folder.code, 1);
    EXPECT_NE(against_folder.err.find("from byte 4321 on"), std::string::npos)
        << against_folder.err;

    // A list that names no member of the archive, and a malformed one.
    spit(dir / "OTHER.SUM", "#= " + std::string(64, 'a') + "  OTHER.DAT:X\n");
    Outcome none = run(verify + "OTHER.SUM");
    EXPECT_EQ(none.code, 1);
    EXPECT_NE(none.err.find("lists no member of GAME.DAT"), std::string::npos) << none.err;
    spit(dir / "BAD.SUM", "#= 12ab  GAME.DAT:README.TXT\n");
    Outcome bad = run(verify + "BAD.SUM");
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("BAD.SUM:1: "), std::string::npos) << bad.err;
}

TEST_F(Qvcd, LstListsAFolderWithItsSize) {
    spit(dir / "game/GAME.EXE", std::string(100, 'g'));
    spit(dir / "game/DATA/LEVELS/ONE.MAP", std::string(20, '1'));
    fs::create_directories(dir / "game/SAVES");
    Outcome o = run(tool("qvdat") + " lst game");
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out,
              "s=120\nd=DATA\nd=DATA\\LEVELS\nd=SAVES\nf=DATA\\LEVELS\\ONE.MAP\nf=GAME.EXE\n");
    EXPECT_EQ(run(tool("qvdat") + " lst game FULL.LST").code, 0);
    EXPECT_EQ(qvtest::readWhole(dir / "FULL.LST"), o.out);
    spit(dir / "game/Long File Name.txt", "x");
    Outcome refused = run(tool("qvdat") + " lst game OUT.LST");
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("Long File Name.txt: not an 8.3 DOS name"), std::string::npos)
        << refused.err;
    EXPECT_FALSE(fs::exists(dir / "OUT.LST"));
}

} // namespace
