// texture: the window manager's background texture and its description
// file (see pyx.h: load_texture, PYX_read_texture_desc).
//
// A texture description is a text file: line 1 names the image, lines 2 to
// 7 hold "red green blue" in percent (0 to 100) for scheme colours 0 to 5.
// The image is an IFF "PBM " file (one byte a pixel): the chunks BMHD, CMAP
// and BODY are found by scanning for their tags; BODY is stored or
// byte-run coded.
//
// Decisions:
// - Only a line feed (and a carriage return before it) is cut from the end
//   of line 1; a name that ends the file without one keeps its last
//   character. A line longer than 79 characters is cut there and the rest
//   of it is skipped, so it never shifts the colour lines.
// - A colour line without three numbers leaves its scheme colour as it was;
//   percentages are clamped to 0 to 100 (so no component reaches beyond its
//   five bits).
// - An image of width or height 0, or with more pixels than its file could
//   decode to (a byte-run pair of 2 bytes gives at most 129 pixels, so 65
//   pixels per byte of file), is refused before anything is allocated.
//   Pixels the file does not supply stay the colour of palette index 0
//   mapped like the others.
#include "lib/pyx/pyx.h"

#include "lib/color/color.h"
#include "lib/db/db.h"
#include "lib/pyx/memory.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kLineSize = 80; // 79 characters and the NUL
constexpr uint64_t kPixelsPerByte = 65;

// Reads one line into buf without its line end; false at the end of the file.
bool read_line(db_file* f, char* buf, int size) {
    if (!db_fgets(buf, size, f)) return false;
    size_t n = std::strlen(buf);
    bool whole = n > 0 && buf[n - 1] == '\n';
    if (whole) buf[--n] = '\0';
    if (n > 0 && buf[n - 1] == '\r') buf[--n] = '\0';
    if (!whole && n + 1 >= size_t(size)) {
        int c;
        while ((c = db_fgetc(f)) != -1 && c != '\n') {
        }
    }
    return true;
}

// Three whole numbers separated by blanks; false when the line lacks them.
bool read_three(const char* s, long out[3]) {
    for (int i = 0; i < 3; i++) {
        char* end;
        long v = std::strtol(s, &end, 10);
        if (end == s) return false;
        out[i] = v;
        s = end;
    }
    return true;
}

int percent_to_5bit(long c) {
    if (c < 0) c = 0;
    if (c > 100) c = 100;
    return int((c * 32 - 1) / 100);
}

// Reads bytes until the last four read are the tag; false at the end.
bool find_tag(db_file* f, const char* tag) {
    uint32_t want = uint32_t(uint8_t(tag[0])) << 24 | uint32_t(uint8_t(tag[1])) << 16 |
                    uint32_t(uint8_t(tag[2])) << 8 | uint32_t(uint8_t(tag[3]));
    uint32_t window = 0;
    int seen = 0;
    for (;;) {
        int c = db_fgetc(f);
        if (c < 0) return false;
        window = window << 8 | uint32_t(c);
        if (++seen >= 4 && window == want) return true;
    }
}

bool skip(db_file* f, int n) {
    for (int i = 0; i < n; i++)
        if (db_fgetc(f) < 0) return false;
    return true;
}

bool read_be16(db_file* f, int* out) {
    int hi = db_fgetc(f), lo = db_fgetc(f);
    if (hi < 0 || lo < 0) return false;
    *out = hi << 8 | lo;
    return true;
}

} // namespace

int PYX_read_texture_desc(const char* name, char* name_out, size_t name_size,
                          uint16_t scheme[PYX_SCHEME_COLORS]) {
    if (!name) return -1;
    db_file* f = db_fopen(name, "rt");
    if (!f) return -1;
    char line[kLineSize];
    if (name_out && name_size) name_out[0] = '\0';
    if (read_line(f, line, kLineSize) && name_out && name_size) {
        std::strncpy(name_out, line, name_size - 1);
        name_out[name_size - 1] = '\0';
    }
    for (int i = 0; i < PYX_SCHEME_COLORS && read_line(f, line, kLineSize); i++) {
        long rgb[3];
        if (scheme && read_three(line, rgb))
            scheme[i] = uint16_t(percent_to_5bit(rgb[0]) << 10 | percent_to_5bit(rgb[1]) << 5 |
                                 percent_to_5bit(rgb[2]));
    }
    db_fclose(f);
    return 0;
}

unsigned char* load_texture(const char* name) {
    if (!name || !*name) return nullptr;
    db_file* f = db_fopen(name, "rb");
    if (!f) return nullptr;
    unsigned char* block = nullptr;
    auto fail = [&]() -> unsigned char* {
        mem_free(block);
        db_fclose(f);
        return nullptr;
    };
    long length = db_filelength(f);
    int width, height, compression;
    if (length <= 0 || !find_tag(f, "BMHD") || !skip(f, 4) || !read_be16(f, &width) ||
        !read_be16(f, &height) || !skip(f, 6) || (compression = db_fgetc(f)) < 0)
        return fail();
    uint64_t pixels = uint64_t(width) * uint64_t(height);
    if (width == 0 || height == 0 || pixels > uint64_t(length) * kPixelsPerByte) return fail();
    block = static_cast<unsigned char*>(mem_malloc(size_t(pixels) + 4));
    if (!block) return fail();
    block[0] = uint8_t(width);
    block[1] = uint8_t(width >> 8);
    block[2] = uint8_t(height);
    block[3] = uint8_t(height >> 8);

    if (!find_tag(f, "CMAP") || !skip(f, 4)) return fail();
    unsigned char map[256];
    for (int i = 0; i < 256; i++) {
        int r = db_fgetc(f), g = db_fgetc(f), b = db_fgetc(f);
        if (r < 0 || g < 0 || b < 0) return fail();
        map[i] = colorTable[(r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)];
    }
    if (!find_tag(f, "BODY") || !skip(f, 4)) return fail();

    unsigned char* pix = block + 4;
    std::memset(pix, map[0], size_t(pixels));
    if (compression == 0) {
        for (uint64_t i = 0; i < pixels; i++) {
            int c = db_fgetc(f);
            if (c < 0) break;
            pix[i] = map[c];
        }
    } else {
        int x = 0, y = 0;
        auto put = [&](int c) {
            if (x < width && y < height) pix[size_t(y) * size_t(width) + size_t(x)] = map[c];
            if (++x == width) x = 0, y++;
        };
        while (y < height) {
            int n = db_fgetc(f);
            if (n < 0) break;
            if (n < 128) {
                for (int k = 0; k <= n; k++) {
                    int c = db_fgetc(f);
                    if (c < 0) break;
                    put(c);
                }
            } else {
                int c = db_fgetc(f);
                if (c < 0) break;
                for (int k = 0; k < 257 - n; k++) put(c);
            }
        }
    }
    db_fclose(f);
    return block;
}
