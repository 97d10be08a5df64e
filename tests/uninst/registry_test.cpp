// Registry entries, the Programs folder and shortcuts, with what they log.
#include "tests/uninst/fixture.h"

#include <cstdarg>

#include "install/instlink.h"
#include "install/instsys.h"
#include "install/registry.h"
#include "install/uninst.h"
#include "lib/host/shortcut.h"

namespace {

// Checks what the installer puts into the registry and the Programs folder, and what it logs about
// it. The registry tests replace the log function with one that collects lines in g_log, or with
// one that looks into the registry at the moment of logging, and read the values back through
// query. The shortcut tests instead open a real uninstall log in SetUp, make links from script
// texts, and read both the log and the .lnk files back. The globals outlive a single test, so they
// are emptied before use.
std::vector<std::string> g_log;
// Has the shape of the log function and returns the formatted length, as uninstLogEntry does.
// Lines are kept in call order, which the top-down test depends on.
int collect(const char* format, ...) {
    char buf[512];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    g_log.emplace_back(buf);
    return n;
}

// Records the keys that exist already when they are logged.
std::vector<std::string> g_madeBeforeLogged;
// Ignores the format and takes the first argument after it as the key path below
// HKEY_LOCAL_MACHINE. This ties it to the way the registry code calls its log function: if those
// arguments change, the lookup here must change with them.
int logIfNotYetMade(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const char* key = va_arg(args, const char*);
    va_end(args);
    HostRegKey* k = nullptr;
    if (host_reg_open(HOST_HKEY_LOCAL_MACHINE, key, &k) == HOST_OK) {
        g_madeBeforeLogged.emplace_back(key);
        host_reg_close(k);
    }
    return 0;
}

// The two marks keep a missing key apart from a key without the value asked for. A null name asks
// for the key's default value.
std::string query(const char* key, const char* name) {
    HostRegKey* k = nullptr;
    if (host_reg_open(HOST_HKEY_LOCAL_MACHINE, key, &k) != HOST_OK) return "<no key>";
    char out[600];
    int rc = host_reg_query_string(k, name, out, sizeof out);
    host_reg_close(k);
    return rc == HOST_OK ? out : "<no value>";
}

class RegistryTest : public MachineFixture {
protected:
    void SetUp() override {
        MachineFixture::SetUp();
        g_log.clear();
        // Set after the base SetUp, so from here on the lines go to g_log and no uninstall log has
        // to be open.
        regSetLogFunc(collect);
    }
    void TearDown() override {
        // The log function is a global too, so the collector is taken out again and does not stay
        // in place for tests of other fixtures.
        regSetLogFunc(nullptr);
        MachineFixture::TearDown();
    }
};

// A key is in the log before it is in the registry: a run that ends at any
// moment leaves no key its log does not name.
TEST_F(RegistryTest, AKeyIsLoggedBeforeItIsMade) {
    std::vector<std::string>& existedWhenLogged = g_madeBeforeLogged;
    existedWhenLogged.clear();
    regSetLogFunc(logIfNotYetMade);
    EXPECT_EQ(regAddAppKeys("Quorvale", "Demo", "1.0", "C:\\DEMO", "DEMO.EXE"), 1);
    EXPECT_EQ(regAddUninstallKey("Demo", "C:\\DEMO"), 1);
    EXPECT_EQ(existedWhenLogged, std::vector<std::string>{});
    // Finding the value proves that the keys really were made. Without this check, the empty list
    // above would also pass if nothing had been created.
    EXPECT_EQ(query("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo", "DisplayName"),
              "Demo");
}

TEST_F(RegistryTest, KeysAreMadeTopDownAndLoggedOnce) {
    HostRegKey* key = nullptr;
    // The trailing backslash must not produce a fifth key with an empty name: four levels give
    // four entries, parents first.
    ASSERT_EQ(regCreateKey(HOST_HKEY_LOCAL_MACHINE, "SOFTWARE\\Quorvale\\Demo\\1.0\\", &key), 1);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(host_reg_set_string(key, "X", "y"), HOST_OK);
    host_reg_close(key);
    EXPECT_EQ(g_log, (std::vector<std::string>{
                         "AddedRegKey \\\\HKEY_LOCAL_MACHINE\\SOFTWARE",
                         "AddedRegKey \\\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvale",
                         "AddedRegKey \\\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvale\\Demo",
                         "AddedRegKey \\\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvale\\Demo\\1.0",
                     }));
    g_log.clear();
    // Key names match without regard to case, so software\QUORVALE is found and only Other is new.
    // The log shows the path in the caller's spelling, not in that of the existing keys.
    ASSERT_EQ(regCreateKey(HOST_HKEY_LOCAL_MACHINE, "software\\QUORVALE\\Other", &key), 1);
    host_reg_close(key);
    EXPECT_EQ(g_log, std::vector<std::string>{
                         "AddedRegKey \\\\HKEY_LOCAL_MACHINE\\software\\QUORVALE\\Other"});
    EXPECT_EQ(regCreateKey(HOST_HKEY_LOCAL_MACHINE, ("S\\" + std::string(300, 'k')).c_str(), &key),
              0);
    // key still held the handle closed above. A failed call has to set it to null, so that a
    // caller cannot go on with the old handle.
    EXPECT_EQ(key, nullptr);
}

TEST_F(RegistryTest, ProductEntriesAndTheUninstallCommand) {
    ASSERT_EQ(regAddAppKeys("Quorvale", "Demo", "1.0", "C:\\Program Files\\Demo", "demo.exe"), 1);
    ASSERT_EQ(regAddUninstallKey("Demo Game", "C:\\Program Files\\Demo"), 1);
    const std::string app = std::string(HOST_REG_APP_PATHS) + "\\demo.exe";
    const std::string un = std::string(HOST_REG_UNINSTALL) + "\\Demo Game";
    // The product key exists but has no default value, otherwise the answer would be "<no key>" or
    // a text.
    EXPECT_EQ(query("SOFTWARE\\Quorvale\\Demo\\1.0", nullptr), "<no value>");
    EXPECT_EQ(query(app.c_str(), nullptr), "C:\\Program Files\\Demo\\demo.exe");
    EXPECT_EQ(query(app.c_str(), "Path"), "C:\\Program Files\\Demo");
    EXPECT_EQ(query(un.c_str(), "DisplayName"), "Demo Game");
    EXPECT_EQ(query(un.c_str(), "UninstallString"),
              "C:\\WINDOWS\\qvuninst.exe -fC:\\Program Files\\Demo\\uninst.log");
    EXPECT_EQ(g_log.size(),
              11u); // SOFTWARE, 3 product levels, 5 to App Paths\demo.exe, 2 Uninstall
    // The product's own uninstall key is the last one logged, after its parent.
    EXPECT_EQ(g_log.back(), "AddedRegKey \\\\HKEY_LOCAL_MACHINE\\" + un);

    // A second installation into the same place finds every key: nothing is
    // logged, the values are written again.
    g_log.clear();
    ASSERT_EQ(regAddAppKeys("Quorvale", "Demo", "1.0", "C:\\", "demo.exe"), 1);
    ASSERT_EQ(regAddUninstallKey("Demo Game", "C:\\"), 1);
    EXPECT_TRUE(g_log.empty());
    // With the root as destination, the path already ends in a backslash and no second one is
    // added: C:\demo.exe. The new values also replace those of the first installation.
    EXPECT_EQ(query(app.c_str(), nullptr), "C:\\demo.exe");
    EXPECT_EQ(query(un.c_str(), "UninstallString"), "C:\\WINDOWS\\qvuninst.exe -fC:\\uninst.log");
}

TEST_F(RegistryTest, DamagedRegistryFailsCleanlyAndIsKept) {
    setText("Strings", "ErrCreateRegKey", "Cannot create %s");
    const std::string broken =
        "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"Name=\"unterminated\r\n";
    // The file is put in place after host_init has run and is still noticed by the calls below.
    // The quote that opens its value name is closed too early for the rest of the line to parse.
    writeFile(root / "registry.reg", broken);
    EXPECT_EQ(regAddAppKeys("Q", "D", "1", "C:\\D", "d.exe"), 0);
    EXPECT_TRUE(g_messages.empty()); // no message for the product keys
    EXPECT_EQ(regAddUninstallKey("D", "C:\\D"), 0);
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0], "Cannot create " + std::string(HOST_REG_UNINSTALL) + "\\D");
    // The file must stay byte for byte as it was. Saving after a failed load would replace the
    // user's registry with the few keys known at that moment.
    EXPECT_EQ(qvtest::readWhole(root / "registry.reg"), broken);
    // Keys are normally logged before they are made, but here the failure comes before the first
    // entry, so the log names no key that was never tried.
    EXPECT_TRUE(g_log.empty());
}

// ---- Programs folder and shortcuts -----------------------------------------

class ShortcutTest : public MachineFixture {
protected:
    fs::path programs;
    void SetUp() override {
        MachineFixture::SetUp();
        programs = c / "WINDOWS" / "Start Menu" / "Programs";
        setText("Shortcuts", "ProductTitle", "Demo Game");
        setText("Shortcuts", "ProductExe", "demo.exe");
        writeFile(c / "GAMES" / "DEMO" / "demo.exe", "MZ");
        writeFile(c / "GAMES" / "DEMO" / "readme.txt", "hello");
        ASSERT_EQ(uninstCreate("T", "C:\\"), 1);
    }
    std::vector<std::string> entries() {
        // The log must be closed before it is read, for its end line and its complete content.
        // Call this after the last step that should be logged, since later entries are dropped.
        uninstClose();
        std::vector<std::string> out;
        bool in = false;
        for (auto& l : crlfLines(qvtest::readWhole(c / "uninst.log"))) {
            if (l == "-- Log End--") break;
            // The begin line is noticed only after this test, so it is not collected itself, and
            // the end line leaves the loop before it gets here.
            if (in) out.push_back(l);
            in = in || l == "-- Log Begin --";
        }
        return out;
    }
    static HostShortcut readLink(const char* dos) {
        HostShortcut s{};
        // A fatal assertion cannot be used in a function that returns a value. If reading fails,
        // the test goes on with whatever the zeroed structure holds.
        EXPECT_EQ(host_lnk_read(dos, &s), HOST_OK) << dos;
        return s;
    }
};

TEST_F(ShortcutTest, ProgramsFolderComesFromTheRegistry) {
    char buf[260];
    ASSERT_EQ(GetProgramsDirectory(buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "C:\\WINDOWS\\Start Menu\\Programs");
    // The path has 30 characters and needs 31 bytes with its end. A buffer of 10 gives 0 and an
    // empty string, never the first part of a path that might name another folder.
    EXPECT_EQ(GetProgramsDirectory(buf, 10), 0);
    EXPECT_STREQ(buf, "");
}

TEST_F(ShortcutTest, ThreeShortcutsAsTheInstallingPanelMakesThem) {
    // The last two arguments are key names in the script's Shortcuts section, not the title and
    // file themselves. "ProductTitle" yields "Demo Game" and "ProductExe" yields demo.exe from
    // SetUp, while the readme call below uses the defaults.
    EXPECT_EQ(makeShortcut("Quorvale", "C:\\GAMES\\DEMO", "ProductTitle", "ProductExe"), 1);
    EXPECT_EQ(makeShortcut("Quorvale", "C:\\GAMES\\DEMO\\", "Readme", "ReadmeFile"), 1);
    EXPECT_EQ(makeShortcut("Quorvale", "C:\\GAMES\\DEMO", "Ereg", "EregExe"), 0); // empty defaults
    // The folder is logged once, by the call that made it, and before the first shortcut in it.
    // The Ereg call with its empty texts leaves no entry.
    EXPECT_EQ(entries(),
              (std::vector<std::string>{
                  "MadeDir C:\\WINDOWS\\Start Menu\\Programs\\Quorvale",
                  "MadeShortcut C:\\WINDOWS\\Start Menu\\Programs\\Quorvale\\Demo Game.lnk",
                  "MadeShortcut C:\\WINDOWS\\Start Menu\\Programs\\Quorvale\\Readme.lnk",
              }));
    HostShortcut s = readLink("C:\\WINDOWS\\Start Menu\\Programs\\Quorvale\\Demo Game.lnk");
    EXPECT_STREQ(s.target, "C:\\GAMES\\DEMO\\demo.exe");
    EXPECT_STREQ(s.workdir, "C:\\GAMES\\DEMO");
    EXPECT_STREQ(s.description, "Demo Game");
    EXPECT_EQ(s.show, HOST_SHOW_NORMAL);
    EXPECT_STREQ(readLink("C:\\WINDOWS\\Start Menu\\Programs\\Quorvale\\Readme.lnk").target,
                 "C:\\GAMES\\DEMO\\readme.txt");
}

TEST_F(ShortcutTest, ExistingFolderIsNotLoggedAndMissingTargetsAreSkipped) {
    // A folder that was there before must not be logged, because roll-back removes the folders
    // that MadeDir entries name.
    fs::create_directories(programs / "Quorvale");
    setText("Shortcuts", "Readme", "Read me");
    setText("Shortcuts", "ReadmeFile", "absent.txt");
    EXPECT_EQ(makeShortcut("Quorvale", "C:\\GAMES\\DEMO", "ProductTitle", "ProductExe"), 1);
    EXPECT_EQ(makeShortcut("Quorvale", "C:\\GAMES\\DEMO", "Readme", "ReadmeFile"), 0);
    EXPECT_EQ(entries(),
              std::vector<std::string>{
                  "MadeShortcut C:\\WINDOWS\\Start Menu\\Programs\\Quorvale\\Demo Game.lnk"});
    EXPECT_FALSE(fs::exists(programs / "Quorvale" / "Read me.lnk"));
}

TEST_F(ShortcutTest, FolderWithTwoLevelsNeedsItsFirstPart) {
    // Only the last level of the folder is created. While Maker is missing the call fails, and
    // once it exists the same call makes Demo and the link.
    EXPECT_EQ(makeShortcut("Maker\\Demo", "C:\\GAMES\\DEMO", "ProductTitle", "ProductExe"), 0);
    fs::create_directories(programs / "Maker");
    EXPECT_EQ(makeShortcut("Maker\\Demo", "C:\\GAMES\\DEMO", "ProductTitle", "ProductExe"), 1);
    EXPECT_TRUE(fs::exists(programs / "Maker" / "Demo" / "Demo Game.lnk"));
}

TEST_F(ShortcutTest, NamesFromTheScriptStayInTheProgramsFolder) {
    // In these three calls the title is valid and the folder is not; in the loop below it is the
    // other way round. Each refusal can therefore come from one cause only.
    EXPECT_EQ(makeShortcut("..\\..", "C:\\GAMES\\DEMO", "ProductTitle", "ProductExe"), 0);
    EXPECT_EQ(makeShortcut("Q/../..", "C:\\GAMES\\DEMO", "ProductTitle", "ProductExe"), 0);
    EXPECT_EQ(makeShortcut("C:\\X", "C:\\GAMES\\DEMO", "ProductTitle", "ProductExe"), 0);
    for (const char* title : {"..\\..\\evil", "a/b", "..", "", "x:y"}) {
        setText("Shortcuts", "ProductTitle", title);
        EXPECT_EQ(makeShortcut("Quorvale", "C:\\GAMES\\DEMO", "ProductTitle", "ProductExe"), 0)
            << title;
    }
    // The search covers all of drive C and not just the Programs folder, because a link that got
    // out through ".." would lie somewhere else.
    for (auto& e : fs::recursive_directory_iterator(c))
        EXPECT_NE(e.path().extension(), ".lnk") << e.path();
}

TEST_F(ShortcutTest, ShowFlags) {
    const char* lnk = "C:\\WINDOWS\\Start Menu\\Programs\\T.lnk";
    struct {
        int flags, show;
    } cases[] = {{0, HOST_SHOW_NORMAL},
                 {FOLDERICON_MINIMIZED, HOST_SHOW_MINNOACTIVE},
                 {FOLDERICON_MAXIMIZED, HOST_SHOW_MAXIMIZED},
                 {FOLDERICON_MINIMIZED | FOLDERICON_MAXIMIZED, HOST_SHOW_MAXIMIZED}};
    // Each round writes the same T.lnk, so it also shows that an existing link is replaced. With
    // both flags set, maximized wins. The null folder puts the link directly into Programs.
    for (auto& k : cases) {
        ASSERT_EQ(AddFolderIcon(nullptr, "T", "C:\\GAMES\\DEMO\\demo.exe", "C:\\", "C:\\i.ico", 3,
                                k.flags),
                  1);
        HostShortcut s = readLink(lnk);
        EXPECT_EQ(s.show, k.show) << k.flags;
        EXPECT_STREQ(s.icon, "C:\\i.ico");
        EXPECT_EQ(s.icon_index, 3);
    }
    uninstClose();
}

} // namespace
