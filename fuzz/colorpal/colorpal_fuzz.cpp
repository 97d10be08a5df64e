// Fuzz target: the colour-table file reader (loadColorTable through its file
// hooks) and qvpal's palette readers, on arbitrary bytes.
#include "lib/color/color.h"
#include "tools/qvpal/palfile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const uint8_t* g_data;
size_t g_size;
size_t g_pos;
int g_chunk; // largest count one read hands back, to exercise partial reads

intptr_t fz_open(const char*, int) {
    g_pos = 0;
    return 7;
}

int fz_read(intptr_t handle, void* buffer, int size) {
    if (handle != 7 || size < 0) std::abort();
    size_t n = g_size - g_pos;
    if (n > size_t(size)) n = size_t(size);
    if (g_chunk > 0 && n > size_t(g_chunk)) n = size_t(g_chunk);
    if (n) std::memcpy(buffer, g_data + g_pos, n);
    g_pos += n;
    return int(n);
}

int fz_close(intptr_t) {
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_data = data;
    g_size = size;
    g_chunk = size ? 1 + data[0] * 1031 : 0;
    colorInitIO(fz_open, fz_read, fz_close);
    if (loadColorTable("color.pal")) {
        // Every table entry is a palette index; look a few up.
        volatile int sink = RGB2Index(size & 0x7FFF) + calculateColor(int(size) << 8, data[0]);
        (void)sink;
    }
    qvpal_palette pal;
    char err[128];
    for (int f = QVPAL_AUTO; f <= QVPAL_RAW; f++)
        qvpal_read(data, size, qvpal_format(f), size & 1, &pal, err, sizeof err);
    return 0;
}
