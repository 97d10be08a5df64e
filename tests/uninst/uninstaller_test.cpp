// The uninstaller's removal: what it takes away, what it keeps, and what it
// refuses from a log that does not come from an honest installation.
#include "tests/uninst/fixture.h"

#include <csignal>
#include <sys/resource.h>

#include "lib/host/registry.h"
#include "lib/host/shortcut.h"
#include "tools/qvuninst/uninstaller.h"

namespace {

const char* const kUninstallKey = HOST_REG_UNINSTALL;
const char* const kAppPathsKey = HOST_REG_APP_PATHS;

// With a null name the key is created but gets no value, which is how the tests make a bare
// product key. An ASSERT in a void helper leaves only the helper, so the calling test carries on
// after a failure here.
void setValue(const std::string& key, const char* name, const char* value) {
    HostRegKey* k = nullptr;
    ASSERT_EQ(host_reg_create(HOST_HKEY_LOCAL_MACHINE, key.c_str(), &k, nullptr), HOST_OK);
    if (name) {
        ASSERT_EQ(host_reg_set_string(k, name, value), HOST_OK);
    }
    host_reg_close(k);
}

// Every failure to open counts as absent, not just a missing key. A false result therefore means
// something only while the registry itself can be read.
bool keyExists(const std::string& key) {
    HostRegKey* k = nullptr;
    if (host_reg_open(HOST_HKEY_LOCAL_MACHINE, key.c_str(), &k) != HOST_OK) return false;
    host_reg_close(k);
    return true;
}

// A shortcut file at a DOS path that starts target.
void makeLink(const char* lnk, const char* target) {
    static HostShortcut link;
    // The object is static and shared by all calls, so it is cleared first; otherwise fields set
    // for an earlier link would be written into this one.
    link = HostShortcut{};
    snprintf(link.target, sizeof link.target, "%s", target);
    link.show = HOST_SHOW_NORMAL;
    ASSERT_EQ(host_lnk_write(lnk, &link), HOST_OK) << lnk;
}

// Stands in for the user's answer: a nonzero result lets the removal go ahead, while zero from the
// function below cancels it.
int yes(const char*) {
    return 1;
}
int no(const char*) {
    return 0;
}

// Sets up a product in C:\GAMES\DEMO. Tests prepare and check files through native paths such as
// game, while the log and uninstRun use DOS paths; both spellings must lead to the same folder, or
// the checks would look in the wrong place.
class UninstallerTest : public MachineFixture {
protected:
    fs::path game, programs;
    // The base fixture is set up before the paths are built, because they start from its members.
    // Only the game folder is created here; a test that needs something below programs makes it
    // itself.
    void SetUp() override {
        MachineFixture::SetUp();
        game = c / "GAMES" / "DEMO";
        programs = c / "WINDOWS" / "Start Menu" / "Programs";
        fs::create_directories(game);
    }
    // Wraps the entries in the two markers the reader insists on. Each entry must bring its own
    // line end, or the last one would run into the end marker. The header names the program Demo,
    // which is the title the product keys in these tests carry.
    void writeLog(const std::string& entries) {
        writeFile(game / "uninst.log",
                  "Program: Demo\r\n-- Log Begin --\r\n" + entries + "-- Log End--\r\n");
    }
    int run(UninstReport* report, uninstConfirmFunc confirm = yes) {
        return uninstRun("C:\\GAMES\\DEMO\\uninst.log", confirm, report);
    }
    // Puts one problem on each line, so a test can compare the whole report as a single string or
    // print it when a check fails.
    static std::string problems(const UninstReport& r) {
        std::string s;
        for (auto& p : r.problems) s += p + "\n";
        return s;
    }
};

// Folders are logged before what is put in them, so working from the last entry back empties each
// folder before its own turn: a b.dat goes before DATA, DATA before DEMO, and DEMO before
// C:\GAMES. The same order takes the key Demo\1.0 before Demo and Demo before Quorvale.
TEST_F(UninstallerTest, RemovesEverythingTheLogNamesLastFirst) {
    writeFile(game / "DATA" / "a b.dat", "x");
    writeFile(game / "game.exe", "x");
    fs::create_directories(programs / "Demo");
    makeLink("C:\\WINDOWS\\Start Menu\\Programs\\Demo\\Demo.lnk", "C:\\GAMES\\DEMO\\game.exe");
    setValue("SOFTWARE\\Quorvale\\Demo\\1.0", nullptr, nullptr);
    // Neither this key nor the Uninstall key below is named in the log. They can be tied to the
    // product only by their values: the folder in Path and the log file after -f in
    // UninstallString.
    setValue(std::string(kAppPathsKey) + "\\game.exe", "Path", "C:\\GAMES\\DEMO");
    setValue(std::string(kUninstallKey) + "\\Demo", "UninstallString",
             "C:\\WINDOWS\\qvuninst.exe -fC:\\GAMES\\DEMO\\uninst.log");
    writeFile(c / "WINDOWS" / "qvuninst.exe", "ELF");
    // gone.txt is logged but never created. The run still has to end in UNINST_DONE, so a file
    // that is already missing is no problem.
    writeLog("MadeDir C:\\GAMES\r\nMadeDir C:\\GAMES\\DEMO\r\nMadeDir C:\\GAMES\\DEMO\\DATA\r\n"
             "Copied C:\\GAMES\\DEMO\\DATA\\a b.dat\r\nCopied C:\\GAMES\\DEMO\\game.exe\r\n"
             "Copied C:\\GAMES\\DEMO\\gone.txt\r\n"
             "AddedRegKey \\\\HKEY_LOCAL_MACHINE\\SOFTWARE\r\n"
             "AddedRegKey \\\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvale\r\n"
             "AddedRegKey \\\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvale\\Demo\r\n"
             "AddedRegKey \\\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvale\\Demo\\1.0\r\n"
             "MadeDir C:\\WINDOWS\\Start Menu\\Programs\\Demo\r\n"
             "MadeShortcut C:\\WINDOWS\\Start Menu\\Programs\\Demo\\Demo.lnk\r\n");
    UninstReport r;
    EXPECT_EQ(run(&r), UNINST_DONE) << problems(r);
    EXPECT_EQ(r.program, "Demo");
    EXPECT_FALSE(fs::exists(c / "GAMES"));
    EXPECT_FALSE(fs::exists(programs / "Demo"));
    // Programs was not logged as made, so it stays even though the product's folder in it is
    // removed.
    EXPECT_TRUE(fs::exists(programs));
    EXPECT_FALSE(keyExists("SOFTWARE\\Quorvale"));
    EXPECT_TRUE(keyExists("SOFTWARE")); // logged, but it holds keys that were there before
    EXPECT_FALSE(keyExists(std::string(kAppPathsKey) + "\\game.exe"));
    EXPECT_FALSE(keyExists(std::string(kUninstallKey) + "\\Demo"));
    EXPECT_FALSE(fs::exists(c / "WINDOWS" / "qvuninst.exe")); // no product names it any more
}

// Everything here is either logged but still in use, like SAVE and Demo\1.0, or owned by another
// product and not logged at all. Being named in the log is not enough for a folder or key to go:
// it must also hold nothing else.
TEST_F(UninstallerTest, KeepsWhatTheUserAddedAndWhatOthersUse) {
    writeFile(game / "SAVE" / "slot1.sav", "mine");
    setValue("SOFTWARE\\Quorvale\\Other\\2.0", nullptr, nullptr);
    // One value that the log knows nothing about is enough to keep this key, and with it the
    // parents Demo and Quorvale.
    setValue("SOFTWARE\\Quorvale\\Demo\\1.0", "UserSetting", "x");
    // This entry starts the same qvuninst.exe for another log. As long as it exists the shared
    // program has to stay, which is checked below.
    setValue(std::string(kUninstallKey) + "\\Other", "UninstallString",
             "C:\\WINDOWS\\qvuninst.exe -fC:\\GAMES\\OTHER\\uninst.log");
    setValue(std::string(kAppPathsKey) + "\\other.exe", "Path", "C:\\GAMES\\OTHER");
    writeFile(c / "WINDOWS" / "qvuninst.exe", "ELF");
    writeLog("MadeDir C:\\GAMES\\DEMO\r\nMadeDir C:\\GAMES\\DEMO\\SAVE\r\n"
             "AddedRegKey \\\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvale\r\n"
             "AddedRegKey \\\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvale\\Demo\r\n"
             "AddedRegKey \\\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvale\\Demo\\1.0\r\n");
    UninstReport r;
    EXPECT_EQ(run(&r), UNINST_PROBLEMS);
    // The save folder, the key with the user's value and its parents stay;
    // SOFTWARE\Quorvale is still used by the other product.
    EXPECT_EQ(qvtest::readWhole(game / "SAVE" / "slot1.sav"), "mine");
    EXPECT_TRUE(keyExists("SOFTWARE\\Quorvale\\Demo\\1.0"));
    EXPECT_TRUE(keyExists("SOFTWARE\\Quorvale\\Other\\2.0"));
    EXPECT_TRUE(keyExists(std::string(kUninstallKey) + "\\Other"));
    EXPECT_TRUE(keyExists(std::string(kAppPathsKey) + "\\other.exe"));
    EXPECT_TRUE(fs::exists(c / "WINDOWS" / "qvuninst.exe"));
    // The log is removed although problems were reported: a folder or key kept for its other
    // contents does not hold it back. A removal that fails does, as
    // WhatCannotBeRemovedStaysInTheLogForASecondTry shows.
    EXPECT_FALSE(fs::exists(game / "uninst.log"));
    std::string p = problems(r);
    EXPECT_NE(p.find("C:\\GAMES\\DEMO\\SAVE: the folder is not empty"), std::string::npos) << p;
    EXPECT_NE(p.find("SOFTWARE\\Quorvale\\Demo\\1.0: the key holds other entries"),
              std::string::npos)
        << p;
}

TEST_F(UninstallerTest, RegistrationIsFoundWhenTheLogDoesNotNameIt) {
    // A second installation into the same place logs no keys: the entries are
    // found by what they point at.
    writeFile(game / "game.exe", "x");
    // Lower case and a trailing backslash, where the log was opened as C:\GAMES\DEMO: the folders
    // must be compared without regard to either.
    setValue(std::string(kAppPathsKey) + "\\game.exe", "Path", "c:\\games\\demo\\");
    setValue(std::string(kAppPathsKey) + "\\game.exe", "", "C:\\GAMES\\DEMO\\game.exe");
    // The key is called Demo Game while the log's program is Demo, so a match by name would miss
    // it. The path after -f, again in different case, is what connects them.
    setValue(std::string(kUninstallKey) + "\\Demo Game", "UninstallString",
             "C:\\WINDOWS\\qvuninst.exe -fC:\\Games\\Demo\\UNINST.LOG");
    // The extra value does not protect the entry. A registration key that points at this product
    // goes with all its values, unlike a product key, which stays if it holds anything.
    setValue(std::string(kUninstallKey) + "\\Demo Game", "DisplayName", "Demo Game");
    writeLog("Copied C:\\GAMES\\DEMO\\game.exe\r\n");
    UninstReport r;
    EXPECT_EQ(run(&r), UNINST_DONE) << problems(r);
    EXPECT_FALSE(keyExists(std::string(kAppPathsKey) + "\\game.exe"));
    EXPECT_FALSE(keyExists(std::string(kUninstallKey) + "\\Demo Game"));
    EXPECT_TRUE(keyExists(kUninstallKey)); // existed before: not logged, not removed
}

// Each entry leads out of the product by a different route: plain paths elsewhere, .. steps,
// forward slashes, a similar folder name, a symbolic link, and registry keys the installer does
// not write. The files hold "keep" so that a changed file is noticed as well as a deleted one.
TEST_F(UninstallerTest, RefusesEntriesOutsideTheProduct) {
    writeFile(c / "WINDOWS" / "system.ini", "keep");
    // DEMO2 begins with the product folder's name, so a bare text prefix check against
    // C:\GAMES\DEMO would wrongly take it for a path inside.
    writeFile(c / "GAMES" / "DEMO2" / "f", "keep");
    writeFile(c / "USER" / "doc.txt", "keep");
    writeFile(programs / "Other" / "notes.txt", "keep");
    // C:\GAMES\DEMO\link\doc.txt looks like a path inside the product but ends up at USER/doc.txt.
    // Only a check that follows the link can tell.
    fs::create_directory_symlink(c / "USER", game / "link");
    fs::create_directories(c / "EMPTY");
    setValue("SYSTEM\\CurrentControlSet", nullptr, nullptr);
    setValue("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "Tool", "x.exe");
    writeLog(
        "Copied C:\\WINDOWS\\system.ini\r\n"
        "Copied C:\\GAMES\\DEMO\\..\\..\\WINDOWS\\system.ini\r\n"
        "Copied C:/GAMES/DEMO/../DEMO2/f\r\n"
        "Copied C:\\GAMES\\DEMO2\\f\r\n"
        "Copied C:\\GAMES\\DEMO\\link\\doc.txt\r\n"
        "MadeDir C:\\EMPTY\r\n"
        "MadeDir C:\\\r\n"
        "MadeDir C:\\GAMES\\DEMO\\link\r\n"
        "MadeShortcut C:\\WINDOWS\\Start Menu\\Programs\\Other\\notes.txt\r\n"
        "MadeShortcut C:\\WINDOWS\\system.lnk\r\n"
        "AddedRegKey \\\\HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\r\n"
        "AddedRegKey \\\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\r\n"
        "AddedRegKey \\\\HKEY_CURRENT_USER\\Software\r\n");
    UninstReport r;
    EXPECT_EQ(run(&r), UNINST_PROBLEMS);
    EXPECT_EQ(qvtest::readWhole(c / "WINDOWS" / "system.ini"), "keep");
    EXPECT_EQ(qvtest::readWhole(c / "GAMES" / "DEMO2" / "f"), "keep");
    EXPECT_EQ(qvtest::readWhole(c / "USER" / "doc.txt"), "keep");
    EXPECT_EQ(qvtest::readWhole(programs / "Other" / "notes.txt"), "keep");
    EXPECT_TRUE(fs::exists(c / "EMPTY"));
    EXPECT_TRUE(fs::is_symlink(game / "link"));
    EXPECT_TRUE(keyExists("SYSTEM\\CurrentControlSet"));
    EXPECT_TRUE(keyExists("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"));
    // Twelve entries are refused; the symbolic link named as a folder is not
    // one, so it stays and is reported.
    ASSERT_EQ(r.problems.size(), 13u) << problems(r);
    int refused = 0;
    // Searching backwards from position 0 can match only at the start of the text, so this counts
    // the problems that begin with "Refused ".
    for (auto& p : r.problems) refused += p.rfind("Refused ", 0) == 0;
    EXPECT_EQ(refused, 12) << problems(r);
    EXPECT_NE(problems(r).find("C:\\GAMES\\DEMO\\link: it is not a folder"), std::string::npos);
}

// Two separate reasons to reject a log: its end marker is missing, or it lies where no product is
// installed. Either way no entry is carried out, not even one that was read correctly.
TEST_F(UninstallerTest, DamagedOrMisplacedLogsRemoveNothing) {
    writeFile(game / "game.exe", "x");
    writeFile(game / "uninst.log", "-- Log Begin --\r\nCopied C:\\GAMES\\DEMO\\game.exe\r\n");
    UninstReport r;
    EXPECT_EQ(run(&r), UNINST_BADLOG);
    EXPECT_TRUE(fs::exists(game / "game.exe"));
    EXPECT_TRUE(fs::exists(game / "uninst.log"));

    // This log is complete and names a real file, so its place in the drive's root is the only
    // reason left to reject it.
    writeFile(c / "uninst.log",
              "-- Log Begin --\r\nCopied C:\\GAMES\\DEMO\\game.exe\r\n-- Log End--\r\n");
    EXPECT_EQ(uninstRun("C:\\uninst.log", yes, &r), UNINST_BADLOG);
    // The .. step leads back to the same file in the root; the folder has to be judged after such
    // steps are resolved.
    EXPECT_EQ(uninstRun("C:\\WINDOWS\\..\\uninst.log", yes, &r), UNINST_BADLOG);
    EXPECT_TRUE(fs::exists(game / "game.exe"));
    EXPECT_EQ(uninstRun("C:\\NOWHERE\\uninst.log", yes, &r), UNINST_NOLOG);
    EXPECT_EQ(uninstRun("", yes, &r), UNINST_NOLOG);
}

TEST_F(UninstallerTest, RegistryThatCannotBeReadOrWrittenStopsEverything) {
    // Keys cannot be removed from a damaged or unwritable registry: nothing
    // at all is removed then, so the log still describes the whole product.
    writeFile(game / "game.exe", "x");
    writeLog("Copied C:\\GAMES\\DEMO\\game.exe\r\n"
             "AddedRegKey \\\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Q\\Demo\\1\r\n");
    std::string log = qvtest::readWhole(game / "uninst.log");
    // The first text has a value whose closing quote is missing, the second ends inside a key name
    // before its bracket.
    const std::string broken[] = {
        "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Q]\r\n\"Name\"=\"no end\r\n",
        "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Q",
    };
    for (const std::string& text : broken) {
        writeFile(root / "registry.reg", text);
        UninstReport r;
        EXPECT_EQ(run(&r), UNINST_NOREGISTRY);
        // Exactly one problem, about the registry: the run stops before it reports on any single
        // entry.
        ASSERT_EQ(r.problems.size(), 1u) << problems(r);
        EXPECT_NE(r.problems[0].find("registry"), std::string::npos) << r.problems[0];
        // The damaged file must stay byte for byte as it was, since writing back what could be
        // read of it would lose the rest.
        EXPECT_EQ(qvtest::readWhole(root / "registry.reg"), text);
    }
    // A registry that can be read but not written (a full disk): writes of
    // more than a few bytes fail.
    fs::remove(root / "registry.reg");
    setValue("SOFTWARE\\Q\\Demo\\1", nullptr, nullptr);
    std::string reg = qvtest::readWhole(root / "registry.reg");
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be put
    // back without special rights.
    small.rlim_cur = 64;
    // A write past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored the write fails with an error instead, as it would on a full disk, so this must come
    // before the limit is lowered.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    UninstReport r;
    int rc = run(&r);
    // The limit applies to the whole process, test output included. It is lifted before anything
    // is checked, which is why the result is held in rc.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(rc, UNINST_NOREGISTRY) << problems(r);
    EXPECT_NE(problems(r).find("cannot be changed"), std::string::npos) << problems(r);
    // A failed write must leave the old registry whole, neither cut off at 64 bytes nor empty.
    EXPECT_EQ(qvtest::readWhole(root / "registry.reg"), reg);

    EXPECT_TRUE(fs::exists(game / "game.exe"));
    EXPECT_EQ(qvtest::readWhole(game / "uninst.log"), log);
}

TEST_F(UninstallerTest, WhatCannotBeRemovedStaysInTheLogForASecondTry) {
    // DATA is logged as a copied file but is a folder: that entry fails. The
    // log stays, rewritten to hold what is left, and so does the Uninstall
    // entry that names it; the rest is removed.
    fs::create_directories(game / "DATA");
    writeFile(game / "game.exe", "x");
    setValue("SOFTWARE\\Quorvale\\Demo\\1.0", nullptr, nullptr);
    const std::string un = std::string(kUninstallKey) + "\\Demo";
    setValue(un, "UninstallString", "C:\\WINDOWS\\qvuninst.exe -fC:\\GAMES\\DEMO\\uninst.log");
    writeFile(c / "WINDOWS" / "qvuninst.exe", "ELF");
    // Written out in full instead of through writeLog, because the lines before the begin marker
    // must also survive the rewriting.
    writeFile(game / "uninst.log",
              "Quorvale Uninstaller Version 1.0 (Jul 10 1997)\r\n\r\nProgram: Demo\r\n"
              "-- Log Begin --\r\n"
              "MadeDir C:\\GAMES\r\nMadeDir C:\\GAMES\\DEMO\r\n"
              "Copied C:\\GAMES\\DEMO\\DATA\r\nCopied C:\\GAMES\\DEMO\\game.exe\r\n"
              "AddedRegKey \\\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvale\\Demo\\1.0\r\n"
              "AddedRegKey \\\\HKEY_LOCAL_MACHINE\\" +
                  un + "\r\n-- Log End--\r\n");
    UninstReport r;
    EXPECT_EQ(run(&r), UNINST_PROBLEMS);
    EXPECT_TRUE(r.logKept);
    // Only the entry that failed is reported. DEMO and GAMES cannot go while DATA is there, but
    // they stay in the log without a problem of their own.
    EXPECT_EQ(problems(r), "Could not remove C:\\GAMES\\DEMO\\DATA: it is a folder\n");
    EXPECT_FALSE(fs::exists(game / "game.exe"));
    EXPECT_FALSE(keyExists("SOFTWARE\\Quorvale\\Demo\\1.0"));
    // The Uninstall entry leads to the log and starts qvuninst.exe, so all three must stay
    // together for a second try to be possible.
    EXPECT_TRUE(keyExists(un));
    EXPECT_TRUE(fs::exists(c / "WINDOWS" / "qvuninst.exe"));
    // Two of the six entries are done and dropped: game.exe and the Demo\1.0 key. The other four
    // keep their order, so that reading from the last one back still empties folders first.
    EXPECT_EQ(qvtest::readWhole(game / "uninst.log"),
              "Quorvale Uninstaller Version 1.0 (Jul 10 1997)\r\n\r\nProgram: Demo\r\n"
              "-- Log Begin --\r\n"
              "MadeDir C:\\GAMES\r\nMadeDir C:\\GAMES\\DEMO\r\nCopied C:\\GAMES\\DEMO\\DATA\r\n"
              "AddedRegKey \\\\HKEY_LOCAL_MACHINE\\" +
                  un + "\r\n-- Log End--\r\n");

    // Once the folder is out of the way, the second try finishes the job.
    fs::remove(game / "DATA");
    // DATA no longer exists, so its entry now counts as a file already gone. This also shows that
    // the rewritten log can be read again.
    EXPECT_EQ(run(&r), UNINST_DONE) << problems(r);
    EXPECT_FALSE(fs::exists(c / "GAMES"));
    EXPECT_FALSE(keyExists(un));
    EXPECT_FALSE(fs::exists(c / "WINDOWS" / "qvuninst.exe"));
}

TEST_F(UninstallerTest, EditedLogCannotReachOtherProducts) {
    // Another product in C:\GAMES\OTHER with its shortcut, Start-menu folder,
    // product key and registration; the edited log names them all.
    writeFile(c / "GAMES" / "OTHER" / "other.exe", "keep");
    writeFile(c / "GAMES" / "OTHER" / "uninst.log", "keep");
    fs::create_directories(programs / "Other");
    makeLink("C:\\WINDOWS\\Start Menu\\Programs\\Other\\Other.lnk", "C:\\GAMES\\OTHER\\other.exe");
    // A folder that would be easy to remove, but no shortcut in it connects it with this product.
    fs::create_directories(programs / "Empty");
    setValue("SOFTWARE\\OtherCo\\Other Game\\2.0", nullptr, nullptr);
    setValue(std::string(kAppPathsKey) + "\\other.exe", "Path", "C:\\GAMES\\OTHER");
    setValue(std::string(kUninstallKey) + "\\Other Game", "UninstallString",
             "C:\\WINDOWS\\qvuninst.exe -fC:\\GAMES\\OTHER\\uninst.log");
    writeFile(c / "WINDOWS" / "qvuninst.exe", "ELF");
    // Eight entries, split evenly below: the three OtherCo keys and the Empty folder are refused,
    // while the App Paths key, the Uninstall key, the Other folder and its shortcut are listed in
    // r.others.
    writeLog("AddedRegKey \\\\HKEY_LOCAL_MACHINE\\SOFTWARE\\OtherCo\r\n"
             "AddedRegKey \\\\HKEY_LOCAL_MACHINE\\SOFTWARE\\OtherCo\\Other Game\r\n"
             "AddedRegKey \\\\HKEY_LOCAL_MACHINE\\SOFTWARE\\OtherCo\\Other Game\\2.0\r\n"
             "AddedRegKey \\\\HKEY_LOCAL_MACHINE\\" +
             std::string(kAppPathsKey) +
             "\\other.exe\r\n"
             "AddedRegKey \\\\HKEY_LOCAL_MACHINE\\" +
             std::string(kUninstallKey) +
             "\\Other Game\r\n"
             "MadeDir C:\\WINDOWS\\Start Menu\\Programs\\Other\r\n"
             "MadeDir C:\\WINDOWS\\Start Menu\\Programs\\Empty\r\n"
             "MadeShortcut C:\\WINDOWS\\Start Menu\\Programs\\Other\\Other.lnk\r\n");
    UninstReport r;
    EXPECT_EQ(run(&r), UNINST_PROBLEMS);
    EXPECT_TRUE(fs::exists(programs / "Other" / "Other.lnk"));
    EXPECT_TRUE(fs::exists(programs / "Empty"));
    EXPECT_TRUE(keyExists("SOFTWARE\\OtherCo\\Other Game\\2.0"));
    EXPECT_TRUE(keyExists(std::string(kAppPathsKey) + "\\other.exe"));
    EXPECT_TRUE(keyExists(std::string(kUninstallKey) + "\\Other Game"));
    EXPECT_TRUE(fs::exists(c / "WINDOWS" / "qvuninst.exe")); // the other product needs it
    EXPECT_EQ(qvtest::readWhole(c / "GAMES" / "OTHER" / "other.exe"), "keep");
    // The product keys of another title and a Start-menu folder with no
    // shortcut of this product are refused; the other product's shortcut, its
    // folder and its registration are kept as that product's.
    ASSERT_EQ(r.problems.size(), 4u) << problems(r);
    for (auto& p : r.problems) EXPECT_EQ(p.rfind("Refused ", 0), 0u) << p;
    std::string others;
    for (auto& o : r.others) others += o + "\n";
    ASSERT_EQ(r.others.size(), 4u) << others;
    // Each reason is looked for in the joined text, so the order in which the entries were kept
    // does not matter.
    for (const char* why : {"another product's folder (C:\\GAMES\\OTHER)",
                            "another product's uninstall log (C:\\GAMES\\OTHER\\uninst.log)",
                            "Other.lnk: it starts C:\\GAMES\\OTHER\\other.exe",
                            "Other: it holds another product's shortcuts"})
        EXPECT_NE(others.find(why), std::string::npos) << why << "\n" << others;
}

TEST_F(UninstallerTest, LogsInPlacesNoProductHasAreRefused) {
    // The Windows folder, the Programs folder, a drive's root, a folder that
    // is a link out of the machine, a drive that shows the machine's host.
    fs::create_directories(tmp / "outside");
    fs::create_directory_symlink(tmp / "outside", c / "GAMES" / "LINKED");
    // A drive letter is a link in dosdevices, so T:\outside is the same folder that
    // C:\GAMES\LINKED leads to.
    fs::create_symlink(tmp, root / "dosdevices" / "t:");
    const char* logs[] = {
        "C:\\WINDOWS\\SYSTEM\\uninst.log",
        "C:\\WINDOWS\\Start Menu\\Programs\\Demo\\uninst.log",
        "D:\\GAME\\uninst.log", // the CD
        "C:\\uninst.log",
        "C:\\WINDOWS\\..\\uninst.log",
        "C:\\GAMES\\LINKED\\uninst.log",
        "T:\\outside\\uninst.log",
    };
    for (const char* dos : logs) {
        char native[HOST_PATH_MAX];
        // The DOS path is translated first, so the log and its victim are created exactly where
        // that path leads, through links and drive letters too.
        ASSERT_EQ(host_to_native(dos, native, sizeof native), HOST_OK);
        fs::path dir = fs::path(native).parent_path();
        writeFile(dir / "victim.txt", "keep");
        std::string d = dos;
        std::string folder = d.substr(0, d.rfind('\\'));
        writeFile(native,
                  "-- Log Begin --\r\nCopied " + folder + "\\victim.txt\r\n-- Log End--\r\n");
        UninstReport r;
        EXPECT_EQ(uninstRun(dos, yes, &r), UNINST_BADLOG) << dos << "\n" << problems(r);
        EXPECT_EQ(qvtest::readWhole(dir / "victim.txt"), "keep") << dos;
    }
}

// A kept copy lies below .qvkept under its path within the product folder, so README.TXT is found
// at .qvkept\README.TXT. Its KeptFile entry comes before the Copied entry; going backwards, the
// product's file is removed first and the name is free when the user's file returns.
TEST_F(UninstallerTest, FilesKeptAsideGoBackOnceTheProductsCopyIsGone) {
    writeFile(game / "README.TXT", "the product's");
    writeFile(game / ".qvkept" / "README.TXT", "the user's");
    writeFile(c / "WINDOWS" / "WIN.INI", "system");
    // A kept copy is ready here for C:\WINDOWS\WIN.INI, so putting it back would overwrite a
    // system file if the entry were not refused.
    writeFile(game / ".qvkept" / "WINDOWS" / "WIN.INI", "planted");
    writeLog("MadeDir C:\\GAMES\\DEMO\\.qvkept\r\n"
             "KeptFile C:\\GAMES\\DEMO\\README.TXT\r\n"
             "Copied C:\\GAMES\\DEMO\\README.TXT\r\n"
             "KeptFile C:\\GAMES\\DEMO\\GONE.TXT\r\n"
             "KeptFile C:\\WINDOWS\\WIN.INI\r\n"
             "KeptFile C:\\GAMES\\DEMO\\.qvkept\\README.TXT\r\n");
    UninstReport r;
    EXPECT_EQ(run(&r), UNINST_PROBLEMS) << problems(r);
    EXPECT_EQ(qvtest::readWhole(game / "README.TXT"), "the user's");
    EXPECT_EQ(qvtest::readWhole(c / "WINDOWS" / "WIN.INI"), "system");
    // The refusals come first, in log order: the fifth entry, then the sixth. The rest follows in
    // the order of removal, last entry first: GONE.TXT from the fourth, then the folder from the
    // first. The folder is not empty because WINDOWS\WIN.INI is still in it.
    EXPECT_EQ(problems(r),
              "Refused C:\\WINDOWS\\WIN.INI: outside the product's folder\n"
              "Refused C:\\GAMES\\DEMO\\.qvkept\\README.TXT: its kept copy has no place in the "
              "product's folder\n"
              "Could not put back C:\\GAMES\\DEMO\\GONE.TXT: its kept copy "
              "C:\\GAMES\\DEMO\\.qvkept\\GONE.TXT is gone\n"
              "Could not remove C:\\GAMES\\DEMO\\.qvkept: the folder is not empty\n");
    EXPECT_FALSE(fs::exists(game / "uninst.log"));
}

// The log is complete and in a proper place, so the answer alone stops the removal.
TEST_F(UninstallerTest, NoMeansNothingIsTouched) {
    writeFile(game / "game.exe", "x");
    writeLog("MadeDir C:\\GAMES\\DEMO\r\nCopied C:\\GAMES\\DEMO\\game.exe\r\n");
    UninstReport r;
    EXPECT_EQ(run(&r, no), UNINST_CANCELLED);
    EXPECT_TRUE(fs::exists(game / "game.exe"));
    EXPECT_TRUE(fs::exists(game / "uninst.log"));
}

// Below SOFTWARE the depth decides: one level is a company, two a title, three a product, and a
// fourth is no longer the installer's. Microsoft's branch is an exception, where only a key
// directly below App Paths or Uninstall is a registration. Case is ignored, and an empty part
// between or around backslashes makes the key UKEY_OTHER.
TEST(UninstallerPolicy, KeysTheInstallerWrites) {
    const std::string cv = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    struct {
        std::string key;
        UninstKeyKind kind;
        const char* title;
    } cases[] = {
        {"SOFTWARE", UKEY_CONTAINER, ""},
        {"software\\Quorvale", UKEY_COMPANY, ""},
        {"SOFTWARE\\Quorvale\\Demo", UKEY_TITLE, "Demo"},
        {"software\\Quorvale\\Demo Game\\1.0", UKEY_PRODUCT, "Demo Game"},
        {"SOFTWARE\\Microsoft", UKEY_CONTAINER, ""},
        {cv, UKEY_CONTAINER, ""},
        {cv + "\\App Paths", UKEY_CONTAINER, ""},
        {cv + "\\App Paths\\game.exe", UKEY_APP_PATH, ""},
        {"SOFTWARE\\MICROSOFT\\windows\\currentversion\\UNINSTALL\\Demo Game", UKEY_UNINSTALL, ""},
        {"SOFTWARE\\A\\B\\C\\D", UKEY_OTHER, ""},
        {cv + "\\Run", UKEY_OTHER, ""},
        {cv + "\\App Paths\\a\\b", UKEY_OTHER, ""},
        {"SYSTEM\\CurrentControlSet", UKEY_OTHER, ""},
        {"SOFTWARE\\\\X", UKEY_OTHER, ""},
        {"SOFTWARE\\X\\", UKEY_OTHER, ""},
        {"\\SOFTWARE", UKEY_OTHER, ""},
        {"", UKEY_OTHER, ""},
    };
    for (auto& k : cases) {
        std::string company, title;
        EXPECT_EQ(uninstKeyKind(k.key, &company, &title), k.kind) << k.key;
        // The title is compared only for rows that give one; a title key and a product key both
        // take it from their second level below SOFTWARE.
        if (*k.title) {
            EXPECT_EQ(title, k.title) << k.key;
        }
    }
}

// The last argument decides whether the folder counts as inside itself. A slash at the folder's
// end makes no difference, XY is not inside X despite the common beginning, and a parent is never
// inside its child.
TEST(UninstallerPolicy, PathInside) {
    EXPECT_EQ(uninstPathInside("/r/c/GAMES/X/f", "/r/c/GAMES/X", 0), 1);
    EXPECT_EQ(uninstPathInside("/r/c/GAMES/X", "/r/c/GAMES/X", 0), 0);
    EXPECT_EQ(uninstPathInside("/r/c/GAMES/X", "/r/c/GAMES/X/", 1), 1);
    EXPECT_EQ(uninstPathInside("/r/c/GAMES/XY/f", "/r/c/GAMES/X", 0), 0);
    EXPECT_EQ(uninstPathInside("/r/c/GAMES", "/r/c/GAMES/X", 1), 0);
    EXPECT_EQ(uninstPathInside("", "/r", 1), 0);
}

} // namespace
