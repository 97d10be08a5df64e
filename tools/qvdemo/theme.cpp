// qvdemotheme: writes the demo game's music, THEME.WAV, at build time.
//
//   qvdemotheme OUT.WAV
//
// A slow tune in A minor pentatonic over a drone and a bass line, 16-bit
// mono at 22050 Hz, 72 seconds (about 3 MB): the bulk of the demo CD, so
// that installing it shows its progress. The same bytes on every build.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kSeconds = 72.0;
constexpr double kBeat = 0.375; // seconds per eighth note
constexpr double kPi = 3.141592653589793;

double noteHz(int semitonesFromA4) {
    return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}

// A pluck: a few harmonics under a fast attack and a slow decay.
double pluck(double t, double hz) {
    if (t < 0) return 0;
    double env = (1 - std::exp(-t * 120)) * std::exp(-t * 2.2);
    double s = 0;
    for (int h = 1; h <= 4; h++) s += std::sin(2 * kPi * hz * h * t) / (h * h);
    return env * s;
}

void putLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++) out.push_back(uint8_t(v >> (8 * i)));
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::puts("usage: qvdemotheme OUT.WAV\n"
                  "Writes the demo game's music: 72 seconds, 16-bit mono, 22050 Hz.");
        return 0;
    }
    if (argc == 2 && !std::strcmp(argv[1], "--version")) {
        std::puts("qvdemotheme 1.0");
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: qvdemotheme OUT.WAV\n");
        return 2;
    }
    // A minor pentatonic, in semitones from A4; a phrase of 16 eighths.
    const int scale[] = {-12, -9, -7, -5, -2, 0, 3, 5, 7, 10, 12};
    const int phrase[4][16] = {
        {5, 7, 8, 7, 5, 4, 5, -1, 3, 4, 5, 4, 3, 2, 0, -1},
        {5, 7, 8, 9, 10, 9, 8, -1, 7, 8, 7, 5, 4, 5, -1, -1},
        {8, 7, 5, 7, 8, 9, 10, -1, 9, 8, 7, 5, 7, -1, 5, -1},
        {4, 5, 4, 3, 2, 3, 4, -1, 3, 2, 0, 2, 3, -1, 0, -1},
    };
    const int bass[4] = {-24, -19, -21, -24}; // A, D, C, A an octave or two down

    const size_t count = size_t(kSeconds * kRate);
    std::vector<int16_t> pcm(count);
    for (size_t i = 0; i < count; i++) {
        double t = double(i) / kRate;
        int eighth = int(t / kBeat);
        int bar = (eighth / 16) % 4;
        double v = 0;
        // The melody: the note of this eighth and the tail of the one before.
        for (int back = 0; back < 3; back++) {
            int e = eighth - back;
            if (e < 0) break;
            int n = phrase[(e / 16) % 4][e % 16];
            if (n < 0) continue;
            v += 0.32 * pluck(t - e * kBeat, noteHz(scale[n]));
        }
        // The bass, once a bar of two beats, and a quiet drone.
        double barStart = (eighth / 8) * 8 * kBeat;
        v += 0.30 * pluck(t - barStart, noteHz(bass[bar]));
        v += 0.05 * std::sin(2 * kPi * noteHz(-24) * t) * (0.6 + 0.4 * std::sin(2 * kPi * t / 9));
        // Fade in and out.
        double fade = std::fmin(1.0, std::fmin(t / 2.0, (kSeconds - t) / 4.0));
        v *= fade;
        v = std::fmax(-1.0, std::fmin(1.0, v));
        pcm[i] = int16_t(std::lround(v * 30000));
    }

    std::vector<uint8_t> out;
    uint32_t dataBytes = uint32_t(count * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    putLe(out, 36 + dataBytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLe(out, 16, 4);
    putLe(out, 1, 2); // PCM
    putLe(out, 1, 2); // mono
    putLe(out, kRate, 4);
    putLe(out, kRate * 2, 4);
    putLe(out, 2, 2);
    putLe(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    putLe(out, dataBytes, 4);
    for (int16_t s : pcm) putLe(out, uint16_t(s), 2);

    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "qvdemotheme: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
