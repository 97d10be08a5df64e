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
    std::string init_problem; // why the last host_init failed ("" after a success)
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
// The user's data folder: $XDG_DATA_HOME when it is absolute, else
// $HOME/.local/share. False when neither is known (paths.cpp).
bool host_data_home(std::string& out);
// mkdir -p of a host path (paths.cpp).
bool host_make_dirs(const std::string& p);
// host_write_file for a host path (files.cpp).
int host_write_native(const std::string& p, const void* data, size_t size);
// The host file host_run would start for a program named by a DOS path or a
// bare name (process.cpp): HOST_OK and out, HOST_ENOEXEC when it exists but
// cannot run (out is then its host path), HOST_ENOENT when nothing is there.
int host_program_path(const char* name, std::string& out);
