// Shared by the fuzz targets that need the emulated machine: points QV_ROOT
// at a machine of the run's own (unless one is named) that is removed when
// the run ends, and starts lib/host once.
#pragma once

#include "lib/host/host.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

inline bool fuzz_machine_ready(const char* tag) {
    static int state = 0;
    if (state == 0) {
        if (!std::getenv("QV_ROOT")) {
            static std::string root =
                (std::filesystem::temp_directory_path() /
                 ("qv_fuzz_" + std::string(tag) + "_" + std::to_string(getpid())))
                    .string();
            setenv("QV_ROOT", root.c_str(), 1);
            std::atexit([] {
                std::error_code ec;
                std::filesystem::remove_all(root, ec);
            });
        }
        state = host_init() == HOST_OK ? 1 : -1;
    }
    return state == 1;
}
