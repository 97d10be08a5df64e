// Fuzz target: bytes decoded as raw LZSS code into a buffer whose size the
// input chooses (the decoder must stop at it), through memory, a C stream
// and the stream-to-stream decoder, which must all agree; then the bytes
// coded by the packer's coder at both levels, which must decode back, and
// which the streaming coder, fed in parts the input chooses, codes the same.
#include "lib/db/decode.h"
#include "tools/qvdat/lzss_encode.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t cap = (size_t(data[0]) << 8 | data[1]) * 4;
    const uint8_t* code = data + 2;
    size_t n = size - 2;

    std::vector<uint8_t> a(cap + 1), b(cap + 1);
    long ra = lzss_decode_mem(code, n, a.data(), cap);
    FILE* in = std::tmpfile();
    if (!in) return 0;
    if (n) std::fwrite(code, 1, n, in);
    std::rewind(in);
    long rb = lzss_decode_to_buf(in, b.data(), long(n), long(cap));
    if (ra != rb || (ra > 0 && std::memcmp(a.data(), b.data(), size_t(ra)) != 0)) std::abort();
    // Unbounded: the file decoder gives whatever the code produces.
    std::rewind(in);
    FILE* out = std::tmpfile();
    if (out) {
        long rf = lzss_decode_to_file(in, out, long(n));
        if (ra >= 0 && rf != ra) std::abort();
        if (ra >= 0 && rf > 0) {
            std::vector<uint8_t> c(static_cast<size_t>(rf));
            std::rewind(out);
            if (std::fread(c.data(), 1, c.size(), out) != c.size() ||
                std::memcmp(c.data(), a.data(), c.size()) != 0)
                std::abort();
        }
        std::fclose(out);
    }
    std::fclose(in);

    // The coder: the raw input must survive a round trip (the slower optimal
    // parse on the first 4 KiB).
    for (lzss_level level : {LZSS_LAZY, LZSS_BEST}) {
        if (level == LZSS_BEST && size > 4096) size = 4096;
        std::vector<uint8_t> enc;
        lzss_encode(data, size, level, enc);
        std::vector<uint8_t> back(size);
        if (lzss_decode_mem(enc.data(), enc.size(), back.data(), size) != long(size) ||
            std::memcmp(back.data(), data, size) != 0)
            std::abort();
        std::vector<uint8_t> streamed;
        lzss_coder* c = lzss_coder_new(
            level,
            [](void* ctx, const uint8_t* p, size_t k) {
                auto* v = static_cast<std::vector<uint8_t>*>(ctx);
                v->insert(v->end(), p, p + k);
                return 0;
            },
            &streamed);
        if (!c) std::abort();
        for (size_t at = 0, k = 0; at < size; k++) {
            size_t part = std::min<size_t>(size - at, 1 + data[k % size] * (k % 3 == 0 ? 7 : 1));
            if (lzss_coder_feed(c, data + at, part) != 0) std::abort();
            at += part;
        }
        if (lzss_coder_finish(c) != 0 || streamed != enc) std::abort();
        lzss_coder_free(c);
    }
    return 0;
}
