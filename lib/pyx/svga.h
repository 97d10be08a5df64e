// svga: screen modes, the screen blits and the palette.
//
// Index
//   modes ................. init_mode_*, PYX95_init_mode_ex, PYX95_init_mode,
//                           init_vesa_mode, get_start_mode, reset_mode
//   set-up steps .......... PYX95_init_window, PYX95_init_DirectDraw
//   palette ............... PYX95_SetPaletteEntry, PYX95_SetPaletteEntries, PYX95_SetPalette,
//                           PYX95_GetPaletteEntry, PYX95_GetPalette, update-palette hook
//   blits ................. PYX95_ShowRect (8 bits), PYX95_ShowRect16,
//                           PYX95_MouseShowRect16, PYX95_MouseShowTransRect16,
//                           palcpy, trans_palcpy
//   reading back .......... PYX95_ReadScreen
//   vector row copies ..... mmxEnable, mmxTest, mmxEnabled
//
// Palette values are 6-bit (0..63), three bytes an entry, red first.
#pragma once

#include <cstdint>

#include "lib/pyx/rect.h"

// A screen blit: copies the w x h block at (sx, sy) of src (pitch bytes a
// row; srch is not used) to the screen at (dx, dy).
typedef void (*PYX_blit_func)(unsigned char* src, int pitch, int srch, int sx, int sy, int w, int h,
                              int dx, int dy);
// The same with a transparent palette index whose pixels are not written.
typedef void (*PYX_trans_blit_func)(unsigned char* src, int pitch, int srch, int sx, int sy, int w,
                                    int h, int dx, int dy, int trans);
typedef void (*update_palette_func_t)(void);

extern rect scr_size;
extern PYX_blit_func scr_blit;
extern PYX_blit_func mouse_blit;
extern PYX_trans_blit_func mouse_blit_trans;

extern uint32_t w95rmask, w95gmask, w95bmask;
extern int w95rshift, w95gshift, w95bshift;
extern uint16_t PYX95_Pal16[256];
extern int mmxEnabled;

int init_mode_320_200(void);
int init_mode_320_240(void);
int init_mode_320_400(void);
int init_mode_640_400(void);
int init_mode_640_480(void);
int init_mode_640_480_hi(void);
int init_mode_800_600(void);
int init_mode_1024_768(void);
int init_mode_1280_1024(void);
int init_mode_800_300(void);
int init_mode_640_240(void);
int init_mode_640_200(void);
int init_mode_1024_384(void);
int init_mode_1280_512(void);
int init_mode_640_480_16(void);

int PYX95_init_mode_ex(int width, int height, int bpp);
int PYX95_init_mode(int width, int height);
int init_vesa_mode(int mode, int width, int height, int half_height);
void get_start_mode(void);
void reset_mode(void);
int PYX95_init_window(void);
int PYX95_init_DirectDraw(int width, int height, int bpp);
// 1 while a mode is set, and its depth.
int PYX95_mode_bpp(void);

void PYX95_SetPaletteEntry(int index, int red, int green, int blue);
void PYX95_SetPaletteEntries(const unsigned char* entries, int first, int count);
void PYX95_SetPalette(const unsigned char* palette);
int PYX95_GetPaletteEntry(int index, int* red, int* green, int* blue);
unsigned char* PYX95_GetPalette(void);
void set_update_palette_func(update_palette_func_t f);
update_palette_func_t get_update_palette_func(void);

void mmxEnable(int on);
int mmxTest(void);
// Tests only: makes the processor test report `has` without running.
void PYX95_set_vector_test(int has);

void PYX95_ShowRect(unsigned char* src, int pitch, int srch, int sx, int sy, int w, int h, int dx,
                    int dy);
void PYX95_ShowRect16(unsigned char* src, int pitch, int srch, int sx, int sy, int w, int h, int dx,
                      int dy);
void PYX95_MouseShowRect16(unsigned char* src, int pitch, int srch, int sx, int sy, int w, int h,
                           int dx, int dy);
void PYX95_MouseShowTransRect16(unsigned char* src, int pitch, int srch, int sx, int sy, int w,
                                int h, int dx, int dy, int trans);
// Reads what the screen shows back as palette indices into dst, a buffer of
// the screen's size with pitch bytes a row. In 16-bit modes each pixel maps
// back to the first palette entry that gives it. 0, or -1 when no mode is
// set or the screen cannot be read (a lost surface, whose pixels are gone).
int PYX95_ReadScreen(unsigned char* dst, int pitch);
void palcpy(uint16_t* dst, const unsigned char* src, int count);
void trans_palcpy(uint16_t* dst, const unsigned char* src, int count, int trans);
