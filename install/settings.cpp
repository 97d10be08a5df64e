// settings: defaults and loading of the install script, and the installer
// state shared by every module (see settings.h).
//
// The defaults are stored in the order of the table below, numbers with
// cfgSetValue and texts with cfgSetString, before the script is read. [End]
// Run2, [Strings] and the per-type sections have no default.
#include "install/settings.h"

#include <cstring>

Config settings;
int settingsInitialized = 0;

char sourcePath[INST_PATH_LEN];
char destPath[INST_PATH_LEN];

InstallType instTypes[INST_MAX_TYPES];
int numInstTypes = 0;
int installType = 0;

namespace {

struct SettingDefault {
    const char* section;
    const char* key;
    const char* text; // null for a number
    int number;
};

// Every default of the script, in the order it is set.
constexpr SettingDefault kDefaults[] = {
    {"Startup", "Mouse", "", 0},
    {"Startup", "Font", nullptr, 0},
    {"Install", "Background", "", 0},
    {"Install", "TitleFont", nullptr, 0},
    {"Install", "Title", "***Title Goes Here***", 0},
    {"Install", "DefaultDirectory", "\\QUORVALE", 0},
    {"Install", "InstallTypes", "", 0},
    {"Installing", "Background", "", 0},
    {"Installing", "ProgressEmpty", "", 0},
    {"Installing", "ProgressFull", "", 0},
    {"Registry Settings", "Title", "*** Need Title! ***", 0},
    {"Registry Settings", "Company", "Quorvale", 0},
    {"Registry Settings", "Executable", "", 0},
    {"Registry Settings", "Version", "1.0", 0},
    {"Shortcuts", "Folder", "Quorvale", 0},
    {"Shortcuts", "ProductTitle", "*** Need Title! ***", 0},
    {"Shortcuts", "ProductExe", "game.exe", 0},
    {"Shortcuts", "Readme", "Readme", 0},
    {"Shortcuts", "ReadmeFile", "readme.txt", 0},
    {"Shortcuts", "Ereg", "", 0},
    {"Shortcuts", "EregExe", "", 0},
    {"AllDone", "Message", "Installation Complete.", 0},
    {"AllDone", "Background", "", 0},
    {"End", "ConfigExe", "", 0},
    {"End", "Run", "", 0},
};

} // namespace

int initSettings(void) {
    if (settingsInitialized) settingsClose();
    if (!cfgInit(&settings, 24)) return 0;
    for (const SettingDefault& d : kDefaults) {
        if (d.text)
            cfgSetString(&settings, d.section, d.key, d.text);
        else
            cfgSetValue(&settings, d.section, d.key, d.number);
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
