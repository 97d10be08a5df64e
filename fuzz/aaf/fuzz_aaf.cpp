// Fuzz target: bytes as an AAF font file. Read from memory, then, when the reader takes them,
// loaded through the archive streams as font 0 and measured and drawn with every flag, blended over
// a buffer with guard columns: nothing may be read or written outside.
#include "fuzz/machine.h"
#include "install/fontmgr.h"
#include "lib/color/color.h"
#include "lib/db/db.h"
#include "lib/host/host.h"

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
constexpr uint8_t kFill = 0xA5; // background: every blend changes it or keeps it
constexpr int kMaxHeight = 256; // taller fonts are loaded and measured, not drawn

bool guard_intact(const std::vector<uint8_t>& buf, int pitch, int from, int rows) {
    for (int y = 0; y < rows; y++)
        for (int x = from; x < pitch; x++)
            if (buf[size_t(y) * size_t(pitch) + size_t(x)] != kFill) return false;
    return true;
}

void draw_all(int cell) {
    static const char* texts[] = {"Hello, World", "", " \x01\x7f\x80\xff ", "WWWW    iiii"};
    static const int flags[] = {0, TEXT_SHADOW, TEXT_UNDERLINE, TEXT_MONO,
                                TEXT_SHADOW | TEXT_UNDERLINE | TEXT_MONO};
    for (const char* t : texts) {
        int w = FMtext_width(t), m = FMtext_mono_width(t);
        (void)FMtext_size(t);
        int limit = (w > m ? w : m) + 3;
        if (limit > 4096) limit = 4096;
        int pitch = limit + 1 + kGuard;
        int rows = cell + 2; // the cell, the shadow's extra row, and a guard row
        for (int f : flags) {
            std::vector<uint8_t> buf(size_t(pitch) * size_t(rows), kFill);
            FMtext_to_buf(buf.data(), t, limit, pitch, f | 0x42);
            if (!guard_intact(buf, pitch, limit + 1, rows)) std::abort();
            for (int x = 0; x < pitch; x++)
                if (buf[size_t(cell + 1) * size_t(pitch) + size_t(x)] != kFill) std::abort();
        }
    }
}

bool colours_ready() {
    static bool done = false;
    if (!done) {
        unsigned char pal[768];
        for (int i = 0; i < 768; i++) pal[i] = uint8_t(i * 7 + i / 3);
        done = colorBuildColorTable(pal, nullptr) == 0;
    }
    return done;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Mem m{data, long(size), 0};
    text_font_source src{&m, mem_read, long(size)};
    AafFont font;
    if (FMReadFont(&src, &font) != 0) return 0;
    FMFreeFont(&font);

    if (!fuzz_machine_ready("aaf") || !colours_ready()) return 0;
    host_mkdir("C:\\FONTS");
    FILE* out = host_fopen("C:\\FONTS\\FONT0.AAF", "wb");
    if (!out) return 0;
    if (size) std::fwrite(data, 1, size, out);
    std::fclose(out);
    if (db_init(nullptr, nullptr, "C:\\FONTS\\") < 0) return 0;
    if (FMInit() == 0) {
        for (int c = 0; c < 256; c++) (void)FMtext_char_width(c);
        (void)FMtext_max();
        int cell = FMFontInfo(0)->height;
        if (cell <= kMaxHeight && FMtext_height() <= kMaxHeight + 64) draw_all(cell);
    }
    FMExit();
    db_exit();
    return 0;
}
