// Fuzz target: bytes read as an INI file by cfgLoad from a plain file on the
// emulated machine, then every query run over what was stored, the
// configuration saved, and the saved text loaded again.
#include "lib/config/config.h"
#include "lib/host/host.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

bool ready() {
    static int state = 0;
    if (state == 0) {
        if (!std::getenv("QV_ROOT")) {
            // A machine of our own, removed when the run ends.
            static std::string root = (std::filesystem::temp_directory_path() /
                                       ("qv_fuzz_ini_" + std::to_string(getpid())))
                                          .string();
            setenv("QV_ROOT", root.c_str(), 1);
            std::atexit([] { std::filesystem::remove_all(root); });
        }
        state = host_init() == 0 ? 1 : -1;
    }
    return state == 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!ready()) return 0;
    FILE* f = host_fopen("C:\\fuzz.ini", "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    Config cfg;
    if (!cfgInit(&cfg, 4)) return 0;
    cfgSetString(&cfg, "Unknown", "default", "kept");
    cfgLoad(&cfg, "C:\\fuzz.ini", 0);
    for (int i = 0; i < cfg.size; i++) {
        const char* section = cfg.list[i].name;
        const assoc_array* s = static_cast<const assoc_array*>(cfg.list[i].data);
        for (int k = 0; k < s->size; k++) {
            const char* key = s->list[k].name;
            char* value;
            int n = 0;
            if (!cfgGetString(&cfg, section, key, &value)) std::abort();
            cfgGetValue(&cfg, section, key, &n);
            if (char** list = cfgGetCommaList(&cfg, section, key, &n)) cfgFreeCommaList(list, n);
        }
    }
    if (cfgSave(&cfg, "C:\\fuzz_out.ini", 0)) {
        Config back;
        if (cfgInit(&back, 4)) {
            cfgLoad(&back, "C:\\fuzz_out.ini", 0);
            cfgExit(&back);
        }
    }
    cfgExit(&cfg);
    return 0;
}
