// uninst: the uninstall log writer and moveFile.
//
// Decisions of our own:
// - The copyright line reads "Copyright (C) 1997 Quorvale. All rights reserved."
// - Every line ends with CR LF whatever the host, so the file is the same one
//   the target system would write; readers accept a bare LF as well.
// - An entry longer than 511 characters is dropped, not cut (a cut path would
//   name another file), and the drop is reported on the debug channel.
// - Nothing is written through a link planted at a log's name: the
//   temporary log is made anew (host_fopen_new: what stands at its name is
//   removed, the file is created exclusively), and moveFile writes a new file
//   beside the destination and renames it into place (host_replace_open), so
//   a failed move leaves the destination as it was.
// - moveFile treats a move onto the same file (an installation into the root of drive C, or a
//   destination reached through a folder link) as done instead of truncating
//   the only copy: the files themselves are compared (device and inode), not
//   their path texts.
// - The temporary log is C:\uninst.log, held with the named lock
//   "uninst.log" from uninstCreate until the log has been moved. Two
//   installers running at once must not share it (one would truncate the
//   other's log): a run that finds the lock taken uses the next free one of
//   C:\uninst2.log ... C:\uninst16.log, each with its lock "uninst.log.N".
//   The kept log is always destination\uninst.log. A temporary log left by a
//   run that ended early is not locked, so the next run replaces it. Where no
//   lock can be taken at all (no runtime folder), C:\uninst.log is used as it
//   always was. Drive C always exists in the machine root.
// - A new log starts with the entries of a temporary log left by a run that
//   ended early (killed), and, once closed, of the log it replaces in the
//   destination (an installation into the same folder again): this run's
//   Uninstall then removes what those made too, and nothing they made is
//   left without a log that names it. A cancelled run keeps the earlier log
//   apart (uninstKeepEarlierApart): its roll-back removes only what it made,
//   and the earlier log is put back (uninstRestoreEarlier).
#include "install/uninst.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "install/instutil.h"
#include "install/settings.h"
#include "lib/host/host.h"
#include "lib/host/replace.h"
#include "lib/host/video.h"
#include "tools/qvuninst/uninstlog.h"

namespace {

FILE* fp;
size_t bytes;             // written to fp so far
std::string earlier;      // the log this run's replaces in the destination
bool mergeEarlier = true; // its entries go ahead of this run's when it closes
char tempPath[UNINST_PATH_SIZE];
char finalPath[UNINST_PATH_SIZE];
int tempLock = -1; // the named lock that keeps tempPath this run's

constexpr int kTempSlots = 16;

// A temporary log's slot: its path and the name of the lock that keeps it
// one run's (C:\uninst.log with "uninst.log", else C:\uninstN.log with
// "uninst.log.N").
struct TempSlot {
    char path[32];
    char lock[32];
};
TempSlot tempSlot(int slot) {
    TempSlot t;
    if (slot == 0) {
        snprintf(t.path, sizeof t.path, "C:\\uninst.log");
        snprintf(t.lock, sizeof t.lock, "uninst.log");
    } else {
        snprintf(t.path, sizeof t.path, "C:\\uninst%d.log", slot + 1);
        snprintf(t.lock, sizeof t.lock, "uninst.log.%d", slot + 1);
    }
    return t;
}

// Takes the first free temporary log: C:\uninst.log, else C:\uninstN.log.
void chooseTempPath() {
    host_unlock_named(tempLock);
    tempLock = -1;
    for (int slot = 0; slot < kTempSlots; slot++) {
        TempSlot t = tempSlot(slot);
        int h = host_lock_named(t.lock);
        if (h == VIDEO_EEXIST) continue; // another installer's
        if (h < 0) break;                // no locks here: the fixed place
        tempLock = h;
        snprintf(tempPath, sizeof tempPath, "%s", t.path);
        return;
    }
    snprintf(tempPath, sizeof tempPath, "%s", tempSlot(0).path);
}

constexpr const char* kLineEnd = "\r\n";
constexpr const char* kEndLine = "-- Log End--";

void writeLine(const char* text) {
    fputs(text, fp);
    fputs(kLineEnd, fp);
    bytes += strlen(text) + 2;
}

// The whole file at a DOS path ("" when there is none, or it is larger than
// any log).
std::string readAll(const char* dos) {
    std::string text;
    FILE* f = dos[0] ? host_fopen(dos, "rb") : nullptr;
    if (!f) return text;
    char block[4096];
    size_t got;
    while ((got = fread(block, 1, sizeof block, f)) > 0 && text.size() <= ULOG_SIZE_MAX)
        text.append(block, got);
    fclose(f);
    return text.size() > ULOG_SIZE_MAX ? std::string() : text;
}

// The entry lines of an earlier log, to go ahead of this run's own: the log
// of an earlier installation into the same folder (this run replaces it),
// and the temporary log of a run that ended early (no lock holds it any
// more). So what those runs made is removed by this run's Uninstall. A log
// cut short loses its unfinished last line; a damaged one gives nothing.
std::vector<std::string> entriesOf(std::string text) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    if (text.find("-- Log End--") == std::string::npos) {
        size_t eol = text.rfind('\n');
        text.erase(eol == std::string::npos ? 0 : eol + 1);
        text += "-- Log End--\r\n";
    }
    UninstLog log;
    char err[200];
    if (ulog_parse(text.data(), text.size(), &log, err, sizeof err) != ULOG_OK) {
        instDebugPrintf("Earlier uninstall log not taken over: %s\n", err);
        return out;
    }
    for (const UlogEntry& e : log.entries) {
        if (e.kind == ULOG_ADDEDREGKEY && e.path.empty()) continue;
        std::string line = std::string(ulog_keyword(e.kind)) + " " +
                           (e.kind == ULOG_ADDEDREGKEY ? "\\\\HKEY_LOCAL_MACHINE\\" : "") + e.path;
        if (line.size() < UNINST_ENTRY_SIZE) out.push_back(std::move(line));
    }
    return out;
}

void adoptEntries(const std::string& text) {
    for (const std::string& line : entriesOf(text)) writeLine(line.c_str());
}

// The closed temporary log in three parts: up to its begin line, its lines
// after it (without their line ends), and what follows the last line end.
// False when it has no begin line.
struct LogText {
    std::string head;
    std::vector<std::string> body;
    std::string tail;
};
bool readTempLog(LogText* t) {
    std::string text = readAll(tempPath);
    const std::string begin = std::string("-- Log Begin --") + kLineEnd;
    size_t p = text.find(begin);
    if (p == std::string::npos) return false;
    p += begin.size();
    t->head = text.substr(0, p);
    for (size_t e; (e = text.find(kLineEnd, p)) != std::string::npos; p = e + 2)
        t->body.push_back(text.substr(p, e - p));
    t->tail = text.substr(p);
    return true;
}

// Writes head, then lines, then the tail back over the temporary log.
void writeTempLog(const LogText& t, const std::vector<std::string>& lines, const char* what) {
    std::string text = t.head;
    for (const std::string& line : lines) text += line + kLineEnd;
    text += t.tail;
    if (host_write_file(tempPath, text.data(), text.size()) != HOST_OK)
        instDebugPrintf("Couldn't %s\n", what);
}

// Puts the earlier log's entries ahead of this run's in the closed
// temporary log. An entry this run logged again (a file copied once more)
// is written once, where this run put it.
void mergeEarlierEntries() {
    std::vector<std::string> theirs = entriesOf(earlier);
    LogText t;
    if (theirs.empty() || !readTempLog(&t)) return;
    std::set<std::string> own(t.body.begin(), t.body.end());
    std::vector<std::string> lines;
    for (std::string& line : theirs)
        if (own.insert(line).second) lines.push_back(std::move(line));
    lines.insert(lines.end(), t.body.begin(), t.body.end());
    writeTempLog(t, lines, "take over the earlier log's entries");
}

// A cancelled reinstall: takes out of the closed temporary log the entries
// the earlier log also has (its files copied again over themselves, its
// folders and keys), so the roll-back removes only what this run alone made
// and the earlier installation stays whole.
void dropEarlierEntries() {
    std::vector<std::string> earlierLines = entriesOf(earlier);
    LogText t;
    if (earlierLines.empty() || !readTempLog(&t)) return;
    std::set<std::string> theirs(earlierLines.begin(), earlierLines.end());
    std::vector<std::string> lines;
    for (const std::string& line : t.body)
        if (!theirs.count(line)) lines.push_back(line);
    writeTempLog(t, lines, "leave the earlier log's entries out");
}

} // namespace

std::vector<std::string> uninstStaleCopies(void) {
    std::vector<std::string> copies;
    for (int slot = 0; slot < kTempSlots; slot++) {
        TempSlot t = tempSlot(slot);
        if (fp && std::strcmp(t.path, tempPath) == 0) continue; // this run's own
        int h = host_lock_named(t.lock);
        if (h == VIDEO_EEXIST) continue; // a running installer's
        if (h >= 0) host_unlock_named(h);
        const std::string copied = "Copied ";
        for (const std::string& line : entriesOf(readAll(t.path)))
            if (line.compare(0, copied.size(), copied) == 0)
                copies.push_back(line.substr(copied.size()));
    }
    return copies;
}

const char* uninstTempPath(void) {
    return tempPath;
}
const char* uninstFinalPath(void) {
    return finalPath;
}

int uninstCreate(const char* title, const char* destination) {
    if (fp) { // a second log in one run replaces the first
        fclose(fp);
        fp = nullptr;
    }
    if (!joinPath(finalPath, sizeof finalPath, destination ? destination : "", "uninst.log"))
        finalPath[0] = '\0';
    chooseTempPath();

    // What earlier runs made here and logged becomes this log's (see
    // adoptEntries): read before the temporary file is replaced.
    std::string stale = readAll(tempPath);
    earlier = readAll(finalPath);
    mergeEarlier = true;
    fp = host_fopen_new(tempPath);
    bytes = 0;
    if (!fp) {
        instDebugPrintf("Couldn't create uninstall log %s\n", tempPath);
        host_unlock_named(tempLock);
        tempLock = -1;
        return 0;
    }

    time_t now = time(nullptr);
    struct tm local = {};
    if (const struct tm* t = localtime(&now)) local = *t;
    char line[UNINST_ENTRY_SIZE];

    writeLine("Quorvale Uninstaller Version 1.0 (Jul 10 1997)");
    writeLine("Copyright (C) 1997 Quorvale. All rights reserved.");
    writeLine("");
    writeLine("Installation Report");
    writeLine("Please do not modify this file.");
    writeLine("");
    snprintf(line, sizeof line, "Program: %s", title ? title : "");
    writeLine(line);
    snprintf(line, sizeof line, "Installed: %02d/%02d/%02d at %02d:%02d:%02d.", local.tm_mon + 1,
             local.tm_mday, local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec);
    writeLine(line);
    writeLine("");
    writeLine("-- Log Begin --");
    adoptEntries(stale);
    fflush(fp);
    return 1;
}

int uninstLogEntry(const char* format, ...) {
    char entry[UNINST_ENTRY_SIZE];
    va_list args;
    va_start(args, format);
    int len = vsnprintf(entry, sizeof entry, format, args);
    va_end(args);
    if (len < 0) return 0;
    if (static_cast<size_t>(len) >= sizeof entry) {
        instDebugPrintf("Uninstall log entry too long (%d characters), not written\n", len);
        return len;
    }
    if (fp && bytes + size_t(len) + 2 + strlen(kEndLine) + 2 > UNINST_LOG_MAX) {
        instDebugPrintf("Uninstall log full (%zu bytes), entry not written: %s\n", bytes, entry);
        return len;
    }
    if (fp) {
        writeLine(entry);
        fflush(fp);
    }
    return len;
}

void uninstKeepEarlierApart(void) {
    mergeEarlier = false;
}

int uninstRestoreEarlier(void) {
    if (earlier.empty() || host_exists(finalPath)) return 1;
    return host_write_file(finalPath, earlier.data(), earlier.size()) == HOST_OK ? 1 : 0;
}

int uninstIsOpen(void) {
    return fp ? 1 : 0;
}

size_t uninstLogBytes(void) {
    return fp ? bytes : 0;
}

size_t uninstEntryBytes(const char* keyword, const char* path) {
    return strlen(keyword) + 1 + strlen(path) + strlen(kLineEnd);
}

int uninstClose(void) {
    if (!fp) return 1;
    writeLine(kEndLine);
    fclose(fp);
    fp = nullptr;
    if (mergeEarlier)
        mergeEarlierEntries();
    else
        dropEarlierEntries();
    if (!finalPath[0] || !moveFile(tempPath, finalPath))
        showStringBox("ErrMovingUninst", finalPath);
    host_unlock_named(tempLock);
    tempLock = -1;
    return 1;
}

int moveFile(const char* source, const char* destination) {
    // Already in place; a link standing at the destination is replaced instead.
    if (!host_is_link(destination) && host_same_file(source, destination)) return 1;

    FILE* in = host_fopen(source, "rb");
    if (!in) return 0;
    HostReplace out;
    if (host_replace_open(destination, 0, &out) != HOST_OK) {
        fclose(in);
        return 0;
    }
    char block[4096];
    bool ok = true;
    for (;;) {
        size_t got = fread(block, 1, sizeof block, in);
        if (got == 0) {
            ok = !ferror(in);
            break;
        }
        if (fwrite(block, 1, got, out.fp) != got) {
            ok = false;
            break;
        }
    }
    fclose(in);
    if (!ok) {
        host_replace_abort(&out);
        return 0;
    }
    if (host_replace_commit(&out) != HOST_OK) return 0;
    return host_remove(source) == HOST_OK ? 1 : 0;
}
