// color: the 256-colour palette and the lookup tables built on it.
//
// Index
//   tables ............... colorTable, intensityColorTable, colorMixAddTable,
//                          colorMixMulTable (read directly by drawing code)
//   start and stop ....... initColors, colorsClose, loadColorTable
//   building ............. colorBuildColorTable, colorSetColorTable
//   hooks ................ colorInitIO, colorSetNameMangler, colorRegisterAlloc,
//                          colorRegisterDisplay
//   lookups .............. RGB2Index, Color2RGB, calculateColor, colorMixAdd, ...
//   blend tables ......... getColorBlendTable, freeColorBlendTable
//   display palette ...... setSystemPalette*, getSystemPalette*, fadeSystemPalette,
//                          colorGamma
//   palette stack ........ colorPushColorPalette, colorPopColorPalette
//
// Colour forms: a palette entry is red, green, blue of 0 to 63; a palette is
// 768 bytes. A 15-bit colour holds red in bits 10-14, green in 5-9, blue in
// 0-4. A colour in this library is a palette index 0 to 255.
//
// The display seam: this library sits below the video backend, so it sends
// palettes through three routines the backend registers with
// colorRegisterDisplay (set the whole palette, a range, one entry; all 6-bit
// values after the gamma table). Until they are registered, palettes are
// only recorded (getSystemPalette).
#pragma once

#include <cstddef>
#include <cstdint>

// File hooks: open returns a handle or -1; read returns the bytes read.
typedef intptr_t (*color_open_func)(const char* name, int flags);
typedef int (*color_read_func)(intptr_t handle, void* buffer, int size);
typedef int (*color_close_func)(intptr_t handle);
// Name hook: returns the name to open instead of the one given.
typedef const char* (*color_name_func)(const char* name);
typedef void* (*color_malloc_func)(size_t size);
typedef void* (*color_realloc_func)(void* p, size_t size);
typedef void (*color_free_func)(void* p);
// Display hooks (the video backend's palette calls).
typedef void (*color_set_palette_func)(const unsigned char* palette);
typedef void (*color_set_entries_func)(const unsigned char* entries, int first, int count);
typedef void (*color_set_entry_func)(int index, int red, int green, int blue);

// Open flag of the file hooks: binary read.
constexpr int COLOR_OPEN_BINARY_READ = 0x200;

// "color.pal": 768 palette bytes and the 32768-byte colorTable, then an
// optional tag followed by the intensity, additive and multiplicative tables.
constexpr size_t COLOR_PAL_PALETTE_SIZE = 768;
constexpr size_t COLOR_PAL_TABLE_SIZE = 32768;
constexpr size_t COLOR_PAL_BASE_SIZE = COLOR_PAL_PALETTE_SIZE + COLOR_PAL_TABLE_SIZE; // 33536
constexpr size_t COLOR_PAL_TAG_OFFSET = COLOR_PAL_BASE_SIZE;
constexpr size_t COLOR_PAL_FULL_SIZE = COLOR_PAL_BASE_SIZE + 4 + 3 * 65536; // 230148
constexpr unsigned char COLOR_PAL_TAG[4] = {0x43, 0x57, 0x45, 0x4E};
// A palette entry of "color.pal" with a component above 63 is unusable: it
// is shown black and the colour map never chooses it. The entries a palette
// of fewer than 256 colours leaves free are written as holes on purpose, all
// three components COLOR_PAL_HOLE; any other entry above 63 is a mistake.
constexpr unsigned char COLOR_PAL_HOLE = 0xFF;
inline bool colorPaletteHole(const unsigned char* entry) {
    return entry[0] == COLOR_PAL_HOLE && entry[1] == COLOR_PAL_HOLE && entry[2] == COLOR_PAL_HOLE;
}

constexpr int COLOR_STACK_DEPTH = 16;
constexpr size_t COLOR_BLEND_TABLE_SIZE = 16 * 256;

extern unsigned char colorTable[32768];
extern unsigned char intensityColorTable[256][256];
extern unsigned char colorMixAddTable[256][256];
extern unsigned char colorMixMulTable[256][256];

int initColors(void);
void colorsClose(void);
int loadColorTable(const char* name);
int colorBuildColorTable(const unsigned char* palette8, const unsigned char* skip);
int colorSetColorTable(const unsigned char* palette8, const unsigned char* skip);

void colorInitIO(color_open_func open, color_read_func read, color_close_func close);
void colorSetNameMangler(color_name_func mangler);
// Null for any routine puts the C library's routines back.
void colorRegisterAlloc(color_malloc_func m, color_realloc_func r, color_free_func f);
// Null routines disconnect the display.
void colorRegisterDisplay(color_set_palette_func set_palette, color_set_entries_func set_entries,
                          color_set_entry_func set_entry);
const char* colorError(void);

int RGB2Index(int rgb);
int RGB2Color(int rgb);
int Index2Color(int index);
int Color2Index(int color);
int Color2RGB(int color);
int Index2RGB(int index);
int calculateColor(int intensity, int color);
int calculateBrightColor(int intensity, int color);
int colorMixAdd(int a, int b);
int colorMixMul(int a, int b);
int colorMappedColor(int color);

// The colour's 16 x 256 blend table ([level][pixel]), built when absent;
// counts a reference. Null when memory runs out.
unsigned char* getColorBlendTable(int color);
void freeColorBlendTable(int color);

void colorGamma(double gamma);
double colorGetGamma(void);

void setColorPalette(const unsigned char* palette6);
void setColorPaletteEntry(int index, int red, int green, int blue);
void getColorPaletteEntry(int index, int* red, int* green, int* blue);
unsigned char* getColorPalette(void);

void setSystemPalette(const unsigned char* palette6);
void setSystemPaletteEntries(const unsigned char* entries, int first, int last);
void setSystemPaletteEntry(int index, int red, int green, int blue);
unsigned char* getSystemPalette(void);
void getSystemPaletteEntry(int index, int* red, int* green, int* blue);
void setBlackSystemPalette(void);
void fadeSystemPalette(const unsigned char* from, const unsigned char* to, int steps);

int colorPushColorPalette(void);
int colorPopColorPalette(void);
