// host registry: the system registry of the emulated machine.
//
// Index
//   roots and handles ..... HOST_HKEY_*, HostRegKey
//   shared key paths ...... HOST_REG_APP_PATHS, HOST_REG_UNINSTALL, HOST_REG_SHELL_FOLDERS
//   keys .................. host_reg_open, host_reg_create, host_reg_close,
//                           host_reg_delete_key
//   values ................ host_reg_set_string, host_reg_query_string,
//                           host_reg_delete_value
//   listing ............... host_reg_enum_key, host_reg_enum_value
//   errors ................ host_reg_last_error
//   file form ............. host_reg_reformat (tests and fuzzing)
//
// The store is $QV_ROOT/registry.reg, a REGEDIT4 text file that users can read
// and Windows' regedit can import:
//
//   REGEDIT4
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Quorvale]
//   @="default value"
//   "Path"="C:\\QUORVALE"
//
// - Lines end with CR LF when written; CR LF and LF are both read. A UTF-8
//   byte order mark before REGEDIT4 is accepted.
// - Key headers name one of HKEY_CLASSES_ROOT, HKEY_CURRENT_USER,
//   HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_CURRENT_CONFIG and a path of
//   non-empty components: at most 255 characters each, 512 levels and 4096
//   characters in all, root name included. Longer names are refused (or make
//   the file damaged).
// - Keys compare without regard to (ASCII) case and keep the case they were
//   created with. A key named only through a longer header exists too; it
//   gets its own header when a value is set on it or its last subkey is
//   deleted. Repeated headers are merged into the first.
// - String values ("Name"="text", @="text" for the default value) are what the
//   programs use; \\ and \" are the escapes (a backslash before any other
//   character is kept as written). Values of other types (dword:, hex:...,
//   with their continuation lines) and comment lines (;) are kept exactly as
//   they stand and can be deleted, but not read as strings. Value names
//   compare without regard to case; when a name repeats, the last one counts.
// - Each operation reads the file afresh under a shared lock; each change
//   takes an exclusive lock (flock on registry.lock) and writes the file
//   through a fresh temporary file (replace.h): created exclusively, forced
//   to the disk, renamed over registry.reg, the folder flushed. Several
//   processes may use the registry at once. A machine root on a read-only
//   medium is read without a lock when it has no registry.lock. Handles only
//   name a key; a key deleted by another process makes later calls on it
//   HOST_ENOENT.
// - A damaged file (no REGEDIT4 line, a line that is no header, value or
//   comment, an unterminated name or string, an unknown root, a NUL byte,
//   more than 8 MB) makes every call fail with HOST_EBADFILE and is never
//   rewritten; host_reg_last_error names the file, the line and the fault.
//   The file is parsed as it is read, so reading stops at the first fault.
// - A machine root without registry.reg is seeded (by host_init) with
//   the key HKEY_CURRENT_USER\...\CurrentVersion\Explorer\Shell Folders
//   (under Software\Microsoft\Windows), value "Programs" =
//   "C:\WINDOWS\Start Menu\Programs".
// - Text containing CR, LF or other control characters cannot be stored in
//   this form: key names, value names and values holding them are refused
//   with HOST_EINVAL.
#pragma once

#include <cstddef>

enum {
    HOST_HKEY_CLASSES_ROOT = 0,
    HOST_HKEY_CURRENT_USER = 1,
    HOST_HKEY_LOCAL_MACHINE = 2,
    HOST_HKEY_USERS = 3,
    HOST_HKEY_CURRENT_CONFIG = 4,
};

typedef struct HostRegKey HostRegKey;

// The keys the installer, the launcher and the uninstaller share: App Paths
// and Uninstall below HOST_HKEY_LOCAL_MACHINE, Shell Folders (value
// "Programs", the Start menu's Programs folder) below HOST_HKEY_CURRENT_USER.
constexpr const char* HOST_REG_APP_PATHS =
    "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths";
constexpr const char* HOST_REG_UNINSTALL =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr const char* HOST_REG_SHELL_FOLDERS =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Opens an existing key ("" or null path: the root itself). Leading and
// trailing backslashes of the path are ignored. HOST_ENOENT when missing,
// HOST_EINVAL for a bad root or path.
int host_reg_open(int root, const char* path, HostRegKey** out);
// Opens a key, creating it and every missing level above it. *created (when
// given) is 1 when the key itself was made by this call, 0 when it existed.
int host_reg_create(int root, const char* path, HostRegKey** out, int* created);
// Releases a handle (null is allowed).
int host_reg_close(HostRegKey* key);
// Deletes a key with its values. HOST_ENOTEMPTY when it has subkeys,
// HOST_ENOENT when it does not exist, HOST_EINVAL for a root.
int host_reg_delete_key(int root, const char* path);

// Sets a string value (name null or "": the default value).
int host_reg_set_string(HostRegKey* key, const char* name, const char* value);
// Reads a string value into out (with its terminator). HOST_ENOENT when the
// key or value is missing, HOST_EINVAL when the value is not a string,
// HOST_ERANGE when out is too small (out then holds "").
int host_reg_query_string(HostRegKey* key, const char* name, char* out, size_t outsize);
// Deletes a value of any type. HOST_ENOENT when it does not exist.
int host_reg_delete_value(HostRegKey* key, const char* name);

// Listing, as RegEnumKeyEx and RegEnumValue: the name of the index-th subkey
// directly below key (keys named only through deeper headers included), or of
// its index-th value ("" for the default value), in file order, each name
// once. HOST_ENOENT past the last one, HOST_ERANGE when name is too small.
int host_reg_enum_key(HostRegKey* key, int index, char* name, size_t size);
int host_reg_enum_value(HostRegKey* key, int index, char* name, size_t size);

// Text of the last failure ("" when the last call succeeded).
const char* host_reg_last_error(void);

// Parses a registry text and writes it back in the form this module writes
// (malloc'ed into *out, length *outsize). Returns 0, or HOST_EBADFILE with the
// reason in host_reg_last_error. Reformatting the output gives it back
// unchanged.
int host_reg_reformat(const char* text, size_t size, char** out, size_t* outsize);
