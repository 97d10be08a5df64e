// sha256: SHA-256 as FIPS 180-4 defines it, on 64-byte blocks.
#include "lib/sha256/sha256.h"

#include <cstring>

namespace {

// One constant for each of the 64 rounds: compress adds kRound[i] in round i, so both the values
// and their order decide every digest.
constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must be 1 to 31, because n = 0 would shift by 32, which is undefined for a 32-bit value. The
// callers here pass constants from 2 to 25.
uint32_t rotr(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

// Reading byte by byte gives the same word on any host byte order and needs no alignment of p. The
// casts come before the shifts, since a byte of 0x80 or more shifted by 24 as an int would reach
// the sign bit.
uint32_t get_be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void put_be32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

// Mixes one block into state. The block is only read, so sha256_update can pass the caller's own
// memory without copying it first.
void compress(uint32_t state[8], const uint8_t block[64]) {
    uint32_t w[64];
    for (int i = 0; i < 16; i++) w[i] = get_be32(block + 4 * i);
    // Each later word depends on four earlier ones, so the loop must run upwards: w[16] is built
    // from w[0], w[1], w[9] and w[14].
    for (int i = 16; i < 64; i++) {
        uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4], f = state[5],
             g = state[6], h = state[7];
    for (int i = 0; i < 64; i++) {
        uint32_t t1 =
            h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // The assignments run from h down to a so that each variable takes its neighbour's old
        // value. e needs d before d is overwritten, and t1 and t2 already hold what a needs.
        h = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
    }
    // The result is added to the state from before the block, not stored over it, which chains the
    // blocks together.
    state[0] += a, state[1] += b, state[2] += c, state[3] += d;
    state[4] += e, state[5] += f, state[6] += g, state[7] += h;
}

} // namespace

void sha256_init(Sha256* s) {
    static constexpr uint32_t kStart[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                           0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::memcpy(s->state, kStart, sizeof kStart);
    s->length = 0;
    s->used = 0;
}

// Tops up a waiting partial block, compresses whole blocks straight from the input, and keeps the
// rest. On return used is below 64, which sha256_final relies on. With 10 bytes waiting and 100
// fed, 54 complete the block and 46 wait.
void sha256_update(Sha256* s, const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Counted before size is reduced below, so that the length covers the whole piece.
    s->length += size;
    if (s->used) {
        size_t take = 64 - s->used < size ? 64 - s->used : size;
        std::memcpy(s->block + s->used, p, take);
        s->used += take, p += take, size -= take;
        // The piece was too small to fill the block and is already stored in full.
        if (s->used < 64) return;
        compress(s->state, s->block);
        s->used = 0;
    }
    for (; size >= 64; p += 64, size -= 64) compress(s->state, p);
    // Fewer than 64 bytes are left and block is empty here, so the copy starts at its beginning
    // and fits.
    std::memcpy(s->block, p, size);
    s->used = size;
}

void sha256_final(Sha256* s, uint8_t digest[SHA256_SIZE]) {
    // Only bytes passed to sha256_update count: the padding goes straight into block and leaves
    // length alone.
    uint64_t bits = s->length * 8;
    // The padding: one 1 bit, zeros to 56 bytes of a block, the length in bits.
    s->block[s->used++] = 0x80;
    // The length needs the last 8 bytes of a block. With 55 bytes waiting, the 0x80 makes 56 and
    // the length still fits; with 56 it makes 57, so this block is filled with zeros and the
    // length goes into another.
    if (s->used > 56) {
        std::memset(s->block + s->used, 0, 64 - s->used);
        compress(s->state, s->block);
        s->used = 0;
    }
    std::memset(s->block + s->used, 0, 56 - s->used);
    put_be32(s->block + 56, uint32_t(bits >> 32));
    put_be32(s->block + 60, uint32_t(bits));
    compress(s->state, s->block);
    for (int i = 0; i < 8; i++) put_be32(digest + 4 * i, s->state[i]);
}

std::string sha256_hex(const uint8_t digest[SHA256_SIZE]) {
    static const char kHex[] = "0123456789abcdef";
    std::string out(2 * SHA256_SIZE, '0');
    for (size_t i = 0; i < SHA256_SIZE; i++) {
        // The high half of the byte comes first, so 0x0f gives "0f".
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 15];
    }
    return out;
}

std::string sha256_hex_of(const void* data, size_t size) {
    Sha256 s;
    sha256_init(&s);
    sha256_update(&s, data, size);
    uint8_t d[SHA256_SIZE];
    sha256_final(&s, d);
    return sha256_hex(d);
}
