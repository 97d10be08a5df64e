/*
 * Drives the colour library through its hooks and checks the tables it builds, loads, mixes and
 * restores. The library's state is global, so the fixture reinstalls the in-memory files, the
 * counting allocator and the recording display before each test, and closes the library
 * afterwards. Tests usually build tables from a palette, take an image of them with current_file,
 * do something, and compare the image again; display behaviour is read from the recorded calls.
 * Any block still allocated after closing fails the test.
 */
#include "lib/color/color.h"

#include "tests/color/color_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace colortest;

namespace {

// Blocks handed out and not yet freed. Resizing leaves the count alone, since a block that moves
// is still one block.
int blocks_live = 0;
void* count_malloc(size_t n) {
    blocks_live++;
    return std::malloc(n);
}
void* count_realloc(void* p, size_t n) {
    return std::realloc(p, n);
}
void count_free(void* p) {
    // Freeing null is allowed and matches no allocation, so it must not lower the count.
    if (p) blocks_live--;
    std::free(p);
}

struct ColorTest : ::testing::Test {
    void SetUp() override {
        files.clear();
        open_files.clear();
        opened_names.clear();
        display_calls.clear();
        colorInitIO(mem_open, mem_read, mem_close);
        colorSetNameMangler(nullptr);
        colorRegisterAlloc(count_malloc, count_realloc, count_free);
        colorRegisterDisplay(rec_set_palette, rec_set_entries, rec_set_entry);
        colorGamma(1.0);
        // Setting the gamma can send the recorded palette again, so the list is emptied once more
        // to let tests count calls from zero.
        display_calls.clear();
    }
    void TearDown() override {
        // The order matters: the library must release its blocks through count_free before the
        // count is checked and the hooks are taken away.
        colorsClose();
        EXPECT_EQ(blocks_live, 0);
        colorRegisterAlloc(nullptr, nullptr, nullptr);
        colorRegisterDisplay(nullptr, nullptr, nullptr);
    }

    // The bytes of a "color.pal" for the current tables.
    static std::vector<unsigned char> current_file(bool with_tag) {
        // The layout is 768 palette bytes and 32768 map bytes, 33536 together; then a 4-byte tag
        // and three tables of 65536 bytes, 230148 in all. Tests cut and patch files at these
        // offsets.
        std::vector<unsigned char> f(getColorPalette(), getColorPalette() + 768);
        f.insert(f.end(), colorTable, colorTable + 32768);
        if (with_tag) {
            f.insert(f.end(), COLOR_PAL_TAG, COLOR_PAL_TAG + 4);
            f.insert(f.end(), &intensityColorTable[0][0], &intensityColorTable[0][0] + 65536);
            f.insert(f.end(), &colorMixAddTable[0][0], &colorMixAddTable[0][0] + 65536);
            f.insert(f.end(), &colorMixMulTable[0][0], &colorMixMulTable[0][0] + 65536);
        }
        return f;
    }
    static std::vector<unsigned char> snapshot() {
        std::vector<unsigned char> s = current_file(true);
        s.insert(s.end(), colorTable, colorTable + 0); // same layout as the file
        for (int c = 0; c < 256; c++) s.push_back((unsigned char)colorMappedColor(c));
        return s;
    }
};

TEST_F(ColorTest, InverseMapMatchesDefinition) {
    std::vector<std::vector<unsigned char>> palettes = {ramp_palette()};
    for (uint32_t seed = 1; seed <= 6; seed++) palettes.push_back(random_palette(seed));
    // A palette of few distinct, closely spaced colours, and duplicates.
    std::vector<unsigned char> close(768);
    // The three periods 7, 5 and 3 give 105 distinct colours, so entry 105 repeats entry 0 and
    // must lose the tie. Reds 100 to 103 share cell 12 and 104 to 106 share cell 13, so many
    // entries compete for the same cells.
    for (int i = 0; i < 256; i++) {
        close[3 * i] = (unsigned char)(100 + (i % 7));
        close[3 * i + 1] = (unsigned char)(50 + (i % 5) * 3);
        close[3 * i + 2] = (unsigned char)(200 + (i % 3));
    }
    palettes.push_back(close);
    for (size_t n = 0; n < palettes.size(); n++) {
        const auto& p = palettes[n];
        ASSERT_EQ(colorBuildColorTable(p.data(), nullptr), 0);
        std::vector<unsigned char> expect = brute_force_map(p.data(), nullptr);
        int mismatches = 0;
        // Mismatches are summed so that a wrong map gives one failure per palette, not thousands.
        for (int cell = 0; cell < 32768; cell++) mismatches += colorTable[cell] != expect[cell];
        EXPECT_EQ(mismatches, 0) << "palette " << n;
        for (int i = 0; i < 256; i++) {
            int r, g, b;
            getColorPaletteEntry(i, &r, &g, &b);
            // The input is 8-bit but entries are kept as 6-bit values: 255 becomes 63.
            EXPECT_EQ(r, p[3 * i] >> 2);
            EXPECT_EQ(b, p[3 * i + 2] >> 2);
            EXPECT_EQ(colorMappedColor(i), 1);
        }
    }
}

TEST_F(ColorTest, SkipTableAndDuplicates) {
    std::vector<unsigned char> p = random_palette(9);
    std::vector<unsigned char> skip(256, 1);
    ASSERT_EQ(colorBuildColorTable(p.data(), skip.data()), 0);
    // With no usable colour the map falls back to index 0, though colour 0 itself counts as
    // unmapped.
    for (int cell = 0; cell < 32768; cell++) ASSERT_EQ(colorTable[cell], 0);
    for (int c = 0; c < 256; c++) EXPECT_EQ(colorMappedColor(c), 0);

    // Every other colour skipped; colours 0 and 1 equal: 1 never wins.
    skip.assign(256, 0);
    // Starting at 2 keeps entry 0 in the running against its copy at 1.
    for (int i = 2; i < 256; i += 2) skip[i] = 1;
    std::memcpy(&p[3], &p[0], 3);
    ASSERT_EQ(colorBuildColorTable(p.data(), skip.data()), 0);
    std::vector<unsigned char> expect = brute_force_map(p.data(), skip.data());
    EXPECT_EQ(std::memcmp(colorTable, expect.data(), 32768), 0);
    for (int cell = 0; cell < 32768; cell++) ASSERT_NE(colorTable[cell], 1);
    EXPECT_EQ(colorMappedColor(2), 0);
    EXPECT_EQ(colorMappedColor(3), 1);
}

TEST_F(ColorTest, IntensityAndMixTables) {
    std::vector<unsigned char> p = ramp_palette();
    ASSERT_EQ(colorBuildColorTable(p.data(), nullptr), 0);
    for (int c = 0; c < 256; c++) {
        // The expected index goes through the map because it need not be c itself: in this palette
        // entry 32 is black like entry 0, and the lower index wins. Intensity 0x10000 leaves a
        // colour as it is; 0 turns it black.
        EXPECT_EQ(calculateColor(0x10000, c), RGB2Index(Color2RGB(c))) << c;
        EXPECT_EQ(calculateColor(0, c), RGB2Index(0)) << c;
    }
    // Pure red with itself: L = 62, so red lightened by 31/128.
    int red = RGB2Index(rgb15(31, 0, 0));
    // The expectations below need an exact red in the palette. Entry 63 is (255, 0, 0), which is
    // 31, 0, 0 in 15-bit form.
    ASSERT_EQ(Color2RGB(red), rgb15(31, 0, 0));
    EXPECT_EQ(colorMixAdd(red, red), intensityColorTable[red][128 + 31]);
    int white = RGB2Index(rgb15(31, 31, 31));
    int black = RGB2Index(0);
    // Multiplying by white loses a step, in line with 31 * 31 / 32 = 30 rounded down.
    EXPECT_EQ(colorMixMul(white, red), RGB2Index(rgb15(30, 0, 0)));
    EXPECT_EQ(colorMixMul(black, red), black);
    EXPECT_EQ(colorMixAdd(black, red), red);
}

TEST_F(ColorTest, LoadsFileWithAndWithoutTag) {
    std::vector<unsigned char> p = random_palette(3);
    ASSERT_EQ(colorBuildColorTable(p.data(), nullptr), 0);
    std::vector<unsigned char> built = current_file(true);

    // Without the tag (exactly 33536 bytes) the tables are computed.
    files["color.pal"] = current_file(false);
    ASSERT_EQ(files["color.pal"].size(), 33536u);
    // Filling these tables with a junk value proves that the load computes them again; otherwise
    // the old contents would still match.
    std::memset(intensityColorTable, 9, sizeof intensityColorTable);
    std::memset(colorMixAddTable, 9, sizeof colorMixAddTable);
    ASSERT_EQ(loadColorTable("color.pal"), 1);
    EXPECT_EQ(last_flags, COLOR_OPEN_BINARY_READ);
    // Equality also shows that the 6-bit palette and the map stored in the file are enough to
    // rebuild the other tables as the 8-bit palette gave them.
    EXPECT_EQ(current_file(true), built);

    // With the tag the stored tables are taken as they are.
    std::vector<unsigned char> tagged = built;
    // 33540 is the first byte after the tag. A constant 7 is not what computing would give, so
    // finding it shows that the stored bytes were used.
    std::fill(tagged.begin() + 33540, tagged.end(), 7);
    files["color.pal"] = tagged;
    ASSERT_EQ(loadColorTable("color.pal"), 1);
    EXPECT_EQ(intensityColorTable[5][100], 7);
    EXPECT_EQ(colorMixMulTable[255][255], 7);

    // A tag section that stops early counts as none: tables computed.
    for (size_t cut : {size_t(33537), size_t(33540), size_t(33540 + 1000), size_t(230147)}) {
        // The cuts leave one byte of the tag, the whole tag without tables, part of the first
        // table, and a file one byte short of its full 230148. Any 7 left over from a partial read
        // would break the comparison.
        files["color.pal"] = std::vector<unsigned char>(tagged.begin(), tagged.begin() + cut);
        ASSERT_EQ(loadColorTable("color.pal"), 1) << cut;
        EXPECT_EQ(current_file(true), built) << cut;
    }
}

TEST_F(ColorTest, ShortOrMissingFileLeavesTablesAlone) {
    std::vector<unsigned char> p = random_palette(4);
    ASSERT_EQ(colorBuildColorTable(p.data(), nullptr), 0);
    std::vector<unsigned char> before = current_file(true);
    std::vector<unsigned char> other(33536, 1);
    // The cuts give an empty file, part of a palette, a palette without a map, and one byte less
    // than the required 33536. The bytes are all 1, so tables written before the size was known to
    // be enough would show up as a change.
    for (size_t cut : {size_t(0), size_t(100), size_t(768), size_t(33535)}) {
        files["short.pal"] = std::vector<unsigned char>(other.begin(), other.begin() + cut);
        EXPECT_EQ(loadColorTable("short.pal"), 0) << cut;
        EXPECT_STREQ(colorError(), "color: color table file too short\n");
        EXPECT_EQ(current_file(true), before);
    }
    EXPECT_EQ(loadColorTable("absent.pal"), 0);
    EXPECT_STREQ(colorError(), "color: color table not found\n");
    // Without file hooks a load fails with the same message as a missing file, even though the map
    // does hold a color.pal.
    colorInitIO(nullptr, nullptr, nullptr);
    files["color.pal"] = other;
    EXPECT_EQ(loadColorTable("color.pal"), 0);
    EXPECT_STREQ(colorError(), "color: color table not found\n");
}

TEST_F(ColorTest, NameManglerChoosesTheFile) {
    std::vector<unsigned char> p = random_palette(5);
    ASSERT_EQ(colorBuildColorTable(p.data(), nullptr), 0);
    // Only the mangled name exists in the map, so the load can succeed only if the library opens
    // what the mangler returned.
    files["DATA\\COLOR.PAL"] = current_file(false);
    colorSetNameMangler([](const char*) -> const char* { return "DATA\\COLOR.PAL"; });
    EXPECT_EQ(loadColorTable("color.pal"), 1);
    EXPECT_EQ(opened_names.back(), "DATA\\COLOR.PAL");
    colorSetNameMangler(nullptr);
}

TEST_F(ColorTest, HoleEntriesAreBlackAndUnmapped) {
    std::vector<unsigned char> p = ramp_palette();
    ASSERT_EQ(colorBuildColorTable(p.data(), nullptr), 0);
    std::vector<unsigned char> f = current_file(false);
    f[3 * 40] = 64; // entry 40 = (64, x, y): a hole
    // One component above 63 is enough: red made entry 40 a hole, and blue does the same for 41.
    f[3 * 41 + 2] = 255;
    files["color.pal"] = f;
    ASSERT_EQ(loadColorTable("color.pal"), 1);
    for (int hole : {40, 41}) {
        EXPECT_EQ(colorMappedColor(hole), 0);
        int r, g, b;
        getColorPaletteEntry(hole, &r, &g, &b);
        EXPECT_EQ(r + g + b, 0);
        for (int lvl = 0; lvl < 256; lvl++) ASSERT_EQ(intensityColorTable[hole][lvl], 0);
        // A hole has no colour to contribute, so mixing it with a usable colour gives that colour
        // back, in either order.
        EXPECT_EQ(colorMixAdd(hole, 200), 200);
        EXPECT_EQ(colorMixAdd(200, hole), 200);
        EXPECT_EQ(colorMixMul(hole, 7), 7);
        // 41 + 40 - hole is the other hole. When both operands are holes, the first one comes
        // back.
        EXPECT_EQ(colorMixAdd(hole, 41 + 40 - hole), hole);
    }
}

TEST_F(ColorTest, GammaAndDisplayCalls) {
    std::vector<unsigned char> pal(768);
    for (int i = 0; i < 768; i++) pal[i] = (unsigned char)(i % 64);
    setSystemPalette(pal.data());
    ASSERT_EQ(display_calls.size(), 1u);
    EXPECT_EQ(display_calls[0].values, pal);

    colorGamma(2.0);
    EXPECT_EQ(colorGetGamma(), 2.0);
    ASSERT_EQ(display_calls.size(), 2u); // the recorded palette is sent again
    for (int i = 0; i < 768; i++) {
        int v = pal[i];
        // Gamma 2 squares the value and clips at the 6-bit maximum: 7 gives 49, 8 would give 64
        // and becomes 63.
        EXPECT_EQ(display_calls[1].values[i], v >= 8 ? 63 : v * v);
    }
    EXPECT_EQ(std::memcmp(getSystemPalette(), pal.data(), 768), 0); // kept before gamma

    unsigned char entries[6] = {2, 3, 9, 1, 0, 63};
    // The last index is inclusive, so 10 to 11 covers two entries. The display gets them after
    // gamma: 9 squared is 81, clipped to 63.
    setSystemPaletteEntries(entries, 10, 11);
    ASSERT_EQ(display_calls.size(), 3u);
    EXPECT_EQ(display_calls[2].kind, 1);
    EXPECT_EQ(display_calls[2].first, 10);
    EXPECT_EQ(display_calls[2].values, (std::vector<unsigned char>{4, 9, 63, 1, 0, 63}));
    // A range that runs past 255 is refused whole, not trimmed to its valid part.
    setSystemPaletteEntries(entries, 255, 256); // out of range: nothing
    setSystemPaletteEntry(300, 1, 1, 1);
    EXPECT_EQ(display_calls.size(), 3u);
    setSystemPaletteEntry(7, 5, 200, 0);
    EXPECT_EQ(display_calls.back().values, (std::vector<unsigned char>{25, 63, 0}));
    int r, g, b;
    getSystemPaletteEntry(11, &r, &g, &b);
    // Packs the three components into one number, so a single check covers the second triple, 1,
    // 0, 63.
    EXPECT_EQ(r * 10000 + g * 100 + b, 1 * 10000 + 0 + 63);
    colorGamma(1.0);
}

TEST_F(ColorTest, FadeFromTheDisplayedPalette) {
    std::vector<unsigned char> white(768, 63), black(768, 0);
    setSystemPalette(white.data());
    display_calls.clear();
    // The start palette is the library's own record of what is shown, which a step may overwrite.
    // The fade must work from the original values: starting again from 48 at step 2 would give 24
    // where 32 is expected.
    fadeSystemPalette(getSystemPalette(), black.data(), 4);
    ASSERT_EQ(display_calls.size(), 5u);
    // Four steps make five calls, as both ends are sent. The division rounds down: 63 * 1 / 4 is
    // 15, leaving 48.
    const int expect[5] = {63, 48, 32, 16, 0}; // 63 - 63*s/4
    for (int s = 0; s < 5; s++) EXPECT_EQ(display_calls[size_t(s)].values[100], expect[s]) << s;
    display_calls.clear();
    // Zero steps must not divide by zero; the end palette is sent once.
    fadeSystemPalette(black.data(), white.data(), 0);
    ASSERT_EQ(display_calls.size(), 1u);
    EXPECT_EQ(display_calls[0].values, white);
    setBlackSystemPalette();
    EXPECT_EQ(display_calls.back().values, black);
}

TEST_F(ColorTest, BlendTablesAreCountedAndRebuilt) {
    std::vector<unsigned char> p = ramp_palette();
    ASSERT_EQ(colorBuildColorTable(p.data(), nullptr), 0);
    int c = RGB2Index(rgb15(31, 0, 0));
    unsigned char* t = getColorBlendTable(c);
    ASSERT_NE(t, nullptr);
    int32_t count;
    // The use count sits in the four bytes before the table. It is 2 after the first request, one
    // for the library and one for the caller, and each further request adds one.
    std::memcpy(&count, t - 4, 4);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(getColorBlendTable(c), t);
    std::memcpy(&count, t - 4, 4);
    EXPECT_EQ(count, 3);
    // Eight brightness levels from 127 to 255 in sevenths of 128, rounded up: 127 + 128 / 7 is
    // 145.3, so 146.
    static const int levels[8] = {127, 146, 164, 182, 201, 219, 237, 255};
    for (int px = 0; px < 256; px++) {
        // The table has 16 rows of 256 pixels. Row 0 keeps the pixel, row 7 replaces it with the
        // colour, and the rows between mix in sevenths. Rows 8 to 15 ignore the pixel and hold the
        // colour at rising brightness.
        EXPECT_EQ(t[px], px);
        EXPECT_EQ(t[7 * 256 + px], RGB2Index(Color2RGB(c)));
        for (int j = 0; j < 8; j++)
            EXPECT_EQ(t[(8 + j) * 256 + px], intensityColorTable[c][levels[j]]);
    }
    int grey = RGB2Index(rgb15(14, 14, 14));
    int g = Color2RGB(grey);
    // Row 3 is three sevenths red and four sevenths grey. With the grey at 14, red is (93 + 56) /
    // 7 = 21 and green 56 / 7 = 8, rounded down.
    int r3 = (3 * 31 + 4 * ((g >> 10) & 31)) / 7, g3 = (4 * ((g >> 5) & 31)) / 7;
    EXPECT_EQ(t[3 * 256 + grey], RGB2Index(rgb15(r3, g3, g3 /* same as green for a grey */)));

    // A new palette rebuilds the table in place.
    std::vector<unsigned char> q = random_palette(8);
    ASSERT_EQ(colorBuildColorTable(q.data(), nullptr), 0);
    // The old pointer is read on purpose: callers keep it across a palette change, so the rebuild
    // must not move the table.
    EXPECT_EQ(t[8 * 256], intensityColorTable[c][127]);
    // Two releases pair with the two requests above. The library's own hold remains until
    // colorsClose in TearDown.
    freeColorBlendTable(c);
    freeColorBlendTable(c);
    EXPECT_EQ(blocks_live, 1); // still held once by the library
}

TEST_F(ColorTest, PaletteStackBoundsAndRestore) {
    std::vector<unsigned char> p = ramp_palette();
    ASSERT_EQ(colorBuildColorTable(p.data(), nullptr), 0);
    std::vector<unsigned char> saved = current_file(true);
    EXPECT_EQ(colorPopColorPalette(), 0);
    EXPECT_STREQ(colorError(), "color: colorpalettestack underflow");
    for (int i = 0; i < COLOR_STACK_DEPTH; i++) ASSERT_EQ(colorPushColorPalette(), 1);
    EXPECT_EQ(colorPushColorPalette(), 0);
    EXPECT_STREQ(colorError(), "color: colorpalettestack overflow\n");
    display_calls.clear();
    // Replaces the tables so that the pop has something to undo.
    ASSERT_EQ(colorBuildColorTable(random_palette(2).data(), nullptr), 0);
    EXPECT_EQ(colorPopColorPalette(), 1);
    EXPECT_EQ(current_file(true), saved);
    // A pop restores the tables only; showing the palette again is left to the caller.
    EXPECT_TRUE(display_calls.empty());
    // colorsClose (TearDown) releases the 15 left.
}

TEST_F(ColorTest, OutOfMemoryChangesNothing) {
    std::vector<unsigned char> p = ramp_palette();
    ASSERT_EQ(colorBuildColorTable(p.data(), nullptr), 0);
    std::vector<unsigned char> before = current_file(true);
    colorRegisterAlloc([](size_t) -> void* { return nullptr; }, count_realloc, count_free);
    // These two return 1 on failure and 0 on success, while colorPushColorPalette does the
    // opposite.
    EXPECT_EQ(colorBuildColorTable(random_palette(1).data(), nullptr), 1);
    EXPECT_EQ(colorSetColorTable(random_palette(1).data(), nullptr), 1);
    EXPECT_EQ(colorPushColorPalette(), 0);
    EXPECT_EQ(getColorBlendTable(3), nullptr);
    EXPECT_EQ(current_file(true), before);
    colorRegisterAlloc(count_malloc, count_realloc, count_free);

    display_calls.clear();
    EXPECT_EQ(colorSetColorTable(p.data(), nullptr), 0);
    // Unlike colorBuildColorTable alone, this call also sends the new palette to the display,
    // once.
    ASSERT_EQ(display_calls.size(), 1u);
    EXPECT_EQ(std::memcmp(display_calls[0].values.data(), getColorPalette(), 768), 0);
}

TEST_F(ColorTest, LookupsMaskTheirArguments) {
    std::vector<unsigned char> p = ramp_palette();
    ASSERT_EQ(colorBuildColorTable(p.data(), nullptr), 0);
    // Bit 15 is dropped from a 15-bit colour, and an index keeps its low 8 bits: 259 becomes 3.
    EXPECT_EQ(RGB2Index(0x8000 | 5), RGB2Index(5));
    EXPECT_EQ(Index2RGB(256 + 3), Color2RGB(3));
    // Intensities outside the range are held at the ends, level 255 and level 0, where an
    // unchecked index would leave the table.
    EXPECT_EQ(calculateColor(0x7FFFFFFF, 3), intensityColorTable[3][255]);
    EXPECT_EQ(calculateColor(-5, 3), intensityColorTable[3][0]);
    // 8-bit values set as a 6-bit palette do not reach outside the tables.
    std::vector<unsigned char> bright(768, 255);
    setColorPalette(bright.data());
    // Each component of 255 comes out as 31, the 15-bit maximum.
    EXPECT_EQ(Color2RGB(9), 0x7FFF);
}

} // namespace
