// Feeds arbitrary bytes to the uninstall log reader: it must accept or refuse
// them cleanly, and what it accepts must hold only well-formed entries.
#include <cstdint>
#include <cstdlib>

#include "tools/qvuninst/uninstlog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UninstLog log;
    char err[128];
    int rc = ulog_parse(reinterpret_cast<const char*>(data), size, &log, err, sizeof err);
    if (rc != ULOG_OK && !log.entries.empty()) abort();
    for (const UlogEntry& e : log.entries) {
        if (e.path.size() > ULOG_LINE_MAX) abort();
        if (e.kind != ULOG_ADDEDREGKEY && e.path.empty()) abort();
        if (e.path.find('\n') != std::string::npos) abort();
    }
    return 0;
}
