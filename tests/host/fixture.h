// A throw-away machine root for each test: QV_ROOT points at a fresh folder,
// the current directory is restored and everything is removed afterwards.
#pragma once

#include "lib/host/host.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

class HostFixture : public ::testing::Test {
protected:
    std::filesystem::path tmp, root, c; // temp folder, machine root, drive_c
    std::filesystem::path start_dir;

    void SetUp() override {
        start_dir = std::filesystem::current_path();
        char templ[] = "/tmp/qvhostXXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        tmp = std::filesystem::canonical(templ);
        root = tmp / "root";
        // Started outside every drive: this folder is the CD (D:).
        std::filesystem::create_directories(tmp / "cd");
        std::filesystem::current_path(tmp / "cd");
        setenv("QV_ROOT", root.c_str(), 1);
        host_exit();
        ASSERT_EQ(host_init(), HOST_OK);
        c = root / "drive_c";
    }
    void TearDown() override {
        std::filesystem::current_path(start_dir);
        host_exit();
        std::error_code ec;
        std::filesystem::permissions(tmp, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(tmp, ec);
    }
    // Re-reads the environment and the current directory (for the CD rule).
    void restart() {
        host_exit();
        ASSERT_EQ(host_init(), HOST_OK);
    }
    static void write_file(const std::filesystem::path& p, const std::string& text) {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    static std::string read_file(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string native(const char* dos) {
        char out[HOST_PATH_MAX];
        int rc = host_to_native(dos, out, sizeof out);
        return rc == HOST_OK ? std::string(out) : "error " + std::to_string(rc);
    }
    std::string dos(const std::string& nat) {
        char out[HOST_PATH_MAX];
        int rc = host_from_native(nat.c_str(), out, sizeof out);
        return rc == HOST_OK ? std::string(out) : "error " + std::to_string(rc);
    }
};
