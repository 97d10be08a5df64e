// pack: writing archive databases.
//
// Layout: the directory list (data size 0), one member table per directory
// in list order (data size 16, entries through the db_dir_entry hooks), all
// written with assoc_save, then the member data in directory and name
// order. The size of the directory follows from the names alone, so the
// member data is written first, from that offset on, one member at a time;
// the directory, whose entries are then known, goes in front at the end.
//
// A member is read and coded in pieces (16384-byte blocks, or 64 KiB fed
// to the streaming LZSS coder). Under PACK_AUTO a member whose code turns
// out no smaller than itself is written again, stored, over its code; the
// file is cut to its real length at the end.
#include "tools/qvdat/pack.h"

#include "lib/assoc/assoc.h"
#include "lib/db/db.h"
#include "lib/host/replace.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

namespace {

constexpr size_t kPiece = 64 * 1024;

bool by_key(const std::string& a, const std::string& b) {
    return assoc_compare(a.c_str(), b.c_str()) < 0;
}

// A member's content, read in pieces from memory or from its file.
struct Source {
    const pack_member& m;
    FILE* f = nullptr;
    size_t at = 0;
    int error = 0;

    explicit Source(const pack_member& member) : m(member) {}
    ~Source() {
        if (f) std::fclose(f);
    }
    bool open() {
        if (m.source.empty()) return true;
        f = std::fopen(m.source.c_str(), "rb");
        if (!f) error = errno;
        return f != nullptr;
    }
    // Up to n bytes; 0 at the end or on an error (error set).
    size_t read(uint8_t* buf, size_t n) {
        if (!f) {
            size_t k = std::min(n, m.data.size() - at);
            if (k) std::memcpy(buf, m.data.data() + at, k);
            at += k;
            return k;
        }
        size_t k = std::fread(buf, 1, n, f);
        if (k < n && std::ferror(f)) error = errno ? errno : EIO;
        return k;
    }
    bool restart() {
        at = 0;
        if (f && std::fseek(f, 0, SEEK_SET) != 0) {
            error = errno;
            return false;
        }
        return true;
    }
    // The size expected before reading (the file's size now).
    uint64_t expected_size() const {
        if (m.source.empty()) return m.data.size();
        std::error_code ec;
        uint64_t n = std::filesystem::file_size(m.source, ec);
        return ec ? 0 : n;
    }
};

// Where the coded bytes go: a file from an offset, or a vector.
struct Sink {
    FILE* f = nullptr;
    std::vector<uint8_t>* v = nullptr;
    uint64_t start = 0;   // offset of the member in the file or vector
    uint64_t written = 0; // bytes of the member written
    int error = 0;

    bool write(const void* p, size_t n) {
        if (n == 0) return true;
        if (v) {
            const uint8_t* b = static_cast<const uint8_t*>(p);
            v->insert(v->end(), b, b + n);
        } else if (std::fwrite(p, 1, n, f) != n) {
            error = errno ? errno : EIO;
            return false;
        }
        written += n;
        return true;
    }
    // Starts the member again (to store it after all).
    bool restart() {
        written = 0;
        if (v) {
            v->resize(size_t(start));
            return true;
        }
        if (std::fseek(f, long(start), SEEK_SET) != 0) {
            error = errno;
            return false;
        }
        return true;
    }
};

enum code_result { CODE_OK, CODE_READ_FAILED, CODE_WRITE_FAILED, CODE_TOO_BIG };

constexpr uint64_t kMaxMember = uint64_t(std::numeric_limits<int32_t>::max());

// Copies the source as it is. *size gets the bytes copied.
code_result store(Source& src, Sink& out, uint64_t* size) {
    std::vector<uint8_t> buf(kPiece);
    *size = 0;
    for (size_t n; (n = src.read(buf.data(), buf.size())) > 0;) {
        *size += n;
        if (*size > kMaxMember) return CODE_TOO_BIG;
        if (!out.write(buf.data(), n)) return CODE_WRITE_FAILED;
    }
    return src.error ? CODE_READ_FAILED : CODE_OK;
}

// Blocks of 16384 bytes, each LZSS-coded or stored, whichever is smaller.
code_result code_blocks(Source& src, Sink& out, lzss_level level, uint64_t* size) {
    std::vector<uint8_t> block(DB_BLOCK_SIZE), code;
    *size = 0;
    for (size_t n; (n = src.read(block.data(), block.size())) > 0;) {
        *size += n;
        if (*size > kMaxMember) return CODE_TOO_BIG;
        code.clear();
        lzss_encode(block.data(), n, level, code);
        bool coded = code.size() < n;
        size_t len = coded ? code.size() : n;
        uint8_t h[2] = {uint8_t((coded ? 0 : 0x80) | (len >> 8)), uint8_t(len)};
        if (!out.write(h, 2) || !out.write(coded ? code.data() : block.data(), len))
            return CODE_WRITE_FAILED;
        if (n < block.size()) break;
    }
    return src.error ? CODE_READ_FAILED : CODE_OK;
}

// The whole member as one piece of LZSS code, coded as it is read.
code_result code_whole(Source& src, Sink& out, lzss_level level, uint64_t* size) {
    lzss_coder* c = lzss_coder_new(
        level,
        [](void* ctx, const uint8_t* p, size_t n) {
            return static_cast<Sink*>(ctx)->write(p, n) ? 0 : -1;
        },
        &out);
    if (!c) return CODE_WRITE_FAILED;
    std::vector<uint8_t> buf(kPiece);
    *size = 0;
    code_result r = CODE_OK;
    for (size_t n; r == CODE_OK && (n = src.read(buf.data(), buf.size())) > 0;) {
        *size += n;
        if (*size > kMaxMember)
            r = CODE_TOO_BIG;
        else if (lzss_coder_feed(c, buf.data(), n) != 0)
            r = CODE_WRITE_FAILED;
    }
    if (r == CODE_OK && src.error) r = CODE_READ_FAILED;
    if (r == CODE_OK && lzss_coder_finish(c) != 0) r = CODE_WRITE_FAILED;
    lzss_coder_free(c);
    if (r == CODE_WRITE_FAILED && !out.error) out.error = errno ? errno : ENOSPC;
    return r;
}

// Codes one member into out by the options; *type and *size are set.
code_result code_member(Source& src, Sink& out, const pack_options& opt, int* type,
                        uint64_t* size) {
    pack_method m = opt.method;
    if (m == PACK_AUTO) {
        uint64_t expected = src.expected_size();
        m = expected == 0 ? PACK_STORE : expected > pack_block_threshold ? PACK_BLOCKS : PACK_LZSS;
    }
    code_result r;
    if (m == PACK_LZSS) {
        *type = DB_TYPE_LZSS;
        r = code_whole(src, out, opt.level, size);
    } else if (m == PACK_BLOCKS) {
        *type = DB_TYPE_BLOCKED;
        r = code_blocks(src, out, opt.level, size);
    } else {
        *type = DB_TYPE_STORED;
        return store(src, out, size);
    }
    if (r != CODE_OK || opt.method != PACK_AUTO || out.written < *size) return r;
    // No smaller coded: store it instead.
    if (!src.restart()) return CODE_READ_FAILED;
    if (!out.restart()) return CODE_WRITE_FAILED;
    *type = DB_TYPE_STORED;
    return store(src, out, size);
}

} // namespace

void pack_code_member(const std::vector<uint8_t>& data, const pack_options& opt, int* type,
                      std::vector<uint8_t>& packed) {
    packed.clear();
    pack_member m;
    m.data = data;
    Source src(m);
    Sink out;
    out.v = &packed;
    uint64_t size;
    code_member(src, out, opt, type, &size);
}

int pack_write_archive(const char* out_path, std::vector<std::string> dirs,
                       std::vector<pack_member> members, const pack_options& opt,
                       std::string* error) {
    auto fail = [error](const std::string& msg) {
        if (error) *error = msg;
        return -1;
    };
    auto reason = [](int e) { return std::string(std::strerror(e ? e : EIO)); };
    dirs.push_back(".");
    for (const pack_member& m : members) dirs.push_back(m.dir);
    std::sort(dirs.begin(), dirs.end(), by_key);
    dirs.erase(std::unique(dirs.begin(), dirs.end(),
                           [](const std::string& a, const std::string& b) {
                               return assoc_compare(a.c_str(), b.c_str()) == 0;
                           }),
               dirs.end());
    std::sort(members.begin(), members.end(), [](const pack_member& a, const pack_member& b) {
        int c = assoc_compare(a.dir.c_str(), b.dir.c_str());
        return c ? c < 0 : by_key(a.name, b.name);
    });

    // The directory's size, and so where the member data starts.
    uint64_t dir_size = 16;
    for (const std::string& d : dirs) dir_size += 1 + d.size();
    dir_size += 16 * dirs.size();
    for (const pack_member& m : members) dir_size += 1 + m.name.size() + 16;
    if (dir_size > kMaxMember) return fail(std::string(out_path) + ": too many members");

    HostReplace r;
    if (host_replace_open_native(out_path, HOST_REPLACE_SYNC, &r) != 0)
        return fail("cannot create " + std::string(out_path) + ": " + reason(r.error));
    FILE* f = r.fp;
    auto write_failed = [&](int e) {
        host_replace_abort(&r);
        return fail("cannot write " + std::string(out_path) + ": " + reason(e));
    };
    // Room for the directory, written last.
    std::vector<uint8_t> zeros(size_t(dir_size), 0);
    if (std::fwrite(zeros.data(), 1, zeros.size(), f) != zeros.size()) return write_failed(errno);

    std::vector<db_dir_entry_t> entries(members.size());
    uint64_t offset = dir_size, file_end = dir_size;
    for (size_t i = 0; i < members.size(); i++) {
        const pack_member& m = members[i];
        std::string what = m.source.empty() ? m.dir + "\\" + m.name : m.source;
        Source src(m);
        if (!src.open()) {
            host_replace_abort(&r);
            return fail("cannot read " + what + ": " + reason(src.error));
        }
        if (std::fseek(f, long(offset), SEEK_SET) != 0) return write_failed(errno);
        Sink out;
        out.f = f;
        out.start = offset;
        int type = 0;
        uint64_t size = 0;
        code_result cr = code_member(src, out, opt, &type, &size);
        if (cr == CODE_READ_FAILED) {
            host_replace_abort(&r);
            return fail("cannot read " + what + ": " + reason(src.error));
        }
        if (cr == CODE_WRITE_FAILED) return write_failed(out.error);
        if (cr == CODE_TOO_BIG || offset + out.written > kMaxMember) {
            host_replace_abort(&r);
            return fail("archive would exceed 2 GiB at " + m.dir + "\\" + m.name);
        }
        entries[i] = {type, int32_t(offset), int32_t(size), int32_t(out.written)};
        file_end = std::max(file_end, offset + out.written);
        offset += out.written;
    }
    // A member stored after all may have left code beyond the end.
    if (std::fflush(f) != 0) return write_failed(errno);
    if (file_end > offset) {
        std::error_code ec;
        std::filesystem::resize_file(r.temp, offset, ec);
        if (ec) return write_failed(ec.value());
    }

    if (std::fseek(f, 0, SEEK_SET) != 0) return write_failed(errno);
    bool ok = true;
    assoc_array list;
    assoc_init(&list, int(dirs.size()), 0, nullptr);
    for (const std::string& d : dirs) ok = ok && assoc_insert(&list, d.c_str(), nullptr) == 0;
    ok = ok && assoc_save(f, &list, 0) == 0;
    assoc_free(&list);
    for (const std::string& d : dirs) {
        assoc_array t;
        assoc_init(&t, 0, sizeof(db_dir_entry_t), &db_dir_entry_funcs);
        int count = 0;
        for (size_t i = 0; i < members.size(); i++) {
            if (members[i].dir != d) continue;
            ok = ok && assoc_insert(&t, members[i].name.c_str(), &entries[i]) == 0;
            count++;
        }
        // Save with as many slots as entries: the slot count is only a hint.
        if (ok && t.max != count) assoc_resize(&t, count);
        ok = ok && assoc_save(f, &t, 0) == 0;
        assoc_free(&t);
    }
    if (!ok) return write_failed(errno);
    if (std::ftell(f) != long(dir_size)) {
        host_replace_abort(&r);
        return fail(std::string("cannot write ") + out_path + ": the directory did not fit");
    }
    if (host_replace_commit(&r) != 0)
        return fail("cannot write " + std::string(out_path) + ": " + reason(r.error));
    return 0;
}

std::string pack_check_name(const std::string& n, bool long_names, bool is_dir) {
    if (n.empty()) return "empty name";
    for (unsigned char c : n) {
        if (c < 0x20 || c > 0x7E) return "characters outside printable ASCII";
        if (std::strchr("\\/:*?\"<>|", c)) return std::string("the character '") + char(c) + "'";
    }
    if (n[0] == '.') return "names may not begin with '.'";
    if (is_dir && n[0] < '.') return "folder names may not begin with a character before '.'";
    if (n.size() > 255) return "longer than 255 characters";
    if (!long_names) {
        size_t dot = n.find('.');
        std::string base = n.substr(0, dot),
                    ext = dot == std::string::npos ? "" : n.substr(dot + 1);
        if (n.find(' ') != std::string::npos || base.empty() || base.size() > 8 || ext.size() > 3 ||
            ext.find('.') != std::string::npos || (dot != std::string::npos && ext.empty()))
            return "not an 8.3 DOS name";
    }
    return "";
}
