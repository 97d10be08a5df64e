#include "tests/host/fixture.h"

#include <functional>
#include <sys/stat.h>

#include "lib/host/shortcut.h"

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

// Every writer of the host makes a new file at its name: a symbolic link
// planted there (leading out of the machine) is replaced, never written
// through, and a hard link's other name keeps the old content.
TEST_F(HostFiles, WritersReplaceLinksInsteadOfWritingThroughThem) {
    write_file(c / "SRC.DAT", "new content");
    HostShortcut link{};
    std::snprintf(link.target, sizeof link.target, "C:\\SRC.DAT");
    struct Writer {
        const char* name;
        std::function<int(const char* dos)> write;
    } writers[] = {
        {"host_write_file", [](const char* d) { return host_write_file(d, "new content", 11); }},
        {"host_copy_file", [](const char* d) { return host_copy_file("C:\\SRC.DAT", d); }},
        {"host_fopen_new",
         [](const char* d) {
             FILE* f = host_fopen_new(d);
             if (!f) return int(HOST_EFAIL);
             std::fputs("new content", f);
             return std::fclose(f) == 0 ? int(HOST_OK) : int(HOST_EFAIL);
         }},
        {"host_lnk_write", [&](const char* d) { return host_lnk_write(d, &link); }},
    };
    for (const Writer& w : writers) {
        write_file(tmp / "outside.txt", "secret");
        write_file(c / "held.txt", "kept");
        std::filesystem::remove(c / "SOFT");
        std::filesystem::remove(c / "HARD");
        std::filesystem::create_symlink(tmp / "outside.txt", c / "SOFT");
        std::filesystem::create_hard_link(c / "held.txt", c / "HARD");
        for (const char* target : {"C:\\SOFT", "C:\\HARD"}) {
            ASSERT_EQ(w.write(target), HOST_OK) << w.name << " " << target;
            std::filesystem::path p = c / (target + 3);
            EXPECT_FALSE(std::filesystem::is_symlink(p)) << w.name;
            EXPECT_EQ(std::filesystem::hard_link_count(p), 1u) << w.name;
        }
        EXPECT_EQ(read_file(tmp / "outside.txt"), "secret") << w.name;
        EXPECT_EQ(read_file(c / "held.txt"), "kept") << w.name;
    }
}

// Reading takes plain files only and never waits: a FIFO (which would block
// open() for good), a device and a folder are refused at once. A file read
// from a folder (the CD) must lie in it once its links are resolved.
TEST_F(HostFiles, ReadersTakePlainFilesOnlyAndStayInTheirFolder) {
    std::filesystem::path cd = tmp / "cd";
    write_file(tmp / "secret.txt", "secret");
    write_file(cd / "DATA" / "IN.TXT", "inside");
    ASSERT_EQ(mkfifo((cd / "PIPE").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", cd / "ZERO");
    std::filesystem::create_symlink(tmp / "secret.txt", cd / "SHADOW.TXT");
    std::filesystem::create_symlink(tmp, cd / "ETC");
    std::filesystem::create_symlink("DATA/IN.TXT", cd / "NEAR.TXT");
    struct Case {
        const char* dos;
        int source; // host_copy_source within the CD: a handle (>= 0) or the code
        int errnum;
    } cases[] = {
        {"D:\\DATA\\IN.TXT", 0, 0},
        {"D:\\NEAR.TXT", 0, 0}, // a link that stays on the CD
        {"D:\\PIPE", HOST_EINVAL, EINVAL},
        {"D:\\ZERO", HOST_EINVAL, EINVAL},
        {"D:\\DATA", HOST_EFAIL, EISDIR},
        {"D:\\SHADOW.TXT", HOST_EACCES, EACCES},
        {"D:\\ETC\\secret.txt", HOST_EACCES, EACCES},
    };
    for (const Case& k : cases) {
        int h = host_copy_source(k.dos, "D:\\");
        if (k.source == 0) {
            EXPECT_GE(h, 0) << k.dos;
            host_copy_close(h);
        } else {
            EXPECT_EQ(h, k.source) << k.dos;
            EXPECT_EQ(host_last_errno(), k.errnum) << k.dos;
        }
        FILE* f = host_fopen_inside(k.dos, "D:\\");
        EXPECT_EQ(f != nullptr, k.source == 0) << k.dos;
        if (f) std::fclose(f);
    }
    // Without a folder to stay in, links are followed, but only to plain files.
    for (const char* name : {"D:\\PIPE", "D:\\ZERO", "D:\\DATA"})
        EXPECT_EQ(host_fopen(name, "rb"), nullptr) << name;
    FILE* f = host_fopen("D:\\SHADOW.TXT", "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
}

// A copy takes no more than the source had when it was opened, never makes
// the file readable to more people than its source, and a copy given up
// leaves the file at its name as it was.
TEST_F(HostFiles, CopiesAreBoundedNarrowAndWholeOrNothing) {
    write_file(c / "GROW.LOG", std::string(1000, 'a'));
    int s = host_copy_source("C:\\GROW.LOG", nullptr);
    ASSERT_GE(s, 0);
    int t = host_copy_target("C:\\COPY.LOG", s);
    ASSERT_GE(t, 0);
    std::ofstream(c / "GROW.LOG", std::ios::app) << std::string(5000, 'b'); // grows meanwhile
    int64_t n, total = 0;
    while ((n = host_copy_piece(s, t, 100, nullptr)) > 0) total += n;
    EXPECT_EQ(n, 0);
    EXPECT_EQ(total, 1000);
    host_copy_close(s);
    ASSERT_EQ(host_copy_commit(t), HOST_OK);
    EXPECT_EQ(read_file(c / "COPY.LOG"), std::string(1000, 'a'));

    mode_t old = umask(022);
    for (unsigned mode : {0600u, 0640u, 0644u, 0700u}) {
        chmod((c / "GROW.LOG").c_str(), mode);
        std::filesystem::remove(c / "COPY.LOG");
        ASSERT_EQ(host_copy_file("C:\\GROW.LOG", "C:\\COPY.LOG"), HOST_OK);
        struct stat st;
        ASSERT_EQ(stat((c / "COPY.LOG").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, mode) << std::oct << mode;
    }
    umask(old);

    write_file(c / "OLD.TXT", "old");
    s = host_copy_source("C:\\GROW.LOG", nullptr);
    t = host_copy_target("C:\\OLD.TXT", s);
    ASSERT_GT(host_copy_piece(s, t, 100, nullptr), 0);
    host_copy_close(s);
    host_copy_close(t); // given up
    EXPECT_EQ(read_file(c / "OLD.TXT"), "old");
    for (auto& e : std::filesystem::directory_iterator(c))
        EXPECT_NE(e.path().extension(), ".tmp") << "left behind: " << e.path();
}

// The folder listings behind lookups without regard to case keep up with the
// files this process makes (so a folder filling up is not read again for
// every file) and still see what another program adds.
TEST_F(HostFiles, ListingsKeepUpWithNewFiles) {
    write_file(c / "SRC", "x");
    ASSERT_EQ(host_mkdir("C:\\Dir"), HOST_OK);
    for (int i = 0; i < 50; i++) {
        std::string name = "C:\\DIR\\File" + std::to_string(i) + ".Dat";
        ASSERT_EQ(host_copy_file("C:\\SRC", name.c_str()), HOST_OK);
        std::string upper = "C:\\dir\\FILE" + std::to_string(i) + ".DAT";
        EXPECT_EQ(native(upper.c_str()),
                  (c / "Dir" / ("File" + std::to_string(i) + ".Dat")).string());
        write_file(c / "Dir" / ("Other" + std::to_string(i)), "y"); // made by someone else
        std::string other = "C:\\DIR\\OTHER" + std::to_string(i);
        EXPECT_EQ(native(other.c_str()), (c / "Dir" / ("Other" + std::to_string(i))).string());
    }
    ASSERT_EQ(host_mkdir("C:\\DIR\\Sub"), HOST_OK);
    EXPECT_EQ(host_mkdir("C:\\dir\\SUB"), HOST_EEXIST);
}
