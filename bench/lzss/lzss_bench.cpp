// LZSS speed: decoding (the archive decoder against a byte-by-byte ring
// decoder and against memcpy of the same output) and coding (the packer's
// lazy and optimal modes against a greedy longest-match coder), on text,
// executable-like and image-like data. Ratios are printed at the end from
// the times measured in this run.
#include "bench/lzss/datasets.h"
#include "lib/db/decode.h"
#include "tools/qvdat/lzss_encode.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

using benchdata::Bytes;
constexpr size_t kSize = 1 << 20;

struct DataSet {
    const char* name;
    Bytes data;
    Bytes code; // lazy code of the whole set (one piece)
};

std::vector<DataSet>& sets() {
    static std::vector<DataSet> s = [] {
        std::vector<DataSet> v = {{"text", benchdata::text(kSize), {}},
                                  {"binary", benchdata::binary(kSize), {}},
                                  {"exe", benchdata::executable(kSize), {}},
                                  {"image", benchdata::image(kSize), {}}};
        for (auto& d : v) lzss_encode(d.data.data(), d.data.size(), LZSS_LAZY, d.code);
        return v;
    }();
    return s;
}

// The decoder written the plain way: one byte at a time through the ring,
// a bounds check on every byte.
long reference_decode(const uint8_t* code, size_t len, uint8_t* out, size_t cap) {
    uint8_t ring[4096];
    std::memset(ring, ' ', sizeof ring);
    unsigned r = 4078;
    size_t i = 0, o = 0;
    while (i < len) {
        unsigned flags = code[i++];
        for (int bit = 0; bit < 8; bit++) {
            if (i >= len) break;
            if (flags & 1) {
                if (o >= cap) return -1;
                uint8_t c = code[i++];
                out[o++] = c;
                ring[r] = c;
                r = (r + 1) & 4095;
            } else {
                if (i + 1 >= len) return -1;
                unsigned p = code[i] | (code[i + 1] & 0xF0u) << 4;
                unsigned n = (code[i + 1] & 15u) + 3;
                i += 2;
                for (unsigned k = 0; k < n; k++) {
                    if (o >= cap) return -1;
                    uint8_t c = ring[(p + k) & 4095];
                    out[o++] = c;
                    ring[r] = c;
                    r = (r + 1) & 4095;
                }
            }
            flags >>= 1;
        }
    }
    return long(o);
}

// Greedy coder: the longest match at every position (hash chains searched
// to the end of the window), taken at once.
void greedy_encode(const uint8_t* src, size_t n, Bytes& out) {
    const size_t pre = 4078;
    Bytes buf(pre + n, ' ');
    std::memcpy(buf.data() + pre, src, n);
    std::vector<int32_t> head(1 << 13, -1), prev(buf.size(), -1);
    auto hash = [&](size_t i) {
        return ((uint32_t(buf[i]) << 16 | uint32_t(buf[i + 1]) << 8 | buf[i + 2]) * 2654435761u) >>
               19;
    };
    auto insert = [&](size_t i) {
        if (i + 3 > buf.size()) return;
        unsigned h = hash(i);
        prev[i] = head[h];
        head[h] = int32_t(i);
    };
    for (size_t i = pre - 18; i < pre; i++) insert(i);
    size_t flag_at = 0;
    unsigned bit = 8;
    auto item = [&](bool lit) {
        if (bit == 8) flag_at = out.size(), out.push_back(0), bit = 0;
        if (lit) out[flag_at] |= uint8_t(1u << bit);
        bit++;
    };
    for (size_t i = pre; i < buf.size();) {
        unsigned best = 0;
        size_t bpos = 0;
        if (i + 3 <= buf.size()) {
            unsigned limit = unsigned(std::min<size_t>(18, buf.size() - i));
            size_t lo = i >= 4096 ? i - 4096 : 0;
            for (int32_t c = head[hash(i)]; c >= 0 && size_t(c) >= lo; c = prev[size_t(c)]) {
                unsigned l = 0;
                while (l < limit && buf[size_t(c) + l] == buf[i + l]) l++;
                if (l > best) {
                    best = l, bpos = size_t(c);
                    if (l == limit) break;
                }
            }
        }
        if (best >= 3) {
            item(false);
            unsigned p = unsigned(bpos & 4095);
            out.push_back(uint8_t(p));
            out.push_back(uint8_t(((p >> 4) & 0xF0) | (best - 3)));
            for (size_t k = 0; k < best; k++) insert(i + k);
            i += best;
        } else {
            item(true);
            out.push_back(buf[i]);
            insert(i);
            i++;
        }
    }
}

void BM_Decode(benchmark::State& st, int set) {
    const DataSet& d = sets()[size_t(set)];
    Bytes out(d.data.size());
    for (auto _ : st) {
        long n = lzss_decode_mem(d.code.data(), d.code.size(), out.data(), out.size());
        benchmark::DoNotOptimize(n);
        if (n != long(d.data.size())) st.SkipWithError("decode failed");
    }
    if (out != d.data) st.SkipWithError("decoded bytes differ");
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(d.data.size()));
}

// The path archive members take: code read from a C stream in 1 KiB pieces.
void BM_DecodeStream(benchmark::State& st, int set) {
    const DataSet& d = sets()[size_t(set)];
    FILE* f = std::tmpfile();
    std::fwrite(d.code.data(), 1, d.code.size(), f);
    Bytes out(d.data.size());
    for (auto _ : st) {
        std::rewind(f);
        long n = lzss_decode_to_buf(f, out.data(), long(d.code.size()), long(out.size()));
        benchmark::DoNotOptimize(n);
        if (n != long(d.data.size())) st.SkipWithError("decode failed");
    }
    std::fclose(f);
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(d.data.size()));
}

void BM_DecodeReference(benchmark::State& st, int set) {
    const DataSet& d = sets()[size_t(set)];
    Bytes out(d.data.size());
    for (auto _ : st) {
        long n = reference_decode(d.code.data(), d.code.size(), out.data(), out.size());
        benchmark::DoNotOptimize(n);
    }
    if (out != d.data) st.SkipWithError("reference decoded bytes differ");
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(d.data.size()));
}

void BM_Memcpy(benchmark::State& st, int set) {
    const DataSet& d = sets()[size_t(set)];
    Bytes out(d.data.size());
    for (auto _ : st) {
        std::memcpy(out.data(), d.data.data(), d.data.size());
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(d.data.size()));
}

std::map<std::string, double> code_size; // "encode_lazy/text" -> bytes

template <int Mode> void BM_Encode(benchmark::State& st, int set) {
    const DataSet& d = sets()[size_t(set)];
    Bytes code;
    for (auto _ : st) {
        code.clear();
        if (Mode == 0)
            greedy_encode(d.data.data(), d.data.size(), code);
        else
            lzss_encode(d.data.data(), d.data.size(), Mode == 1 ? LZSS_LAZY : LZSS_BEST, code);
        benchmark::DoNotOptimize(code.data());
    }
    Bytes back(d.data.size());
    if (lzss_decode_mem(code.data(), code.size(), back.data(), back.size()) != long(back.size()) ||
        back != d.data)
        st.SkipWithError("code does not decode back");
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(d.data.size()));
    st.counters["ratio%"] = 100.0 * double(code.size()) / double(d.data.size());
    code_size[std::string(Mode == 0   ? "greedy"
                          : Mode == 1 ? "lazy"
                                      : "best") +
              "/" + d.name] = double(code.size());
}

// Collects the best bytes per second of every benchmark (over its
// repetitions: the machine may be shared) for the summary.
struct Collect : benchmark::ConsoleReporter {
    std::map<std::string, double> rate; // name -> bytes per second
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration) continue;
            auto it = r.counters.find("bytes_per_second");
            std::string name = r.benchmark_name();
            name = name.substr(0, name.find("/repeats:"));
            if (it != r.counters.end() && it->second.value > rate[name])
                rate[name] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    const char* names[] = {"text", "binary", "exe", "image"};
    for (int s = 0; s < 4; s++) {
        std::string n = names[s];
        // Decoders run interleaved, five times each, so that a busy moment
        // of the machine does not decide a ratio.
        benchmark::RegisterBenchmark(("decode/" + n).c_str(), BM_Decode, s)->Repetitions(5);
        benchmark::RegisterBenchmark(("decode_stream/" + n).c_str(), BM_DecodeStream, s)
            ->Repetitions(5);
        benchmark::RegisterBenchmark(("decode_reference/" + n).c_str(), BM_DecodeReference, s)
            ->Repetitions(5);
        benchmark::RegisterBenchmark(("memcpy/" + n).c_str(), BM_Memcpy, s)->Repetitions(5);
        benchmark::RegisterBenchmark(("encode_greedy/" + n).c_str(), BM_Encode<0>, s)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("encode_lazy/" + n).c_str(), BM_Encode<1>, s)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("encode_best/" + n).c_str(), BM_Encode<2>, s)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    Collect rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    auto mbs = [&](const std::string& k) { return rep.rate.count(k) ? rep.rate[k] / 1e6 : NAN; };
    std::printf("\nSummary (MB/s, best of the repetitions; ratios from this run)\n");
    std::printf("%-7s %9s %9s %9s %9s %10s %9s\n", "data", "decode", "stream", "reference",
                "memcpy", "x reference", "x memcpy");
    for (const char* n : names) {
        std::string s = n;
        double d = mbs("decode/" + s), ds = mbs("decode_stream/" + s),
               r = mbs("decode_reference/" + s), m = mbs("memcpy/" + s);
        std::printf("%-7s %9.0f %9.0f %9.0f %9.0f %9.2fx %8.3fx\n", n, d, ds, r, m, d / r, d / m);
    }
    std::printf("\nCode size (%% of the input) and coding speed (MB/s)\n%-7s %22s %22s %22s\n",
                "data", "greedy size  MB/s", "lazy size  MB/s", "best size  MB/s");
    for (const char* n : names) {
        std::string s = n;
        auto cell = [&](const char* mode) {
            std::string k = std::string(mode) + "/" + s;
            char buf[64];
            std::snprintf(buf, sizeof buf, "%7.2f%% %8.1f",
                          code_size.count(k) ? 100.0 * code_size[k] / double(kSize) : NAN,
                          mbs(std::string("encode_") + mode + "/" + s));
            return std::string(buf);
        };
        std::printf("%-7s %22s %22s %22s\n", n, cell("greedy").c_str(), cell("lazy").c_str(),
                    cell("best").c_str());
    }
    benchmark::Shutdown();
    return 0;
}
