// qvlint: checks a CD folder the way setup and autorun read it and lists
// every problem a player would otherwise meet at install time.
//
//   qvlint [-q] [--silence FILE] CD_FOLDER
//
// Exit status: 0 no problem found (warnings may be), 1 problems found (or
// the folder cannot be read), 2 a usage error.
#include "tools/qvlint/lint.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Turns the command line into one lint run and its exit status. main first reads all arguments,
// then loads the silences into a LintReport, has lintCd fill the same report, and prints it.
// Findings and the closing count go to stdout, usage and read errors to stderr, so a script can
// take the findings alone. A folder or silence file that cannot be read ends with the same status
// as problems found.
constexpr int EXIT_PROBLEMS = 1;
constexpr int EXIT_USAGE = 2;

const char* USAGE = "usage: qvlint [-q] [--silence FILE] CD_FOLDER\n"
                    "       qvlint --help | --version\n";

const char* HELP =
    "qvlint reads a CD folder as setup and autorun read it and lists every problem a\n"
    "player would otherwise meet: unknown sections and keys (with the name meant),\n"
    "file lists naming files the CD lacks, s= sizes that differ from the files,\n"
    "pictures, fonts, colour tables, cursors, icons and sounds that are missing or do\n"
    "not decode, follow-up programs that are not there, texts too long for their\n"
    "boxes, names installed twice, lines the INI reader cuts or takes as section\n"
    "headers, [Strings] texts the programs need, and characters in no code page.\n"
    "\n"
    "Each finding is one line, FILE:LINE: text (FILE: text when it concerns the file\n"
    "as a whole). A member of an archive is named ARCHIVE/MEMBER, as in\n"
    "install.dat/INSTALL.INI. A problem is what a player would meet as a fault; a\n"
    "warning (\"FILE:LINE: warning: text\") is what a CD may mean, and fails nothing.\n"
    "\n"
    "  -q, --quiet       print the findings only, not the closing count\n"
    "  --silence FILE    findings silenced on purpose, one a line: the finding's FILE,\n"
    "                    a piece of its text in double quotes, and the reason\n"
    "                    (qvcd build reads LINT.TXT of the source folder so)\n"
    "\n"
    "Nothing on the CD or on this machine is changed: the CD is read inside a\n"
    "machine root of qvlint's own, made in the temporary folder and removed after.\n"
    "\n"
    "Exit status: 0 no problem (warnings may be shown), 1 problems found (or the\n"
    "folder cannot be read), 2 usage error.\n";

// Returns the status as well as printing, so main can leave with a single return statement.
int usageError(const std::string& what) {
    std::fprintf(stderr, "qvlint: %s\n%s", what.c_str(), USAGE);
    return EXIT_USAGE;
}

} // namespace

int main(int argc, char** argv) {
    bool quiet = false;
    const char* folder = nullptr;
    const char* silence = nullptr;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        // Acts as soon as it is reached: a wrong argument before it still ends in a usage error,
        // one after it is not looked at.
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            std::printf("%s\n%s", USAGE, HELP);
            return 0;
        }
        if (std::strcmp(a, "--version") == 0) {
            std::printf("qvlint (Quorvale CD kit) %s\n", QV_VERSION);
            return 0;
        }
        if (std::strcmp(a, "-q") == 0 || std::strcmp(a, "--quiet") == 0) {
            quiet = true;
        } else if (std::strcmp(a, "--silence") == 0) {
            if (i + 1 >= argc) return usageError("--silence needs a file");
            // The next argument is taken whatever it looks like, even with a leading '-'. When the
            // option is repeated, the last file counts.
            silence = argv[++i];
        } else if (std::strcmp(a, "--") == 0 && i + 1 == argc - 1 && !folder) {
            // After "--" exactly one argument may follow, which lets a folder name start with '-',
            // as in "qvlint -- -disc". In any other position "--" falls through to the unknown
            // option error.
            folder = argv[++i];
        } else if (a[0] == '-' && a[1] != '\0') {
            // A lone "-" does not come here; it is taken as a folder name.
            return usageError(std::string("unknown option \"") + a + "\"");
        } else if (folder) {
            return usageError("one CD folder at a time");
        } else {
            folder = a;
        }
    }
    if (!folder) return usageError("no CD folder given");

    LintReport report;
    std::string error;
    // Must come before lintCd, which gets the report with the silences already in it.
    if (silence && lintLoadSilences(silence, silence, &report, &error) != 0) {
        std::fprintf(stderr, "qvlint: %s\n", error.c_str());
        return EXIT_PROBLEMS;
    }
    if (lintCd(folder, &report, &error) != 0) {
        std::fprintf(stderr, "qvlint: %s\n", error.c_str());
        return EXIT_PROBLEMS;
    }
    std::fputs(report.text().c_str(), stdout);
    if (!quiet) std::printf("%s: %s\n", folder, report.summary().c_str());
    // Only errors decide the status, so a run with nothing but warnings gives 0.
    return report.errors() == 0 ? 0 : EXIT_PROBLEMS;
}
