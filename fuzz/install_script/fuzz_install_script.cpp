// Fuzz target: the parts of the install script the installer interprets
// itself. The input is split at NUL bytes into a file list, a FullName
// format, an [End] value and a [Strings] text; the install type is read from
// them, the end program's command is built (not started), and the text is
// converted. Every result must stay inside its buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "install/instlib.h"
#include "install/instutil.h"
#include "install/settings.h"
#include "lib/db/db.h"
#include "fuzz/machine.h"
#include "lib/host/host.h"

namespace {

void quiet(const char*) {}

bool ready() {
    static int state = 0;
    if (state == 0) {
        state = -1;
        if (!fuzz_machine_ready("script")) return false;
        host_mkdir("C:\\FUZZCD");
        // The CD folder is the patch directory; the current one is left alone.
        if (db_init(nullptr, nullptr, "C:\\FUZZCD") < 0 || !initSettings()) return false;
        instSetMessageFunc(quiet);
        std::snprintf(sourcePath, sizeof sourcePath, "C:\\FUZZCD");
        std::snprintf(destPath, sizeof destPath, "C:\\Program Files\\Fuzz");
        state = 1;
    }
    return state == 1;
}

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!ready()) return 0;
    std::string parts[4];
    int part = 0;
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 0 && part < 3)
            part++;
        else
            parts[part] += static_cast<char>(data[i]);
    }

    FILE* f = host_fopen("C:\\FUZZCD\\t.lst", "wb");
    if (!f) return 0;
    std::fwrite(parts[0].data(), 1, parts[0].size(), f);
    std::fclose(f);
    cfgSetString(&settings, "Install", "InstallTypes", "T");
    cfgSetString(&settings, "T", "List", "t.lst");
    cfgSetString(&settings, "T", "FullName", parts[1].c_str());
    cfgSetString(&settings, "End", "Run", parts[2].c_str());
    cfgSetString(&settings, "Strings", "S", parts[3].c_str());

    check(initInstTypes() == 1 && numInstTypes == 1);
    check(strnlen(instTypes[0].fullName, INST_FULLNAME_LEN) < INST_FULLNAME_LEN);
    installType = 0;

    ExternalCommand cmd;
    if (buildExternalCommand("Run", &cmd)) {
        check(std::strlen(cmd.program) < sizeof cmd.program);
        check(std::strlen(cmd.args) < sizeof cmd.args);
        check(std::strlen(cmd.cmdline) < sizeof cmd.cmdline);
        check(cmd.program[0] != '\0' && !std::strchr(cmd.program, ' '));
    }

    char small[16];
    expandMacro(small, sizeof small, parts[2].c_str());
    check(std::strlen(small) < sizeof small);

    const char* text = getString("S");
    check(std::strlen(text) <= parts[3].size() || std::strcmp(text, INST_STRING_ERROR) == 0);
    return 0;
}
