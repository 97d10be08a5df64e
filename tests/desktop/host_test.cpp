// lib/host's desktop menu: names, entry texts read back the way a desktop
// reads them, icons, the places an entry or icon may be removed from, the
// reader of entries, and the menu cache refresh.
#include <cstdlib>
#include <sys/stat.h>

#include "lib/host/desktop.h"
#include "lib/host/host.h"
#include "tests/desktop/desktop_util.h"

namespace {

using namespace desktop_test;

// Each test gets its own temporary tree: root is the machine that C: paths lead into, xdg the
// user's data folder where menu files land. SetUp points the host library at both through
// environment variables and then initialises it. The tests hand DOS paths to the library and
// compare what comes back with host paths built from these fields.
class DesktopHost : public ::testing::Test {
protected:
    fs::path tmp, root, xdg, apps, hicolor, c, startDir;
    // An unset PATH is saved as an empty string, so TearDown then leaves it set but empty.
    std::string savedPath;

    // The environment has to be complete before host_init runs, and the host_exit ahead of it ends
    // an initialisation that an earlier test may have left. A failed ASSERT here makes gtest skip
    // the test body but still run TearDown.
    void SetUp() override {
        startDir = fs::current_path();
        savedPath = getenv("PATH") ? getenv("PATH") : "";
        // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
        // X's.
        char templ[] = "/tmp/qvdeskXXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        // The tests compare whole path strings, so links are resolved here once; a /tmp that is
        // itself a link would otherwise give two spellings of one folder.
        tmp = fs::canonical(templ);
        root = tmp / "root";
        xdg = tmp / "xdg";
        apps = xdg / "applications";
        hicolor = xdg / "icons" / "hicolor";
        fs::create_directories(tmp / "cd");
        fs::current_path(tmp / "cd");
        setenv("QV_ROOT", root.c_str(), 1);
        setenv("XDG_DATA_HOME", xdg.c_str(), 1);
        // A value set in the developer's own shell would turn the menu off and fail the tests that
        // expect it on by default.
        unsetenv("QV_DESKTOP");
        host_exit();
        ASSERT_EQ(host_init(), HOST_OK);
        c = root / "drive_c";
    }
    // The working folder lies inside tmp, so it is left before the tree is deleted. remove_all
    // takes an error_code so that a failed deletion does not throw out of TearDown.
    void TearDown() override {
        setenv("PATH", savedPath.c_str(), 1);
        fs::current_path(startDir);
        host_exit();
        std::error_code ec;
        fs::remove_all(tmp, ec);
    }
    // The stream is a temporary and closes at the end of its statement, so the text is complete
    // before the permissions change. The owner's bits are added to those the file already has.
    static void write(const fs::path& p, const std::string& text, bool exec = false) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        if (exec) fs::permissions(p, fs::perms::owner_all, fs::perm_options::add);
    }
    // Builds an entry without a product, so Name stays the plain shortcut name. The text comes
    // back even when the call failed; a caller that expects a refusal passes rc and checks that.
    std::string text(const char* name, const char* target, const char* workdir = nullptr,
                     const char* icon = nullptr, int* rc = nullptr) {
        HostDesktopEntry e{name, target, workdir, icon};
        std::string t;
        int r = host_desktop_entry_text(&e, &t);
        if (rc) *rc = r;
        return t;
    }
};

// An id is a readable part made of maker, product and shortcut, then eight hex digits. The
// readable part alone can be equal for different shortcuts, so the digits have to keep them apart.
TEST_F(DesktopHost, IdsNameTheProductAndNeverCollide) {
    auto id = [](const char* maker, const char* product, const char* shortcut, const char* dest) {
        char out[256];
        EXPECT_GT(host_desktop_id(maker, product, shortcut, dest, out, sizeof out), 0);
        return std::string(out);
    };
    // "Quorvale Demo" becomes quorvale_demo and "Read Me!" becomes read_me: lower case, an
    // underscore for the space, nothing left of the exclamation mark. The last eight characters
    // are cut off and checked on their own, so the test does not pin their value.
    std::string demo = id("Quorvale", "Quorvale Demo", "Read Me!", "C:\\QUORVALE");
    EXPECT_EQ(demo.substr(0, demo.size() - 8), "quorvale-quorvale_demo-read_me-");
    for (char h : demo.substr(demo.size() - 8)) EXPECT_TRUE(isxdigit(h) && !isupper(h)) << demo;

    // The same installation, however the names are written.
    EXPECT_EQ(id("QUORVALE", "quorvale demo", "READ ME!", "c:/quorvale\\\\"), demo);
    // Any other product, shortcut or folder: another id, also where the
    // readable part is the same.
    for (auto other : {id("Quorvale", "Quorvale-Demo", "Read Me!", "C:\\QUORVALE"),
                       id("Quorvale", "Quorvale Demo", "Read Me?", "C:\\QUORVALE"),
                       id("Quorvale", "Quorvale Demo", "Read Me!", "C:\\GAMES\\QUORVALE")})
        EXPECT_NE(other, demo);
    // Names with nothing readable still give a file name.
    EXPECT_EQ(id("\xc4\xd6", "", "...", "C:\\X").substr(0, 6), "x-x-x-");
    // The id would be "a-b-c-" and eight digits, 14 characters, which cannot fit in 8 bytes. It is
    // refused and not cut short, since a shortened id could match another one.
    char small[8];
    EXPECT_EQ(host_desktop_id("a", "b", "c", "C:\\", small, sizeof small), HOST_ERANGE);
}

// Two games' "Read Me" entries are told apart by the product's name; a
// shortcut that names the product keeps its text.
TEST_F(DesktopHost, NamesCarryTheProductUnlessTheyNameItAlready) {
    // An entry's target has to exist, so one program serves all the rows.
    write(c / "G" / "GO.EXE", "#!/bin/sh\n", true);
    // The product goes in front with " - " unless the name already contains it, compared without
    // regard to case: "Play QUORVALE demo" stays as it is. An empty or null product adds nothing.
    struct {
        const char *name, *product, *shown;
    } cases[] = {
        {"Read Me", "Quorvale Demo", "Quorvale Demo - Read Me"},
        {"Manual", "Other Game", "Other Game - Manual"},
        {"Quorvale Demo Read Me", "Quorvale Demo", "Quorvale Demo Read Me"},
        {"Play QUORVALE demo", "Quorvale Demo", "Play QUORVALE demo"},
        {"Quorvale Demo", "Quorvale Demo", "Quorvale Demo"},
        {"Handbuch", "Spiel \xC4", "Spiel \xC3\x84 - Handbuch"}, // the CD's code page
        {"Read Me", "", "Read Me"},
        {"Read Me", nullptr, "Read Me"},
    };
    for (const auto& k : cases) {
        // The fifth member is the product, which the text() helper does not set, so the entry is
        // filled in here.
        HostDesktopEntry e{k.name, "C:\\G\\GO.EXE", nullptr, nullptr, k.product};
        std::string t;
        ASSERT_EQ(host_desktop_entry_text(&e, &t), HOST_OK) << k.name;
        EXPECT_EQ(entryKeys(t)["Name"], k.shown);
    }
}

// A program is started through env with QV_ROOT, so that it runs in the same machine; a document
// is handed to xdg-open. TryExec, the icon and the target kind have to follow the same
// distinction.
TEST_F(DesktopHost, ExecStartsTheProgramAsTheLauncherWould) {
    write(c / "GAMES" / "My Game" / "GAME.EXE", "#!/bin/sh\n", true);
    write(c / "GAMES" / "My Game" / "TOOL", "#!/bin/sh\n", true); // TOOL.EXE starts TOOL
    write(c / "GAMES" / "My Game" / "README.TXT", "hello");
    fs::path game = c / "GAMES" / "My Game";
    // The first target is written in lower case while the folders on disk are GAMES and "My Game";
    // the expected Exec carries the spelling on disk, since the host's file system may tell the
    // two apart.
    struct {
        const char* target;
        std::vector<std::string> exec;
        bool program;
    } cases[] = {
        {"C:\\games\\my game\\game.exe",
         {"env", "QV_ROOT=" + root.string(), (game / "GAME.EXE").string()},
         true},
        {"C:\\GAMES\\My Game\\TOOL.EXE",
         {"env", "QV_ROOT=" + root.string(), (game / "TOOL").string()},
         true},
        {"C:\\GAMES\\My Game\\README.TXT", {"xdg-open", (game / "README.TXT").string()}, false},
    };
    for (auto& k : cases) {
        int rc = -1;
        auto keys = entryKeys(text("My Game", k.target, "C:\\GAMES\\My Game", nullptr, &rc));
        ASSERT_EQ(rc, HOST_OK) << k.target;
        // The arguments are compared after splitting, so the test does not depend on how the
        // writer quotes. "My Game" holds a space and must still arrive within one argument.
        EXPECT_EQ(splitExec(keys["Exec"]), k.exec) << keys["Exec"];
        EXPECT_EQ(unescapeValue(keys["Path"]), game.string());
        EXPECT_EQ(keys["Icon"], k.program ? "applications-games" : "text-x-generic");
        EXPECT_EQ(keys.count("TryExec"), k.program ? 1u : 0u);
        EXPECT_EQ(host_desktop_target_kind(k.target),
                  k.program ? HOST_DESKTOP_PROGRAM : HOST_DESKTOP_DOCUMENT);
        EXPECT_EQ(keys["Categories"], "Game;");
        EXPECT_EQ(keys["Type"], "Application");
    }
    // Without QV_ROOT the program is started directly (the default machine).
    unsetenv("QV_ROOT");
    // The library was initialised with QV_ROOT, so the DOS path still leads into the test's
    // machine; what goes away is the env prefix, which depends on the variable at the time of the
    // call.
    auto keys = entryKeys(text("G", "C:\\GAMES\\My Game\\GAME.EXE"));
    setenv("QV_ROOT", root.c_str(), 1);
    EXPECT_EQ(splitExec(keys["Exec"]), std::vector<std::string>{(game / "GAME.EXE").string()});
    EXPECT_EQ(unescapeValue(keys["Path"]), game.string()); // the program's folder
}

TEST_F(DesktopHost, TextsAreQuotedAndEscapedByTheRules) {
    // A folder with every character the Exec rules reserve, and a percent.
    // (A backslash cannot reach a host path through a DOS path; the name has one.)
    std::string odd = "a b\"c'd e>f<g~h|i&j;k$l*m?n#o(p)q`r%s=t";
    // The "%s" in the folder name would be read as a field code unless the writer doubles the
    // percent sign; splitExec fails the test in that case.
    write(c / "G" / odd / "GO.EXE", "#!/bin/sh\n", true);
    int rc = -1;
    std::string t =
        text(" Caf\xe9 \\ 100%", "C:\\G\\a b\"c'd e>f<g~h|i&j;k$l*m?n#o(p)q`r%s=t\\GO.EXE", nullptr,
             "my-icon", &rc);
    ASSERT_EQ(rc, HOST_OK);
    auto keys = entryKeys(t);
    // The name begins with a space and holds a backslash, and both have to come back after one
    // round of unescaping.
    EXPECT_EQ(unescapeValue(keys["Name"]), " Caf\xc3\xa9 \\ 100%"); // code page 1252 to UTF-8
    std::vector<std::string> exec = splitExec(keys["Exec"]);
    // The three arguments are env, the QV_ROOT setting and the program. The check is fatal because
    // exec[2] is read next.
    ASSERT_EQ(exec.size(), 3u) << keys["Exec"];
    EXPECT_EQ(exec[2], (c / "G" / odd / "GO.EXE").string());
    EXPECT_EQ(unescapeValue(keys["Path"]), (c / "G" / odd).string());
    EXPECT_EQ(keys["Icon"], "my-icon");
    // The validator works on files and expects the .desktop extension, so the text is written out
    // under such a name.
    fs::path file = tmp / "odd.desktop";
    write(file, t);
    expectValid(file);

    // What cannot be written is refused: no menu item beats a wrong one.
    write(c / "G" / "bad\xff" / "GO.EXE", "#!/bin/sh\n", true);
    // The file does exist under that name, so the refusal comes from its encoding and not from a
    // missing target.
    text("Go", "C:\\G\\bad\xff\\GO.EXE", nullptr, nullptr, &rc);
    EXPECT_EQ(rc, HOST_EINVAL); // a host path that is not UTF-8
    // With a valid target in place, each refusal below has one wrong argument: a control
    // character, an empty name, an icon with a path in it, a missing program, a missing working
    // folder.
    write(c / "G" / "GO.EXE", "#!/bin/sh\n", true);
    text("Go\tnow", "C:\\G\\GO.EXE", nullptr, nullptr, &rc);
    EXPECT_EQ(rc, HOST_EINVAL);
    text("", "C:\\G\\GO.EXE", nullptr, nullptr, &rc);
    EXPECT_EQ(rc, HOST_EINVAL);
    text("Go", "C:\\G\\GO.EXE", nullptr, "../icon", &rc);
    EXPECT_EQ(rc, HOST_EINVAL);
    text("Go", "C:\\G\\NONE.EXE", nullptr, nullptr, &rc);
    EXPECT_EQ(rc, HOST_ENOENT);
    text("Go", "C:\\G\\GO.EXE", "C:\\NOWHERE", nullptr, &rc);
    EXPECT_EQ(rc, HOST_ENOENT);
}

TEST_F(DesktopHost, EntriesAndIconsGoIntoTheUsersMenu) {
    write(c / "G" / "GO.EXE", "#!/bin/sh\n", true);
    // The icon has the same name as the entry's id. That shared name is what ties the PNG to the
    // .desktop file.
    HostDesktopEntry e{"Go", "C:\\G\\GO.EXE", "C:\\G", "maker-go-12345678"};
    char path[HOST_PATH_MAX];
    ASSERT_EQ(host_desktop_write_entry("maker-go-12345678", &e, path, sizeof path), HOST_OK);
    EXPECT_EQ(fs::path(path), apps / "maker-go-12345678.desktop");
    expectValid(path);
    // An id becomes a file name, so one with a slash is refused; it would otherwise lead to
    // another folder.
    EXPECT_EQ(host_desktop_write_entry("../x", &e, path, sizeof path), HOST_EINVAL);
    EXPECT_EQ(host_desktop_write_entry("a/b", &e, path, sizeof path), HOST_EINVAL);

    // Pixel 0 is fully transparent, and pixel 47, the end of the first row, is red at alpha 0x80.
    // Premultiplied colour would come back as 0x80800000, and swapped rows or channels would show
    // as well.
    std::vector<uint32_t> px(48 * 48, 0xFF336699u);
    px[0] = 0x00000000u;
    px[47] = 0x80FF0000u;
    ASSERT_EQ(host_desktop_write_icon("maker-go-12345678", 48, px.data(), path, sizeof path),
              HOST_OK);
    EXPECT_EQ(fs::path(path), hicolor / "48x48" / "apps" / "maker-go-12345678.png");
    int w = 0, h = 0;
    std::vector<uint32_t> back;
    ASSERT_TRUE(readPng(path, &w, &h, &back));
    EXPECT_EQ(w, 48);
    EXPECT_EQ(h, 48);
    EXPECT_EQ(back, px);
    // The buffer holds 48 * 48 = 2304 pixels, so size 1000 must be refused before any pixel is
    // read.
    for (int size : {0, 20, 40, 1000})
        EXPECT_EQ(host_desktop_write_icon("x", size, px.data(), path, sizeof path), HOST_EINVAL)
            << size;

    // The folders, and the switch.
    char dir[HOST_PATH_MAX];
    ASSERT_EQ(host_desktop_dir(HOST_DESKTOP_ENTRY, dir, sizeof dir), HOST_OK);
    EXPECT_EQ(fs::path(dir), apps);
    ASSERT_EQ(host_desktop_dir(HOST_DESKTOP_ICON, dir, sizeof dir), HOST_OK);
    EXPECT_EQ(fs::path(dir), hicolor);
    EXPECT_EQ(host_desktop_enabled(), 1);
    for (const char* off : {"0", "no", "OFF", "False"}) {
        setenv("QV_DESKTOP", off, 1);
        EXPECT_EQ(host_desktop_enabled(), 0) << off;
    }
    setenv("QV_DESKTOP", "1", 1);
    EXPECT_EQ(host_desktop_enabled(), 1);
    // A relative XDG_DATA_HOME is ignored: HOME's folder is used.
    std::string home = getenv("HOME") ? getenv("HOME") : "";
    // From here to the end of the test the variables no longer match SetUp, and they are put back
    // in the last lines.
    setenv("XDG_DATA_HOME", "relative/xdg", 1);
    setenv("HOME", (tmp / "home").c_str(), 1);
    ASSERT_EQ(host_desktop_dir(HOST_DESKTOP_ENTRY, dir, sizeof dir), HOST_OK);
    EXPECT_EQ(fs::path(dir), tmp / "home" / ".local" / "share" / "applications");
    // With a relative XDG_DATA_HOME and no HOME there is no folder to write to, so the menu counts
    // as off even though QV_DESKTOP is still "1".
    unsetenv("HOME");
    EXPECT_EQ(host_desktop_enabled(), 0);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", xdg.c_str(), 1);
}

// Removal works on paths that come from a log, so the place is judged strictly: an absolute path,
// directly in the menu's folder, with the right extension and a name in front of it.
TEST_F(DesktopHost, OnlyTheMenusOwnFilesCanBeRemoved) {
    fs::create_directories(apps / "sub");
    fs::create_directories(hicolor / "32x32" / "apps");
    fs::create_directories(hicolor / "scalable" / "apps");
    fs::create_directories(xdg / "elsewhere");
    fs::create_directory_symlink(apps, xdg / "link-to-apps");
    // None of the listed files exists; the answer follows from folder and name.
    // "/sub/../a.desktop" would end up in the right folder and is still refused, and "scalable" is
    // no size folder such as 32x32.
    struct {
        fs::path p;
        int place;
    } cases[] = {
        {apps / "a.desktop", HOST_DESKTOP_ENTRY},
        {xdg / "link-to-apps" / "b.desktop", HOST_DESKTOP_ENTRY}, // the folder is resolved
        {apps / "sub" / "a.desktop", HOST_DESKTOP_NONE},
        {apps / "a.png", HOST_DESKTOP_NONE},
        {apps / ".desktop", HOST_DESKTOP_NONE},
        {hicolor / "32x32" / "apps" / "a.png", HOST_DESKTOP_ICON},
        {hicolor / "32x32" / "apps" / "a.desktop", HOST_DESKTOP_NONE},
        {hicolor / "scalable" / "apps" / "a.png", HOST_DESKTOP_NONE},
        {xdg / "elsewhere" / "a.desktop", HOST_DESKTOP_NONE},
        {fs::path(apps.string() + "/sub/../a.desktop"), HOST_DESKTOP_NONE},
        {fs::path("applications/a.desktop"), HOST_DESKTOP_NONE},
    };
    for (auto& k : cases) EXPECT_EQ(host_desktop_place(k.p.c_str()), k.place) << k.p;

    // A link planted at an entry's name is removed, not what it points to.
    write(xdg / "elsewhere" / "precious.txt", "keep");
    // The link has a valid entry name in the right folder, so it passes the place check; removal
    // has to take the link itself and not follow it.
    fs::create_symlink(xdg / "elsewhere" / "precious.txt", apps / "planted.desktop");
    EXPECT_EQ(host_desktop_remove((apps / "planted.desktop").c_str()), HOST_OK);
    EXPECT_TRUE(fs::exists(xdg / "elsewhere" / "precious.txt"));
    // A path outside the menu is HOST_EINVAL, a valid place without a file HOST_ENOENT, and a
    // folder that carries an entry's name HOST_EFAIL.
    EXPECT_EQ(host_desktop_remove((xdg / "elsewhere" / "precious.txt").c_str()), HOST_EINVAL);
    EXPECT_EQ(host_desktop_remove((apps / "gone.desktop").c_str()), HOST_ENOENT);
    fs::create_directories(apps / "dir.desktop");
    EXPECT_EQ(host_desktop_remove((apps / "dir.desktop").c_str()), HOST_EFAIL);

    // An icon and an entry match when their names agree without folder and extension. Two entries
    // do not match, even under one name.
    EXPECT_EQ(host_desktop_same_id("/x/32x32/apps/a-b.png", "/y/applications/a-b.desktop"), 1);
    EXPECT_EQ(host_desktop_same_id("/x/32x32/apps/a-b.png", "/y/applications/a-c.desktop"), 0);
    EXPECT_EQ(host_desktop_same_id("/x/a-b.desktop", "/y/a-b.desktop"), 0);
}

TEST_F(DesktopHost, EntriesAreReadByTheirFirstGroup) {
    struct {
        const char* text;
        const char* key;
        int rc;
        const char* value;
    } cases[] = {
        {"[Desktop Entry]\nPath=/a\\sb\\\\c\\nd\\q\n", "Path", HOST_OK, "/a b\\c\nd\\q"},
        {"# note\n\n[Desktop Entry]\r\nName[de]=X\r\nName = Spiel \r\n", "Name", HOST_OK, "Spiel "},
        {"[Desktop Entry]\nName=A\n[Desktop Action x]\nPath=/b\n", "Path", HOST_ENOENT, ""},
        {"[Other]\n[Desktop Entry]\nPath=/a\n", "Path", HOST_EBADFILE, ""},
        {"Path=/a\n[Desktop Entry]\n", "Path", HOST_EBADFILE, ""},
        {"", "Path", HOST_EBADFILE, ""},
        {"[Desktop Entry]\nPathX=/a\nPath\n", "Path", HOST_ENOENT, ""},
    };
    for (auto& k : cases) {
        // The string starts with junk to show that a failed lookup empties it.
        std::string v = "junk";
        EXPECT_EQ(host_desktop_parse_key(k.text, strlen(k.text), k.key, &v), k.rc) << k.text;
        EXPECT_EQ(v, k.value) << k.text;
    }
    static const char kNul[] = "[Desktop Entry]\nPath=/a\0b\n";
    // The length is given because the text holds a NUL; built from the pointer alone, the string
    // would end after "/a" and look like a valid entry.
    std::string nul(kNul, sizeof kNul - 1);
    std::string v;
    EXPECT_EQ(host_desktop_parse_key(nul.data(), nul.size(), "Path", &v), HOST_EBADFILE);
    // The long line is a plain comment and the Path after it is well formed, so it is the length
    // that gets the text refused.
    std::string big = "[Desktop Entry]\n" + std::string(70000, '#') + "\nPath=/a\n";
    EXPECT_EQ(host_desktop_parse_key(big.data(), big.size(), "Path", &v), HOST_EBADFILE);

    // Whose entry: its Path against a DOS folder.
    fs::create_directories(c / "GAMES" / "X" / "SUB");
    // XY begins with the same letters as X, so a comparison of plain string prefixes would wrongly
    // count it as part of the product's folder.
    fs::create_directories(c / "GAMES" / "XY");
    fs::create_directories(apps);
    // Rewrites one entry with the given Path and asks whether it lies in C:\GAMES\X: 1 for that
    // folder or one below it, 0 for others, an error code when the entry cannot be judged.
    auto belongs = [&](const std::string& path) {
        write(apps / "e.desktop", "[Desktop Entry]\nPath=" + path + "\n");
        return host_desktop_entry_belongs((apps / "e.desktop").c_str(), "C:\\GAMES\\X");
    };
    EXPECT_EQ(belongs((c / "GAMES" / "X").string()), 1);
    EXPECT_EQ(belongs((c / "GAMES" / "X" / "SUB").string()), 1);
    EXPECT_EQ(belongs((c / "GAMES" / "X" / "SUB" / "..").string()), 1);
    EXPECT_EQ(belongs((c / "GAMES" / "XY").string()), 0);
    EXPECT_EQ(belongs((c / "GAMES").string()), 0);
    EXPECT_EQ(belongs("relative"), HOST_EBADFILE);
    write(apps / "e.desktop", "no entry");
    EXPECT_EQ(host_desktop_entry_belongs((apps / "e.desktop").c_str(), "C:\\GAMES\\X"),
              HOST_EBADFILE);
    fs::remove(apps / "e.desktop");
    EXPECT_EQ(host_desktop_entry_belongs((apps / "e.desktop").c_str(), "C:\\GAMES\\X"),
              HOST_ENOENT);
}

TEST_F(DesktopHost, TheMenuCacheIsRefreshedFromPathOnly) {
    fs::create_directories(apps);
    fs::path bin = tmp / "bin", marker = tmp / "ran.txt";
    // The script leaves its arguments in the marker file, which shows both that it ran and how it
    // was called. It needs nothing from PATH, which the test is about to replace.
    write(bin / "update-desktop-database",
          "#!/bin/sh\necho \"$@\" >'" + marker.string() + "'\necho noise; echo noise >&2\n", true);
    // A program of that name in the current folder (the CD) is never run.
    write(fs::current_path() / "update-desktop-database",
          "#!/bin/sh\necho cd >'" + marker.string() + "'\n", true);
    // An empty PATH element, as between the two colons, means the current folder to a shell, and
    // "relative" would be looked up from there. Both have to be passed over, which leaves nothing
    // to run.
    setenv("PATH", ("relative::" + tmp.string() + "/none").c_str(), 1);
    EXPECT_EQ(host_desktop_refresh(), 0);
    EXPECT_FALSE(fs::exists(marker));
    setenv("PATH", ("/nowhere:" + bin.string()).c_str(), 1);
    EXPECT_EQ(host_desktop_refresh(), 1);
    // The marker is read right after the call, so the refresh has to wait for the program to
    // finish.
    EXPECT_EQ(qvtest::readWhole(marker), "-q " + apps.string() + "\n");
}

} // namespace
