// The demo CD's install script, read the way setup reads it: every text the
// installer shows is there and fits its arguments, every install type's list
// names files of the CD, and the end programs are on the CD.
#include "tests/install/fixture.h"

#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "install/instlib.h"

namespace {

namespace fs = std::filesystem;

class InstallDemo : public InstallFixture {
protected:
    fs::path demo;
    void SetUp() override {
        InstallFixture::SetUp();
        const char* src = std::getenv("QV_SOURCE_DIR");
        ASSERT_NE(src, nullptr);
        demo = fs::path(src) / "demo";
        // The CD's plain files, and the archive's members as plain files.
        fs::copy(demo / "cd", cd, fs::copy_options::recursive);
        fs::copy(demo / "install", cd, fs::copy_options::recursive);
        loadScript();
        ASSERT_EQ(host_getcwd(sourcePath, sizeof sourcePath), HOST_OK);
    }
    // A DOS path relative to the CD as a host path.
    fs::path onCd(std::string dos) {
        for (char& c : dos)
            if (c == '\\') c = '/';
        return demo / "cd" / dos;
    }
};

TEST_F(InstallDemo, EveryTextIsThereAndFitsItsArguments) {
    // Key and the arguments the installer passes (formatFits kinds).
    const std::map<std::string, const char*> strings = {
        {"ProgramName", ""},       {"Loading2", ""},         {"ErrNoShortcuts", ""},
        {"ErrInitVideo", "ii"},    {"ErrInitMem", ""},       {"ErrInitFont", ""},
        {"ErrInitTwice", ""},      {"ErrInitInit", ""},      {"ErrInitBig", ""},
        {"ErrInitUnknown", "i"},   {"DriveListEntry", "ii"}, {"InstSizeStr", ""},
        {"SelectDriveStr", ""},    {"SelectDirStr", ""},     {"ButtonNext", ""},
        {"ButtonExit", ""},        {"ButtonOK", ""},         {"ErrNoSpace", ""},
        {"ErrNoDrivesFree", ""},   {"ErrFreeSpace", "i"},    {"ErrNoDrive", ""},
        {"ErrProgress", ""},       {"ErrFileList", ""},      {"ErrCreateDir", "s"},
        {"ErrOpenWriteFile", "s"}, {"ErrReadFile", "s"},     {"ErrWriteFile", "is"},
        {"InstallCancelStr", ""},  {"ErrCreateRegKey", "s"}, {"ErrUninstOpen", ""},
        {"ErrUninstWrite", ""},    {"ErrMovingUninst", "s"}, {"ErrFindUninstLog", "s"},
        {"ErrDeinstall", ""},
    };
    for (const auto& [key, kinds] : strings) {
        const char* text = getString(key.c_str());
        EXPECT_STRNE(text, "*STRING ERROR!*") << key;
        EXPECT_EQ(formatFits(text, kinds), 1) << key << ": " << text;
    }
    for (const char* key : {"Title", "DefaultDirectory"})
        EXPECT_NE(value("Install", key), "<absent>");
    for (const char* key : {"Title", "Company", "Executable", "Version"})
        EXPECT_NE(value("Registry Settings", key), "") << key;
}

// The lists name files of the CD: plain files of demo/cd, or the demo game
// the build adds. Their sizes (the s= lines) are written when the CD is made
// and checked on the made CD (run_demo_test.sh).
TEST_F(InstallDemo, ListsNameFilesOfTheCd) {
    const std::set<std::string> built = {"QVDEMO.EXE", "QVDEMO.DAT", "DATA\\MUSIC\\THEME.WAV"};
    ASSERT_EQ(initInstTypes(), 1);
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(numInstTypes, 3);
    for (int i = 0; i < numInstTypes; i++) {
        const InstallType& t = instTypes[i];
        char* list = nullptr;
        ASSERT_EQ(cfgGetString(&settings, t.name, "List", &list), 1) << t.name;
        char name[INST_PATH_LEN];
        expandMacro(name, sizeof name, list);
        std::ifstream in(cd / name);
        ASSERT_TRUE(in) << name;
        std::set<std::string> dirs;
        int files = 0;
        for (std::string line; std::getline(in, line);) {
            EXPECT_NE(line.rfind("s=", 0), 0u) << name << ": the CD's build writes the size";
            if (line.rfind("d=", 0) == 0) dirs.insert(line.substr(2));
            if (line.rfind("f=", 0) != 0) continue;
            std::string file = line.substr(2);
            files++;
            EXPECT_TRUE(built.count(file) || fs::is_regular_file(onCd(file))) << file;
            size_t slash = file.rfind('\\');
            if (slash != std::string::npos) {
                EXPECT_TRUE(dirs.count(file.substr(0, slash))) << "no d= line before " << file;
            }
        }
        EXPECT_GT(files, 0) << name;
    }
}

TEST_F(InstallDemo, EndProgramsAreOnTheCd) {
    for (const char* key : {"ConfigExe", "Run", "Run2"}) {
        ExternalCommand cmd;
        ASSERT_EQ(buildExternalCommand(key, &cmd), 1) << key;
        // The CD carries X for a program named X.EXE.
        std::string program = cmd.program;
        ASSERT_GT(program.size(), 4u);
        EXPECT_EQ(program.substr(program.size() - 4), ".EXE");
        fs::path native = onCd(program.substr(0, program.size() - 4));
        EXPECT_TRUE(fs::is_regular_file(native)) << native;
        EXPECT_TRUE((fs::status(native).permissions() & fs::perms::owner_exec) != fs::perms::none)
            << native;
    }
}

} // namespace
