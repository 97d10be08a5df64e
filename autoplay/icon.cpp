// icon: ICO files decoded into 32-bit pixels with alpha. See icon.h.
#include "autoplay/icon.h"

namespace {

uint16_t rd16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t rd32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Unlisted codes fall to the default, so a new dib error reads as a format error until it gets a
// case here.
int from_dib(int rc) {
    switch (rc) {
        case DIB_OK:
            return ICO_OK;
        case DIB_ETRUNC:
            return ICO_ETRUNC;
        case DIB_ETOOBIG:
            return ICO_ETOOBIG;
        default:
            return ICO_EFORMAT;
    }
}

// One image: data holds exactly the bytes of its directory entry.
int decode_image(const uint8_t* data, size_t size, ico_image* out) {
    // Stages run in file order: header, colour table, colour rows, mask rows. Each length is
    // checked against the bytes left before that part is read.
    dib_header h;
    int rc = dibParseHeader(data, size, &h);
    if (rc) return from_dib(rc);
    // Icon images are uncompressed, bottom-up, with a full information header.
    if (h.header_size < 40 || h.compression != 0 || h.height <= 0) return ICO_EFORMAT;
    // The stored height counts colour and mask rows together: 64 means a picture of 32 rows. A
    // stored height of 1 gives 0 and is refused below.
    int rows = h.height / 2;
    if (rows <= 0) return ICO_EFORMAT;
    if (h.width > ICO_MAX_SIDE || rows > ICO_MAX_SIDE) return ICO_ETOOBIG;

    int colors = 0;
    // A used count of 0 means a full table, so 4 bits give 16 entries. Larger counts are clamped
    // to 257 before the cast, which keeps the int small and still fails the next test.
    if (h.bits <= 8)
        colors = h.colors_used ? int(h.colors_used > 256 ? 257 : h.colors_used) : 1 << h.bits;
    if (colors > 256) return ICO_EFORMAT;
    size_t offset = h.header_size;
    size_t table_bytes = size_t(colors) * 4;
    if (size - offset < table_bytes) return ICO_ETRUNC;
    const uint8_t* table = data + offset;
    offset += table_bytes;

    // For 32x32 at 4 bits a colour row takes 16 bytes and a mask row 4, so 512 + 128 bytes must
    // follow the table. The mask must be present even when a 32-bit image ends up using its own
    // alpha.
    uint64_t color_bytes = dibStride(h.width, h.bits) * uint64_t(rows);
    uint64_t mask_stride = dibStride(h.width, 1);
    if (size - offset < color_bytes + mask_stride * uint64_t(rows)) return ICO_ETRUNC;

    dib_image img;
    // The halved row count is passed because h.height still includes the mask rows.
    rc = dibDecodePixels(h, table, colors, data + offset, size_t(color_bytes), rows, false, &img);
    if (rc) return from_dib(rc);
    const uint8_t* mask = data + offset + color_bytes;

    // A 32-bit image with any alpha keeps its alpha; the others take their
    // transparency from the mask (a set bit is transparent).
    bool has_alpha = false;
    // When every alpha byte is 0 the mask decides instead; taking those zeros as alpha would make
    // the whole picture invisible.
    if (h.bits == 32) {
        uint64_t stride = dibStride(h.width, 32);
        for (int y = 0; y < rows && !has_alpha; y++)
            for (int x = 0; x < h.width; x++)
                if (data[offset + stride * y + size_t(x) * 4 + 3]) {
                    has_alpha = true;
                    break;
                }
        if (has_alpha)
            for (int y = 0; y < rows; y++)
                for (int x = 0; x < h.width; x++) {
                    uint32_t a = data[offset + stride * y + size_t(x) * 4 + 3];
                    // Stored rows run bottom-up and img.pixels top-down: of 32 rows, stored row 0
                    // is picture row 31.
                    uint32_t& px = img.pixels[size_t(rows - 1 - y) * h.width + x];
                    px = (px & 0x00FFFFFFu) | (a << 24);
                }
    }
    if (!has_alpha)
        for (int y = 0; y < rows; y++) {
            const uint8_t* row = mask + mask_stride * uint64_t(y);
            for (int x = 0; x < h.width; x++) {
                uint32_t& px = img.pixels[size_t(rows - 1 - y) * h.width + x];
                // The leftmost pixel is the highest bit: x = 10 reads byte 1, bit 5.
                bool transparent = (row[x >> 3] >> (7 - (x & 7))) & 1;
                px = transparent ? 0 : (px | 0xFF000000u);
            }
        }

    out->width = h.width;
    out->height = rows;
    out->bits = h.bits;
    out->colors = colors;
    out->pixels = std::move(img);
    return ICO_OK;
}

} // namespace

int icoDecode(const uint8_t* data, size_t size, ico_file* out) {
    if (size < 6) return ICO_ETRUNC;
    if (rd16(data) != 0 || rd16(data + 2) != 1) return ICO_EFORMAT;
    size_t count = rd16(data + 4);
    if (count == 0) return ICO_EFORMAT;
    // Dividing the space left avoids a product that could overflow; 38 bytes hold exactly 2
    // entries.
    if ((size - 6) / 16 < count) return ICO_ETRUNC;
    // Images collect in a local file, so a failure in a later one leaves *out untouched.
    ico_file file;
    file.images.resize(count);
    for (size_t i = 0; i < count; i++) {
        const uint8_t* e = data + 6 + i * 16;
        uint32_t bytes = rd32(e + 8), offset = rd32(e + 12);
        // The offset is tested first, so size - offset cannot wrap.
        if (offset > size || bytes > size - offset) return ICO_ETRUNC;
        int rc = decode_image(data + offset, bytes, &file.images[i]);
        if (rc) return rc;
    }
    *out = std::move(file);
    return ICO_OK;
}
