// main: the setup program.
//
//   setup                          the installer (see below)
//   setup /S [/TYPE=name] [/D=path] installs without a screen (install/unattended)
//   setup /VERIFY | /REPAIR        checks the installation against the CD, or
//                                  copies missing and changed files again
//                                  (install/verify)
//   setup --help | --version
//
// Until the installer's panels have their screen, setup without /S runs as a
// text-mode preview in its folder (the CD): it opens install.dat, reads the
// script, records the source folder, works out the install types and prints
// them with their sizes and display texts, and prints each end program of
// [End] as it would start (program path, argument line, folder) without
// starting it. The preview uses the first install type and the default
// destination, drive C plus [Install] DefaultDirectory, as the install panel
// offers them. Then it releases everything and reports the memory still held.
//
// Decisions:
// - The installer works in the folder that holds install.dat. That is the
//   folder it was started in, as always; when that folder has no install.dat
//   (a desktop entry, a shell somewhere else, a launcher with another working
//   folder), the folder of the setup program itself is taken when it has one,
//   and becomes the current folder before anything else starts. So sourcePath
//   stays "the folder the installer runs in", the CD drive is that folder,
//   and the relative paths of the script (install.dat, the files to copy,
//   the end programs) are all taken from it. When neither folder has
//   install.dat, the error names the file and both folders.
// - Windows-style switches start with '/', the usual --help and --version
//   with two dashes (and -h, /?), so neither can be taken for the other.
#include <cstdio>
#include <cstring>
#include <string>

#include "install/instlib.h"
#include "install/instutil.h"
#include "install/memdbg.h"
#include "install/settings.h"
#include "install/unattended.h"
#include "install/verify.h"
#include "lib/db/db.h"
#include "lib/host/host.h"
#include "lib/host/video.h"
#include "lib/pyx/debug.h"

namespace {

constexpr const char* kUsage = "usage: setup\n"
                               "       setup /S [/TYPE=name] [/D=folder]\n"
                               "       setup /VERIFY | /REPAIR\n"
                               "       setup --help | --version\n";

constexpr const char* kHelp =
    "setup installs the product of the CD it stands on: it reads install.ini from\n"
    "install.dat in its folder (the folder it is started in, or else its own).\n"
    "Without arguments it shows the installer's screens.\n"
    "\n"
    "  /S             install unattended: no screen, no questions; one line per\n"
    "                 step on standard output, messages on standard error\n"
    "  /TYPE=name     the install type (a key of [Install] InstallTypes; default:\n"
    "                 the first type)\n"
    "  /D=folder      where to install, as on the install panel: C:\\GAMES\\X, or\n"
    "                 \\GAMES\\X on the first drive with room (default: the script's\n"
    "                 DefaultDirectory); must come last, spaces allowed\n"
    "  /VERIFY        compare every file the installation copied (its uninstall\n"
    "                 log) with the CD and name those missing or changed\n"
    "  /REPAIR        the same, then copy those files again from the CD\n"
    "\n"
    "Ctrl+C during an unattended copy cancels the installation and rolls it back.\n"
    "Exit status with /S: 0 everything installed, 1 something could not be\n"
    "installed (the count is printed) or nothing could be, 2 usage error,\n"
    "3 cancelled and rolled back.\n"
    "Exit status with /VERIFY and /REPAIR: 0 every file is as on the CD (all put\n"
    "back), 1 files are missing or changed (not all could be put back), 2 usage\n"
    "error, 4 the product is not installed or its uninstall log is refused\n"
    "(nothing was checked or changed).\n";

void printInstallTypes() {
    std::printf("Install types:\n");
    for (int i = 0; i < numInstTypes; i++) {
        const InstallType& t = instTypes[i];
        std::printf("  %-16s %10u bytes  %s\n", t.name, t.size, t.fullName);
    }
}

void printEndProgram(const char* key, int wait) {
    const char* how = wait ? "waited for" : "not waited for";
    ExternalCommand cmd;
    if (!buildExternalCommand(key, &cmd)) {
        std::printf("  %s (%s): none\n", key, how);
        return;
    }
    std::printf("  %s (%s)\n", key, how);
    std::printf("    program:   %s\n", cmd.program);
    std::printf("    arguments: %s\n", cmd.args);
    std::printf("    folder:    %s\n", cmd.changeDir ? cmd.workDir : sourcePath);
}

void previewEndPrograms() {
    char* dir = nullptr;
    cfgGetString(&settings, "Install", "DefaultDirectory", &dir);
    std::snprintf(destPath, sizeof destPath, "C:%s", dir ? dir : "");
    installType = 0;
    std::printf("End programs, as they would run for %s in %s (not run):\n",
                instTypes[installType].name, destPath);
    printEndProgram("ConfigExe", 1);
    printEndProgram("Run", 1);
    printEndProgram("Run2", 0);
}

void preview() {
    std::printf("%s\n", getString("ProgramName"));
    std::printf("Installing from %s\n", sourcePath);
    if (initInstTypes()) {
        printInstallTypes();
        previewEndPrograms();
    }
}

} // namespace

int main(int argc, char** argv) {
    UnattendedOptions options;
    char why[300];
    if (!unattendedParse(argc, argv, &options, why, sizeof why)) {
        std::fprintf(stderr, "setup: %s\n%s", why, kUsage);
        return UNATTENDED_USAGE;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        std::fputs("\n", stdout);
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("setup (Quorvale CD kit) %s\n", QV_VERSION);
        return 0;
    }

    char looked[2 * HOST_PATH_MAX];
    if (host_start_beside_program("install.dat", looked, sizeof looked) != HOST_OK) {
        std::string text = std::string(errInitDbStr) + "install.dat was not found in " + looked;
        bool console = options.silent || options.verify;
        std::fprintf(stderr, "setup: %sinstall.dat was not found in %s\n",
                     console ? "" : "Error initializing database. ", looked);
        if (!console) host_msgbox("Error", text.c_str(), HOST_MB_OK | HOST_MB_ICONSTOP);
        return 1;
    }
    if (host_init() != HOST_OK) {
        std::fprintf(stderr, "setup: the machine root cannot be prepared\n");
        return 1;
    }
    // "DEBUGACTIVE" chooses where the debug lines go, as the window system's
    // start does; by default they are dropped.
    debug_register_env();
    initDatabase();
    initSettings();
    if (host_getcwd(sourcePath, sizeof sourcePath) != HOST_OK) sourcePath[0] = '\0';

    int status = 0;
    if (options.verify)
        status = verifyInstall(options.verify == 2);
    else if (options.silent)
        status = unattendedInstall(&options);
    else
        preview();

    settingsClose();
    db_exit();
    if (options.silent || options.verify)
        instDebugPrintf("%d bytes of total memory still allocated.\n", get_current_memory());
    else
        std::printf("%d bytes of total memory still allocated.\n", get_current_memory());
    return status;
}
