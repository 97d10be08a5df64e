// Directory creation with its log entries, the directory stack, and the
// per-type drive tables.
#include "tests/uninst/fixture.h"

#include <cstring>

#include "install/instsys.h"
#include "install/uninst.h"

namespace {

class DirsTest : public MachineFixture {
protected:
    // The entries between the begin and end lines of the closed temporary log.
    std::vector<std::string> closeAndReadEntries() {
        // Cleared before the close, so TearDown does not close the same log a second time.
        uninstCreateDone = false;
        uninstClose();
        auto lines = crlfLines(qvtest::readWhole(c / "uninst.log"));
        std::vector<std::string> out;
        bool in = false;
        // The end line is tested before an entry is stored and the begin line after it, so neither
        // marker lands in the result.
        for (auto& l : lines) {
            if (l == "-- Log End--") break;
            if (in) out.push_back(l);
            if (l == "-- Log Begin --") in = true;
        }
        return out;
    }
    // A failed assertion leaves only this helper, not the test; the flag then stays false and
    // TearDown closes nothing.
    void openLog() {
        ASSERT_EQ(uninstCreate("T", "C:\\"), 1);
        uninstCreateDone = true;
    }
    void TearDown() override {
        if (uninstCreateDone) uninstClose();
        MachineFixture::TearDown();
    }
    bool uninstCreateDone = false;
};

// A is there beforehand and gets no entry. For A\B\C the missing parent B is logged before C, so
// the log read backwards gives a folder before its parent.
TEST_F(DirsTest, MakesMissingParentsFirstAndLogsOnlyWhatItMade) {
    fs::create_directories(c / "A");
    openLog();
    EXPECT_EQ(createDir("C:\\A\\B\\C"), 1);
    EXPECT_EQ(createDir("C:\\A\\B\\C\\"), 1); // exists now: no entry
    EXPECT_EQ(createDir("C:\\A\\D\\"), 1);    // trailing backslash: same directory
    EXPECT_TRUE(fs::is_directory(c / "A" / "B" / "C"));
    EXPECT_TRUE(fs::is_directory(c / "A" / "D"));
    EXPECT_EQ(
        closeAndReadEntries(),
        (std::vector<std::string>{"MadeDir C:\\A\\B", "MadeDir C:\\A\\B\\C", "MadeDir C:\\A\\D"}));
}

// Only NOSLASH yields an entry, written without its trailing backslash; the failed calls and the
// name that already exists leave none.
TEST_F(DirsTest, FailuresReturnZero) {
    openLog();
    writeFile(c / "FILE", "x");
    EXPECT_EQ(createDir("C:\\FILE\\SUB"), 0); // parent is a file
    EXPECT_EQ(createDir("Q:\\GAMES"), 0);     // no such drive
    EXPECT_EQ(createDir("NOSLASH\\"), 1);     // relative, in the current folder
    EXPECT_EQ(createDir(std::string(300, 'a').c_str()), 0);
    EXPECT_EQ(createDir("C:\\FILE"), 1); // exists (as a file): 1, as the system reports
    EXPECT_EQ(closeAndReadEntries(), std::vector<std::string>{"MadeDir NOSLASH"});
}

TEST_F(DirsTest, ExistsDirSeesAnyEntry) {
    writeFile(c / "F", "x");
    EXPECT_EQ(existsDir("C:\\F"), 1);
    EXPECT_EQ(existsDir("c:\\windows"), 1);
    EXPECT_EQ(existsDir("C:\\NONE"), 0);
}

// Taken from the top, the stack gives MISSING (fails), A\B\C, A\B and A (each empty by the time
// its turn comes), then K, which still holds a file and fails: 2 failures. The 300-character name
// was refused by pushDir and is not counted.
TEST_F(DirsTest, StackRemovesNewestFirstAndCountsFailures) {
    fs::create_directories(c / "A" / "B" / "C");
    fs::create_directories(c / "K");
    writeFile(c / "K" / "f", "x");
    EXPECT_EQ(pushDir("C:\\K"), 1);
    EXPECT_EQ(pushDir("C:\\A"), 1);
    EXPECT_EQ(pushDir("C:\\A\\B"), 1);
    EXPECT_EQ(pushDir("C:\\A\\B\\C"), 1);
    EXPECT_EQ(pushDir("C:\\MISSING"), 1);
    EXPECT_EQ(pushDir(("C:\\" + std::string(300, 'a')).c_str()), 0);
    EXPECT_EQ(processDirStack(), 2); // MISSING and K
    EXPECT_FALSE(fs::exists(c / "A"));
    EXPECT_TRUE(fs::exists(c / "K" / "f"));
    // Failed entries are dropped too: K is still on the disk, yet a second pass has nothing to
    // count.
    EXPECT_EQ(processDirStack(), 0); // the stack is empty
}

// ---- Drive tables ---------------------------------------------------------

uint64_t g_free[26];
// The letter must be a capital from A to Z, as it indexes the table directly. The table's value is
// stored even for an absent drive, so a caller that reports 0 bytes there must have cleared the
// count itself.
int fakeFree(char letter, uint64_t* bytes) {
    int i = letter - 'A';
    *bytes = g_free[i];
    return g_free[i] == 1 ? HOST_ENOENT : HOST_OK; // 1 stands for "no drive"
}

class DriveTest : public MachineFixture {
protected:
    void SetUp() override {
        MachineFixture::SetUp();
        // The table is global and outlives a test, so each test starts with all 26 drives absent
        // and adds its own.
        std::fill(std::begin(g_free), std::end(g_free), 1u);
        instSetFreeSpaceFunc(fakeFree);
    }
    void TearDown() override {
        freeDriveSizes();
        instSetFreeSpaceFunc(nullptr);
        MachineFixture::TearDown();
    }
    static void setType(int i, const char* name, uint32_t size) {
        snprintf(instTypes[i].name, sizeof instTypes[i].name, "%s", name);
        instTypes[i].size = size;
    }
    // Copies the lines into strings, so a result stays usable after the lists are rebuilt or
    // freed. An empty list must come as a null pointer.
    static std::vector<std::string> list(int type) {
        int n = -1;
        char** lines = getDriveSizesList(type, &n);
        std::vector<std::string> out;
        for (int i = 0; i < n; i++) out.push_back(lines[i]);
        if (n == 0) {
            EXPECT_EQ(lines, nullptr);
        }
        return out;
    }
};

// Drives are numbered from 1 for A, so 3 is C, 8 is H, and 27 lies past Z.
TEST_F(DriveTest, FreeSpaceQuery) {
    g_free['C' - 'A'] = 5000;
    uint64_t bytes = 99;
    EXPECT_EQ(getDiskFreeSpace(3, &bytes), 1);
    EXPECT_EQ(bytes, 5000u);
    // D is absent: the call fails and also clears the 5000 left in bytes.
    EXPECT_EQ(getDiskFreeSpace(4, &bytes), 0);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(getDiskFreeSpace(3, nullptr), 0);
    EXPECT_EQ(getDiskFreeSpace(27, &bytes), 0);
    g_free['H' - 'A'] = 70000000000u; // kept whole, as a drive typed into the box is judged
    EXPECT_EQ(getDiskFreeSpace(8, &bytes), 1);
    EXPECT_EQ(bytes, 70000000000u);
    EXPECT_EQ(instHasRoom(bytes, 0xFFFFFFFFu), 1);
    // 3900000000 x 1.13 is 4407000000, more than the 4294967295 free. Cut to 32 bits the product
    // would be 112032704 and seem to fit.
    EXPECT_EQ(instHasRoom(4294967295u, 3900000000u), 0);
}

// A is skipped despite its 100 bytes, and D because it has none free.
TEST_F(DriveTest, DrivesAreCToZWithSpaceInLetterOrder) {
    g_free[0] = 100; // A: never considered
    g_free['C' - 'A'] = 500;
    g_free['D' - 'A'] = 0; // the CD
    g_free['Z' - 'A'] = 7;
    g_free['F' - 'A'] = 0xFFFFFFFFu;
    char d[26][3];
    uint64_t f[26];
    ASSERT_EQ(getDriveInfo(d, f), 3);
    EXPECT_STREQ(d[0], "C:");
    EXPECT_STREQ(d[1], "F:");
    EXPECT_STREQ(d[2], "Z:");
    EXPECT_EQ(f[0], 500u);
    EXPECT_EQ(f[1], 0xFFFFFFFFu);
    EXPECT_EQ(f[2], 7u);
}

// Small needs 113000000 bytes: E has just that, G is one byte short. Big needs 1017000000, which
// only H has. A megabyte here is 1000000 bytes and fractions are dropped, so G shows 112.
TEST_F(DriveTest, TypesListTheDrivesWithRoomForSizeTimes113) {
    setText("Strings", "DriveListEntry", "%c: (%lu MB free)");
    g_free['C' - 'A'] = 500000000u;
    g_free['E' - 'A'] = 113000000u; // exactly enough for 100 MB
    g_free['G' - 'A'] = 112999999u;
    g_free['H' - 'A'] = 70000000000u; // 70 GB: past any 32-bit count
    numInstTypes = 4;
    setType(0, "Small", 100000000u);
    setType(1, "Big", 900000000u);
    setType(2, "Empty", 0);
    setType(3, "Huge", 0xFFFFFFFFu);
    ASSERT_EQ(initDriveSizes(), 1);
    EXPECT_EQ(list(0), (std::vector<std::string>{"C: (500 MB free)", "E: (113 MB free)",
                                                 "H: (70000 MB free)"}));
    EXPECT_EQ(getDriveLetter(0, 1), 'E');
    EXPECT_EQ(list(1), std::vector<std::string>{"H: (70000 MB free)"});
    EXPECT_EQ(list(2), (std::vector<std::string>{"C: (500 MB free)", "E: (113 MB free)",
                                                 "G: (112 MB free)", "H: (70000 MB free)"}));
    // 4.29 GB x 1.13 needs more than 4 GB: only the big drive holds it.
    EXPECT_EQ(list(3), std::vector<std::string>{"H: (70000 MB free)"});
    // Empty lists four drives, at 0 to 3, so 4 is past the end and gives 0.
    EXPECT_EQ(getDriveLetter(2, 4), 0);
    EXPECT_EQ(getDriveLetter(-1, 0), 0);
    EXPECT_EQ(list(16), std::vector<std::string>{});
    // Built twice, the lists are the same (the first set is released).
    ASSERT_EQ(initDriveSizes(), 1);
    EXPECT_EQ(list(0).size(), 3u);
}

// A format with the wrong conversions, or too many, gives way to the built-in line "C: 2 MB".
// Leaving out the size is allowed, as "%c%%" shows.
TEST_F(DriveTest, UnsafeLineFormatsAreNotUsed) {
    g_free['C' - 'A'] = 2000000u;
    numInstTypes = 1;
    setType(0, "T", 0);
    const char* cases[][2] = {
        {"%c %u", "C 2"},  {"%s %s", "C: 2 MB"}, {"%c %u %u", "C: 2 MB"},
        {"%n", "C: 2 MB"}, {"%c%%", "C%"},
    };
    for (auto& k : cases) {
        setText("Strings", "DriveListEntry", k[0]);
        initDriveSizes();
        EXPECT_EQ(list(0), std::vector<std::string>{k[1]}) << k[0];
    }
    // A line longer than the 100-byte buffer is cut to 99 characters.
    setText("Strings", "DriveListEntry", (std::string(150, 'x') + "%c").c_str());
    initDriveSizes();
    EXPECT_EQ(list(0).at(0), std::string(99, 'x'));
}

} // namespace
