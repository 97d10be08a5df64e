// INI configuration: the line grammar, values, comma lists, saving, and
// files that are not text at all.
#include "lib/config/config.h"
#include "lib/host/host.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every test gets a fresh machine root; files live on its drive C.
class Cfg : public ::testing::Test {
protected:
    // Runs once for the suite, so files that one test writes are still there for the next test in
    // the same process. The process id in the folder name keeps test processes running side by
    // side apart, and QV_ROOT has to be set before host_init runs.
    static void SetUpTestSuite() {
        root = fs::temp_directory_path() / ("qv_config_test_" + std::to_string(::getpid()));
        // Clears what an earlier process with the same id may have left behind.
        fs::remove_all(root);
        fs::create_directories(root);
        setenv("QV_ROOT", root.c_str(), 1);
        ASSERT_EQ(host_init(), 0);
    }
    static void TearDownTestSuite() { fs::remove_all(root); }
    void SetUp() override { ASSERT_EQ(cfgInit(&cfg, 24), 1); }
    void TearDown() override { cfgExit(&cfg); }

    // Binary mode keeps CR LF and zero bytes exactly as given. A failed ASSERT in this helper
    // returns from the helper only; the calling test is marked failed but goes on.
    static void write(const char* dos, const std::string& bytes) {
        FILE* f = host_fopen(dos, "wb");
        ASSERT_NE(f, nullptr) << dos;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // Returns a marker for a file that cannot be opened, so a comparison fails with readable text
    // instead of passing a null stream to fgetc.
    static std::string read(const char* dos) {
        FILE* f = host_fopen(dos, "rb");
        std::string s;
        if (!f) return "<missing>";
        // An int rather than a char, so that the byte 0xFF is not taken for EOF.
        int c;
        while ((c = std::fgetc(f)) != EOF) s += (char)c;
        std::fclose(f);
        return s;
    }
    // Merges the text into the current cfg without clearing it first, so several calls in one test
    // build on each other.
    void load(const std::string& text) {
        write("C:\\test.ini", text);
        ASSERT_EQ(cfgLoad(&cfg, "C:\\test.ini", 0), 1);
    }
    // Copies the stored text, so the result outlives later changes to the Config. The marker tells
    // a missing key from a key with an empty value, which comes back as "".
    std::string get(const char* section, const char* key) {
        char* v = nullptr;
        return cfgGetString(&cfg, section, key, &v) ? std::string(v) : "<absent>";
    }
    // The Config's own list has one entry per section; the keys sit in a second array behind each
    // entry.
    int sections() const { return cfg.size; }

    // Static because SetUpTestSuite fills it before any fixture object exists.
    static fs::path root;
    Config cfg{};
};
fs::path Cfg::root;

// The comment is cut first, so "x=1 ; [Y]" is a key. Next a complete [..] pair makes the line a
// header even with an equals sign in it, as in "Note=see [1] below". Without a closing bracket
// "a[=b" is a key named "a[". Only the first equals sign splits, so "a=b=c" gives "b=c".
TEST_F(Cfg, LineGrammar) {
    struct {
        const char* line;
        const char* section; // where the key should land (after the line)
        const char* key;
        const char* value; // "<absent>" when nothing is stored
    } cases[] = {
        {"  Title = My Game ; shown at the top\n", "T", "Title", "My Game"},
        {"Path=C:\\GAMES;X\n", "T", "Path", "C:\\GAMES"},
        {"Note=see [1] below\n", "1", "Note", "<absent>"},
        {"  [ Install ]  \n", "Install", "", "<absent>"},
        {"[Install\n", "T", "[Install", "<absent>"},
        {"a[=b\n", "T", "a[", "b"},
        {"=x\n", "T", "", "x"},
        {"k=\n", "T", "k", ""},
        {"a=b=c\n", "T", "a", "b=c"},
        {"k = v\r\n", "T", "k", "v"},
        {"\t k \v=\f v \r\n", "T", "k", "v"},
        {"; [X] a=1\n", "T", "a", "<absent>"},
        {"x=1 ; [Y]\n", "T", "x", "1"},
        {"]a=[b\n", "T", "]a", "[b"},
        {"junk [S] junk=1\n", "S", "junk", "<absent>"},
        {"[]\n", "", "k", "<absent>"},
        {"no equals sign\n", "T", "no equals sign", "<absent>"},
        {"last=line", "T", "last", "line"},
    };
    for (auto& c : cases) {
        cfgExit(&cfg);
        ASSERT_EQ(cfgInit(&cfg, 24), 1);
        // The current section outlives cfgExit, so each case first sets it to T. Otherwise a
        // header from the case before would decide where this key lands.
        load(std::string("[T]\n") + c.line);
        EXPECT_EQ(get(c.section, c.key), c.value) << c.line;
        // A header alone stores nothing; a section comes into being with its first key. So a line
        // that yields no key must leave the Config with no sections, not even T.
        if (std::string(c.value) == "<absent>") {
            EXPECT_EQ(sections(), 0) << c.line;
        }
    }
}

// [GENERAL] reopens the first section instead of adding a third: a=2 replaces A=1 and b=3 joins
// it, which leaves two sections.
TEST_F(Cfg, SectionsAndKeysFoldCaseAndRepeat) {
    load("[General]\nA=1\n[other]\nz=0\n[GENERAL]\na=2\nb=3\n");
    EXPECT_EQ(get("general", "A"), "2");
    EXPECT_EQ(get("General", "B"), "3");
    EXPECT_EQ(sections(), 2);
}

// Loading merges by folded names: "run" under [install] replaces Run, while Size, which the file
// does not mention, keeps its default of 10.
TEST_F(Cfg, FileOverridesDefaultsAndKeepsTheRest) {
    ASSERT_EQ(cfgSetString(&cfg, "Install", "Run", "setup.exe"), 1);
    ASSERT_EQ(cfgSetValue(&cfg, "Install", "Size", 10), 1);
    load("[install]\nrun = go.exe\n");
    EXPECT_EQ(get("Install", "Run"), "go.exe");
    EXPECT_EQ(get("Install", "Size"), "10");

    // A file that does not exist counts as an empty one: the result is 1 and the stored entries
    // stay.
    EXPECT_EQ(cfgLoad(&cfg, "C:\\missing.ini", 0), 1);
    EXPECT_EQ(get("Install", "Run"), "go.exe");
    // Through the archive with no database open: nothing to read, still 1.
    EXPECT_EQ(cfgLoad(&cfg, "missing.ini", 1), 1);
    EXPECT_EQ(get("Install", "Size"), "10");
}

// The second text starts without a header, so x goes to Mouse, the last header of the first text,
// until [Keys] takes over.
TEST_F(Cfg, CurrentSectionSurvivesBetweenLoads) {
    load("[Video]\nw=1\n[Mouse]\nspeed=2\n");
    load("x=1\n[Keys]\ny=2\n");
    EXPECT_EQ(get("Mouse", "x"), "1");
    EXPECT_EQ(get("Keys", "y"), "2");
}

TEST_F(Cfg, ResetSectionStartsTheNextFileAsTheFirst) {
    load("[Video]\nw=1\n[Mouse]\nspeed=2\n");
    // Without this call x would land in Mouse. After it, a key ahead of any header goes to the
    // section named "Unknown".
    cfgResetSection();
    load("x=1\n");
    EXPECT_EQ(get("Unknown", "x"), "1");
    EXPECT_EQ(get("Mouse", "x"), "<absent>");
}

// The classifier cfgLoad uses, seen from outside: what it cuts and points at.
TEST_F(Cfg, ParseLineClassifiesOnePiece) {
    struct {
        const char* piece;
        int kind;
        const char* name;
        const char* value;
    } cases[] = {
        {"  Title = My Game ; shown\n", CFG_LINE_KEY, "Title", "My Game"},
        {"Note=see [1] below\n", CFG_LINE_SECTION, "1", nullptr},
        {"  [ Install ]  \n", CFG_LINE_SECTION, "Install", nullptr},
        {"a[=b\n", CFG_LINE_KEY, "a[", "b"},
        {"; k=v\n", CFG_LINE_IGNORED, nullptr, nullptr},
        {"text\n", CFG_LINE_IGNORED, nullptr, nullptr},
        {"=\n", CFG_LINE_KEY, "", ""},
    };
    for (auto& c : cases) {
        // The parser needs text it may write to, and the table holds literals. The copy also has
        // to live as long as the name and value pointers in l are used.
        std::string piece = c.piece;
        CfgLine l;
        EXPECT_EQ(cfgParseLine(piece.data(), &l), c.kind) << c.piece;
        EXPECT_EQ(l.kind, c.kind) << c.piece;
        // A std::string cannot be built from a null pointer, so null gets a marker. That also
        // keeps a header's null value apart from the empty name and value of a lone "=".
        EXPECT_EQ(l.name ? std::string(l.name) : "<null>", c.name ? c.name : "<null>") << c.piece;
        EXPECT_EQ(l.value ? std::string(l.value) : "<null>", c.value ? c.value : "<null>")
            << c.piece;
    }
}

TEST_F(Cfg, KeysBeforeAnyHeaderGoToUnknown) {
    // Needs a process in which nothing has been loaded yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test program again for the child, so no earlier test has set
    // a current section there. Code 7 means both keys were found where expected; a wrong value
    // gives 1.
    EXPECT_EXIT(
        {
            load("a=1\n[S]\nb=2\n");
            std::exit(get("Unknown", "a") == "1" && get("S", "b") == "2" ? 7 : 1);
        },
        ::testing::ExitedWithCode(7), "");
}

// Leading white space and one sign are accepted, then digits up to the first other character, so
// "0x10" gives 0. Numbers out of range stop at INT_MAX or INT_MIN. The return value says that the
// key exists, not that its text is a number: "abc" returns 1 with 0.
TEST_F(Cfg, Values) {
    struct {
        const char* text;
        int value;
    } cases[] = {
        {"12abc", 12},
        {"abc", 0},
        {" -7", -7},
        {"+5", 5},
        {"\t\n 42 ", 42},
        {"", 0},
        {"-", 0},
        {"0x10", 0},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"99999999999999999999", INT_MAX},
        {"-99999999999999999999", INT_MIN},
    };
    for (auto& c : cases) {
        ASSERT_EQ(cfgSetString(&cfg, "V", "k", c.text), 1);
        // A start value that no case expects, so a result of 0 proves that v was written.
        int v = 12345;
        EXPECT_EQ(cfgGetValue(&cfg, "V", "k", &v), 1) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    // A missing key leaves the variable alone, so a caller can put its default there beforehand.
    int v = 5;
    EXPECT_EQ(cfgGetValue(&cfg, "V", "missing", &v), 0);
    EXPECT_EQ(v, 5);
    ASSERT_EQ(cfgSetValue(&cfg, "V", "n", INT_MIN), 1);
    EXPECT_EQ(get("V", "n"), "-2147483648");
    ASSERT_EQ(cfgSetValue(&cfg, "V", "n", 31), 1);
    EXPECT_EQ(get("V", "n"), "31");
}

TEST_F(Cfg, SetStringReplacesAndAcceptsItsOwnStoredText) {
    ASSERT_EQ(cfgSetString(&cfg, "S", "Key", "one"), 1);
    char* v;
    ASSERT_EQ(cfgGetString(&cfg, "S", "key", &v), 1);
    // Setting a key to its own stored value, under its own stored name.
    const assoc_array* s = static_cast<const assoc_array*>(cfg.list[0].data);
    // Name, key and value all point into the Config's own storage here. A set that released the
    // old text before copying the new one would read freed memory.
    ASSERT_EQ(cfgSetString(&cfg, cfg.list[0].name, s->list[0].name, v), 1);
    EXPECT_EQ(get("s", "KEY"), "one");
    ASSERT_EQ(cfgSetString(&cfg, "S", "KEY", "two"), 1);
    EXPECT_EQ(get("S", "key"), "two");
    // Both spellings of the key share one entry, so the count stays at 1.
    EXPECT_EQ(s->size, 1);
}

TEST_F(Cfg, NullArgumentsFail) {
    char* v;
    int n = 0;
    EXPECT_EQ(cfgInit(nullptr, 4), 0);
    EXPECT_EQ(cfgGetString(nullptr, "a", "b", &v), 0);
    EXPECT_EQ(cfgGetString(&cfg, nullptr, "b", &v), 0);
    EXPECT_EQ(cfgGetString(&cfg, "a", nullptr, &v), 0);
    EXPECT_EQ(cfgGetString(&cfg, "a", "b", nullptr), 0);
    EXPECT_EQ(cfgSetString(&cfg, "a", "b", nullptr), 0);
    EXPECT_EQ(cfgSetString(&cfg, nullptr, "b", "c"), 0);
    EXPECT_EQ(cfgGetValue(&cfg, "a", "b", nullptr), 0);
    EXPECT_EQ(cfgLoad(&cfg, nullptr, 0), 0);
    EXPECT_EQ(cfgLoad(nullptr, "x", 0), 0);
    EXPECT_EQ(cfgSave(&cfg, nullptr, 0), 0);
    EXPECT_EQ(cfgGetCommaList(&cfg, "a", "b", nullptr), nullptr);
    // No argument is null here; the key is simply absent, and that gives null as well.
    EXPECT_EQ(cfgGetCommaList(&cfg, "a", "b", &n), nullptr);
    cfgExit(nullptr);
    cfgFreeCommaList(nullptr, 3);
}

// Pieces of no length are skipped, but the test comes before the trimming: the blank in "a, ,b" is
// a piece and becomes "". Only leading blanks are trimmed, so "Custom " keeps its last one.
TEST_F(Cfg, CommaLists) {
    using V = std::vector<std::string>;
    struct {
        const char* value;
        V items;
    } cases[] = {
        {"Typical, Custom ,Full", {"Typical", "Custom ", "Full"}},
        {"a,,b", {"a", "b"}},
        {",a,", {"a"}},
        {"a, ,b", {"a", "", "b"}},
        {"  single  ", {"single  "}},
        {",,,", {}},
    };
    for (auto& c : cases) {
        ASSERT_EQ(cfgSetString(&cfg, "L", "k", c.value), 1);
        // An impossible count shows whether the call wrote to it. When the list is null the count
        // is untouched, so callers must check the pointer before using the count.
        int count = -5;
        char** list = cfgGetCommaList(&cfg, "L", "k", &count);
        if (c.items.empty()) {
            EXPECT_EQ(list, nullptr) << c.value;
            EXPECT_EQ(count, -5) << c.value;
            continue;
        }
        ASSERT_NE(list, nullptr) << c.value;
        EXPECT_EQ(V(list, list + count), c.items) << c.value;
        cfgFreeCommaList(list, count);
    }
    ASSERT_EQ(cfgSetString(&cfg, "L", "empty", ""), 1);
    int count = -5;
    EXPECT_EQ(cfgGetCommaList(&cfg, "L", "empty", &count), nullptr);
    EXPECT_EQ(cfgGetCommaList(&cfg, "L", "absent", &count), nullptr);
    EXPECT_EQ(count, -5);
}

// The entries go in out of order. Sorting folds case, so "a" comes before "B", where plain byte
// order would put "B" first. A blank line ends each section.
TEST_F(Cfg, SaveWritesSortedSectionsAndKeys) {
    ASSERT_EQ(cfgSetString(&cfg, "B", "y", "2"), 1);
    ASSERT_EQ(cfgSetString(&cfg, "B", "X", "1"), 1);
    ASSERT_EQ(cfgSetString(&cfg, "a", "k", "v w"), 1);
    ASSERT_EQ(cfgSave(&cfg, "C:\\out.ini", 0), 1);
    EXPECT_EQ(read("C:\\out.ini"), "[a]\nk=v w\n\n[B]\nX=1\ny=2\n\n");

    Config back{};
    ASSERT_EQ(cfgInit(&back, 4), 1);
    ASSERT_EQ(cfgLoad(&back, "C:\\out.ini", 0), 1);
    char* v;
    ASSERT_EQ(cfgGetString(&back, "b", "x", &v), 1);
    EXPECT_STREQ(v, "1");
    cfgExit(&back);

    // A folder that does not exist makes the save fail with 0.
    EXPECT_EQ(cfgSave(&cfg, "C:\\no such folder\\out.ini", 0), 0);
    EXPECT_EQ(cfgSave(&cfg, "out.ini", 1), 0); // no archive database is open

    // A Config never set up, or released, is not saved: the file stays.
    Config never{};
    EXPECT_EQ(cfgSave(&never, "C:\\out.ini", 0), 0);
    Config gone{};
    ASSERT_EQ(cfgInit(&gone, 4), 1);
    ASSERT_EQ(cfgSetString(&gone, "s", "k", "v"), 1);
    cfgExit(&gone);
    EXPECT_EQ(cfgSave(&gone, "C:\\out.ini", 0), 0);
    EXPECT_EQ(read("C:\\out.ini"), "[a]\nk=v w\n\n[B]\nX=1\ny=2\n\n");
    // Neither the successful nor the refused saves may leave a .tmp file on drive C.
    for (const auto& e : fs::directory_iterator(root / "drive_c"))
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

TEST_F(Cfg, LongLinesAreReadInPiecesOf255) {
    std::string value(5000, 'v');
    std::string second = std::string(255, 'p') + "second=piece\n";
    load("[Long]\nk=" + value + "\n" + second + "[" + std::string(400, 'S') + "]\nafter=1\n");
    // "k=" takes 2 of the 255 characters, which leaves 253 for the value. The other 4747 v's
    // arrive as pieces without an equals sign and are ignored.
    EXPECT_EQ(get("Long", "k"), std::string(253, 'v'));
    // The 255 p's fill one piece; "second=piece" is parsed as a line of its own.
    EXPECT_EQ(get("Long", "second"), "piece");
    // A header split across pieces is no header: the section stays.
    EXPECT_EQ(get("Long", "after"), "1");
    // The longest header a piece can hold names its section in full.
    std::string name(253, 'N');
    // 253 N's and two brackets make exactly 255 characters, so the closing bracket still falls
    // into the first piece.
    load("[" + name + "]\nk=1\n");
    EXPECT_EQ(get(name.c_str(), "k"), "1");
}

TEST_F(Cfg, BinaryInputIsHarmless) {
    static const char bin[] = "[Bin]\na=1\0hidden=2\nb\0=3\nc=4\n";
    // The explicit length keeps the zero bytes inside the text; building the string from the
    // pointer alone would stop at the first. The -1 drops only the literal's own terminator.
    load(std::string(bin, sizeof bin - 1));
    EXPECT_EQ(get("Bin", "a"), "1");
    // A zero byte ends the text of its line, so "hidden=2" is not seen, yet reading goes on with
    // the next line.
    EXPECT_EQ(get("Bin", "hidden"), "<absent>");
    EXPECT_EQ(get("Bin", "c"), "4");

    std::string garbage;
    // A fixed seed gives the same bytes on each run with the same C library, so a failure can be
    // repeated.
    std::srand(3);
    for (int i = 0; i < 20000; i++) garbage += (char)(std::rand() & 0xff);
    load(garbage);
    load("[Unterminated\nk=v\n[also");
    EXPECT_EQ(cfgSetString(&cfg, "After", "ok", "1"), 1);
    EXPECT_EQ(get("After", "ok"), "1");
    // Whatever garbage stored saves and reloads.
    ASSERT_EQ(cfgSave(&cfg, "C:\\garbage.ini", 0), 1);
}

// Value strings and comma lists go through the registered allocator.
int live = 0;
void* count_malloc(size_t n) {
    return live++, std::malloc(n);
}
// Leaves the count alone, since one block takes the place of another.
void* count_realloc(void* p, size_t n) {
    return std::realloc(p, n);
}
void count_free(void* p) {
    live--, std::free(p);
}

TEST_F(Cfg, RegisteredAllocatorGetsValueStrings) {
    // Must come before the first value is stored, so that each block count_free receives was also
    // counted by count_malloc.
    cfgRegisterMem(count_malloc, count_realloc, count_free);
    ASSERT_EQ(cfgSetString(&cfg, "M", "a", "x,y"), 1);
    ASSERT_EQ(cfgSetString(&cfg, "M", "a", "x,y,z"), 1);
    // The second set released the first string. The section and key names do not show up in this
    // count.
    EXPECT_EQ(live, 1);
    int n = 0;
    char** list = cfgGetCommaList(&cfg, "M", "a", &n);
    ASSERT_EQ(n, 3);
    // The stored value, three item strings and the array of pointers.
    EXPECT_EQ(live, 1 + 3 + 1);
    cfgFreeCommaList(list, n);
    // Released while the counting functions are still registered, since they allocated the
    // strings. The cfgInit at the end gives TearDown a Config that is set up again.
    cfgExit(&cfg);
    EXPECT_EQ(live, 0);
    cfgRegisterMem(nullptr, nullptr, nullptr);
    ASSERT_EQ(cfgInit(&cfg, 2), 1);
}

} // namespace
