// The INI reader (lib/config) reading through the archive streams: every
// member type, a plain file of the patch directory, CR LF line ends, and a
// script longer than one block.
#include "lib/config/config.h"
#include "lib/db/db.h"
#include "tests/db/archive_builder.h"

#include <gtest/gtest.h>

#include <string>

using namespace testdb;

namespace {

struct ConfigDb : ::testing::Test {
    Scratch scratch;
    void TearDown() override { db_exit(); }
};

TEST_F(ConfigDb, IniThroughTheArchive) {
    std::string ini = "[Setup]\r\nName = Demo Game \r\nSize=12\r\n";
    std::string padded = ini;
    for (int i = 0; i < 2000; i++) padded += "; filler line " + std::to_string(i) + "\r\n";
    padded += "[Tail]\r\nLast=yes\r\n";
    write_file("test.dat", build({{".", "L.INI", 0x10, padded, ""},
                                  {".", "S.INI", 0x20, padded, ""},
                                  {".", "B.INI", 0x40, padded, ""}})
                               .bytes);
    write_file("PATCH/P.INI", padded);
    ASSERT_GT(db_init("test.dat", nullptr, "PATCH"), 0);
    for (const char* name : {"L.INI", "S.INI", "B.INI", "P.INI", "l.ini"}) {
        Config cfg;
        ASSERT_EQ(cfgInit(&cfg, 10), 1);
        ASSERT_EQ(cfgLoad(&cfg, name, 1), 1) << name;
        char* v = nullptr;
        ASSERT_EQ(cfgGetString(&cfg, "setup", "name", &v), 1) << name;
        EXPECT_STREQ(v, "Demo Game");
        int n = 0;
        EXPECT_EQ(cfgGetValue(&cfg, "Setup", "Size", &n), 1);
        EXPECT_EQ(n, 12);
        ASSERT_EQ(cfgGetString(&cfg, "Tail", "Last", &v), 1) << name;
        EXPECT_STREQ(v, "yes") << name; // no CR left on the value
        cfgExit(&cfg);
    }
}

} // namespace
