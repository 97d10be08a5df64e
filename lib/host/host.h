// host: the platform seam. Everything above lib/host speaks DOS paths and
// Windows conventions; this layer maps them onto the Linux machine.
//
// Index
//   machine root .......... host_init, host_root
//   DOS paths ............. host_to_native, host_from_native
//   files and folders ..... host_fopen, host_remove, host_mkdir, host_rmdir,
//                           host_exists, host_is_dir, host_getcwd, host_chdir
//   processes ............. host_split_cmdline, host_run
//
// Results: 0 for success, a negative HOST_E* code for failure, unless a
// function's comment says otherwise.
#pragma once

#include <cstddef>
#include <cstdio>

enum {
    HOST_OK = 0,
    HOST_EFAIL = -1,    // any other failure
    HOST_EEXIST = -2,   // the entry already exists
    HOST_EACCES = -3,   // access refused
    HOST_ENOENT = -4,   // a component of the path does not exist
    HOST_ENOTEMPTY = -5,
    HOST_ERANGE = -6,   // a result does not fit the caller's buffer
    HOST_EINVAL = -7,   // malformed path or argument
};

constexpr size_t HOST_PATH_MAX = 4096;

// Prepares the machine root (QV_ROOT, default $XDG_DATA_HOME/quorvale) and
// the drive map of this process. Called by every program at start; the other
// calls call it themselves when it has not run. Returns 0 or HOST_EFAIL.
int host_init(void);
const char* host_root(void);

// DOS path -> host path, case-insensitively matching existing components.
// Components that do not exist keep the case given.
int host_to_native(const char* dos, char* out, size_t outsize);
// Host path -> DOS path ("C:\\GAMES\\X"); HOST_ENOENT when no drive covers it.
int host_from_native(const char* native, char* out, size_t outsize);

FILE* host_fopen(const char* dos, const char* mode);
int host_remove(const char* dos);
int host_mkdir(const char* dos);
int host_rmdir(const char* dos);
int host_exists(const char* dos); // 1 or 0
int host_is_dir(const char* dos); // 1 or 0
int host_getcwd(char* out, size_t outsize); // DOS form
int host_chdir(const char* dos);
int host_last_errno(void); // the host's error number of the last failed call

// Splits a Windows command line into arguments by the usual rules. Returns
// the count and sets *argv to an array (null-terminated) released with
// host_free_args.
int host_split_cmdline(const char* cmdline, char*** argv);
void host_free_args(char** argv);

// Starts a program. program may be null (then the first token of cmdline is
// the program). workdir null keeps the current folder. With wait, blocks and
// stores the exit status. Returns 0 when the program started.
int host_run(const char* program, const char* cmdline, const char* workdir, int wait,
             int* exit_status);
