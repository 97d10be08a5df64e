// lzss_encode: the LZSS coder of the archive packer.
//
// Writes code that lib/db/decode reads: groups of a flag byte (bit 0 first,
// 1 = literal) and up to eight items; a reference is two bytes giving a
// 12-bit ring position and a length of 3 to 18. The decoder's ring starts
// with spaces in positions 0 to 4077 and writes from 4078, and the coder
// uses those spaces as history too (positions 4078 to 4095 are never
// referenced before they are written). Every call codes an independent
// piece with a fresh window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum lzss_level {
    LZSS_LAZY = 0, // hash-chain match finder, one-step lazy parse (default)
    LZSS_BEST = 1, // deeper search and an optimal parse of the whole piece
};

// Appends the code of src[0..n) to out.
void lzss_encode(const uint8_t* src, size_t n, lzss_level level, std::vector<uint8_t>& out);
