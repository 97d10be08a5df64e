// uninstaller: removal of a product from its uninstall log (see
// uninstaller.h).
#include "tools/qvuninst/uninstaller.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "lib/host/host.h"
#include "lib/host/registry.h"
#include "tools/qvuninst/regops.h"
#include "tools/qvuninst/uninstlog.h"

namespace fs = std::filesystem;

namespace {

bool endsNoCase(const std::string& s, const char* suffix) {
    size_t n = strlen(suffix);
    return s.size() >= n && host_ieq(std::string_view(s).substr(s.size() - n), suffix);
}

// Resolves a host path: symlinks and ".." of every existing parent folder,
// the last component kept as it is (a symlink there is the entry itself).
std::string resolve(const std::string& native) {
    fs::path p(native);
    std::error_code ec;
    fs::path parent = fs::weakly_canonical(p.parent_path(), ec);
    if (ec) return "";
    fs::path name = p.filename();
    if (name.empty() || name == "." || name == "..") return parent.lexically_normal().string();
    return (parent / name).string();
}

// DOS path -> resolved host path ("" when it cannot be mapped).
std::string resolveDos(const std::string& dos) {
    char out[HOST_PATH_MAX];
    if (host_to_native(dos.c_str(), out, sizeof out) != HOST_OK) return "";
    return resolve(out);
}

std::string trimSeps(std::string s) {
    while (s.size() > 3 && host_is_sep(s.back())) s.pop_back();
    return s;
}

// True when a host path is the root folder of a drive (or lies outside every
// drive, which is no better).
bool isDriveRoot(const std::string& native) {
    char dos[HOST_PATH_MAX];
    if (host_from_native(native.c_str(), dos, sizeof dos) != HOST_OK) return true;
    return trimSeps(dos).size() <= 3;
}

// Where the log's entries may point.
struct Places {
    std::string logDos, productDos;              // DOS forms, from the resolved paths
    std::string logGiven, productGiven;          // DOS forms as the command line gave them
    std::string log, product, programs, windows; // resolved host paths
};

enum Verdict { ALLOWED, REFUSED };

Verdict judge(const UlogEntry& e, const Places& pl, std::string* native) {
    if (e.kind == ULOG_ADDEDREGKEY)
        return !e.path.empty() && uninstKeyAllowed(e.path.c_str()) ? ALLOWED : REFUSED;
    if (host_has_dotdot(e.path.c_str())) return REFUSED;
    *native = resolveDos(e.path);
    if (native->empty()) return REFUSED;
    switch (e.kind) {
        case ULOG_COPIED:
            return uninstPathInside(*native, pl.product, 0) ? ALLOWED : REFUSED;
        case ULOG_MADESHORTCUT:
            return !pl.programs.empty() && endsNoCase(e.path, ".lnk") &&
                           uninstPathInside(*native, pl.programs, 0)
                       ? ALLOWED
                       : REFUSED;
        case ULOG_MADEDIR:
            if (uninstPathInside(*native, pl.product, 1)) return ALLOWED;
            if (!pl.programs.empty() && uninstPathInside(*native, pl.programs, 0)) return ALLOWED;
            // A made parent of the product's folder, below its drive's root.
            if (uninstPathInside(pl.product, *native, 0) && !isDriveRoot(*native)) return ALLOWED;
            return REFUSED;
        default:
            return REFUSED;
    }
}

} // namespace

int uninstPathInside(const std::string& p, const std::string& base, int orEqual) {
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

int uninstKeyAllowed(const char* keyPath) {
    // Split into levels; an empty level (doubled or trailing backslash) is refused.
    std::vector<std::string> levels;
    std::string cur;
    for (const char* p = keyPath;; p++) {
        if (*p == '\\' || *p == '\0') {
            if (cur.empty()) return 0;
            levels.push_back(cur);
            cur.clear();
            if (!*p) break;
        } else {
            cur.push_back(*p);
        }
    }
    if (!host_ieq(levels[0], "SOFTWARE")) return 0;
    if (levels.size() <= 4) return 1; // SOFTWARE\Company\Title\Version and its parents
    static const char* const kCurrentVersion[] = {"SOFTWARE", "Microsoft", "Windows",
                                                  "CurrentVersion"};
    for (int i = 0; i < 4; i++)
        if (!host_ieq(levels[i], kCurrentVersion[i])) return 0;
    if (!host_ieq(levels[4], "App Paths") && !host_ieq(levels[4], "Uninstall")) return 0;
    return levels.size() <= 6 ? 1 : 0;
}

namespace {

// The values the installer writes into a key it creates.
const char* const* allowedValues(const std::string& keyPath) {
    static const char* const kNone[] = {nullptr};
    static const char* const kAppPathValues[] = {"", "Path", nullptr};
    static const char* const HOST_REG_UNINSTALLValues[] = {"DisplayName", "UninstallString",
                                                           nullptr};
    auto below = [&](const char* parent) {
        size_t n = strlen(parent);
        return keyPath.size() > n + 1 && host_ieq(keyPath.substr(0, n), parent) &&
               keyPath[n] == '\\';
    };
    if (below(HOST_REG_APP_PATHS)) return kAppPathValues;
    if (below(HOST_REG_UNINSTALL)) return HOST_REG_UNINSTALLValues;
    return kNone;
}

struct Run {
    Places pl;
    UninstReport* report;
    std::vector<const UlogEntry*> deferred; // not empty yet: tried again at the end

    void problem(const char* what, const std::string& path, const std::string& why) {
        report->problems.push_back(std::string(what) + " " + path + ": " + why);
    }

    // Undoes one entry. With last, a directory or key that is still not
    // empty is reported instead of deferred.
    void undo(const UlogEntry& e, bool last) {
        std::string native;
        if (judge(e, pl, &native) == REFUSED) {
            const char* where = e.kind == ULOG_ADDEDREGKEY ? "not a key the installer writes"
                                                           : "outside the product's folders";
            problem("Refused",
                    e.kind == ULOG_ADDEDREGKEY ? "\\\\HKEY_LOCAL_MACHINE\\" + e.path : e.path,
                    where);
            return;
        }
        switch (e.kind) {
            case ULOG_COPIED:
            case ULOG_MADESHORTCUT: {
                std::error_code ec;
                fs::file_status st = fs::symlink_status(native, ec);
                if (!fs::exists(st)) {
                    report->removed++; // already gone
                    return;
                }
                if (fs::is_directory(st)) {
                    problem("Could not remove", e.path, "it is a folder");
                    return;
                }
                if (host_remove(e.path.c_str()) == HOST_OK)
                    report->removed++;
                else
                    problem("Could not remove", e.path, strerror(host_last_errno()));
                return;
            }
            case ULOG_MADEDIR: {
                std::error_code ec;
                fs::file_status st = fs::symlink_status(native, ec);
                if (!fs::exists(st)) {
                    report->removed++;
                    return;
                }
                if (!fs::is_directory(st)) {
                    problem("Could not remove", e.path, "it is not a folder");
                    return;
                }
                int rc = host_rmdir(e.path.c_str());
                if (rc == HOST_OK)
                    report->removed++;
                else if (rc == HOST_ENOTEMPTY && !last)
                    deferred.push_back(&e);
                else
                    problem("Could not remove", e.path,
                            rc == HOST_ENOTEMPTY ? "the folder is not empty"
                                                 : strerror(host_last_errno()));
                return;
            }
            case ULOG_ADDEDREGKEY: {
                int rc = regopDeleteKey(e.path, allowedValues(e.path));
                if (rc >= 0)
                    report->removed++;
                else if (rc == REGOP_HASSUBKEYS && !last)
                    deferred.push_back(&e);
                else if (rc == REGOP_NOTEMPTY)
                    problem("Could not remove", "\\\\HKEY_LOCAL_MACHINE\\" + e.path,
                            "the key holds other entries");
                else if (rc == REGOP_FAILED)
                    problem("Could not remove", "\\\\HKEY_LOCAL_MACHINE\\" + e.path,
                            regopLastError());
                // A key that still has subkeys at the end is used by another
                // product (or the system): it stays, and that is no fault.
                return;
            }
        }
    }

    // The App Paths and Uninstall entries that point at this product.
    void removeRegistration() {
        for (const std::string& name : regopSubkeys(HOST_REG_APP_PATHS)) {
            std::string key = std::string(HOST_REG_APP_PATHS) + "\\" + name, path;
            if (!regopGetString(key, "Path", &path)) continue;
            path = trimSeps(path);
            if (!host_ieq(path, pl.productDos) && !host_ieq(path, pl.productGiven)) continue;
            deleteRegistrationKey(key);
        }
        for (const std::string& name : regopSubkeys(HOST_REG_UNINSTALL)) {
            std::string key = std::string(HOST_REG_UNINSTALL) + "\\" + name, cmd;
            if (!regopGetString(key, "UninstallString", &cmd)) continue;
            size_t f = cmd.find(" -f");
            if (f == std::string::npos) continue;
            std::string named = cmd.substr(f + 3);
            if (!host_ieq(named, pl.logDos) && !host_ieq(named, pl.logGiven)) continue;
            deleteRegistrationKey(key);
        }
    }
    void deleteRegistrationKey(const std::string& key) {
        int rc = regopDeleteKey(key, allowedValues(key));
        if (rc >= 0 || rc == REGOP_HASSUBKEYS) // a key below it is not ours to judge
            report->removed++;
        else
            problem("Could not remove", "\\\\HKEY_LOCAL_MACHINE\\" + key,
                    rc == REGOP_NOTEMPTY ? "the key holds other entries" : regopLastError());
    }

    // The uninstaller's copy, when no product names it any more.
    void removeSelfWhenUnused() {
        for (const std::string& name : regopSubkeys(HOST_REG_UNINSTALL)) {
            std::string cmd;
            if (regopGetString(std::string(HOST_REG_UNINSTALL) + "\\" + name, "UninstallString",
                               &cmd) &&
                cmd.find("qvuninst.exe") != std::string::npos)
                return;
        }
        char win[HOST_PATH_MAX];
        if (host_windows_dir(win, sizeof win) < 0) return;
        std::string self = std::string(win) + "\\qvuninst.exe";
        if (host_exists(self.c_str())) host_remove(self.c_str());
    }
};

// Reads the whole file at a DOS path (at most ULOG_SIZE_MAX + 1 bytes).
bool readAll(const char* dos, std::string* out) {
    FILE* f = host_fopen(dos, "rb");
    if (!f) return false;
    char block[4096];
    size_t got;
    while ((got = fread(block, 1, sizeof block, f)) > 0) {
        out->append(block, got);
        if (out->size() > ULOG_SIZE_MAX) break;
    }
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

} // namespace

int uninstRun(const char* logPath, uninstConfirmFunc confirm, UninstReport* report) {
    *report = UninstReport{};
    Run run;
    run.report = report;
    Places& pl = run.pl;

    std::string text;
    if (!logPath || !*logPath || !readAll(logPath, &text)) {
        report->problems.push_back(std::string("Cannot read the uninstall log ") +
                                   (logPath ? logPath : "") + ": " + strerror(host_last_errno()));
        return UNINST_NOLOG;
    }
    UninstLog log;
    char err[200];
    if (ulog_parse(text.data(), text.size(), &log, err, sizeof err) != ULOG_OK) {
        report->problems.push_back(std::string("The uninstall log ") + logPath + " is damaged (" +
                                   err + "); nothing was removed.");
        return UNINST_BADLOG;
    }
    report->program = log.program;

    // The places: the log's folder, the Programs folder, the Windows directory.
    char native[HOST_PATH_MAX];
    if (host_to_native(logPath, native, sizeof native) != HOST_OK) return UNINST_NOLOG;
    pl.log = resolve(native);
    pl.product = fs::path(pl.log).parent_path().string();
    char dos[HOST_PATH_MAX];
    if (host_from_native(pl.log.c_str(), dos, sizeof dos) != HOST_OK) return UNINST_NOLOG;
    pl.logDos = dos;
    pl.productDos = trimSeps(pl.logDos.substr(0, pl.logDos.find_last_of('\\')));
    pl.logGiven = logPath;
    size_t cut = pl.logGiven.find_last_of("\\/");
    pl.productGiven = cut == std::string::npos ? "" : trimSeps(pl.logGiven.substr(0, cut));
    char win[HOST_PATH_MAX];
    if (host_windows_dir(win, sizeof win) >= 0) pl.windows = resolveDos(win);
    std::string programsDos;
    if (regopProgramsDir(&programsDos)) pl.programs = resolveDos(trimSeps(programsDos));
    if (isDriveRoot(pl.product) || uninstPathInside(pl.windows, pl.product, 1)) {
        report->problems.push_back("The uninstall log " + pl.logDos + " lies in " + pl.productDos +
                                   ", which is no product's folder; nothing was removed.");
        return UNINST_BADLOG;
    }

    if (confirm && !confirm(log.program.c_str())) return UNINST_CANCELLED;

    for (auto it = log.entries.rbegin(); it != log.entries.rend(); ++it) run.undo(*it, false);
    run.removeRegistration();
    if (host_remove(pl.logDos.c_str()) == HOST_OK)
        report->removed++;
    else
        run.problem("Could not remove", pl.logDos, strerror(host_last_errno()));
    std::vector<const UlogEntry*> again;
    again.swap(run.deferred);
    for (const UlogEntry* e : again) run.undo(*e, true);
    run.removeSelfWhenUnused();
    return report->problems.empty() ? UNINST_DONE : UNINST_PROBLEMS;
}
