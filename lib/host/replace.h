// host replace: writing a file that takes the place of another.
//
// Every file the host replaces (the registry, archives, logs, extracted
// files) is written thus:
//   1. host_replace_open creates a fresh temporary file beside the target,
//      exclusively (O_CREAT | O_EXCL | O_NOFOLLOW under a name of its own),
//      so a link or file planted at a predictable name is never followed or
//      reused;
//   2. the caller writes the new content to r.fp;
//   3. host_replace_commit flushes it (and with HOST_REPLACE_SYNC forces it
//      to the disk), closes it and renames it over the target (then, with
//      HOST_REPLACE_SYNC, flushes the folder too).
// When any step fails, or the caller gives up with host_replace_abort, the
// target stays exactly as it was and the temporary file is removed.
//
// The temporary file is named TARGET.XXXXXX.tmp (the target's name cut
// short when it would not fit) and gets the target's permission bits when
// the target exists, else 0666 less the umask.
//
// Results are 0 or a negative HOST_E* code (host.h); r.error then holds the
// host's errno value, for messages with the reason (strerror).
#pragma once

#include <cstdio>

enum {
    HOST_REPLACE_SYNC = 1, // force the file and its folder to the disk on commit
};

struct HostReplace {
    FILE* fp;     // the temporary file, open for binary writing; null when closed
    char* target; // host path of the file to replace (owned)
    char* temp;   // host path of the temporary file (owned)
    int flags;    // HOST_REPLACE_*
    int error;    // errno of the failure (0 when none)
};

// Starts replacing the file at a DOS path (its folder must exist).
int host_replace_open(const char* dos, int flags, HostReplace* r);
// The same for a host path, for the authoring tools, which work on the
// host's own files, and for lib/host itself.
int host_replace_open_native(const char* path, int flags, HostReplace* r);
// Finishes: flush, close, rename over the target. On failure the target is
// untouched and the temporary file removed. Releases r either way.
int host_replace_commit(HostReplace* r);
// Gives up: closes and removes the temporary file, releases r. A null or
// released r is allowed.
void host_replace_abort(HostReplace* r);
