// The user's desktop menu: desktop entries and their icons (see desktop.h).
//
// Index
//   places ................ data_folder, host_desktop_enabled, host_desktop_dir,
//                           host_desktop_place
//   names ................. slug, host_desktop_id, host_desktop_icon_size_ok
//   entry text ............ escape_value, exec_arg, host_desktop_entry_text
//   files ................. host_desktop_write_entry, encode_png, host_desktop_write_icon
//   menu cache ............ host_desktop_refresh
//   reading, removing ..... host_desktop_parse_key, host_desktop_read_key,
//                           host_desktop_entry_belongs, host_desktop_same_id,
//                           host_desktop_remove
//
// Decisions of our own:
// - The id carries a hash of the maker, the product, the shortcut's text and
//   the destination, so no two installations share a file, while the readable
//   part lets a user tell whose entry it is. The folders of the user's menu
//   are made when missing and never removed: they belong to the user.
// - A document (a shortcut to README.TXT) opens with xdg-open, as the
//   launcher's Readme button does on the demo CD; its entry has no TryExec.
// - Icons go only into the sizes the hicolor theme lists: an icon of another
//   size would never be found by a menu.
// - The menu cache is refreshed by a program found in PATH's absolute folders
//   only: a CD folder (the installer's current folder) must not be able to
//   put a program of that name in its place.
#include "lib/host/desktop.h"

#include "lib/host/host.h"
#include "lib/host/internal.h"
#include "lib/host/text.h"

#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Turns one shortcut into files of the user's data folder, and later recognises and deletes them.
// host_desktop_write_entry and host_desktop_write_icon check the id, build the whole content in
// memory, then make the folder and write the file, so a refused text or a failed encoding leaves
// nothing on disk. Both get their folder from data_folder, as does host_desktop_place, the check
// that host_desktop_remove passes before it deletes. The reading half works back from a file:
// host_desktop_entry_belongs takes the Path that host_desktop_entry_text wrote and compares it
// with a product's folder. No state is kept between calls; the environment is read afresh.
extern char** environ;

namespace {

constexpr size_t kMaxEntryFile = 64 * 1024; // an entry larger than this is no entry of ours
constexpr size_t kSlugMax = 32;             // readable part of each name in an id

// The name must be longer than the suffix, so a file called just ".desktop" or ".png" does not
// count: it would have an empty id.
bool ends_with(const std::string& s, const char* suffix) {
    size_t n = strlen(suffix);
    return s.size() > n && s.compare(s.size() - n, n, suffix) == 0;
}

// realpath needs the path to exist, so a missing folder gives false and leaves out as it was. p
// and out may be the same string, as some callers have it: p is read for the last time before out
// is assigned.
bool resolve(const std::string& p, std::string& out) {
    char* r = realpath(p.c_str(), nullptr);
    if (!r) return false;
    out = r;
    free(r);
    return true;
}

// ---- Places -------------------------------------------------------------------

bool data_folder(int kind, std::string& out) {
    if (!host_data_home(out)) return false;
    out += kind == HOST_DESKTOP_ICON ? "/icons/hicolor" : "/applications";
    return true;
}

// Copies the whole text with its NUL or nothing: where it does not fit, out becomes "" rather than
// a shortened path. A null out gives false, which callers with an optional path_out ignore.
bool copy_out(const std::string& s, char* out, size_t outsize) {
    if (!out || s.size() >= outsize) {
        if (out && outsize) out[0] = '\0';
        return false;
    }
    memcpy(out, s.c_str(), s.size() + 1);
    return true;
}

// Accepts digits, one "x", digits, such as "48x48". "x48", "48x" and "scalable" fail on the
// position of the "x"; a second "x" fails the digit test in the loop.
bool is_icon_folder_name(const std::string& size) {
    size_t x = size.find('x');
    if (x == 0 || x == std::string::npos || x + 1 == size.size()) return false;
    for (size_t i = 0; i < size.size(); i++)
        if (i != x && (size[i] < '0' || size[i] > '9')) return false;
    return true;
}

// ---- Names ----------------------------------------------------------------------

char fold(char c) {
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

// Lower-case letters and digits; every run of anything else becomes one "_".
std::string slug(const char* text) {
    std::string s;
    for (const char* p = text ? text : ""; *p && s.size() < kSlugMax; p++) {
        char c = fold(*p);
        bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (keep)
            s += c;
        else if (!s.empty() && s.back() != '_')
            s += '_';
    }
    while (!s.empty() && s.back() == '_') s.pop_back();
    return s.empty() ? "x" : s;
}

// One FNV-1a step per byte, carried on in h from field to field. With path set, "C:\GAMES\DEMO\"
// and "c:/games/demo" hash alike, so both spellings of a destination lead to the same id. A null
// text hashes as an empty one. Changing anything here changes the ids, and a new install would no
// longer replace the files of an earlier one.
void fnv(uint32_t& h, const char* text, bool path) {
    std::string t = text ? text : "";
    if (path) {
        for (char& c : t)
            if (c == '/') c = '\\';
        while (t.size() > 1 && t.back() == '\\') t.pop_back();
    }
    for (char c : t) {
        h ^= uint8_t(fold(c));
        h *= 16777619u;
    }
    h *= 16777619u; // the terminating NUL, hashed as a byte: "ab","c" is not "a","bc"
}

// The gate for names that become part of a file name or stand unescaped in an entry. Without "/" a
// name cannot lead out of its folder, and without a leading "." it is neither hidden nor "..". The
// limit of 200 leaves room for the ids made here, which reach at most 3 * 32 + 3 + 8 = 107
// characters.
bool plain_name(const char* id) {
    if (!id || !*id || strlen(id) > 200) return false;
    for (const char* p = id; *p; p++) {
        char c = *p;
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-' || c == '.';
        if (!ok) return false;
    }
    return id[0] != '.';
}

// ---- Entry text ---------------------------------------------------------------------

// Text that an entry can hold: UTF-8 without control characters.
bool writable(const std::string& s) {
    if (!host_text_is_utf8(s.data(), s.size())) return false;
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

// A string value: backslashes doubled, a leading space as \s.
std::string escape_value(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\\')
            out += "\\\\";
        else if (s[i] == ' ' && i == 0)
            out += "\\s";
        else
            out += s[i];
    }
    return out;
}

// One argument of Exec: "%" doubled, quoted where a reserved character
// appears, with " ` $ \ escaped inside the quotes.
std::string exec_arg(const std::string& a) {
    static const char kReserved[] = " \t\n\"'\\><~|&;$*?#()`";
    std::string t;
    for (char c : a) t += c == '%' ? std::string("%%") : std::string(1, c);
    // An empty argument goes on to the quotes and becomes "", as it would otherwise vanish from
    // the command line.
    if (!t.empty() && t.find_first_of(kReserved) == std::string::npos) return t;
    std::string q = "\"";
    for (char c : t) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

std::string folder_of(const std::string& p) {
    size_t slash = p.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? "/" : p.substr(0, slash);
}

// ---- Files ----------------------------------------------------------------------------

struct PngOut {
    std::vector<uint8_t>* bytes;
};

// libpng calls this with each piece of output. Collecting the pieces in memory lets the finished
// image go to host_write_native in one call, like an entry's text.
void png_out(png_structp png, png_bytep data, png_size_t n) {
    auto* o = static_cast<PngOut*>(png_get_io_ptr(png));
    o->bytes->insert(o->bytes->end(), data, data + n);
}
void png_flush_none(png_structp) {}

// argb must hold size * size pixels, and size must be positive; host_desktop_write_icon ensures
// the latter through the list of sizes. On failure bytes may hold part of an image and is not to
// be used.
bool encode_png(int size, const uint32_t* argb, std::vector<uint8_t>& bytes) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        // Also reached when only one of the two structures was made; libpng accepts the null one.
        png_destroy_write_struct(&png, &info);
        return false;
    }
    std::vector<uint8_t> row(size_t(size) * 4);
    PngOut out{&bytes};
    // libpng reports an error by jumping back here, with setjmp then returning non-zero. row and
    // out are built before this point so that the jump crosses no constructor and their
    // destructors still run on return. A new local object with a destructor belongs above this
    // line too.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, png_out, png_flush_none);
    png_set_IHDR(png, info, png_uint_32(size), png_uint_32(size), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            uint32_t p = argb[size_t(y) * size_t(size) + size_t(x)];
            uint8_t* d = row.data() + size_t(x) * 4;
            // PNG wants the bytes in the order R, G, B, A. Shifting gives that on any byte order
            // of the machine: 0x80FF4000 becomes FF 40 00 80, an orange at half opacity.
            d[0] = uint8_t(p >> 16);
            d[1] = uint8_t(p >> 8);
            d[2] = uint8_t(p);
            d[3] = uint8_t(p >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The first runnable file of that name in PATH's absolute folders.
bool find_in_path(const char* name, std::string& out) {
    const char* path = getenv("PATH");
    if (!path) return false;
    std::string all = path;
    size_t start = 0;
    for (;;) {
        size_t end = all.find(':', start);
        std::string dir = all.substr(start, end == std::string::npos ? end : end - start);
        // An empty part of PATH means the current folder, so it is skipped along with relative
        // ones. With "/usr/bin::tools" only /usr/bin is searched.
        if (!dir.empty() && dir[0] == '/') {
            std::string p = dir + "/" + name;
            struct stat st;
            // The test for a regular file is needed because access grants X_OK on a folder that
            // may be entered.
            if (stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0) {
                out = p;
                return true;
            }
        }
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

} // namespace

// ---- Places ---------------------------------------------------------------------------

int host_desktop_enabled(void) {
    // Unset, empty or any other value leaves entries switched on; the data folder then decides.
    const char* v = getenv("QV_DESKTOP");
    if (v && (host_ieq(v, "0") || host_ieq(v, "no") || host_ieq(v, "off") || host_ieq(v, "false")))
        return 0;
    std::string home;
    return host_data_home(home) ? 1 : 0;
}

int host_desktop_dir(int kind, char* out, size_t outsize) {
    std::string d;
    if (!data_folder(kind, d)) return HOST_ENOENT;
    return copy_out(d, out, outsize) ? HOST_OK : HOST_ERANGE;
}

// Only the parent folder is resolved, so it must exist, while the file itself may be missing or a
// link that leads nowhere. Since both sides are resolved, a data folder reached through a link
// still matches.
int host_desktop_place(const char* native) {
    if (!native || native[0] != '/') return HOST_DESKTOP_NONE;
    std::string p = native;
    // A ".." component is refused outright, whatever it would resolve to.
    for (size_t start = 0;;) {
        // Whole components are compared, so a name such as "a..b" is allowed.
        size_t end = p.find('/', start);
        if (p.substr(start, end == std::string::npos ? end : end - start) == "..")
            return HOST_DESKTOP_NONE;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    size_t slash = p.find_last_of('/');
    std::string name = p.substr(slash + 1), parent;
    if (name.empty() || name == "." || !resolve(folder_of(p), parent)) return HOST_DESKTOP_NONE;

    std::string apps, hicolor;
    if (ends_with(name, ".desktop") && data_folder(HOST_DESKTOP_ENTRY, apps) &&
        resolve(apps, apps) && parent == apps)
        return HOST_DESKTOP_ENTRY;
    if (ends_with(name, ".png") && data_folder(HOST_DESKTOP_ICON, hicolor) &&
        resolve(hicolor, hicolor) && parent.size() > hicolor.size() + 1 &&
        parent.compare(0, hicolor.size() + 1, hicolor + "/") == 0) {
        // For a parent ending in "/icons/hicolor/48x48/apps", rest is "48x48/apps" and s is 5.
        // What follows the first "/" must be exactly "apps", so neither "48x48/mimetypes" nor a
        // folder below apps passes.
        std::string rest = parent.substr(hicolor.size() + 1); // "<N>x<N>/apps"
        size_t s = rest.find('/');
        if (s != std::string::npos && rest.substr(s) == "/apps" &&
            is_icon_folder_name(rest.substr(0, s)))
            return HOST_DESKTOP_ICON;
    }
    return HOST_DESKTOP_NONE;
}

// ---- Names ----------------------------------------------------------------------------

int host_desktop_id(const char* maker, const char* product, const char* shortcut,
                    const char* destination, char* out, size_t outsize) {
    uint32_t h = 2166136261u;
    fnv(h, maker, false);
    fnv(h, product, false);
    fnv(h, shortcut, false);
    // Only the destination is hashed as a path. In the other three a "/" is plain text and must
    // stay distinct from a backslash.
    fnv(h, destination, true);
    char hex[9];
    snprintf(hex, sizeof hex, "%08x", h);
    std::string id = slug(maker) + "-" + slug(product) + "-" + slug(shortcut) + "-" + hex;
    return copy_out(id, out, outsize) ? int(id.size()) : HOST_ERANGE;
}

int host_desktop_icon_size_ok(int size) {
    static const int kSizes[] = {16, 22, 24, 32, 36, 48, 64, 72, 96, 128, 192, 256, 512};
    for (int s : kSizes)
        if (s == size) return 1;
    return 0;
}

int host_desktop_target_kind(const char* target_dos) {
    std::string p;
    int rc = host_program_path(target_dos, p);
    if (rc == HOST_OK) return HOST_DESKTOP_PROGRAM;
    struct stat st;
    // HOST_ENOEXEC with a path filled in is the case of a file that cannot be run, and stat
    // confirms that it is there. host_desktop_entry_text applies the same test, so the two agree
    // on what a document is.
    if (rc == HOST_ENOEXEC && !p.empty() && stat(p.c_str(), &st) == 0) return HOST_DESKTOP_DOCUMENT;
    return HOST_ENOENT;
}

// ---- Entry text ----------------------------------------------------------------------------

namespace {

// Whether text holds part, ASCII letters compared without case.
bool contains_ieq(const std::string& text, const std::string& part) {
    if (part.size() > text.size()) return false;
    for (size_t i = 0; i + part.size() <= text.size(); i++)
        if (host_ieq_n(text.c_str() + i, part.c_str(), part.size())) return true;
    return false;
}

// The menu's text of an entry: the shortcut's, with the product's name
// before it unless it names the product already.
std::string menu_name(const HostDesktopEntry& e) {
    std::string name = host_text_utf8(e.name), product = host_text_utf8(e.product);
    if (name.empty() || product.empty() || contains_ieq(name, product)) return name;
    return product + " - " + name;
}

} // namespace

int host_desktop_entry_text(const HostDesktopEntry* e, std::string* out) {
    if (!e || !e->target || !out) return HOST_EINVAL;
    out->clear();
    std::string name = menu_name(*e);
    if (name.empty() || !writable(name)) return HOST_EINVAL;

    std::string target;
    int rc = host_program_path(e->target, target);
    // Kept apart from rc, which host_map overwrites below; the command, TryExec and the default
    // icon depend on it.
    bool program = rc == HOST_OK;
    struct stat st;
    if (!program && (rc != HOST_ENOEXEC || target.empty() || stat(target.c_str(), &st) != 0))
        return HOST_ENOENT;

    std::string dir;
    if (e->workdir && *e->workdir) {
        rc = host_map(e->workdir, dir);
        if (rc != HOST_OK) return rc;
    } else {
        dir = folder_of(target);
    }
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return HOST_ENOENT;

    std::vector<std::string> args;
    if (program) {
        // The variable only decides whether the root is passed on; the value written comes from
        // host_root().
        const char* root = getenv("QV_ROOT");
        if (root && *root) {
            args.push_back("env");
            args.push_back(std::string("QV_ROOT=") + host_root());
        }
        args.push_back(target);
    } else {
        args.push_back("xdg-open");
        args.push_back(target);
    }
    std::string exec;
    for (const std::string& a : args) {
        // This also covers target, which is used again for TryExec without another check.
        if (!writable(a)) return HOST_EINVAL;
        exec += (exec.empty() ? "" : " ") + exec_arg(a);
    }
    if (!writable(dir)) return HOST_EINVAL;

    std::string icon = e->icon && *e->icon ? e->icon
                       : program           ? "applications-games"
                                           : "text-x-generic";
    if (!plain_name(icon.c_str())) return HOST_EINVAL;

    std::string& t = *out;
    t = "[Desktop Entry]\n";
    t += "Type=Application\n";
    t += "Version=1.4\n";
    t += "Name=" + escape_value(name) + "\n";
    t += "Exec=" + escape_value(exec) + "\n";
    // TryExec is a plain path, so it gets the string escapes but not the quoting of Exec. Menus
    // hide an entry whose TryExec cannot be run, which would hide every document.
    if (program) t += "TryExec=" + escape_value(target) + "\n";
    t += "Path=" + escape_value(dir) + "\n";
    // Needs no escaping, as plain_name admits neither a backslash nor a space.
    t += "Icon=" + icon + "\n";
    t += "Terminal=false\n";
    t += "Categories=Game;\n";
    return HOST_OK;
}

// ---- Files ------------------------------------------------------------------------------

int host_desktop_write_entry(const char* id, const HostDesktopEntry* e, char* path_out,
                             size_t outsize) {
    if (path_out && outsize) path_out[0] = '\0';
    if (!plain_name(id)) return HOST_EINVAL;
    std::string text;
    int rc = host_desktop_entry_text(e, &text);
    if (rc != HOST_OK) return rc;
    std::string dir;
    if (!data_folder(HOST_DESKTOP_ENTRY, dir)) return HOST_ENOENT;
    std::string file = dir + "/" + id + ".desktop";
    // Tested before anything is made, so HOST_ERANGE means that no file was written. It also
    // ensures that the copy_out at the end fits.
    if (path_out && file.size() >= outsize) return HOST_ERANGE;
    if (!host_make_dirs(dir)) return host_errno_result(errno);
    rc = host_write_native(file, text.data(), text.size());
    if (rc != HOST_OK) return rc;
    copy_out(file, path_out, outsize);
    return HOST_OK;
}

int host_desktop_write_icon(const char* id, int size, const uint32_t* argb, char* path_out,
                            size_t outsize) {
    if (path_out && outsize) path_out[0] = '\0';
    if (!plain_name(id) || !argb || !host_desktop_icon_size_ok(size)) return HOST_EINVAL;
    std::string dir;
    if (!data_folder(HOST_DESKTOP_ICON, dir)) return HOST_ENOENT;
    dir += "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
    std::string file = dir + "/" + id + ".png";
    if (path_out && file.size() >= outsize) return HOST_ERANGE;
    std::vector<uint8_t> png;
    // Encoding comes before the folders are made, so a failure leaves no empty size folder in the
    // user's theme.
    if (!encode_png(size, argb, png)) return HOST_EFAIL;
    if (!host_make_dirs(dir)) return host_errno_result(errno);
    int rc = host_write_native(file, png.data(), png.size());
    if (rc != HOST_OK) return rc;
    copy_out(file, path_out, outsize);
    return HOST_OK;
}

// ---- Menu cache -----------------------------------------------------------------------------

int host_desktop_refresh(void) {
    std::string prog, dir;
    struct stat st;
    if (!find_in_path("update-desktop-database", prog) || !data_folder(HOST_DESKTOP_ENTRY, dir) ||
        stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return 0;
    posix_spawn_file_actions_t fa;
    if (posix_spawn_file_actions_init(&fa) != 0) return 0;
    // The child gets /dev/null for input, output and errors, so it can neither wait for the
    // terminal nor write into the installer's output.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::string quiet = "-q";
    char* argv[] = {prog.data(), quiet.data(), dir.data(), nullptr};
    pid_t pid = -1;
    // posix_spawn returns its error number instead of setting errno. prog, quiet and dir must live
    // until this call, since argv points into them.
    int rc = posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return 0;
    int status = 0;
    // Waits until the program ends, so no zombie is left behind; a signal merely restarts the
    // wait. Its exit status is not looked at: the result 1 says that it was started, not that it
    // succeeded.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return 1;
}

// ---- Reading, removing ----------------------------------------------------------------------

int host_desktop_parse_key(const char* data, size_t size, const char* key, std::string* value) {
    if (value) value->clear();
    if (!key || !value || (!data && size)) return HOST_EINVAL;
    if (size > kMaxEntryFile || (size && memchr(data, '\0', size))) return HOST_EBADFILE;
    bool inEntry = false, seenGroup = false;
    size_t pos = 0;
    while (pos < size) {
        const char* start = data + pos;
        const char* nl = static_cast<const char*>(memchr(start, '\n', size - pos));
        size_t len = nl ? size_t(nl - start) : size - pos;
        pos += len + (nl ? 1 : 0);
        std::string line(start, len);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // Only comments and blank lines may come before [Desktop Entry]. Any later group ends
            // the search, so a Name in an action's group is never taken for the entry's own.
            if (!seenGroup && line != "[Desktop Entry]") return HOST_EBADFILE;
            if (seenGroup) break; // the entry's group has ended
            seenGroup = inEntry = true;
            continue;
        }
        if (!inEntry) return HOST_EBADFILE; // a key before any group
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        size_t kend = eq;
        while (kend > 0 && line[kend - 1] == ' ') kend--;
        // The whole key must match, so "Name[de]" is not found for "Name". Blanks before the "="
        // have been cut off by kend.
        if (line.compare(0, kend, key) != 0 || kend != strlen(key)) continue;
        size_t v = eq + 1;
        while (v < line.size() && line[v] == ' ') v++;
        for (size_t i = v; i < line.size(); i++) {
            char c = line[i];
            // A lone backslash at the end of the line has nothing to escape and is kept as it is.
            if (c != '\\' || i + 1 == line.size()) {
                *value += c;
                continue;
            }
            // Taking the second character here keeps pairs together: in \\s the two backslashes
            // give one and the "s" stays a letter, where separate replacements could make it a
            // space.
            char n = line[++i];
            switch (n) {
                case 's':
                    *value += ' ';
                    break;
                case 'n':
                    *value += '\n';
                    break;
                case 't':
                    *value += '\t';
                    break;
                case 'r':
                    *value += '\r';
                    break;
                case '\\':
                    *value += '\\';
                    break;
                // An unknown escape keeps its backslash, so "\;" comes through unchanged.
                default:
                    *value += '\\';
                    *value += n;
            }
        }
        return HOST_OK;
    }
    return seenGroup ? HOST_ENOENT : HOST_EBADFILE;
}

int host_desktop_read_key(const char* native, const char* key, std::string* value) {
    if (value) value->clear();
    if (!native) return HOST_EINVAL;
    int fd = open(native, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return host_errno_result(errno);
    std::string data;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // The error is taken before close, which may change errno.
            int rc = host_errno_result(errno);
            close(fd);
            return rc;
        }
        if (n == 0) break;
        data.append(buf, size_t(n));
        // Bounds the memory for a huge file. data is then over the limit, and
        // host_desktop_parse_key answers HOST_EBADFILE.
        if (data.size() > kMaxEntryFile) break;
    }
    close(fd);
    return host_desktop_parse_key(data.data(), data.size(), key, value);
}

int host_desktop_entry_belongs(const char* native, const char* folder_dos) {
    struct stat st;
    if (!native || !folder_dos) return HOST_EINVAL;
    // Asked first so that a missing file gives HOST_ENOENT: below, each failure to read Path
    // becomes HOST_EBADFILE. A link leading nowhere is still there for lstat and so ends as
    // HOST_EBADFILE.
    if (lstat(native, &st) != 0) return host_errno_result(errno);
    std::string path, folder, resolved;
    if (host_desktop_read_key(native, "Path", &path) != HOST_OK || path.empty() || path[0] != '/')
        return HOST_EBADFILE;
    int rc = host_map(folder_dos, folder);
    if (rc != HOST_OK || !resolve(folder, folder)) return 0;
    if (!resolve(path, resolved)) return 0; // a folder that is gone is no folder of this product
    // The "/" right after the folder's length keeps neighbours apart: for /g/demo, /g/demo/bin
    // belongs and /g/demo2 does not.
    return resolved == folder ||
                   (resolved.size() > folder.size() && resolved[folder.size()] == '/' &&
                    resolved.compare(0, folder.size(), folder) == 0)
               ? 1
               : 0;
}

int host_desktop_same_id(const char* icon_native, const char* entry_native) {
    if (!icon_native || !entry_native) return 0;
    std::string icon = icon_native, entry = entry_native;
    // Without a "/" find_last_of gives npos, and npos + 1 is 0, so the whole string is taken as
    // the name.
    icon = icon.substr(icon.find_last_of('/') + 1);
    entry = entry.substr(entry.find_last_of('/') + 1);
    if (!ends_with(icon, ".png") || !ends_with(entry, ".desktop")) return 0;
    // 4 and 8 are the lengths of ".png" and ".desktop". Folders play no part, so the icons of one
    // id in several sizes each match its entry. The ids are compared with case.
    return icon.substr(0, icon.size() - 4) == entry.substr(0, entry.size() - 8) ? 1 : 0;
}

int host_desktop_remove(const char* native) {
    // This test must stay ahead of unlink: it confines deletion to the two kinds of place, and it
    // also turns away a null path.
    if (host_desktop_place(native) == HOST_DESKTOP_NONE) return HOST_EINVAL;
    struct stat st;
    if (lstat(native, &st) != 0) return host_errno_result(errno);
    // The comma discards what host_errno_result returns, so the caller gets HOST_EFAIL. lstat does
    // not follow links, so a link to a folder passes this test and is itself unlinked.
    if (S_ISDIR(st.st_mode)) return host_errno_result(EISDIR), HOST_EFAIL;
    if (unlink(native) != 0) return host_errno_result(errno);
    return HOST_OK;
}
