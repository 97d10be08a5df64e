// dib: Windows device-independent bitmaps (the body of a BMP file) decoded
// from memory into 32-bit pixels.
//
// Index
//   dib_image, dib_palette ..... decoded pixels and the logical palette
//   dibParseHeader ............. the information header alone
//   dibDecode .................. a BMP body as the launcher reads it
//   dibDecodePixels ............ pixel rows behind a parsed header (icons too)
//
// What is read: information headers of 12 (OS/2 core), 40, 52, 56, 108 and
// 124 bytes; 1, 4, 8, 16, 24 and 32 bits per pixel; bottom-up and top-down
// rows; RLE8, RLE4 and bit-field masks (16 and 32 bits). Everything else
// (JPEG or PNG bodies, Huffman, other header sizes or depths, top-down RLE)
// is refused with DIB_EFORMAT.
//
// Every size and offset comes from the data and is checked against the bytes
// given before use. Images are limited to DIB_MAX_SIDE pixels a side and
// DIB_MAX_PIXELS pixels in all, so a header cannot ask for a huge buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum {
    DIB_OK = 0,
    DIB_ETRUNC = -1,  // the header, colour table or pixel data is cut short
    DIB_EFORMAT = -2, // a header size, depth or compression we do not read
    DIB_ETOOBIG = -3, // dimensions outside the limits
};

constexpr int DIB_MAX_SIDE = 4096;
constexpr int64_t DIB_MAX_PIXELS = 4 * 1024 * 1024;

// Pixels are 0xAARRGGBB, top row first. Bitmaps are opaque (alpha 0xFF);
// icon images carry the transparency of their mask.
struct dib_image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// The logical palette of a bitmap of 8 or fewer bits: one 0x00RRGGBB entry
// per colour-table entry. count is 0 for deeper bitmaps.
struct dib_palette {
    int count = 0;
    uint32_t colors[256] = {};
};

struct dib_header {
    uint32_t header_size = 0; // 12, 40, 52, 56, 108 or 124
    int32_t width = 0;
    int32_t height = 0; // as stored: negative for top-down rows
    int bits = 0;
    uint32_t compression = 0; // 0 RGB, 1 RLE8, 2 RLE4, 3 bit fields
    uint32_t colors_used = 0; // the header's count of used colours
    uint32_t masks[3] = {};   // red, green, blue for bit fields
    bool masks_in_header = false;
    int entry_size = 4; // bytes of one colour-table entry (3 for core headers)
};

// Reads and checks the information header at the start of data.
int dibParseHeader(const uint8_t* data, size_t size, dib_header* out);

// Decodes a BMP body: everything after the 14-byte file header. The colour
// table has 2^bits entries for 8 or fewer bits (the used-colour count is not
// consulted) and none for deeper bitmaps, except that the three bit-field
// masks behind a 40-byte header take its place. The pixel data start right
// behind the header and the colour table. palette may be null.
int dibDecode(const uint8_t* data, size_t size, dib_image* out, dib_palette* palette);

// Decodes rows pixel rows of header h (width h.width) from bits, with the
// colour table table of table_count entries (may be fewer than 2^bits; indices
// past it give black). Rows are stored bottom-up unless top_down. Used by
// dibDecode and by the icon reader, which stores its own row count.
int dibDecodePixels(const dib_header& h, const uint8_t* table, int table_count, const uint8_t* bits,
                    size_t bits_size, int rows, bool top_down, dib_image* out);

// Bytes of one uncompressed row of width pixels at bits per pixel, padded to
// four bytes.
uint64_t dibStride(int64_t width, int bits);
