// initColors runs once per process, so it has a program of its own.
#include "lib/color/color.h"

#include "tests/color/color_fixture.h"

#include <gtest/gtest.h>

using namespace colortest;

TEST(ColorInit, LoadsColorPalOnceAndSendsItsPalette) {
    colorInitIO(mem_open, mem_read, mem_close);
    colorRegisterDisplay(rec_set_palette, rec_set_entries, rec_set_entry);
    // 768 palette bytes and 32768 map bytes, with no tag section after them.
    std::vector<unsigned char> file(33536, 0);
    // Values stay below 64, since a larger component would make the entry a hole.
    for (int i = 0; i < 768; i++) file[size_t(i)] = (unsigned char)(i % 64);
    files["color.pal"] = file;
    EXPECT_EQ(initColors(), 1);
    ASSERT_FALSE(display_calls.empty());
    EXPECT_EQ(display_calls.back().values,
              std::vector<unsigned char>(file.begin(), file.begin() + 768));
    EXPECT_EQ(opened_names, std::vector<std::string>{"color.pal"});
    // The second call reports success again but opens nothing, so the list of names does not grow.
    EXPECT_EQ(initColors(), 1);
    EXPECT_EQ(opened_names.size(), 1u);
    colorsClose();
}
