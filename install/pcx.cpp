// pcx: the installer's reader of 256-colour PCX images.
//
// Index
//   state ............... runcount, runvalue, the last error
//   header .............. pcxParseHeader, readPcxHeader, checkHeader
//   decoding ............ decodeLine (streams), decodeLineFast (memory),
//                         pcxDecodeScanline
//   palette ............. readPcxVgaPalette, readPcxVgaPaletteMemory
//   whole images ........ decodeImage, loadPCX, loadPCXMemory
//
// Decisions (the reader trusts no count in a file):
//   - Only one plane of 8 bits per pixel is read; other images are refused.
//     Manufacturer and encoding bytes are not tested.
//   - Width (xmax - xmin + 1) and height come from the unsigned 16-bit
//     fields; an image whose maximum lies below its minimum is refused, and
//     so is one whose bytes per line are fewer than its width (its rows would
//     overrun the buffer).
//   - Before anything is allocated for the pixels, the claimed size (height x
//     bytes per line) is held against the data that is really there: a pair
//     of bytes decodes to at most 63 pixels, a single byte to one, so an
//     image that asks for more than its bytes after the header can make is
//     refused. No buffer beyond PCX_MAX_IMAGE_BYTES (256 MB, far beyond any
//     screen of the installer) is made either, as the tracked allocator ends
//     the process when memory runs out.
//   - A file whose data ends before its last scan line is complete (also in
//     the middle of a run's two bytes) is refused, not padded.
//   - The palette is taken only when the file holds a header and a palette
//     (at least 128 + 769 bytes). It is read whole before palette is touched.
//   - Width and height are set to 0 when an image is refused.
//   - readPcxHeader starts a new image: it drops a pending run, so a caller
//     that decodes scan lines itself needs no other reset.
//   - loadPCX reads the data after the header into memory in one piece (its
//     length is the stream's real length) and decodes it there, moving
//     literal bytes and runs in wide pieces; pcxDecodeScanline reads its
//     stream a byte at a time, so it consumes exactly the bytes of its line.
#include "install/pcx.h"

#include "install/memdbg.h"
#include "lib/db/db.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The unfinished run of the previous scan line.
int runcount = 0;
uint8_t runvalue = 0;

const char* lastError = "";

unsigned char* fail(const char* why, int* width, int* height) {
    lastError = why;
    if (width) *width = 0;
    if (height) *height = 0;
    return nullptr;
}

uint16_t le16(const unsigned char* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

// ---- header ------------------------------------------------------------------

// Checks the header against the bytes after it. Fills the image size and the
// bytes of one scan line, or returns the reason for refusing it.
const char* checkHeader(const PcxHeader& h, size_t dataBytes, int* width, int* height,
                        size_t* lineBytes) {
    if (h.planes != 1) return "only images of one colour plane are read";
    if (h.bitsPerPixel != 8) return "only images of 8 bits per pixel are read";
    if (h.xmax < h.xmin || h.ymax < h.ymin) return "the image size in the header is negative";
    int w = h.xmax - h.xmin + 1, ht = h.ymax - h.ymin + 1;
    if (h.bytesPerLine < w) return "the header's bytes per line are fewer than its width";
    size_t line = size_t(h.bytesPerLine) * h.planes;
    uint64_t need = uint64_t(line) * uint64_t(ht);
    uint64_t most = uint64_t(dataBytes / 2) * PCX_RUN_MAX + (dataBytes & 1);
    if (need > most) return "the header claims more pixels than the file's data can hold";
    if (need > PCX_MAX_IMAGE_BYTES) return "the image is too large";
    *width = w;
    *height = ht;
    *lineBytes = line;
    return nullptr;
}

// ---- decoding ------------------------------------------------------------------

// Bytes in memory.
struct MemorySource {
    const uint8_t* p;
    const uint8_t* end;
};

// Decodes one scan line of count bytes from the stream, continuing and
// leaving the pending run in runcount / runvalue. Returns the bytes written.
int decodeLine(uint8_t* row, int count, db_file* f) {
    int pos = 0;
    if (count <= 0) return 0;
    for (;;) {
        if (runcount > 0) {
            int n = std::min(runcount, count - pos);
            std::memset(row + pos, runvalue, size_t(n));
            pos += n;
            runcount -= n;
            if (runcount > 0) return pos; // the rest belongs to the next line
        }
        if (pos >= count) return pos;
        int b = db_fgetc(f);
        if (b < 0) return pos;
        if (b >= PCX_RUN_FLAG) {
            int v = db_fgetc(f);
            if (v < 0) return pos; // a run without its value byte
            runcount = b & PCX_RUN_MAX;
            runvalue = uint8_t(v);
        } else {
            runcount = 1;
            runvalue = uint8_t(b);
        }
    }
}

// The same from memory, for whole images. While the line has room for 64
// more bytes, the data is taken sixteen bytes at a time: a piece without run
// bytes is copied whole; otherwise the literal bytes before the first run
// byte are copied whole and the tokens after it are decoded with their kind
// read from the piece's mask of run bytes, each stored as a 16-byte (or
// 64-byte) fill. Bytes stored past what is decoded so far lie inside the
// line and are written again before it is finished. The last bytes of the
// line, and a run crossing its end, go one token at a time.
int decodeLineFast(uint8_t* row, int count, MemorySource& in) {
    if (count <= 0) return 0;
    uint8_t* o = row;
    uint8_t* const oend = row + count;
    const uint8_t* p = in.p;
    const uint8_t* const e = in.end;
    if (runcount > 0) {
        int n = std::min(runcount, count);
        std::memset(o, runvalue, size_t(n));
        o += n;
        runcount -= n;
        if (runcount > 0) return count;
    }
#if defined(__SSE2__)
    const __m128i flag = _mm_set1_epi8(char(PCX_RUN_FLAG));
    while (oend - o >= 64 && e - p >= 80) {
        __m128i v[4];
        uint64_t runs = 0;
        for (int k = 0; k < 4; k++) {
            v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            // A byte is a run byte when max(byte, 0xC0) == byte.
            uint64_t m =
                unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v[k], flag), v[k])));
            runs |= m << (16 * k);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16 * k), v[k]);
        }
        if (!runs) {
            o += 64;
            p += 64;
            continue;
        }
        unsigned i = unsigned(__builtin_ctzll(runs));
        o += i;
        while (i < 64 && oend - o >= 64) { // a run byte's value may be byte 64
            // Without branches on the kind, which is as good as random in a
            // dithered picture: n is 1 for a literal, the count for a run.
            unsigned run = unsigned(runs >> i) & 1;
            unsigned n = 1 + run * ((p[i] & PCX_RUN_MAX) - 1u);
            __m128i fill = _mm_set1_epi8(char(p[i + run]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), fill);
            if (n > 16)
                for (int k = 16; k < 64; k += 16)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + k), fill);
            o += n;
            i += 1 + run;
        }
        p += i;
    }
#endif
    while (o < oend && p < e) {
        uint8_t b = *p;
        if (b < PCX_RUN_FLAG) {
            *o++ = b;
            p++;
            continue;
        }
        if (e - p < 2) { // a run without its value byte
            p = e;
            break;
        }
        int n = b & PCX_RUN_MAX;
        uint8_t v = p[1];
        p += 2;
        size_t room = size_t(oend - o);
        if (size_t(n) > room) {
            std::memset(o, v, room);
            runcount = n - int(room);
            runvalue = v;
            o = oend;
            break;
        }
        std::memset(o, v, size_t(n));
        o += n;
    }
    in.p = p;
    return int(o - row);
}

// ---- palette -------------------------------------------------------------------

constexpr long kPaletteFileMin = PCX_HEADER_SIZE + PCX_PALETTE_TRAILER;

// ---- whole images --------------------------------------------------------------

// Decodes the image whose header is h from the data after the header.
unsigned char* decodeImage(const PcxHeader& h, const uint8_t* data, size_t size, int* width,
                           int* height) {
    int w = 0, ht = 0;
    size_t line = 0;
    if (const char* why = checkHeader(h, size, &w, &ht, &line)) return fail(why, width, height);
    auto* image = static_cast<uint8_t*>(mymalloc(line * size_t(ht), "pcx", __LINE__));
    MemorySource in{data, data + size};
    runcount = 0;
    for (int y = 0; y < ht; y++)
        if (decodeLineFast(image + size_t(y) * size_t(w), int(line), in) != int(line)) {
            myfree(image, "pcx", __LINE__);
            return fail("the image data ends before its last scan line", width, height);
        }
    *width = w;
    *height = ht;
    lastError = "";
    return image;
}

} // namespace

void pcxParseHeader(PcxHeader* h, const unsigned char* b) {
    h->manufacturer = b[0];
    h->version = b[1];
    h->encoding = b[2];
    h->bitsPerPixel = b[3];
    h->xmin = le16(b + 4);
    h->ymin = le16(b + 6);
    h->xmax = le16(b + 8);
    h->ymax = le16(b + 10);
    h->hdpi = le16(b + 12);
    h->vdpi = le16(b + 14);
    std::memcpy(h->colormap, b + 16, sizeof h->colormap);
    h->reserved = b[64];
    h->planes = b[65];
    h->bytesPerLine = le16(b + 66);
    h->paletteInfo = le16(b + 68);
    h->hscreenSize = le16(b + 70);
    h->vscreenSize = le16(b + 72);
    std::memcpy(h->filler, b + 74, sizeof h->filler);
}

int readPcxHeader(PcxHeader* header, db_file* stream) {
    unsigned char bytes[PCX_HEADER_SIZE];
    runcount = 0;
    if (!header || !stream || db_fread(bytes, 1, sizeof bytes, stream) != sizeof bytes) return 0;
    pcxParseHeader(header, bytes);
    return 1;
}

int pcxDecodeScanline(unsigned char* row, int count, db_file* stream) {
    if (!row || !stream) return 0;
    return decodeLine(row, count, stream);
}

int readPcxVgaPalette(const PcxHeader* header, unsigned char* palette, db_file* stream) {
    if (!header || !palette || !stream || header->version != 5) return 0;
    long at = db_ftell(stream), length = db_filelength(stream);
    if (at < 0 || length < kPaletteFileMin) return 0;
    unsigned char trailer[PCX_PALETTE_TRAILER];
    int got = 0;
    if (db_fseek(stream, length - PCX_PALETTE_TRAILER, SEEK_SET) == 0 &&
        db_fread(trailer, 1, sizeof trailer, stream) == sizeof trailer &&
        trailer[0] == PCX_PALETTE_MARK) {
        std::memcpy(palette, trailer + 1, PCX_PALETTE_SIZE);
        got = 1;
    }
    db_fseek(stream, at, SEEK_SET);
    return got;
}

int readPcxVgaPaletteMemory(const PcxHeader* header, const unsigned char* data, size_t size,
                            unsigned char* palette) {
    if (!header || !data || !palette || header->version != 5 || size < size_t(kPaletteFileMin))
        return 0;
    const unsigned char* mark = data + size - PCX_PALETTE_TRAILER;
    if (*mark != PCX_PALETTE_MARK) return 0;
    std::memcpy(palette, mark + 1, PCX_PALETTE_SIZE);
    return 1;
}

unsigned char* loadPCX(const char* name, int* width, int* height, unsigned char* palette) {
    if (!name || !width || !height) return fail("no file name", width, height);
    db_file* f = db_fopen(name, "rb");
    if (!f) return fail("the file cannot be opened", width, height);
    PcxHeader h;
    if (!readPcxHeader(&h, f)) {
        db_fclose(f);
        return fail("the file is shorter than a PCX header", width, height);
    }
    long length = db_filelength(f);
    size_t size = length > PCX_HEADER_SIZE ? size_t(length - PCX_HEADER_SIZE) : 0;
    int w = 0, ht = 0;
    size_t line = 0;
    // Refuse on the header alone before reading the data in.
    if (const char* why = checkHeader(h, size, &w, &ht, &line)) {
        db_fclose(f);
        return fail(why, width, height);
    }
    auto* data = static_cast<uint8_t*>(mymalloc(size, "pcx", __LINE__));
    size = db_fread(data, 1, size, f);
    unsigned char* image = decodeImage(h, data, size, width, height);
    myfree(data, "pcx", __LINE__);
    if (image && palette) readPcxVgaPalette(&h, palette, f);
    db_fclose(f);
    return image;
}

unsigned char* loadPCXMemory(const unsigned char* data, size_t size, int* width, int* height,
                             unsigned char* palette) {
    if (!width || !height) return fail("no size to fill", width, height);
    if (!data || size < size_t(PCX_HEADER_SIZE))
        return fail("the file is shorter than a PCX header", width, height);
    PcxHeader h;
    pcxParseHeader(&h, data);
    unsigned char* image =
        decodeImage(h, data + PCX_HEADER_SIZE, size - PCX_HEADER_SIZE, width, height);
    if (image && palette) readPcxVgaPaletteMemory(&h, data, size, palette);
    return image;
}

const char* pcxError(void) {
    return lastError;
}
