// uninst: the uninstall log writer and moveFile.
//
// Decisions of our own:
// - The copyright line reads "Copyright (C) 1997 Quorvale. All rights reserved."
// - Every line ends with CR LF whatever the host, so the file is the same one
//   the target system would write; readers accept a bare LF as well.
// - An entry longer than 511 characters is dropped, not cut (a cut path would
//   name another file), and the drop is reported on the debug channel.
// - moveFile removes a partial destination after a failed copy, and treats a
//   move onto the same file (an installation into the root of drive C, or a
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
// - A reinstall (the destination holds this product's log) would replace
//   the earlier log and with it the folders and files only it names, and the
//   files it kept aside: its entries are carried into the new log, first and
//   each once, and an entry the new run logs again is not written twice.
//   The earlier log's bytes stay in memory until the next uninstCreate, so a
//   roll-back can leave the earlier installation as it was.
#include "install/uninst.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <string>

#include "install/instutil.h"
#include "install/settings.h"
#include "lib/host/host.h"
#include "lib/host/video.h"
#include "tools/qvuninst/uninstlog.h"

namespace {

FILE* fp;
char tempPath[UNINST_PATH_SIZE];
char finalPath[UNINST_PATH_SIZE];
int tempLock = -1; // the named lock that keeps tempPath this run's

// A reinstall: the earlier log's bytes and its entries as lines.
std::string previousText;
std::set<std::string> carried;

constexpr int kTempSlots = 16;

// Takes the first free temporary log: C:\uninst.log, else C:\uninstN.log.
void chooseTempPath() {
    host_unlock_named(tempLock);
    tempLock = -1;
    for (int slot = 0; slot < kTempSlots; slot++) {
        char lockName[32];
        if (slot == 0)
            snprintf(lockName, sizeof lockName, "uninst.log");
        else
            snprintf(lockName, sizeof lockName, "uninst.log.%d", slot + 1);
        int h = host_lock_named(lockName);
        if (h == VIDEO_EEXIST) continue; // another installer's
        if (h < 0) break;                // no locks here: the fixed place
        tempLock = h;
        if (slot > 0) {
            snprintf(tempPath, sizeof tempPath, "C:\\uninst%d.log", slot + 1);
            return;
        }
        break;
    }
    snprintf(tempPath, sizeof tempPath, "C:\\%s", "uninst.log");
}

constexpr const char* kLineEnd = "\r\n";

void writeLine(const char* text) {
    fputs(text, fp);
    fputs(kLineEnd, fp);
}

} // namespace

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
    previousText.clear();
    carried.clear();
    chooseTempPath();

    fp = host_fopen(tempPath, "wb");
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
    if (fp && !carried.count(entry)) {
        writeLine(entry);
        fflush(fp);
    }
    return len;
}

int uninstCarry(const char* text, size_t size) {
    previousText.clear();
    carried.clear();
    UninstLog previous;
    char err[200];
    if (!fp || !text || ulog_parse(text, size, &previous, err, sizeof err) != ULOG_OK) return 0;
    for (const UlogEntry& e : previous.entries) {
        if (e.kind == ULOG_ADDEDREGKEY && e.path.empty()) continue; // no key of ours
        std::string line = std::string(ulog_keyword(e.kind)) + " " +
                           (e.kind == ULOG_ADDEDREGKEY ? "\\\\HKEY_LOCAL_MACHINE\\" : "") + e.path;
        if (line.size() >= UNINST_ENTRY_SIZE || !carried.insert(line).second) continue;
        writeLine(line.c_str());
    }
    fflush(fp);
    previousText.assign(text, size);
    return 1;
}

int uninstIsCarried(const char* entry) {
    return entry && carried.count(entry) ? 1 : 0;
}

int uninstRestorePrevious(const char* logPath) {
    if (previousText.empty() || !logPath || !*logPath) return 0;
    return host_write_file(logPath, previousText.data(), previousText.size()) == HOST_OK ? 1 : 0;
}

int uninstIsOpen(void) {
    return fp ? 1 : 0;
}

int uninstClose(void) {
    if (!fp) return 1;
    writeLine("-- Log End--");
    fclose(fp);
    fp = nullptr;
    if (!finalPath[0] || !moveFile(tempPath, finalPath))
        showStringBox("ErrMovingUninst", finalPath);
    host_unlock_named(tempLock);
    tempLock = -1;
    return 1;
}

int moveFile(const char* source, const char* destination) {
    if (host_same_file(source, destination)) return 1; // already in place

    FILE* in = host_fopen(source, "rb");
    if (!in) return 0;
    FILE* out = host_fopen(destination, "wb");
    if (!out) {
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
        if (fwrite(block, 1, got, out) != got) {
            ok = false;
            break;
        }
    }
    fclose(in);
    if (fclose(out) != 0) ok = false;
    if (!ok) {
        host_remove(destination);
        return 0;
    }
    return host_remove(source) == HOST_OK ? 1 : 0;
}
