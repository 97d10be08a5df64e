// Shared state and helpers of the file, path, drive and process modules of
// lib/host. Not for use above lib/host.
#pragma once

#include <ctime>
#include <string>
#include <sys/types.h>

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
// Creates a fresh temporary file beside the host path target, exclusively
// and without following a link (TARGET.XXXXXX.tmp, replace.cpp), for a file
// that is then renamed over target. mode < 0: the permission bits of a plain
// file standing at target, else 0666; otherwise mode (both less the umask).
// The open descriptor and *temp, or a negative HOST_E* code (EISDIR when a
// folder stands at target).
int host_temp_beside(const std::string& target, int mode, std::string* temp);
// Opens a host path for reading when it is a plain file (links followed):
// the open itself never waits (a FIFO, a device), and anything but a plain
// file is refused, EISDIR for a folder and EINVAL for the rest (files.cpp).
// With inside (a resolved host folder, may be empty for none) the file
// reached must lie in it, links resolved: EACCES otherwise. The descriptor,
// or a negative HOST_E* code.
int host_open_plain(const std::string& p, const std::string& inside);
// The resolved host folder a DOS folder names, for host_open_plain
// (files.cpp). False when it cannot be mapped or resolved.
bool host_resolved_folder(const char* dos, std::string& out);
// dst's permission bits with src's execute bits added where dst's class may
// read (files.cpp): a copied program stays runnable, nothing else widens.
unsigned host_exec_mode(unsigned src, unsigned dst);
// host_write_file for a host path (files.cpp).
int host_write_native(const std::string& p, const void* data, size_t size);
// The host file host_run would start for a program named by a DOS path or a
// bare name (process.cpp): HOST_OK and out, HOST_ENOEXEC when it exists but
// cannot run (out is then its host path), HOST_ENOENT when nothing is there.
int host_program_path(const char* name, std::string& out);
