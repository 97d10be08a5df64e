// qvuninst: the uninstaller the installer places in the Windows directory and
// registers as the product's uninstall command:
//
//   C:\WINDOWS\qvuninst.exe -fC:\GAMES\X\uninst.log
//
// The log path follows -f without a space and is not quoted, so a path with
// spaces arrives split into several arguments; they are joined again with
// single spaces. The user is asked once (a system question box); then the
// product is removed as uninstaller.h describes and the outcome is shown in
// a second box and on standard error.
//
// Exit status: 0 everything removed, 1 something was left (listed), 2 no
// log given or it cannot be read, 3 the log was refused, 4 the user said no.
#include <cstdio>
#include <cstring>
#include <string>

#include "lib/host/host.h"
#include "lib/host/video.h"
#include "tools/qvuninst/uninstaller.h"

namespace {

constexpr const char* kCaption = "Uninstall";
constexpr size_t kListedProblems = 15;

int confirm(const char* program) {
    std::string text = std::string("Remove ") + (*program ? program : "this product") +
                       " and all of its components?";
    return host_msgbox(kCaption, text.c_str(), HOST_MB_YESNO | HOST_MB_ICONQUESTION) == HOST_ID_YES;
}

// The log path: the text after -f (any case), with the arguments after it.
std::string logArgument(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        if ((argv[i][0] == '-' || argv[i][0] == '/') && (argv[i][1] == 'f' || argv[i][1] == 'F')) {
            std::string path = argv[i] + 2;
            for (int j = i + 1; j < argc; j++) path += std::string(" ") + argv[j];
            return path;
        }
    }
    return "";
}

} // namespace

int main(int argc, char** argv) {
    if (host_init() != HOST_OK) {
        fprintf(stderr, "qvuninst: cannot open the machine root\n");
        return UNINST_NOLOG;
    }
    std::string logPath = logArgument(argc, argv);
    if (logPath.empty()) {
        fprintf(stderr, "usage: qvuninst -f<path of uninst.log>\n");
        host_msgbox(kCaption, "No uninstall log was given.", HOST_MB_OK | HOST_MB_ICONSTOP);
        return UNINST_NOLOG;
    }

    UninstReport report;
    int rc = uninstRun(logPath.c_str(), confirm, &report);
    for (const std::string& p : report.problems) fprintf(stderr, "qvuninst: %s\n", p.c_str());

    std::string name = report.program.empty() ? "The product" : report.program;
    std::string text;
    int icon = HOST_MB_ICONINFO;
    switch (rc) {
        case UNINST_DONE:
            text = name + " was removed.";
            break;
        case UNINST_PROBLEMS:
            text = name + " was removed, but these items were left:";
            for (size_t i = 0; i < report.problems.size() && i < kListedProblems; i++)
                text += "\n" + report.problems[i];
            if (report.problems.size() > kListedProblems)
                text +=
                    "\n(and " + std::to_string(report.problems.size() - kListedProblems) + " more)";
            icon = HOST_MB_ICONWARNING;
            break;
        case UNINST_CANCELLED:
            return rc;
        default:
            text = report.problems.empty() ? "The product cannot be removed." : report.problems[0];
            icon = HOST_MB_ICONSTOP;
            break;
    }
    host_msgbox(kCaption, text.c_str(), HOST_MB_OK | icon);
    return rc;
}
