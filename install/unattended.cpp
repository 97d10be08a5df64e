// unattended: setup /S (see unattended.h).
//
// Index
//   command line ........ unattendedParse
//   output .............. out, outLine, breakBar, unattendedOut, unattendedMessage
//   the side ............ the progress display, installUnattendedUi
//   the run ............. findType, unattendedInstall
//
// Decisions of this module:
// - The install type is chosen by its key in [Install] InstallTypes, letters
//   compared without case; without /TYPE the first type is taken, as the
//   install panel selects it first. The drive is the first the type's drive
//   list offers, unless /D names one; the folder is /D or
//   [Install] DefaultDirectory. All of it then goes through the checks of
//   Next, so /S refuses what the panel refuses.
// - No end program of [End] runs: they are the follow-ups of a finished
//   installation on the screen (a configuration dialog, a welcome screen)
//   and would wait for a user who is not there. The line that ends the run
//   says so when the script names any.
// - The progress shows the type's size as 100 percent (its file list's s=
//   line); a list that understates it stays at 100.
// - A message the panels show in a box is one line on standard error,
//   "setup: " and the text with its line breaks made spaces. It first ends a
//   progress bar left on the terminal's line.
// - A script with a licence needs /ACCEPTLICENSE: without it /S is a usage
//   error (status 2) that installs nothing, so a script never accepts a
//   licence by leaving a switch out. With it, the licence must still be in
//   install.dat (its message otherwise, status 1). The readme panel has no
//   unattended side: the readme is the user's to open.
// - A folder holding files that the product would replace but did not
//   install is refused (status 1, nothing written) unless /OVERWRITE says to
//   go on, as the screen asks first: a script must not replace a user's
//   files by leaving a switch out. Refused folders and a script whose
//   registry names cannot be keys end the run with status 1 before anything
//   is written.
// - Texts from the CD or the user reach the terminal through
//   host_text_terminal, so they cannot drive it.
#include "install/unattended.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "install/instlib.h"
#include "install/instsys.h"
#include "install/instutil.h"
#include "install/memdbg.h"
#include "lib/host/host.h"
#include "lib/host/text.h"

// ---- Command line --------------------------------------------------------------

namespace {

// The text after a switch name, or null when arg is not that switch.
const char* switchValue(const char* arg, const char* name) {
    size_t n = std::strlen(name);
    return host_ieq_n(arg, name, n) ? arg + n : nullptr;
}

int usage(char* error, size_t size, const std::string& why) {
    if (error && size) std::snprintf(error, size, "%s", why.c_str());
    return 0;
}

} // namespace

int unattendedParse(int argc, char** argv, UnattendedOptions* o, char* error, size_t size) {
    *o = {};
    if (error && size) error[0] = '\0';
    bool haveType = false, haveDir = false;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        const char* v;
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h") || !std::strcmp(a, "/?")) {
            o->help = 1;
        } else if (!std::strcmp(a, "--version")) {
            o->version = 1;
        } else if (host_ieq(a, "/S")) {
            if (o->silent) return usage(error, size, "/S is given twice");
            o->silent = 1;
        } else if (host_ieq(a, "/VERIFY") || host_ieq(a, "/REPAIR")) {
            if (o->verify) return usage(error, size, "/VERIFY and /REPAIR are given together");
            o->verify = host_ieq(a, "/VERIFY") ? 1 : 2;
        } else if (host_ieq(a, "/OVERWRITE")) {
            if (o->overwrite) return usage(error, size, "/OVERWRITE is given twice");
            o->overwrite = 1;
        } else if (host_ieq(a, "/ACCEPTLICENSE")) {
            if (o->acceptLicense) return usage(error, size, "/ACCEPTLICENSE is given twice");
            o->acceptLicense = 1;
        } else if ((v = switchValue(a, "/TYPE="))) {
            if (haveType) return usage(error, size, "/TYPE= is given twice");
            if (!*v) return usage(error, size, "/TYPE= needs the name of an install type");
            if (std::strlen(v) >= sizeof o->type)
                return usage(error, size, "the name after /TYPE= is too long");
            std::snprintf(o->type, sizeof o->type, "%s", v);
            haveType = true;
        } else if ((v = switchValue(a, "/REPORT="))) {
            if (o->report[0]) return usage(error, size, "/REPORT= is given twice");
            if (!*v) return usage(error, size, "/REPORT= needs a file");
            if (std::strlen(v) >= sizeof o->report)
                return usage(error, size, "the file after /REPORT= is too long");
            std::snprintf(o->report, sizeof o->report, "%s", v);
        } else if ((v = switchValue(a, "/D="))) {
            // The rest of the line is the path, spaces and all.
            std::string path = v;
            for (int j = i + 1; j < argc; j++) path += std::string(" ") + argv[j];
            if (path.empty()) return usage(error, size, "/D= needs a folder");
            if (path.size() >= sizeof o->dir)
                return usage(error, size, "the folder after /D= is longer than 259 characters");
            std::snprintf(o->dir, sizeof o->dir, "%s", path.c_str());
            haveDir = true;
            break;
        } else {
            return usage(error, size, std::string("unknown argument '") + a + "'");
        }
    }
    if (o->verify && (o->silent || haveType || haveDir || o->acceptLicense || o->overwrite))
        return usage(error, size,
                     std::string(o->verify == 1 ? "/VERIFY" : "/REPAIR") +
                         " takes no other switch (it checks the installation this CD made)");
    if (o->report[0] && !o->verify)
        return usage(error, size, "/REPORT= is for /VERIFY and /REPAIR");
    if ((haveType || haveDir) && !o->silent && !o->help && !o->version)
        return usage(error, size, "/TYPE= and /D= are for an unattended install: add /S");
    if (o->overwrite && !o->silent && !o->help && !o->version)
        return usage(error, size,
                     "/OVERWRITE is for an unattended install (the screen asks): add /S");
    if (o->acceptLicense && !o->silent && !o->help && !o->version)
        return usage(error, size,
                     "/ACCEPTLICENSE is for an unattended install (the screen shows the "
                     "licence): add /S");
    return 1;
}

// ---- Output ------------------------------------------------------------------------

namespace {

bool barOnLine = false; // a progress bar stands on the terminal's current line

void breakBar() {
    if (!barOnLine) return;
    std::fputc('\n', stdout);
    barOnLine = false;
}

// A line on standard output; text from the CD or the user is made safe.
void outLine(const std::string& text) {
    breakBar();
    std::fputs(host_text_terminal(text.c_str()).c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

void unattendedOut(const char* text) {
    outLine(text);
}

void unattendedMessage(const char* text) {
    breakBar();
    std::fflush(stdout);
    std::string line = std::string("setup: ") + text;
    for (char& c : line)
        if (c == '\n') c = ' ';
    while (!line.empty() && line.back() == ' ') line.pop_back();
    host_error_line(line.c_str());
}

namespace {

// ---- The progress display --------------------------------------------------------

constexpr int kStepPercent = 5; // a line every 5 percent off a terminal

int columns = 0;  // the terminal's width, 0 when standard output is no terminal
int shown = -1;   // percent (or bar cells and percent) last shown
int barCells = 0; // cells of the bar on a terminal

int percentOf(uint32_t written, uint32_t total) {
    if (total == 0) return written ? 100 : 0;
    uint64_t p = uint64_t(written) * 100 / total;
    return p > 100 ? 100 : int(p);
}

int progressStart(const char*, const char*) {
    columns = host_terminal_columns();
    barCells = columns > 20 ? (columns - 10 < 50 ? columns - 10 : 50) : 0;
    shown = -1;
    return 1;
}

void drawBar(int percent) {
    std::string bar = "\r  [";
    int filled = percent * barCells / 100;
    bar.append(size_t(filled), '#');
    bar.append(size_t(barCells - filled), '.');
    char tail[16];
    std::snprintf(tail, sizeof tail, "] %3d%%", percent);
    bar += tail;
    std::fputs(bar.c_str(), stdout);
    std::fflush(stdout);
    barOnLine = true;
}

void progressShow(uint32_t written, uint32_t total) {
    int percent = percentOf(written, total);
    if (barCells > 0) {
        if (percent == shown) return;
        shown = percent;
        drawBar(percent);
        return;
    }
    int step = percent / kStepPercent;
    if (shown >= 0 && step <= shown / kStepPercent) return;
    shown = percent;
    std::fprintf(stdout, "  %d%%\n", step * kStepPercent);
    std::fflush(stdout);
}

void progressEnd(void) {
    breakBar();
}

void quiet(void) {}
void noBackground(const char*) {}

void stepLine(const char* text) {
    outLine(text);
}

int interrupted(void) {
    return host_interrupted();
}

int cancelAnswer(const char*) {
    outLine("Interrupted: the installation is cancelled and rolled back.");
    return 1;
}

} // namespace

const InstallUi installUnattendedUi = {
    .showBackground = noBackground,
    .hideMouse = quiet,
    .showMouse = quiet,
    .step = stepLine,
    .progressInit = progressStart,
    .progressUpdate = progressShow,
    .progressClose = progressEnd,
    .notice = unattendedMessage,
    .pollCancel = interrupted,
    .askCancel = cancelAnswer,
    .stopRequested = interrupted,
};

// ---- The run --------------------------------------------------------------------------

namespace {

int findType(const char* name) {
    if (!*name) return 0;
    for (int i = 0; i < numInstTypes; i++)
        if (host_ieq(instTypes[i].name, name)) return i;
    return -1;
}

// The licence accepted with /ACCEPTLICENSE must still be there to accept:
// one the CD lacks is named as on the screen, and nothing is installed.
bool licenseReadable(const char* member) {
    char* text = textPanelLoad(member);
    if (!text) {
        textPanelError(member);
        return false;
    }
    myfree(text, "unattended", __LINE__);
    return true;
}

bool anyEndProgram() {
    ExternalCommand cmd;
    for (const char* key : {"ConfigExe", "Run", "Run2"})
        if (buildExternalCommand(key, &cmd)) return true;
    return false;
}

} // namespace

int unattendedInstall(const UnattendedOptions* options) {
    instMessageFunc oldMessage = instSetMessageFunc(unattendedMessage);
    const InstallUi* oldUi = panelsSetUi(&installUnattendedUi);
    int status = UNATTENDED_FAILED;

    outLine(getString("ProgramName"));
    const char* license = textPanelFile(TEXT_PANEL_LICENSE);
    if (license && !options->acceptLicense) {
        unattendedMessage((std::string("this product has a licence (") + license +
                           " in install.dat): read it on the screen, or accept it with "
                           "/ACCEPTLICENSE; nothing was installed")
                              .c_str());
        status = UNATTENDED_USAGE;
    } else if (license && !licenseReadable(license)) {
        outLine("Nothing was installed.");
    } else if (checkRegistryNames() && initInstTypes()) {
        if (license) outLine(std::string("Licence ") + license + " accepted (/ACCEPTLICENSE)");
        initDriveSizes();
        int type = findType(options->type);
        if (type < 0) {
            std::string known;
            for (int i = 0; i < numInstTypes; i++)
                known += std::string(i ? ", " : "") + instTypes[i].name;
            unattendedMessage(
                (std::string("no install type '") + options->type + "' (the types: " + known + ")")
                    .c_str());
            status = UNATTENDED_USAGE;
        } else {
            char* dir = nullptr;
            if (!cfgGetString(&settings, "Install", "DefaultDirectory", &dir) || !dir)
                dir = nullptr;
            const char* text = options->dir[0] ? options->dir : (dir ? dir : "");
            outLine(std::string("Install type: ") + instTypes[type].fullName);
            panelsSetReplaceAnswer(options->overwrite ? 1 : 0);
            int next = installPanelNext(type, 0, text);
            panelsSetReplaceAnswer(-1);
            if (!next) {
                outLine("Nothing was installed.");
            } else {
                outLine(std::string("Installing into ") + destPath);
                host_catch_interrupt();
                int result = panelInstalling();
                int failed = installFailures();
                if (result == PANEL_QUIT && installLeftovers() == 0 && installRefused()) {
                    outLine("Refused: nothing was installed, everything was rolled back.");
                } else if (result == PANEL_QUIT && installLeftovers() == 0) {
                    outLine("Cancelled: everything was rolled back.");
                    status = UNATTENDED_CANCELLED;
                } else if (result == PANEL_QUIT) {
                    unattendedMessage("cancelled, but the roll-back left the items named above");
                } else if (failed > 0) {
                    unattendedMessage((std::to_string(failed) + (failed == 1 ? " item" : " items") +
                                       " could not be installed (see the messages above)")
                                          .c_str());
                } else {
                    outLine(std::string("Installed into ") + destPath +
                            (anyEndProgram() ? " (the follow-up programs of the script are not "
                                               "started without a screen)"
                                             : ""));
                    status = UNATTENDED_OK;
                }
            }
        }
        freeDriveSizes();
    }

    panelsSetUi(oldUi);
    instSetMessageFunc(oldMessage);
    return status;
}
