// panels: the installation steps behind the panels (see panels.h).
//
// Index
//   state and seam ...... currentState, the screen side, panelsSetUi
//   install panel ....... installPanelNext (the folder's rule, judgeFolderLog,
//                         userFilesAllowed), panelsSetReplaceAnswer
//   file transfer ....... fileListEntryIsSafe, fileListReadLine, fileListOpen,
//                         fileListLogBytes, copyOneFile, transferFile, keepAsideIfNeeded,
//                         finishOwnFile, transferFiles
//   installing panel .... panelInstalling, copyUninstallToWindows
//   outcome ............. installFailures, installRefused, rollBackInstall
//
// Decisions of this module:
// - Blocks of 8192 bytes stay the unit of the progress bar and of the
//   Escape poll: every block of every file gets one poll and one progress
//   update. Underneath, one system call moves up to 128 blocks (1 MiB, by
//   copy_file_range where the system offers it, see host_copy_piece), and
//   the polls and updates of those blocks follow it. A cancel therefore
//   takes effect after at most one such piece has been written; the piece
//   belongs to the partial file, which is removed.
// - Failures are counted (installFailures): each d= folder or f= file that
//   fails, a missing file list, a registry entry that cannot be written, the
//   uninstaller that cannot be placed, an uninstall log that cannot be made
//   or moved. Shortcuts are not counted: a shortcut whose target is not part
//   of the chosen type is skipped by design.
// - A file is copied into a new file beside its destination, which takes
//   the destination's name only once it is whole (host_copy_target and
//   host_copy_commit): a link planted at a product file is replaced, never
//   written through, and a copy that fails, is cancelled or whose source
//   cannot be read leaves whatever stood there as it was. A write that
//   fails (a full disk) is not logged. A source that cannot be read is
//   logged as copied, as the file list promised it, so Uninstall removes
//   what stands at its name.
// - The sources are the CD's plain files: one whose links lead out of the
//   installer's folder (sourcePath), a FIFO or a device is refused with
//   ErrReadFile, and a file is copied only up to the size it had when it
//   was opened.
// - A file list entry must stay inside the destination and the installer's
//   folder: a path that is empty, starts with a separator, names a drive or
//   has a ".." component is refused with ErrCreateDir (d=) or
//   ErrOpenWriteFile (f=) and counts as a failure. A line longer than 259
//   characters is refused whole (a cut path names another file).
// - The destination of an entry is destPath and the entry joined by one
//   backslash (a drive root as destPath gives no doubled backslash).
// - A target that is the source file itself (an installation into the CD's
//   own folder) is refused with ErrOpenWriteFile instead of being emptied.
// - The running total is kept in 64 bits; the bar receives it clamped to 32.
// - Next applies the rule of where a product may lie (tools/qvuninst/
//   places.h, the uninstaller's rule too) before anything is written, so
//   nothing is installed that could not be removed again. A folder holding
//   another product's uninst.log is refused (installing there would replace
//   that log and orphan its product); this product's own log makes the run
//   a reinstall, whose files are the product's and are replaced without a
//   question.
// - Files of the list that stand in the folder and are not the product's
//   are asked about once, on Next, before anything is written (the count
//   and the folder; /S refuses unless /OVERWRITE). Each is then moved to the
//   kept folder just before its copy is made and logged as KeptFile; one
//   that cannot be kept is not replaced (ErrOpenWriteFile, a failure).
// - The uninstaller is written through a temporary file renamed over the old
//   copy (host_write_file), so a running uninstaller is never overwritten
//   and a failed write leaves the old one whole. A member larger than 64 MB
//   is refused (a damaged archive must not make the installer allocate
//   without bound), and the copy is made executable where it is readable: on
//   this host a program file needs the execute bits to be started.
// - On a display the Escape poll pumps the host's events at most once a
//   millisecond (every poll still runs, the pump is what costs); headless,
//   every poll pumps, so a script meets the same block every run. While the
//   input recorder records or plays, every poll pumps on a display too: each
//   poll is a tick of the recorder's clock, and a session recorded in a
//   window must meet the same block in the same tick when it is replayed.
// - The screen side asks its cancel question with win_yes_no and shows its
//   notice with win_msg; when no box can be made there, the question goes to
//   the system box and the notice to sprintfBox's way. Its background is
//   drawn over the Main window.
#include "install/panels.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "install/instsys.h"
#include "install/instutil.h"
#include "install/memdbg.h"
#include "install/registry.h"
#include "install/settings.h"
#include "install/toolkit/window.h"
#include "install/uninst.h"
#include "lib/db/db.h"
#include "lib/host/host.h"
#include "lib/host/registry.h"
#include "lib/host/video.h"
#include "lib/pyx/input.h"
#include "lib/pyx/intrface.h"
#include "lib/pyx/mouse.h"
#include "lib/pyx/vcr.h"
#include "tools/qvuninst/places.h"
#include "tools/qvuninst/uninstaller.h"

int currentState = 0;

namespace {

constexpr int kPathSize = INST_PATH_LEN; // 260
constexpr int kEscape = 27;
// Room in the uninstall log for what follows the copy: registry keys, the
// Start-menu folder and shortcuts, desktop entries and icons.
constexpr size_t kLogReserve = 64 * UNINST_ENTRY_SIZE;

int failures = 0;
int leftovers = 0; // items the last roll-back could not remove
// Removes what the log names with the uninstaller's rules (UNINST_* flags).
int rollBack(int flags);
bool logOpened = false;
bool refused = false; // the last transfer was refused before copying

// ---- The screen side ---------------------------------------------------------

void screenBackground(const char* name) {
    // Over the main window, in the picture's own palette.
    if (name && *name && selectWindow("Main") != -1) windowDisplayWithPalette(name, nullptr);
}

void screenStep(const char* text) {
    instDebugPrintf("%s\n", text);
}

// The colour code of the copy's boxes: scheme colour 3 with a shadow.
constexpr int kBoxColour = 0x10104;

void screenNotice(const char* text) {
    // Without a box on the screen the text takes the message box's way.
    if (win_msg(text, 100, 100, kBoxColour) != 0) sprintfBox("%s", text);
}

int screenPoll(void) {
    // A display's event pump costs microseconds, as much as copying a block
    // from a warm cache. It runs at most once a millisecond of real time;
    // keys pressed in between wait in the host's queue for it. The headless
    // screen is pumped at every poll, so scripted runs stay the same.
    static const bool everyPoll = std::strcmp(video_backend_name(), "headless") == 0;
    static std::chrono::steady_clock::time_point last;
    if (!everyPoll && vcr_status() == VCR_IDLE) {
        auto now = std::chrono::steady_clock::now();
        if (now - last < std::chrono::milliseconds(1)) return 0;
        last = now;
    }
    int code = get_input();
    return code == kEscape || code == INPUT_KEY_CLOSE ? 1 : 0;
}

int screenAsk(const char* question) {
    int answer = win_yes_no(question, 170, 140, kBoxColour);
    if (answer >= 0) return answer;
    // No box on the screen: the system's question box.
    return host_msgbox(getString("ProgramName"), question, HOST_MB_YESNO | HOST_MB_ICONQUESTION) ==
           HOST_ID_YES;
}

const InstallUi* ui = &installScreenUi;

} // namespace

const InstallUi installScreenUi = {
    .showBackground = screenBackground,
    .hideMouse = mouse_hide,
    .showMouse = mouse_show,
    .step = screenStep,
    .progressInit = progressInit,
    .progressUpdate = progressUpdate,
    .progressClose = progressClose,
    .notice = screenNotice,
    .pollCancel = screenPoll,
    .askCancel = screenAsk,
    .stopRequested = nullptr, // a close request after the copy is the finish panel's OK
};

const InstallUi* panelsSetUi(const InstallUi* next) {
    const InstallUi* old = ui;
    ui = next ? next : &installScreenUi;
    return old;
}

const InstallUi* panelsUi(void) {
    return ui;
}

// ---- Install panel ---------------------------------------------------------------

namespace {

const char* scriptText(const char* section, const char* key) {
    char* value = nullptr;
    if (!cfgGetString(&settings, section, key, &value) || !value) return "";
    return value;
}

// ErrFreeSpace takes the drive letter as a character.
void showFreeSpaceBox(char letter) {
    const char* text = getString("ErrFreeSpace");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    if (formatFits(text, "i"))
        sprintfBox(text, letter);
    else
        sprintfBox("%s", text);
#pragma GCC diagnostic pop
}

// ErrFolderRefused takes the folder and the reason.
void showFolderRefused(const char* folder, const std::string& why) {
    const char* text = getStringOr("ErrFolderRefused", "The folder %s cannot hold this product: "
                                                       "%s.\nChoose another folder.");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    if (formatFits(text, "ss"))
        sprintfBox(text, folder, why.c_str());
    else
        sprintfBox("%s", text);
#pragma GCC diagnostic pop
}

// -1: ask on the screen; 0: refuse; 1: go on (setup /S /OVERWRITE).
int replaceAnswer = -1;

// The files an earlier installation of this product into the destination
// copied (a reinstall), resolved.
std::unordered_set<std::string> ownFiles; // resolved host paths

bool isOwnFile(const std::string& native) {
    return ownFiles.count(native) != 0; // both resolved the same way (places.h)
}

// The folder's uninstall log, when there is one: another product's refuses
// the folder; this product's makes the installation a reinstall over it.
bool judgeFolderLog(const std::string& folder) {
    ownFiles.clear();
    // What a run killed halfway copied is taken over by this run's log.
    for (const std::string& dos : uninstStaleCopies()) {
        std::string native, why;
        if (uninstPlaceOf(dos, &native, &why)) ownFiles.insert(native);
    }
    char path[kPathSize];
    if (!joinPath(path, sizeof path, folder.c_str(), "uninst.log") || !host_exists(path))
        return true;
    // A link planted at the log's name is no product's log; it is replaced
    // (never written through) when the new log is moved into place.
    if (host_is_link(path)) return true;
    std::string text, why;
    UninstLog log;
    if (uninstReadLog(path, &text, &log, &why) != UNINST_DONE) {
        showFolderRefused(folder.c_str(), "it holds an uninstall log that cannot be read");
        return false;
    }
    const char* title = scriptText("Install", "Title");
    if (log.program != title) {
        showFolderRefused(folder.c_str(),
                          "it holds " +
                              (log.program.empty() ? std::string("another product") : log.program) +
                              " (its uninstall log); remove that product first");
        return false;
    }
    for (const UlogEntry& e : log.entries) {
        std::string native;
        if (e.kind == ULOG_COPIED && uninstPlaceOf(e.path, &native, &why)) ownFiles.insert(native);
    }
    return true;
}

// The files of the type's list that stand in the folder and that this
// product did not install: the user is asked before they are replaced
// (they are kept aside, and put back by the uninstall). False when the
// installation must not go on.
bool userFilesAllowed(int type, const std::string& folder) {
    db_file* list = fileListOpen(type);
    if (!list) return true; // the copy reports the missing list
    int count = 0;
    std::string first;
    char line[kPathSize];
    int r;
    while ((r = fileListReadLine(list, line, sizeof line)) != 0) {
        if (r < 0 || line[0] != 'f' || line[1] != '=' || !fileListEntryIsSafe(line + 2)) continue;
        char dest[kPathSize];
        if (!joinPath(dest, sizeof dest, folder.c_str(), line + 2) || !host_exists(dest) ||
            host_is_dir(dest) || isOwnFile(uninstResolveDos(dest)))
            continue;
        if (count++ == 0) first = line + 2;
    }
    db_fclose(list);
    if (count == 0) return true;
    std::string files = std::to_string(count) + (count == 1 ? " file" : " files");
    if (replaceAnswer == 0) {
        sprintfBox(
            "%s already holds %s that this product would replace but did not install (%s%s); "
            "nothing was installed. /OVERWRITE keeps them aside, and the uninstall "
            "puts them back.",
            folder.c_str(), files.c_str(), first.c_str(), count > 1 ? ", ..." : "");
        return false;
    }
    if (replaceAnswer == 1) {
        ui->step(("Keeping " + files +
                  " aside that this product replaces (/OVERWRITE); the "
                  "uninstall puts them back")
                     .c_str());
        return true;
    }
    const char* text =
        getStringOr("AskReplaceFiles", "The folder %s already holds %d files that this product did "
                                       "not install.\nThey are kept aside and put back when the "
                                       "product is removed.\nReplace them?");
    char question[1024];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (formatFits(text, "si"))
        std::snprintf(question, sizeof question, text, folder.c_str(), count);
    else
        std::snprintf(question, sizeof question, "%s", text);
#pragma GCC diagnostic pop
    return screenAsk(question) == 1;
}

} // namespace

void panelsSetReplaceAnswer(int answer) {
    replaceAnswer = answer < 0 ? -1 : answer > 0 ? 1 : 0;
}

int installPanelNext(int type, int driveLine, const char* dirText) {
    if (type < 0 || type >= numInstTypes || type >= INST_MAX_TYPES) type = 0;
    if (!dirText) dirText = "";
    installType = type;
    int count = 0;
    getDriveSizesList(type, &count);
    if (count == 0) {
        showStringBox("ErrNoDrivesFree", nullptr);
        return 0;
    }
    if (driveLine < 0 || driveLine >= count) driveLine = 0;

    char dest[kPathSize];
    int n;
    if (dirText[0] && dirText[1] == ':') {
        char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(dirText[0])));
        uint64_t freeBytes = 0;
        if (letter < 'A' || letter > 'Z' || !getDiskFreeSpace(letter - 'A' + 1, &freeBytes)) {
            showStringBox("ErrNoDrive", nullptr);
            return 0;
        }
        if (!instHasRoom(freeBytes, instTypes[type].size)) {
            showFreeSpaceBox(dirText[0]);
            return 0;
        }
        n = std::snprintf(dest, sizeof dest, "%s", dirText);
    } else {
        const char* sep = host_is_sep(dirText[0]) ? "" : "\\";
        n = std::snprintf(dest, sizeof dest, "%c:%s%s", getDriveLetter(type, driveLine), sep,
                          dirText);
    }
    if (n < 0 || static_cast<size_t>(n) >= sizeof dest) {
        showStringBox("ErrCreateDir", dirText);
        return 0;
    }
    // Where a product may lie (the uninstaller's rule too), before anything
    // is written; the folder in its normal form from here on.
    std::string folder, native, why;
    if (!placeProductFolder(dest, sourcePath, &folder, &native, &why)) {
        showFolderRefused(dest, why);
        return 0;
    }
    if (!judgeFolderLog(folder) || !userFilesAllowed(type, folder)) return 0;

    instDebugPrintf("DestPath = %s\n", folder.c_str());
    std::snprintf(destPath, sizeof destPath, "%s", folder.c_str());
    failures = 0;
    logOpened = uninstCreate(scriptText("Install", "Title"), destPath) == 1;
    createDir(destPath);
    instDebugPrintf("destPath = '%s'\n", destPath);
    return 1;
}

// ---- File transfer -----------------------------------------------------------------

namespace {

enum CopyResult { COPY_DONE, COPY_FAILED, COPY_CANCELLED };

struct Transfer {
    uint64_t written; // bytes written so far
    uint32_t size;    // the type's size
};

// One block's poll and progress. False when the user cancels.
bool block(Transfer& t, uint32_t bytes) {
    if (ui->pollCancel()) {
        ui->showMouse();
        if (ui->askCancel(getString("InstallCancelStr"))) return false;
        ui->hideMouse();
    }
    t.written += bytes;
    ui->progressUpdate(t.written > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(t.written),
                       t.size);
    return true;
}

// ErrWriteFile takes the system's error number and the destination path.
void showWriteError(int error, const char* dest) {
    const char* text = getString("ErrWriteFile");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    if (formatFits(text, "is"))
        sprintfBox(text, error, dest);
    else
        sprintfBox("%s", text);
#pragma GCC diagnostic pop
}

// source is opened; entry, the list's text, names it in ErrReadFile. The
// copy is written beside dest and takes its place only when it is whole.
CopyResult copyOneFile(Transfer& t, const char* source, const char* entry, const char* dest) {
    int in = host_copy_source(source, sourcePath[0] ? sourcePath : nullptr);
    int out = host_copy_target(dest, in);
    if (out < 0) {
        if (in >= 0) host_copy_close(in);
        showStringBox("ErrOpenWriteFile", dest);
        return COPY_FAILED;
    }
    auto readFailed = [&]() {
        host_copy_close(out);
        if (in >= 0) host_copy_close(in);
        showStringBox("ErrReadFile", entry);
        uninstLogEntry("Copied %s", dest);
        return COPY_FAILED;
    };
    auto writeFailed = [&](int error) {
        host_copy_close(in);
        host_copy_close(out);
        showWriteError(error, dest);
        return COPY_FAILED;
    };
    if (in < 0) return readFailed();

    for (;;) {
        int side = 0;
        int64_t moved = host_copy_piece(in, out, TRANSFER_PIECE, &side);
        if (moved < 0)
            return side == HOST_COPY_WRITE ? writeFailed(host_last_errno()) : readFailed();
        if (moved == 0) break;
        for (int64_t left = moved; left > 0; left -= TRANSFER_BLOCK) {
            uint32_t bytes = left < TRANSFER_BLOCK ? static_cast<uint32_t>(left) : TRANSFER_BLOCK;
            if (!block(t, bytes)) {
                host_copy_close(in);
                host_copy_close(out);
                return COPY_CANCELLED;
            }
        }
    }
    host_copy_exec_bits(in, out);
    host_copy_close(in);
    if (host_copy_commit(out) != HOST_OK) {
        showWriteError(host_last_errno(), dest);
        return COPY_FAILED;
    }
    uninstLogEntry("Copied %s", dest);
    return COPY_DONE;
}

} // namespace

int fileListEntryIsSafe(const char* path) {
    return path[0] && !host_is_sep(path[0]) && !std::strchr(path, ':') && !host_has_dotdot(path);
}

int fileListReadLine(db_file* list, char* line, int size) {
    if (!db_fgets(line, size, list)) return 0;
    size_t n = std::strlen(line);
    if (n > 0 && line[n - 1] == '\n') {
        line[--n] = '\0';
        if (n > 0 && line[n - 1] == '\r') line[--n] = '\0';
        return 1;
    }
    if (db_feof(list)) return 1; // the last line, without a line end
    char rest[kPathSize];
    while (db_fgets(rest, sizeof rest, list)) {
        size_t r = std::strlen(rest);
        if (r > 0 && rest[r - 1] == '\n') break;
    }
    return -1;
}

db_file* fileListOpen(int type) {
    const InstallType& t = instTypes[type >= 0 && type < INST_MAX_TYPES ? type : 0];
    const char* listName = scriptText(t.name, "List");
    if (!*listName) return nullptr;
    char name[kPathSize];
    expandMacro(name, sizeof name, listName);
    instDebugPrintf("File list: %s\n", name);
    return db_fopen(name, "rt");
}

uint64_t fileListLogBytes(int type) {
    db_file* list = fileListOpen(type);
    if (!list) return 0;
    uint64_t total = 0;
    size_t dest = std::strlen(destPath);
    char line[kPathSize];
    int r;
    while ((r = fileListReadLine(list, line, sizeof line)) != 0) {
        if (r < 0 || line[1] != '=' || (line[0] != 'd' && line[0] != 'f')) continue;
        // The keyword, a space, destPath, a backslash, the entry, the line end.
        total += uninstEntryBytes(line[0] == 'd' ? "MadeDir" : "Copied", line + 2) + dest + 1;
    }
    db_fclose(list);
    return total;
}

int transferFile(const char* source, const char* entry, const char* dest, uint64_t* written,
                 uint32_t total) {
    Transfer t = {*written, total};
    CopyResult c = copyOneFile(t, source, entry, dest);
    *written = t.written;
    return c == COPY_DONE ? 1 : c == COPY_CANCELLED ? -1 : 0;
}

namespace {

// A file of the list that stands in the destination and that this product
// did not install (the user agreed on the install panel) is moved aside
// below the kept folder and logged as KeptFile, before its Copied line, so
// the uninstall and the roll-back put it back once the copy is gone. False
// (after a message) when it cannot be kept: then it is not replaced.
//
// The product's own file of an earlier installation (a reinstall) is moved
// beside itself while its new copy is made (*own names it), so a cancelled
// or failed copy, which removes its partial file, leaves the earlier one.
bool keepAsideIfNeeded(const char* dest, std::string* own) {
    own->clear();
    if (!host_exists(dest) || host_is_dir(dest)) return true;
    if (isOwnFile(uninstResolveDos(dest))) {
        std::string old = std::string(dest) + ".qvold";
        if (placeKeepAside(dest, old) == HOST_OK) *own = old;
        return true;
    }
    std::string kept = placeKeptPath(destPath, dest);
    size_t cut = kept.find_last_of('\\');
    int rc = HOST_EFAIL;
    if (uninstIsOpen() && !kept.empty() && createDir(kept.substr(0, cut).c_str()))
        rc = placeKeepAside(dest, kept);
    if (rc != HOST_OK) {
        instDebugPrintf("%s cannot be kept aside (%d), not replaced\n", dest, rc);
        showStringBox("ErrOpenWriteFile", dest);
        return false;
    }
    uninstLogEntry("KeptFile %s", dest);
    return true;
}

// After the copy of dest: the earlier copy moved beside it goes, or comes
// back when the new one was not made.
void finishOwnFile(const std::string& own, const char* dest, bool copied) {
    if (own.empty()) return;
    if (copied) {
        host_remove(own.c_str());
        return;
    }
    host_remove(dest);
    placePutBack(own, dest);
}

} // namespace

void transferFiles(void) {
    refused = false;
    if (!ui->progressInit(scriptText("Installing", "ProgressEmpty"),
                          scriptText("Installing", "ProgressFull")))
        ui->notice(getString("ErrProgress"));

    const InstallType& type =
        instTypes[installType >= 0 && installType < INST_MAX_TYPES ? installType : 0];
    db_file* list = fileListOpen(installType);
    if (!list) {
        showStringBox("ErrFileList", nullptr);
        ui->progressClose();
        failures++;
        return;
    }
    // The log must stay one the uninstaller reads: a list whose entries
    // would take it past that is refused before anything is copied, and the
    // installation is rolled back.
    if (uninstIsOpen() &&
        uninstLogBytes() + fileListLogBytes(installType) + kLogReserve > UNINST_LOG_MAX) {
        sprintfBox("The file list of %s names more files than an uninstall log can hold "
                   "(%zu bytes); nothing was copied.",
                   type.name, UNINST_LOG_MAX);
        db_fclose(list);
        ui->progressClose();
        failures++;
        refused = true;
        currentState = PANEL_QUIT;
        return;
    }

    Transfer t = {0, type.size};
    char line[kPathSize];
    int r;
    while ((r = fileListReadLine(list, line, sizeof line)) != 0) {
        bool isDir = line[0] == 'd' && line[1] == '=';
        bool isFile = line[0] == 'f' && line[1] == '=';
        if (r < 0) {
            instDebugPrintf("File list line longer than %d characters, refused\n", kPathSize - 1);
            failures++;
            continue;
        }
        if (!isDir && !isFile) continue;
        const char* entry = line + 2;
        char dest[kPathSize];
        if (!fileListEntryIsSafe(entry) || !joinPath(dest, sizeof dest, destPath, entry)) {
            instDebugPrintf("File list entry '%s' refused\n", entry);
            showStringBox(isDir ? "ErrCreateDir" : "ErrOpenWriteFile", entry);
            failures++;
            continue;
        }
        if (isDir) {
            if (!createDir(dest)) {
                showStringBox("ErrCreateDir", dest);
                failures++;
            }
            continue;
        }
        // The source is taken from the installer's folder; sourcePath names it
        // (the same folder as the current one, found without asking for it).
        char source[kPathSize];
        if (!sourcePath[0] || !joinPath(source, sizeof source, sourcePath, entry))
            std::snprintf(source, sizeof source, "%s", entry);
        std::string own;
        if (!keepAsideIfNeeded(dest, &own)) {
            failures++;
            continue;
        }
        CopyResult c = copyOneFile(t, source, entry, dest);
        finishOwnFile(own, dest, c == COPY_DONE);
        if (c == COPY_FAILED) failures++;
        if (c == COPY_CANCELLED) {
            ui->progressClose();
            db_fclose(list);
            currentState = PANEL_QUIT;
            return;
        }
    }
    db_fclose(list);
    instDebugPrintf("TotalWritten: %llu, TotalSize: %u\n",
                    static_cast<unsigned long long>(t.written), t.size);
    ui->progressClose();
}

// ---- Installing panel ------------------------------------------------------------------

int panelInstalling(void) {
    currentState = 0;
    leftovers = 0;
    char* background = nullptr;
    if (cfgGetString(&settings, "Installing", "Background", &background) && background) {
        instDebugPrintf("Display screen, %s ...\n", background);
        ui->showBackground(background);
    }

    instDebugPrintf("About to enter transfer files...\n");
    ui->step("Copying files");
    ui->hideMouse();
    transferFiles();
    ui->showMouse();

    if (currentState != PANEL_QUIT) {
        const char* title = scriptText("Registry Settings", "Title");
        const char* company = scriptText("Registry Settings", "Company");
        const char* executable = scriptText("Registry Settings", "Executable");
        const char* version = scriptText("Registry Settings", "Version");
        if (!*title || !*company || !*executable || !*version) {
            // Without them there is no Uninstall entry: a failure, named.
            std::string missing;
            for (const char* key : {"Title", "Company", "Executable", "Version"})
                if (!*scriptText("Registry Settings", key))
                    missing += std::string(missing.empty() ? "" : ", ") + key;
            sprintfBox("Some registry entries are missing in INSTALL.INI!\n[Registry Settings] %s",
                       missing.c_str());
            failures++;
        } else {
            instDebugPrintf("Adding registry keys...\n");
            ui->step("Adding registry keys");
            regSetLogFunc(uninstLogEntry);
            if (!regAddAppKeys(company, title, version, destPath, executable)) failures++;
            if (!regAddUninstallKey(title, destPath)) failures++;
        }
        ui->step("Making shortcuts");
        const char* folder = scriptText("Shortcuts", "Folder");
        makeShortcut(folder, destPath, "ProductTitle", "ProductExe");
        makeShortcut(folder, destPath, "Readme", "ReadmeFile");
        makeShortcut(folder, destPath, "Ereg", "EregExe");
        ui->step("Placing the uninstaller");
        if (!copyUninstallToWindows()) failures++;
        // A request to stop that came during these steps (SIGTERM under /S)
        // is the copy's cancel, question and all.
        if (ui->stopRequested && ui->stopRequested()) {
            ui->showMouse();
            if (ui->askCancel(getString("InstallCancelStr"))) currentState = PANEL_QUIT;
        }
    }
    if (currentState == 0) currentState = PANEL_DONE;

    ui->step("Closing the uninstall log");
    // A cancelled run undoes only what it made: an earlier installation
    // into the same folder keeps its own log.
    if (currentState == PANEL_QUIT) uninstKeepEarlierApart();
    uninstClose();
    if (!logOpened || !host_exists(uninstFinalPath())) failures++;
    logOpened = false;

    if (currentState == PANEL_QUIT) {
        ui->step("Rolling back");
        if (rollBack(UNINST_LOG_ONLY)) uninstRestoreEarlier();
    }
    return currentState;
}

namespace {

// Adds the execute bits wherever the file is readable: on this host a
// program file needs them to be started.
void markExecutable(const char* dos) {
    namespace fs = std::filesystem;
    char native[HOST_PATH_MAX];
    if (host_to_native(dos, native, sizeof native) != HOST_OK) return;
    std::error_code ec;
    fs::perms p = fs::status(native, ec).permissions();
    if (ec) return;
    fs::perms x = fs::perms::none;
    if ((p & fs::perms::owner_read) != fs::perms::none) x |= fs::perms::owner_exec;
    if ((p & fs::perms::group_read) != fs::perms::none) x |= fs::perms::group_exec;
    if ((p & fs::perms::others_read) != fs::perms::none) x |= fs::perms::others_exec;
    fs::permissions(native, x, fs::perm_options::add, ec);
}

} // namespace

int copyUninstallToWindows(void) {
    constexpr long kMaxSize = 64l << 20;
    char windows[kPathSize];
    if (host_windows_dir(windows, sizeof windows) < 0) windows[0] = '\0';

    db_file* member = db_fopen("qvuninst.exe", "rb");
    if (!member) {
        showStringBox("ErrUninstOpen", nullptr);
        return 0;
    }
    long length = db_filelength(member);
    db_fclose(member);
    if (length <= 0 || length > kMaxSize) {
        showStringBox("ErrUninstWrite", nullptr);
        return 0;
    }
    void* buf = mymalloc(static_cast<size_t>(length), "panels", __LINE__);
    char target[kPathSize];
    bool ok = db_read_to_buf("qvuninst.exe", buf) != -1 &&
              joinPath(target, sizeof target, windows, "qvuninst.exe") &&
              host_write_file(target, buf, static_cast<size_t>(length)) == HOST_OK;
    myfree(buf, "panels", __LINE__);
    if (!ok) {
        showStringBox("ErrUninstWrite", nullptr);
        return 0;
    }
    markExecutable(target);
    return 1;
}

// ---- Outcome ------------------------------------------------------------------------------

int installFailures(void) {
    return failures;
}

int installRefused(void) {
    return refused ? 1 : 0;
}

int installLeftovers(void) {
    return leftovers;
}

int rollBackInstall(void) {
    return rollBack(0);
}

namespace {

int rollBack(int flags) {
    // The log is in the destination, or still at its temporary place when
    // it could not be moved there (a full disk).
    const char* log = uninstFinalPath();
    const char* product = nullptr;
    if (!host_exists(log) && uninstTempPath()[0] && host_exists(uninstTempPath())) {
        log = uninstTempPath();
        product = destPath;
    }
    instDebugPrintf("Rolling back from %s\n", log);
    UninstReport report;
    int rc = uninstRunFor(log, product, flags, nullptr, &report);
    if (rc == UNINST_DONE) {
        leftovers = 0;
        return 1;
    }
    leftovers = report.problems.empty() ? 1 : static_cast<int>(report.problems.size());
    std::string text = "These items could not be removed:";
    constexpr size_t kListed = 12;
    for (size_t i = 0; i < report.problems.size() && i < kListed; i++)
        text += "\n" + report.problems[i];
    if (report.problems.size() > kListed)
        text += "\n(and " + std::to_string(report.problems.size() - kListed) + " more)";
    sprintfBox("%s", text.c_str());
    return 0;
}

} // namespace
