// The registry store: REGEDIT4 text in $QV_ROOT/registry.reg (see registry.h).
//
// Index
//   file model ............ RegEntry, RegKeyRec, RegFile
//   parser ................ RegParser (one line at a time), parse_file, parse_value_line
//   writer ................ format_file
//   store ................. RegLock, load, sweep_stale_temps, save
//   keys .................. host_reg_open, host_reg_create, host_reg_close,
//                           host_reg_delete_key
//   values ................ host_reg_set_string, host_reg_query_string,
//                           host_reg_delete_value
//   listing ............... host_reg_enum_key, host_reg_enum_value
//   seeding ............... host_reg_seed
#include "lib/host/registry.h"
#include "lib/host/host.h"
#include "lib/host/internal.h"
#include "lib/host/replace.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// The machine's registry is a few kilobytes; a file beyond this is damaged.
constexpr size_t kMaxFile = 8u << 20;

const char* const kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                  "HKEY_USERS", "HKEY_CURRENT_CONFIG"};
constexpr int kRoots = 5;

std::string g_error;

// ---------------------------------------------------------------------------
// File model

// A line or group of lines inside a key: a value (name known) or a line
// kept as it stands (comment).
struct RegEntry {
    bool is_value = false;
    std::string name; // "" for the default value
    std::vector<std::string> lines;
};

struct RegKeyRec {
    std::string path; // root name and path, as written: HKEY_...\A\B
    std::vector<RegEntry> entries;
};

struct RegFile {
    std::vector<std::string> preamble; // comment lines before the first key
    std::vector<RegKeyRec> keys;
};

int fail(int code, const std::string& msg) {
    g_error = msg;
    return code;
}

// b is a strict descendant of a.
bool is_below(const std::string& a, const std::string& b) {
    return b.size() > a.size() + 1 && b[a.size()] == '\\' &&
           host_ieq_n(a.data(), b.data(), a.size());
}

std::string lower(std::string s) {
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z') ch = (char)(ch + 32);
    return s;
}

bool has_control(const std::string& s) {
    for (unsigned char ch : s)
        if (ch < 0x20 || ch == 0x7f) return true;
    return false;
}

// Key names are limited as on Windows: 255 characters a component, 512
// levels; and the whole path, root included, to 4096 characters.
constexpr size_t kMaxComponent = 255, kMaxKeyPath = 4096, kMaxDepth = 512;

// Splits "A\B\C" into components; false on an empty or too long component
// or a path too long.
bool split_key(const std::string& p, std::vector<std::string>& out) {
    out.clear();
    if (p.size() > kMaxKeyPath) return false;
    size_t i = 0;
    while (i <= p.size()) {
        size_t e = p.find('\\', i);
        if (e == std::string::npos) e = p.size();
        if (e == i || e - i > kMaxComponent || out.size() >= kMaxDepth) return false;
        out.push_back(p.substr(i, e - i));
        i = e + 1;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Parser

std::string where(const char* file, size_t line) {
    return std::string(file) + " line " + std::to_string(line) + ": ";
}

// Reads a quoted text starting at s[i] == '"'; sets i past the closing quote.
bool scan_quoted(const std::string& s, size_t& i, std::string* text) {
    for (i++; i < s.size(); i++) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char n = s[i + 1];
            if (n == '\\' || n == '"') {
                if (text) *text += n;
            } else if (text) {
                *text += '\\';
                *text += n;
            }
            i++;
            continue;
        }
        if (s[i] == '"') {
            i++;
            return true;
        }
        if (text) *text += s[i];
    }
    return false;
}

size_t skip_blank(const std::string& s, size_t i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) i++;
    return i;
}

// A value line: @=... or "name"=... Sets the name, whether the data is a
// string, and whether the line continues on the next (data ending in \).
bool parse_value_line(const std::string& s, std::string& name, bool& is_string, bool& continues,
                      std::string& why) {
    size_t i = 0;
    name.clear();
    if (s[0] == '@') {
        i = 1;
    } else if (!scan_quoted(s, i, &name)) {
        why = "unterminated value name";
        return false;
    }
    i = skip_blank(s, i);
    if (i >= s.size() || s[i] != '=') {
        why = "'=' expected after the value name";
        return false;
    }
    i = skip_blank(s, i + 1);
    is_string = i < s.size() && s[i] == '"';
    continues = false;
    if (is_string) {
        if (!scan_quoted(s, i, nullptr)) {
            why = "unterminated string";
            return false;
        }
        if (skip_blank(s, i) != s.size()) {
            why = "text after the closing quote";
            return false;
        }
        return true;
    }
    size_t e = s.find_last_not_of(" \t");
    if (e == std::string::npos || e < i) {
        why = "value data missing";
        return false;
    }
    continues = s[e] == '\\';
    return true;
}

int root_index(const std::string& name) {
    for (int r = 0; r < kRoots; r++)
        if (host_ieq(name, kRootNames[r])) return r;
    return -1;
}

// Reads a registry text one line at a time, so that a damaged file is
// refused at its first bad line, without reading or keeping what follows.
struct RegParser {
    const char* file;
    RegFile& out;
    size_t line_no = 0;   // lines given so far
    bool started = false; // the REGEDIT4 line has been read
    static constexpr size_t none = (size_t)-1;
    size_t cur = none;      // the key being read
    bool continues = false; // the last value's data goes on in the next line
    // Keys by their lower-case path.
    std::unordered_map<std::string, size_t> index;

    RegParser(const char* f, RegFile& o) : file(f), out(o) { out = RegFile(); }

    int bad(const std::string& why) const {
        return fail(HOST_EBADFILE, where(file, line_no) + why);
    }

    // One line, without its LF (a CR before it is dropped here).
    int line(const char* data, size_t size) {
        line_no++;
        if (memchr(data, 0, size))
            return fail(HOST_EBADFILE,
                        std::string(file) + ": contains a NUL byte (not REGEDIT4 text)");
        std::string l(data, size);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        size_t b = l.find_first_not_of(" \t");
        if (b == std::string::npos) { // blank: ends continued data too
            continues = false;
            return HOST_OK;
        }
        if (!started) {
            if (l.compare(0, 3, "\xEF\xBB\xBF") == 0) l.erase(0, 3);
            while (!l.empty() && (l.back() == ' ' || l.back() == '\t')) l.pop_back();
            if (l != "REGEDIT4") return bad("REGEDIT4 expected (file damaged?)");
            started = true;
            return HOST_OK;
        }
        l = l.substr(b, l.find_last_not_of(" \t") - b + 1);
        // Data ending in a backslash goes on in the next line (hex lists); a
        // blank line ends it.
        if (continues) {
            continues = l.back() == '\\';
            out.keys[cur].entries.back().lines.push_back("  " + l);
            return HOST_OK;
        }
        if (l[0] == ';') {
            RegEntry c;
            c.lines.push_back(l);
            if (cur != none)
                out.keys[cur].entries.push_back(c);
            else
                out.preamble.push_back(l);
            return HOST_OK;
        }
        if (l[0] == '[') {
            if (l.size() < 2 || l.back() != ']') return bad("key header without ']'");
            std::string path = l.substr(1, l.size() - 2);
            std::vector<std::string> parts;
            if (!split_key(path, parts) || root_index(parts[0]) < 0 || has_control(path))
                return bad("bad key name '" + path + "'");
            auto [it, fresh] = index.try_emplace(lower(path), out.keys.size());
            if (fresh) out.keys.push_back(RegKeyRec{path, {}});
            cur = it->second;
            return HOST_OK;
        }
        if (l[0] != '@' && l[0] != '"') return bad("not a key header, value or comment");
        if (cur == none) return bad("value outside any key");
        RegEntry v;
        v.is_value = true;
        bool is_string;
        std::string why;
        if (!parse_value_line(l, v.name, is_string, continues, why)) return bad(why);
        v.lines.push_back(l);
        out.keys[cur].entries.push_back(v);
        return HOST_OK;
    }

    // After the last line: a text without the REGEDIT4 line is refused.
    int finish() {
        if (!started) {
            line_no++;
            return bad("REGEDIT4 expected (file damaged?)");
        }
        return HOST_OK;
    }
};

// Parses a whole text held in memory.
int parse_file(const char* data, size_t size, const char* file, RegFile& out) {
    RegParser ps(file, out);
    if (size > kMaxFile) return fail(HOST_EBADFILE, std::string(file) + ": larger than 8 MB");
    for (size_t i = 0; i < size;) {
        const char* e = (const char*)memchr(data + i, '\n', size - i);
        size_t end = e ? (size_t)(e - data) : size;
        int rc = ps.line(data + i, end - i);
        if (rc != HOST_OK) return rc;
        i = end + 1;
    }
    return ps.finish();
}

// ---------------------------------------------------------------------------
// Writer

std::string format_file(const RegFile& f) {
    std::string s = "REGEDIT4\r\n\r\n";
    for (const std::string& l : f.preamble) s += l + "\r\n";
    if (!f.preamble.empty()) s += "\r\n";
    for (const RegKeyRec& k : f.keys) {
        s += "[" + k.path + "]\r\n";
        for (const RegEntry& e : k.entries) {
            for (const std::string& l : e.lines) s += l + "\r\n";
            // Data left ending in a backslash would take the next line in;
            // a blank line ends it, as it did when it was read.
            const std::string& last = e.lines.back();
            if (e.is_value && e.lines[0].back() != '"' && last.back() == '\\') s += "\r\n";
        }
        s += "\r\n";
    }
    return s;
}

std::string quote(const std::string& t) {
    std::string q = "\"";
    for (char ch : t) {
        if (ch == '\\' || ch == '"') q += '\\';
        q += ch;
    }
    return q + "\"";
}

// ---------------------------------------------------------------------------
// Store

std::string store_path() {
    return g_host.root + "/registry.reg";
}

struct RegLock {
    int fd = -1;
    ~RegLock() {
        if (fd >= 0) close(fd); // closing releases the lock
    }
    int take(int how) {
        std::string p = g_host.root + "/registry.lock";
        fd = open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        // A machine root on a read-only medium can still be read: through the
        // lock file when there is one, and without a lock when there is none
        // and none can be made (then nobody can change the registry either).
        if (fd < 0 && how == LOCK_SH) {
            int create_errno = errno;
            fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT && create_errno != ENOENT) return HOST_OK;
        }
        if (fd < 0) return fail(host_errno_result(errno), p + ": " + strerror(errno));
        int r;
        do r = flock(fd, how);
        while (r != 0 && errno == EINTR);
        if (r != 0) return fail(host_errno_result(errno), p + ": " + strerror(errno));
        return HOST_OK;
    }
};

// Reads and parses registry.reg; a missing file is an empty registry. The
// file is parsed as it is read and refused at its first bad line.
int load(RegFile& f, bool* missing = nullptr) {
    std::string p = store_path();
    if (missing) *missing = false;
    int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            f = RegFile();
            if (missing) *missing = true;
            return HOST_OK;
        }
        return fail(host_errno_result(errno), p + ": " + strerror(errno));
    }
    RegParser ps(p.c_str(), f);
    std::string pending; // a line not yet ended
    char buf[65536];
    size_t total = 0;
    int rc = HOST_OK;
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int e = errno;
            rc = fail(host_errno_result(e), p + ": " + strerror(e));
            break;
        }
        if (n == 0) break;
        total += (size_t)n;
        // Lines are cut from the pending text plus what was read; only the
        // new bytes are searched for line ends.
        size_t start = 0, from = pending.size();
        pending.append(buf, (size_t)n);
        for (const char* e;
             (e = (const char*)memchr(pending.data() + from, '\n', pending.size() - from));) {
            size_t end = (size_t)(e - pending.data());
            if ((rc = ps.line(pending.data() + start, end - start)) != HOST_OK) break;
            start = from = end + 1;
        }
        if (rc != HOST_OK) break;
        pending.erase(0, start);
        if (total > kMaxFile) {
            rc = fail(HOST_EBADFILE, p + ": larger than 8 MB");
            break;
        }
    }
    close(fd);
    if (rc != HOST_OK) return rc;
    if (!pending.empty() && (rc = ps.line(pending.data(), pending.size())) != HOST_OK) return rc;
    return ps.finish();
}

// Takes the registry lock (LOCK_SH to read, LOCK_EX to change) and reads the
// file under it.
int lock_and_load(RegLock& lock, int how, RegFile& f) {
    int rc = lock.take(how);
    return rc != HOST_OK ? rc : load(f);
}

// Removes the temporary files of writers that ended between writing and
// renaming (killed, or the power gone): "registry.reg.", six letters or
// digits, ".tmp" (replace.cpp's names). Called under the exclusive lock,
// which every writer holds while its temporary file exists, so none of them
// is in use.
void sweep_stale_temps() {
    DIR* d = opendir(g_host.root.c_str());
    if (!d) return;
    const std::string prefix = "registry.reg.";
    while (const dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() != prefix.size() + 6 + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, ".tmp") != 0)
            continue;
        bool ours = true;
        for (size_t i = prefix.size(); i < prefix.size() + 6; i++)
            ours = ours &&
                   (std::islower((unsigned char)name[i]) || std::isdigit((unsigned char)name[i]));
        if (ours) unlink((g_host.root + "/" + name).c_str());
    }
    closedir(d);
}

// Writes the registry through a fresh temporary file (replace.h): the old
// file stays whole until the new one is complete on the disk.
int save(const RegFile& f) {
    sweep_stale_temps();
    std::string p = store_path();
    std::string text = format_file(f);
    if (text.size() > kMaxFile) return fail(HOST_EFAIL, p + ": the registry would exceed 8 MB");
    HostReplace r;
    if (host_replace_open_native(p.c_str(), HOST_REPLACE_SYNC, &r) != HOST_OK)
        return fail(host_errno_result(r.error), p + ": " + strerror(r.error));
    if (fwrite(text.data(), 1, text.size(), r.fp) != text.size()) {
        int e = errno ? errno : EIO;
        host_replace_abort(&r);
        return fail(host_errno_result(e), p + ": " + strerror(e));
    }
    if (host_replace_commit(&r) != HOST_OK)
        return fail(host_errno_result(r.error), p + ": " + strerror(r.error));
    return HOST_OK;
}

// ---------------------------------------------------------------------------
// Keys

// Full key path "HKEY_...\A\B" from a root and a caller's path.
int full_path(int root, const char* path, std::string& out) {
    if (root < 0 || root >= kRoots) return fail(HOST_EINVAL, "unknown registry root");
    std::string p = path ? path : "";
    size_t b = p.find_first_not_of('\\');
    if (b == std::string::npos)
        p.clear();
    else
        p = p.substr(b, p.find_last_not_of('\\') - b + 1);
    std::vector<std::string> parts;
    if (!p.empty() && (!split_key(p, parts) || has_control(p)))
        return fail(HOST_EINVAL, "bad registry key name '" + p + "'");
    out = kRootNames[root];
    if (!p.empty()) out += "\\" + p;
    if (out.size() > kMaxKeyPath) return fail(HOST_EINVAL, "registry key name too long");
    return HOST_OK;
}

void insert_key(RegFile& f, const std::string& path);

int find_key(const RegFile& f, const std::string& path) {
    for (size_t i = 0; i < f.keys.size(); i++)
        if (host_ieq(f.keys[i].path, path)) return (int)i;
    return -1;
}

// A key exists when it has a header, or when a key below it has one.
bool key_exists(const RegFile& f, const std::string& path) {
    if (path.find('\\') == std::string::npos || find_key(f, path) >= 0) return true;
    for (const RegKeyRec& k : f.keys)
        if (is_below(path, k.path)) return true;
    return false;
}

// The record of an existing key, giving a key named only through deeper
// headers its own header; -1 when the key does not exist.
int key_record(RegFile& f, const std::string& path) {
    int i = find_key(f, path);
    if (i >= 0 || !key_exists(f, path)) return i;
    insert_key(f, path);
    return find_key(f, path);
}

// Adds a key after its parent's last descendant (or at the end).
void insert_key(RegFile& f, const std::string& path) {
    std::string parent = path.substr(0, path.rfind('\\'));
    size_t at = f.keys.size();
    for (size_t i = 0; i < f.keys.size(); i++)
        if (host_ieq(f.keys[i].path, parent) || is_below(parent, f.keys[i].path)) at = i + 1;
    f.keys.insert(f.keys.begin() + (long)at, RegKeyRec{path, {}});
}

// Creates every missing level of path; *created for the last one.
void create_levels(RegFile& f, const std::string& path, bool& created) {
    created = false;
    size_t pos = path.find('\\');
    while (pos != std::string::npos) {
        size_t next = path.find('\\', pos + 1);
        std::string level = path.substr(0, next);
        created = false;
        if (!key_exists(f, level)) {
            insert_key(f, level);
            created = true;
        }
        pos = next;
    }
}

bool ready() {
    g_error.clear();
    if (host_init() != HOST_OK) {
        g_error = host_init_problem();
        return false;
    }
    return true;
}

// Value entry index of name in key k (the last one), or -1.
int find_value(const RegKeyRec& k, const std::string& name) {
    int found = -1;
    for (size_t i = 0; i < k.entries.size(); i++)
        if (k.entries[i].is_value && host_ieq(k.entries[i].name, name)) found = (int)i;
    return found;
}

} // namespace

struct HostRegKey {
    std::string path; // HKEY_...\A\B
};

int host_reg_open(int root, const char* path, HostRegKey** out) {
    if (out) *out = nullptr;
    if (!ready()) return HOST_EFAIL;
    if (!out) return fail(HOST_EINVAL, "no place for the key handle");
    std::string full;
    int rc = full_path(root, path, full);
    if (rc != HOST_OK) return rc;
    RegLock lock;
    RegFile f;
    if ((rc = lock_and_load(lock, LOCK_SH, f)) != HOST_OK) return rc;
    if (!key_exists(f, full)) return fail(HOST_ENOENT, "no registry key " + full);
    *out = new HostRegKey{full};
    return HOST_OK;
}

int host_reg_create(int root, const char* path, HostRegKey** out, int* created) {
    if (out) *out = nullptr;
    if (created) *created = 0;
    if (!ready()) return HOST_EFAIL;
    std::string full;
    int rc = full_path(root, path, full);
    if (rc != HOST_OK) return rc;
    RegLock lock;
    RegFile f;
    if ((rc = lock_and_load(lock, LOCK_EX, f)) != HOST_OK) return rc;
    bool made = false;
    create_levels(f, full, made);
    if (made && (rc = save(f)) != HOST_OK) return rc;
    if (created) *created = made;
    if (out) *out = new HostRegKey{full};
    return HOST_OK;
}

int host_reg_close(HostRegKey* key) {
    delete key;
    return HOST_OK;
}

int host_reg_delete_key(int root, const char* path) {
    if (!ready()) return HOST_EFAIL;
    std::string full;
    int rc = full_path(root, path, full);
    if (rc != HOST_OK) return rc;
    if (full.find('\\') == std::string::npos) return fail(HOST_EINVAL, "a root cannot be deleted");
    RegLock lock;
    RegFile f;
    if ((rc = lock_and_load(lock, LOCK_EX, f)) != HOST_OK) return rc;
    if (!key_exists(f, full)) return fail(HOST_ENOENT, "no registry key " + full);
    for (const RegKeyRec& k : f.keys)
        if (is_below(full, k.path)) return fail(HOST_ENOTEMPTY, full + " has subkeys");
    // The parent stays when it was named only through this key.
    std::string parent = full.substr(0, full.rfind('\\'));
    if (parent.find('\\') != std::string::npos) key_record(f, parent);
    f.keys.erase(f.keys.begin() + find_key(f, full));
    return save(f);
}

// ---------------------------------------------------------------------------
// Values

int host_reg_set_string(HostRegKey* key, const char* name, const char* value) {
    if (!ready()) return HOST_EFAIL;
    if (!key || !value) return fail(HOST_EINVAL, "no key or no value");
    std::string n = name ? name : "";
    std::string v = value;
    if (has_control(n) || has_control(v))
        return fail(HOST_EINVAL, "control characters cannot be stored in the registry");
    if (key->path.find('\\') == std::string::npos)
        return fail(HOST_EINVAL, "values cannot be set on a root");
    RegLock lock;
    int rc;
    RegFile f;
    if ((rc = lock_and_load(lock, LOCK_EX, f)) != HOST_OK) return rc;
    int k = key_record(f, key->path);
    if (k < 0) return fail(HOST_ENOENT, "no registry key " + key->path);
    RegKeyRec& rec = f.keys[(size_t)k];
    int at = find_value(rec, n);
    if (at >= 0) n = rec.entries[(size_t)at].name; // a value keeps the case it was made with
    RegEntry e;
    e.is_value = true;
    e.name = n;
    e.lines.push_back((n.empty() ? std::string("@") : quote(n)) + "=" + quote(v));
    if (at < 0) {
        rec.entries.push_back(e);
    } else {
        rec.entries[(size_t)at] = e;
        for (int i = at - 1; i >= 0; i--)
            if (rec.entries[(size_t)i].is_value && host_ieq(rec.entries[(size_t)i].name, n))
                rec.entries.erase(rec.entries.begin() + i);
    }
    return save(f);
}

int host_reg_query_string(HostRegKey* key, const char* name, char* out, size_t outsize) {
    if (out && outsize) out[0] = 0;
    if (!ready()) return HOST_EFAIL;
    if (!key || !out) return fail(HOST_EINVAL, "no key or no buffer");
    std::string n = name ? name : "";
    RegLock lock;
    int rc;
    RegFile f;
    if ((rc = lock_and_load(lock, LOCK_SH, f)) != HOST_OK) return rc;
    int k = key_record(f, key->path);
    if (k < 0) return fail(HOST_ENOENT, "no registry key " + key->path);
    int at = find_value(f.keys[(size_t)k], n);
    if (at < 0) return fail(HOST_ENOENT, "no value '" + n + "' in " + key->path);
    const std::string& line = f.keys[(size_t)k].entries[(size_t)at].lines[0];
    size_t i = 0;
    if (line[0] == '"')
        scan_quoted(line, i, nullptr);
    else
        i = 1;
    i = skip_blank(line, skip_blank(line, i) + 1);
    if (i >= line.size() || line[i] != '"')
        return fail(HOST_EINVAL, "value '" + n + "' in " + key->path + " is not a string");
    std::string text;
    scan_quoted(line, i, &text);
    if (text.size() >= outsize)
        return fail(HOST_ERANGE, "value '" + n + "' does not fit the buffer");
    memcpy(out, text.c_str(), text.size() + 1);
    return HOST_OK;
}

int host_reg_delete_value(HostRegKey* key, const char* name) {
    if (!ready()) return HOST_EFAIL;
    if (!key) return fail(HOST_EINVAL, "no key");
    std::string n = name ? name : "";
    RegLock lock;
    int rc;
    RegFile f;
    if ((rc = lock_and_load(lock, LOCK_EX, f)) != HOST_OK) return rc;
    int k = key_record(f, key->path);
    if (k < 0) return fail(HOST_ENOENT, "no registry key " + key->path);
    RegKeyRec& rec = f.keys[(size_t)k];
    if (find_value(rec, n) < 0) return fail(HOST_ENOENT, "no value '" + n + "' in " + key->path);
    for (int i = (int)rec.entries.size() - 1; i >= 0; i--)
        if (rec.entries[(size_t)i].is_value && host_ieq(rec.entries[(size_t)i].name, n))
            rec.entries.erase(rec.entries.begin() + i);
    return save(f);
}

// ---------------------------------------------------------------------------
// Listing

static int give_name(const std::string& n, char* out, size_t size) {
    if (!out || n.size() >= size) return fail(HOST_ERANGE, "name does not fit the buffer");
    memcpy(out, n.c_str(), n.size() + 1);
    return HOST_OK;
}

// Walks names in the order met, counting those that differ without regard to
// case: true when n is the index-th distinct one.
static bool nth_distinct(std::vector<std::string>& seen, const std::string& n, int index) {
    for (const std::string& x : seen)
        if (host_ieq(x, n)) return false;
    if ((int)seen.size() == index) return true;
    seen.push_back(n);
    return false;
}

// What both listings do first: clear the name, check the arguments and read
// the file under a shared lock.
static int start_listing(HostRegKey* key, int index, char* name, size_t size, RegLock& lock,
                         RegFile& f) {
    if (name && size) name[0] = 0;
    if (!ready()) return HOST_EFAIL;
    if (!key || index < 0) return fail(HOST_EINVAL, "no key or a negative index");
    return lock_and_load(lock, LOCK_SH, f);
}

int host_reg_enum_key(HostRegKey* key, int index, char* name, size_t size) {
    RegLock lock;
    RegFile f;
    int rc = start_listing(key, index, name, size, lock, f);
    if (rc != HOST_OK) return rc;
    if (!key_exists(f, key->path)) return fail(HOST_ENOENT, "no registry key " + key->path);
    std::vector<std::string> seen;
    for (const RegKeyRec& k : f.keys) {
        if (!is_below(key->path, k.path)) continue;
        size_t b = key->path.size() + 1;
        std::string child = k.path.substr(b, k.path.find('\\', b) - b);
        if (nth_distinct(seen, child, index)) return give_name(child, name, size);
    }
    return fail(HOST_ENOENT, "no more subkeys");
}

int host_reg_enum_value(HostRegKey* key, int index, char* name, size_t size) {
    RegLock lock;
    RegFile f;
    int rc = start_listing(key, index, name, size, lock, f);
    if (rc != HOST_OK) return rc;
    int k = key_record(f, key->path);
    if (k < 0) return fail(HOST_ENOENT, "no registry key " + key->path);
    std::vector<std::string> seen;
    for (const RegEntry& e : f.keys[(size_t)k].entries) {
        if (!e.is_value) continue;
        if (nth_distinct(seen, e.name, index)) return give_name(e.name, name, size);
    }
    return fail(HOST_ENOENT, "no more values");
}

const char* host_reg_last_error(void) {
    return g_error.c_str();
}

int host_reg_reformat(const char* text, size_t size, char** out, size_t* outsize) {
    if (out) *out = nullptr;
    if (outsize) *outsize = 0;
    g_error.clear();
    RegFile f;
    int rc = parse_file(text ? text : "", text ? size : 0, "registry text", f);
    if (rc != HOST_OK) return rc;
    std::string s = format_file(f);
    if (out) {
        *out = (char*)malloc(s.size() + 1);
        if (!*out) return fail(HOST_EFAIL, "out of memory");
        memcpy(*out, s.c_str(), s.size() + 1);
    }
    if (outsize) *outsize = s.size();
    return HOST_OK;
}

// ---------------------------------------------------------------------------
// Seeding (called by host_init)

int host_reg_seed(void) {
    g_error.clear();
    struct stat st;
    if (stat(store_path().c_str(), &st) == 0) return HOST_OK;
    RegLock lock;
    int rc;
    if ((rc = lock.take(LOCK_EX)) != HOST_OK) return rc;
    RegFile f;
    bool missing = false;
    if ((rc = load(f, &missing)) != HOST_OK || !missing) return rc;
    std::string key = std::string("HKEY_CURRENT_USER\\") + HOST_REG_SHELL_FOLDERS;
    bool made;
    create_levels(f, key, made);
    RegEntry e;
    e.is_value = true;
    e.name = "Programs";
    e.lines.push_back(quote("Programs") + "=" + quote("C:\\WINDOWS\\Start Menu\\Programs"));
    f.keys[(size_t)find_key(f, key)].entries.push_back(e);
    return save(f);
}
