/*
 * Checks the registry calls against the text file behind them, registry.reg in the machine root.
 * HostFixture starts each HostRegistry test with a freshly seeded file. From there a test either
 * makes changes through the calls and reads the text back, or writes the text by hand and sees
 * what the calls make of it; a hand-written file takes effect without a restart. Keys are reached
 * through a HostRegKey handle, which open or create hands out and host_reg_close gives back. Later
 * tests turn to competing processes, leftover temporary files and a root without write permission,
 * and the last one formats text in memory with no machine root.
 */
#include "lib/host/registry.h"
#include "tests/host/fixture.h"

#include <sys/wait.h>

namespace fs = std::filesystem;

using HostRegistry = HostFixture;

namespace {
// Folds status and value into one string, so a single comparison covers both: a failed query reads
// "error " and the code. A value that does not fit in 300 bytes would show up as an error too.
std::string query(HostRegKey* k, const char* name) {
    char buf[300];
    int rc = host_reg_query_string(k, name, buf, sizeof buf);
    return rc == HOST_OK ? std::string(buf) : "error " + std::to_string(rc);
}
} // namespace

TEST_F(HostRegistry, NewRootIsSeededWithProgramsFolder) {
    std::string text = read_file(root / "registry.reg");
    // rfind with position 0 can match only at the very start, so this is a "starts with" test.
    EXPECT_EQ(text.rfind("REGEDIT4\r\n", 0), 0u);
    // Backslashes are doubled in the file and once more in the C++ literal: four here are two in
    // the file and one in the value that query returns below.
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\"
                        "Explorer\\Shell Folders]\r\n\"Programs\"=\"C:\\\\WINDOWS\\\\Start "
                        "Menu\\\\Programs\"\r\n"),
              std::string::npos)
        << text;
    HostRegKey* k = nullptr;
    ASSERT_EQ(host_reg_open(HOST_HKEY_CURRENT_USER,
                            "software\\microsoft\\windows\\currentversion\\explorer\\shell folders",
                            &k),
              HOST_OK);
    EXPECT_EQ(query(k, "PROGRAMS"), "C:\\WINDOWS\\Start Menu\\Programs");
    host_reg_close(k);
    // An existing registry is never seeded again.
    ASSERT_EQ(host_reg_delete_key(HOST_HKEY_CURRENT_USER,
                                  "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell "
                                  "Folders"),
              HOST_OK);
    // Runs host_init again, the step that seeded the new root. The key just deleted is the seeded
    // one, so if seeding were repeated "Programs" would be back in the text.
    restart();
    EXPECT_EQ(read_file(root / "registry.reg").find("Programs"), std::string::npos);
}

TEST_F(HostRegistry, CreateOpenSetQueryDelete) {
    HostRegKey* k = nullptr;
    int created = -1;
    // Opening never creates: the key is reported missing and the handle stays null.
    EXPECT_EQ(host_reg_open(HOST_HKEY_LOCAL_MACHINE, "SOFTWARE\\Quorvale", &k), HOST_ENOENT);
    EXPECT_EQ(k, nullptr);
    ASSERT_EQ(
        host_reg_create(HOST_HKEY_LOCAL_MACHINE, "SOFTWARE\\Quorvale\\Game\\1.0", &k, &created),
        HOST_OK);
    EXPECT_EQ(created, 1);
    host_reg_close(k);
    // Intermediate levels exist; creating again reports an existing key.
    ASSERT_EQ(host_reg_create(HOST_HKEY_LOCAL_MACHINE, "software\\QUORVALE\\", &k, &created),
              HOST_OK);
    // One trailing backslash and a different case still name the same key. The file text checked
    // below keeps the spelling it was first created with.
    EXPECT_EQ(created, 0);
    // A null name means the key's default value. It is written as @ in the file and read back
    // below with the name "".
    ASSERT_EQ(host_reg_set_string(k, nullptr, "C:\\Games\\x \"y\""), HOST_OK);
    ASSERT_EQ(host_reg_set_string(k, "Path", "C:\\Games"), HOST_OK);
    ASSERT_EQ(host_reg_set_string(k, "path", "C:\\Other"), HOST_OK); // same value
    EXPECT_EQ(query(k, ""), "C:\\Games\\x \"y\"");
    EXPECT_EQ(query(k, "PATH"), "C:\\Other");
    EXPECT_EQ(query(k, "Missing"), "error " + std::to_string(HOST_ENOENT));
    char small[5];
    // "C:\Other" needs 9 bytes with its NUL and gets 5. The buffer comes back as an empty string,
    // not as a cut-off path.
    EXPECT_EQ(host_reg_query_string(k, "Path", small, sizeof small), HOST_ERANGE);
    EXPECT_STREQ(small, "");
    // A string value takes up one line of the file, so text with a line break is refused.
    EXPECT_EQ(host_reg_set_string(k, "Bad", "two\nlines"), HOST_EINVAL);
    host_reg_close(k);

    std::string text = read_file(root / "registry.reg");
    // Header, default value and "Path" must follow each other directly. Quotes and backslashes
    // inside a value are escaped with a backslash, and the second write to "path" changed the data
    // but kept the name "Path".
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvale]\r\n@=\"C:\\\\Games\\\\x "
                        "\\\"y\\\"\"\r\n\"Path\"=\"C:\\\\Other\"\r\n"),
              std::string::npos)
        << text;

    // Keys with subkeys stay; leaves go; values go.
    EXPECT_EQ(host_reg_delete_key(HOST_HKEY_LOCAL_MACHINE, "SOFTWARE\\Quorvale"), HOST_ENOTEMPTY);
    EXPECT_EQ(host_reg_delete_key(HOST_HKEY_LOCAL_MACHINE, "software\\quorvale\\game\\1.0"),
              HOST_OK);
    EXPECT_EQ(host_reg_delete_key(HOST_HKEY_LOCAL_MACHINE, "SOFTWARE\\Quorvale\\Game\\1.0"),
              HOST_ENOENT);
    // The empty path names the root key itself, which can be opened but not deleted.
    EXPECT_EQ(host_reg_delete_key(HOST_HKEY_LOCAL_MACHINE, ""), HOST_EINVAL);
    ASSERT_EQ(host_reg_open(HOST_HKEY_LOCAL_MACHINE, "SOFTWARE\\Quorvale", &k), HOST_OK);
    EXPECT_EQ(host_reg_delete_value(k, "Path"), HOST_OK);
    EXPECT_EQ(host_reg_delete_value(k, "Path"), HOST_ENOENT);
    EXPECT_EQ(query(k, ""), "C:\\Games\\x \"y\"");
    host_reg_close(k);
    // The path is A\\B once the literal is read: an empty level in the middle is an error, unlike
    // the single trailing backslash accepted above.
    EXPECT_EQ(host_reg_open(HOST_HKEY_LOCAL_MACHINE, "A\\\\B", &k), HOST_EINVAL);
    EXPECT_EQ(host_reg_open(9, "A", &k), HOST_EINVAL);
    // The limit of 255 characters applies to one level, not to the path: "SOFTWARE\" and 255
    // letters make 264 characters and pass, while one more letter in the last level fails.
    std::string longest = "SOFTWARE\\" + std::string(255, 'k'), too_long = longest + "k";
    EXPECT_EQ(host_reg_create(HOST_HKEY_LOCAL_MACHINE, longest.c_str(), &k, nullptr), HOST_OK);
    host_reg_close(k);
    EXPECT_EQ(host_reg_create(HOST_HKEY_LOCAL_MACHINE, too_long.c_str(), &k, nullptr), HOST_EINVAL);
}

TEST_F(HostRegistry, KeysNamedOnlyThroughDeeperHeaders) {
    // The only header names Deep, so Software and Other exist just as parts of its path. The lines
    // end in a bare \n, which is accepted as well.
    write_file(root / "registry.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Other\\Deep]\n"
                                      "\"Name\"=\"x\"\n");
    HostRegKey* k = nullptr;
    int created = -1;
    // A key named only through a longer header exists.
    ASSERT_EQ(host_reg_open(HOST_HKEY_LOCAL_MACHINE, "SOFTWARE\\OTHER", &k), HOST_OK);
    host_reg_close(k);
    EXPECT_EQ(host_reg_create(HOST_HKEY_LOCAL_MACHINE, "Software", &k, &created), HOST_OK);
    EXPECT_EQ(created, 0);
    host_reg_close(k);
    // Deleting the only key below a key named only through it keeps that key.
    ASSERT_EQ(host_reg_delete_key(HOST_HKEY_LOCAL_MACHINE, "Software\\Other\\Deep"), HOST_OK);
    // With Deep's header gone nothing in the original text names Other any more. The delete has to
    // record the parent itself, or Other would vanish along with its last subkey.
    ASSERT_EQ(host_reg_open(HOST_HKEY_LOCAL_MACHINE, "Software\\Other", &k), HOST_OK);
    host_reg_close(k);
    // Keys go from the leaf upwards: Software is refused while Other exists and can be deleted
    // once Other is gone.
    EXPECT_EQ(host_reg_delete_key(HOST_HKEY_LOCAL_MACHINE, "Software"), HOST_ENOTEMPTY);
    EXPECT_EQ(host_reg_delete_key(HOST_HKEY_LOCAL_MACHINE, "Software\\Other"), HOST_OK);
    EXPECT_EQ(host_reg_delete_key(HOST_HKEY_LOCAL_MACHINE, "Software"), HOST_OK);
    EXPECT_EQ(host_reg_open(HOST_HKEY_LOCAL_MACHINE, "Software", &k), HOST_ENOENT);
}

TEST_F(HostRegistry, ValuesOfOtherTypesAreKept) {
    write_file(root / "registry.reg",
               "REGEDIT4\n; made by hand\n\n[HKEY_LOCAL_MACHINE\\Software\\Other\\Deep]\n"
               "\"Count\"=dword:00000010\n\"Blob\"=hex:01,02,\\\n  03,04\n; note\n"
               "\"Name\"=\"x\"\n");
    HostRegKey* k = nullptr;
    ASSERT_EQ(host_reg_open(HOST_HKEY_LOCAL_MACHINE, "Software\\Other\\Deep", &k), HOST_OK);
    // The value exists but is no string, so the answer is HOST_EINVAL and not the HOST_ENOENT of a
    // missing name.
    EXPECT_EQ(query(k, "Count"), "error " + std::to_string(HOST_EINVAL));
    ASSERT_EQ(host_reg_set_string(k, "Name", "y"), HOST_OK);
    host_reg_close(k);
    // Setting one value rewrites the whole file. Line ends become \r\n and blank lines are added
    // after the first line and at the end of the key, but comments, the dword and the continued
    // hex line with its indent come through in their old order.
    EXPECT_EQ(read_file(root / "registry.reg"),
              "REGEDIT4\r\n\r\n; made by hand\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Other\\Deep]\r\n\"Count\"=dword:00000010\r\n"
              "\"Blob\"=hex:01,02,\\\r\n  03,04\r\n; note\r\n\"Name\"=\"y\"\r\n\r\n");
}

TEST_F(HostRegistry, Listing) {
    // "B" and "b" are one value, and Sub and sub are one key. Deep appears only through Deep\Er.
    write_file(
        root / "registry.reg",
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Q]\n\"B\"=\"1\"\n@=\"d\"\n"
        "\"N\"=dword:1\n\"b\"=\"2\"\n[HKEY_LOCAL_MACHINE\\Software\\Q\\Sub]\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Q\\Deep\\Er]\n[HKEY_LOCAL_MACHINE\\Software\\Q\\sub\\x]\n");
    HostRegKey* k = nullptr;
    ASSERT_EQ(host_reg_open(HOST_HKEY_LOCAL_MACHINE, "Software\\Q", &k), HOST_OK);
    // Counts up from index 0 until a call fails, so any error ends the list, not just running out
    // of names. k is captured by reference, which lets the same lambda list the root key opened
    // further down.
    auto list = [&](int (*fn)(HostRegKey*, int, char*, size_t)) {
        std::vector<std::string> names;
        char name[64];
        for (int i = 0; fn(k, i, name, sizeof name) == HOST_OK; i++) names.push_back(name);
        return names;
    };
    // Names come in order of first appearance with their first spelling, and only direct children
    // count: Er and x are left out. The default value is listed as "".
    EXPECT_EQ(list(host_reg_enum_key), (std::vector<std::string>{"Sub", "Deep"}));
    EXPECT_EQ(list(host_reg_enum_value), (std::vector<std::string>{"B", "", "N"}));
    // Room for one character and the NUL, while "Sub" needs four bytes.
    char small[2];
    EXPECT_EQ(host_reg_enum_key(k, 0, small, sizeof small), HOST_ERANGE);
    host_reg_close(k);
    ASSERT_EQ(host_reg_open(HOST_HKEY_LOCAL_MACHINE, "", &k), HOST_OK);
    EXPECT_EQ(list(host_reg_enum_key), (std::vector<std::string>{"Software"}));
    host_reg_close(k);
}

TEST_F(HostRegistry, DamagedFileIsReportedAndKept) {
    // The file's text and a piece of the message that host_reg_last_error must contain.
    struct Case {
        std::string text;
        const char* why;
    } cases[] = {
        {"", "REGEDIT4 expected"},
        {"Windows Registry Editor Version 5.00\r\n", "REGEDIT4 expected"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A\n", "line 2: key header without ']'"},
        {"REGEDIT4\n[HKEY_NOWHERE\\A]\n", "bad key name"},
        {"REGEDIT4\n[HKEY_USERS\\A\\\\B]\n", "bad key name"},
        {"REGEDIT4\n[HKEY_USERS\\" + std::string(256, 'k') + "]\n", "bad key name"},
        {"REGEDIT4\n\"x\"=\"y\"\n", "value outside any key"},
        {"REGEDIT4\n[HKEY_USERS\\A]\n\"Path\"=\"C:\\\\GA", "line 3: unterminated string"},
        {"REGEDIT4\n[HKEY_USERS\\A]\n\"Pa", "unterminated value name"},
        {"REGEDIT4\n[HKEY_USERS\\A]\ngarbage\n", "not a key header, value or comment"},
        {"REGEDIT4\n[HKEY_USERS\\A]\n\"x\" \"y\"\n", "'=' expected"},
    };
    // A fault early in a file too large to be a registry is found without
    // reading the rest.
    std::string big = "REGEDIT4\n[HKEY_USERS\\A]\ngarbage\n";
    // 9 << 20 is 9,437,184 bytes, above the 8 MB limit. Here the bad third line must be reported
    // instead of the size; the next case has no early fault, so there the size is the error.
    big += std::string(9 << 20, ';');
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.push_back({big, "line 3: not a key header"});
    all.push_back({"REGEDIT4\n" + std::string(9 << 20, ';'), "larger than 8 MB"});
    std::string nul = "REGEDIT4\n[HKEY_USERS\\A]\n\"x\"=\"a";
    // The NUL is appended as a character because a string built from a literal would end at it.
    nul += '\0';
    all.push_back({nul + "b\"\n", "NUL byte"});
    // In this loop c is the test case and hides the fixture's drive_c path.
    for (const Case& c : all) {
        write_file(root / "registry.reg", c.text);
        HostRegKey* k = nullptr;
        // Create is used because a success would rewrite the file, so a damaged text taken for an
        // empty registry would be lost.
        EXPECT_EQ(host_reg_create(HOST_HKEY_LOCAL_MACHINE, "SOFTWARE\\X", &k, nullptr),
                  HOST_EBADFILE)
            << c.text;
        EXPECT_NE(std::string(host_reg_last_error()).find(c.why), std::string::npos)
            << host_reg_last_error();
        // For the huge texts the size stands in for the content; a failed comparison would print
        // megabytes.
        if (c.text.size() > 1000) {
            EXPECT_EQ(read_file(root / "registry.reg").size(), c.text.size());
            continue;
        }
        EXPECT_NE(std::string(host_reg_last_error()).find("registry.reg"), std::string::npos);
        EXPECT_EQ(read_file(root / "registry.reg"), c.text); // never replaced
        host_reg_close(k);
    }
    // Nor seeded over on the next start.
    restart();
    // restart also requires host_init to succeed, so a damaged registry does not stop the start.
    // The text left in place is that of the last case.
    EXPECT_EQ(read_file(root / "registry.reg"), all.back().text);
}

// Each create and each set reads, changes and replaces the same file. Without a lock held across
// those steps, one process would write back a text that lacks another's new keys.
TEST_F(HostRegistry, ConcurrentWritersLoseNothing) {
    constexpr int kProcs = 4, kKeys = 15;
    std::vector<pid_t> kids;
    for (int p = 0; p < kProcs; p++) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Counts failed calls and becomes the exit status. Two calls for each of 15 keys give
            // at most 30, which fits the 8 bits of a status.
            int bad = 0;
            for (int i = 0; i < kKeys; i++) {
                std::string key = "SOFTWARE\\P" + std::to_string(p) + "\\K" + std::to_string(i);
                HostRegKey* k = nullptr;
                bad += host_reg_create(HOST_HKEY_LOCAL_MACHINE, key.c_str(), &k, nullptr) != 0;
                bad += host_reg_set_string(k, "V", key.c_str()) != 0;
                host_reg_close(k);
            }
            // _exit keeps the child from running on into TearDown, which would delete the folder
            // its siblings and parent are using.
            _exit(bad);
        }
        kids.push_back(pid);
    }
    for (pid_t pid : kids) {
        int st = 0;
        ASSERT_EQ(waitpid(pid, &st, 0), pid);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    }
    for (int p = 0; p < kProcs; p++)
        for (int i = 0; i < kKeys; i++) {
            std::string key = "SOFTWARE\\P" + std::to_string(p) + "\\K" + std::to_string(i);
            HostRegKey* k = nullptr;
            ASSERT_EQ(host_reg_open(HOST_HKEY_LOCAL_MACHINE, key.c_str(), &k), HOST_OK) << key;
            // The value is the key's own path, so data that landed under the wrong key would be
            // noticed.
            EXPECT_EQ(query(k, "V"), key);
            host_reg_close(k);
        }
    for (const auto& e : fs::directory_iterator(root))
        EXPECT_NE(e.path().extension(), ".tmp") << e.path(); // no temporary file left
}

// A link planted where a temporary file could be expected is never written
// through; the registry is still saved.
TEST_F(HostRegistry, PlantedLinkAtTheTemporaryNameIsNotFollowed) {
    write_file(tmp / "victim", "keep me");
    fs::create_symlink(tmp / "victim", root / "registry.reg.tmp");
    HostRegKey* k = nullptr;
    ASSERT_EQ(host_reg_create(HOST_HKEY_LOCAL_MACHINE, "SOFTWARE\\X", &k, nullptr), HOST_OK);
    ASSERT_EQ(host_reg_set_string(k, "V", "1"), HOST_OK);
    host_reg_close(k);
    EXPECT_EQ(read_file(tmp / "victim"), "keep me");
    EXPECT_TRUE(fs::is_symlink(root / "registry.reg.tmp"));
    // Had the planted link been used as the temporary file and renamed into place, registry.reg
    // would now be a link itself.
    EXPECT_FALSE(fs::is_symlink(root / "registry.reg"));
    EXPECT_NE(read_file(root / "registry.reg").find("\"V\"=\"1\""), std::string::npos);
}

// A writer killed between writing its temporary file and renaming it leaves
// that file; the next change, which holds the lock no such writer can hold
// any more, removes it. Files of other names stay.
TEST_F(HostRegistry, StaleTemporaryFilesAreSweptByTheNextChange) {
    // The swept names have exactly six characters between "registry.reg." and ".tmp"; "toolong"
    // has seven and stays.
    write_file(root / "registry.reg.a1b2c3.tmp", "[HKEY_LOCAL_MACHINE\\HALF");
    write_file(root / "registry.reg.notes.txt", "the user's");
    write_file(root / "registry.reg.toolong.tmp", "not ours");
    fs::create_symlink(tmp / "elsewhere", root / "registry.reg.zzzzzz.tmp");
    HostRegKey* k = nullptr;
    // Software exists here through the seeded Shell Folders key. Opening it is no change, so the
    // stale file must still be there afterwards.
    ASSERT_EQ(host_reg_open(HOST_HKEY_CURRENT_USER, "Software", &k), HOST_OK); // a read
    host_reg_close(k);
    EXPECT_TRUE(fs::exists(root / "registry.reg.a1b2c3.tmp"));
    ASSERT_EQ(host_reg_create(HOST_HKEY_LOCAL_MACHINE, "SOFTWARE\\X", &k, nullptr), HOST_OK);
    host_reg_close(k);
    EXPECT_FALSE(fs::exists(root / "registry.reg.a1b2c3.tmp"));
    // The link's target does not exist, so fs::exists would be false even if the link were still
    // there; is_symlink looks at the link itself.
    EXPECT_FALSE(fs::is_symlink(root / "registry.reg.zzzzzz.tmp"));
    EXPECT_TRUE(fs::exists(root / "registry.reg.notes.txt"));
    EXPECT_TRUE(fs::exists(root / "registry.reg.toolong.tmp"));
}

// A machine root on a read-only medium, without a lock file, can be read.
// (Run as another user when the tests run as root, whom permissions do not
// stop.)
TEST_F(HostRegistry, ReadOnlyRootWithoutLockFileIsRead) {
    HostRegKey* k = nullptr;
    ASSERT_EQ(host_reg_create(HOST_HKEY_LOCAL_MACHINE, "SOFTWARE\\X", &k, nullptr), HOST_OK);
    ASSERT_EQ(host_reg_set_string(k, "V", "ro"), HOST_OK);
    host_reg_close(k);
    // This has to come before the permissions change, since removing a file needs write access to
    // its folder.
    fs::remove(root / "registry.lock");
    for (const fs::path& p : {tmp, root}) fs::permissions(p, fs::perms(0555));
    fs::permissions(root / "registry.reg", fs::perms(0444));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group goes first: once the user is no longer root, setgid would be refused. This
        // happens in a child because the test process could not take root back. Exit 3 means the
        // switch failed, 1 that the key did not open, 2 a wrong value or an accepted change.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        HostRegKey* ro = nullptr;
        if (host_reg_open(HOST_HKEY_LOCAL_MACHINE, "SOFTWARE\\X", &ro) != HOST_OK) _exit(1);
        char buf[16];
        int rc = host_reg_query_string(ro, "V", buf, sizeof buf);
        host_reg_close(ro);
        // A change is refused, not made.
        HostRegKey* w = nullptr;
        bool refused = host_reg_create(HOST_HKEY_LOCAL_MACHINE, "SOFTWARE\\Y", &w, nullptr) != 0;
        _exit(rc == HOST_OK && strcmp(buf, "ro") == 0 && refused ? 0 : 2);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    // TearDown restores the permissions of tmp only, so root must be made writable here or its
    // contents could not be removed.
    for (const fs::path& p : {tmp, root}) fs::permissions(p, fs::perms::owner_all);
    EXPECT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
    // Reading must not have created the lock file either.
    EXPECT_FALSE(fs::exists(root / "registry.lock"));
}

TEST(HostRegistryText, ReformatIsStable) {
    // The text holds a byte order mark, stray spaces, one key under two spellings, and a hex value
    // whose trailing backslash continues onto a blank line.
    const char* in = "\xEF\xBB\xBFREGEDIT4\n\n[HKEY_USERS\\A\\B]\n  \"x\" = \"1\"  \n"
                     "\"h\"=hex:00,\\\n\n[hkey_users\\a\\b]\n@=\"d\"\n";
    char* out = nullptr;
    size_t n = 0;
    ASSERT_EQ(host_reg_reformat(in, strlen(in), &out, &n), HOST_OK) << host_reg_last_error();
    // Copied with its length before the buffer, which belongs to the caller, is released with
    // free.
    std::string once(out, n);
    free(out);
    EXPECT_EQ(once, "REGEDIT4\r\n\r\n[HKEY_USERS\\A\\B]\r\n"
                    "\"x\" = \"1\"\r\n\"h\"=hex:00,\\\r\n\r\n@=\"d\"\r\n\r\n");
    // Formatting the result again must change nothing, so repeated saves do not make the text
    // drift.
    ASSERT_EQ(host_reg_reformat(once.data(), once.size(), &out, &n), HOST_OK);
    EXPECT_EQ(std::string(out, n), once);
    free(out);
}
