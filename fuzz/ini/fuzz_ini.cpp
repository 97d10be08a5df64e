// Fuzz target: bytes read as an INI file by cfgLoad from a plain file on the
// emulated machine, then every query run over what was stored, the
// configuration saved, and the saved text loaded again.
#include "lib/config/config.h"
#include "fuzz/machine.h"
#include "lib/host/host.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

bool ready() {
    return fuzz_machine_ready("ini");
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
