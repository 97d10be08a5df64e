// Fuzz target: bytes as a PCX image, read from memory and as a file through
// the archive layer (both must agree), scan line by scan line on a stream with
// line lengths taken from the input, and through the data-file front end with
// the crop that follows.
#include "fuzz/machine.h"
#include "install/datafile.h"
#include "install/memdbg.h"
#include "install/pcx.h"
#include "lib/db/db.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool ready() {
    static int state = 0;
    if (state == 0)
        state = fuzz_machine_ready("pcx") && db_init(nullptr, nullptr, "C:\\") > 0 ? 1 : -1;
    return state == 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!ready()) return 0;
    int32_t held = get_current_memory();
    unsigned char palMem[768], palFile[768];
    std::memset(palMem, 0x5A, sizeof palMem);
    std::memset(palFile, 0x5A, sizeof palFile);
    int wm = -1, hm = -1, wf = -1, hf = -1;
    unsigned char* fromMemory = loadPCXMemory(data, size, &wm, &hm, palMem);

    FILE* out = host_fopen("C:\\FUZZ.PCX", "wb");
    if (!out) std::abort();
    if (size) std::fwrite(data, 1, size, out);
    std::fclose(out);
    unsigned char* fromFile = loadPCX("FUZZ.PCX", &wf, &hf, palFile);

    // The two ways in read the same image, and the plain scan-line decoder
    // on a stream agrees with the whole-image decoder.
    if (!fromMemory != !fromFile || wm != wf || hm != hf ||
        std::memcmp(palMem, palFile, sizeof palMem) != 0)
        std::abort();
    if (!fromMemory && (wm != 0 || hm != 0)) std::abort();
    db_file* f = db_fopen("FUZZ.PCX", "rb");
    if (!f) std::abort();
    PcxHeader h{};
    if (fromMemory) {
        size_t n = size_t(wm) * size_t(hm);
        if (wm <= 0 || hm <= 0 || std::memcmp(fromMemory, fromFile, n) != 0) std::abort();
        if (!readPcxHeader(&h, f)) std::abort();
        std::vector<unsigned char> plain(size_t(h.bytesPerLine) * size_t(hm));
        for (int y = 0; y < hm; y++)
            if (pcxDecodeScanline(plain.data() + size_t(y) * size_t(wm), h.bytesPerLine, f) !=
                h.bytesPerLine)
                std::abort();
        if (std::memcmp(plain.data(), fromMemory, n) != 0) std::abort();
        trimBuffer(fromMemory, &wm, &hm);
        if (wm < 0 || hm < 0 || size_t(wm) * size_t(hm) > n) std::abort();
        myfree(fromMemory, "fuzz", __LINE__);
        myfree(fromFile, "fuzz", __LINE__);
    } else if (readPcxHeader(&h, f)) {
        // Scan lines of lengths chosen by the input.
        std::vector<unsigned char> row(4096);
        int count = 1 + (h.bytesPerLine & 0xFFF);
        for (int i = 0; i < 64; i++) {
            int got = pcxDecodeScanline(row.data(), count, f);
            if (got < 0 || got > count) std::abort();
            if (got < count) break;
        }
    }
    unsigned char pal[768];
    long at = db_ftell(f);
    readPcxVgaPalette(&h, pal, f);
    if (db_ftell(f) != at) std::abort();
    db_fclose(f);

    int dw = 0, dh = 0;
    if (unsigned char* px = loadDataFile("FUZZ.PCX", &dw, &dh)) myfree(px, "fuzz", __LINE__);
    if (get_current_memory() != held) std::abort();
    return 0;
}
