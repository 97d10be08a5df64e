// Synthetic data sets for the LZSS benchmarks, made the same way every run:
// English-like text, executable-like binary, and an 8-bit palette image.
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace benchdata {

using Bytes = std::vector<uint8_t>;

// Words with a Zipf-like frequency, sentences, CR LF line ends.
inline Bytes text(size_t n) {
    std::mt19937 rng(11);
    const char* syll[] = {"qu", "or", "va",  "le", "in",  "st", "al",  "er",  "the", "an", "de",
                          "mo", "ar", "chi", "ve", "set", "up", "win", "dow", "ta",  "ble"};
    std::vector<std::string> vocab;
    for (int i = 0; i < 600; i++) {
        std::string w;
        int k = 1 + int(rng() % 3);
        for (int j = 0; j < k; j++) w += syll[rng() % 21];
        vocab.push_back(w);
    }
    Bytes out;
    size_t col = 0;
    bool cap = true;
    while (out.size() < n) {
        // Zipf-ish: rank r with weight 1/(r+1).
        double u = std::uniform_real_distribution<double>(0, 1)(rng);
        size_t r = size_t(std::pow(601.0, u)) - 1;
        std::string w = vocab[r % vocab.size()];
        if (cap) w[0] = char(w[0] - 'a' + 'A'), cap = false;
        if (rng() % 12 == 0)
            w += ".", cap = true;
        else if (rng() % 10 == 0)
            w += ",";
        if (col + w.size() > 72) {
            out.push_back('\r'), out.push_back('\n');
            col = 0;
        } else if (col) {
            out.push_back(' '), col++;
        }
        out.insert(out.end(), w.begin(), w.end());
        col += w.size();
    }
    out.resize(n);
    return out;
}

// Instruction-like byte patterns with immediates, pointer tables and padding.
inline Bytes binary(size_t n) {
    std::mt19937 rng(22);
    std::vector<Bytes> ops;
    for (int i = 0; i < 160; i++) {
        Bytes op(1 + rng() % 4);
        for (auto& c : op) c = uint8_t(rng() % 64 + (rng() % 4 == 0 ? 0x80 : 0));
        ops.push_back(op);
    }
    Bytes out;
    uint32_t ptr = 0x00401000;
    while (out.size() < n) {
        unsigned kind = rng() % 20;
        if (kind < 16) { // a run of instructions
            for (int i = 0; i < 40; i++) {
                const Bytes& op = ops[std::min<size_t>(rng() % 160, rng() % 160)];
                out.insert(out.end(), op.begin(), op.end());
                if (rng() % 3 == 0) out.push_back(uint8_t(rng() % 256));
                if (rng() % 7 == 0)
                    for (int b = 0; b < 4; b++) out.push_back(uint8_t(rng() >> (8 * b)));
            }
        } else if (kind < 19) { // a table of addresses
            for (int i = 0; i < 64; i++) {
                ptr += 4 + (rng() % 64);
                for (int b = 0; b < 4; b++) out.push_back(uint8_t(ptr >> (8 * b)));
            }
        } else { // alignment padding
            out.insert(out.end(), 16 + rng() % 200, 0);
        }
    }
    out.resize(n);
    return out;
}

// A real program: the bytes of the running executable (machine code, data,
// symbol tables), repeated up to n bytes when it is smaller.
inline Bytes executable(size_t n) {
    std::ifstream in("/proc/self/exe", std::ios::binary);
    Bytes exe((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (exe.empty()) return binary(n);
    Bytes out;
    while (out.size() < n) out.insert(out.end(), exe.begin(), exe.end());
    out.resize(n);
    return out;
}

// 8-bit palette image, row by row: gradients, flat shapes, dithered areas.
inline Bytes image(size_t n) {
    std::mt19937 rng(33);
    const int w = 640;
    Bytes out(n);
    for (size_t i = 0; i < n; i++) {
        int x = int(i % w), y = int(i / w);
        int band = (y / 60) % 4;
        uint8_t v;
        if (band == 0)
            v = uint8_t(16 + x / 20); // gradient
        else if (band == 1)
            v = uint8_t((x / 80 + y / 40) % 2 ? 200 : 7); // flat blocks
        else if (band == 2)
            v = uint8_t(64 + (x / 16) % 8 + ((rng() % 4 == 0) ? 1 : 0));
        else
            v = uint8_t(128 + ((x * x + y * 3) / 97) % 24); // rings
        out[i] = v;
    }
    return out;
}

} // namespace benchdata
