// The desktop entry reader (what the uninstaller reads of an entry before it
// removes it): any bytes are read or refused cleanly, and a value read never
// holds more than the text it came from.
#include "lib/host/desktop.h"
#include "lib/host/host.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    for (const char* key : {"Path", "Exec", "Name"}) {
        std::string value = "x";
        int rc = host_desktop_parse_key(text, size, key, &value);
        if (rc != HOST_OK && !value.empty()) abort();
        if (rc != HOST_OK && rc != HOST_ENOENT && rc != HOST_EBADFILE) abort();
        if (value.size() > size) abort();
    }
    return 0;
}
