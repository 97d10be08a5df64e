// qvdat: packs a folder into an archive database and inspects archives.
//
//   qvdat create [options] OUT.DAT DIR   pack DIR (its files and folders)
//   qvdat list ARCHIVE                   members with type, sizes and ratio
//   qvdat extract ARCHIVE [DEST]         write every member below DEST
//   qvdat cat ARCHIVE NAME               one member to standard output
//   qvdat verify ARCHIVE [FOLDER|LIST]   decode every member, check its size;
//                                        and its bytes against FOLDER's files
//                                        or a SHA-256 list (SHA256SUMS)
//   qvdat lst FOLDER [OUT.LST]           the file list of everything in FOLDER
//
// "-" names standard output for the archive create writes, and standard input
// for the archive the other commands read. Archives are written and read with
// seeks, so such an archive passes through a temporary file, removed at the
// end.
//
// Reading goes through lib/db, the same reader the programs use, one piece
// at a time: no member is held whole in memory, whatever size the archive
// claims for it. Every file written (the archive, each extracted file) goes
// to a fresh temporary file renamed over the old one when complete, so a
// full disk or a damaged member never leaves a partial file in its place.
// Exit codes: 0 success, 1 a failure (a bad archive, a member that does not
// decode, a name that cannot be packed, a file that cannot be written), 2 a
// usage error.
#include "lib/db/db.h"
#include "lib/host/replace.h"
#include "tools/qvdat/archive.h"
#include "tools/qvdat/filelist.h"
#include "tools/qvdat/pack.h"
#include "tools/qvdat/sumlist.h"
#include "tools/qvdat/textlines.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* kUsage =
    "usage: qvdat create [-m auto|store|lzss|blocks] [--best] [--long-names] OUT.DAT DIR\n"
    "       qvdat list ARCHIVE\n"
    "       qvdat extract ARCHIVE [DEST]\n"
    "       qvdat cat ARCHIVE NAME\n"
    "       qvdat verify ARCHIVE [FOLDER | SHA256SUMS]\n"
    "       qvdat lst FOLDER [OUT.LST]\n"
    "       qvdat --help | --version\n"
    "\n"
    "create packs every file and folder below DIR. Names are upper-cased and must\n"
    "be DOS names: 8.3 (up to 8 characters, a dot and up to 3 more) unless\n"
    "--long-names is given (such members cannot be listed by pattern), and each\n"
    "path must stay below 254 characters.\n"
    "  -m auto    (default) LZSS in 16384-byte blocks above 64 KiB, LZSS as one\n"
    "             piece below, stored when coding does not make a member smaller\n"
    "  -m store   store every member\n"
    "  -m lzss    LZSS as one piece (the member is decoded whole when opened)\n"
    "  -m blocks  LZSS in 16384-byte blocks (each block stored if that is smaller)\n"
    "  --best     optimal parse: smaller archives, slower packing\n"
    "\n"
    "verify decodes every member; given a FOLDER it also compares each member with\n"
    "the folder's file of that path byte for byte (and names files the archive\n"
    "lacks); given a SHA-256 list as qvcd writes it (SHA256SUMS at a CD's root,\n"
    "members on its \"#= DIGEST  ARCHIVE:MEMBER\" lines) it compares each member's\n"
    "digest with the list's.\n"
    "lst writes an install type's file list of every folder (d=) and file (f=)\n"
    "below FOLDER, headed by the s= line of their bytes; names must be DOS names.\n"
    "\"-\" names standard output (OUT.DAT, OUT.LST, the default for lst) or\n"
    "standard input (ARCHIVE).\n"
    "\n"
    "Exit status: 0 success, 1 failure, 2 usage error.\n";

int usage_error(const std::string& msg) {
    std::fprintf(stderr, "qvdat: %s\n%s", msg.c_str(), kUsage);
    return 2;
}

int failure(const std::string& msg) {
    std::fprintf(stderr, "qvdat: %s\n", msg.c_str());
    return 1;
}

// A fresh name in the temporary folder, for an archive that goes to standard
// output or comes from standard input.
std::string temp_name() {
    std::error_code ec;
    fs::path dir = fs::temp_directory_path(ec);
    std::random_device random;
    char name[40];
    std::snprintf(name, sizeof name, "qvdat-%08x%08x.dat", unsigned(random()), unsigned(random()));
    return ((ec ? fs::path(".") : dir) / name).string();
}

// Copies a whole file to standard output.
int copy_to_stdout(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return failure("cannot read " + path + ": " + std::strerror(errno));
    char buf[65536];
    size_t n;
    bool ok = true;
    while (ok && (n = std::fread(buf, 1, sizeof buf, f)) > 0)
        ok = std::fwrite(buf, 1, n, stdout) == n;
    int read_error = std::ferror(f) ? errno : 0;
    std::fclose(f);
    if (read_error) return failure("cannot read " + path + ": " + std::strerror(read_error));
    if (!ok || std::fflush(stdout) != 0)
        return failure(std::string("cannot write to standard output: ") + std::strerror(errno));
    return 0;
}

int cmd_create(int argc, char** argv) {
    pack_options opt;
    bool long_names = false;
    std::vector<std::string> pos;
    for (int i = 0; i < argc; i++) {
        std::string a = argv[i];
        if (a == "-m" || a == "--method") {
            if (i + 1 >= argc) return usage_error("-m needs a method");
            std::string m = argv[++i];
            if (m == "auto")
                opt.method = PACK_AUTO;
            else if (m == "store")
                opt.method = PACK_STORE;
            else if (m == "lzss")
                opt.method = PACK_LZSS;
            else if (m == "blocks")
                opt.method = PACK_BLOCKS;
            else
                return usage_error("unknown method '" + m + "'");
        } else if (a == "--best") {
            opt.level = LZSS_BEST;
        } else if (a == "--long-names") {
            long_names = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return usage_error("unknown option '" + a + "'");
        } else {
            pos.push_back(a);
        }
    }
    if (pos.size() != 2) return usage_error("create needs OUT.DAT and DIR");
    fs::path out = pos[0], src = pos[1];
    std::error_code ec;
    if (!fs::is_directory(src, ec)) return failure("'" + src.string() + "' is not a folder");
    fs::path out_abs = fs::weakly_canonical(out, ec);

    std::vector<std::string> dirs;
    std::vector<pack_member> members;
    std::map<std::string, std::string> seen; // upper-case path -> host path
    int errors = 0;
    std::vector<fs::path> entries;
    for (auto it = fs::recursive_directory_iterator(src, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        entries.push_back(it->path());
    if (ec) return failure("cannot read '" + src.string() + "': " + ec.message());
    std::sort(entries.begin(), entries.end());
    for (const fs::path& p : entries) {
        fs::path rel = p.lexically_relative(src);
        bool is_dir = fs::is_directory(p, ec);
        if (!is_dir && !fs::is_regular_file(p, ec)) {
            std::fprintf(stderr, "qvdat: %s: not a regular file or folder\n", p.c_str());
            errors++;
            continue;
        }
        fs::path canon = fs::weakly_canonical(p, ec);
        if (!is_dir && canon == out_abs) continue; // the archive itself, packed again
        std::string archive_path;
        std::vector<std::string> comps;
        for (const fs::path& c : rel) comps.push_back(c.string());
        bool bad = false;
        for (size_t k = 0; k < comps.size(); k++) {
            bool comp_is_dir = is_dir || k + 1 < comps.size();
            std::string why = pack_check_name(comps[k], long_names, comp_is_dir);
            if (!why.empty() && !long_names && why == "not an 8.3 DOS name")
                why += " (use --long-names to allow it)";
            if (!why.empty()) {
                std::fprintf(stderr, "qvdat: %s: %s\n", p.c_str(), why.c_str());
                bad = true;
                break;
            }
            archive_path += (k ? "\\" : "") + text_upper(comps[k]);
        }
        if (bad) {
            errors++;
            continue;
        }
        // Programs name members with the ".\" prefix in front: keep below 256.
        if (archive_path.size() + 2 >= size_t(DB_PATH_MAX)) {
            std::fprintf(stderr, "qvdat: %s: path longer than %d characters\n", p.c_str(),
                         DB_PATH_MAX - 3);
            errors++;
            continue;
        }
        auto [at, fresh] = seen.emplace(archive_path, p.string());
        if (!fresh) {
            std::fprintf(stderr, "qvdat: %s and %s have the same archive name %s\n",
                         at->second.c_str(), p.c_str(), archive_path.c_str());
            errors++;
            continue;
        }
        if (is_dir) {
            dirs.push_back(archive_path);
            continue;
        }
        pack_member m;
        size_t cut = archive_path.rfind('\\');
        m.dir = cut == std::string::npos ? "." : archive_path.substr(0, cut);
        m.name = cut == std::string::npos ? archive_path : archive_path.substr(cut + 1);
        if (long_names && m.name.size() > size_t(DB_LIST_NAME_MAX))
            std::fprintf(stderr,
                         "qvdat: warning: %s is longer than 12 characters and cannot be "
                         "listed by pattern\n",
                         archive_path.c_str());
        m.source = p.string(); // read while the archive is written
        members.push_back(std::move(m));
    }
    if (errors)
        return failure(std::to_string(errors) + " name(s) cannot be packed; nothing written");
    std::string err;
    if (out != "-")
        return pack_write_archive(out.c_str(), dirs, std::move(members), opt, &err) ? failure(err)
                                                                                    : 0;
    std::string temp = temp_name();
    int rc = pack_write_archive(temp.c_str(), dirs, std::move(members), opt, &err)
                 ? failure(err)
                 : copy_to_stdout(temp);
    std::remove(temp.c_str());
    return rc;
}

int open_archive(const std::string& path, const std::string& shown, int* handle) {
    std::string err;
    return archive_open(path, shown, handle, &err) ? failure(err) : 0;
}

// Writes standard input to a fresh temporary file (spool->temp), for a
// command that reads an archive from it. The caller removes it with
// host_replace_abort.
int spool_stdin(HostReplace* spool) {
    if (host_replace_open_native(temp_name().c_str(), 0, spool) != 0)
        return failure(std::string("cannot make a temporary file: ") + std::strerror(spool->error));
    char buf[65536];
    size_t n;
    bool ok = true;
    while (ok && (n = std::fread(buf, 1, sizeof buf, stdin)) > 0)
        ok = std::fwrite(buf, 1, n, spool->fp) == n;
    if (std::ferror(stdin))
        return failure(std::string("cannot read standard input: ") + std::strerror(errno));
    if (!ok || std::fflush(spool->fp) != 0)
        return failure(std::string("cannot write ") + spool->temp + ": " + std::strerror(errno));
    return 0;
}

const char* type_name(int32_t flags) {
    switch (flags == 0 ? DB_TYPE_LZSS : flags & DB_TYPE_MASK) {
        case DB_TYPE_LZSS:
            return "lzss";
        case DB_TYPE_STORED:
            return "stored";
        case DB_TYPE_BLOCKED:
            return "blocks";
        default:
            return "unknown";
    }
}

// A member's content in pieces, to a file or counted only.
struct Copy {
    FILE* to = nullptr;  // null: count only
    int64_t count = 0;   // bytes received
    int write_error = 0; // errno of a failed write
};

int copy_piece(void* ctx, const void* p, size_t n) {
    Copy* c = static_cast<Copy*>(ctx);
    if (c->to && std::fwrite(p, 1, n, c->to) != n) {
        c->write_error = errno ? errno : EIO;
        return -1;
    }
    c->count += int64_t(n);
    return 0;
}

// Reads a member whole into c: 0 when it decodes to exactly its size, -1
// when it is damaged (or the copy's writing failed).
int read_member(const ArchiveMember& it, Copy& c) {
    return archive_read_member(it, copy_piece, &c);
}

int cmd_list(int h) {
    std::printf("%-7s %10s %10s %6s  %s\n", "type", "size", "packed", "ratio", "name");
    long long size = 0, packed = 0;
    std::vector<ArchiveMember> items = archive_members(h);
    for (const ArchiveMember& it : items) {
        std::string ratio =
            it.entry.size > 0
                ? std::to_string(int64_t(it.entry.packed_size) * 100 / it.entry.size) + "%"
                : "-";
        std::printf("%-7s %10d %10d %6s  %s\n", type_name(it.entry.flags), it.entry.size,
                    it.entry.packed_size, ratio.c_str(), it.path().c_str());
        size += it.entry.size, packed += it.entry.packed_size;
    }
    std::string ratio = size > 0 ? std::to_string(packed * 100 / size) + "%" : "-";
    std::printf("%-7s %10lld %10lld %6s  %zu member(s)\n", "total", size, packed, ratio.c_str(),
                items.size());
    return 0;
}

// Compares a member's bytes with an open file, piece by piece.
struct Compare {
    FILE* f;
    int64_t at = 0;       // bytes compared
    int64_t differs = -1; // first differing byte, or -1
};

int compare_piece(void* ctx, const void* p, size_t n) {
    Compare* c = static_cast<Compare*>(ctx);
    if (c->differs >= 0) return 0;
    const uint8_t* m = static_cast<const uint8_t*>(p);
    uint8_t buf[65536];
    while (n > 0) {
        size_t want = std::min(n, sizeof buf);
        size_t got = std::fread(buf, 1, want, c->f);
        for (size_t i = 0; i < got; i++)
            if (buf[i] != m[i]) {
                c->differs = c->at + int64_t(i);
                return 0;
            }
        c->at += int64_t(got), m += got, n -= got;
        if (got < want) {
            c->differs = c->at; // the file ends early
            return 0;
        }
    }
    return 0;
}

std::string fold(std::string s) {
    return text_upper(std::move(s));
}

// Members against the files of a folder, byte for byte (names match without
// regard to case, as DOS names do). Files of the folder that the archive
// lacks are reported too.
int verify_folder(const std::vector<ArchiveMember>& items, const fs::path& folder, int* bad) {
    std::map<std::string, fs::path> files; // DIR\NAME upper case -> host path
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string key;
        for (const fs::path& c : it->path().lexically_relative(folder))
            key += (key.empty() ? "" : "\\") + c.string();
        files.emplace(fold(key), it->path());
    }
    if (ec) return failure("cannot read '" + folder.string() + "': " + ec.message());
    for (const ArchiveMember& it : items) {
        auto f = files.find(fold(it.path()));
        if (f == files.end()) {
            std::fprintf(stderr, "qvdat: %s: not in %s\n", it.path().c_str(), folder.c_str());
            (*bad)++;
            continue;
        }
        fs::path host = f->second;
        files.erase(f);
        Compare c{std::fopen(host.c_str(), "rb")};
        if (!c.f) {
            std::fprintf(stderr, "qvdat: cannot read %s: %s\n", host.c_str(), std::strerror(errno));
            (*bad)++;
            continue;
        }
        int rc = archive_read_member(it, compare_piece, &c);
        if (rc == 0 && c.differs < 0 && std::fgetc(c.f) != EOF) c.differs = c.at;
        std::fclose(c.f);
        if (rc != 0) {
            std::fprintf(stderr, "qvdat: %s: does not decode to its size of %d bytes\n",
                         it.path().c_str(), it.entry.size);
            (*bad)++;
        } else if (c.differs >= 0) {
            std::fprintf(stderr, "qvdat: %s: differs from %s from byte %lld on\n",
                         it.path().c_str(), host.c_str(), (long long)c.differs);
            (*bad)++;
        }
    }
    for (const auto& [key, host] : files) {
        std::fprintf(stderr, "qvdat: %s: not in the archive\n", host.c_str());
        (*bad)++;
    }
    return 0;
}

// Members against the member lines of a SHA-256 list. The archive is found
// in the list by its path relative to the list's folder, else by its name
// alone when one archive of the list has it.
int verify_list(const std::vector<ArchiveMember>& items, const std::string& archive,
                const fs::path& list_path, int* bad) {
    FILE* f = std::fopen(list_path.c_str(), "rb");
    if (!f) return failure("cannot read " + list_path.string() + ": " + std::strerror(errno));
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    bool read_error = std::ferror(f);
    std::fclose(f);
    if (read_error) return failure("cannot read " + list_path.string());
    std::vector<SumLine> entries;
    std::string err;
    if (sumlist_parse(text, &entries, &err)) return failure(list_path.string() + ":" + err);
    std::error_code ec;
    fs::path list_dir = fs::absolute(list_path, ec).parent_path();
    std::string rel = fs::absolute(archive, ec).lexically_relative(list_dir).generic_string();
    std::string base = fs::path(archive).filename().string();
    std::map<std::string, std::vector<const SumLine*>> by_archive;
    for (const SumLine& e : entries)
        if (!e.member.empty()) by_archive[e.path].push_back(&e);
    const std::vector<const SumLine*>* lines = nullptr;
    for (const auto& [path, l] : by_archive)
        if (fold(path) == fold(rel)) lines = &l;
    if (!lines) {
        int matches = 0;
        for (const auto& [path, l] : by_archive)
            if (fold(fs::path(path).filename().string()) == fold(base)) lines = &l, matches++;
        if (matches != 1) lines = nullptr;
    }
    if (!lines) return failure(list_path.string() + " lists no member of " + archive);
    std::map<std::string, const SumLine*> want;
    for (const SumLine* e : *lines) want[fold(e->member)] = e;
    for (const ArchiveMember& it : items) {
        auto w = want.find(fold(it.path()));
        if (w == want.end()) {
            std::fprintf(stderr, "qvdat: %s: not in %s\n", it.path().c_str(), list_path.c_str());
            (*bad)++;
            continue;
        }
        const SumLine* line = w->second;
        want.erase(w);
        std::string hex;
        if (archive_member_sha256(it, &hex)) {
            std::fprintf(stderr, "qvdat: %s: does not decode to its size of %d bytes\n",
                         it.path().c_str(), it.entry.size);
            (*bad)++;
        } else if (hex != line->hex) {
            std::fprintf(stderr, "qvdat: %s: SHA-256 differs from %s:%d\n", it.path().c_str(),
                         list_path.c_str(), line->line);
            (*bad)++;
        }
    }
    for (const auto& [key, line] : want) {
        std::fprintf(stderr, "qvdat: %s:%d: %s is not in the archive\n", list_path.c_str(),
                     line->line, line->member.c_str());
        (*bad)++;
    }
    return 0;
}

// Every member decodes to its size; with against, its bytes are also those
// of a folder's file or of a SHA-256 list's digest.
int cmd_verify(int h, const std::string& archive, const char* against) {
    int bad = 0;
    std::vector<ArchiveMember> items = archive_members(h);
    if (!against) {
        for (const ArchiveMember& it : items) {
            Copy count;
            if (read_member(it, count)) {
                std::fprintf(stderr,
                             "qvdat: %s: does not decode to its size of %d bytes (%s, %d packed)\n",
                             it.path().c_str(), it.entry.size, type_name(it.entry.flags),
                             it.entry.packed_size);
                bad++;
            }
        }
    } else {
        std::error_code ec;
        int rc = fs::is_directory(against, ec) ? verify_folder(items, against, &bad)
                                               : verify_list(items, archive, against, &bad);
        if (rc) return rc;
    }
    if (bad)
        return failure(std::to_string(bad) + " problem(s) in " + std::to_string(items.size()) +
                       " member(s)");
    std::printf("%zu member(s) ok\n", items.size());
    return 0;
}

// qvdat lst FOLDER [OUT.LST]: the file list of everything in FOLDER.
int cmd_lst(int argc, char** argv) {
    if (argc < 1 || argc > 2) return usage_error("lst needs FOLDER and at most OUT.LST");
    fs::path folder = argv[0];
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return failure("'" + folder.string() + "' is not a folder");
    std::vector<std::string> problems;
    std::vector<TreeEntry> tree = filelist_scan(folder, &problems);
    for (const std::string& p : problems) std::fprintf(stderr, "qvdat: %s\n", p.c_str());
    if (!problems.empty())
        return failure(std::to_string(problems.size()) +
                       " name(s) cannot be listed; nothing written");
    uint64_t total = 0;
    std::string list = filelist_write(tree, &total);
    std::string out = argc > 1 ? argv[1] : "-";
    if (out == "-") {
        if (std::fwrite(list.data(), 1, list.size(), stdout) != list.size() || std::fflush(stdout))
            return failure(std::string("cannot write to standard output: ") + std::strerror(errno));
        return 0;
    }
    HostReplace r;
    if (host_replace_open_native(out.c_str(), 0, &r) != 0)
        return failure("cannot write " + out + ": " + std::strerror(r.error));
    if (std::fwrite(list.data(), 1, list.size(), r.fp) != list.size()) {
        int e = errno;
        host_replace_abort(&r);
        return failure("cannot write " + out + ": " + std::strerror(e));
    }
    if (host_replace_commit(&r) != 0)
        return failure("cannot write " + out + ": " + std::strerror(r.error));
    return 0;
}

// A directory of the archive as a relative host path, or false when a
// component could leave the destination.
bool safe_relative(const std::string& dir, fs::path& out) {
    out.clear();
    if (dir == ".") return true;
    size_t start = 0;
    while (start <= dir.size()) {
        size_t cut = dir.find('\\', start);
        std::string c =
            dir.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
        if (c.empty() || c == "." || c == ".." || c.find('/') != std::string::npos ||
            (c.size() >= 2 && c[1] == ':'))
            return false;
        out /= c;
        if (cut == std::string::npos) break;
        start = cut + 1;
    }
    return true;
}

bool unsafe_name(const std::string& n) {
    return n.empty() || n == "." || n == ".." || n.find('/') != std::string::npos;
}

int cmd_extract(int h, const fs::path& dest) {
    int bad = 0;
    // Every folder of the archive first, the empty ones too.
    db_database* db = db_get_database(h);
    for (int d = 1; d < db->dir_list.size; d++) {
        fs::path rel;
        std::string dir = db->dir_list.list[d].name;
        if (!safe_relative(dir, rel)) {
            std::fprintf(stderr, "qvdat: %s: unsafe folder name, skipped\n", dir.c_str());
            bad++;
            continue;
        }
        std::error_code ec;
        fs::create_directories(dest / rel, ec);
        if (ec) {
            std::fprintf(stderr, "qvdat: cannot make the folder %s: %s\n", (dest / rel).c_str(),
                         ec.message().c_str());
            bad++;
        }
    }
    for (const ArchiveMember& it : archive_members(h)) {
        fs::path rel;
        if (!safe_relative(it.dir, rel) || unsafe_name(it.name)) {
            std::fprintf(stderr, "qvdat: %s: unsafe name, skipped\n", it.path().c_str());
            bad++;
            continue;
        }
        std::error_code ec;
        fs::create_directories(dest / rel, ec);
        fs::path target = dest / rel / it.name;
        HostReplace out;
        if (host_replace_open_native(target.c_str(), 0, &out) != 0) {
            std::fprintf(stderr, "qvdat: cannot write %s: %s\n", target.c_str(),
                         std::strerror(out.error));
            bad++;
            continue;
        }
        Copy c;
        c.to = out.fp;
        if (read_member(it, c)) {
            host_replace_abort(&out);
            if (c.write_error)
                std::fprintf(stderr, "qvdat: cannot write %s: %s\n", target.c_str(),
                             std::strerror(c.write_error));
            else
                std::fprintf(stderr, "qvdat: %s: damaged, skipped\n", it.path().c_str());
            bad++;
            continue;
        }
        if (host_replace_commit(&out) != 0) {
            std::fprintf(stderr, "qvdat: cannot write %s: %s\n", target.c_str(),
                         std::strerror(out.error));
            bad++;
        }
    }
    return bad ? failure(std::to_string(bad) + " member(s) not extracted") : 0;
}

int cmd_cat(int h, const std::string& name) {
    std::string n = name;
    std::replace(n.begin(), n.end(), '/', '\\');
    n = text_upper(n);
    if (n.rfind(".\\", 0) == 0) n.erase(0, 2);
    for (const ArchiveMember& it : archive_members(h)) {
        if (it.path() != n) continue;
        Copy c;
        c.to = stdout;
        if (read_member(it, c) == 0 && std::fflush(stdout) == 0) return 0;
        if (c.write_error || std::ferror(stdout))
            return failure(std::string("cannot write to standard output: ") +
                           std::strerror(c.write_error ? c.write_error : errno));
        return failure("'" + name + "' is damaged");
    }
    return failure("no member '" + name + "'");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage_error("no command");
    std::string cmd = argv[1];
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (cmd == "--version") {
        std::printf("qvdat (Quorvale CD kit) %s\n", QV_VERSION);
        return 0;
    }
    if (cmd == "create") return cmd_create(argc - 2, argv + 2);
    if (cmd == "lst") return cmd_lst(argc - 2, argv + 2);
    if (cmd != "list" && cmd != "extract" && cmd != "cat" && cmd != "verify")
        return usage_error("unknown command '" + cmd + "'");
    int want = cmd == "cat" ? 4 : 3;
    if (argc < want || argc > (cmd == "extract" || cmd == "verify" ? 4 : want))
        return usage_error(cmd + ": wrong number of arguments");
    HostReplace spool{};
    std::string path = argv[2], shown = path;
    if (path == "-") {
        if (spool_stdin(&spool)) {
            host_replace_abort(&spool);
            return 1;
        }
        path = spool.temp, shown = "standard input";
    }
    int h;
    if (open_archive(path, shown, &h)) {
        host_replace_abort(&spool);
        return 1;
    }
    int rc;
    if (cmd == "list")
        rc = cmd_list(h);
    else if (cmd == "verify")
        rc = cmd_verify(h, shown, argc > 3 ? argv[3] : nullptr);
    else if (cmd == "extract")
        rc = cmd_extract(h, argc > 3 ? fs::path(argv[3]) : fs::path("."));
    else
        rc = cmd_cat(h, argv[3]);
    db_exit();
    host_replace_abort(&spool);
    return rc;
}
