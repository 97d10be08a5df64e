// qvscreen run as a user runs it, on the headless display, against a CD
// packed at test time by qvdat from the demo's install folder, colour
// table, fonts and pictures: it shows the installer's first screen, answers
// its buttons, quits on Exit; errors name the folder, usage errors give 2.
// The page of controls is driven through every control and compared with a
// stored reference screenshot.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct QvscreenTest : ::testing::Test {
    fs::path dir;
    std::string build = std::getenv("QV_BUILD_DIR");
    std::string source = std::getenv("QV_SOURCE_DIR");
    std::string qvscreen = build + "/tools/qvscreen/qvscreen";

    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("qv_qvscreen_test_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "root");
        fs::create_directories(dir / "cd");
    }
    void TearDown() override { fs::remove_all(dir); }

    // The demo CD's install.dat, as scripts/run-demo.sh packs it.
    void packDemoCd() {
        fs::path stage = dir / "stage";
        fs::copy(source + "/demo/install", stage, fs::copy_options::recursive);
        fs::copy_file(build + "/demo/color.pal", stage / "COLOR.PAL");
        for (const char* folder : {"/demo/fonts", "/demo/pictures"})
            for (const auto& e : fs::directory_iterator(build + folder))
                fs::copy_file(e.path(), stage / e.path().filename());
        std::string cmd = "'" + build + "/tools/qvdat/qvdat' create '" +
                          (dir / "cd" / "install.dat").string() + "' '" + stage.string() +
                          "' >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    // Runs qvscreen headless with the script; the exit status and standard error.
    int run(const std::string& args, const std::string& script, std::string* err = nullptr) {
        std::ofstream(dir / "script.txt") << script;
        std::string cmd = "QV_VIDEO=headless QV_ROOT='" + (dir / "root").string() +
                          "' QV_TRANSCRIPT='" + (dir / "transcript.txt").string() +
                          "' QV_SCRIPT='" + (dir / "script.txt").string() + "' '" + qvscreen +
                          "' " + args + " >'" + (dir / "out.txt").string() + "' 2>'" +
                          (dir / "err.txt").string() + "'";
        int rc = std::system(cmd.c_str());
        if (err) {
            std::ifstream in(dir / "err.txt");
            std::stringstream ss;
            ss << in.rdbuf();
            *err = ss.str();
        }
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }

    // The screenshot's pixels, RGB row by row.
    static std::vector<uint8_t> readShot(const fs::path& p) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        std::vector<uint8_t> rgb;
        if (!png_image_begin_read_from_file(&image, p.c_str())) return rgb;
        image.format = PNG_FORMAT_RGB;
        rgb.resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) rgb.clear();
        return rgb;
    }
};

TEST_F(QvscreenTest, ShowsTheFirstScreenAndAnswersItsButtons) {
    packDemoCd();
    const std::string cd = "'" + (dir / "cd").string() + "'";
    fs::path before = dir / "before.png", pressed = dir / "pressed.png", box = dir / "box.png";
    // The buttons' row: Message, Controls, Install, Exit.
    std::string err;
    ASSERT_EQ(run(cd,
                  "wait 3\nmove 100 20\nshot " + before.string() +
                      "\nmove 374 396\nwait 1\nclick 374 396\nwait 2\nshot " + pressed.string() +
                      "\nmove 170 396\nwait 1\nclick 170 396\nwait 2\nmove 100 20\nshot " +
                      box.string() + "\nkey Esc\nmove 465 396\nwait 1\nclick 465 396\nwait 2\n",
                  &err),
              0)
        << err;
    auto a = readShot(before), b = readShot(pressed), c = readShot(box);
    ASSERT_EQ(a.size(), size_t(640 * 480 * 3));
    ASSERT_EQ(b.size(), a.size());
    ASSERT_EQ(c.size(), a.size());
    // The background in its own colours: the night sky at the top is dark
    // blue, not the black of an unshown picture or a grey of the start palette.
    const uint8_t* sky = &a[(10 * 640 + 320) * 3];
    EXPECT_GT(sky[2], sky[0]);
    EXPECT_GT(sky[2], 20);
    auto differ = [](const std::vector<uint8_t>& x, const std::vector<uint8_t>& y, int y0, int y1) {
        for (int row = y0; row < y1; row++)
            for (int col = 100; col < 540; col++)
                for (int k = 0; k < 3; k++)
                    if (x[size_t((row * 640 + col) * 3 + k)] !=
                        y[size_t((row * 640 + col) * 3 + k)])
                        return true;
        return false;
    };
    // Install changed the status line and nothing above the buttons.
    EXPECT_FALSE(differ(a, b, 130, 370));
    EXPECT_TRUE(differ(a, b, 415, 445));
    // Message opened the installer's message box over the panel.
    EXPECT_TRUE(differ(b, c, 200, 280));
}

// The page of controls after a user's round of it: a name typed and
// committed, a level picked by its first letter, the scroll bar's thumb
// dragged (the list follows it), Tab once round every control back to the
// list, and the progress bar left to fill on the virtual clock. The
// screenshot must match tests/toolkit/gallery.png pixel for pixel; the same
// picture is docs/qvscreen-controls.png. To regenerate both after a wanted
// change of the page, run this test with QV_REGENERATE=1 (it then writes the
// new screenshot over both files) and look at the picture before committing.
TEST_F(QvscreenTest, ControlsPageMatchesItsReference) {
    packDemoCd();
    fs::path shot = dir / "controls.png", back = dir / "back.png";
    const std::string script =
        "wait 3\n"
        "type Ada Lovelace\nkey Enter\nwait 2\n" // the field has the focus first
        "key Tab\ntype h\nwait 50\n"             // the list: H picks Harbour Town
        "move 512 225\nwait 2\npress 512 225\nwait 5\nmove 512 232\nwait 5\n"
        "move 512 238\nwait 5\nrelease 512 238\nwait 5\n" // the thumb dragged down
        "key Tab\nkey Tab\nkey Tab\nkey Tab\n"            // Restart, Close, field, list
        "wait 7000\nmove 600 460\nwait 2\nshot " +
        shot.string() + "\nkey Esc\nwait 2\nshot " + back.string() + "\nkey Esc\n";
    std::string err;
    ASSERT_EQ(run("--controls '" + (dir / "cd").string() + "'", script, &err), 0) << err;
    fs::path reference = source + "/tests/toolkit/gallery.png";
    if (std::getenv("QV_REGENERATE")) {
        fs::copy_file(shot, reference, fs::copy_options::overwrite_existing);
        fs::copy_file(shot, source + "/docs/qvscreen-controls.png",
                      fs::copy_options::overwrite_existing);
    }
    auto got = readShot(shot), want = readShot(reference);
    ASSERT_EQ(got.size(), size_t(640 * 480 * 3));
    ASSERT_EQ(want.size(), got.size()) << reference;
    size_t differing = 0;
    for (size_t i = 0; i < got.size(); i += 3)
        if (got[i] != want[i] || got[i + 1] != want[i + 1] || got[i + 2] != want[i + 2])
            differing++;
    EXPECT_EQ(differing, 0u) << "pixels differ from " << reference;
    // Esc went back to the first page: the gallery's window is gone.
    auto first = readShot(back);
    ASSERT_EQ(first.size(), got.size());
    EXPECT_NE(first, got);
}

TEST_F(QvscreenTest, ErrorsNameTheFolderAndUsageIsTwo) {
    std::string err;
    EXPECT_EQ(run("'" + (dir / "cd").string() + "'", "", &err), 1);
    EXPECT_NE(err.find((dir / "cd").string() + ": no install.dat"), std::string::npos) << err;
    EXPECT_EQ(run("'" + (dir / "none").string() + "'", "", &err), 1);
    EXPECT_NE(err.find("no such folder"), std::string::npos) << err;
    EXPECT_EQ(run("a b", "", &err), 2);
    EXPECT_EQ(run("--bad", "", &err), 2);
    EXPECT_EQ(run("--controls a b", "", &err), 2);
    EXPECT_EQ(run("--help", ""), 0);
    EXPECT_EQ(run("--version", ""), 0);
}

} // namespace
