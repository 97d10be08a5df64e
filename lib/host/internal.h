// Shared state and helpers of the file, path, drive and process modules of
// lib/host. Not for use above lib/host.
#pragma once

#include <string>

struct HostState {
    bool inited = false;
    std::string root;    // absolute, resolved
    char cd = 0;         // CD drive letter (upper case) or 0
    std::string cd_path; // its folder, resolved
    int last_errno = 0;
};
extern HostState g_host;

// Records errno and returns the HOST_E* code for it.
int host_errno_result(int e);
// host_init() == 0, recording the failure otherwise.
bool host_ready();
// The resolved host folder of a drive (CD or dosdevices entry that is a
// folder). False when the drive does not exist.
bool host_drive_folder(char letter, std::string& out);
// DOS path -> host path in a std::string (no length limit but HOST_PATH_MAX).
int host_map(const char* dos, std::string& out);
// Seeds registry.reg when the machine root has none (registry.cpp).
int host_reg_seed(void);
