// The end programs of [End]: command building, macros, quoting, buffers, and
// real starts of a small recording program.
#include "tests/install/fixture.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "install/instlib.h"

namespace {

// Checks how an end program's command is built from an [End] entry and how it is started. Each
// test stores an entry with setEnd, then inspects the fields buildExternalCommand fills in, or
// lets runExternal start a copied recording program and reads back what that program saw. The
// macros draw on globals (sourcePath, destPath, instTypes, installType), so SetUp gives them known
// values before every test. The recorder gets its output file and exit status through environment
// variables, which TearDown clears again. The last test stands apart and checks how a failed
// opening of the archive is reported.
class InstallEndPrograms : public InstallFixture {
protected:
    void SetUp() override {
        InstallFixture::SetUp();
        ASSERT_EQ(initSettings(), 1); // defaults only; [End] is set by each test
        // The CD folder is the current one, so this yields D:\, the value %srcdir% and %srcdrive%
        // are expected to show below.
        ASSERT_EQ(host_getcwd(sourcePath, sizeof sourcePath), HOST_OK);
        // The space in the path matters: it makes %destdir% come out quoted.
        std::snprintf(destPath, sizeof destPath, "C:\\Program Files\\Game");
        // The type table is global and outlives a test, so it is emptied before the single type is
        // filled in.
        std::memset(instTypes, 0, sizeof instTypes);
        std::snprintf(instTypes[0].name, sizeof instTypes[0].name, "Typical");
        std::snprintf(instTypes[0].fullName, sizeof instTypes[0].fullName, "Typical (1.4 MB)");
        instTypes[0].size = 1234567;
        numInstTypes = 1;
        installType = 0;
    }
    void TearDown() override {
        // The environment belongs to the whole test process. A QV_EXIT left set would make
        // recorders started by later tests exit with that status.
        unsetenv("QV_RECORD");
        unsetenv("QV_EXIT");
        numInstTypes = 0;
        InstallFixture::TearDown();
    }
    // A failed assertion in here leaves only this helper, and the calling test carries on with the
    // old entry.
    void setEnd(const char* key, const std::string& value) {
        ASSERT_EQ(cfgSetString(&settings, "End", key, value.c_str()), 1);
    }
    // Puts the recording program on the CD under a native name.
    void installRecorder(const std::string& relative) {
        // The name is a host path with forward slashes. Copying keeps the file's permissions, so
        // the copy can still be executed.
        std::filesystem::path p = cd / relative;
        std::filesystem::create_directories(p.parent_path());
        std::filesystem::copy_file(INSTALL_ARGV_RECORD, p,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // The recorded lines: working directory, then argv.
    std::vector<std::string> record(bool waitForIt = false) {
        std::filesystem::path p = tmp / "record.txt";
        // Waits at most 500 x 10 ms, about five seconds. The recorder renames its finished file
        // into place, so once the name exists the record is complete. If it never appears the
        // result is empty, and the caller's size check fails.
        for (int i = 0; waitForIt && i < 500 && !std::filesystem::exists(p); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<std::string> lines;
        std::ifstream in(p);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    // The record lies beside the CD folder, not in it, and goes away with the temp folder. Its
    // absolute path stays valid whatever folder the program is started in.
    void recordTo() { setenv("QV_RECORD", (tmp / "record.txt").c_str(), 1); }
};

TEST(InstallStrcatAddQuotes, QuotesOnSpaceOnly) {
    // Text already in the buffer is kept and the new text goes after it. The caller supplies the
    // separating space.
    char buf[32] = "x ";
    EXPECT_EQ(strcatAddQuotes(buf, sizeof buf, "C:\\A B"), buf);
    EXPECT_STREQ(buf, "x \"C:\\A B\"");
    char tab[32] = "";
    strcatAddQuotes(tab, sizeof tab, "a\tb");
    EXPECT_STREQ(tab, "a\tb");
    // An empty text adds nothing, not even a pair of quotes, so it would not survive as an
    // argument of its own.
    char empty[4] = "";
    strcatAddQuotes(empty, sizeof empty, "");
    EXPECT_STREQ(empty, "");
}

TEST(InstallStrcatAddQuotes, WindowsRulesGiveTheTextBack) {
    struct Case {
        const char* src;
        const char* out;
    } cases[] = {
        {"C:\\GAMES\\", "C:\\GAMES\\"},           // no space: as it stands
        {"C:\\My Game\\", "\"C:\\My Game\\\\\""}, // closing quote not escaped
        {"Big \"One\"", "\"Big \\\"One\\\"\""},
        {"a\\\"b", "a\\\\\\\"b"},
        {"x\\y z", "\"x\\y z\""}, // backslashes elsewhere stay
    };
    for (const Case& c : cases) {
        char buf[64] = "";
        ASSERT_EQ(strcatAddQuotes(buf, sizeof buf, c.src), buf) << c.src;
        EXPECT_STREQ(buf, c.out) << c.src;
        char** argv = nullptr;
        // The leading "p " takes the program's place, so the quoted text must come back whole as
        // the second and last argument.
        ASSERT_EQ(host_split_cmdline((std::string("p ") + buf).c_str(), &argv), 2) << c.src;
        EXPECT_STREQ(argv[1], c.src);
        host_free_args(argv);
    }
}

TEST(InstallStrcatAddQuotes, RefusesWhatDoesNotFit) {
    char buf[8] = "ab";
    EXPECT_EQ(strcatAddQuotes(buf, sizeof buf, "cdefg"), buf); // exactly 7
    EXPECT_STREQ(buf, "abcdefg");
    char q[8] = "ab";
    // 2 characters plus 4 plus two quotes make 8, which leaves no room for the terminator in 8
    // bytes. A refusal returns null and leaves the buffer as it was, so the next call can still
    // add the 5 characters of "c e" with its quotes.
    EXPECT_EQ(strcatAddQuotes(q, sizeof q, "cd e"), nullptr); // the quotes make it 8
    EXPECT_STREQ(q, "ab");
    EXPECT_EQ(strcatAddQuotes(q, sizeof q, "c e"), q);
    EXPECT_STREQ(q, "ab\"c e\"");
    EXPECT_EQ(strcatAddQuotes(q, sizeof q, "x"), nullptr);
    EXPECT_EQ(strcatAddQuotes(nullptr, 4, "x"), nullptr);
}

// A macro that is a whole token is replaced whatever its case, and quoted if its value holds a
// space; inside a longer token it stays as text. %os% differs: it is also replaced inside a token,
// but just once in the program and once in the arguments, so of the two -%os%- tokens the second
// is left. Runs of blanks shrink to one space.
TEST_F(InstallEndPrograms, MacrosAndTokens) {
    struct Case {
        const char* value;
        const char* program;
        const char* args;
    } cases[] = {
        {"setup\\cfg.exe %destdir% %insttype%", "setup\\cfg.exe",
         "\"C:\\Program Files\\Game\" Typical"},
        {"cfg.exe %DESTDIR% x%destdir% %destdir%x", "cfg.exe",
         "\"C:\\Program Files\\Game\" x%destdir% %destdir%x"},
        {"cfg.exe %srcdrive% %destdrive% %srcdir%", "cfg.exe", "D: C: D:\\"},
        {"cfg.exe %instsize% %InstName%", "cfg.exe", "1234567 \"Typical (1.4 MB)\""},
        {"  \tcfg.exe\t\ta   b \t", "cfg.exe", "a b"},
        {"%os%\\cfg%os%.exe %os% -%os%- -%os%-", "WIN\\cfg%os%.exe", "WIN -WIN- -%os%-"},
        {"cfg.exe %os%%os%", "cfg.exe", "WIN%os%"},
        {"cfg.exe \"a b\" 'c'", "cfg.exe", "\"a b\" 'c'"}, // no quoting is recognised
        {"cfg.exe", "cfg.exe", ""},
    };
    for (const Case& c : cases) {
        setEnd("Run", c.value);
        ExternalCommand cmd;
        ASSERT_EQ(buildExternalCommand("Run", &cmd), 1) << c.value;
        EXPECT_STREQ(cmd.program, c.program) << c.value;
        EXPECT_STREQ(cmd.args, c.args) << c.value;
        // Without arguments the command line is the program alone, with no trailing space.
        std::string line = std::string(c.program) + (*c.args ? " " : "") + c.args;
        EXPECT_EQ(std::string(cmd.cmdline), line) << c.value;
    }
}

TEST_F(InstallEndPrograms, TheChosenTypeAndTheSourceWithASpace) {
    std::snprintf(sourcePath, sizeof sourcePath, "E:\\My CD");
    instTypes[1] = instTypes[0];
    std::snprintf(instTypes[1].name, sizeof instTypes[1].name, "Full");
    instTypes[1].size = 7;
    numInstTypes = 2;
    // The macros follow the chosen index, so the values must be those of the second entry, not of
    // the first one it was copied from.
    installType = 1;
    setEnd("Run", "x %srcdir% %srcdrive% %insttype% %instsize%");
    ExternalCommand cmd;
    ASSERT_EQ(buildExternalCommand("Run", &cmd), 1);
    EXPECT_STREQ(cmd.args, "\"E:\\My CD\" E: Full 7");
    installType = 5; // no such type: the type macros give nothing
    ASSERT_EQ(buildExternalCommand("Run", &cmd), 1);
    // The empty type name keeps the separators on both sides, hence the two spaces, and the size
    // is given as 0.
    EXPECT_STREQ(cmd.args, "\"E:\\My CD\" E:  0");
}

TEST_F(InstallEndPrograms, NothingToRun) {
    ExternalCommand cmd;
    EXPECT_EQ(buildExternalCommand("Run", &cmd), 0);  // empty default
    EXPECT_EQ(buildExternalCommand("Run2", &cmd), 0); // no default
    EXPECT_EQ(buildExternalCommand(nullptr, &cmd), 0);
    setEnd("Run", " \t \t "); // separators only
    EXPECT_EQ(buildExternalCommand("Run", &cmd), 0);
    EXPECT_EQ(runExternal("Run", 1), 0);
    EXPECT_EQ(runExternal("Run2", 1), 0);
    // Comes last because it drops the script's settings. With them closed, even ConfigExe has
    // nothing to run. TearDown closes them a second time.
    settingsClose();
    EXPECT_EQ(runExternal("ConfigExe", 1), 0);
}

TEST_F(InstallEndPrograms, BuffersAreRefusedNotOverflowed) {
    ExternalCommand cmd;
    // 255 characters are the longest program accepted; one more refuses the whole command instead
    // of cutting it.
    setEnd("Run", std::string(255, 'p') + " a");
    EXPECT_EQ(buildExternalCommand("Run", &cmd), 1);
    EXPECT_EQ(std::strlen(cmd.program), 255u);
    setEnd("Run", std::string(256, 'p') + " a");
    EXPECT_EQ(buildExternalCommand("Run", &cmd), 0);
    // %os% shortens the program by one.
    setEnd("Run", std::string(252, 'p') + "%os%");
    // The raw text is 252 + 4 = 256 characters, too long as written. It is accepted because the
    // limit applies after WIN has replaced the macro.
    EXPECT_EQ(buildExternalCommand("Run", &cmd), 1);
    EXPECT_EQ(std::strlen(cmd.program), 255u);

    setEnd("Run", "x " + std::string(259, 'a'));
    EXPECT_EQ(buildExternalCommand("Run", &cmd), 1);
    EXPECT_EQ(std::strlen(cmd.args), 259u);
    // 200 + 1 + 59 = 260 characters, one over the limit for arguments, although each token would
    // fit by itself.
    setEnd("Run", "x " + std::string(200, 'a') + " " + std::string(59, 'b'));
    EXPECT_EQ(buildExternalCommand("Run", &cmd), 0);

    // Macros that grow the line past 259 characters.
    std::string longDir = "C:\\" + std::string(250, 'd') + " x";
    std::snprintf(destPath, sizeof destPath, "%s", longDir.c_str());
    setEnd("Run", "x %destdir%");
    // The folder has 3 + 250 + 2 = 255 characters and 257 with its quotes, which still fits in
    // 259. The "abcdef " below brings that to 264 and is refused.
    EXPECT_EQ(buildExternalCommand("Run", &cmd), 1);
    EXPECT_EQ(std::strlen(cmd.args), longDir.size() + 2);
    setEnd("Run", "x %destdir% %destdir%");
    EXPECT_EQ(buildExternalCommand("Run", &cmd), 0);
    setEnd("Run", "x abcdef %destdir%");
    EXPECT_EQ(buildExternalCommand("Run", &cmd), 0);
    EXPECT_EQ(runExternal("Run", 1), 0);
}

TEST_F(InstallEndPrograms, FolderOfTheProgram) {
    ExternalCommand cmd;
    setEnd("Run", "setup\\cfg.exe");
    ASSERT_EQ(buildExternalCommand("Run", &cmd), 1);
    EXPECT_EQ(cmd.changeDir, 1);
    // A program given with a folder is to run in that folder. The launch path is therefore made
    // absolute, since the relative one would no longer lead to the program after the change.
    EXPECT_STREQ(cmd.savedDir, "D:\\");
    EXPECT_STREQ(cmd.workDir, "D:\\setup");
    EXPECT_STREQ(cmd.launch, "D:\\setup\\cfg.exe");

    setEnd("Run", "cfg.exe");
    ASSERT_EQ(buildExternalCommand("Run", &cmd), 1);
    EXPECT_EQ(cmd.changeDir, 0);
    EXPECT_STREQ(cmd.launch, "cfg.exe");

    setEnd("Run", "C:\\TOOLS\\cfg.exe");
    ASSERT_EQ(buildExternalCommand("Run", &cmd), 1);
    EXPECT_STREQ(cmd.workDir, "C:\\TOOLS");
    EXPECT_STREQ(cmd.launch, "C:\\TOOLS\\cfg.exe");

    setEnd("Run", "C:\\cfg.exe");
    ASSERT_EQ(buildExternalCommand("Run", &cmd), 1);
    // The root keeps its backslash; C: alone would mean the drive's current folder.
    EXPECT_STREQ(cmd.workDir, "C:\\");

    std::filesystem::create_directories(cd / "SUB");
    ASSERT_EQ(host_chdir("D:\\SUB"), HOST_OK);
    // Relative folders are completed from the current folder, not from the CD's root. a\b does not
    // exist here, so building the command does not depend on the folder being there.
    setEnd("Run", "a\\b\\cfg.exe x");
    ASSERT_EQ(buildExternalCommand("Run", &cmd), 1);
    EXPECT_STREQ(cmd.workDir, "D:\\SUB\\a\\b");
    EXPECT_STREQ(cmd.launch, "D:\\SUB\\a\\b\\cfg.exe");
}

TEST_F(InstallEndPrograms, RunsInItsFolderWithWindowsArguments) {
    installRecorder("SETUP/REC"); // a native program under a DOS name
    recordTo();
    // The trailing backslash together with the space is the hard case for quoting: unless it is
    // doubled, it would escape the closing quote and swallow the arguments after it.
    std::snprintf(destPath, sizeof destPath, "C:\\Program Files\\Game\\");
    setEnd("ConfigExe", "SETUP\\REC.EXE %destdir%  %insttype% %instname% a\\\"b");
    EXPECT_EQ(runExternal("ConfigExe", 1), 1);
    std::vector<std::string> r = record();
    // The working directory, the program's name and four arguments. The name arrives as the script
    // wrote it, not as the absolute launch path.
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[0], (cd / "SETUP").string());
    EXPECT_EQ(r[1], "SETUP\\REC.EXE");
    EXPECT_EQ(r[2], "C:\\Program Files\\Game\\");
    EXPECT_EQ(r[3], "Typical");
    EXPECT_EQ(r[4], "Typical (1.4 MB)");
    EXPECT_EQ(r[5], "a\"b"); // split with the Windows rules
    char cwd[INST_PATH_LEN];
    ASSERT_EQ(host_getcwd(cwd, sizeof cwd), HOST_OK);
    EXPECT_STREQ(cwd, "D:\\"); // back where it started
}

TEST_F(InstallEndPrograms, ExitStatusAndFailures) {
    installRecorder("REC");
    recordTo();
    setEnd("Run", "REC.EXE %srcdir%");
    EXPECT_EQ(runExternal("Run", 1), 1);
    std::vector<std::string> r = record();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0], cd.string()); // no folder: runs where the installer is
    EXPECT_EQ(r[2], "D:\\");

    // The program starts and runs as before, but a status other than 0 makes the result 0, the
    // same as when nothing could be started.
    setenv("QV_EXIT", "3", 1);
    EXPECT_EQ(runExternal("Run", 1), 0);
    unsetenv("QV_EXIT");

    setEnd("Run", "MISSING\\NOPE.EXE");
    EXPECT_EQ(runExternal("Run", 1), 0);
    char cwd[INST_PATH_LEN];
    ASSERT_EQ(host_getcwd(cwd, sizeof cwd), HOST_OK);
    EXPECT_STREQ(cwd, "D:\\"); // a failed change of folder leaves it alone
    setEnd("Run", "NOPE.EXE");
    EXPECT_EQ(runExternal("Run", 1), 0);
}

TEST_F(InstallEndPrograms, NoWaitStartsAndReturnsZero) {
    installRecorder("BIN/REC");
    recordTo();
    setEnd("Run2", "BIN\\REC.EXE later");
    EXPECT_EQ(runExternal("Run2", 0), 0);
    // The result is 0 although the program was started, so the record is the only proof. Waiting
    // for it also keeps TearDown from removing the folder before the program has written there.
    std::vector<std::string> r = record(true);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0], (cd / "BIN").string());
    EXPECT_EQ(r[2], "later");
}

using InstallInitDatabase = InstallFixture;

TEST_F(InstallInitDatabase, ArchiveThatCannotBeOpenedIsNamedWithTheReason) {
    // The fixed text, then the archive's path and why, on standard error and
    // in the error box (the transcript of the headless backend).
    setenv("QV_VIDEO", "headless", 1);
    std::string transcript = (tmp / "transcript.txt").string();
    setenv("QV_TRANSCRIPT", transcript.c_str(), 1);
    std::string archive = (cd / "install.dat").string();
    // The case without a file must come first, because the next one creates install.dat.
    struct {
        const char* content; // null: no file
        const char* reason;
    } cases[] = {
        {nullptr, "No such file or directory"},
        {"not an archive", "not an archive database"},
    };
    for (auto& k : cases) {
        if (k.content) write("install.dat", k.content);
        std::string message = "Error initializing database.\n" + archive + ": " + k.reason;
        // initDatabase ends the process, so it runs in a child, and the pattern is matched against
        // what the child wrote to standard error. The transcript is a file, so it can still be
        // read here afterwards.
        EXPECT_EXIT(initDatabase(), ::testing::ExitedWithCode(1),
                    "setup: Error initializing database\\.\n.*install\\.dat: " +
                        std::string(k.reason));
        std::string box = read(transcript);
        // The transcript shows the line break as a backslash and an n, hence the doubled
        // backslash.
        EXPECT_NE(box.find("Error initializing database.\\n" + archive + ": " + k.reason),
                  std::string::npos)
            << box;
        // Removed so that the next case cannot find this case's text.
        std::filesystem::remove(transcript);
    }
    unsetenv("QV_TRANSCRIPT");
    unsetenv("QV_VIDEO");
}

} // namespace
