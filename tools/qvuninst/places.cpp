// places: where a product may lie (see places.h).
//
// Index
//   paths ............... placeResolve, placeResolveDos, placeInside
//   a product's folder .. placeFolderText, placeRefusal, placeProductFolder
//   registry names ...... placeRegistryName
//   files kept aside .... placeKeptPath, placeKeepAside, placePutBack
//
// Decisions of our own:
// - The system folders are compared both ways (the product's folder may not
//   lie in them nor hold them): a product in C:\WINDOWS would take the
//   Windows folder's files for its own, one in C:\ALL holding C:\ALL\WINDOWS
//   would make the uninstaller remove folders that hold the system's.
// - The Start menu folder is the parent of the Programs folder the Shell
//   Folders name, unless that parent is a drive's root.
// - A file kept aside is renamed, never copied, so its bytes, times and
//   links stay as they were, and moving it costs nothing.
#include "tools/qvuninst/places.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "lib/host/host.h"
#include "tools/qvuninst/regops.h"

namespace fs = std::filesystem;

// ---- Paths --------------------------------------------------------------------

std::string placeResolve(const std::string& native) {
    fs::path p(native);
    std::error_code ec;
    fs::path parent = fs::weakly_canonical(p.parent_path(), ec);
    if (ec) return "";
    fs::path name = p.filename();
    if (name.empty() || name == "." || name == "..") return parent.lexically_normal().string();
    return (parent / name).string();
}

std::string placeResolveDos(const std::string& dos) {
    char out[HOST_PATH_MAX];
    if (host_to_native(dos.c_str(), out, sizeof out) != HOST_OK) return "";
    return placeResolve(out);
}

int placeInside(const std::string& p, const std::string& base, int orEqual) {
    if (p.empty() || base.empty()) return 0;
    auto normal = [](const std::string& s) {
        std::string n = fs::path(s).lexically_normal().string();
        while (n.size() > 1 && n.back() == '/') n.pop_back();
        return n;
    };
    std::string a = normal(p), b = normal(base);
    if (a == b) return orEqual ? 1 : 0;
    if (b == "/") return a.size() > 1 && a[0] == '/' ? 1 : 0;
    return a.size() > b.size() && a.compare(0, b.size(), b) == 0 && a[b.size()] == '/' ? 1 : 0;
}

namespace {

std::string trimSeps(std::string s) {
    while (s.size() > 3 && host_is_sep(s.back())) s.pop_back();
    return s;
}

// The two folders are one, or one holds the other.
bool overlaps(const std::string& a, const std::string& b) {
    return !a.empty() && !b.empty() && (placeInside(a, b, 1) || placeInside(b, a, 1));
}

bool isControl(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

} // namespace

// ---- A product's folder ----------------------------------------------------------

bool placeFolderText(const std::string& text, std::string* dos, std::string* why) {
    dos->clear();
    if (text.empty()) return *why = "no folder is given", false;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (isControl(c)) return *why = "it holds a control character", false;
        if (std::strchr("<>\"|?*", c) || (c == ':' && i != 1))
            return *why = std::string("it holds the character ") + c +
                          ", which no Windows name may hold",
                   false;
    }
    if (text.size() < 2 || text[1] != ':' || !std::isalpha(static_cast<unsigned char>(text[0])))
        return *why = "it names no drive", false;
    std::string out = text.substr(0, 2);
    size_t i = 2;
    while (i < text.size()) {
        while (i < text.size() && host_is_sep(text[i])) i++;
        size_t start = i;
        while (i < text.size() && !host_is_sep(text[i])) i++;
        std::string part = text.substr(start, i - start);
        if (part.empty() || part == ".") continue;
        if (part == "..") return *why = "it climbs with \"..\"", false;
        out += "\\" + part;
    }
    if (out.size() == 2) out += "\\";
    *dos = out;
    return true;
}

std::string placeRefusal(const std::string& native, const char* sourceDos) {
    if (native.empty()) return "it names no place on this machine";
    char dos[HOST_PATH_MAX];
    if (host_from_native(native.c_str(), dos, sizeof dos) != HOST_OK)
        return "it lies on no drive of this machine";
    if (trimSeps(dos).size() <= 3) return std::string("it is the root of drive ") + dos[0] + ":";
    if (!host_native_in_machine(native.c_str()))
        return "it lies outside the machine (its drive shows the host's own folders)";
    // The CD is a drive of its own: its folder may hold the machine root
    // (setup started in a home folder), so the drive letter decides.
    char cd = host_cd_drive();
    if (cd && host_ieq_n(dos, &cd, 1)) return std::string("it is on the CD (drive ") + cd + ":)";
    char win[HOST_PATH_MAX];
    if (host_windows_dir(win, sizeof win) >= 0 && overlaps(native, placeResolveDos(win)))
        return "it is the Windows folder, lies in it or holds it";
    std::string programs;
    if (regopProgramsDir(&programs)) {
        programs = trimSeps(programs);
        if (overlaps(native, placeResolveDos(programs)))
            return "it is the Start menu's Programs folder, lies in it or holds it";
        size_t cut = programs.find_last_of("\\/");
        std::string menu = cut == std::string::npos ? "" : trimSeps(programs.substr(0, cut + 1));
        if (menu.size() > 3 && overlaps(native, placeResolveDos(menu)))
            return "it is the Start menu folder, lies in it or holds it";
    }
    // The folder setup reads from, in the DOS forms of the resolved paths
    // (the same folder under another case or through a link is the same).
    char source[HOST_PATH_MAX];
    std::string sourceNative = sourceDos && *sourceDos ? placeResolveDos(sourceDos) : "";
    if (!sourceNative.empty() &&
        host_from_native(sourceNative.c_str(), source, sizeof source) == HOST_OK) {
        std::string from = trimSeps(source), to = trimSeps(dos);
        size_t n = from.size();
        if (n > 0 && host_is_sep(from.back())) n--; // a drive's root
        if (to.size() >= n && host_ieq_n(to.c_str(), from.c_str(), n) &&
            (to.size() == n || host_is_sep(to[n])))
            return "it is the folder setup runs from or lies in it";
    }
    return "";
}

bool placeProductFolder(const std::string& text, const char* sourceDos, std::string* dos,
                        std::string* native, std::string* why) {
    native->clear();
    if (!placeFolderText(text, dos, why)) return false;
    *native = placeResolveDos(*dos);
    *why = placeRefusal(*native, sourceDos);
    return why->empty();
}

// ---- Registry names -----------------------------------------------------------------

std::string placeRegistryName(const std::string& name) {
    if (name.empty()) return "it is empty";
    for (char c : name) {
        if (isControl(c)) return "it holds a control character";
        if (c == '\\' || c == '/') return std::string("it holds a \"") + c + "\"";
    }
    if (name == ".") return "it is \".\"";
    if (name.find("..") != std::string::npos) return "it holds \"..\"";
    return "";
}

// ---- Files kept aside -----------------------------------------------------------------

std::string placeKeptPath(const std::string& productDos, const std::string& fileDos) {
    auto slashes = [](std::string s) {
        for (char& c : s)
            if (c == '/') c = '\\';
        return s;
    };
    std::string product = slashes(productDos), file = slashes(fileDos);
    while (!product.empty() && product.back() == '\\') product.pop_back();
    size_t n = product.size();
    if (n == 0 || file.size() <= n + 1 || !host_ieq_n(file.c_str(), product.c_str(), n) ||
        file[n] != '\\')
        return "";
    std::string rel = file.substr(n + 1);
    size_t first = rel.find('\\');
    if (host_ieq(rel.substr(0, first), PLACE_KEPT_FOLDER)) return "";
    return product + "\\" + PLACE_KEPT_FOLDER + "\\" + rel;
}

namespace {

// Renames the entry at fromDos (a link itself, not its target) to toDos,
// which must not exist.
int moveEntry(const std::string& fromDos, const std::string& toDos) {
    char from[HOST_PATH_MAX], to[HOST_PATH_MAX];
    if (host_to_native(fromDos.c_str(), from, sizeof from) != HOST_OK ||
        host_to_native(toDos.c_str(), to, sizeof to) != HOST_OK)
        return HOST_ENOENT;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(from, ec))) return HOST_ENOENT;
    if (fs::exists(fs::symlink_status(to, ec))) return HOST_EEXIST;
    fs::rename(from, to, ec);
    if (ec) return ec == std::errc::permission_denied ? HOST_EACCES : HOST_EFAIL;
    return HOST_OK;
}

} // namespace

int placeKeepAside(const std::string& fileDos, const std::string& keptDos) {
    return moveEntry(fileDos, keptDos);
}

int placePutBack(const std::string& keptDos, const std::string& fileDos) {
    return moveEntry(keptDos, fileDos);
}
