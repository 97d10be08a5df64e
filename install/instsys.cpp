// instsys: drives and free space, directory creation and the directory
// stack, the roll-back of a cancelled installation and shortcuts. (The
// uninstaller is placed by install/panels.)
//
// Decisions of our own:
// - Free space is kept in 64 bits, so a type of 3.8 GB or more (its size
//   times the allowance passes 4 GB) is installable on a big drive; a
//   32-bit count clamped at 4 GB would never hold it. The display line
//   still shows millions of bytes.
// - DriveListEntry comes from the CD: it is checked (formatFits) before use,
//   with %c/%d/%u-style or %lu-style conversions for the free space. A format
//   that does not fit is replaced by "%c: %u MB".
// - createDir refuses a path of 260 characters or more instead of cutting it
//   (a cut path names another directory).
// - The roll-back reads lines of at most 511 characters; a longer line is
//   skipped whole (its tail is never taken for an entry of its own). It acts
//   only on files inside destPath and on directories inside destPath or
//   above it, and never on a path with a ".." component, so a log that does
//   not come from this installation cannot remove anything else. A KeptFile
//   entry (a file that was there before) is put back from the kept folder
//   once the copies are removed. In a reinstall, the entries carried from
//   the earlier log are left alone and the earlier log is written back.
// - makeShortcut skips a shortcut whose target name is empty, and refuses a
//   [Shortcuts] Folder with a ".." component or a drive (it must stay inside
//   the Programs folder).
#include "install/instsys.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "install/instlink.h"
#include "install/instutil.h"
#include "install/memdbg.h"
#include "install/settings.h"
#include "install/uninst.h"
#include "lib/host/host.h"
#include "tools/qvuninst/places.h"

namespace {

constexpr int kPathSize = INST_PATH_LEN;     // 260
constexpr int kLineSize = UNINST_ENTRY_SIZE; // 512: lines up to 511 characters
constexpr int kDriveLineSize = 100;

// ---- Drive tables --------------------------------------------------------

instFreeSpaceFunc freeSpaceFunc = host_drive_free;

char drives[INST_MAX_DRIVES][3];
uint64_t spaceFree[INST_MAX_DRIVES];
int numDrives[INST_MAX_TYPES];
char* driveList[INST_MAX_TYPES][INST_MAX_DRIVES];
char driveListLetter[INST_MAX_TYPES][INST_MAX_DRIVES];

// ---- Directory stack -----------------------------------------------------

struct DirNode {
    char path[kPathSize];
    DirNode* next;
};
DirNode* top;

void formatDriveLine(char* out, size_t size, char letter, uint32_t mb) {
    const char* format = getString("DriveListEntry");
    if (formatFits(format, "ii"))
        snprintf(out, size, format, letter, static_cast<unsigned>(mb));
    else if (formatFits(format, "il"))
        snprintf(out, size, format, letter, static_cast<unsigned long>(mb));
    else
        snprintf(out, size, "%c: %u MB", letter, static_cast<unsigned>(mb));
}

} // namespace

// ---- Drives ----------------------------------------------------------------

int getDiskFreeSpace(int drive, uint64_t* freeBytes) {
    if (!freeBytes) return 0;
    *freeBytes = 0;
    if (drive < 1 || drive > 26) return 0;
    uint64_t bytes = 0;
    if (freeSpaceFunc(static_cast<char>('A' + drive - 1), &bytes) != HOST_OK) return 0;
    *freeBytes = bytes;
    return 1;
}

instFreeSpaceFunc instSetFreeSpaceFunc(instFreeSpaceFunc f) {
    instFreeSpaceFunc old = freeSpaceFunc;
    freeSpaceFunc = f ? f : host_drive_free;
    return old;
}

int instHasRoom(uint64_t freeBytes, uint32_t typeSize) {
    return static_cast<double>(freeBytes) >= static_cast<double>(typeSize) * INST_SIZE_ALLOWANCE;
}

int getDriveInfo(char (*outDrives)[3], uint64_t* outFree) {
    int n = 0;
    for (int d = 3; d <= 26; d++) {
        uint64_t bytes = 0;
        if (!getDiskFreeSpace(d, &bytes) || bytes == 0) continue;
        outDrives[n][0] = static_cast<char>('A' + d - 1);
        outDrives[n][1] = ':';
        outDrives[n][2] = '\0';
        outFree[n] = bytes;
        n++;
    }
    return n;
}

int initDriveSizes(void) {
    freeDriveSizes();
    int found = getDriveInfo(drives, spaceFree);
    for (int i = 0; i < found; i++)
        instDebugPrintf("Drive %c has %llu space free\n", drives[i][0],
                        static_cast<unsigned long long>(spaceFree[i]));
    int types = numInstTypes < INST_MAX_TYPES ? numInstTypes : INST_MAX_TYPES;
    for (int t = 0; t < types; t++) {
        for (int i = 0; i < found; i++) {
            if (!instHasRoom(spaceFree[i], instTypes[t].size)) continue;
            char line[kDriveLineSize];
            uint64_t mb = spaceFree[i] / 1000000u;
            formatDriveLine(line, sizeof line, drives[i][0],
                            mb > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(mb));
            driveList[t][numDrives[t]] = mystrdup(line, "instsys", __LINE__);
            driveListLetter[t][numDrives[t]] = drives[i][0];
            numDrives[t]++;
        }
    }
    return 1;
}

char** getDriveSizesList(int type, int* count) {
    if (count) *count = 0;
    if (type < 0 || type >= INST_MAX_TYPES || numDrives[type] == 0) return nullptr;
    if (count) *count = numDrives[type];
    return driveList[type];
}

char getDriveLetter(int type, int line) {
    if (type < 0 || type >= INST_MAX_TYPES || line < 0 || line >= numDrives[type]) return 0;
    return driveListLetter[type][line];
}

int freeDriveSizes(void) {
    for (int t = 0; t < INST_MAX_TYPES; t++) {
        for (int i = 0; i < numDrives[t]; i++) {
            myfree(driveList[t][i], "instsys", __LINE__);
            driveList[t][i] = nullptr;
            driveListLetter[t][i] = 0;
        }
        numDrives[t] = 0;
    }
    return 1;
}

// ---- Directories -------------------------------------------------------------

int existsDir(const char* path) {
    return path && host_exists(path) ? 1 : 0;
}

int createDir(const char* path) {
    if (!path) return 0;
    char dir[kPathSize];
    size_t len = strlen(path);
    if (len >= sizeof dir) return 0;
    memcpy(dir, path, len + 1);
    if (len > 0 && dir[len - 1] == '\\') dir[--len] = '\0';

    bool parentMade = false;
    for (;;) {
        int r = host_mkdir(dir);
        if (r == HOST_OK) {
            instDebugPrintf("MadeDir %s\n", dir);
            uninstLogEntry("MadeDir %s", dir);
            return 1;
        }
        if (r == HOST_EEXIST || r == HOST_EACCES) {
            if (existsDir(dir)) return 1;
            instDebugPrintf("CreateDir errno: %d!\n", host_last_errno());
            return 0;
        }
        if (parentMade) return 0;
        char* slash = strrchr(dir, '\\');
        if (!slash || slash == dir) return 0;
        char parent[kPathSize];
        size_t plen = static_cast<size_t>(slash - dir);
        memcpy(parent, dir, plen);
        parent[plen] = '\0';
        if (!createDir(parent)) {
            instDebugPrintf("Couldn't make directory '%s'!\n", parent);
            return 0;
        }
        parentMade = true;
    }
}

int pushDir(const char* path) {
    if (!path || strlen(path) >= sizeof(DirNode::path)) return 0;
    DirNode* node = static_cast<DirNode*>(mymalloc(sizeof(DirNode), "instsys", __LINE__));
    snprintf(node->path, sizeof node->path, "%s", path);
    node->next = top;
    top = node;
    return 1;
}

int processDirStack(void) {
    int failures = 0;
    while (top) {
        DirNode* node = top;
        top = node->next;
        if (host_rmdir(node->path) != HOST_OK) failures++;
        myfree(node, "instsys", __LINE__);
    }
    return failures;
}

// ---- Roll-back -----------------------------------------------------------------

namespace {

// Length of dir without trailing separators.
size_t trimmedLen(const char* dir) {
    size_t n = strlen(dir);
    while (n > 0 && host_is_sep(dir[n - 1])) n--;
    return n;
}

// path lies strictly inside dir (DOS paths, letters compared without case).
bool insideDir(const char* path, const char* dir) {
    size_t n = trimmedLen(dir);
    return n > 0 && strlen(path) > n + 1 && host_ieq_n(path, dir, n) && host_is_sep(path[n]);
}

// path is dir or one of its parents.
bool dirOrAbove(const char* path, const char* dir) {
    size_t n = trimmedLen(path);
    size_t d = strlen(dir);
    return n > 0 && n <= d && host_ieq_n(path, dir, n) && (d == n || host_is_sep(dir[n]));
}

// Reads one line of at most size - 1 characters without its line end.
// Returns 1 for a line, 0 at the end of the file, -1 for a line that was too
// long (the rest of it is skipped).
int readLine(FILE* f, char* buf, size_t size) {
    if (!fgets(buf, static_cast<int>(size), f)) return 0;
    size_t n = strlen(buf);
    bool complete = n > 0 && buf[n - 1] == '\n';
    if (!complete && !feof(f)) {
        int c;
        while ((c = fgetc(f)) != EOF && c != '\n') {
        }
        return -1;
    }
    while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) buf[--n] = '\0';
    return 1;
}

} // namespace

int deinstall(void) {
    char logPath[kPathSize];
    if (!joinPath(logPath, sizeof logPath, destPath, "uninst.log")) logPath[0] = '\0';
    FILE* f = logPath[0] ? host_fopen(logPath, "rb") : nullptr;
    if (!f) {
        showStringBox("ErrFindUninstLog", logPath);
        return 0;
    }

    int failures = 0;
    std::vector<std::string> keptFiles;
    char line[kLineSize];
    int r;
    while ((r = readLine(f, line, sizeof line)) != 0) {
        if (r < 0) {
            instDebugPrintf("Roll-back: line too long, skipped\n");
            continue;
        }
        char* p = line;
        while (*p == ' ' || *p == '\t') p++;
        char* keyword = p;
        while (*p && *p != ' ' && *p != '\t') p++;
        if (!*p) continue; // empty, or no second word
        *p++ = '\0';
        while (*p == ' ' || *p == '\t') p++;
        const char* path = p;
        if (!*path) continue;

        bool copied = host_ieq(keyword, "Copied");
        bool madeDir = host_ieq(keyword, "MadeDir");
        bool kept = host_ieq(keyword, "KeptFile");
        if (!copied && !madeDir && !kept) continue;
        if (host_has_dotdot(path) || ((copied || kept) && !insideDir(path, destPath)) ||
            (madeDir && !insideDir(path, destPath) && !dirOrAbove(path, destPath))) {
            instDebugPrintf("Roll-back: %s is outside the destination, left alone\n", path);
            failures++;
            continue;
        }
        if (kept) {
            keptFiles.emplace_back(path);
        } else if (copied) {
            if (host_remove(path) != HOST_OK) failures++;
        } else if (!pushDir(path)) {
            failures++;
        }
    }
    fclose(f);
    host_remove(logPath);
    uninstRestoreEarlier(); // a reinstall's earlier log goes back

    // The files kept aside go back once the copies are gone, before their
    // folders are removed.
    for (const std::string& path : keptFiles)
        if (placePutBack(placeKeptPath(destPath, path), path) != HOST_OK) failures++;

    failures += processDirStack();
    if (failures != 0) showStringBox("ErrDeinstall", nullptr);
    return failures;
}

// ---- Shortcuts ---------------------------------------------------------------

namespace {

const char* shortcutText(const char* key) {
    char* value = nullptr;
    if (!key || !cfgGetString(&settings, "Shortcuts", key, &value) || !value) return "";
    return value;
}

} // namespace

int makeShortcut(const char* folder, const char* destination, const char* titleKey,
                 const char* targetKey) {
    const char* title = shortcutText(titleKey);
    const char* targetName = shortcutText(targetKey);
    if (!folder || !destination || !targetName[0]) return 0;
    if (host_has_dotdot(folder) || strchr(folder, ':')) return 0;

    char target[kPathSize];
    if (!joinPath(target, sizeof target, destination, targetName)) return 0;
    char programs[kPathSize];
    if (!GetProgramsDirectory(programs, sizeof programs)) return 0;
    char productFolder[kPathSize];
    int n = snprintf(productFolder, sizeof productFolder, "%s\\%s", programs, folder);
    if (n < 0 || static_cast<size_t>(n) >= sizeof productFolder) return 0;
    if (host_mkdir(productFolder) == HOST_OK) uninstLogEntry("MadeDir %s", productFolder);

    instDebugPrintf("%s: fullPath %s\n", title, target);
    if (!existsDir(target)) return 0;
    if (!AddFolderIcon(productFolder, title, target, destination, nullptr, 0, 0)) return 0;
    uninstLogEntry("MadeShortcut %s\\%s.lnk", productFolder, title);
    return 1;
}
