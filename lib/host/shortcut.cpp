// Shell link (.lnk) writer and reader. The layout is described in shortcut.h.
//
// Index
//   constants ............. kClsid, link flags
//   writer ................ relative_path, host_lnk_build, host_lnk_write
//   reader ................ Reader, utf16_to_utf8, host_lnk_parse, host_lnk_read
#include "lib/host/shortcut.h"
#include "lib/host/host.h"
#include "lib/host/internal.h"
#include "lib/host/text.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Turns a HostShortcut into the bytes of a Windows shell link and back. The writer settles the
// link flags first, then appends header, LinkInfo, strings and terminal block to one byte vector,
// and copies that out only when it is complete. The parser walks the same sections with a single
// position, which each section present moves forward, and tests bounds through Reader before it
// reads. Both sides depend on the same flag bits, field offsets and string order, so a change to
// one needs its match in the other. host_lnk_write and host_lnk_read wrap these two steps in file
// access.
constexpr uint32_t kHeaderSize = 0x4C;
constexpr unsigned char kClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                      0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// The strings in the file carry no tags, so these bits alone tell a reader which of them follow.
enum : uint32_t {
    HasLinkTargetIDList = 0x1,
    HasLinkInfo = 0x2,
    HasName = 0x4,
    HasRelativePath = 0x8,
    HasWorkingDir = 0x10,
    HasArguments = 0x20,
    HasIconLocation = 0x40,
    IsUnicode = 0x80,
};
// Belongs to the flag field inside LinkInfo, not to the header's link flags, where the same value
// 0x1 means an ID list.
constexpr uint32_t kVolumeIDAndLocalBasePath = 0x1;
constexpr uint32_t kDriveFixed = 3;
constexpr uint32_t kAttrDirectory = 0x10, kAttrNormal = 0x80;

// ---------------------------------------------------------------------------
// Writer

void put16(std::vector<unsigned char>& b, uint32_t v) {
    b.push_back((unsigned char)v);
    b.push_back((unsigned char)(v >> 8));
}
void put32(std::vector<unsigned char>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// True when the field holds a terminator within its size; the strlen and string conversions
// further on rely on it.
bool text_ok(const char* t) {
    return memchr(t, 0, HOST_LNK_TEXT) != nullptr;
}

// Components of an absolute DOS path "X:\A\B" (drive first), or false.
bool dos_parts(const char* p, std::vector<std::string>& out) {
    out.clear();
    // The tests run left to right, so a text shorter than three characters stops at its NUL and is
    // not read past it.
    if (!p || !((p[0] | 32) >= 'a' && (p[0] | 32) <= 'z') || p[1] != ':' || !host_is_sep(p[2]))
        return false;
    // The drive letter is stored in upper case because relative_path compares it with a plain !=.
    out.push_back(std::string(1, (char)(p[0] & ~32)));
    for (const char* s = p + 2; *s;) {
        while (host_is_sep(*s)) s++;
        const char* b = s;
        while (*s && !host_is_sep(*s)) s++;
        if (s > b) out.push_back(std::string(b, (size_t)(s - b)));
    }
    return true;
}

// target relative to the folder holding lnk ("..\..\GAMES\X.EXE"), or "".
std::string relative_path(const char* target, const char* lnk) {
    std::vector<std::string> t, l;
    // For target C:\GAMES\X.EXE and link C:\MENU\SUB\X.LNK the lists are C, GAMES, X.EXE and C,
    // MENU, SUB once the link's name is dropped. Only the drive is common, so two "..\" lead up
    // and GAMES\X.EXE leads down. Different drives have no relative path.
    if (!dos_parts(target, t) || !dos_parts(lnk, l) || t[0] != l[0]) return "";
    l.pop_back(); // the .lnk file itself
    size_t common = 1;
    while (common < t.size() && common < l.size() && host_ieq(t[common].c_str(), l[common].c_str()))
        common++;
    std::string r;
    for (size_t i = common; i < l.size(); i++) r += "..\\";
    // The target lies in the link's folder or below it, so C:\A\X.EXE seen from C:\A\L.LNK becomes
    // .\X.EXE.
    if (r.empty()) r = ".\\";
    for (size_t i = common; i < t.size(); i++) r += t[i] + (i + 1 < t.size() ? "\\" : "");
    return r;
}

// Writes a 16-bit count and then the characters, without a terminator. The count is in bytes for
// 8-bit text and in UTF-16 units otherwise, so a character above U+FFFF counts as two. Callers
// pass texts shorter than HOST_LNK_TEXT, which keeps the count within 16 bits.
void put_string(std::vector<unsigned char>& b, const std::string& s, bool unicode) {
    if (!unicode) {
        put16(b, (uint32_t)s.size());
        b.insert(b.end(), s.begin(), s.end());
        return;
    }
    std::u16string w = host_text_utf16(s.c_str());
    put16(b, (uint32_t)w.size());
    for (char16_t c : w) put16(b, c);
}

// Unicode strings when the texts are UTF-8 with a character beyond ASCII;
// otherwise 8-bit strings holding the bytes given (see shortcut.h).
bool wants_unicode(const HostShortcut& s, const std::string& rel) {
    bool wide = false;
    for (const char* t : {s.target, s.workdir, s.description, s.arguments, s.icon, rel.c_str()}) {
        const size_t n = strlen(t);
        if (!host_text_is_utf8(t, n)) return false;
        for (size_t i = 0; i < n; i++) wide = wide || (unsigned char)t[i] >= 0x80;
    }
    return wide;
}

// ---------------------------------------------------------------------------
// Reader

struct Reader {
    const unsigned char* d;
    size_t n;
    // Compares len with the bytes left instead of adding it to at, so a huge length cannot wrap
    // round and pass. The at <= n test must come first to keep n - at from wrapping.
    bool has(size_t at, size_t len) const { return at <= n && len <= n - at; }
    // Neither u16 nor u32 checks bounds; the caller must have called has for the range.
    uint32_t u16(size_t at) const { return (uint32_t)d[at] | (uint32_t)d[at + 1] << 8; }
    uint32_t u32(size_t at) const { return u16(at) | u16(at + 2) << 16; }
};

// Appends one code point in one to four bytes. U+00C4 takes two: 0xC0 | 3 gives C3 and 0x80 | 4
// gives 84.
void put_utf8(std::string& o, uint32_t c) {
    if (c < 0x80) {
        o += (char)c;
    } else if (c < 0x800) {
        o += (char)(0xC0 | c >> 6);
        o += (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        o += (char)(0xE0 | c >> 12);
        o += (char)(0x80 | ((c >> 6) & 0x3F));
        o += (char)(0x80 | (c & 0x3F));
    } else {
        o += (char)(0xF0 | c >> 18);
        o += (char)(0x80 | ((c >> 12) & 0x3F));
        o += (char)(0x80 | ((c >> 6) & 0x3F));
        o += (char)(0x80 | (c & 0x3F));
    }
}

// count UTF-16LE code units at p (stops early at a NUL).
std::string utf16_to_utf8(const unsigned char* p, size_t count) {
    std::string o;
    for (size_t i = 0; i < count; i++) {
        uint32_t c = (uint32_t)p[2 * i] | (uint32_t)p[2 * i + 1] << 8;
        if (c == 0) break;
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count) {
            uint32_t lo = (uint32_t)p[2 * i + 2] | (uint32_t)p[2 * i + 3] << 8;
            if (lo >= 0xDC00 && lo < 0xE000) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra i++ then
                // skips the low half, which is already used.
                put_utf8(o, 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00));
                i++;
                continue;
            }
        }
        // A surrogate without its partner has no UTF-8 form and becomes U+FFFD; the unit after it
        // is then read on its own.
        if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
        put_utf8(o, c);
    }
    return o;
}

// NUL-terminated 8-bit string at d[at], inside [at, end).
bool cstring_at(const Reader& r, size_t at, size_t end, std::string& out) {
    if (at >= end || end > r.n) return false;
    const void* z = memchr(r.d + at, 0, end - at);
    if (!z) return false;
    out.assign((const char*)r.d + at, (size_t)((const unsigned char*)z - (r.d + at)));
    return true;
}

// NUL-terminated UTF-16 string at d[at], inside [at, end).
bool wstring_at(const Reader& r, size_t at, size_t end, std::string& out) {
    if (at >= end || end > r.n) return false;
    // Steps by whole units from at, so two zero bytes that straddle neighbouring units, as in 41
    // 00 00 01, do not end the string.
    for (size_t i = at; i + 1 < end; i += 2) {
        if (r.d[i] == 0 && r.d[i + 1] == 0) {
            out = utf16_to_utf8(r.d + at, (i - at) / 2);
            return true;
        }
    }
    return false;
}

bool store(char* field, const std::string& s) {
    // A text that is too long is refused, not shortened; 1023 bytes plus the terminator is the
    // most that fits.
    if (s.size() >= HOST_LNK_TEXT) return false;
    memcpy(field, s.c_str(), s.size() + 1);
    return true;
}

} // namespace

long host_lnk_build(const HostShortcut* s, const char* lnk_dos, unsigned char* out, size_t cap) {
    if (!s || !text_ok(s->target) || !text_ok(s->workdir) || !text_ok(s->description) ||
        !text_ok(s->arguments) || !text_ok(s->icon) || !s->target[0])
        return HOST_EINVAL;
    uint32_t flags = HasLinkInfo;
    // A null lnk_dos is accepted here: dos_parts rejects it and the link simply goes without a
    // relative path.
    std::string rel = relative_path(s->target, lnk_dos);
    if (rel.size() >= HOST_LNK_TEXT) rel.clear(); // LinkInfo alone still finds the target
    if (s->description[0]) flags |= HasName;
    if (!rel.empty()) flags |= HasRelativePath;
    if (s->workdir[0]) flags |= HasWorkingDir;
    if (s->arguments[0]) flags |= HasArguments;
    if (s->icon[0]) flags |= HasIconLocation;
    const bool unicode = wants_unicode(*s, rel);
    if (unicode) flags |= IsUnicode;

    // These values stand when the target cannot be looked up, so a link to a missing target is
    // still built.
    uint32_t attrs = kAttrNormal, size = 0;
    std::string native;
    struct stat st;
    // The target's size and kind, when the machine is already up (the builder
    // alone never prepares a machine root).
    if (g_host.inited && host_map(s->target, native) == HOST_OK && stat(native.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            attrs = kAttrDirectory;
        else
            size = (uint32_t)st.st_size;
    }
    uint32_t show = (uint32_t)s->show;
    // Must come before the filter below, which would turn a minimised request into a normal one.
    if (show == HOST_SHOW_MINIMIZED) show = HOST_SHOW_MINNOACTIVE;
    if (show != HOST_SHOW_MAXIMIZED && show != HOST_SHOW_MINNOACTIVE) show = HOST_SHOW_NORMAL;

    std::vector<unsigned char> b;
    put32(b, kHeaderSize);
    b.insert(b.end(), kClsid, kClsid + 16);
    put32(b, flags);
    put32(b, attrs);
    b.insert(b.end(), 24, 0); // creation, access, write times
    put32(b, size);
    put32(b, (uint32_t)s->icon_index);
    put32(b, show);
    put16(b, 0); // hot key
    // These ten zero bytes bring the header to its 76 bytes.
    put16(b, 0);
    put32(b, 0);
    put32(b, 0);

    // LinkInfo: header, VolumeID (fixed drive, empty label), base path,
    // suffix; with Unicode strings the header grows by the offsets of the
    // wide base path and suffix, which follow the 8-bit ones.
    const std::string base = unicode ? host_text_cp1252(s->target) : std::string(s->target);
    const std::u16string wbase = unicode ? host_text_utf16(s->target) : std::u16string();
    const uint32_t info_header = unicode ? 0x24 : 0x1C, volume_size = 17;
    // Offsets count from the start of LinkInfo and must match the order of the appends below. For
    // C:\X.EXE in 8-bit form the base is at 28 + 17 = 45, the suffix at 45 + 8 + 1 = 54, and the
    // length is 55. In Unicode form they are 53 and 62, the wide pair sits at 63 and 81, and the
    // length is 83.
    const uint32_t base_off = info_header + volume_size;
    const uint32_t suffix_off = base_off + (uint32_t)base.size() + 1;
    const uint32_t wbase_off = suffix_off + 1;
    const uint32_t wsuffix_off = wbase_off + 2 * (uint32_t)wbase.size() + 2;
    put32(b, unicode ? wsuffix_off + 2 : suffix_off + 1);
    put32(b, info_header);
    put32(b, kVolumeIDAndLocalBasePath);
    put32(b, info_header);
    put32(b, base_off);
    put32(b, 0);
    put32(b, suffix_off);
    if (unicode) {
        put32(b, wbase_off);
        put32(b, wsuffix_off);
    }
    put32(b, volume_size);
    put32(b, kDriveFixed);
    put32(b, 0); // serial number
    // Offset of the label within the VolumeID, just after its four 32-bit fields; the single zero
    // byte that follows is the empty label, making 17 bytes.
    put32(b, 0x10);
    b.push_back(0);
    b.insert(b.end(), base.begin(), base.end());
    b.push_back(0);
    b.push_back(0);
    if (unicode) {
        for (char16_t c : wbase) put16(b, c);
        put16(b, 0);
        put16(b, 0);
    }

    // This order must stay the same as kStrings in host_lnk_parse, because only position tells the
    // strings apart.
    if (flags & HasName) put_string(b, s->description, unicode);
    if (flags & HasRelativePath) put_string(b, rel, unicode);
    if (flags & HasWorkingDir) put_string(b, s->workdir, unicode);
    if (flags & HasArguments) put_string(b, s->arguments, unicode);
    if (flags & HasIconLocation) put_string(b, s->icon, unicode);
    put32(b, 0); // terminal block

    if (!out || b.size() > cap) return HOST_ERANGE;
    memcpy(out, b.data(), b.size());
    return (long)b.size();
}

int host_lnk_write(const char* lnk_dos, const HostShortcut* s) {
    // Comes before the build because host_lnk_build looks up the target's size and kind only once
    // the host is initialised.
    if (host_init() != HOST_OK) return HOST_EFAIL;
    // The largest link is 13448 bytes: five strings of up to 2048, a LinkInfo of up to 3128, the
    // 76-byte header and the 4-byte end, against 16384 here.
    std::vector<unsigned char> bytes(16 * HOST_LNK_TEXT); // room for every text in UTF-16
    unsigned char* buf = bytes.data();
    long n = host_lnk_build(s, lnk_dos, buf, bytes.size());
    if (n < 0) return (int)n;
    // A new file renamed into place: a link planted at the name is replaced,
    // not written through, and a failed write leaves the old shortcut.
    return host_write_file(lnk_dos, buf, (size_t)n);
}

int host_lnk_parse(const unsigned char* data, size_t size, HostShortcut* s) {
    if (!s) return HOST_EINVAL;
    // Strings absent from the link stay empty. After a failure the record may be partly filled, so
    // its contents count only with HOST_OK.
    memset(s, 0, sizeof *s);
    s->show = HOST_SHOW_NORMAL;
    // Null data is given size 0 and so fails the header check without being read.
    Reader r{data, data ? size : 0};
    if (!r.has(0, kHeaderSize) || r.u32(0) != kHeaderSize || memcmp(r.d + 4, kClsid, 16) != 0)
        return HOST_EBADFILE;
    uint32_t flags = r.u32(20);
    s->icon_index = (int)r.u32(56);
    uint32_t show = r.u32(60);
    s->show = (show == HOST_SHOW_MAXIMIZED || show == HOST_SHOW_MINNOACTIVE) ? (int)show
                                                                             : HOST_SHOW_NORMAL;
    size_t pos = kHeaderSize;
    if (flags & HasLinkTargetIDList) {
        if (!r.has(pos, 2) || !r.has(pos + 2, r.u16(pos))) return HOST_EBADFILE;
        // The stored length does not include its own two bytes.
        pos += 2 + r.u16(pos);
    }
    std::string target;
    if (flags & HasLinkInfo) {
        if (!r.has(pos, 0x1C)) return HOST_EBADFILE;
        uint32_t len = r.u32(pos), header = r.u32(pos + 4), lflags = r.u32(pos + 8);
        if (len < 0x1C || !r.has(pos, len) || header < 0x1C || header > len) return HOST_EBADFILE;
        size_t end = pos + len;
        if (lflags & kVolumeIDAndLocalBasePath) {
            uint32_t base = r.u32(pos + 16), suffix = r.u32(pos + 24);
            std::string b, sfx;
            // The wide offsets exist only in a header of 0x24 bytes or more; in the shorter form
            // written above, byte 28 already belongs to the VolumeID.
            bool wide = header >= 0x24 && len >= 0x24 && r.u32(pos + 28) != 0;
            if (wide) {
                if (!wstring_at(r, pos + r.u32(pos + 28), end, b)) return HOST_EBADFILE;
                uint32_t wsuffix = r.u32(pos + 32);
                if (wsuffix && !wstring_at(r, pos + wsuffix, end, sfx)) return HOST_EBADFILE;
            } else {
                if (!cstring_at(r, pos + base, end, b)) return HOST_EBADFILE;
                if (suffix && !cstring_at(r, pos + suffix, end, sfx)) return HOST_EBADFILE;
            }
            target = b + sfx;
        }
        // Moves by the declared length, not by what was read, so parts of LinkInfo that are not
        // used here are stepped over.
        pos = end;
    }
    static const uint32_t kStrings[] = {HasName, HasRelativePath, HasWorkingDir, HasArguments,
                                        HasIconLocation};
    char* fields[] = {s->description, s->relative, s->workdir, s->arguments, s->icon};
    for (int i = 0; i < 5; i++) {
        // An absent string takes up no bytes, not even a count, so the position stays put.
        if (!(flags & kStrings[i])) continue;
        if (!r.has(pos, 2)) return HOST_EBADFILE;
        size_t count = r.u16(pos), bytes = (flags & IsUnicode) ? 2 * count : count;
        pos += 2;
        if (!r.has(pos, bytes)) return HOST_EBADFILE;
        std::string t = (flags & IsUnicode) ? utf16_to_utf8(r.d + pos, count)
                                            : std::string((const char*)r.d + pos, count);
        // Counted 8-bit strings can contain a NUL, while the fields are C strings, so the text
        // ends there. The position still advances by the full stored size.
        t = t.substr(0, t.find('\0'));
        // The limit applies to the converted text: 400 euro signs are 400 units in the file but
        // 1200 bytes of UTF-8, which gives HOST_ERANGE.
        if (!store(fields[i], t)) return HOST_ERANGE;
        pos += bytes;
    }
    if (!store(s->target, target)) return HOST_ERANGE;
    if (!s->target[0] && !s->relative[0]) return HOST_EBADFILE; // nothing we can point to
    return HOST_OK;
}

int host_lnk_read(const char* lnk_dos, HostShortcut* s) {
    if (!s) return HOST_EINVAL;
    FILE* f = host_fopen(lnk_dos, "rb");
    if (!f) return host_errno_result(host_last_errno());
    // A shell link is small; anything beyond 1 MB is not one of ours.
    std::vector<unsigned char> data(1 << 20);
    size_t n = fread(data.data(), 1, data.size(), f);
    // A full buffer alone does not mean excess, so one more byte is tried: a file of exactly 1 MB
    // still goes to the parser.
    bool too_big = n == data.size() && fgetc(f) != EOF;
    fclose(f);
    if (too_big) return HOST_EBADFILE;
    int rc = host_lnk_parse(data.data(), n, s);
    if (rc != HOST_OK || s->target[0]) return rc;
    // Only a relative path: resolve it against the folder of the link.
    std::string p = lnk_dos;
    size_t cut = p.find_last_of("\\/");
    // Keeps the separator, so C:\MENU\X.LNK with ..\GAMES\X.EXE becomes C:\MENU\..\GAMES\X.EXE.
    p = (cut == std::string::npos ? std::string() : p.substr(0, cut + 1)) + s->relative;
    std::string native;
    char dos[HOST_PATH_MAX];
    if (host_map(p.c_str(), native) == HOST_OK &&
        host_from_native(native.c_str(), dos, sizeof dos) == HOST_OK && store(s->target, dos))
        return HOST_OK;
    // When the path cannot be mapped to a native one and back, the joined path is kept as it is,
    // ".." parts included.
    return store(s->target, p) ? HOST_OK : HOST_ERANGE;
}
