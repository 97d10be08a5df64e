// regops: the few registry operations the uninstaller needs, over
// lib/host/registry.h. Key paths are below HKEY_LOCAL_MACHINE unless a name
// says otherwise.
#pragma once

#include <string>
#include <vector>

enum {
    REGOP_REMOVED = 1,
    REGOP_GONE = 0,        // the key did not exist
    REGOP_NOTEMPTY = -1,   // it holds values the installer does not write
    REGOP_FAILED = -2,     // the registry refused (damaged file, locked...)
    REGOP_HASSUBKEYS = -3, // it has subkeys
};

// Deletes key keyPath when it has no subkeys and no values other than those
// named in allowedValues (null-terminated list; "" is the default value).
// Returns a REGOP_* code.
int regopDeleteKey(const std::string& keyPath, const char* const* allowedValues);

// The names of the subkeys of keyPath into *out (empty when it does not
// exist). False when the registry cannot be read (regopLastError tells why).
bool regopSubkeys(const std::string& keyPath, std::vector<std::string>* out);

// True when the registry can be read and changed: its file is whole, and a
// scratch key can be made and deleted again (each change rewrites the file,
// so a full disk or a read-only machine shows here). False with the reason in
// regopLastError otherwise; the registry is then as it was.
bool regopCheckReadWrite();

// A string value of keyPath; false when the key or value is missing.
bool regopGetString(const std::string& keyPath, const char* name, std::string* out);

// The current user's Programs folder (HKEY_CURRENT_USER Shell Folders,
// value Programs), a DOS path; false when it cannot be read.
bool regopProgramsDir(std::string* out);

// The text of the last registry failure, for reports.
std::string regopLastError();
