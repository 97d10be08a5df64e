// Bitmap fonts read through the archive streams (a patch directory here),
// the font-manager registry, measuring and drawing.
#include "lib/pyx/text.h"

#include "lib/color/color.h"
#include "lib/db/db.h"
#include "lib/pyx/memory.h"
#include "tests/pyx/patch_dir.h"
#include "tests/pyx/text_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using texttest::FontFile;

namespace {

struct TextTest : ::testing::Test {
    texttest::PatchDir patch;
    void TearDown() override { PYX_text_exit(); }
    void write(int n, const std::string& bytes) {
        patch.write("font" + std::to_string(n) + ".fon", bytes);
    }
};

// A buffer with a guard margin of known bytes around the drawing area.
struct Canvas {
    static constexpr int M = 8;
    int w, h, pitch;
    std::vector<unsigned char> mem;
    Canvas(int width, int height)
        : w(width), h(height), pitch(width + 2 * M), mem(size_t(pitch) * size_t(height + 2 * M)) {
        for (int y = -M; y < h + M; y++)
            for (int x = -M; x < w + M; x++) at(x, y) = inside(x, y) ? 0 : 0xEE;
    }
    bool inside(int x, int y) const { return x >= 0 && x < w && y >= 0 && y < h; }
    unsigned char* origin() { return mem.data() + size_t(M) * size_t(pitch) + M; }
    unsigned char& at(int x, int y) { return origin()[ptrdiff_t(y) * pitch + x]; }
    bool margin_intact() {
        for (int y = -M; y < h + M; y++)
            for (int x = -M; x < w + M; x++)
                if (!inside(x, y) && at(x, y) != 0xEE) return false;
        return true;
    }
    // Row y as text: '.' for 0, otherwise the value's last digit.
    std::string row(int y) {
        std::string s;
        for (int x = 0; x < w; x++) s += at(x, y) ? char('0' + at(x, y) % 10) : '.';
        return s;
    }
};

TEST_F(TextTest, InitLoadsWhatThereIsAndSelectsTheFirst) {
    EXPECT_EQ(PYX_text_init(), -1); // no font file at all

    write(3, texttest::encode(texttest::small_font()));
    write(5, "not a font");
    ASSERT_EQ(PYX_text_init(), 0);
    EXPECT_EQ(text_curr(), 3);
    EXPECT_EQ(text_height(), 3);
    EXPECT_EQ(text_spacing(), 1);
    EXPECT_EQ(PYX_text_font_info(3)->num, 'C' + 1);
    EXPECT_EQ(PYX_text_font_info(5)->num, 0);

    // A number 0 to 9 whose file did not load becomes current, while the
    // previous font keeps measuring.
    text_font(5);
    EXPECT_EQ(text_curr(), 5);
    EXPECT_EQ(text_width("AB"), 10);

    // Started again (its manager is still registered), it comes up the same.
    PYX_text_exit();
    EXPECT_EQ(PYX_text_font_info(3)->num, 0);
    EXPECT_EQ(text_width("AB"), 0);
    ASSERT_EQ(PYX_text_init(), 0);
    EXPECT_EQ(text_curr(), 3);
    EXPECT_EQ(text_width("AB"), 10);
}

TEST_F(TextTest, Metrics) {
    write(0, texttest::encode(texttest::small_font()));
    ASSERT_EQ(PYX_text_init(), 0);
    EXPECT_EQ(text_char_width('A'), 3);
    EXPECT_EQ(text_char_width('B'), 5);
    EXPECT_EQ(text_char_width(0xF0), 0);
    EXPECT_EQ(text_max(), 6);
    struct Case {
        const char* text;
        int width, mono;
    } cases[] = {
        {"", 0, 0},
        {"A", 4, 6},
        {"AB", 10, 12},
        {"A\xF0"
         "B",
         10, 18}, // a code beyond the font adds nothing, but counts for mono
        {"CCC", 6, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(text_width(c.text), c.width);
        EXPECT_EQ(text_mono_width(c.text), c.mono);
        EXPECT_EQ(text_size(c.text), c.width * 3);
    }
}

int height_of(int id) {
    return id;
}
int h200() {
    return height_of(200);
}
int h300() {
    return height_of(300);
}
int h400() {
    return height_of(400);
}
text_font_manager manager(int low, int high, text_metric_func height) {
    text_font_manager m{};
    m.low_font_num = low;
    m.high_font_num = high;
    m.text_to_buf = PYX_text_to_buf;
    m.text_height = height;
    m.text_width = PYX_text_width;
    m.text_char_width = PYX_text_char_width;
    m.text_mono_width = PYX_text_mono_width;
    m.text_spacing = PYX_text_spacing;
    m.text_size = PYX_text_size;
    m.text_max = PYX_text_max;
    return m;
}

TEST_F(TextTest, ManagerRegistry) {
    write(1, texttest::encode(texttest::small_font()));
    ASSERT_EQ(PYX_text_init(), 0);
    ASSERT_EQ(text_curr(), 1);

    text_font_manager same = manager(200, 200, h200);
    EXPECT_EQ(text_add_manager(&same), -1);
    EXPECT_EQ(text_add_manager(nullptr), -1);
    for (auto [lo, hi] : {std::pair{9, 20}, {-5, 0}, {3, 4}, {-100, 100}}) {
        text_font_manager touching = manager(lo, hi, h200);
        EXPECT_EQ(text_add_manager(&touching), -1) << lo << ".." << hi;
    }

    text_font_manager a = manager(200, 201, h200), b = manager(300, 301, h300),
                      c = manager(400, 410, h400);
    ASSERT_EQ(text_add_manager(&a), 0);
    ASSERT_EQ(text_add_manager(&b), 0);
    ASSERT_EQ(text_add_manager(&c), 0);
    text_font_manager clash = manager(410, 420, h400);
    EXPECT_EQ(text_add_manager(&clash), -1);

    // Ten in all (the bitmap fonts' and these three): the eleventh is refused.
    int added = 0;
    for (int k = 0; k < 20; k++) {
        text_font_manager m = manager(1000 + 2 * k, 1001 + 2 * k, h200);
        if (text_add_manager(&m) != 0) break;
        added++;
    }
    EXPECT_EQ(added, 6);
    for (int k = 0; k < added; k++) EXPECT_EQ(text_remove_manager(1001 + 2 * k), 0);

    // An unclaimed number changes nothing.
    int width = text_width("AB");
    text_font(42);
    EXPECT_EQ(text_curr(), 1);
    EXPECT_EQ(text_height(), 3);
    EXPECT_EQ(text_width("AB"), width);

    // Selecting copies the claiming manager's routines.
    text_font(301);
    EXPECT_EQ(text_curr(), 301);
    EXPECT_EQ(text_height(), 300);
    EXPECT_EQ(text_remove_manager(300), -1); // it claims the current number
    EXPECT_EQ(text_remove_manager(5), 0);    // the bitmap fonts' manager may go now
    EXPECT_EQ(text_remove_manager(5), -1);
    // Removing the first of three leaves the others intact.
    EXPECT_EQ(text_remove_manager(201), 0);
    text_font(200);
    EXPECT_EQ(text_curr(), 301);
    text_font(405);
    EXPECT_EQ(text_height(), 400);
    text_font(300);
    EXPECT_EQ(text_height(), 300);

    // Clean up for the other tests: the bitmap fonts' manager comes back
    // with the next start.
    text_font(405);
    EXPECT_EQ(text_remove_manager(300), 0);
    ASSERT_EQ(PYX_text_init(), 0);
    EXPECT_EQ(text_curr(), 1);
    EXPECT_EQ(text_remove_manager(400), 0);
}

struct DrawTest : TextTest {
    void SetUp() override {
        TextTest::SetUp();
        write(2, texttest::encode(texttest::small_font()));
        ASSERT_EQ(PYX_text_init(), 0);
        ASSERT_EQ(text_curr(), 2);
    }
};

TEST_F(DrawTest, GlyphsAndWidthLimit) {
    Canvas cv(24, 5);
    text_to_buf(cv.origin(),
                "A\xF0"
                "B",
                24, cv.pitch, 0xFF07); // bits 8 to 15 are not the colour
    EXPECT_EQ(cv.row(0), "7.7.77777...............");
    EXPECT_EQ(cv.row(1), ".7..7...7...............");
    EXPECT_EQ(cv.row(2), "777.77777...............");
    EXPECT_EQ(cv.row(3), "........................");
    EXPECT_TRUE(cv.margin_intact());

    // "AB" ends, with its spacing, at 10: a limit of 9 leaves B out.
    for (auto [limit, last_row] :
         {std::pair{10, "777.77777."}, {9, "777......."}, {3, ".........."}}) {
        Canvas c2(10, 3);
        text_to_buf(c2.origin(), "AB", limit, c2.pitch, 7);
        EXPECT_EQ(c2.row(2), last_row) << limit;
        EXPECT_TRUE(c2.margin_intact());
    }
}

TEST_F(DrawTest, ShadowLiesBelowRightAndUnderTheText) {
    colorTable[0] = 9; // the palette index nearest black
    Canvas cv(6, 5);
    text_to_buf(cv.origin(), "A", 6, cv.pitch, 7 | TEXT_SHADOW);
    EXPECT_EQ(cv.row(0), "7.7...");
    EXPECT_EQ(cv.row(1), ".7.9..");
    EXPECT_EQ(cv.row(2), "777...");
    EXPECT_EQ(cv.row(3), ".999..");
    EXPECT_TRUE(cv.margin_intact());
    colorTable[0] = 0;
}

TEST_F(DrawTest, MonoCellsAndUnderline) {
    Canvas cv(20, 3);
    // Cells of text_max() = 6, each glyph centred in the cell less its
    // spacing: A (3 wide) sits 1 into its cell, C (1 wide) 2.
    text_to_buf(cv.origin(), "ACA", 20, cv.pitch, 4 | TEXT_MONO | TEXT_UNDERLINE);
    EXPECT_EQ(cv.row(0), ".4.4....4....4.4....");
    EXPECT_EQ(cv.row(1), "..4.....4.....4.....");
    EXPECT_EQ(cv.row(2), "444444444444444444..");
    EXPECT_TRUE(cv.margin_intact());

    Canvas plain(12, 3);
    text_to_buf(plain.origin(), "AC", 12, plain.pitch, 4 | TEXT_UNDERLINE);
    EXPECT_EQ(plain.row(2), "444444......");

    Canvas empty(8, 3);
    text_to_buf(empty.origin(), "", 8, empty.pitch, 4 | TEXT_UNDERLINE | TEXT_SHADOW);
    text_to_buf(empty.origin(), "\xF0\xF1", 8, empty.pitch, 4 | TEXT_UNDERLINE);
    for (int y = 0; y < 3; y++) EXPECT_EQ(empty.row(y), "........");
    EXPECT_TRUE(empty.margin_intact());
}

// Largest block asked for while a file loads.
size_t largest_request = 0;
void* counting_malloc(size_t n) {
    largest_request = std::max(largest_request, n);
    return my_malloc(n);
}

TEST_F(TextTest, DamagedFilesAreRefusedWithoutReadingOutside) {
    const std::string good = texttest::encode(texttest::small_font());
    const size_t data_at = texttest::glyph_entry('C' + 1);
    const size_t last = texttest::glyph_entry('C');
    auto with = [&](size_t at, uint32_t v) {
        std::string s = good;
        texttest::set_le32(s, at, v);
        return s;
    };
    std::string huge_num;
    texttest::put_le32(huge_num, 0x7FFFFFFF);
    texttest::put_le32(huge_num, 16);
    huge_num += std::string(40, '\0');
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"19 bytes", good.substr(0, 19)},
        {"no glyphs", with(0, 0)},
        {"negative count", with(0, uint32_t(-3))},
        {"huge count in a tiny file", huge_num},
        {"count beyond the table", with(0, 1000)},
        {"negative height", with(4, uint32_t(-1))},
        {"huge height", with(4, 100000)},
        {"negative spacing", with(8, uint32_t(-2))},
        {"truncated table", good.substr(0, data_at - 3)},
        {"truncated data", good.substr(0, good.size() - 1)},
        {"glyph offset past the data", with(texttest::glyph_entry('A') + 4, 4000)},
        {"glyph ends past the data",
         with(texttest::glyph_entry('A') + 4, uint32_t(good.size() - data_at - 1))},
        {"negative offset", with(texttest::glyph_entry('B') + 4, uint32_t(-8))},
        {"negative width", with(texttest::glyph_entry('B'), uint32_t(-5))},
        {"huge width", with(texttest::glyph_entry(0), 0x7FFFFFF0)},
        {"last glyph beyond the file", with(last, 64)},
        {"last offset beyond the file", with(last + 4, 0x7FFFFFF0)},
    };
    mem_register_func(counting_malloc, my_realloc, my_free);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(4, c.bytes);
        largest_request = 0;
        EXPECT_EQ(PYX_text_load_font(4), -1);
        EXPECT_EQ(PYX_text_font_info(4)->num, 0);
        EXPECT_EQ(PYX_text_font_info(4)->info, nullptr);
        EXPECT_LE(largest_request, c.bytes.size() + 8);
    }
    mem_register_func(nullptr, nullptr, nullptr);

    // Bytes after the data block are ignored; a font of blank glyphs loads.
    write(4, good + "trailing");
    EXPECT_EQ(PYX_text_load_font(4), 0);
    FontFile blank;
    blank.height = 4;
    blank.glyphs.resize(3, texttest::Glyph{0, {}});
    write(4, texttest::encode(blank));
    EXPECT_EQ(PYX_text_load_font(4), 0);
    EXPECT_EQ(PYX_text_font_info(4)->num, 3);
}

} // namespace
