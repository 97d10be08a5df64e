// settings: defaults and loading of the install script, and the installer
// state shared by every module (see settings.h).
//
// The defaults are stored in the order of kScriptKeys (install/scriptkeys.h),
// numbers with cfgSetValue and texts with cfgSetString, before the script is
// read. [End] Run2, [Strings] and the per-type sections have no default.
#include "install/settings.h"

#include "install/scriptkeys.h"

#include <cstring>

Config settings;
int settingsInitialized = 0;

char sourcePath[INST_PATH_LEN];
char destPath[INST_PATH_LEN];

InstallType instTypes[INST_MAX_TYPES];
int numInstTypes = 0;
int installType = 0;

int initSettings(void) {
    if (settingsInitialized) settingsClose();
    if (!cfgInit(&settings, 24)) return 0;
    for (const ScriptKey& d : kScriptKeys) {
        if (!(d.flags & SK_DEFAULT)) continue;
        if (d.kind == SV_NUMBER || d.kind == SV_FONT)
            cfgSetValue(&settings, d.section, d.key, d.number);
        else
            cfgSetString(&settings, d.section, d.key, d.text);
    }
    // A script that cannot be opened leaves the defaults in force.
    cfgLoad(&settings, "install.ini", 1);
    settingsInitialized = 1;
    return 1;
}

void settingsClose(void) {
    if (!settingsInitialized) return;
    cfgExit(&settings);
    std::memset(&settings, 0, sizeof settings);
    settingsInitialized = 0;
}
