// lzss_encode: the LZSS coder of the archive packer.
//
// Writes code that lib/db/decode reads: groups of a flag byte (bit 0 first,
// 1 = literal) and up to eight items; a reference is two bytes giving a
// 12-bit ring position and a length of 3 to 18. The decoder's ring starts
// with spaces in positions 0 to 4077 and writes from 4078, and the coder
// uses those spaces as history too (positions 4078 to 4095 are never
// referenced before they are written). Every piece is coded independently,
// with a fresh window.
//
// A piece can be coded whole from memory (lzss_encode) or streamed through
// an lzss_coder: fed in parts of any size, its code handed to a sink as it
// is made. Both give the same code. The coder's memory is bounded by the
// window, whatever the length of the piece: about 0.5 MB for LZSS_LAZY and
// 3 MB for LZSS_BEST, which may also keep up to 4 bytes per input byte in
// an unnamed temporary file for stretches of the input where no point
// separates the optimal parse (see lzss_encode.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum lzss_level {
    LZSS_LAZY = 0, // hash-chain match finder, one-step lazy parse (default)
    LZSS_BEST = 1, // deeper search and an optimal parse of the whole piece
};

// Receives code as it is made; returns 0, or -1 to stop the coder.
typedef int (*lzss_sink_func)(void* ctx, const uint8_t* code, size_t n);

struct lzss_coder;

// A coder for one piece; null when memory runs out.
lzss_coder* lzss_coder_new(lzss_level level, lzss_sink_func sink, void* ctx);
// Codes the next n bytes of the piece (code may reach the sink later).
// Returns 0, or -1 once the sink or the temporary file failed.
int lzss_coder_feed(lzss_coder* c, const uint8_t* src, size_t n);
// Ends the piece and hands the rest of the code to the sink. 0 or -1.
int lzss_coder_finish(lzss_coder* c);
// Code bytes handed to the sink so far.
uint64_t lzss_coder_code_size(const lzss_coder* c);
// Releases the coder (finished or not); null is allowed.
void lzss_coder_free(lzss_coder* c);

// Appends the code of src[0..n) to out.
void lzss_encode(const uint8_t* src, size_t n, lzss_level level, std::vector<uint8_t>& out);
