// sha256: the SHA-256 digest, fed in pieces.
//
//   Sha256 s; sha256_init(&s); sha256_update(&s, p, n) ...; sha256_final(&s, digest);
//
// The kit keeps lists of SHA-256 digests of the files on a CD and of the
// members of its archives; they are written as 64 lower-case hex digits, as
// sha256sum prints them. Plain data, no allocation: a digest of any length
// of input takes the 112 bytes of the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t SHA256_SIZE = 32; // bytes of a digest

struct Sha256 {
    uint32_t state[8];
    uint64_t length; // bytes fed so far
    uint8_t block[64];
    size_t used; // bytes waiting in block
};

void sha256_init(Sha256* s);
void sha256_update(Sha256* s, const void* data, size_t size);
// Writes the digest of everything fed; the record must be initialised again
// before it is used for another digest.
void sha256_final(Sha256* s, uint8_t digest[SHA256_SIZE]);

// The digest as 64 lower-case hex digits.
std::string sha256_hex(const uint8_t digest[SHA256_SIZE]);
// The hex digest of one buffer.
std::string sha256_hex_of(const void* data, size_t size);
