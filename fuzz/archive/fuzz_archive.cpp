// Fuzz target: bytes opened as an archive database, then every member read
// through every access path: its entry, its raw bytes, a whole read, a read
// in pieces (which must agree with the whole read), and a stream in binary
// and text mode (blocks of reads, bytes, lines, seeks, steps back, typed
// values), plus file and directory listings. No reported size may exceed
// what the archive's bytes can decode to, and a stream that failed must say
// so and stay at its end.
#include "lib/db/db.h"
#include "fuzz/machine.h"
#include "lib/host/host.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

bool ready() {
    return fuzz_machine_ready("archive");
}

// Largest decoded size read whole; larger members are still streamed.
constexpr int32_t kWholeMax = 1 << 22;

void read_stream(const std::string& name, const char* mode, uint32_t seed) {
    db_file* f = db_fopen(name.c_str(), mode);
    if (!f) return;
    long len = db_filelength(f);
    std::vector<uint8_t> buf(4096);
    // Seeks to places taken from the seed, reads around them.
    for (int i = 0; i < 4 && len > 0; i++) {
        seed = seed * 1103515245u + 12345u;
        long target = long(seed % uint32_t(len + 1));
        if (db_fseek(f, target, i % 3 == 2 ? SEEK_END : SEEK_SET) == 0)
            db_fread(buf.data(), 1, 100 + (seed >> 20) % 3000, f);
        db_fgetc(f);
        db_ungetc('x', f);
        db_fgetc(f);
        db_fseek(f, -3, SEEK_CUR);
    }
    db_rewind(f);
    char line[128];
    for (int i = 0; i < 8 && db_fgets(line, sizeof line, f); i++) {
    }
    int16_t s;
    int32_t l;
    float fl;
    db_freadShort(f, &s);
    db_freadLong(f, &l);
    db_freadFloat(f, &fl);
    // To the end in pieces, bounded; items of 3 bytes end short of a damaged
    // block at a whole item.
    long before = db_ftell(f);
    size_t items = db_fread(buf.data(), 3, 1000, f);
    if (db_ftell(f) != before + long(items) * 3) std::abort();
    for (int i = 0; i < 64 && db_fread(buf.data(), 1, buf.size(), f) == buf.size(); i++) {
    }
    if (db_ferror(f) == 1 &&
        (db_feof(f) != 1 || db_fgetc(f) != -1 || db_fread(buf.data(), 1, 1, f) != 0))
        std::abort();
    for (int i = 0; i < 5000 && db_fgetc(f) >= 0; i++) {
    }
    db_feof(f);
    db_ftell(f);
    db_fwrite("x", 1, 1, f);
    db_fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!ready()) return 0;
    FILE* out = host_fopen("C:\\FUZZ.DAT", "wb");
    if (!out) return 0;
    if (size) std::fwrite(data, 1, size, out);
    std::fclose(out);
    int h = db_init("C:\\FUZZ.DAT", nullptr, nullptr);
    if (h < 0) return 0;
    db_database* db = db_get_database(h);
    uint32_t seed = size >= 4 ? uint32_t(data[size - 1]) | uint32_t(data[size / 2]) << 8 : 1;
    for (int d = 0; d < db->dir_list.size && d < 64; d++) {
        const assoc_array& t = db->dir_tables[d];
        std::string dir = db->dir_list.list[d].name;
        char** names = nullptr;
        db_free_dir_list(&names);
        int n = db_get_dir_list(dir.c_str(), &names);
        (void)n;
        db_free_dir_list(&names);
        for (int m = 0; m < t.size && m < 64; m++) {
            std::string name = "@" + dir + "\\" + t.list[m].name;
            if (d == 0) name = std::string("@") + t.list[m].name;
            db_dir_entry_t e;
            if (db_dir_entry(name.c_str(), &e)) continue;
            // LZSS expands at most nine times: a larger size is a claim
            // that must not have been reported.
            if (e.size < 0 || int64_t(e.size) > int64_t(size) * 9) std::abort();
            int32_t packed, sz;
            void* raw = nullptr;
            if (db_load(name.c_str(), &packed, &sz, &raw) == 0) std::free(raw);
            std::vector<uint8_t> pieces;
            int sunk = db_read_to_sink(
                name.c_str(),
                [](void* ctx, const void* p, size_t n) {
                    auto* v = static_cast<std::vector<uint8_t>*>(ctx);
                    if (v->size() + n > kWholeMax) return -1;
                    v->insert(v->end(), static_cast<const uint8_t*>(p),
                              static_cast<const uint8_t*>(p) + n);
                    return 0;
                },
                &pieces);
            if (sunk == 0 && pieces.size() != size_t(e.size)) std::abort();
            if (e.size <= kWholeMax) {
                std::vector<uint8_t> whole(size_t(e.size) + 1);
                int rc = db_read_to_buf(name.c_str(), whole.data());
                if ((rc == 0) != (sunk == 0)) std::abort();
                if (rc == 0 && !pieces.empty() &&
                    std::memcmp(whole.data(), pieces.data(), pieces.size()) != 0)
                    std::abort();
            }
            read_stream(name, "rb", seed + uint32_t(m));
            read_stream(name, "rt", seed ^ uint32_t(m));
            // Patterns built from the member's extension list it.
            const char* dot = std::strrchr(t.list[m].name, '.');
            if (dot && std::strlen(dot) == 4) {
                std::string pat = "@" + dir + "\\*" + dot;
                char** files = nullptr;
                char** descs = nullptr;
                db_get_file_list(pat.c_str(), &files, &descs, 40);
                db_free_file_list(&files, &descs);
            }
        }
    }
    db_exit();
    return 0;
}
