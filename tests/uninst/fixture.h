// A throw-away machine for the installer's log, directory, registry and
// shortcut tests: QV_ROOT points at a fresh folder, the current folder is a
// CD outside every drive, the script is the defaults plus the texts a test
// sets, and message boxes are collected instead of printed.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <unistd.h>

#include "install/instutil.h"
#include "install/settings.h"
#include "lib/host/host.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

inline std::vector<std::string> g_messages;

class MachineFixture : public ::testing::Test {
protected:
    fs::path tmp, root, c, startDir;

    void SetUp() override {
        startDir = fs::current_path();
        char templ[] = "/tmp/qvuninstXXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        tmp = fs::canonical(templ);
        root = tmp / "root";
        fs::create_directories(tmp / "cd");
        fs::current_path(tmp / "cd");
        setenv("QV_ROOT", root.c_str(), 1);
        // The shortcut and log tests see the .lnk files alone; tests/desktop
        // turns the desktop menu on.
        setenv("XDG_DATA_HOME", (tmp / "xdg").c_str(), 1);
        setenv("QV_DESKTOP", "0", 1);
        host_exit();
        ASSERT_EQ(host_init(), HOST_OK);
        c = root / "drive_c";
        ASSERT_EQ(initSettings(), 1);
        g_messages.clear();
        instSetMessageFunc([](const char* text) { g_messages.emplace_back(text); });
    }
    void TearDown() override {
        instSetMessageFunc(nullptr);
        settingsClose();
        fs::current_path(startDir);
        host_exit();
        std::error_code ec;
        fs::remove_all(tmp, ec);
    }
    static void setText(const char* section, const char* key, const char* value) {
        cfgSetString(&settings, section, key, value);
    }
    static void writeFile(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    // The lines of a file split at CR LF; a bare LF is kept in the line so
    // that a wrong line end shows.
    static std::vector<std::string> crlfLines(const std::string& text) {
        std::vector<std::string> out;
        size_t pos = 0, at;
        while ((at = text.find("\r\n", pos)) != std::string::npos) {
            out.push_back(text.substr(pos, at - pos));
            pos = at + 2;
        }
        if (pos < text.size()) out.push_back(text.substr(pos));
        return out;
    }
};
