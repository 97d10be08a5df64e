// A throw-away machine and CD for each installer test: QV_ROOT points at a
// fresh folder, the test runs in a CD folder outside every drive (so it is
// drive D), the script and its lists are plain files there (a database with
// no archive and the current folder as patch directory), and everything is
// released and removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "install/instutil.h"
#include "install/settings.h"
#include "lib/db/db.h"
#include "lib/host/host.h"

class InstallFixture : public ::testing::Test {
protected:
    std::filesystem::path tmp, root, cd; // temp folder, machine root, the CD
    std::filesystem::path startDir;
    std::vector<std::string> messages; // message boxes shown

    inline static InstallFixture* current = nullptr;
    static void capture(const char* text) { current->messages.emplace_back(text); }

    void SetUp() override {
        startDir = std::filesystem::current_path();
        char templ[] = "/tmp/qvsetupXXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        tmp = std::filesystem::canonical(templ);
        root = tmp / "root";
        cd = tmp / "cd";
        std::filesystem::create_directories(cd);
        std::filesystem::current_path(cd);
        setenv("QV_ROOT", root.c_str(), 1);
        host_exit();
        ASSERT_EQ(host_init(), HOST_OK);
        current = this;
        instSetMessageFunc(capture);
        sourcePath[0] = destPath[0] = '\0';
        installType = 0;
    }
    void TearDown() override {
        settingsClose();
        db_exit();
        instSetMessageFunc(nullptr);
        current = nullptr;
        std::filesystem::current_path(startDir);
        host_exit();
        std::error_code ec;
        std::filesystem::remove_all(tmp, ec);
    }
    // Opens the CD folder as the database and reads the script from it.
    void loadScript() {
        ASSERT_GT(db_init(nullptr, nullptr, ""), 0);
        ASSERT_EQ(initSettings(), 1);
    }
    void write(const std::string& name, const std::string& text) {
        std::filesystem::path p = cd / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    static std::string read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static std::string value(const char* section, const char* key) {
        char* v = nullptr;
        return cfgGetString(&settings, section, key, &v) && v ? std::string(v) : "<absent>";
    }
};
