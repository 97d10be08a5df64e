// Fuzz target: bytes as a bitmap font file. Read from memory, then, when the reader takes them,
// loaded through the archive streams as font 0 and measured and drawn with every flag into a buffer
// with guard columns: nothing may be read or written outside.
#include "fuzz/machine.h"
#include "lib/color/color.h"
#include "lib/db/db.h"
#include "lib/host/host.h"
#include "lib/pyx/text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Mem {
    const uint8_t* data;
    long size, pos;
};

long mem_read(void* ctx, void* buf, long n) {
    Mem* m = static_cast<Mem*>(ctx);
    long k = n < m->size - m->pos ? n : m->size - m->pos;
    if (k <= 0) return 0;
    std::memcpy(buf, m->data + m->pos, size_t(k));
    m->pos += k;
    return k;
}

constexpr int kGuard = 16;
constexpr int kMaxHeight = 256; // taller fonts are loaded and measured, not drawn

void draw_all(int height) {
    static const char* texts[] = {"Hello, World", "", "\x01\x7f\x80\xff", "WWWWWWWW iiii"};
    static const int flags[] = {0, TEXT_SHADOW, TEXT_UNDERLINE, TEXT_MONO,
                                TEXT_SHADOW | TEXT_UNDERLINE | TEXT_MONO};
    for (const char* t : texts) {
        int w = text_width(t), m = text_mono_width(t);
        (void)text_size(t);
        int limit = (w > m ? w : m) + 3;
        if (limit > 4096) limit = 4096;
        // One spare column and row for the shadow, then the guard.
        int pitch = limit + 1 + kGuard;
        std::vector<uint8_t> buf(size_t(pitch) * size_t(height + 1 + 1), 0);
        for (int f : flags) {
            text_to_buf(buf.data(), t, limit, pitch, f | 0x42);
            for (int y = 0; y < height + 2; y++)
                for (int x = limit + 1; x < pitch; x++)
                    if (buf[size_t(y) * size_t(pitch) + size_t(x)]) std::abort();
            for (int x = 0; x < pitch; x++)
                if (buf[size_t(height + 1) * size_t(pitch) + size_t(x)]) std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Mem m{data, long(size), 0};
    text_font_source src{&m, mem_read, long(size)};
    text_font_info info;
    if (PYX_text_read_font(&src, &info) != 0) return 0;
    PYX_text_free_font(&info);

    if (!fuzz_machine_ready("fon")) return 0;
    host_mkdir("C:\\FONTS");
    FILE* out = host_fopen("C:\\FONTS\\FONT0.FON", "wb");
    if (!out) return 0;
    if (size) std::fwrite(data, 1, size, out);
    std::fclose(out);
    if (db_init(nullptr, nullptr, "C:\\FONTS\\") < 0) return 0;
    colorTable[0] = 1; // the shadow's colour, so a stray shadow pixel shows
    if (PYX_text_init() == 0) {
        text_font(0);
        for (int c = 0; c < 256; c++) (void)text_char_width(c);
        (void)text_max();
        if (text_height() <= kMaxHeight) draw_all(text_height());
    }
    PYX_text_exit();
    db_exit();
    return 0;
}
