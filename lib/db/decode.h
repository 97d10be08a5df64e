// decode: the LZSS expander for archive members.
//
// Code format: groups of one flag byte followed by up to eight items, flag bit
// 0 first. A set bit is a literal byte; a clear bit is a two-byte reference
// b0 b1 to window position b0 | (b1 >> 4) << 8, length (b1 & 15) + 3. The
// window is a 4096-byte ring, pre-filled with spaces, write position 4078.
// Each call starts from a fresh window.
//
// Every decoder here is bounded by the output size it is given: code that
// would write more, that ends inside a reference, or that cannot be read
// whole gives -1, never a write past the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Decodes code_len code bytes read from `in` (positioned at the code) into
// out[0..out_size). Returns the number of bytes written, or -1 when the code
// is damaged (it ends inside a reference, would produce more than out_size
// bytes, or the stream ends early). The stream is left behind the bytes read.
long lzss_decode_to_buf(FILE* in, void* out, long code_len, long out_size);

// Receives decoded bytes; returns 0, or -1 to stop the decoder.
typedef int (*lzss_out_func)(void* ctx, const void* data, size_t n);

// As above, handing the decoded bytes to `sink` in pieces of up to 64 KiB,
// never more than out_max bytes in all. Returns the number of bytes
// produced, or -1 for damaged code (including code that would produce more
// than out_max), a short read or a sink that stopped. Memory stays at a
// 64 KiB staging buffer however long the output.
long lzss_decode_to_sink(FILE* in, long code_len, long out_max, lzss_out_func sink, void* ctx);

// As above, writing the decoded bytes to `out`. Returns the number of bytes
// written, or -1 for damaged code, a short read or a write error.
long lzss_decode_to_file(FILE* in, FILE* out, long code_len);

// Decodes code held in memory. Same results as lzss_decode_to_buf.
long lzss_decode_mem(const void* code, size_t code_len, void* out, size_t out_size);
