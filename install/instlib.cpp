// instlib: allocation shims, the installer's database, and the end programs
// of [End] (see instlib.h).
//
// Decisions of this module:
// - The [End] value is split in a copy; the stored script value is left as
//   it is, so a command can be built twice (a dry run, then the start).
// - A command whose program path or argument line would not fit its buffer
//   (255 / 259 characters) is refused and nothing runs: a cut line could name
//   some other program or file.
// - A program path with a backslash runs in its folder. A relative path is
//   taken from the current folder (the installer's folder); a path with a
//   drive or a leading backslash runs in the folder it names. The path given
//   to the process start is made absolute first, so the program is found
//   after the change of folder. A failed change is ignored: the program then
//   runs in the current folder.
// - strcatAddQuotes quotes on a space only, as the installer always has, but
//   writes the text by the Windows quoting rules: a double quote inside is
//   escaped with a backslash, and backslashes before a quote or before the
//   closing quote are doubled. A plain path comes out as before; a folder
//   typed with a trailing backslash ("C:\My Game\") or a display text with
//   quotes reaches the program as one argument, exactly as it stands.
// - When install.dat cannot be opened, the error box and standard error give
//   the fixed text followed by the archive's host path and the reason (the
//   system's, or that the file is no archive), so a user can tell a missing
//   CD file from a damaged one.
// - The program's command line is the program path, a space and the argument
//   line (just the program path when there are no arguments); lib/host splits
//   it with the Windows rules. No shell is involved.
#include "install/instlib.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "install/instutil.h"
#include "install/memdbg.h"
#include "lib/assoc/assoc.h"
#include "lib/config/config.h"
#include "lib/db/db.h"
#include "lib/host/host.h"
#include "lib/host/text.h"
#include "lib/host/video.h"

const char* errInitDbStr = "Error initializing database.\n";

// ---- Allocation shims --------------------------------------------------

void* assocMalloc(size_t size) {
    return mymalloc(size, "instlib", __LINE__);
}
void* assocRealloc(void* p, size_t size) {
    return p ? myrealloc(p, size, "instlib", __LINE__) : mymalloc(size, "instlib", __LINE__);
}
// The data library releases like the C library: a null pointer is no block.
void assocFree(void* p) {
    if (p) myfree(p, "instlib", __LINE__);
}

void* dbMalloc(size_t size) {
    return mymalloc(size, "instlib", __LINE__);
}
char* dbStrdup(const char* text) {
    return mystrdup(text, "instlib", __LINE__);
}
void dbFree(void* p) {
    if (p) myfree(p, "instlib", __LINE__);
}

void* cfgMalloc(size_t size) {
    return mymalloc(size, "instlib", __LINE__);
}
void* cfgRealloc(void* p, size_t size) {
    return p ? myrealloc(p, size, "instlib", __LINE__) : mymalloc(size, "instlib", __LINE__);
}
void cfgFree(void* p) {
    if (p) myfree(p, "instlib", __LINE__);
}

// ---- Database ----------------------------------------------------------

namespace {

// Why install.dat could not be opened as the database, for the error box:
// the system's reason when the file cannot be read, else that it is no
// archive (db_init reads its directory; a short or foreign file fails there).
std::string archiveFailure(const char* name) {
    char native[HOST_PATH_MAX];
    std::string where = host_to_native(name, native, sizeof native) == HOST_OK ? native : name;
    std::FILE* f = host_fopen(name, "rb");
    if (!f) return where + ": " + std::strerror(host_last_errno());
    std::fclose(f);
    return where + ": not an archive database (its directory cannot be read)";
}

} // namespace

int initDatabase(void) {
    assoc_register_mem(assocMalloc, assocRealloc, assocFree);
    db_register_mem(dbMalloc, dbStrdup, dbFree, 0);
    cfgRegisterMem(cfgMalloc, cfgRealloc, cfgFree);
    if (db_init("install.dat", nullptr, nullptr) < 0) {
        // The system error box (the window system is not up yet) and
        // standard error: the fixed text, then which file and why.
        std::string text = std::string(errInitDbStr) + archiveFailure("install.dat");
        host_error_line(("setup: " + text).c_str());
        host_msgbox("Error", text.c_str(), HOST_MB_OK | HOST_MB_ICONSTOP);
        std::exit(1);
    }
    return 1;
}

// ---- End programs ------------------------------------------------------

namespace {

bool isSeparator(char c) {
    return c == ' ' || c == '\t';
}

bool sameNoCase(const char* a, size_t alen, const char* b) {
    return host_ieq(std::string_view(a, alen), b);
}

// Appends len bytes of text; false (dest unchanged) when they do not fit.
bool append(char* dest, size_t destSize, const char* text, size_t len) {
    size_t used = std::strlen(dest);
    if (used + len >= destSize) return false;
    std::memcpy(dest + used, text, len);
    dest[used + len] = '\0';
    return true;
}

bool append(char* dest, size_t destSize, const char* text) {
    return append(dest, destSize, text, std::strlen(text));
}

const InstallType* chosenType() {
    if (installType < 0 || installType >= numInstTypes || installType >= INST_MAX_TYPES)
        return nullptr;
    return &instTypes[installType];
}

// Appends the replacement of a macro token, or the token itself.
bool appendToken(char* line, size_t size, const char* tok, size_t len) {
    const InstallType* type = chosenType();
    if (sameNoCase(tok, len, "%srcdir%")) return strcatAddQuotes(line, size, sourcePath);
    if (sameNoCase(tok, len, "%srcdrive%"))
        return append(line, size, sourcePath, strnlen(sourcePath, 2));
    if (sameNoCase(tok, len, "%destdir%")) return strcatAddQuotes(line, size, destPath);
    if (sameNoCase(tok, len, "%destdrive%"))
        return append(line, size, destPath, strnlen(destPath, 2));
    if (sameNoCase(tok, len, "%instname%"))
        return strcatAddQuotes(line, size, type ? type->fullName : "");
    if (sameNoCase(tok, len, "%os%")) return append(line, size, "WIN");
    if (sameNoCase(tok, len, "%instsize%")) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%u", type ? type->size : 0u);
        return append(line, size, digits);
    }
    if (sameNoCase(tok, len, "%insttype%")) return append(line, size, type ? type->name : "");
    return append(line, size, tok, len);
}

bool isAbsolute(const char* path) {
    return host_is_sep(path[0]) || (path[0] && path[1] == ':');
}

// The folder part of the program path and the path to start, when the
// program path has a backslash.
void placeProgram(ExternalCommand* cmd) {
    std::snprintf(cmd->launch, sizeof cmd->launch, "%s", cmd->program);
    const char* slash = std::strrchr(cmd->program, '\\');
    if (!slash) return;
    std::array<char, INST_PROGRAM_LEN> folder{};
    std::memcpy(folder.data(), cmd->program, static_cast<size_t>(slash - cmd->program));
    if (host_getcwd(cmd->savedDir, sizeof cmd->savedDir) != HOST_OK) {
        cmd->savedDir[0] = '\0';
        return; // no way back: stay where we are
    }
    if (isAbsolute(cmd->program)) {
        // "\X.EXE" and "C:\X.EXE" run in a drive's root.
        size_t n = std::strlen(folder.data());
        if (n == 0 || folder[n - 1] == ':') append(folder.data(), folder.size(), "\\");
        cmd->changeDir = append(cmd->workDir, sizeof cmd->workDir, folder.data());
    } else {
        cmd->changeDir = joinPath(cmd->workDir, sizeof cmd->workDir, cmd->savedDir, folder.data());
        joinPath(cmd->launch, sizeof cmd->launch, cmd->savedDir, cmd->program);
    }
}

} // namespace

char* strcatAddQuotes(char* dest, size_t destSize, const char* src) {
    if (!dest || !src) return nullptr;
    // Written so that the Windows splitting rules give back src exactly: a
    // quote inside is escaped, and the backslashes before a quote (or before
    // the closing quote) are doubled.
    bool quote = std::strchr(src, ' ') != nullptr;
    std::string out;
    if (quote) out += '"';
    for (const char* p = src;; p++) {
        size_t slashes = 0;
        while (*p == '\\') p++, slashes++;
        if (!*p) {
            out.append(quote ? 2 * slashes : slashes, '\\');
            break;
        }
        if (*p == '"') {
            out.append(2 * slashes + 1, '\\');
        } else {
            out.append(slashes, '\\');
        }
        out += *p;
    }
    if (quote) out += '"';
    if (!append(dest, destSize, out.data(), out.size())) return nullptr;
    return dest;
}

int buildExternalCommand(const char* key, ExternalCommand* cmd) {
    if (!cmd) return 0;
    std::memset(cmd, 0, sizeof *cmd);
    char* value = nullptr;
    if (!key || !settingsInitialized || !cfgGetString(&settings, "End", key, &value) || !value ||
        !*value)
        return 0;

    const char* p = value;
    while (isSeparator(*p)) p++;
    if (!*p) return 0;
    const char* program = p;
    while (*p && !isSeparator(*p)) p++;
    size_t programLen = static_cast<size_t>(p - program);

    // The program path, with its first %os% expanded.
    std::array<char, 2 * INST_PROGRAM_LEN> token{};
    if (programLen >= token.size()) return 0;
    std::memcpy(token.data(), program, programLen);
    std::array<char, 2 * INST_PROGRAM_LEN> expanded{};
    expandMacro(expanded.data(), expanded.size(), token.data());
    if (std::strlen(expanded.data()) >= sizeof cmd->program) return 0;
    std::memcpy(cmd->program, expanded.data(), std::strlen(expanded.data()) + 1);

    // The argument line: the other tokens, one space apart, macros replaced.
    std::array<char, INST_ARGS_LEN> line{};
    bool first = true;
    for (;;) {
        while (isSeparator(*p)) p++;
        if (!*p) break;
        const char* tok = p;
        while (*p && !isSeparator(*p)) p++;
        if (!first && !append(line.data(), line.size(), " ")) return 0;
        if (!appendToken(line.data(), line.size(), tok, static_cast<size_t>(p - tok))) return 0;
        first = false;
    }
    expandMacro(cmd->args, sizeof cmd->args, line.data()); // never longer than line

    std::snprintf(cmd->cmdline, sizeof cmd->cmdline, "%s%s%s", cmd->program,
                  cmd->args[0] ? " " : "", cmd->args);
    placeProgram(cmd);
    return 1;
}

int runExternal(const char* key, int wait) {
    ExternalCommand cmd;
    if (!buildExternalCommand(key, &cmd)) return 0;
    instDebugPrintf("pBuf = %s, argsLine = '%s'\n", cmd.program, cmd.args);
    bool changed = cmd.changeDir && host_chdir(cmd.workDir) == HOST_OK;
    int status = -1;
    int started = host_run(cmd.launch, cmd.cmdline, nullptr, wait, &status);
    if (changed) host_chdir(cmd.savedDir);
    return started == HOST_OK && wait && status == 0;
}
