// pack: writing archive databases.
//
// Layout: the directory list (data size 0), one member table per directory
// in list order (data size 16, entries through the db_dir_entry hooks), all
// written with assoc_save, then the member data in directory and name
// order. Offsets are known before anything is written, because the size of
// the directory follows from the names alone.
#include "tools/qvdat/pack.h"

#include "lib/assoc/assoc.h"
#include "lib/db/db.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

std::vector<uint8_t> code_blocks(const std::vector<uint8_t>& data, lzss_level level) {
    std::vector<uint8_t> out, code;
    for (size_t at = 0; at < data.size(); at += DB_BLOCK_SIZE) {
        size_t n = std::min<size_t>(DB_BLOCK_SIZE, data.size() - at);
        code.clear();
        lzss_encode(data.data() + at, n, level, code);
        if (code.size() < n) {
            out.push_back(uint8_t(code.size() >> 8));
            out.push_back(uint8_t(code.size()));
            out.insert(out.end(), code.begin(), code.end());
        } else {
            out.push_back(uint8_t(0x80 | (n >> 8)));
            out.push_back(uint8_t(n));
            out.insert(out.end(), data.begin() + long(at), data.begin() + long(at + n));
        }
    }
    return out;
}

bool by_key(const std::string& a, const std::string& b) {
    return assoc_compare(a.c_str(), b.c_str()) < 0;
}

} // namespace

void pack_code_member(const std::vector<uint8_t>& data, const pack_options& opt, int* type,
                      std::vector<uint8_t>& packed) {
    packed.clear();
    pack_method m = opt.method;
    if (m == PACK_AUTO) {
        if (data.empty())
            m = PACK_STORE;
        else
            m = data.size() > pack_block_threshold ? PACK_BLOCKS : PACK_LZSS;
    }
    if (m == PACK_LZSS) {
        lzss_encode(data.data(), data.size(), opt.level, packed);
        *type = DB_TYPE_LZSS;
    } else if (m == PACK_BLOCKS) {
        packed = code_blocks(data, opt.level);
        *type = DB_TYPE_BLOCKED;
    }
    if (m == PACK_STORE || (opt.method == PACK_AUTO && packed.size() >= data.size())) {
        packed = data;
        *type = DB_TYPE_STORED;
    }
}

int pack_write_archive(const char* out_path, std::vector<std::string> dirs,
                       std::vector<pack_member> members, const pack_options& opt,
                       std::string* error) {
    auto fail = [error](const std::string& msg) {
        if (error) *error = msg;
        return -1;
    };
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

    // Directory size, then every member's offset.
    uint64_t offset = 16;
    for (const std::string& d : dirs) offset += 1 + d.size();
    offset += 16 * dirs.size();
    for (const pack_member& m : members) offset += 1 + m.name.size() + 16;

    std::vector<std::vector<uint8_t>> packed(members.size());
    std::vector<db_dir_entry_t> entries(members.size());
    for (size_t i = 0; i < members.size(); i++) {
        int type = 0;
        pack_code_member(members[i].data, opt, &type, packed[i]);
        if (members[i].data.size() > size_t(INT32_MAX) || offset + packed[i].size() > INT32_MAX)
            return fail("archive would exceed 2 GiB at " + members[i].dir + "\\" + members[i].name);
        entries[i] = {type, int32_t(offset), int32_t(members[i].data.size()),
                      int32_t(packed[i].size())};
        offset += packed[i].size();
    }

    std::string tmp = std::string(out_path) + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return fail("cannot create " + tmp + ": " + std::strerror(errno));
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
    if (ok && members.size() && std::ftell(f) != entries[0].offset) ok = false;
    for (size_t i = 0; ok && i < members.size(); i++)
        ok = packed[i].empty() ||
             std::fwrite(packed[i].data(), 1, packed[i].size(), f) == packed[i].size();
    if (std::fclose(f) != 0) ok = false;
    if (!ok) {
        std::remove(tmp.c_str());
        return fail(std::string("cannot write ") + out_path);
    }
    if (std::rename(tmp.c_str(), out_path) != 0) {
        std::remove(tmp.c_str());
        return fail(std::string("cannot replace ") + out_path + ": " + std::strerror(errno));
    }
    return 0;
}
