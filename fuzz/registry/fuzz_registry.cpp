// Registry file reader: any text either parses or is refused with a message;
// what parses is written back in a form that parses to itself. The same
// text as the machine's registry file is accepted or refused alike, and a
// refused file is never rewritten.
#include "fuzz/machine.h"
#include "lib/host/host.h"
#include "lib/host/registry.h"

#include <string>

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char* once = nullptr;
    size_t n1 = 0;
    int rc = host_reg_reformat((const char*)data, size, &once, &n1);
    if (fuzz_machine_ready("registry")) {
        std::string file = std::string(host_root()) + "/registry.reg";
        FILE* f = fopen(file.c_str(), "wb");
        if (f) {
            if (size) fwrite(data, 1, size, f);
            fclose(f);
            HostRegKey* k = nullptr;
            int open_rc = host_reg_open(HOST_HKEY_LOCAL_MACHINE, "SOFTWARE", &k);
            host_reg_close(k);
            if ((open_rc == HOST_EBADFILE) != (rc == HOST_EBADFILE)) abort();
            if (open_rc == HOST_EBADFILE) {
                HostRegKey* w = nullptr;
                if (host_reg_create(HOST_HKEY_LOCAL_MACHINE, "SOFTWARE\\X", &w, nullptr) !=
                    HOST_EBADFILE)
                    abort();
                FILE* back = fopen(file.c_str(), "rb");
                std::string kept;
                for (int ch; back && (ch = fgetc(back)) != EOF;) kept += char(ch);
                if (back) fclose(back);
                if (kept != std::string((const char*)data, size)) abort();
            }
        }
    }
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
