// Test helper: a scratch folder that is the current directory, the machine
// root's parent and the patch directory of an archive-less database, so the
// files a test writes there are what db_fopen finds.
#pragma once

#include "lib/db/db.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace texttest {

struct PatchDir {
    std::filesystem::path dir, old_cwd;
    PatchDir() {
        dir = std::filesystem::temp_directory_path() /
              ("qv_font_test_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "root");
        setenv("QV_ROOT", (dir / "root").c_str(), 1);
        old_cwd = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        EXPECT_NE(db_init(nullptr, nullptr, ""), -1);
    }
    ~PatchDir() {
        db_exit();
        std::filesystem::current_path(old_cwd);
        std::filesystem::remove_all(dir);
    }
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    void remove(const std::string& name) { std::filesystem::remove(dir / name); }
};

} // namespace texttest
