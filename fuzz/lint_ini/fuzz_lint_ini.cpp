// Fuzz target: qvlint's line walk. The bytes are read as an INI file twice:
// by the INI reader itself (cfgLoad through the archive layer, a plain file
// of the patch directory in text mode) and by qvlint's walk of the raw
// bytes. Both must store the same keys with the same values in the same
// sections, or the lines qvlint reports would not be the reader's. The same
// bytes are then split as a file list and checked for their characters.
#include "lib/config/config.h"
#include "lib/db/db.h"
#include "fuzz/machine.h"
#include "tools/qvlint/textfile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

bool ready() {
    static int state = 0;
    if (state == 0) {
        state = -1;
        if (!fuzz_machine_ready("lint_ini")) return false;
        host_mkdir("C:\\LINTCD");
        if (db_init(nullptr, nullptr, "C:\\LINTCD") < 0) return false;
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
    FILE* f = host_fopen("C:\\LINTCD\\lint.ini", "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    std::vector<uint8_t> raw(data, data + size);
    LintReport report;
    IniModel walk = lintWalkIni(raw, "lint.ini", &report);

    Config cfg;
    if (!cfgInit(&cfg, 4)) return 0;
    cfgResetSection();
    cfgLoad(&cfg, "lint.ini", 1);
    size_t stored = 0;
    for (int s = 0; s < cfg.size; s++) {
        const assoc_array* keys = static_cast<const assoc_array*>(cfg.list[s].data);
        for (int k = 0; k < keys->size; k++) {
            stored++;
            const IniEntry* e = walk.find(cfg.list[s].name, keys->list[k].name);
            char* value = nullptr;
            check(e && cfgGetString(&cfg, cfg.list[s].name, keys->list[k].name, &value));
            check(e->value == value);
            check(e->line >= 1);
        }
    }
    // Every key the walk found is one the reader stored.
    size_t distinct = 0;
    for (size_t i = 0; i < walk.entries.size(); i++)
        if (walk.find(walk.entries[i].section, walk.entries[i].key) == &walk.entries[i]) distinct++;
    check(distinct == stored);
    cfgExit(&cfg);

    for (const TextPiece& p : lintSplitPieces(raw, 260)) check(p.text.size() <= 259 && p.line >= 1);
    lintCheckEncoding(raw, "lint.lst", &report);
    for (const LintProblem& p : report.problems) check(p.line >= 0);
    return 0;
}
