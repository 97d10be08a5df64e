// main: the setup program.
//
// Until the installer has its screen, setup runs as a text-mode job in the
// folder it was started in (the CD): it opens install.dat, reads the script,
// records the source folder, works out the install types and prints them
// with their sizes and display texts, and prints each end program of [End]
// as it would start (program path, argument line, folder) without starting
// it. The preview uses the first install type and the default destination,
// drive C plus [Install] DefaultDirectory, as the install panel offers them.
// Then it releases everything and reports the memory still held.
#include <cstdio>
#include <cstring>

#include "install/instlib.h"
#include "install/instutil.h"
#include "install/memdbg.h"
#include "install/settings.h"
#include "lib/db/db.h"
#include "lib/host/host.h"
#include "lib/pyx/debug.h"

namespace {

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

} // namespace

int main(int, char**) {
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

    std::printf("%s\n", getString("ProgramName"));
    std::printf("Installing from %s\n", sourcePath);
    if (initInstTypes()) {
        printInstallTypes();
        previewEndPrograms();
    }

    settingsClose();
    db_exit();
    std::printf("%d bytes of total memory still allocated.\n", get_current_memory());
    return 0;
}
