// pcx: the installer's reader of 256-colour PCX images.
//
// Index
//   header .............. PcxHeader, readPcxHeader, pcxParseHeader
//   decoding ............ pcxDecodeScanline (run state kept across scan lines)
//   palette ............. readPcxVgaPalette, readPcxVgaPaletteMemory
//   whole images ........ loadPCX (through the archive layer), loadPCXMemory
//   errors .............. pcxError
//
// Images are ZSoft PCX files: a 128-byte header with little-endian 16-bit
// fields, run-length-coded scan lines, and in version-5 files a 256-colour
// palette at the end (a byte 12, then 768 bytes of red, green, blue, 0 to
// 255). Only 8 bits per pixel in one plane are read.
//
// An image buffer is width x height bytes, row after row, one palette index
// per pixel, from the tracked allocator (install/memdbg), owned by the caller
// (release with myfree). It is allocated height x bytes-per-line bytes, as
// every scan line is decoded whole before the next row overwrites its filler.
//
// Results: 1 for success and 0 for failure, or a pointer that is null on
// failure, unless a comment says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

struct db_file;

constexpr int PCX_HEADER_SIZE = 128;
constexpr int PCX_PALETTE_SIZE = 768;
constexpr int PCX_PALETTE_MARK = 12;                              // byte in front of the palette
constexpr int PCX_PALETTE_TRAILER = 1 + PCX_PALETTE_SIZE;         // mark and palette: 769
constexpr int PCX_RUN_FLAG = 0xC0;                                // two top bits: a run
constexpr int PCX_RUN_MAX = 0x3F;                                 // longest run of one pair
constexpr size_t PCX_MAX_IMAGE_BYTES = size_t(256) * 1024 * 1024; // largest buffer made

// The 128-byte header, field by field.
struct PcxHeader {
    uint8_t manufacturer; // 10 for ZSoft (not tested)
    uint8_t version;      // 5: a 256-colour palette may follow the image
    uint8_t encoding;     // 1: run-length coding (not tested)
    uint8_t bitsPerPixel; // per plane; must be 8
    uint16_t xmin, ymin, xmax, ymax;
    uint16_t hdpi, vdpi;
    uint8_t colormap[48]; // 16-colour palette (unused here)
    uint8_t reserved;
    uint8_t planes; // must be 1
    uint16_t bytesPerLine;
    uint16_t paletteInfo;
    uint16_t hscreenSize, vscreenSize;
    uint8_t filler[54];
};

// Fills header from the 128 bytes at bytes.
void pcxParseHeader(PcxHeader* header, const unsigned char* bytes);
// Reads the 128 header bytes from stream. Starts a new image: the pending
// run of the decoder is dropped. 0 when fewer than 128 bytes are there.
int readPcxHeader(PcxHeader* header, db_file* stream);

// Decodes one scan line of count bytes into row from stream. A run that
// does not fit the row stays pending and begins the next call's row, so runs
// may cross scan lines. Returns the bytes written to row: count, or fewer
// when the data ended (a truncated image).
int pcxDecodeScanline(unsigned char* row, int count, db_file* stream);

// For a version-5 image, reads the 768-byte palette that follows the mark
// byte 12 at 769 bytes from the end of the stream into palette. 1 when it
// was read; 0 otherwise (other versions, no mark, a file too short to hold a
// header and a palette), palette untouched. The stream position is restored.
int readPcxVgaPalette(const PcxHeader* header, unsigned char* palette, db_file* stream);
// The same for a whole PCX file of size bytes in memory.
int readPcxVgaPaletteMemory(const PcxHeader* header, const unsigned char* data, size_t size,
                            unsigned char* palette);

// Opens name through the archive layer (db_fopen, "rb") and decodes it.
// Returns the image buffer and its width and height (both 0 on failure), and
// fills palette (768 bytes) when the file carries a 256-colour palette. Null
// when the file cannot be opened or is refused (see pcxError).
unsigned char* loadPCX(const char* name, int* width, int* height, unsigned char* palette);
// The same for a whole PCX file already in memory.
unsigned char* loadPCXMemory(const unsigned char* data, size_t size, int* width, int* height,
                             unsigned char* palette);

// Why the last loadPCX or loadPCXMemory failed ("" after a success).
const char* pcxError(void);
