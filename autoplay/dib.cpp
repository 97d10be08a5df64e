// dib: BMP bodies decoded into 32-bit pixels. See dib.h for what is read.
//
// Index
//   little-endian readers
//   dibParseHeader
//   colour tables and bit-field masks
//   uncompressed rows, RLE8 and RLE4
//   dibDecodePixels, dibDecode
#include "autoplay/dib.h"

#include <bit>
#include <cstring>

namespace {

// Bytes are put together one at a time, so p needs no alignment: 0x34 0x12 gives 0x1234. Neither
// reader checks bounds; the caller must have made sure that the bytes are there.
uint16_t rd16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t rd32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

constexpr uint32_t kOpaque = 0xFF000000u;

// One channel of a bit-field pixel scaled to 0..255.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    // 64 bits wide so that value * 255 cannot overflow, even when one mask covers all 32 bits.
    // Zero marks a channel without a mask.
    uint64_t max = 0;
};

Channel make_channel(uint32_t mask) {
    Channel c;
    c.mask = mask;
    // A zero mask has 32 trailing zeros, and shifting a 32-bit value by 32 is undefined, so such a
    // channel stays all zero. 0x7C00 gives shift 10 and max 31.
    if (mask) {
        c.shift = std::countr_zero(mask);
        c.max = mask >> c.shift;
    }
    return c;
}

uint32_t channel_value(const Channel& c, uint32_t px) {
    if (!c.max) return 0;
    uint64_t v = (px & c.mask) >> c.shift;
    // Adding half of max rounds to the nearest step: with max 31, 16 becomes (4080 + 15) / 31 =
    // 132, and 31 becomes exactly 255.
    return uint32_t((v * 255 + c.max / 2) / c.max);
}

// The colour table as opaque 0xAARRGGBB entries; entries past the table are
// black.
void read_table(const dib_header& h, const uint8_t* table, int count, uint32_t out[256]) {
    // All 256 entries are filled first, so an 8-bit index from the pixel data finds a defined
    // colour even when the table is short. With count 0 the table pointer is never read.
    for (int i = 0; i < 256; i++) out[i] = kOpaque;
    for (int i = 0; i < count && i < 256; i++) {
        const uint8_t* e = table + size_t(i) * h.entry_size;
        out[i] = kOpaque | (uint32_t(e[2]) << 16) | (uint32_t(e[1]) << 8) | e[0];
    }
}

// Rows of uncompressed data. bits_size has been checked to hold every row.
void decode_rows(const dib_header& h, const uint32_t table[256], const uint8_t* bits, int rows,
                 bool top_down, dib_image* out) {
    const int w = h.width;
    const uint64_t stride = dibStride(w, h.bits);
    Channel r, g, b;
    if (h.bits == 16 || h.bits == 32) {
        uint32_t rm = h.masks[0], gm = h.masks[1], bm = h.masks[2];
        // Without compression the masks are fixed, 5 bits a channel at 16 bits and 8 at 32, and
        // anything in h.masks is ignored.
        if (h.compression == 0) {
            if (h.bits == 16)
                rm = 0x7C00, gm = 0x03E0, bm = 0x001F;
            else
                rm = 0xFF0000, gm = 0x00FF00, bm = 0x0000FF;
        }
        r = make_channel(rm), g = make_channel(gm), b = make_channel(bm);
    }
    for (int y = 0; y < rows; y++) {
        const uint8_t* src = bits + stride * uint64_t(y);
        // Bottom-up data starts with the lowest row: of 4 rows, source row 0 lands in image row 3.
        int dy = top_down ? y : rows - 1 - y;
        uint32_t* dst = out->pixels.data() + size_t(dy) * size_t(w);
        for (int x = 0; x < w; x++) {
            uint32_t c;
            switch (h.bits) {
                case 1:
                    // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by
                    // 5.
                    c = table[(src[x >> 3] >> (7 - (x & 7))) & 1];
                    break;
                case 4:
                    // Even pixels sit in the high half of the byte, odd ones in the low half.
                    c = table[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
                    break;
                case 8:
                    c = table[src[x]];
                    break;
                case 24: {
                    const uint8_t* p = src + size_t(x) * 3;
                    c = kOpaque | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
                    break;
                }
                default: {
                    uint32_t px =
                        h.bits == 16 ? rd16(src + size_t(x) * 2) : rd32(src + size_t(x) * 4);
                    c = kOpaque | (channel_value(r, px) << 16) | (channel_value(g, px) << 8) |
                        channel_value(b, px);
                    break;
                }
            }
            dst[x] = c;
        }
    }
}

// RLE8 and RLE4: runs and absolute groups of colour indices, bottom row
// first. Pixels the data never reach keep colour index 0. Writes outside the
// image are dropped; the end of the data ends the bitmap as an end-of-bitmap
// mark would.
void decode_rle(const dib_header& h, const uint32_t table[256], const uint8_t* p, size_t n,
                int rows, dib_image* out) {
    const int w = h.width;
    const bool four = h.compression == 2;
    // Deltas only add unsigned bytes, so neither coordinate goes negative and only the upper
    // bounds need a test. Either may still run past the image.
    int64_t x = 0, y = 0; // y counts rows from the bottom
    auto put = [&](int index) {
        if (x < w && y < rows)
            out->pixels[size_t(rows - 1 - y) * size_t(w) + size_t(x)] = table[index];
        x++;
    };
    size_t i = 0;
    // Each code takes two bytes, so a single byte left over ends the decoding.
    while (i + 1 < n && y < rows) {
        uint8_t count = p[i], value = p[i + 1];
        i += 2;
        if (count) {
            // A run stops at the right edge and does not wrap; the next row starts only at an
            // end-of-line code. In RLE4 the two halves of value alternate: count 5 with 0x12 draws
            // 1, 2, 1, 2, 1.
            for (int k = 0; k < count && x < w; k++)
                put(four ? ((k & 1) ? value & 15 : value >> 4) : value);
            continue;
        }
        if (value == 0) { // end of line
            x = 0, y++;
        } else if (value == 1) { // end of bitmap
            break;
        } else if (value == 2) { // delta
            if (i + 1 >= n) break;
            // The move is relative to the current position, and a larger y is higher up in the
            // image. Leaving the top ends the loop.
            x += p[i], y += p[i + 1];
            i += 2;
        } else { // absolute group of value pixels, padded to a 16-bit boundary
            size_t bytes = four ? (size_t(value) + 1) / 2 : value;
            // i is at most n here, so the subtraction cannot wrap. A group cut short by the end of
            // the data draws the pixels it still has.
            if (bytes > n - i) bytes = n - i;
            for (size_t k = 0; k < size_t(value); k++) {
                size_t byte = four ? k / 2 : k;
                if (byte >= bytes) break;
                int index = four ? ((k & 1) ? p[i + byte] & 15 : p[i + byte] >> 4) : p[i + byte];
                if (x < w)
                    put(index);
                else
                    x++;
            }
            // Five RLE4 pixels take 3 bytes and one of padding, so i moves by 4. It may end one
            // past n, which the loop condition handles.
            i += bytes + (bytes & 1);
        }
    }
}

} // namespace

uint64_t dibStride(int64_t width, int bits) {
    // Rows are padded to whole 32-bit units: 3 pixels of 24 bits are 72 bits, which round up to 12
    // bytes. The width must not be negative, since it is converted to unsigned.
    return ((uint64_t(width) * uint64_t(bits) + 31) / 32) * 4;
}

// Fills a local header and copies it to *out only once every check has passed, so a failure leaves
// *out as it was.
int dibParseHeader(const uint8_t* data, size_t size, dib_header* out) {
    dib_header h;
    if (size < 4) return DIB_ETRUNC;
    h.header_size = rd32(data);
    // The 12-byte header has unsigned 16-bit sizes and no compression field, so its bitmaps are
    // never top-down, and its colour entries take 3 bytes.
    if (h.header_size == 12) {
        if (size < 12) return DIB_ETRUNC;
        h.width = rd16(data + 4);
        h.height = rd16(data + 6);
        h.bits = rd16(data + 10);
        h.entry_size = 3;
    } else if (h.header_size == 40 || h.header_size == 52 || h.header_size == 56 ||
               h.header_size == 108 || h.header_size == 124) {
        if (size < h.header_size) return DIB_ETRUNC;
        h.width = int32_t(rd32(data + 4));
        h.height = int32_t(rd32(data + 8));
        h.bits = rd16(data + 14);
        h.compression = rd32(data + 16);
        h.colors_used = rd32(data + 32);
        // Longer headers hold the masks themselves at offset 40; with a 40-byte header dibDecode
        // takes them from the bytes that follow it.
        if (h.header_size >= 52) {
            for (int i = 0; i < 3; i++) h.masks[i] = rd32(data + 40 + 4 * i);
            h.masks_in_header = true;
        }
    } else {
        return DIB_EFORMAT;
    }
    switch (h.bits) {
        case 1:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32:
            break;
        default:
            return DIB_EFORMAT;
    }
    switch (h.compression) {
        case 0:
            break;
        case 1:
            if (h.bits != 8) return DIB_EFORMAT;
            break;
        case 2:
            if (h.bits != 4) return DIB_EFORMAT;
            break;
        case 3:
            if (h.bits != 16 && h.bits != 32) return DIB_EFORMAT;
            break;
        default:
            return DIB_EFORMAT;
    }
    // A negative height means top-down rows. decode_rle always builds from the bottom, so
    // run-length data with such a height is refused.
    if (h.height < 0 && h.compression != 0 && h.compression != 3) return DIB_EFORMAT;
    // Widened before negating, because the lowest 32-bit height has no positive 32-bit
    // counterpart.
    int64_t rows = h.height < 0 ? -int64_t(h.height) : h.height;
    if (h.width <= 0 || rows <= 0) return DIB_EFORMAT;
    if (h.width > DIB_MAX_SIDE || rows > DIB_MAX_SIDE || int64_t(h.width) * rows > DIB_MAX_PIXELS)
        return DIB_ETOOBIG;
    *out = h;
    return DIB_OK;
}

int dibDecodePixels(const dib_header& h, const uint8_t* table, int table_count, const uint8_t* bits,
                    size_t bits_size, int rows, bool top_down, dib_image* out) {
    // The limits are tested again because rows comes from the caller and need not match h.height.
    if (rows <= 0 || rows > DIB_MAX_SIDE || h.width <= 0 || h.width > DIB_MAX_SIDE ||
        int64_t(h.width) * rows > DIB_MAX_PIXELS)
        return DIB_ETOOBIG;
    uint32_t colors[256];
    read_table(h, table, table_count, colors);
    bool rle = h.compression == 1 || h.compression == 2;
    // Uncompressed rows are read without further bounds checks, so all of them must fit here.
    // Run-length data has no size known beforehand and checks itself while decoding.
    if (!rle && dibStride(h.width, h.bits) * uint64_t(rows) > bits_size) return DIB_ETRUNC;
    if (h.compression == 3 && !(h.masks[0] | h.masks[1] | h.masks[2])) return DIB_EFORMAT;
    out->width = h.width;
    out->height = rows;
    // RLE leaves the pixels its data do not reach in colour 0.
    out->pixels.assign(size_t(h.width) * size_t(rows), rle ? colors[0] : kOpaque);
    if (rle)
        decode_rle(h, colors, bits, bits_size, rows, out);
    else
        decode_rows(h, colors, bits, rows, top_down, out);
    return DIB_OK;
}

int dibDecode(const uint8_t* data, size_t size, dib_image* out, dib_palette* palette) {
    dib_header h;
    int rc = dibParseHeader(data, size, &h);
    if (rc) return rc;
    // The colour table: 2^bits entries at 8 or fewer bits; the three masks of
    // a bit-field bitmap behind a 40-byte header; nothing otherwise.
    int count = h.bits <= 8 ? 1 << h.bits : 0;
    size_t table_bytes = size_t(count) * h.entry_size;
    if (h.compression == 3 && !h.masks_in_header) table_bytes = 12;
    // dibParseHeader has made sure that size is at least header_size, so this difference cannot
    // wrap.
    if (size - h.header_size < table_bytes) return DIB_ETRUNC;
    const uint8_t* table = data + h.header_size;
    if (h.compression == 3 && !h.masks_in_header)
        for (int i = 0; i < 3; i++) h.masks[i] = rd32(table + 4 * i);
    // Pixels are taken to follow the table or masks directly: a 40-byte header with 256 entries of
    // 4 bytes puts them at 1064.
    size_t offset = h.header_size + table_bytes;
    int rows = int(h.height < 0 ? -int64_t(h.height) : h.height);
    // Decoding goes into a local image, so on an error both *out and *palette keep their old
    // contents.
    dib_image img;
    rc = dibDecodePixels(h, table, count, data + offset, size - offset, rows, h.height < 0, &img);
    if (rc) return rc;
    if (palette) {
        // The count is 0 above 8 bits. Unlike the decoder's own table, these colours carry no
        // alpha bits, and unused entries are 0.
        palette->count = count;
        for (int i = 0; i < 256; i++) palette->colors[i] = 0;
        for (int i = 0; i < count; i++) {
            const uint8_t* e = table + size_t(i) * h.entry_size;
            palette->colors[i] = (uint32_t(e[2]) << 16) | (uint32_t(e[1]) << 8) | e[0];
        }
    }
    *out = std::move(img);
    return DIB_OK;
}
