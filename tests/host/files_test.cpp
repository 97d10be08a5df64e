#include "tests/host/fixture.h"

#include <sys/stat.h>

namespace fs = std::filesystem;

using HostFiles = HostFixture;

TEST_F(HostFiles, OpenCreateAndFindAgainInAnyCase) {
    ASSERT_EQ(host_mkdir("C:\\Game"), HOST_OK);
    FILE* f = host_fopen("c:\\GAME\\ReadMe.Txt", "wb");
    ASSERT_NE(f, nullptr);
    fputs("hello", f);
    fclose(f);
    EXPECT_EQ(read_file(c / "Game/ReadMe.Txt"), "hello");
    f = host_fopen("C:\\game\\README.TXT", "rb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(host_fopen("C:\\game\\none.txt", "rb"), nullptr);
    EXPECT_EQ(host_last_errno(), ENOENT);
    EXPECT_EQ(host_fopen("Z:\\x.txt", "wb"), nullptr);

    EXPECT_EQ(host_exists("C:\\GAME\\readme.txt"), 1);
    EXPECT_EQ(host_is_dir("C:\\GAME\\readme.txt"), 0);
    EXPECT_EQ(host_is_dir("C:\\GAME"), 1);
    EXPECT_EQ(host_exists("C:\\GAME\\other.txt"), 0);
    EXPECT_EQ(host_remove("C:\\GAME"), HOST_EFAIL); // a folder is not a file
    EXPECT_EQ(host_remove("C:\\GAME\\README.TXT"), HOST_OK);
    EXPECT_EQ(host_exists("C:\\GAME\\readme.txt"), 0);
    EXPECT_EQ(host_remove("C:\\GAME\\README.TXT"), HOST_ENOENT);
}

TEST_F(HostFiles, MkdirTellsFailuresApart) {
    EXPECT_EQ(host_mkdir("C:\\A"), HOST_OK);
    EXPECT_EQ(host_mkdir("c:\\a"), HOST_EEXIST);
    EXPECT_EQ(host_mkdir("C:\\"), HOST_EEXIST);
    EXPECT_EQ(host_mkdir("C:\\A\\B\\C"), HOST_ENOENT); // missing parent
    EXPECT_EQ(host_mkdir("Y:\\A"), HOST_ENOENT);       // missing drive
    write_file(c / "file", "x");
    EXPECT_EQ(host_mkdir("C:\\FILE"), HOST_EEXIST);
    EXPECT_EQ(host_mkdir("C:\\FILE\\sub"), HOST_ENOENT);
    if (geteuid() != 0) { // root may write anywhere
        fs::create_directories(c / "ro");
        chmod((c / "ro").c_str(), 0555);
        EXPECT_EQ(host_mkdir("C:\\RO\\x"), HOST_EACCES);
        chmod((c / "ro").c_str(), 0755);
    }
    EXPECT_EQ(host_mkdir("C:\\A\\B"), HOST_OK);
    EXPECT_EQ(host_rmdir("C:\\A"), HOST_ENOTEMPTY);
    EXPECT_EQ(host_rmdir("C:\\A\\B"), HOST_OK);
    EXPECT_EQ(host_rmdir("C:\\A\\B"), HOST_ENOENT);
    EXPECT_EQ(host_rmdir("C:\\A"), HOST_OK);
}

TEST_F(HostFiles, CopiesKeepExecuteBits) {
    write_file(c / "tool", "#!/bin/sh\n");
    chmod((c / "tool").c_str(), 0755);
    write_file(c / "data", "data");
    chmod((c / "data").c_str(), 0644);
    ASSERT_EQ(host_copy_file("C:\\TOOL", "C:\\tool2"), HOST_OK);
    ASSERT_EQ(host_copy_file("C:\\DATA", "C:\\data2"), HOST_OK);
    struct stat st;
    ASSERT_EQ(stat((c / "tool2").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0100, 0100u);
    ASSERT_EQ(stat((c / "data2").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0111, 0u);
    EXPECT_EQ(read_file(c / "tool2"), "#!/bin/sh\n");

    // A copy made by the caller gets the bits with host_copy_mode.
    write_file(c / "tool3", "x");
    chmod((c / "tool3").c_str(), 0600);
    ASSERT_EQ(host_copy_mode("C:\\TOOL", "C:\\TOOL3"), HOST_OK);
    ASSERT_EQ(stat((c / "tool3").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u); // only where the class may read

    EXPECT_EQ(host_copy_file("C:\\NONE", "C:\\x"), HOST_ENOENT);
    EXPECT_FALSE(fs::exists(c / "x"));
}

TEST_F(HostFiles, SameFileThroughLinksCaseAndSeparators) {
    write_file(c / "Game/uninst.log", "x");
    write_file(c / "Other/uninst.log", "x");
    std::filesystem::create_directory_symlink(c / "Game", c / "Link");
    struct {
        const char* a;
        const char* b;
        int same;
    } cases[] = {
        {"C:\\Game\\uninst.log", "c:/GAME/UNINST.LOG", 1},
        {"C:\\Game\\uninst.log", "C:\\Link\\uninst.log", 1}, // the same file under another name
        {"C:\\Game", "C:\\Link\\", 1},
        {"C:\\Game\\uninst.log", "C:\\Other\\uninst.log", 0}, // equal content, other file
        {"C:\\Game\\uninst.log", "C:\\Game\\none.log", 0},
        {"C:\\Game\\none.log", "C:\\Game\\none.log", 0}, // nothing there
    };
    for (auto& k : cases) EXPECT_EQ(host_same_file(k.a, k.b), k.same) << k.a << " " << k.b;
}

TEST_F(HostFiles, WriteFileReplacesWholeOrNotAtAll) {
    write_file(c / "Game/uninst.log", "old");
    ASSERT_EQ(host_write_file("C:\\GAME\\UNINST.LOG", "new text", 8), HOST_OK);
    EXPECT_EQ(read_file(c / "Game/uninst.log"), "new text");
    // Only the file is left: no temporary beside it.
    auto entries = [&] {
        auto it = std::filesystem::directory_iterator(c / "Game");
        return std::distance(begin(it), end(it));
    };
    EXPECT_EQ(entries(), 1);
    // A folder in the way: the write fails, the temporary file is gone.
    std::filesystem::create_directories(c / "Game/sub");
    EXPECT_NE(host_write_file("C:\\GAME\\SUB", "x", 1), HOST_OK);
    EXPECT_TRUE(std::filesystem::is_directory(c / "Game/sub"));
    EXPECT_EQ(entries(), 2);
    EXPECT_EQ(host_write_file("C:\\NONE\\x.log", "x", 1), HOST_ENOENT);
}
