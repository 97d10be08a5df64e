// Test helpers: archives written byte by byte, so tests control (and can
// damage) every field, plus a scratch folder that becomes the current
// directory and the machine root.
#pragma once

#include "lib/assoc/assoc.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace testdb {

inline void put32(std::string& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(char(v >> s));
}
inline void set32(std::string& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) out[at + i] = char(v >> (24 - 8 * i));
}

// LZSS code of nothing but literals (flag 0xFF groups): valid for any data.
inline std::string lzss_literals(const std::string& data) {
    std::string code;
    for (size_t i = 0; i < data.size(); i += 8) {
        size_t n = std::min<size_t>(8, data.size() - i);
        code.push_back(char((1u << n) - 1));
        code.append(data, i, n);
    }
    return code;
}

struct Member {
    std::string dir;  // "." for the top level
    std::string name; // upper case
    int type;         // 0x10, 0x20, 0x40 (or anything, stored raw)
    std::string data; // decoded content
    std::string code; // packed bytes; empty: made from data by type
};

struct Built {
    std::string bytes;
    std::map<std::string, size_t> entry_at; // "DIR\NAME" -> offset of its 16-byte entry
    std::map<std::string, size_t> data_at;  // "DIR\NAME" -> offset of its data
};

// Blocks of 16384 bytes, alternately LZSS literals and stored.
inline std::string blocked(const std::string& data) {
    std::string out;
    for (size_t i = 0, k = 0; i < data.size(); i += 16384, k++) {
        std::string part = data.substr(i, 16384);
        if (k % 2 == 0) {
            std::string code = lzss_literals(part);
            out.push_back(char(code.size() >> 8));
            out.push_back(char(code.size()));
            out += code;
        } else {
            out.push_back(char(0x80 | (part.size() >> 8)));
            out.push_back(char(part.size()));
            out += part;
        }
    }
    return out;
}

inline Built build(std::vector<Member> members, std::vector<std::string> extra_dirs = {}) {
    auto less = [](const std::string& a, const std::string& b) {
        return assoc_compare(a.c_str(), b.c_str()) < 0;
    };
    std::vector<std::string> dirs = {"."};
    for (auto& m : members) dirs.push_back(m.dir);
    for (auto& d : extra_dirs) dirs.push_back(d);
    std::sort(dirs.begin(), dirs.end(), less);
    dirs.erase(std::unique(dirs.begin(), dirs.end()), dirs.end());
    std::sort(members.begin(), members.end(),
              [&](const Member& a, const Member& b) { return less(a.name, b.name); });
    for (auto& m : members) {
        if (!m.code.empty()) continue;
        if (m.type == 0x10 || m.type == 0)
            m.code = lzss_literals(m.data);
        else if (m.type == 0x40)
            m.code = blocked(m.data);
        else
            m.code = m.data;
    }
    size_t dir_bytes = 16;
    for (auto& d : dirs) dir_bytes += 1 + d.size();
    for (auto& d : dirs) {
        dir_bytes += 16;
        for (auto& m : members)
            if (m.dir == d) dir_bytes += 1 + m.name.size() + 16;
    }
    Built b;
    std::string& out = b.bytes;
    put32(out, uint32_t(dirs.size())), put32(out, uint32_t(dirs.size())), put32(out, 0),
        put32(out, 0);
    for (auto& d : dirs) out.push_back(char(d.size())), out += d;
    size_t data_off = dir_bytes;
    std::string data;
    for (auto& d : dirs) {
        int n = 0;
        for (auto& m : members) n += m.dir == d;
        put32(out, uint32_t(n)), put32(out, uint32_t(n)), put32(out, 16), put32(out, 0);
        for (auto& m : members) {
            if (m.dir != d) continue;
            out.push_back(char(m.name.size()));
            out += m.name;
            std::string key = d + "\\" + m.name;
            b.entry_at[key] = out.size();
            b.data_at[key] = data_off + data.size();
            put32(out, uint32_t(m.type)), put32(out, uint32_t(data_off + data.size()));
            put32(out, uint32_t(m.data.size())), put32(out, uint32_t(m.code.size()));
            data += m.code;
        }
    }
    out += data;
    return b;
}

inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path().empty() ? "." : p.parent_path());
    std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string& machine_root() {
    static std::string r;
    return r;
}

// A fresh folder that is the current directory (and holds the machine root)
// for the life of the object.
struct Scratch {
    std::filesystem::path old, dir;
    Scratch() {
        old = std::filesystem::current_path();
        char tmpl[] = "/tmp/qvdbXXXXXX";
        dir = mkdtemp(tmpl);
        // One machine root per process (lib/host reads it once), beside the
        // scratch folders, removed when the process ends.
        static const std::string root = [] {
            char t[] = "/tmp/qvdbrootXXXXXX";
            std::string r = mkdtemp(t);
            machine_root() = r; // constructed before the handler is registered
            std::atexit([] {
                std::error_code ec;
                std::filesystem::remove_all(machine_root(), ec);
            });
            return r;
        }();
        setenv("QV_ROOT", root.c_str(), 1);
        std::filesystem::current_path(dir);
    }
    ~Scratch() {
        std::filesystem::current_path(old);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

} // namespace testdb
