// verify: setup /VERIFY and /REPAIR (see verify.h).
//
// Index
//   finding the log ..... verifyFindLog
//   the CD's files ...... cdFiles
//   comparing ........... sameContent, checkFile
//   repairing ........... makeFolders, repairFile
//   the run ............. verifyInstall
//
// Decisions of this module:
// - The product is found as the launcher and the uninstaller find it: the
//   Uninstall entry of the script's [Registry Settings] Title names the log
//   itself (the text after -f of its UninstallString); when that entry is
//   missing, the App Paths entry of [Registry Settings] Executable gives the
//   folder, and its uninst.log is taken. The folder that holds the log is
//   the product's folder, with the uninstaller's rules (uninstLocate): not a
//   drive's root, not the Windows or Programs folder, inside the machine.
// - Files are compared byte for byte with the CD, not through checksums
//   kept beside them: the CD is at hand whenever setup runs (and /REPAIR
//   needs it anyway), a byte comparison cannot miss a change, and a list of
//   checksums in the product's folder could be changed along with the files
//   it vouches for.
// - A file's place on the CD is its path below the product's folder, looked
//   up (letters in any case, as on Windows) among the f= lines of every
//   install type of the script: an installation of any type is checked. A
//   file the log lists that no type holds is reported ("not on this CD") and
//   left alone; it does not make the check fail (nothing on the CD says what
//   it should hold). A file the CD lists but cannot give is an error.
// - The log is trusted only as a whole: an entry with a ".." component, one
//   that resolves (links followed) outside the machine or outside the
//   product's folder, or a damaged log refuses the run before anything is
//   read or written. A log that names a file elsewhere has been edited.
// - An installed file that is not a plain file (a folder, a link: the
//   installer makes neither) counts as changed. /REPAIR removes what stands
//   at the name first (a link itself, never what it points to) and then
//   copies, so a file linked from elsewhere is never written through. A
//   folder standing there is not removed: that file cannot be restored.
// - /REPAIR copies with the installer's own file copy (transferFile), so it
//   keeps the CD file's execute bits, removes a partial file on a write
//   error and shows the same messages. Ctrl+C ends the run as for any
//   program; a file cut short is found changed by the next check.
// - Folders: a missing folder on the way to a file is made again only when
//   the log lists it as made and it lies inside the product's folder;
//   otherwise that file is not restored.
// - The time of a check grows with the log's length, not with its square:
//   files seen already and the folders the log made are kept in hash sets,
//   the CD's files in a map.
#include "install/verify.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "install/instutil.h"
#include "install/panels.h"
#include "install/settings.h"
#include "install/unattended.h"
#include "lib/db/db.h"
#include "lib/host/host.h"
#include "lib/host/registry.h"
#include "tools/qvuninst/regops.h"
#include "tools/qvuninst/uninstaller.h"

namespace fs = std::filesystem;

namespace {

std::string scriptValue(const char* section, const char* key) {
    char* v = nullptr;
    return cfgGetString(&settings, section, key, &v) && v ? std::string(v) : std::string();
}

std::string upperPath(std::string s) {
    for (char& c : s) {
        if (c == '/') c = '\\';
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return s;
}

} // namespace

// ---- Finding the log -------------------------------------------------------------

int verifyFindLog(char* out, size_t size) {
    std::string value, log;
    std::string title = scriptValue("Registry Settings", "Title");
    std::string exe = scriptValue("Registry Settings", "Executable");
    if (!title.empty() &&
        regopGetString(std::string(HOST_REG_UNINSTALL) + "\\" + title, "UninstallString", &value))
        log = uninstLogArgument(value);
    if (log.empty() && !exe.empty() &&
        regopGetString(std::string(HOST_REG_APP_PATHS) + "\\" + exe, "Path", &value) &&
        !value.empty()) {
        char joined[HOST_PATH_MAX];
        if (joinPath(joined, sizeof joined, value.c_str(), "uninst.log")) log = joined;
    }
    if (log.empty() || log.size() >= size) return 0;
    std::memcpy(out, log.c_str(), log.size() + 1);
    return 1;
}

namespace {

// ---- The CD's files ----------------------------------------------------------------

// Every f= entry of every install type: its upper-case form -> the entry.
std::map<std::string, std::string> cdFiles() {
    std::map<std::string, std::string> files;
    for (int type = 0; type < numInstTypes && type < INST_MAX_TYPES; type++) {
        db_file* list = fileListOpen(type);
        if (!list) continue;
        char line[INST_PATH_LEN];
        int r;
        while ((r = fileListReadLine(list, line, sizeof line)) != 0) {
            if (r < 0 || line[0] != 'f' || line[1] != '=' || !fileListEntryIsSafe(line + 2))
                continue;
            files.emplace(upperPath(line + 2), line + 2);
        }
        db_fclose(list);
    }
    return files;
}

// ---- Comparing ---------------------------------------------------------------------------

enum FileState { FILE_SAME, FILE_MISSING, FILE_CHANGED, FILE_NO_SOURCE };

struct Checked {
    std::string dos;    // the installed file: the product's folder and rel
    std::string native; // its resolved host path
    std::string rel;    // its path below the product's folder, as the CD's list writes it
    std::string entry;  // its f= entry in the CD's file list
    std::string source; // the CD's file (DOS)
    FileState state = FILE_SAME;
};

// 1 when the two open files hold the same bytes.
bool sameContent(FILE* a, FILE* b) {
    static char x[65536], y[65536];
    for (;;) {
        size_t n = std::fread(x, 1, sizeof x, a);
        size_t m = std::fread(y, 1, sizeof y, b);
        if (n != m || std::memcmp(x, y, n) != 0) return false;
        if (n == 0) return !std::ferror(a) && !std::ferror(b);
    }
}

FileState checkFile(const Checked& c) {
    FILE* src = host_fopen_inside(c.source.c_str(), sourcePath[0] ? sourcePath : nullptr);
    if (!src) {
        unattendedMessage(
            ("the CD's " + c.source + " cannot be read: " + std::strerror(host_last_errno()))
                .c_str());
        return FILE_NO_SOURCE;
    }
    std::error_code ec;
    fs::file_status st = fs::symlink_status(c.native, ec);
    FileState state = FILE_CHANGED;
    if (!fs::exists(st)) {
        state = FILE_MISSING;
    } else if (fs::is_regular_file(st)) {
        if (FILE* installed = std::fopen(c.native.c_str(), "rb")) {
            if (sameContent(installed, src)) state = FILE_SAME;
            std::fclose(installed);
        }
    }
    std::fclose(src);
    return state;
}

// ---- Repairing ------------------------------------------------------------------------------

// A resolved host path in one spelling: no "." or "..", no trailing '/'.
std::string normalPath(const std::string& native) {
    std::string n = fs::path(native).lexically_normal().string();
    while (n.size() > 1 && n.back() == '/') n.pop_back();
    return n;
}

struct Repair {
    const UninstPlaces* pl;
    std::unordered_set<std::string> madeDirs; // the log's MadeDir entries (normalPath)
    uint64_t written = 0;
    uint32_t total = 0;
};

// Makes the missing folders between the product's folder and the file's
// folder, each only when the log lists it as made. 1 when the file's folder
// is there.
bool makeFolders(Repair& r, const Checked& c) {
    std::string dos = r.pl->productDos;
    std::string native = r.pl->product;
    std::string rel = c.rel;
    size_t at;
    while ((at = rel.find('\\')) != std::string::npos) {
        std::string part = rel.substr(0, at);
        rel.erase(0, at + 1);
        dos += "\\" + part;
        native += "/" + part;
        if (host_is_dir(dos.c_str())) continue;
        if (!r.madeDirs.count(normalPath(native))) {
            unattendedMessage(("the folder " + dos +
                               " is missing and the uninstall log does not list it as made; " +
                               c.dos + " is not restored")
                                  .c_str());
            return false;
        }
        if (host_mkdir(dos.c_str()) != HOST_OK) {
            showStringBox("ErrCreateDir", dos.c_str());
            return false;
        }
    }
    return true;
}

bool repairFile(Repair& r, const Checked& c) {
    std::error_code ec;
    fs::file_status st = fs::symlink_status(c.native, ec);
    if (fs::is_directory(st)) {
        unattendedMessage((c.dos + " is a folder: it is not replaced").c_str());
        return false;
    }
    if (fs::exists(st) && host_remove(c.dos.c_str()) != HOST_OK) {
        unattendedMessage(
            (c.dos + " cannot be replaced: " + std::strerror(host_last_errno())).c_str());
        return false;
    }
    if (!makeFolders(r, c)) return false;
    return transferFile(c.source.c_str(), c.entry.c_str(), c.dos.c_str(), &r.written, r.total) == 1;
}

uint64_t sizeOnCd(const std::string& dos) {
    char native[HOST_PATH_MAX];
    std::error_code ec;
    if (host_to_native(dos.c_str(), native, sizeof native) != HOST_OK) return 0;
    uintmax_t n = fs::file_size(native, ec);
    return ec ? 0 : n;
}

std::string count(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

// ---- The run ------------------------------------------------------------------------------------

namespace {

// The report of /REPORT=: the DOS paths of the files found missing or
// changed, one a line.
void writeReport(const char* report, const std::vector<Checked>& files) {
    if (!report || !*report) return;
    std::string text;
    for (const Checked& c : files)
        if (c.state == FILE_MISSING || c.state == FILE_CHANGED) text += c.dos + "\r\n";
    if (host_write_file(report, text.data(), text.size()) != HOST_OK)
        unattendedMessage((std::string("the report ") + report + " could not be written").c_str());
}

} // namespace

int verifyInstall(int repair, const char* report) {
    instMessageFunc oldMessage = instSetMessageFunc(unattendedMessage);
    const InstallUi* oldUi = panelsSetUi(&installUnattendedUi);
    auto finish = [&](int status) {
        panelsSetUi(oldUi);
        instSetMessageFunc(oldMessage);
        return status;
    };

    unattendedOut(getString("ProgramName"));
    char logPath[HOST_PATH_MAX];
    if (!verifyFindLog(logPath, sizeof logPath)) {
        unattendedMessage((scriptValue("Registry Settings", "Title") +
                           " is not installed on this machine (no Uninstall or App Paths entry "
                           "names it); nothing was checked")
                              .c_str());
        return finish(VERIFY_NOT_INSTALLED);
    }
    std::string text, why;
    UninstLog log;
    UninstPlaces pl;
    if (uninstReadLog(logPath, &text, &log, &why) != UNINST_DONE ||
        uninstLocate(logPath, &pl, &why) != UNINST_DONE) {
        unattendedMessage((why + "; nothing was checked").c_str());
        return finish(VERIFY_NOT_INSTALLED);
    }

    // Judge the whole log before reading or writing anything.
    std::vector<Checked> files;
    std::unordered_set<std::string> listed; // the files' resolved paths, each checked once
    Repair fix{&pl, {}, 0, 0};
    bool refused = false;
    for (const UlogEntry& e : log.entries) {
        std::string native;
        if (e.kind == ULOG_MADEDIR) {
            // Folders elsewhere (made parents, the Start menu's) are not ours to make.
            if (uninstPlaceOf(e.path, &native, &why) && uninstPathInside(native, pl.product, 0))
                fix.madeDirs.insert(normalPath(native));
            continue;
        }
        // A file kept aside (KeptFile) is the user's: judged, never checked.
        if (e.kind != ULOG_COPIED && e.kind != ULOG_KEPTFILE) continue;
        if (uninstPlaceOf(e.path, &native, &why) && !uninstPathInside(native, pl.product, 0))
            why = "it lies outside " + pl.productDos;
        if (!uninstPathInside(native, pl.product, 0)) {
            unattendedMessage(("refused " + e.path + " (line " + std::to_string(e.line) +
                               " of the uninstall log): " + why)
                                  .c_str());
            refused = true;
            continue;
        }
        if (e.kind == ULOG_KEPTFILE) continue;
        Checked c;
        c.native = native;
        c.rel = fs::path(native).lexically_relative(pl.product).string();
        for (char& ch : c.rel)
            if (ch == '/') ch = '\\';
        c.dos = pl.productDos + "\\" + c.rel;
        if (listed.insert(normalPath(native)).second) files.push_back(c);
    }
    if (refused) {
        unattendedMessage(("the uninstall log " + pl.logDos +
                           " names files outside the product's folder; nothing was checked or "
                           "changed")
                              .c_str());
        return finish(VERIFY_NOT_INSTALLED);
    }

    unattendedOut(("Checking " + count(files.size(), "file", "files") + " in " + pl.productDos +
                   " against the CD")
                      .c_str());
    initInstTypes();
    std::map<std::string, std::string> onCd = cdFiles();
    size_t different = 0, errors = 0, checked = 0;
    for (Checked& c : files) {
        auto it = onCd.find(upperPath(c.rel));
        if (it == onCd.end()) {
            unattendedOut(("Not on this CD, not checked: " + c.dos).c_str());
            continue;
        }
        char source[HOST_PATH_MAX];
        if (!sourcePath[0] || !joinPath(source, sizeof source, sourcePath, it->second.c_str()))
            std::snprintf(source, sizeof source, "%s", it->second.c_str());
        c.source = source;
        c.entry = it->second;
        c.state = checkFile(c);
        checked++;
        if (c.state == FILE_NO_SOURCE) errors++;
        if (c.state == FILE_MISSING || c.state == FILE_CHANGED) {
            different++;
            unattendedOut(((c.state == FILE_MISSING ? "Missing: " : "Changed: ") + c.dos).c_str());
        }
    }

    writeReport(report, files);
    if (!repair) {
        if (different == 0 && errors == 0) {
            unattendedOut(
                (count(checked, "file", "files") + " checked: all as on the CD.").c_str());
            return finish(VERIFY_OK);
        }
        if (different)
            unattendedOut((std::to_string(different) + " of " + count(checked, "file", "files") +
                           (different == 1 ? " is" : " are") +
                           " missing or changed; setup /REPAIR copies them again from the CD.")
                              .c_str());
        if (errors)
            unattendedMessage(
                (count(errors, "file", "files") + " could not be checked (see above)").c_str());
        return finish(VERIFY_DIFFERENT);
    }

    if (different == 0) {
        unattendedOut((count(checked, "file", "files") + " checked: nothing to repair.").c_str());
        return finish(errors ? VERIFY_DIFFERENT : VERIFY_OK);
    }
    uint64_t total = 0;
    for (const Checked& c : files)
        if (c.state == FILE_MISSING || c.state == FILE_CHANGED) total += sizeOnCd(c.source);
    fix.total = total > UINT32_MAX ? UINT32_MAX : uint32_t(total);
    unattendedOut("Copying files");
    installUnattendedUi.progressInit("", "");
    size_t restored = 0;
    for (const Checked& c : files) {
        if (c.state != FILE_MISSING && c.state != FILE_CHANGED) continue;
        if (repairFile(fix, c)) {
            restored++;
            unattendedOut(("Restored: " + c.dos).c_str());
        } else {
            errors++;
        }
    }
    installUnattendedUi.progressClose();
    if (errors == 0) {
        unattendedOut((count(restored, "file", "files") + " restored.").c_str());
        return finish(VERIFY_OK);
    }
    unattendedMessage((count(errors, "file", "files") +
                       " could not be checked or restored (see the messages above)")
                          .c_str());
    return finish(VERIFY_DIFFERENT);
}
