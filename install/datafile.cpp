// datafile: the installer's loading front end for pictures and data files.
//
// Index
//   state ............... pal, mangleName, loadFunc
//   hooks ............... defaultMangleName, datafileSetFilenameFunc, setBitmapLoadFunc
//   images .............. loadRawDataFile, loadDataFile, load256Palette
//   palette ............. datafileGetPalette, convert, datafileConvertData(VGA)
//   cropping ............ trimBuffer
//   raw files ........... datafileLoadBlock
//
// Decisions:
//   - trimBuffer keeps a rectangle: rows are taken from the top while their
//     first pixel is not 0, and the new width is the narrowest run of
//     non-zero pixels at the left of those rows, so the kept block holds no
//     0 pixel and every row keeps its place. (Packing each row at its own
//     length would shear the picture when the runs differ.)
//   - A name hook that returns null makes the load fail.
//   - datafileLoadBlock refuses a file that delivers fewer bytes than its
//     length (the buffer is released and the size is 0).
//   - Null buffers, palettes and sizes are refused without touching anything.
#include "install/datafile.h"

#include "install/memdbg.h"
#include "install/pcx.h"
#include "lib/color/color.h"
#include "lib/db/db.h"

#include <cstring>
#include <strings.h>

namespace {

// The palette of the last image loaded that had one.
unsigned char pal[PCX_PALETTE_SIZE];
datafile_name_func mangleName = defaultMangleName;
datafile_load_func loadFunc = nullptr;

// Maps every non-zero index of buffer to the colour-table entry of its
// palette colour, components shifted right by shift to five bits.
void convert(unsigned char* buffer, const unsigned char* palette, int width, int height,
             int shift) {
    if (!buffer || !palette || width <= 0 || height <= 0) return;
    unsigned char map[256];
    map[0] = 0; // stays transparent
    for (int i = 1; i < 256; i++) {
        const unsigned char* c = palette + 3 * i;
        int r = (c[0] >> shift) & 31, g = (c[1] >> shift) & 31, b = (c[2] >> shift) & 31;
        map[i] = colorTable[r * 1024 + g * 32 + b];
    }
    size_t n = size_t(width) * size_t(height);
    for (size_t i = 0; i < n; i++) buffer[i] = map[buffer[i]];
}

} // namespace

const char* defaultMangleName(const char* name) {
    return name;
}

void datafileSetFilenameFunc(datafile_name_func func) {
    mangleName = func ? func : defaultMangleName;
}

void setBitmapLoadFunc(datafile_load_func func) {
    loadFunc = func;
}

unsigned char* loadRawDataFile(const char* name, int* width, int* height) {
    if (!name || !width || !height) return nullptr;
    const char* real = mangleName(name);
    if (!real) return nullptr;
    const char* dot = std::strrchr(real, '.');
    if (dot && strcasecmp(dot + 1, "pcx") == 0) return loadPCX(real, width, height, pal);
    if (loadFunc) return loadFunc(real, pal, width, height);
    return nullptr;
}

unsigned char* loadDataFile(const char* name, int* width, int* height) {
    unsigned char* image = loadRawDataFile(name, width, height);
    if (image) datafileConvertData(image, pal, *width, *height);
    return image;
}

unsigned char* load256Palette(const char* name) {
    int width = 0, height = 0;
    unsigned char* image = loadRawDataFile(name, &width, &height);
    if (!image) return nullptr;
    myfree(image, "datafile", __LINE__);
    return pal;
}

unsigned char* datafileGetPalette(void) {
    return pal;
}

void datafileConvertData(unsigned char* buffer, const unsigned char* palette, int width,
                         int height) {
    convert(buffer, palette, width, height, 3);
}

void datafileConvertDataVGA(unsigned char* buffer, const unsigned char* palette, int width,
                            int height) {
    convert(buffer, palette, width, height, 1);
}

void trimBuffer(unsigned char* buffer, int* width, int* height) {
    if (!buffer || !width || !height) return;
    int w = *width, h = *height, rows = 0, keep = w;
    if (w <= 0 || h <= 0) {
        *width = *height = 0;
        return;
    }
    for (; rows < h; rows++) {
        const unsigned char* row = buffer + size_t(rows) * size_t(w);
        if (row[0] == 0) break;
        int run = 1;
        while (run < keep && row[run] != 0) run++;
        keep = run;
    }
    if (rows == 0) keep = 0;
    // Row r moves from r x w to r x keep, never ahead of where it is read.
    for (int r = 1; r < rows; r++)
        std::memmove(buffer + size_t(r) * size_t(keep), buffer + size_t(r) * size_t(w),
                     size_t(keep));
    *width = keep;
    *height = rows;
}

unsigned char* datafileLoadBlock(const char* name, int* size) {
    if (size) *size = 0;
    if (!name || !size) return nullptr;
    const char* real = mangleName(name);
    if (!real) return nullptr;
    db_file* f = db_fopen(real, "rb");
    if (!f) return nullptr;
    long length = db_filelength(f);
    if (length < 0) {
        db_fclose(f);
        return nullptr;
    }
    auto* data = static_cast<unsigned char*>(mymalloc(size_t(length), "datafile", __LINE__));
    size_t got = db_fread(data, 1, size_t(length), f);
    db_fclose(f);
    if (got != size_t(length)) {
        myfree(data, "datafile", __LINE__);
        return nullptr;
    }
    *size = int(length);
    return data;
}
