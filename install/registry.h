// registry: the installer's registry entries.
//
// Index
//   logging ............. regSetLogFunc
//   keys ................ regCreateKey
//   product entries ..... regAddAppKeys, regAddUninstallKey
//
// Entries written, all under HKEY_LOCAL_MACHINE, all string values:
//   SOFTWARE\<Company>\<Title>\<Version>  (no value: marks the product)
//   HOST_REG_APP_PATHS\<Executable>    @ = <dest>\<Executable>, "Path" = <dest>
//   HOST_REG_UNINSTALL\<Title>         "DisplayName" = <Title>, "UninstallString" =
//                                      <windows>\qvuninst.exe -f<dest>\uninst.log
// (HOST_REG_* are the shared key paths of lib/host/registry.h).
// Every key created is logged ("AddedRegKey \\HKEY_LOCAL_MACHINE\<path>"),
// parents before children; keys that existed are never logged.
//
// Results: 1 for success and 0 for failure.
#pragma once

#include "lib/host/registry.h"

constexpr int REG_PATH_SIZE = 260; // key paths and values are built in buffers of this size

// The logging function for new keys: the shape of uninstLogEntry.
typedef int (*regLogFunc)(const char* format, ...);
void regSetLogFunc(regLogFunc f);

// Opens key path below root (HOST_HKEY_*), creating missing levels from the
// top down and logging each one made. One trailing backslash is ignored. 1
// and the open key in *out (release it with host_reg_close), or 0 when the
// key or a missing parent cannot be made or the path does not fit 259
// characters.
int regCreateKey(int root, const char* path, HostRegKey** out);

// Creates the product key and the App Paths entry. 0 (no message) when a key
// cannot be made or a path does not fit.
int regAddAppKeys(const char* company, const char* title, const char* version,
                  const char* destination, const char* executable);

// Creates the Uninstall entry with the uninstall command. 0 after
// ErrCreateRegKey when the key cannot be made.
int regAddUninstallKey(const char* title, const char* destination);
