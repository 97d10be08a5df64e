// datafile: the installer's loading front end for pictures and data files.
//
// Index
//   hooks ............... datafileSetFilenameFunc, setBitmapLoadFunc, defaultMangleName
//   images .............. loadRawDataFile, loadDataFile, load256Palette, trimBuffer
//   palette ............. datafileGetPalette, datafileConvertData, datafileConvertDataVGA
//   raw files ........... datafileLoadBlock
//
// Names pass through the name hook (unchanged by default) and are opened
// through the archive layer. A name ending in ".pcx" (any case) is decoded by
// install/pcx; any other name goes to the bitmap loader hook, and fails while
// none is set. The palette of the last image that carried one is kept (768
// bytes, red, green, blue of 0 to 255).
//
// Buffers come from the tracked allocator (install/memdbg) and belong to the
// caller (release with myfree). Pointers are null on failure.
#pragma once

#include <cstddef>

// Returns the name to open in place of name.
typedef const char* (*datafile_name_func)(const char* name);
// Loads a picture that is not a PCX: fills palette (768 bytes) when the
// picture has one, and width and height; returns a tracked buffer or null.
typedef unsigned char* (*datafile_load_func)(const char* name, unsigned char* palette, int* width,
                                             int* height);

const char* defaultMangleName(const char* name); // returns name
// Null puts defaultMangleName back.
void datafileSetFilenameFunc(datafile_name_func func);
// Null removes the loader.
void setBitmapLoadFunc(datafile_load_func func);

// The picture with the file's own palette indices; its palette, when it has
// one, becomes the kept palette.
unsigned char* loadRawDataFile(const char* name, int* width, int* height);
// The same, then every index mapped to the current colour table through the
// kept palette (datafileConvertData).
unsigned char* loadDataFile(const char* name, int* width, int* height);
// Loads the picture only for its palette: the kept palette, or null when the
// picture cannot be loaded.
unsigned char* load256Palette(const char* name);
// The kept palette (768 bytes).
unsigned char* datafileGetPalette(void);

// Replaces each of the width x height indices of buffer by the colour-table
// entry (lib/color's colorTable) of its colour in palette (components of 0
// to 255); index 0 stays 0.
void datafileConvertData(unsigned char* buffer, const unsigned char* palette, int width,
                         int height);
// The same for a palette of 6-bit components (0 to 63).
void datafileConvertDataVGA(unsigned char* buffer, const unsigned char* palette, int width,
                            int height);

// Crops buffer in place to its top-left block of non-zero pixels: the rows
// from the top whose first pixel is not 0, each as wide as the narrowest run
// of non-zero pixels at their left. Sets the new width and height (0 and 0
// when the first pixel is 0).
void trimBuffer(unsigned char* buffer, int* width, int* height);

// The whole file as bytes and its size; null (size 0) when it cannot be read.
unsigned char* datafileLoadBlock(const char* name, int* size);
