// "color.pal" read through the archive streams, with the hooks the window
// system registers (a plain file of the patch directory here).
#include "lib/color/color.h"
#include "lib/db/db.h"

#include "tests/color/color_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Loads a colour table through the db streams and checks it against the bytes written to disk. The
// hooks carry a db_file pointer as an integer handle between calls. The test builds a table, saves
// it whole and cut short, then opens the db and registers the hooks before loading.
intptr_t db_open_hook(const char* name, int flags) {
    char mode[4] = "r";
    // Without either bit the mode stays "r": 0x200 gives "rb", 0x101 gives "wt". The zero-filled
    // array keeps the string terminated.
    if (flags & 0x01)
        mode[0] = 'w';
    else if (flags & 0x10)
        mode[0] = 'a';
    if (flags & 0x100)
        mode[1] = 't';
    else if (flags & 0x200)
        mode[1] = 'b';
    db_file* f = db_fopen(name, mode);
    return f ? reinterpret_cast<intptr_t>(f) : -1;
}

int db_read_hook(intptr_t h, void* buffer, int size) {
    // An element size of 1 makes the result a byte count.
    return int(db_fread(buffer, 1, size_t(size), reinterpret_cast<db_file*>(h)));
}

int db_close_hook(intptr_t h) {
    return db_fclose(reinterpret_cast<db_file*>(h));
}

TEST(ColorDb, LoadsThroughArchiveStreams) {
    fs::path dir = fs::temp_directory_path() / "qv_color_db_test";
    fs::remove_all(dir);
    fs::create_directories(dir / "root");
    setenv("QV_ROOT", (dir / "root").c_str(), 1);

    std::vector<unsigned char> pal = colortest::ramp_palette();
    ASSERT_EQ(colorBuildColorTable(pal.data(), nullptr), 0);
    // 768 palette bytes, then 32768 table bytes: 33536 in all.
    std::vector<unsigned char> file(getColorPalette(), getColorPalette() + 768);
    file.insert(file.end(), colorTable, colorTable + 32768);
    std::ofstream(dir / "color.pal", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    // 5000 bytes hold the palette but only 4232 bytes of the table.
    std::ofstream(dir / "short.pal", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), 5000);

    // No archive; the patch directory is the current folder.
    fs::path old_cwd = fs::current_path();
    fs::current_path(dir);
    int handle = db_init(nullptr, nullptr, "");
    ASSERT_NE(handle, -1);
    colorInitIO(db_open_hook, db_read_hook, db_close_hook);

    // Clears what the build left behind, so the comparison below can't pass on stale data.
    std::memset(colorTable, 0, sizeof colorTable);
    std::memset(intensityColorTable, 0, sizeof intensityColorTable);
    EXPECT_EQ(loadColorTable("color.pal"), 1);
    EXPECT_EQ(std::memcmp(colorTable, file.data() + 768, 32768), 0);
    int red = RGB2Index(colortest::rgb15(31, 0, 0));
    EXPECT_EQ(calculateColor(0x10000, red), red);

    EXPECT_EQ(loadColorTable("short.pal"), 0);
    EXPECT_STREQ(colorError(), "color: color table file too short\n");
    EXPECT_EQ(loadColorTable("absent.pal"), 0);
    EXPECT_STREQ(colorError(), "color: color table not found\n");

    db_exit();
    colorInitIO(nullptr, nullptr, nullptr);
    // Leave the directory before deleting it.
    fs::current_path(old_cwd);
    fs::remove_all(dir);
}

} // namespace
