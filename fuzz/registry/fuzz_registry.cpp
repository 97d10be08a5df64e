// Registry file reader: any text either parses or is refused with a message;
// what parses is written back in a form that parses to itself.
#include "lib/host/host.h"
#include "lib/host/registry.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char* once = nullptr;
    size_t n1 = 0;
    int rc = host_reg_reformat((const char*)data, size, &once, &n1);
    if (rc != HOST_OK) {
        if (rc != HOST_EBADFILE || !*host_reg_last_error()) abort();
        return 0;
    }
    char* twice = nullptr;
    size_t n2 = 0;
    if (host_reg_reformat(once, n1, &twice, &n2) != HOST_OK) abort();
    if (n1 != n2 || memcmp(once, twice, n1) != 0) abort();
    free(once);
    free(twice);
    return 0;
}
