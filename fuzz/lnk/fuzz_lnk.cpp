// Shell link reader: any bytes either parse into terminated texts or are
// refused; what parses is written again and reads back the same.
#include "lib/host/host.h"
#include "lib/host/shortcut.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

static bool terminated(const char* t) {
    return memchr(t, 0, HOST_LNK_TEXT) != nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static HostShortcut s, again;
    if (host_lnk_parse(data, size, &s) != HOST_OK) return 0;
    if (!terminated(s.target) || !terminated(s.workdir) || !terminated(s.description) ||
        !terminated(s.arguments) || !terminated(s.icon) || !terminated(s.relative))
        abort();
    if (!s.target[0]) return 0; // relative-only links need a location to resolve
    static unsigned char buf[16384];
    long n = host_lnk_build(&s, nullptr, buf, sizeof buf);
    if (n < 0) abort();
    if (host_lnk_parse(buf, (size_t)n, &again) != HOST_OK) abort();
    if (strcmp(s.target, again.target) || strcmp(s.workdir, again.workdir) ||
        strcmp(s.description, again.description) || strcmp(s.arguments, again.arguments) ||
        strcmp(s.icon, again.icon) || s.show != again.show)
        abort();
    return 0;
}
