// Fuzz target: the window manager's texture description file and texture
// image (IFF "PBM "), read through the archive streams from a patch folder.
// The input is written there as both files; the description is read, then
// the image it names and the image itself are loaded. A texture that loads
// must hold exactly its width times its height pixels.
#include "fuzz/machine.h"
#include "lib/db/db.h"
#include "lib/pyx/memory.h"
#include "lib/pyx/pyx.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool ready() {
    static int state = 0;
    if (state == 0) {
        state = -1;
        if (!fuzz_machine_ready("texture")) return false;
        host_mkdir("C:\\FUZZTEX");
        if (db_init(nullptr, nullptr, "C:\\FUZZTEX") < 0) return false;
        state = 1;
    }
    return state == 1;
}

bool put(const char* name, const uint8_t* data, size_t size) {
    FILE* f = host_fopen(name, "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

void load(const char* name, size_t file_size) {
    unsigned char* t = load_texture(name);
    if (!t) return;
    size_t w = size_t(t[0] | t[1] << 8), h = size_t(t[2] | t[3] << 8);
    if (w == 0 || h == 0 || w * h > 65 * file_size) std::abort();
    volatile unsigned char last = t[4 + w * h - 1]; // inside the block
    (void)last;
    mem_free(t);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!ready()) return 0;
    if (!put("C:\\FUZZTEX\\T.TXT", data, size) || !put("C:\\FUZZTEX\\T.LBM", data, size)) return 0;
    char image[80];
    uint16_t scheme[PYX_SCHEME_COLORS] = {};
    if (PYX_read_texture_desc("T.TXT", image, sizeof image, scheme) == 0) {
        if (std::strlen(image) >= sizeof image) std::abort();
        for (uint16_t c : scheme)
            if (c > 0x7FFF) std::abort();
        load(image, size);
    }
    load("T.LBM", size);
    return 0;
}
