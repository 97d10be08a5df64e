// LZSS speed and size on about 20 MiB each of real text, real programs and
// a generated picture (see datasets.h).
//
// Decoding: the archive decoder from memory, the same code read as an
// archive member through lib/db (one piece, type 0x10, and 16384-byte
// blocks, type 0x40), a byte-by-byte ring decoder, and memcpy of the output.
// Coding: the packer's lazy and optimal parses against a greedy
// longest-match coder.
//
// Every ratio is formed inside one repetition from times taken back to back,
// so a busy moment of the shared machine moves both sides; the repetitions
// then give the median and the spread. Times are processor time unless
// --wall is given. Usage:
//   lzss_bench [--mib=N] [--reps=N] [--encode-reps=N] [--no-encode] [--wall]
#include "bench/lzss/datasets.h"
#include "lib/db/db.h"
#include "lib/db/decode.h"
#include "tools/qvdat/lzss_encode.h"
#include "tools/qvdat/pack.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using benchdata::Bytes;
namespace fs = std::filesystem;

// One input with its coded forms, made once before timing starts. Decoding times read code and
// blocks and compare the output with data, so none of the three may change after main has filled
// them.
struct DataSet {
    std::string name; // also the member name, NAME.BIN
    Bytes data;
    Bytes code;   // lazy code of the whole set, one piece
    Bytes blocks; // the set as a blocked member (headers and blocks)
};

// The decoder written the plain way: one byte at a time through the ring,
// a bounds check on every byte.
long reference_decode(const uint8_t* code, size_t len, uint8_t* out, size_t cap) {
    // The window starts as 4096 spaces with writing at 4078, which is 4096 - 18. greedy_encode
    // lays out its buffer to agree with this, so a match may point at spaces that were never
    // output.
    uint8_t ring[4096];
    std::memset(ring, ' ', sizeof ring);
    unsigned r = 4078;
    size_t i = 0, o = 0;
    // Each flag byte governs up to eight items, lowest bit first: 1 is a literal byte, 0 a
    // two-byte match.
    while (i < len) {
        unsigned flags = code[i++];
        for (int bit = 0; bit < 8; bit++) {
            // The last flag byte may have fewer than eight items behind it, so running out of code
            // between items is the normal end. Running out in the middle of a match returns -1.
            if (i >= len) break;
            if (flags & 1) {
                if (o >= cap) return -1;
                uint8_t c = code[i++];
                out[o++] = c;
                ring[r] = c;
                r = (r + 1) & 4095;
            } else {
                if (i + 1 >= len) return -1;
                // Twelve bits of ring position and four of length. Bytes EE F0 give p = 0x0EE |
                // 0xF00 = 4078 and n = 0 + 3 = 3; the length nibble covers 3 to 18.
                unsigned p = code[i] | (code[i + 1] & 0xF0u) << 4;
                unsigned n = (code[i + 1] & 15u) + 3;
                i += 2;
                // Each byte goes back into the ring before the next is read, so a match may
                // overlap its own output: with p one behind r, the last byte is repeated n times.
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
    // The number of bytes written, which callers compare with the size they expect.
    return long(o);
}

// Greedy coder: the longest match at every position (hash chains searched
// to the end of the window), taken at once.
void greedy_encode(const uint8_t* src, size_t n, Bytes& out) {
    // With 4078 spaces in front, the first source byte has index 4078, the decoder's starting ring
    // slot. From then on a buffer index & 4095 is the ring position to put in a match.
    const size_t pre = 4078;
    Bytes buf(pre + n, ' ');
    std::memcpy(buf.data() + pre, src, n);
    // head holds the newest position for each of 8192 hash values and prev links each position to
    // the one before it in the same chain; -1 ends a chain. Positions are stored as int32_t, so
    // the buffer must stay below 2 GiB.
    std::vector<int32_t> head(1 << 13, -1), prev(buf.size(), -1);
    auto hash = [&](size_t i) {
        // The 32-bit product shifted right by 19 leaves 13 bits, the size of head. It reads three
        // bytes from i, so callers first make sure that i + 3 is within the buffer.
        return ((uint32_t(buf[i]) << 16 | uint32_t(buf[i + 1]) << 8 | buf[i + 2]) * 2654435761u) >>
               19;
    };
    auto insert = [&](size_t i) {
        // The last two positions have no three bytes to hash and can't begin a match, so they stay
        // out of the chains.
        if (i + 3 > buf.size()) return;
        unsigned h = hash(i);
        prev[i] = head[h];
        head[h] = int32_t(i);
    };
    // Only the last 18 of the leading spaces are entered, enough for a run of spaces at the start
    // of the input to find a match of full length.
    for (size_t i = pre - 18; i < pre; i++) insert(i);
    size_t flag_at = 0;
    // Starting at 8 makes the first item open a flag byte.
    unsigned bit = 8;
    auto item = [&](bool lit) {
        // The flag byte is reserved ahead of the items it describes and filled in as they come. It
        // is kept as an index because push_back may move the storage.
        if (bit == 8) flag_at = out.size(), out.push_back(0), bit = 0;
        if (lit) out[flag_at] |= uint8_t(1u << bit);
        bit++;
    };
    for (size_t i = pre; i < buf.size();) {
        unsigned best = 0;
        size_t bpos = 0;
        if (i + 3 <= buf.size()) {
            // A match may not run past the input or exceed 18, the longest the length nibble can
            // state.
            unsigned limit = unsigned(std::min<size_t>(18, buf.size() - i));
            // A distance of exactly 4096 is allowed: it names the slot about to be written, and
            // the decoder reads each old byte there before replacing it.
            size_t lo = i >= 4096 ? i - 4096 : 0;
            // Chains run from newest to oldest, so the first position below lo ends the search.
            // Different strings can share a hash, which is why the bytes are compared from the
            // start.
            for (int32_t c = head[hash(i)]; c >= 0 && size_t(c) >= lo; c = prev[size_t(c)]) {
                unsigned l = 0;
                while (l < limit && buf[size_t(c) + l] == buf[i + l]) l++;
                // Strictly longer, so among equal lengths the nearest match is kept.
                if (l > best) {
                    best = l, bpos = size_t(c);
                    // Nothing can beat a match of the full limit, so the rest of the chain is
                    // skipped.
                    if (l == limit) break;
                }
            }
        }
        // Lengths are stored less 3, so shorter matches have no code and go out as literals.
        if (best >= 3) {
            item(false);
            unsigned p = unsigned(bpos & 4095);
            out.push_back(uint8_t(p));
            // Position bits 8 to 11 go in the high nibble, length less 3 in the low one. For p =
            // 4078 and best = 3 the pair is EE F0, as reference_decode reads it.
            out.push_back(uint8_t(((p >> 4) & 0xF0) | (best - 3)));
            // Every position covered by the match is entered, not just its first, so that later
            // matches can begin inside it.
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

// Decodes a blocked member held in memory, block by block.
bool decode_blocks_mem(const Bytes& packed, uint8_t* out, size_t size) {
    size_t at = 0, done = 0;
    while (done < size) {
        if (at + 2 > packed.size()) return false;
        // A block starts with a big-endian 16-bit header: the top bit marks bytes stored as they
        // are, the other 15 give the packed length. C0 00 is a stored block of 16384 bytes.
        size_t h = size_t(packed[at]) << 8 | packed[at + 1], n = h & 0x7FFF;
        // Every block expands to DB_BLOCK_SIZE except the last, which holds what remains.
        size_t want = std::min<size_t>(DB_BLOCK_SIZE, size - done);
        at += 2;
        if (h & 0x8000)
            std::memcpy(out + done, packed.data() + at, n);
        else if (lzss_decode_mem(packed.data() + at, n, out + done, want) != long(want))
            return false;
        at += n;
        done += want;
    }
    return true;
}

// Reads a member whole into out, as the programs do (db_read_to_buf).
bool read_whole(const std::string& name, uint8_t* out) {
    return db_read_to_buf(name.c_str(), out) == 0;
}

// Reads a member through an archive stream, in 64 KiB reads.
bool read_stream(const std::string& name, uint8_t* out, size_t size) {
    db_file* f = db_fopen(name.c_str(), "rb");
    if (!f) return false;
    size_t done = 0;
    while (done < size) {
        size_t n = db_fread(out + done, 1, std::min<size_t>(65536, size - done), f);
        // A read of nothing before the end leaves done short of size, so the stream is still
        // closed and the result is false.
        if (n == 0) break;
        done += n;
    }
    db_fclose(f);
    return done == size;
}

// Times are the processor time of this program (user and system), so that
// other programs sharing the machine do not count; --wall takes the wall
// clock instead.
bool wall_clock = false;

// Only differences between two calls mean anything, as the two clocks count from different
// starting points.
double now() {
    if (wall_clock)
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    return double(std::clock()) / CLOCKS_PER_SEC;
}

// Returns the shortest of the calls, the one least disturbed: 0.021, 0.020 and 0.024 s give 0.020.
double seconds_of(const std::function<void()>& fn, int calls) {
    double best = 1e30;
    for (int i = 0; i < calls; i++) {
        double t0 = now();
        fn();
        best = std::min(best, now() - t0);
    }
    // The floor of a microsecond keeps the rates and ratios formed from this finite when the clock
    // did not advance.
    return std::max(best, 1e-6);
}

// One figure per repetition, summed up as median, least and greatest.
struct Spread {
    std::vector<double> v;
    void add(double x) { v.push_back(x); }
    double median() const {
        // Sorts a copy, so v keeps the order of the repetitions. Five values give s[2], four the
        // mean of s[1] and s[2], none gives 0.
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        size_t n = s.size();
        return n == 0 ? 0 : n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
    }
    std::string show(const char* fmt) const {
        // min_element and max_element would return end() here, which can't be dereferenced.
        if (v.empty()) return "-";
        // Three texts of at most 31 characters and four of punctuation make 97, which fits in out.
        // fmt must take exactly one double.
        char a[32], b[32], c[32], out[112];
        std::snprintf(a, sizeof a, fmt, median());
        std::snprintf(b, sizeof b, fmt, *std::min_element(v.begin(), v.end()));
        std::snprintf(c, sizeof c, fmt, *std::max_element(v.begin(), v.end()));
        std::snprintf(out, sizeof out, "%s [%s-%s]", a, b, c);
        return out;
    }
};

void fail(const std::string& what) {
    std::fprintf(stderr, "lzss_bench: %s\n", what.c_str());
    // std::exit runs the atexit handlers, so the scratch folder is removed on this path too once
    // main has registered it.
    std::exit(1);
}

// A scratch folder holding the archives and the machine root lib/db needs;
// removed at exit.
fs::path scratch;
void remove_scratch() {
    std::error_code ec;
    // main works inside the scratch folder, so the program steps out before deleting it. Failures
    // go to ec, since an exception leaving an exit handler would end the program abnormally.
    fs::current_path(fs::temp_directory_path(), ec);
    if (!scratch.empty()) fs::remove_all(scratch, ec);
}

} // namespace

int main(int argc, char** argv) {
    size_t mib = 20;
    int reps = 5, encode_reps = 3;
    bool encode = true;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a.rfind("--mib=", 0) == 0)
            mib = size_t(std::atoi(a.c_str() + 6));
        else if (a.rfind("--reps=", 0) == 0)
            reps = std::atoi(a.c_str() + 7);
        else if (a.rfind("--encode-reps=", 0) == 0)
            encode_reps = std::atoi(a.c_str() + 14);
        else if (a == "--no-encode")
            encode = false;
        else if (a == "--wall")
            wall_clock = true;
        else {
            std::fprintf(stderr, "usage: lzss_bench [--mib=N] [--reps=N] [--encode-reps=N] "
                                 "[--no-encode] [--wall]\n");
            return 2;
        }
    }
    // atoi gives 0 for text that is not a number, so --reps=x stops here as well.
    if (mib == 0 || reps < 1 || encode_reps < 1) fail("sizes and repetitions must be positive");
    const size_t size = mib << 20;

    std::vector<DataSet> sets;
    for (const char* n : {"TEXT", "PROGRAMS", "PICTURE"}) {
        DataSet d;
        d.name = n;
        d.data = d.name == "TEXT"       ? benchdata::text(size)
                 : d.name == "PROGRAMS" ? benchdata::executables(size)
                                        : benchdata::image(size);
        // A set with no source files stays empty however large a size was asked for; every set
        // kept has exactly size bytes.
        if (d.data.empty()) {
            std::printf("%s: nothing of this kind on this machine, left out\n", n);
            continue;
        }
        sets.push_back(std::move(d));
    }

    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/qv_lzss_benchXXXXXX";
    if (!mkdtemp(tmpl)) fail("cannot make a scratch folder");
    scratch = tmpl;
    // Registered after scratch was constructed, so the handler runs before that path is destroyed.
    std::atexit(remove_scratch);
    setenv("QV_ROOT", (scratch / "machine").c_str(), 1);
    // The archives are named without a folder from here on, so this puts them in the scratch
    // folder.
    fs::current_path(scratch);

    // The sets as archive members: whole (W.DAT) and in blocks (B.DAT).
    for (int blocked = 0; blocked < 2; blocked++) {
        std::vector<pack_member> members;
        for (const DataSet& d : sets) members.push_back({".", d.name + ".BIN", d.data});
        pack_options opt;
        opt.method = blocked ? PACK_BLOCKS : PACK_LZSS;
        std::string err;
        if (pack_write_archive(blocked ? "B.DAT" : "W.DAT", {}, members, opt, &err)) fail(err);
    }
    int whole_db = db_init("W.DAT", nullptr, nullptr);
    int blocks_db = db_init("B.DAT", nullptr, nullptr);
    if (whole_db < 0 || blocks_db < 0) fail("cannot open the archives");
    // The same sets coded in memory as well, so that decoding can be timed without the archive
    // reading around it.
    for (DataSet& d : sets) {
        lzss_encode(d.data.data(), d.data.size(), LZSS_LAZY, d.code);
        int type = 0;
        pack_options opt;
        opt.method = PACK_BLOCKS;
        pack_code_member(d.data, opt, &type, d.blocks);
    }

    std::printf("LZSS on %zu MiB of each set; %d repetitions (decoding: best of 3 calls each); "
                "%s time\n",
                mib, reps, wall_clock ? "wall-clock" : "processor");
    for (const DataSet& d : sets)
        std::printf("  %-8s lazy code %5.1f%% of the input\n", d.name.c_str(),
                    100.0 * double(d.code.size()) / double(d.data.size()));

    // --- decoding ---
    struct DecodeSpread {
        // The first row holds MB/s, the second ratios of times taken in the same repetition.
        Spread mem, member, blocks_mem, blocks, stream, reference, memcpy_;
        Spread member_x, blocks_x, stream_x, reference_x, memcpy_x;
    };
    std::vector<DecodeSpread> dec(sets.size());
    Bytes out(size);
    // Runs outside the timed calls. A wrong result ends the program, so it never reaches the
    // tables.
    auto check = [&](bool ok, const DataSet& d, const char* what) {
        if (!ok || std::memcmp(out.data(), d.data.data(), d.data.size()) != 0)
            fail(std::string(what) + " of " + d.name + " gave wrong bytes");
    };
    std::printf("\nDecoding, MB/s per repetition: memory; member (type 0x10, db_read_to_buf); "
                "blocks from memory; blocked member (type 0x40, db_read_to_buf); the same "
                "through db_fread; reference; memcpy\n");
    // Sets alternate within a repetition, which spreads the figures of each set over the whole
    // run.
    for (int r = 0; r < reps; r++) {
        for (size_t s = 0; s < sets.size(); s++) {
            const DataSet& d = sets[s];
            std::string name = d.name + ".BIN";
            // Millions of bytes, not MiB: a 20 MiB set counts as 20.97.
            const double mb = double(d.data.size()) / 1e6;
            bool ok = true;
            double t_mem = seconds_of(
                [&] {
                    ok = lzss_decode_mem(d.code.data(), d.code.size(), out.data(), out.size()) ==
                         long(d.data.size());
                },
                3);
            check(ok, d, "decoding from memory");
            // Both archives hold members of the same names, so the selected archive decides which
            // form is read.
            db_select(whole_db);
            double t_member = seconds_of([&] { ok = read_whole(name, out.data()); }, 3);
            check(ok, d, "reading the whole member");
            double t_bmem =
                seconds_of([&] { ok = decode_blocks_mem(d.blocks, out.data(), d.data.size()); }, 3);
            check(ok, d, "decoding the blocks from memory");
            db_select(blocks_db);
            double t_blocks = seconds_of([&] { ok = read_whole(name, out.data()); }, 3);
            check(ok, d, "reading the blocked member");
            double t_stream =
                seconds_of([&] { ok = read_stream(name, out.data(), d.data.size()); }, 3);
            check(ok, d, "streaming the blocked member");
            double t_ref = seconds_of(
                [&] {
                    ok = reference_decode(d.code.data(), d.code.size(), out.data(), out.size()) ==
                         long(d.data.size());
                },
                3);
            check(ok, d, "the reference decoder");
            double t_cpy =
                seconds_of([&] { std::memcpy(out.data(), d.data.data(), d.data.size()); }, 3);
            DecodeSpread& x = dec[s];
            x.mem.add(mb / t_mem), x.member.add(mb / t_member), x.blocks_mem.add(mb / t_bmem);
            x.blocks.add(mb / t_blocks), x.stream.add(mb / t_stream);
            x.reference.add(mb / t_ref), x.memcpy_.add(mb / t_cpy);
            // Blocked reads are divided by the time for the same blocks in memory, not by t_mem,
            // as the one-piece code is different data. A member read in 0.022 s against 0.020 s
            // gives 1.10.
            x.member_x.add(t_member / t_mem), x.blocks_x.add(t_blocks / t_bmem);
            x.stream_x.add(t_stream / t_bmem);
            // Here memcpy is the divisor, so the ratio tells how many times longer decoding takes
            // than a bare copy.
            x.reference_x.add(t_ref / t_mem), x.memcpy_x.add(t_mem / t_cpy);
            std::printf("  %d %-8s %7.0f %7.0f %7.0f %7.0f %7.0f %7.0f %7.0f\n", r + 1,
                        d.name.c_str(), mb / t_mem, mb / t_member, mb / t_bmem, mb / t_blocks,
                        mb / t_stream, mb / t_ref, mb / t_cpy);
        }
    }
    std::printf("\nDecoding summary: median [min-max] over the repetitions\n");
    std::printf("%-8s %-18s %-18s %-18s %-18s %-18s\n", "set", "memory MB/s", "member MB/s",
                "blocks MB/s", "db_fread MB/s", "reference MB/s");
    for (size_t s = 0; s < sets.size(); s++)
        std::printf("%-8s %-18s %-18s %-18s %-18s %-18s\n", sets[s].name.c_str(),
                    dec[s].mem.show("%.0f").c_str(), dec[s].member.show("%.0f").c_str(),
                    dec[s].blocks.show("%.0f").c_str(), dec[s].stream.show("%.0f").c_str(),
                    dec[s].reference.show("%.0f").c_str());
    std::printf("\nPaired ratios (times; member and blocks against the same code decoded from "
                "memory)\n");
    std::printf("%-8s %-20s %-20s %-20s %-20s %-20s\n", "set", "member / memory", "blocks / memory",
                "db_fread / memory", "reference / memory", "memory / memcpy");
    for (size_t s = 0; s < sets.size(); s++)
        std::printf("%-8s %-20s %-20s %-20s %-20s %-20s\n", sets[s].name.c_str(),
                    dec[s].member_x.show("%.3f").c_str(), dec[s].blocks_x.show("%.3f").c_str(),
                    dec[s].stream_x.show("%.3f").c_str(), dec[s].reference_x.show("%.2f").c_str(),
                    dec[s].memcpy_x.show("%.2f").c_str());
    // Coding works in memory only, so the archives are closed before either way out.
    db_exit();

    if (!encode) return 0;

    // --- coding ---
    struct EncodeSpread {
        Spread greedy, lazy, best, best_x, lazy_x;
        // Coded bytes by mode: 0 greedy, 1 lazy, 2 best.
        size_t size[3] = {};
    };
    std::vector<EncodeSpread> enc(sets.size());
    std::printf("\nCoding, MB/s per repetition: greedy, lazy, best (one piece of %zu MiB)\n", mib);
    for (int r = 0; r < encode_reps; r++) {
        for (size_t s = 0; s < sets.size(); s++) {
            const DataSet& d = sets[s];
            const double mb = double(d.data.size()) / 1e6;
            double t[3];
            for (int mode = 0; mode < 3; mode++) {
                Bytes code;
                t[mode] = seconds_of(
                    [&] {
                        // greedy_encode appends to its output, so each timed call has to start
                        // from an empty buffer.
                        code.clear();
                        if (mode == 0)
                            greedy_encode(d.data.data(), d.data.size(), code);
                        else
                            lzss_encode(d.data.data(), d.data.size(),
                                        mode == 1 ? LZSS_LAZY : LZSS_BEST, code);
                    },
                    1);
                // Each coder's output must decode back to the input before its size and time are
                // counted; this is done after the clock has stopped.
                if (lzss_decode_mem(code.data(), code.size(), out.data(), out.size()) !=
                        long(d.data.size()) ||
                    std::memcmp(out.data(), d.data.data(), d.data.size()) != 0)
                    fail("code of " + d.name + " does not decode back");
                enc[s].size[mode] = code.size();
            }
            EncodeSpread& x = enc[s];
            x.greedy.add(mb / t[0]), x.lazy.add(mb / t[1]), x.best.add(mb / t[2]);
            // Each parse is set against the next simpler one: lazy against greedy, best against
            // lazy.
            x.lazy_x.add(t[1] / t[0]), x.best_x.add(t[2] / t[1]);
            std::printf("  %d %-8s %7.1f %7.1f %7.1f\n", r + 1, d.name.c_str(), mb / t[0],
                        mb / t[1], mb / t[2]);
        }
    }
    std::printf("\nCoding summary: size (%% of the input), MB/s median [min-max], paired time "
                "ratios\n");
    std::printf("%-8s %8s %8s %8s  %-18s %-18s %-18s %-16s %-16s\n", "set", "greedy", "lazy",
                "best", "greedy MB/s", "lazy MB/s", "best MB/s", "lazy / greedy", "best / lazy");
    for (size_t s = 0; s < sets.size(); s++) {
        const EncodeSpread& x = enc[s];
        double n = double(sets[s].data.size());
        std::printf("%-8s %7.2f%% %7.2f%% %7.2f%%  %-18s %-18s %-18s %-16s %-16s\n",
                    sets[s].name.c_str(), 100.0 * double(x.size[0]) / n,
                    100.0 * double(x.size[1]) / n, 100.0 * double(x.size[2]) / n,
                    x.greedy.show("%.1f").c_str(), x.lazy.show("%.1f").c_str(),
                    x.best.show("%.1f").c_str(), x.lazy_x.show("%.2f").c_str(),
                    x.best_x.show("%.2f").c_str());
    }
    return 0;
}
