// Shared by the PCX and data-file tests: a throw-away machine whose CD folder
// is the patch directory of a database without an archive, a small PCX writer
// of the test's own (hand-made files: runs kept inside a line or carried
// across lines, filler bytes, any header field), and a check that every test
// releases the tracked memory it took.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "install/memdbg.h"
#include "lib/db/db.h"
#include "lib/host/host.h"

struct TestPcx {
    int width = 1, height = 1;
    int bytesPerLine = 0; // 0: width
    int version = 5, planes = 1, bits = 8;
    int xmin = 0, ymin = 0;
    std::vector<uint8_t> pixels; // width x height
    uint8_t filler = 0;          // value of the bytes past the width
    bool palette = true;         // a version-5 palette trailer
    uint8_t mark = 12;
    std::vector<uint8_t> rgb = std::vector<uint8_t>(768); // 8-bit components
    bool acrossLines = false;                             // runs carried over line ends
};

inline void putLe16(std::vector<uint8_t>& v, size_t at, int x) {
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
}

// Codes a byte sequence: runs of up to 63, a single byte below 0xC0 as itself.
inline void rleAppend(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size();) {
        size_t n = 1;
        while (i + n < bytes.size() && n < 63 && bytes[i + n] == bytes[i]) n++;
        if (n == 1 && bytes[i] < 0xC0) {
            out.push_back(bytes[i]);
        } else {
            out.push_back(uint8_t(0xC0 | n));
            out.push_back(bytes[i]);
        }
        i += n;
    }
}

inline std::vector<uint8_t> makePcx(const TestPcx& p) {
    int bpl = p.bytesPerLine ? p.bytesPerLine : p.width;
    std::vector<uint8_t> out(128, 0);
    out[0] = 10;
    out[1] = uint8_t(p.version);
    out[2] = 1;
    out[3] = uint8_t(p.bits);
    putLe16(out, 4, p.xmin);
    putLe16(out, 6, p.ymin);
    putLe16(out, 8, p.xmin + p.width - 1);
    putLe16(out, 10, p.ymin + p.height - 1);
    out[65] = uint8_t(p.planes);
    putLe16(out, 66, bpl);
    putLe16(out, 68, 1);
    std::vector<uint8_t> all;
    for (int y = 0; y < p.height; y++) {
        std::vector<uint8_t> line(size_t(bpl), p.filler);
        for (int x = 0; x < p.width && x < bpl; x++)
            line[size_t(x)] = p.pixels[size_t(y * p.width + x)];
        if (p.acrossLines)
            all.insert(all.end(), line.begin(), line.end());
        else
            rleAppend(out, line);
    }
    if (p.acrossLines) rleAppend(out, all);
    if (p.palette) {
        out.push_back(p.mark);
        out.insert(out.end(), p.rgb.begin(), p.rgb.end());
    }
    return out;
}

class PcxFixture : public ::testing::Test {
protected:
    std::filesystem::path tmp, cd, startDir;
    int32_t memoryAtStart = 0;

    void SetUp() override {
        startDir = std::filesystem::current_path();
        char templ[] = "/tmp/qvpcxXXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        tmp = std::filesystem::canonical(templ);
        cd = tmp / "cd";
        std::filesystem::create_directories(cd);
        std::filesystem::current_path(cd);
        setenv("QV_ROOT", (tmp / "root").c_str(), 1);
        host_exit();
        ASSERT_EQ(host_init(), HOST_OK);
        memoryAtStart = get_current_memory();
    }
    void TearDown() override {
        db_exit();
        EXPECT_EQ(get_current_memory(), memoryAtStart) << "tracked memory still held";
        std::filesystem::current_path(startDir);
        host_exit();
        std::error_code ec;
        std::filesystem::remove_all(tmp, ec);
    }
    // The CD folder as the current database (plain files only).
    void openCd() { ASSERT_GT(db_init(nullptr, nullptr, ""), 0); }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(cd / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    static std::vector<uint8_t> read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>());
    }
};
