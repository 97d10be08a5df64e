// grbuf: drawing primitives on 8-bit buffers.
//
// A buffer is a pointer to its first pixel and a pitch (bytes from one row to
// the next). Coordinates are relative to the first pixel. No routine clips:
// callers pass rectangles and shapes that lie inside their buffers. Palette
// index 0 is the transparent colour of every transparent copy, mask test and
// outline. Widths or heights of 0 or below draw nothing. Every copy reads
// its whole source before writing, as if through a temporary block, so a
// source may overlap its destination (a block moved, mirrored or scaled
// inside one buffer).
//
// Index
//   copies ........ buf_to_buf, trans_buf_to_buf, mask_buf_to_buf,
//                   mask_trans_buf_to_buf, rev_trans_buf_to_buf
//   fills ......... buf_fill, buf_texture, lighten_buf, swap_color_buf
//   shapes ........ buf_outline, draw_line, draw_box, draw_shaded_box, draw_circle
//   scaling ....... cscale, trans_cscale
#pragma once

void buf_to_buf(const unsigned char* src, int width, int height, int src_pitch, unsigned char* dst,
                int dst_pitch);
void trans_buf_to_buf(const unsigned char* src, int width, int height, int src_pitch,
                      unsigned char* dst, int dst_pitch);
void mask_buf_to_buf(const unsigned char* src, int width, int height, int src_pitch,
                     const unsigned char* mask, int mask_pitch, unsigned char* dst, int dst_pitch);
void mask_trans_buf_to_buf(const unsigned char* src, int width, int height, int src_pitch,
                           const unsigned char* mask, int mask_pitch, unsigned char* dst,
                           int dst_pitch);
void rev_trans_buf_to_buf(const unsigned char* src, int width, int height, int src_pitch,
                          unsigned char* dst, int dst_pitch);

void buf_fill(unsigned char* buf, int width, int height, int pitch, int color);
// texture: 16-bit little-endian width and height, then the pixels row by row.
void buf_texture(unsigned char* buf, int width, int height, int pitch, const unsigned char* texture,
                 int tx, int ty);
void lighten_buf(unsigned char* buf, int width, int height, int pitch);
void swap_color_buf(unsigned char* buf, int width, int height, int pitch, int color_a, int color_b);
void buf_outline(unsigned char* buf, int width, int height, int pitch, int color);

void draw_line(unsigned char* buf, int pitch, int x1, int y1, int x2, int y2, int color);
void draw_box(unsigned char* buf, int pitch, int ulx, int uly, int lrx, int lry, int color);
void draw_shaded_box(unsigned char* buf, int pitch, int ulx, int uly, int lrx, int lry, int color_a,
                     int color_b);
void draw_circle(unsigned char* buf, int pitch, int cx, int cy, int radius, int color);

void cscale(const unsigned char* src, int src_width, int src_height, int src_pitch,
            unsigned char* dst, int dst_width, int dst_height, int dst_pitch);
void trans_cscale(const unsigned char* src, int src_width, int src_height, int src_pitch,
                  unsigned char* dst, int dst_width, int dst_height, int dst_pitch);
