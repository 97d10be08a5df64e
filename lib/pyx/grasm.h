// grasm: the two row-copy routines behind every plain and transparent copy.
//
// srcCopy copies height rows of width bytes; transSrcCopy copies only the
// bytes that are not 0 (the transparent colour). Each has a vector path and
// a plain path with identical results; the vector path is taken while
// mmxEnabled is non-zero (see grasm.cpp for how each path works).
//
// Source and destination may overlap (a block moved inside one buffer): the
// result is then that of a copy through a temporary block, like memmove.
#pragma once

// Switch of the vector paths; the video backend sets it (mmxEnable). 0 at
// start.
extern int mmxEnabled;

void srcCopy(unsigned char* dst, int dst_pitch, const unsigned char* src, int src_pitch, int width,
             int height);
void transSrcCopy(unsigned char* dst, int dst_pitch, const unsigned char* src, int src_pitch,
                  int width, int height);

// The two paths of each routine, whatever mmxEnabled says.
void PYX_srcCopy_vector(unsigned char* dst, int dst_pitch, const unsigned char* src, int src_pitch,
                        int width, int height);
void PYX_srcCopy_plain(unsigned char* dst, int dst_pitch, const unsigned char* src, int src_pitch,
                       int width, int height);
void PYX_transSrcCopy_vector(unsigned char* dst, int dst_pitch, const unsigned char* src,
                             int src_pitch, int width, int height);
void PYX_transSrcCopy_plain(unsigned char* dst, int dst_pitch, const unsigned char* src,
                            int src_pitch, int width, int height);

// 1 when the address ranges of two blocks meet (from the first byte of the
// lowest row to the last byte of the highest): the test by which copies
// decide that they must read their source before writing. Empty blocks meet
// nothing.
int PYX_blocks_meet(const unsigned char* a, int a_pitch, int a_width, int a_height,
                    const unsigned char* b, int b_pitch, int b_width, int b_height);
