// host: the platform seam. Everything above lib/host speaks DOS paths and
// Windows conventions; this layer maps them onto the Linux machine.
//
// Index
//   machine root .......... host_init, host_init_problem, host_exit, host_root
//   DOS paths ............. host_to_native, host_from_native, host_getcwd, host_chdir
//   DOS path text ......... host_is_sep, host_has_dotdot, host_ieq, host_ieq_n
//   files and folders ..... host_fopen, host_fopen_inside, host_fopen_new, host_remove, host_mkdir,
//   host_rmdir,
//                           host_exists, host_is_dir, host_is_link, host_copy_mode, host_copy_file,
//                           host_same_file, host_write_file
//   the machine's places .. host_native_in_machine
//   drives ................ host_drive_type, host_drive_free, host_drive_free32,
//                           host_drive_list, host_cd_drive, host_windows_dir
//   processes ............. host_split_cmdline, host_free_args, host_run,
//                           host_find_program, host_command_line,
//                           host_native_find, host_native_run (authoring tools)
//   file copies in pieces . host_copy_source, host_copy_target, host_copy_piece,
//                           host_copy_exec_bits, host_copy_commit, host_copy_close
//   console and start ..... host_terminal_columns, host_catch_interrupt,
//                           host_interrupted, host_clear_interrupt,
//                           host_start_beside_program
//   registry .............. lib/host/registry.h
//   shortcuts ............. lib/host/shortcut.h
//   replacing a file ...... lib/host/replace.h
//   texts and debug output  lib/host/text.h
//   the desktop menu ...... lib/host/desktop.h
//   display, input, sound . lib/host/video.h (backends: video_backend.h)
//
// Results: 0 for success, a negative HOST_E* code for failure, unless a
// function's comment says otherwise. host_last_errno() gives the host's errno
// of the last failed call.
//
// The machine root
//   QV_ROOT names it; when unset (or empty) it is $XDG_DATA_HOME/quorvale, and
//   ~/.local/share/quorvale when XDG_DATA_HOME is unset or not absolute. A
//   relative QV_ROOT is taken from the current directory and QV_ROOT is then
//   set to the absolute path, so started programs share the machine. A root
//   named by QV_ROOT is made only when its parent folder exists (nothing is
//   made outside it); the default root is made with its parents. On first use
//   it is created with:
//     dosdevices/c: -> ../drive_c    (drive C, a relative symlink as Wine does)
//     drive_c/WINDOWS                (the Windows directory, C:\WINDOWS; made
//     drive_c/WINDOWS/Start Menu/Programs   only while drive C lies inside the root)
//     registry.reg                   (seeded, see registry.h)
//   Drives are the entries "x:" of dosdevices (symlinks to folders, or
//   folders); a user adds one with  ln -s /mnt/big "$QV_ROOT/dosdevices/e:".
//   The entries are read again whenever the dosdevices folder changes, so
//   drives added or removed while a program runs are seen at once. Pieces of
//   the layout that are missing are made again at every start; what exists
//   is never touched.
//
// DOS paths
//   "X:\A\B" goes through dosdevices/x:. A path without a drive is relative to
//   the current directory, "\A" is A at the root of the current drive. "\" and
//   "/" both separate; empty components and "." are dropped, ".." stops at the
//   drive's root. "X:A" (a drive without a separator) is relative to the
//   current directory when X is the current drive and to X's root otherwise
//   (no per-drive current directories are kept). UNC names (\\server\share)
//   are refused with HOST_EINVAL.
//   Lookup is case-insensitive: a component that exists exactly as given is
//   taken; otherwise the entries of the folder are compared with the ASCII
//   letters folded (other bytes compare exactly), and when several match (A
//   and a on a case-sensitive disk) the smallest name in byte order is taken,
//   so results never depend on directory order. A component that does not
//   exist keeps the case given, and so do all components after it. Each
//   folder is listed once and its listing kept true from the kernel's change
//   notices (see paths.cpp), so a lookup reads no folder again and asks the
//   file system nothing for the names it passes, however many files a folder
//   holds; changes made by anyone are seen by the next lookup.
//   Host paths handed out are resolved (no symlinks in the drive part), so a
//   host path from host_to_native maps back with host_from_native.
//
// The CD
//   When host_init finds the current directory outside every drive, that
//   folder becomes, for this process only, the first letter from D without a
//   dosdevices entry, and that drive is a CD (HOST_DRIVE_CDROM, 0 bytes
//   free). Child processes started in the same folder find the same letter.
//   The current directory of a process that later changes to a folder no
//   drive covers has no DOS form: host_getcwd reports HOST_ENOENT.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

enum {
    HOST_OK = 0,
    HOST_EFAIL = -1,  // any other failure
    HOST_EEXIST = -2, // the entry already exists
    HOST_EACCES = -3, // access refused (permissions, read-only medium)
    HOST_ENOENT = -4, // a component of the path does not exist
    HOST_ENOTEMPTY = -5,
    HOST_ERANGE = -6,   // a result does not fit the caller's buffer
    HOST_EINVAL = -7,   // malformed path or argument
    HOST_EBADFILE = -8, // a stored file is damaged (see host_reg_last_error)
    HOST_ENOEXEC = -9,  // the program exists but cannot be run
};

constexpr size_t HOST_PATH_MAX = 4096;

// ---------------------------------------------------------------------------
// Machine root

// Prepares the machine root and the drive map of this process. Called by
// every program at start; the other calls call it themselves when it has not
// run. Returns 0 or HOST_EFAIL (root cannot be created; see host_last_errno).
int host_init(void);
// Why the last host_init failed, for the user: the folder and the reason
// ("the machine root /x/m cannot be prepared: No such file or directory
// (QV_ROOT's parent folder must exist)").
const char* host_init_problem(void);
// Forgets the machine root and the CD drive so that the next call starts
// again from the environment (tests use it to switch roots).
void host_exit(void);
// The machine root as an absolute host path ("" before a successful init).
const char* host_root(void);
int host_last_errno(void);

// ---------------------------------------------------------------------------
// DOS paths

// DOS path -> host path, matching existing components without regard to case.
// HOST_ENOENT when the drive does not exist, HOST_EINVAL for an empty or UNC
// path, HOST_ERANGE when out is too small.
int host_to_native(const char* dos, char* out, size_t outsize);
// Host path (absolute, or relative to the current directory) -> DOS path
// ("C:\GAMES\X", "C:\" for a drive's root). The longest drive folder that
// contains the path wins. HOST_ENOENT when no drive covers it.
int host_from_native(const char* native, char* out, size_t outsize);
// The current directory in DOS form.
int host_getcwd(char* out, size_t outsize);
int host_chdir(const char* dos);

// ---------------------------------------------------------------------------
// DOS path text
//
// The rules every layer applies to the text of a DOS path, a registry key or
// a keyword, kept in one place so that a fix reaches every caller.

// "\" and "/" both separate the components of a DOS path.
inline bool host_is_sep(char c) {
    return c == '\\' || c == '/';
}
// True when a component of path ("\" or "/" separated) is "..". Callers that
// must keep a path inside a folder refuse such a path before mapping it
// (host_to_native stops ".." at a drive's root, not at the caller's folder).
bool host_has_dotdot(const char* path);
// Equality with the ASCII letters A-Z and a-z compared without case and every
// other byte compared exactly: DOS names, registry keys and value names,
// keywords of the installer's files.
bool host_ieq(const char* a, const char* b);
bool host_ieq(std::string_view a, std::string_view b);
// The same over exactly n bytes of a and b (a NUL byte compares like any other).
bool host_ieq_n(const char* a, const char* b, size_t n);

// ---------------------------------------------------------------------------
// Files and folders (all names are DOS paths)

// fopen through the path mapping; null on failure (host_last_errno tells why).
// A mode that only reads ("r", "rb", "rt") opens plain files only (links
// followed): the open never waits (a FIFO planted as a log or a CD file),
// and a folder (EISDIR), a FIFO or a device (EINVAL) is refused.
FILE* host_fopen(const char* dos, const char* mode);
// Opens a plain file for reading ("rb", as host_fopen) only when the file
// reached, its links resolved, lies inside the folder folder_dos (null: no
// such check): EACCES otherwise. For files taken from the CD, whose links
// must not lead off it.
FILE* host_fopen_inside(const char* dos, const char* folder_dos);
// Creates a new file for writing ("wb"): whatever stands at the name (a
// file, a symbolic link; never a folder) is removed first and the file is
// created exclusively without following links, so nothing is written
// through a link planted there and a hard link's other names keep their
// content. For files written bit by bit while a program works (the
// installer's log); a file written whole uses host_write_file.
FILE* host_fopen_new(const char* dos);
// Removes a file (not a folder).
int host_remove(const char* dos);
// Makes one folder. HOST_EEXIST when anything by that name exists,
// HOST_EACCES when refused (permissions, read-only), HOST_ENOENT when the
// parent folder (or the drive) is missing, HOST_EFAIL otherwise.
int host_mkdir(const char* dos);
// Removes an empty folder: HOST_ENOTEMPTY, HOST_ENOENT, HOST_EACCES.
int host_rmdir(const char* dos);
int host_exists(const char* dos);  // 1 or 0 (any kind of entry)
int host_is_dir(const char* dos);  // 1 or 0
int host_is_link(const char* dos); // 1 when a symbolic link stands at the name, else 0
// Adds the execute bits of src's mode to dst (src's x bits for user, group,
// other, where dst has the matching read bit). Used after a copy.
int host_copy_mode(const char* src_dos, const char* dst_dos);
// Copies a file with the copy in pieces below (a new file renamed over dst:
// owner read/write, no more for others than src allows, src's execute bits).
int host_copy_file(const char* src_dos, const char* dst_dos);
// 1 when both paths name one existing file or folder (the same device and
// inode, whatever links, case or separators lead there), 0 otherwise.
int host_same_file(const char* a_dos, const char* b_dos);
// Replaces the file dos with size bytes of data: they are written to a fresh
// temporary file beside it (created exclusively, so never through a link
// planted at its name), flushed, and renamed over dos. On failure the old
// file stays as it was and the temporary file is removed.
int host_write_file(const char* dos, const void* data, size_t size);

// ---------------------------------------------------------------------------
// The machine's places

// 1 when the host path native (absolute, its links resolved) lies inside the
// machine: inside the machine root, or inside the folder of a drive that
// holds neither the machine root nor the user's home folder. A drive mapped to
// "/", to a home folder or to a folder above one shows the whole host, not a
// place of the emulated machine, so nothing there counts as inside; a drive
// mapped to a folder of its own (ln -s /mnt/big dosdevices/e:) does.
int host_native_in_machine(const char* native);

// ---------------------------------------------------------------------------
// Drives

enum {
    HOST_DRIVE_NONE = 0,  // no such drive (or its folder is missing)
    HOST_DRIVE_FIXED = 1, // a dosdevices entry
    HOST_DRIVE_CDROM = 2, // the folder the program started in (see The CD)
};
// letter: 'A'..'Z' or 'a'..'z'.
int host_drive_type(char letter);
// Free bytes for an unprivileged user (statvfs f_bavail * f_frsize). A CD
// reports 0. HOST_ENOENT for a drive that does not exist.
int host_drive_free(char letter, uint64_t* bytes);
// The same, clamped at 0xFFFFFFFF for the 32-bit counts of the installer.
int host_drive_free32(char letter, uint32_t* bytes);
// Letters of the drives C to Z that exist (CD included), in order, as a
// null-terminated string in out[27]. Returns their count.
int host_drive_list(char out[27]);
// The CD drive's letter (upper case), or 0 when there is none.
char host_cd_drive(void);
// The Windows directory, "C:\WINDOWS". Returns its length, or HOST_ERANGE.
int host_windows_dir(char* out, size_t outsize);

// ---------------------------------------------------------------------------
// Processes

// Splits a Windows command line into arguments by the usual rules:
// spaces and tabs separate; double quotes group; 2n backslashes before a
// quote give n backslashes and the quote groups, 2n+1 give n backslashes and
// a literal quote; other backslashes are literal; inside quotes "" gives a
// literal quote. The first argument (the program) is taken as Windows does:
// up to the closing quote, or to the first space or tab, backslashes literal.
// Returns the count and sets *argv to an array (null-terminated) released
// with host_free_args; on failure (out of memory) HOST_EFAIL and *argv null.
int host_split_cmdline(const char* cmdline, char*** argv);
void host_free_args(char** argv);

// Starts a program, as CreateProcess does with its two names:
//   program  the program file (DOS path, or a bare name), may be null;
//   cmdline  the whole command line, its first token being the program as the
//            program sees it (argv[0]), may be null; when program is null the
//            program is cmdline's first token.
// argv is cmdline split by host_split_cmdline (or just program when cmdline is
// null or empty). The program is found thus: a name with a drive or a
// separator is a DOS path (relative to the current directory, not to
// workdir); a bare name is looked for in the current directory, then in the
// folders of PATH. In each place, a name X.EXE (any case) that does not exist
// but X does and is executable starts X. The program runs directly (execv, no
// shell), with this process's environment, in workdir (DOS path; null or ""
// keeps the current directory).
// With wait, blocks until it ends and stores its exit status (128 + signal
// number when a signal ended it). Without wait the program is detached (no
// zombie is left) and *exit_status, when given, is set to 0.
// Returns 0 when the program started; HOST_ENOENT when the program or workdir
// is missing, HOST_ENOEXEC when it is not an executable file, HOST_EINVAL for
// an empty command, HOST_EFAIL otherwise.
int host_run(const char* program, const char* cmdline, const char* workdir, int wait,
             int* exit_status);

// Finds the program host_run would start for program (a DOS path, or a bare
// name looked for in the current folder and then in PATH, with the X.EXE
// rule) without starting it. 0 and its host path in out; HOST_ENOENT when
// there is none, HOST_ENOEXEC when the entry found cannot be run, HOST_EINVAL
// for an empty name, HOST_ERANGE when out is too small.
int host_find_program(const char* program, char* out, size_t outsize);

// Tools of the authoring kit that run programs of this machine (qvcd runs
// qvimg, qvfont, qvpal and xorriso): no machine root, host paths.
// host_native_find: the host path of the program name names: name itself
// when it holds a '/', else the first executable regular file of that name
// in the folders of PATH. 0 and the path in out; HOST_ENOENT, or
// HOST_ERANGE when out is too small.
// host_native_run: runs argv (argv[0] found as host_native_find finds it,
// the list ended by a null pointer) with this process's environment and
// standard streams (its standard output thrown away with quiet), and waits
// for it: 0 and *exit_status (128 + the signal
// number when a signal ended it); HOST_ENOENT when it is not there,
// HOST_ENOEXEC when it cannot be run, HOST_EFAIL otherwise.
int host_native_find(const char* name, char* out, size_t outsize);
int host_native_run(const char* const* argv, int quiet, int* exit_status);
// The same with the program's standard output and standard error written to
// the file log (made anew, never through a link), for a program whose
// chatter is shown only when it fails.
int host_native_run_logged(const char* const* argv, const char* log, int* exit_status);

// The whole command line this program was started with, as Windows hands it
// to a program: the text the starting program gave host_run, so that two
// spaces in a row stay two. host_run passes it down in the environment
// variable QV_CMDLINE; it is taken only when it splits (host_split_cmdline)
// into exactly argc and argv, so a line meant for another program is never
// used. Otherwise (a program started from a shell, say) the line is made
// from argv, each argument written so that splitting gives it back. Returns
// the length, or HOST_ERANGE when it does not fit outsize bytes (out is then
// "").
int host_command_line(int argc, char** argv, char* out, size_t outsize);

// ---------------------------------------------------------------------------
// File copies in pieces (filecopy.cpp)
//
// A copy that its caller drives piece by piece, so that it can show
// progress and stop between pieces. Handles are small non-negative numbers;
// every handle is released with host_copy_close.

enum { HOST_COPY_READ = 1, HOST_COPY_WRITE = 2 }; // the side a piece failed on

// Opens a file to copy from, read from its start with read-ahead. Only a
// plain file is opened, without waiting: a folder gives HOST_EFAIL (EISDIR),
// a FIFO or a device HOST_EINVAL. With within (a DOS folder, or null), the
// file reached, its links resolved, must lie inside that folder, else
// HOST_EACCES. The copy ends after the bytes the file had when it was
// opened. A handle, or a negative HOST_E* code.
int host_copy_source(const char* dos, const char* within);
// Starts the file to copy into: a new temporary file beside dos (owner
// read/write; for the group and others no more than source allows), which
// host_copy_commit renames over dos. Until then dos stays as it was, and a
// link standing there is replaced, never written through. A handle, or a
// negative HOST_E* code; HOST_EINVAL when dos is the file source is open on
// (under any name). source may be -1 (no check, mode 0666 less the umask).
int host_copy_target(const char* dos, int source);
// Moves up to max bytes from source to target, each from its position. The
// number of bytes moved (at least 1 while the source has data, possibly
// fewer than max), 0 at the end of the source, or a negative HOST_E* code
// with *side set to HOST_COPY_READ or HOST_COPY_WRITE (host_last_errno is
// the system's reason, ENOSPC for a full disk). Any piece size works; large
// pieces (a megabyte) cost the fewest calls.
int64_t host_copy_piece(int source, int target, size_t max, int* side);
// Adds the execute bits of source to target, where target can be read by
// the same class (as host_copy_mode).
int host_copy_exec_bits(int source, int target);
// Finishes a target: closes it and renames it over its name. A failure the
// system reports only when the file is closed (a delayed write error) comes
// back here; the new file is then removed and the old one stays. Releases
// the handle either way.
int host_copy_commit(int target);
// Releases a handle. A target not committed is discarded: its new file is
// removed and the file at its name stays as it was.
int host_copy_close(int handle);

// ---------------------------------------------------------------------------
// Console and start (console.cpp)

// The width in characters of the terminal standard output writes to, or 0
// when standard output is not a terminal (a file, a pipe).
int host_terminal_columns(void);
// From now on Ctrl+C (and a request to end the program: SIGTERM, SIGHUP)
// sets the interrupt flag instead of ending the program, once: a second one
// ends it as before. Clears the flag.
void host_catch_interrupt(void);
// 1 once an interrupt arrived after host_catch_interrupt, 0 otherwise. Cheap
// enough to ask for every block of a copy.
int host_interrupted(void);
// Clears the interrupt flag after it was acted on (a second signal still
// ends the program).
void host_clear_interrupt(void);
// Makes the folder that holds the file name (a plain file name, found
// without regard to case) the current folder: the current folder when it is
// there, otherwise the folder of the running program (links resolved) when
// it is there. Call it before host_init, so that the CD rule sees the folder
// the program will work in. HOST_OK when the current folder now holds the
// file; HOST_ENOENT when neither does, with looked (size bytes) holding the
// host folders looked in ("A" or "A and B") for the error message;
// HOST_EINVAL for a name that is not a plain file name.
int host_start_beside_program(const char* name, char* looked, size_t size);
