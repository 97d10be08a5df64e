// lint: the driver that opens a CD and runs every check (see lint.h).
//
// Decisions:
//   - qvlint works in a machine root of its own, made in the temporary folder
//     and removed at the end, so linting a CD never creates or changes the
//     user's machine (QV_ROOT is set for the run and put back after). The CD
//     folder is the current folder when the host layer starts, so it becomes
//     the CD drive, as it does for setup and autorun.
//   - A CD without install.dat, or without AUTORUN.DAT, is a problem, not an
//     error: the checks of the other archive still run.
//   - A program named without a folder is looked for where host_run looks:
//     on the CD (the programs' current folder), then in PATH. Found in PATH
//     on the machine that runs qvlint, it is taken to be on the player's
//     machine too (xdg-open is the usual case).
#include "tools/qvlint/lint.h"

#include "install/instutil.h"
#include "install/settings.h"
#include "lib/config/config.h"
#include "lib/db/db.h"
#include "lib/host/host.h"
#include "tools/qvlint/lint_internal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// Largest silence file read: far more lines than a CD has findings.
constexpr size_t kMaxSilenceFile = 1 << 20;
} // namespace

std::string lintKeyName(const std::string& section, const std::string& key) {
    return "[" + section + "] " + key;
}

std::string lintUpperPath(const std::string& path) {
    std::string out;
    for (char ch : path) {
        if (ch == '/') ch = '\\';
        if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
        out += ch;
    }
    return out;
}

std::string lintProgramProblem(const std::string& program) {
    char found[HOST_PATH_MAX];
    int rc = host_find_program(program.c_str(), found, sizeof found);
    if (rc == HOST_OK) return "";
    if (rc == HOST_EINVAL) return "no program is named";
    if (rc == HOST_ENOEXEC)
        return lintQuote(program) + " is there but cannot be run (not an executable program; a "
                                    "native program on the CD needs its execute bit)";
    bool bare = program.find_first_of("\\/:") == std::string::npos;
    std::string also;
    if (program.size() > 4 && host_ieq(program.c_str() + program.size() - 4, ".exe")) {
        // X.EXE starts X only when X can run: an X that cannot is the answer.
        std::string x = program.substr(0, program.size() - 4);
        char native[HOST_PATH_MAX];
        std::error_code ec;
        if (host_to_native(x.c_str(), native, sizeof native) == HOST_OK &&
            fs::is_regular_file(native, ec))
            return lintQuote(program) + " is there as " + lintQuote(x) +
                   ", which cannot be run (not an executable program; a native program on the "
                   "CD needs its execute bit)";
        also = " (nor " + lintQuote(x) + ")";
    }
    return lintQuote(program) + also +
           (bare ? " is neither on the CD nor in PATH" : " is not on the CD");
}

namespace {

void quiet(const char*) {}

// The name an entry of the CD folder has on disk, found as the programs find
// it (letters without regard to case); "" when there is none.
std::string onDisk(const char* dosName) {
    char native[HOST_PATH_MAX];
    if (host_to_native(dosName, native, sizeof native) != HOST_OK) return "";
    std::error_code ec;
    if (!fs::is_regular_file(native, ec)) return "";
    return fs::path(native).filename().string();
}

// Opens one archive of the CD; reports it missing or unreadable.
int openArchive(LintReport* r, const char* dosName, const std::string& onDiskName,
                const char* missing) {
    if (onDiskName.empty()) {
        r->add(dosName, 0, missing);
        return -1;
    }
    int db = db_init(onDiskName.c_str(), nullptr, nullptr);
    if (db < 0)
        r->add(onDiskName, 0, "is not an archive the programs read (its directory is damaged)");
    return db;
}

// Puts an environment variable back as it was.
struct SavedEnv {
    std::string name, value;
    bool had = false;
    explicit SavedEnv(const char* n) : name(n) {
        if (const char* v = std::getenv(n)) had = true, value = v;
    }
    ~SavedEnv() {
        if (had)
            setenv(name.c_str(), value.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

// The folder the run started in, entered again at the end.
struct SavedCwd {
    fs::path path;
    SavedCwd() {
        std::error_code ec;
        path = fs::current_path(ec);
    }
    ~SavedCwd() {
        std::error_code ec;
        fs::current_path(path, ec);
    }
};

// The throw-away machine root, removed with everything in it.
struct TempRoot {
    std::string path;
    bool make() {
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        if (ec) base = "/tmp";
        std::string tmpl = (base / "qvlint-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) return false;
        path = tmpl;
        return true;
    }
    ~TempRoot() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

} // namespace

int lintCd(const char* folder, LintReport* report, std::string* error) {
    std::error_code ec;
    fs::path dir = fs::absolute(folder, ec);
    if (ec || !fs::is_directory(dir, ec)) {
        *error = std::string(folder) + ": not a folder";
        return -1;
    }
    SavedEnv savedRoot("QV_ROOT");
    SavedCwd savedCwd;
    TempRoot root;
    if (!root.make()) {
        *error = std::string("cannot make a machine root in the temporary folder: ") +
                 std::strerror(errno);
        return -1;
    }
    setenv("QV_ROOT", root.path.c_str(), 1);
    fs::current_path(dir, ec);
    if (ec) {
        *error = std::string(folder) + ": cannot enter the folder: " + ec.message();
        return -1;
    }
    host_exit();
    if (host_init() != HOST_OK) {
        *error = host_init_problem();
        return -1;
    }
    instSetMessageFunc(quiet);
    instSetDebugFunc(nullptr);

    LintContext c;
    c.report = report;
    c.installDat = onDisk("install.dat");
    c.autorunDat = onDisk("AUTORUN.DAT");
    c.installDb =
        openArchive(report, "install.dat", c.installDat,
                    "not on the CD: setup says \"Error initializing database.\" and stops");
    c.autorunDb = openArchive(report, "AUTORUN.DAT", c.autorunDat,
                              "not on the CD: the launcher says \"Error loading database.\"");

    if (c.installDb >= 0) {
        db_select(c.installDb);
        lintInstallScript(c);
    }
    if (c.autorunDb >= 0) {
        db_select(c.autorunDb);
        lintAutorun(c);
    }
    if (c.installDb >= 0) {
        db_select(c.installDb);
        lintTextFit(c);
    }

    if (c.fontsLoaded) lintUnloadFonts();
    if (c.autorunConfigOk) cfgExit(&c.autorunConfig);
    settingsClose();
    db_exit();
    lintSums(report, dir.string());
    instSetMessageFunc(nullptr);
    host_exit();
    report->applySilences();
    report->sort();
    return 0;
}

int lintLoadSilences(const std::string& path, const std::string& shownAs, LintReport* report,
                     std::string* error) {
    std::string text;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = path + ": " + std::strerror(errno);
        return -1;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < kMaxSilenceFile)
        text.append(buf, n);
    bool bad = std::ferror(f);
    std::fclose(f);
    if (bad || text.size() >= kMaxSilenceFile) {
        *error = path + (bad ? ": cannot be read" : ": too large for a silence file");
        return -1;
    }
    std::vector<std::string> problems;
    report->silenceFile = shownAs;
    lintReadSilences(text, &report->silences, &problems);
    for (const std::string& p : problems) {
        size_t colon = p.find(": ");
        report->add(shownAs, std::atoi(p.c_str()), p.substr(colon + 2));
    }
    return 0;
}
