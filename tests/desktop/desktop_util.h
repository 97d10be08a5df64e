// What the desktop tests share: reading an entry the way a desktop does
// (its keys, and Exec split by the Desktop Entry rules, written here from
// those rules and not from our writer), desktop-file-validate, PNG files read
// back with libpng, and icon files made by hand.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <png.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/files.h"

namespace desktop_test {

namespace fs = std::filesystem;

// The keys of the [Desktop Entry] group, values as written (not unescaped).
inline std::map<std::string, std::string> entryKeys(const std::string& text) {
    std::map<std::string, std::string> keys;
    bool in = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? nl : nl - pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            in = line == "[Desktop Entry]";
            continue;
        }
        size_t eq = line.find('=');
        if (in && eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

// A string value with its escapes undone: \s \n \t \r \\.
inline std::string unescapeValue(const std::string& v) {
    std::string out;
    for (size_t i = 0; i < v.size(); i++) {
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        char c = v[++i];
        out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    return out;
}

// Exec as a desktop splits it: the string escapes first, then arguments
// separated by spaces, double quotes grouping with \" \` \$ \\ inside, and
// "%%" a percent sign. A field code (%f and the like) or an unclosed quote
// fails the test: our entries take no arguments.
inline std::vector<std::string> splitExec(const std::string& raw) {
    std::string s = unescapeValue(raw);
    std::vector<std::string> args;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ') i++;
        if (i == s.size()) break;
        std::string a;
        bool quoted = false;
        while (i < s.size() && (quoted || s[i] != ' ')) {
            char c = s[i++];
            if (c == '"') {
                quoted = !quoted;
            } else if (quoted && c == '\\' && i < s.size() &&
                       std::string("\"`$\\").find(s[i]) != std::string::npos) {
                a += s[i++];
            } else if (c == '%') {
                EXPECT_TRUE(i < s.size() && s[i] == '%') << "field code in " << raw;
                i++;
                a += '%';
            } else {
                a += c;
            }
        }
        EXPECT_FALSE(quoted) << "unclosed quote in " << raw;
        args.push_back(a);
    }
    return args;
}

// Runs argv (a bare program name is looked for in PATH, as a desktop does)
// in folder dir and returns its exit status.
inline int runArgs(const std::vector<std::string>& args, const std::string& dir) {
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> v;
        for (const std::string& a : args) v.push_back(const_cast<char*>(a.c_str()));
        v.push_back(nullptr);
        if (chdir(dir.c_str()) != 0) _exit(126);
        execvp(v[0], v.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// desktop-file-validate on a file: "" when it passes or is absent (the test
// is then skipped by the caller), else its output.
inline bool haveValidator() {
    return std::system("command -v desktop-file-validate >/dev/null 2>&1") == 0;
}
inline std::string validate(const fs::path& file) {
    fs::path out = fs::temp_directory_path() / ("qvdfv" + std::to_string(getpid()) + ".txt");
    std::string cmd = "desktop-file-validate '" + file.string() + "' >'" + out.string() + "' 2>&1";
    int rc = std::system(cmd.c_str());
    std::string text = qvtest::readWhole(out);
    fs::remove(out);
    if (rc == 0 && text.find("error") == std::string::npos) return "";
    return text.empty() ? "desktop-file-validate failed" : text;
}

// Checks a file with desktop-file-validate; says once that it is skipped
// when the validator is not installed.
inline void expectValid(const fs::path& file) {
    if (!haveValidator()) {
        static bool told = false;
        if (!told)
            std::cout << "desktop-file-validate is not installed (Debian: desktop-file-utils): "
                         "entries are not validated\n";
        told = true;
        return;
    }
    EXPECT_EQ(validate(file), "") << qvtest::readWhole(file);
}

// A PNG file as 0xAARRGGBB pixels; false when it does not read.
inline bool readPng(const fs::path& p, int* w, int* h, std::vector<uint32_t>* px) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, p.c_str())) return false;
    img.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, rgba.data(), 0, nullptr)) return false;
    *w = int(img.width);
    *h = int(img.height);
    px->resize(size_t(*w) * size_t(*h));
    for (size_t i = 0; i < px->size(); i++)
        (*px)[i] = uint32_t(rgba[i * 4 + 3]) << 24 | uint32_t(rgba[i * 4]) << 16 |
                   uint32_t(rgba[i * 4 + 1]) << 8 | rgba[i * 4 + 2];
    return true;
}

inline void put16(std::string& s, unsigned v) {
    s += char(v & 0xFF);
    s += char(v >> 8 & 0xFF);
}
inline void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// An ICO file of 32-bit images, one per size, each filled with one colour
// (0xAARRGGBB) but for a transparent top-left pixel.
inline std::string makeIco(const std::vector<int>& sizes, uint32_t color) {
    std::string head, body;
    put16(head, 0);
    put16(head, 1);
    put16(head, unsigned(sizes.size()));
    size_t offset = 6 + 16 * sizes.size();
    for (int n : sizes) {
        std::string img;
        put32(img, 40);
        put32(img, uint32_t(n));
        put32(img, uint32_t(2 * n));
        put16(img, 1);
        put16(img, 32);
        put32(img, 0);
        put32(img, 0);
        for (int k = 0; k < 4; k++) put32(img, 0);
        for (int y = n - 1; y >= 0; y--) // bottom-up rows, BGRA
            for (int x = 0; x < n; x++) put32(img, x == 0 && y == 0 ? 0 : color);
        img.append(size_t((n + 31) / 32 * 4) * size_t(n), '\0'); // the mask
        head += char(n == 256 ? 0 : n);
        head += char(n == 256 ? 0 : n);
        head += '\0';
        head += '\0';
        put16(head, 1);
        put16(head, 32);
        put32(head, uint32_t(img.size()));
        put32(head, uint32_t(offset + body.size()));
        body += img;
    }
    return head + body;
}

} // namespace desktop_test
