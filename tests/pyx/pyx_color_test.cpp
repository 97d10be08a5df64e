// The colour tables at start with a colour file in the archive: read
// through the colour file hooks, and its palette on the screen. (A program
// of its own: the colour library loads its file once per process.)
#include "tests/pyx/wm_fixture.h"

#include <cstring>

namespace {

using namespace wmtest;

class ColourFile : public WmTest {
protected:
    bool start_in_setup() const override { return false; }
};

TEST_F(ColourFile, TablesAndPaletteComeFromTheFile) {
    std::string table(32768, '\0');
    for (size_t i = 0; i < table.size(); i++) table[i] = char((i * 7) & 0xFF);
    write_file(dir / "color.pal", test_palette() + table);
    start();
    EXPECT_EQ(colorTable[1234], (1234 * 7) & 0xFF);
    EXPECT_EQ(std::memcmp(getSystemPalette(), test_palette().data(), 768), 0);
    for (int i : {0, 5, 100, 255}) {
        int r, g, b;
        ASSERT_EQ(PYX95_GetPaletteEntry(i, &r, &g, &b), 0);
        EXPECT_EQ(r, i & 63);
        EXPECT_EQ(g, (i * 3) & 63);
        EXPECT_EQ(b, 63 - (i & 63));
    }
}

} // namespace
