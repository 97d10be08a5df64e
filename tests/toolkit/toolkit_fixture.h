// Test helper: the toolkit started with initWindow on the headless screen,
// in a throw-away folder that is the machine root's parent and the patch
// directory of an archive-less database (fonts and pictures are written
// there as plain files).
#pragma once

#include "install/memdbg.h"
#include "install/toolkit/window.h"
#include "lib/color/color.h"
#include "lib/db/db.h"
#include "lib/host/video.h"
#include "lib/pyx/mouse.h"
#include "lib/pyx/pyx.h"
#include "lib/pyx/svga.h"
#include "lib/pyx/text.h"
#include "lib/pyx/winmain.h"
#include "tests/pyx/text_font.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace tktest {

namespace fs = std::filesystem;

// The measuring font of the toolkit tests: codes 0 to 31 are 0 pixels wide
// (the newline among them), the space 2 and every other code up to 127 is
// 4 wide; height 5, spacing 1. So a letter advances 5 pixels, a space 3,
// and "abc" is 14 pixels from its first to its last lit column. Each
// letter's glyph is a pattern made of its code, so slices of a line can be
// told apart.
inline texttest::FontFile wrap_font() {
    texttest::FontFile f;
    f.height = 5;
    f.spacing = 1;
    f.glyphs.resize(128);
    for (int c = 0; c < 128; c++) {
        if (c < 32) continue;
        if (c == ' ') {
            f.glyphs[size_t(c)].width = 2;
            continue;
        }
        texttest::Glyph g{4, {}};
        for (int y = 0; y < 5; y++) {
            std::string row;
            for (int x = 0; x < 4; x++) row += ((c >> ((x + 2 * y) % 7)) & 1) || x == 0 ? '#' : '.';
            g.rows.push_back(row);
        }
        f.glyphs[size_t(c)] = g;
    }
    return f;
}

inline void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

class ToolkitTest : public ::testing::Test {
protected:
    fs::path dir, old_cwd;
    int32_t memoryAtStart = 0;

    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("qv_toolkit_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "root");
        setenv("QV_ROOT", (dir / "root").c_str(), 1);
        old_cwd = fs::current_path();
        fs::current_path(dir);
        reset_mode();
        ASSERT_EQ(video_select("headless"), 0);
        ASSERT_EQ(video_headless_script("", nullptr, 0), 0);
        video_headless_set_limit(100000);
        PYX95_isActive = 1;
        write_file(dir / "font0.fon", texttest::encode(wrap_font()));
        ASSERT_NE(db_init(nullptr, nullptr, ""), -1);
        win_set_minimized_title("qv toolkit test");
        memoryAtStart = get_current_memory();
        initWindow(1, PYX_INIT_SCREEN_BUFFER);
    }

    // Shows a 3 x 3 cursor: the mouse reports, and buttons and regions see
    // it, only while a cursor is shown.
    static void showCursor() {
        static unsigned char cursor[9];
        std::memset(cursor, 250, sizeof cursor);
        mouse_set_shape(cursor, 3, 3, 3, 1, 1, 0);
        mouse_show();
    }

    void TearDown() override {
        windowClose();
        EXPECT_EQ(get_current_memory(), memoryAtStart) << "tracked memory still held";
        reset_mode();
        fs::current_path(old_cwd);
        fs::remove_all(dir);
    }

    static void script(const char* text) {
        char err[160] = "";
        ASSERT_EQ(video_headless_script(text, err, sizeof err), 0) << err;
    }

    static uint8_t pixel(int x, int y) {
        video_surface s;
        EXPECT_EQ(video_headless_screen(&s), 0);
        return s.pixels[size_t(y) * size_t(s.pitch) + size_t(x)];
    }
};

// A pixel of a managed window's buffer.
inline uint8_t at(int slot, int x, int y) {
    int id = windowGetSpecificPYXID(slot);
    return win_get_buf(id)[size_t(y) * size_t(win_width(id)) + size_t(x)];
}

} // namespace tktest
