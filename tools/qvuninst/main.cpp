// qvuninst: the uninstaller the installer places in the Windows directory and
// registers as the product's uninstall command:
//
//   C:\WINDOWS\qvuninst.exe -fC:\GAMES\X\uninst.log
//
// The log path follows -f without a space and is not quoted, so a path with
// spaces arrives split into several arguments. The path is therefore taken
// from the whole command line as the starting program gave it
// (host_command_line): everything after -f, so "C:\MY  GAME" keeps both of
// its spaces. Blanks between -f and the path are skipped. The user is asked
// once (a system question box); then the product is removed as uninstaller.h
// describes and the outcome is shown in a second box and on standard error.
//
// Exit status: 0 everything removed; 1 something was left (listed), the log
// cannot be read, or the registry cannot be changed; 2 a usage error (no
// -f<path>, an unknown argument); 3 the log was refused; 4 the user said no.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lib/host/host.h"
#include "lib/host/video.h"
#include "tools/qvuninst/uninstaller.h"

namespace {

constexpr const char* kCaption = "Uninstall";
constexpr size_t kListedProblems = 15;

constexpr const char* kUsage =
    "usage: qvuninst -f<path of uninst.log>\n"
    "       qvuninst --help | --version\n"
    "\n"
    "Removes the product installed with the given uninstall log (a DOS path such\n"
    "as C:\\GAMES\\X\\uninst.log) from the machine QV_ROOT names, after asking.\n"
    "Exit status: 0 removed, 1 something was left or could not be read,\n"
    "2 usage error, 3 the log was refused, 4 the user said no.\n";

int confirm(const char* program) {
    std::string text = std::string("Remove ") + (*program ? program : "this product") +
                       " and all of its components?";
    return host_msgbox(kCaption, text.c_str(), HOST_MB_YESNO | HOST_MB_ICONQUESTION) == HOST_ID_YES;
}

int usageError(const char* why) {
    fprintf(stderr, "qvuninst: %s\n%s", why, kUsage);
    host_msgbox(kCaption, "No uninstall log was given.", HOST_MB_OK | HOST_MB_ICONSTOP);
    return 2;
}

// Appends up to kListedProblems lines of list to text.
void appendList(std::string& text, const std::vector<std::string>& list) {
    for (size_t i = 0; i < list.size() && i < kListedProblems; i++) text += "\n" + list[i];
    if (list.size() > kListedProblems)
        text += "\n(and " + std::to_string(list.size() - kListedProblems) + " more)";
}

} // namespace

int main(int argc, char** argv) {
    int firstOption = 1;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h")) {
            fputs(kUsage, stdout);
            return 0;
        }
        if (!strcmp(argv[i], "--version")) {
            printf("qvuninst (Quorvale CD kit) %s\n", QV_VERSION);
            return 0;
        }
        if ((argv[i][0] == '-' || argv[i][0] == '/') && (argv[i][1] == 'f' || argv[i][1] == 'F'))
            break;
        firstOption = i + 1; // an argument before -f that means nothing here
    }
    if (host_init() != HOST_OK) {
        fprintf(stderr, "qvuninst: cannot open the machine root (%s)\n",
                strerror(host_last_errno()));
        return 1;
    }
    if (firstOption > 1)
        return usageError((std::string("unknown argument '") + argv[1] + "'").c_str());
    std::vector<char> line(HOST_PATH_MAX * 2);
    if (host_command_line(argc, argv, line.data(), line.size()) < 0)
        return usageError("the command line is too long");
    std::string logPath = uninstLogArgument(line.data());
    if (logPath.empty()) return usageError("no uninstall log given");

    UninstReport report;
    int rc = uninstRun(logPath.c_str(), confirm, &report);
    for (const std::string& p : report.problems) fprintf(stderr, "qvuninst: %s\n", p.c_str());
    for (const std::string& o : report.others) fprintf(stderr, "qvuninst: %s\n", o.c_str());

    std::string name = report.program.empty() ? "The product" : report.program;
    std::string text;
    int icon = HOST_MB_ICONINFO;
    switch (rc) {
        case UNINST_DONE:
            text = name + " was removed.";
            if (!report.others.empty()) {
                text += " These items stay for another product:";
                appendList(text, report.others);
            }
            break;
        case UNINST_PROBLEMS:
            text = report.logKept
                       ? name + " could not be removed completely. These items were left:"
                       : name + " was removed, but these items were left:";
            appendList(text, report.problems);
            if (report.logKept)
                text +=
                    "\nThe uninstall log keeps what is left, so the removal can be tried again.";
            if (!report.others.empty()) {
                text += "\nThese items stay for another product:";
                appendList(text, report.others);
            }
            icon = HOST_MB_ICONWARNING;
            break;
        case UNINST_CANCELLED:
            return 4;
        default:
            text = report.problems.empty() ? "The product cannot be removed." : report.problems[0];
            icon = HOST_MB_ICONSTOP;
            break;
    }
    host_msgbox(kCaption, text.c_str(), HOST_MB_OK | icon);
    switch (rc) {
        case UNINST_DONE:
            return 0;
        case UNINST_BADLOG:
            return 3;
        default:
            return 1; // something left, no log, no registry
    }
}
