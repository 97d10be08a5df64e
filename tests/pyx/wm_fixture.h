// Test helper: the window manager started on the headless screen in a
// throw-away folder that is both the machine root's parent and the archive's
// patch directory (font files, colour tables and textures are written there
// as plain files), and a plain reference compositor to check the screen
// against.
#pragma once

#include "lib/color/color.h"
#include "lib/db/db.h"
#include "lib/host/video.h"
#include "lib/pyx/input.h"
#include "lib/pyx/mouse.h"
#include "lib/pyx/pyx.h"
#include "lib/pyx/svga.h"
#include "lib/pyx/text.h"
#include "lib/pyx/winmain.h"
#include "tests/pyx/text_font.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace wmtest {

namespace fs = std::filesystem;

constexpr int W = 640, H = 480;

// A font of the codes 0 to 127: every glyph 5 pixels wide and 7 high, a
// hollow box, so every character draws something. Spacing 1.
inline texttest::FontFile box_font() {
    texttest::FontFile f;
    f.height = 7;
    f.spacing = 1;
    texttest::Glyph box{5, {"#####", "#...#", "#...#", "#...#", "#...#", "#...#", "#####"}};
    f.glyphs.assign(128, box);
    return f;
}

inline void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// A 768-byte 6-bit palette: entry i = (i & 63, (i * 3) & 63, 63 - (i & 63)).
inline std::string test_palette() {
    std::string pal(768, '\0');
    for (int i = 0; i < 256; i++) {
        pal[size_t(i) * 3] = char(i & 63);
        pal[size_t(i) * 3 + 1] = char((i * 3) & 63);
        pal[size_t(i) * 3 + 2] = char(63 - (i & 63));
    }
    return pal;
}

class WmTest : public ::testing::Test {
protected:
    fs::path dir, old_cwd;

    // Overridden by tests that start the library themselves or with flags.
    virtual bool start_in_setup() const { return true; }
    virtual int init_flags() const { return PYX_INIT_SCREEN_BUFFER; }

    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("qv_wm_" + std::to_string(getpid()) + "_" +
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
        write_file(dir / "font0.fon", texttest::encode(box_font()));
        ASSERT_NE(db_init(nullptr, nullptr, ""), -1);
        if (start_in_setup()) start();
    }

    void start() {
        win_set_minimized_title("qv wm test");
        ASSERT_EQ(win_init(init_mode_640_480, reset_mode, init_flags()), PYX_INIT_OK);
    }

    void TearDown() override {
        win_exit();
        db_exit();
        reset_mode();
        fs::current_path(old_cwd);
        fs::remove_all(dir);
    }

    static void script(const char* text) {
        char err[160] = "";
        ASSERT_EQ(video_headless_script(text, err, sizeof err), 0) << err;
    }

    // The headless screen, row by row without padding.
    static std::vector<uint8_t> screen() {
        video_surface s;
        std::vector<uint8_t> out;
        if (video_headless_screen(&s) != 0) return out;
        out.resize(size_t(s.width) * size_t(s.height));
        for (int y = 0; y < s.height; y++)
            std::copy(s.pixels + size_t(y) * size_t(s.pitch),
                      s.pixels + size_t(y) * size_t(s.pitch) + size_t(s.width),
                      out.begin() + ptrdiff_t(y) * s.width);
        return out;
    }
    static uint8_t pixel(int x, int y) {
        video_surface s;
        EXPECT_EQ(video_headless_screen(&s), 0);
        return s.pixels[size_t(y) * size_t(s.pitch) + size_t(x)];
    }
};

// The reference compositor: every visible window painted bottom to top into
// a plain array (colour 0 of a transparent window left out in buffered
// mode), then the cursor when it is shown.
inline std::vector<uint8_t> reference(int bk_color, bool buffered, bool with_cursor = true) {
    std::vector<uint8_t> out(size_t(W) * H, uint8_t(bk_color));
    for (int slot = 1; win_window* w = PYX_window_slot(slot); slot++) {
        if (w->flags & WINDOW_HIDDEN) continue;
        bool trans = buffered && (w->flags & WINDOW_TRANSPARENT);
        for (int y = 0; y < w->height; y++)
            for (int x = 0; x < w->width; x++) {
                uint8_t p = w->buf[size_t(y) * size_t(w->width) + size_t(x)];
                if (trans && p == 0) continue;
                out[size_t(w->rect.uly + y) * W + size_t(w->rect.ulx + x)] = p;
            }
    }
    if (with_cursor && !mouse_hidden()) {
        unsigned char* img;
        int cw, ch, pitch, hx, hy, trans;
        mouse_get_shape(&img, &cw, &ch, &pitch, &hx, &hy, &trans);
        rect r;
        mouse_get_rect(&r);
        for (int y = 0; y < ch; y++)
            for (int x = 0; x < cw; x++) {
                int sx = r.ulx + x, sy = r.uly + y;
                uint8_t p = img[size_t(y) * size_t(pitch) + size_t(x)];
                if (p == trans || sx < 0 || sy < 0 || sx >= W || sy >= H) continue;
                out[size_t(sy) * W + size_t(sx)] = p;
            }
    }
    return out;
}

// Where two screens differ first, as text; "" when they are equal.
inline std::string first_difference(const std::vector<uint8_t>& got,
                                    const std::vector<uint8_t>& want) {
    if (got.size() != want.size()) return "sizes differ";
    for (size_t i = 0; i < got.size(); i++)
        if (got[i] != want[i])
            return "pixel (" + std::to_string(i % W) + ", " + std::to_string(i / W) +
                   "): " + std::to_string(got[i]) + " instead of " + std::to_string(want[i]);
    return "";
}

} // namespace wmtest

namespace wmtest {

// Mouse samples handed to the library as the input recorder plays them
// back: each input tick takes the next {dx, dy, buttons} (bit 0 left, bit 1
// right); with none left the real (headless) mouse is read.
struct MouseFeed {
    static std::vector<std::array<int, 3>>& queue() {
        static std::vector<std::array<int, 3>> q;
        return q;
    }
    static int update() {
        auto& q = queue();
        if (q.empty()) return 0;
        auto e = q.front();
        q.erase(q.begin());
        mouse_simulate_input(e[0], e[1], e[2]);
        return 3;
    }
    MouseFeed() {
        queue().clear();
        PYX_hook_vcr_update = update;
    }
    ~MouseFeed() {
        PYX_hook_vcr_update = nullptr;
        queue().clear();
    }
    void push(int dx, int dy, int buttons) { queue().push_back({dx, dy, buttons}); }
    bool empty() const { return queue().empty(); }
};

// A cursor of colours no window uses (250 outline, 251 inside, 0
// transparent), 7 x 9 with the hot spot at (1, 1).
inline unsigned char* test_cursor() {
    static unsigned char img[9 * 7];
    static const char* rows[9] = {"AAAAAA.", "ABBBBA.", "ABBBA..", "ABBBBA.", "ABABBBA",
                                  "AA.ABBA", "A...ABA", "....AA.", "......."};
    for (int y = 0; y < 9; y++)
        for (int x = 0; x < 7; x++)
            img[y * 7 + x] = rows[y][x] == 'A' ? 250 : rows[y][x] == 'B' ? 251 : 0;
    return img;
}

// A window pattern that never uses 0 or the cursor's colours.
inline void paint_pattern(int id, int seed) {
    win_window* w = PYX_find(id);
    for (int y = 0; y < w->height; y++)
        for (int x = 0; x < w->width; x++)
            w->buf[size_t(y) * size_t(w->width) + size_t(x)] =
                uint8_t(16 + (seed * 37 + x * 3 + y * 5 + (x / 16 + y / 16) * 11) % 200);
}

} // namespace wmtest

namespace wmtest {

inline void put_be16(std::string& s, int v) {
    s.push_back(char(v >> 8));
    s.push_back(char(v));
}
inline void put_be32(std::string& s, uint32_t v) {
    put_be16(s, int(v >> 16));
    put_be16(s, int(v & 0xFFFF));
}

// An IFF "PBM " image: grey CMAP (entry i is i, i, i), the pixels stored or
// byte-run coded (literal runs of up to 128 bytes, repeats of 3 or more).
inline std::string pbm(int w, int h, const std::vector<uint8_t>& pixels, bool rle) {
    std::string bmhd;
    put_be16(bmhd, w);
    put_be16(bmhd, h);
    put_be16(bmhd, 0);
    put_be16(bmhd, 0);
    bmhd += char(8);           // planes
    bmhd += char(0);           // masking
    bmhd += char(rle ? 1 : 0); // compression
    bmhd += char(0);           // pad
    put_be16(bmhd, 0);         // transparent colour
    bmhd += char(1), bmhd += char(1);
    put_be16(bmhd, w);
    put_be16(bmhd, h);
    std::string cmap;
    for (int i = 0; i < 256; i++) cmap += char(i), cmap += char(i), cmap += char(i);
    std::string body;
    if (!rle) {
        body.assign(pixels.begin(), pixels.end());
    } else {
        size_t i = 0;
        while (i < pixels.size()) {
            size_t run = 1;
            while (i + run < pixels.size() && pixels[i + run] == pixels[i] && run < 129) run++;
            if (run >= 3) {
                body += char(257 - int(run));
                body += char(pixels[i]);
                i += run;
                continue;
            }
            size_t lit = 0;
            while (i + lit < pixels.size() && lit < 128) {
                size_t r = 1;
                while (i + lit + r < pixels.size() && pixels[i + lit + r] == pixels[i + lit] &&
                       r < 3)
                    r++;
                if (r >= 3) break;
                lit++;
            }
            body += char(lit - 1);
            body.append(pixels.begin() + ptrdiff_t(i), pixels.begin() + ptrdiff_t(i + lit));
            i += lit;
        }
    }
    std::string chunks = "PBM ";
    chunks += "BMHD";
    put_be32(chunks, uint32_t(bmhd.size()));
    chunks += bmhd;
    chunks += "CMAP";
    put_be32(chunks, 768);
    chunks += cmap;
    chunks += "BODY";
    put_be32(chunks, uint32_t(body.size()));
    chunks += body;
    std::string out = "FORM";
    put_be32(out, uint32_t(chunks.size()));
    return out + chunks;
}

} // namespace wmtest
