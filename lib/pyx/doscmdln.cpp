// doscmdln: splits the command line into argc and argv.
//
// The program's path is read from the host and cut at 255 characters, as
// the buffer it is read into holds 256 bytes with the terminator.
#include "lib/pyx/doscmdln.h"
#include "lib/pyx/memory.h"

#include "lib/host/video.h"

#include <cctype>
#include <cstring>

// Builds and releases a record of separately allocated strings: the program's path, then the words
// of the text. Creating resets the record without freeing it, so a filled one must be destroyed
// first. argc counts only finished elements, so a failure at any step releases exactly what was
// stored.
void DOSCmdLineInit(DOSCmdLine* cmd, const char*) {
    if (!cmd) return;
    cmd->argc = 0;
    cmd->argv = nullptr;
}

static char* copy_text(const char* s, size_t n) {
    char* p = static_cast<char*>(mem_malloc(n + 1));
    if (!p) return nullptr;
    std::memcpy(p, s, n);
    p[n] = '\0';
    return p;
}

int DOSCmdLineCreate(DOSCmdLine* cmd, const char* text) {
    if (!cmd) return 0;
    DOSCmdLineInit(cmd, text);
    char path[DOSCMDLINE_PATH_MAX];
    if (host_self_path(path, sizeof path) != VIDEO_OK) return DOSCmdLineFatalError(cmd);
    cmd->argv = static_cast<char**>(mem_malloc(sizeof(char*)));
    if (!cmd->argv) return DOSCmdLineFatalError(cmd);
    cmd->argv[0] = copy_text(path, std::strlen(path));
    if (!cmd->argv[0]) return DOSCmdLineFatalError(cmd);
    cmd->argc = 1;
    bool in_word = false;
    for (const char* p = text ? text : ""; *p; p++) {
        if (std::isspace((unsigned char)*p)) {
            in_word = false;
            continue;
        }
        // The whole word was copied at its first character; the rest is stepped over until white
        // space clears in_word. For "ab c", 'a' stores "ab", 'b' is skipped and 'c' starts the
        // next word.
        if (in_word) continue;
        size_t n = 0;
        while (p[n] && !std::isspace((unsigned char)p[n])) n++;
        // argv keeps the old array until growth succeeds, so the failure path can still reach its
        // strings.
        char** grown =
            static_cast<char**>(mem_realloc(cmd->argv, sizeof(char*) * size_t(cmd->argc + 1)));
        if (!grown) return DOSCmdLineFatalError(cmd);
        cmd->argv = grown;
        cmd->argv[cmd->argc] = copy_text(p, n);
        if (!cmd->argv[cmd->argc]) return DOSCmdLineFatalError(cmd);
        cmd->argc++;
        in_word = true;
    }
    return 1;
}

void DOSCmdLineDestroy(DOSCmdLine* cmd) {
    if (!cmd) return;
    if (cmd->argv) {
        for (int i = cmd->argc - 1; i >= 0; i--) mem_free(cmd->argv[i]);
        mem_free(cmd->argv);
    }
    // Reset so that a second call finds nothing to free.
    cmd->argc = 0;
    cmd->argv = nullptr;
}

int DOSCmdLineFatalError(DOSCmdLine* cmd) {
    DOSCmdLineDestroy(cmd);
    return 0;
}
