// grasm: the two row-copy routines behind every plain and transparent copy.
//
// srcCopy copies height rows of width bytes; transSrcCopy copies only the
// bytes that are not 0 (the transparent colour). Each has a vector path and
// a plain path with identical results; the vector path is taken while
// mmxEnabled is non-zero (see grasm.cpp for how each path works).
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
