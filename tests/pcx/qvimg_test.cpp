// qvimg end to end: PNG to PCX with a palette or a colour table, checked by
// independent readers (netpbm's pcxtoppm, ImageMagick) where installed and by
// the installer's own front end; error diffusion; transparency; PCX back to
// PNG; the header listing; the command line.
#include "tests/pcx/pcx_fixture.h"

#include <cmath>
#include <cstring>
#include <png.h>
#include <sys/wait.h>

#include "install/datafile.h"
#include "install/pcx.h"
#include "lib/color/color.h"

namespace {

// QV_BUILD_DIR must be set before a fixture is made: a std::string cannot be built from the null
// that getenv returns for an unset variable.
std::string buildDir() {
    return std::getenv("QV_BUILD_DIR");
}

// What one run of qvimg left behind: the exit status, or -1 if there was no normal exit, and the
// full text of both output streams.
struct Result {
    int status;
    std::string out, err;
};

// The probe is a shell command line, and only exit status 0 counts as present. Probes silence
// themselves so that the test log stays readable.
bool have(const char* probe) {
    return std::system(probe) == 0;
}
bool haveNetpbm() {
    return have("command -v pcxtoppm >/dev/null 2>&1 && command -v pngtopnm >/dev/null 2>&1");
}
// Other programs can also be called convert, so finding the command is not enough. The pipeline's
// status is that of grep, which succeeds only if the version text names ImageMagick.
bool haveImageMagick() {
    return have("convert -version 2>/dev/null | grep -q 'Version: ImageMagick'");
}

// An RGBA picture.
struct Picture {
    int width, height;
    // Four bytes a pixel, rows packed without gaps. It must already hold width * height * 4 bytes
    // when set is called, since set checks neither the coordinates nor the size.
    std::vector<uint8_t> rgba;
    void set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        uint8_t* p = &rgba[size_t(y * width + x) * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    }
};

std::vector<uint8_t> pngOf(const Picture& pic) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(pic.width);
    image.height = uint32_t(pic.height);
    image.format = PNG_FORMAT_RGBA;
    // libpng's simplified writer is called twice: with no buffer it only reports the size needed,
    // then it fills a buffer of that size. A row stride of 0 means tightly packed rows.
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pic.rgba.data(), 0, nullptr);
    std::vector<uint8_t> png(size);
    EXPECT_TRUE(
        png_image_write_to_memory(&image, png.data(), &size, 0, pic.rgba.data(), 0, nullptr));
    // The second call stores the number of bytes really written in size, so anything beyond it is
    // cut off.
    png.resize(size);
    return png;
}

// "P6" bytes of an RGB picture.
std::vector<uint8_t> ppmPixels(const std::vector<uint8_t>& ppm, int* w, int* h) {
    // %n stores how many characters were read but is not counted in sscanf's result, hence 3 for a
    // full match. Anything without a P6 header gives an empty vector, which then fails the
    // caller's comparison.
    int maxval = 0, used = 0;
    if (std::sscanf(reinterpret_cast<const char*>(ppm.data()), "P6 %d %d %d%n", w, h, &maxval,
                    &used) != 3)
        return {};
    // One whitespace byte separates the header from the pixels. For "P6\n37 11\n255\n", used is 12
    // and the pixels start at byte 13.
    return std::vector<uint8_t>(ppm.begin() + used + 1, ppm.end());
}

// The 16 colours every test palette starts with; entry 8 is a second black.
const uint8_t kColours[16][3] = {
    {0, 0, 0},      {255, 0, 0},    {0, 255, 0},     {0, 0, 255},
    {255, 255, 0},  {0, 255, 255},  {255, 0, 255},   {255, 255, 255},
    {0, 0, 0},      {64, 64, 64},   {128, 128, 128}, {192, 192, 192},
    {200, 100, 50}, {50, 100, 200}, {10, 20, 30},    {250, 240, 230},
};

class Qvimg : public PcxFixture {
protected:
    std::string qvimg = buildDir() + "/tools/qvimg/qvimg";

    // Runs qvimg from inside the cd directory, so tests can name files there without a path. args
    // goes to the shell unquoted and is split into words there. A relative stdinFile would also be
    // looked up from cd. Each run overwrites out.txt and err.txt, so both are read before
    // returning.
    Result run(const std::string& args, const std::string& stdinFile = "") {
        std::string cmd = "cd '" + cd.string() + "' && '" + qvimg + "' " + args +
                          (stdinFile.empty() ? "" : " < '" + stdinFile + "'") + " >'" +
                          (tmp / "out.txt").string() + "' 2>'" + (tmp / "err.txt").string() + "'";
        int status = std::system(cmd.c_str());
        auto text = [&](const char* f) {
            std::vector<uint8_t> b = read(tmp / f);
            return std::string(b.begin(), b.end());
        };
        // -1 matches none of the statuses the tests expect, so an abnormal end cannot pass for an
        // ordinary error exit.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text("out.txt"), text("err.txt")};
    }
    // A GIMP palette of kColours (16 entries; the rest are holes).
    void writeGpl(const std::string& name) {
        std::string s = "GIMP Palette\nName: test\n#\n";
        // A colour's position in the file becomes its index, and the tests rely on that: 8 is the
        // second black, 9 and 10 are the greys 64 and 128, and 12 is 200, 100, 50.
        for (const auto& c : kColours)
            s += std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) +
                 "\tc\n";
        write(name, std::vector<uint8_t>(s.begin(), s.end()));
    }
    Picture pictureOfPaletteColours(int w, int h) {
        Picture pic{w, h, std::vector<uint8_t>(size_t(w * h) * 4)};
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // Runs of three equal pixels, with each row starting five colours after the one
                // above. At x 36, y 10 the entry is (12 + 50) % 16 = 14.
                const uint8_t* c = kColours[(x / 3 + y * 5) % 16];
                pic.set(x, y, c[0], c[1], c[2]);
            }
        return pic;
    }
    // Drops the alpha byte, so the result can be compared with decoders that deliver only RGB.
    static std::vector<uint8_t> rgbOf(const Picture& pic) {
        std::vector<uint8_t> rgb;
        for (size_t i = 0; i < pic.rgba.size(); i += 4)
            rgb.insert(rgb.end(), pic.rgba.begin() + ptrdiff_t(i),
                       pic.rgba.begin() + ptrdiff_t(i) + 3);
        return rgb;
    }
    // Decodes a PCX with the installer's reader: the colours it shows.
    std::vector<uint8_t> decodedColours(const std::string& name, std::vector<uint8_t>* indices) {
        // The palette buffer has room for 256 entries of three bytes, which the reader fills
        // beside the indices it returns. If the reader refuses the file, the test is marked
        // failed, the result is empty and *indices is left as it was.
        std::vector<uint8_t> bytes = read(cd / name), pal(768);
        int w = 0, h = 0;
        unsigned char* px = loadPCXMemory(bytes.data(), bytes.size(), &w, &h, pal.data());
        EXPECT_NE(px, nullptr) << pcxError();
        if (!px) return {};
        std::vector<uint8_t> rgb;
        // Each pixel is an index into pal: index 12 takes bytes 36 to 38.
        for (size_t i = 0; i < size_t(w) * size_t(h); i++)
            rgb.insert(rgb.end(), pal.begin() + 3 * px[i], pal.begin() + 3 * px[i] + 3);
        if (indices) indices->assign(px, px + size_t(w) * size_t(h));
        // The reader's buffer belongs to the caller and goes back through myfree, after the
        // indices have been copied out.
        myfree(px, "test", __LINE__);
        return rgb;
    }
};

// A picture drawn only in the palette's colours comes back exactly, through
// the installer's reader, through netpbm and ImageMagick, and through topng.
TEST_F(Qvimg, PaletteColoursRoundTripExactly) {
    writeGpl("test.gpl");
    Picture pic = pictureOfPaletteColours(37, 11); // odd width: a filler byte per line
    write("pic.png", pngOf(pic));
    Result r = run("topcx pic.png -o pic.pcx --palette test.gpl --no-dither");
    ASSERT_EQ(r.status, 0) << r.err;
    // Colours are compared, not indices, because black is in the palette twice and either entry
    // would show correctly.
    EXPECT_EQ(decodedColours("pic.pcx", nullptr), rgbOf(pic));

    ASSERT_EQ(run("topng pic.pcx -o back.png").status, 0);
    // The skip stands after the checks that need no outside program, so those run on every
    // machine.
    if (!haveNetpbm())
        GTEST_SKIP() << "netpbm is not installed: pcxtoppm and pngtopnm checks skipped";
    // The first command reads qvimg's PCX, the second the PNG that topng made from it. Both write
    // n.ppm, so each result is checked before the next command replaces it.
    for (const char* cmd : {"pcxtoppm pic.pcx > n.ppm", "pngtopnm back.png > n.ppm"}) {
        SCOPED_TRACE(cmd);
        ASSERT_EQ(std::system(("cd '" + cd.string() + "' && " + cmd + " 2>/dev/null").c_str()), 0);
        int w = 0, h = 0;
        EXPECT_EQ(ppmPixels(read(cd / "n.ppm"), &w, &h), rgbOf(pic));
        EXPECT_EQ(w, 37);
        EXPECT_EQ(h, 11);
    }
    if (!haveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed: its check is skipped";
    ASSERT_EQ(std::system(("cd '" + cd.string() + "' && convert pic.pcx PPM:m.ppm").c_str()), 0);
    int w = 0, h = 0;
    EXPECT_EQ(ppmPixels(read(cd / "m.ppm"), &w, &h), rgbOf(pic));
}

// Error diffusion: a flat colour between two greys becomes a mix of both
// whose mean is the colour; without it, the nearest grey alone.
TEST_F(Qvimg, ErrorDiffusionKeepsTheMeanColour) {
    // 100 lies between the palette's greys 64 (entry 9) and 128 (entry 10). A mean of 100 needs
    // 900 of the 1600 pixels at 128 and 700 at 64.
    writeGpl("test.gpl");
    Picture pic{40, 40, std::vector<uint8_t>(40 * 40 * 4)};
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 40; x++) pic.set(x, y, 100, 100, 100);
    write("grey.png", pngOf(pic));
    for (bool dither : {false, true}) {
        SCOPED_TRACE(dither ? "diffused" : "nearest");
        ASSERT_EQ(run(std::string("topcx grey.png -o g.pcx --palette test.gpl") +
                      (dither ? "" : " --no-dither"))
                      .status,
                  0);
        std::vector<uint8_t> idx;
        std::vector<uint8_t> rgb = decodedColours("g.pcx", &idx);
        double mean = 0;
        // Summing red alone is enough, since the entries expected here are greys with three equal
        // components.
        for (size_t i = 0; i < rgb.size(); i += 3) mean += rgb[i];
        mean /= double(rgb.size() / 3);
        if (dither) {
            // One pixel changing from one grey to the other moves the mean by 64 / 1600 = 0.04, so
            // the tolerance allows for about 25 pixels.
            EXPECT_NEAR(mean, 100.0, 1.0);
            for (uint8_t i : idx) EXPECT_TRUE(i == 9 || i == 10) << int(i);
        } else {
            EXPECT_EQ(mean, 128.0); // 100 is nearer 128 than 64
        }
    }
}

// Transparent pixels take index 0; opaque black then takes the other black.
TEST_F(Qvimg, TransparentPixelsTakeIndexZero) {
    writeGpl("test.gpl");
    Picture pic = pictureOfPaletteColours(12, 4);
    // Both halves of the row have the same RGB value, so only alpha can tell them apart.
    for (int x = 0; x < 12; x++) pic.set(x, 0, 0, 0, 0, x < 6 ? 0 : 255); // clear, then black
    write("t.png", pngOf(pic));
    ASSERT_EQ(run("topcx t.png -o t.pcx --palette test.gpl --no-dither").status, 0);
    std::vector<uint8_t> idx;
    decodedColours("t.pcx", &idx);
    for (int x = 0; x < 12; x++) EXPECT_EQ(idx[size_t(x)], x < 6 ? 0 : 8) << "x " << x;
    // The other rows are opaque but contain both blacks of the palette. At x 3, y 3 the picture is
    // drawn with entry 0, (1 + 15) % 16, and must still not be written as index 0.
    for (size_t i = 12; i < idx.size(); i++) EXPECT_NE(idx[i], 0);

    ASSERT_EQ(run("topng t.pcx -o t2.png --transparent").status, 0);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> png = read(cd / "t2.png");
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
    // The format has to be set between the two read calls: the first fills in the picture's size,
    // and PNG_IMAGE_SIZE then depends on the format chosen.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> back(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr));
    // Byte 4 * x + 3 is the alpha of pixel x in the first row.
    for (int x = 0; x < 12; x++) EXPECT_EQ(back[size_t(4 * x + 3)], x < 6 ? 0 : 255);
}

// With a colour table, what the installer shows after mapping the picture
// to that table is what qvimg wrote.
TEST_F(Qvimg, ColourTablePicturesShowAsWritten) {
    writeGpl("test.gpl");
    std::string qvpal = buildDir() + "/tools/qvpal/qvpal";
    ASSERT_EQ(std::system(("cd '" + cd.string() + "' && '" + qvpal +
                           "' build test.gpl -o color.pal >/dev/null")
                              .c_str()),
              0);
    Picture pic{64, 16, std::vector<uint8_t>(64 * 16 * 4)};
    // A ramp whose colours are mostly absent from the palette, so the writer has to approximate
    // them.
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 64; x++) pic.set(x, y, uint8_t(x * 4), uint8_t(y * 16), 90);
    write("ramp.png", pngOf(pic));
    ASSERT_EQ(run("topcx ramp.png -o ramp.pcx --table color.pal").status, 0);

    std::vector<uint8_t> table = read(cd / "color.pal");
    // colorTable is shared by the whole test program, so its contents are kept and put back at the
    // end. In color.pal the table follows the 768 palette bytes.
    std::vector<unsigned char> saved(colorTable, colorTable + sizeof colorTable);
    std::memcpy(colorTable, table.data() + 768, sizeof colorTable);
    openCd();
    int w = 0, h = 0;
    unsigned char* mapped = loadDataFile("ramp.pcx", &w, &h);
    ASSERT_NE(mapped, nullptr);
    std::vector<uint8_t> written;
    decodedColours("ramp.pcx", &written);
    // Comparing indices is stricter than comparing colours: black is both 0 and 8, and only the
    // index that the table gives for it passes.
    EXPECT_EQ(std::vector<uint8_t>(mapped, mapped + w * h), written);
    for (uint8_t i : written) EXPECT_LT(i, 16) << "a hole of the table was used";
    myfree(mapped, "test", __LINE__);
    std::memcpy(colorTable, saved.data(), saved.size());
}

TEST_F(Qvimg, CommandLine) {
    writeGpl("test.gpl");
    write("pic.png", pngOf(pictureOfPaletteColours(5, 3)));
    // Three bytes that serve below as a bad PNG, a bad palette and a bad PCX.
    write("junk.png", {1, 2, 3});

    Result help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("topcx"), std::string::npos);
    EXPECT_EQ(run("--version").status, 0);

    // Status 2 stands for a mistake in the command line, 1 for a file that cannot be read, used or
    // written. inErr needs to be only a part of the message.
    struct Case {
        const char* args;
        int status;
        const char* inErr; // expected in standard error
    };
    const Case cases[] = {
        {"", 2, "no command"},
        {"convert pic.png", 2, "unknown command"},
        {"topcx pic.png -o x.pcx", 2, "--table"},
        {"topcx pic.png -o x.pcx --table a --palette b", 2, "--table"},
        {"topcx pic.png --palette test.gpl", 2, "-o"},
        {"topcx pic.png -o x.pcx --palette test.gpl --bogus", 2, "--bogus"},
        {"topcx pic.png -o x.pcx --palette test.gpl --format tga", 2, "--format"},
        {"info", 2, "needs"},
        {"topcx missing.png -o x.pcx --palette test.gpl", 1, "qvimg: missing.png:"},
        {"topcx junk.png -o x.pcx --palette test.gpl", 1, "qvimg: junk.png:"},
        {"topcx pic.png -o x.pcx --palette junk.png", 1, "qvimg: junk.png:"},
        {"topcx pic.png -o x.pcx --table test.gpl", 1, "qvimg: test.gpl: not a colour table"},
        {"topcx pic.png -o nodir/x.pcx --palette test.gpl", 1, "qvimg: nodir/x.pcx:"},
        {"topng junk.png -o x.png", 1, "qvimg: junk.png: not a PCX"},
        {"info missing.pcx", 1, "qvimg: missing.pcx:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Result r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.inErr), std::string::npos) << r.err;
    }
    // One check after the loop covers all the failing topcx runs that name x.pcx as their output.
    EXPECT_FALSE(std::filesystem::exists(cd / "x.pcx"));

    // Standard input and output.
    Result piped = run("topcx - -o - --palette test.gpl --no-dither", (cd / "pic.png").string());
    ASSERT_EQ(piped.status, 0) << piped.err;
    // The captured output is binary. It survives in a std::string because run builds that from a
    // byte range, so zero bytes do not end it.
    write("piped.pcx", std::vector<uint8_t>(piped.out.begin(), piped.out.end()));
    EXPECT_EQ(decodedColours("piped.pcx", nullptr), rgbOf(pictureOfPaletteColours(5, 3)));

    Result info = run("info piped.pcx");
    EXPECT_EQ(info.status, 0);
    // Five pixels are padded to an even 6 bytes per line. Entry 12 is 200, 100, 50, which is
    // C86432 in hexadecimal.
    for (const char* want : {"version 5", "8 bits per pixel, 1 plane, 6 bytes per line",
                             "5 x 3 pixels", "installer reads it: yes", "  12  #C86432"})
        EXPECT_NE(info.out.find(want), std::string::npos) << want << "\n" << info.out;
    std::vector<uint8_t> cut = read(cd / "piped.pcx");
    // The palette at the end takes 769 bytes, a marker and 256 * 3 values, so the 770th byte comes
    // from the picture data.
    cut.resize(cut.size() - 770); // the palette and the last data byte
    write("cut.pcx", cut);
    info = run("info cut.pcx --no-palette");
    // The listing itself succeeds even for a damaged picture; the reader's refusal is reported in
    // the text.
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.out.find("installer reads it: no: "), std::string::npos) << info.out;
}

} // namespace

namespace {

// The demo CD's pictures, made at build time: every PCX its script names is
// there, reads with the installer's reader, uses only the colours of the
// demo's colour table, and shows under that table as it was written.
TEST_F(Qvimg, DemoPicturesShowUnderTheDemoColours) {
    std::filesystem::path pictures = buildDir() + "/demo/pictures";
    std::filesystem::path table = buildDir() + "/demo/color.pal";
    if (!std::filesystem::exists(table)) GTEST_SKIP() << "the demo's colour table is not built";
    std::vector<uint8_t> script =
        read(std::filesystem::path(std::getenv("QV_SOURCE_DIR")) / "demo/install/INSTALL.INI");
    std::vector<std::string> names;
    std::string text(script.begin(), script.end());
    // A name runs from just after the nearest '=' before it to the end of its extension. In
    // "X=LOGO.PCX", at is 6 and start is 2, which gives the 8 characters "LOGO.PCX". Adding 4
    // moves the search past this match. A name found twice does no harm, as it is just checked
    // again.
    for (size_t at = 0; (at = text.find(".PCX", at)) != std::string::npos; at += 4) {
        size_t start = text.rfind('=', at) + 1;
        names.push_back(text.substr(start, at + 4 - start));
    }
    // Without a minimum, a script in which no name was found would let the test pass having
    // checked hardly anything.
    ASSERT_GE(names.size(), 3u);
    names.push_back("BUTTONU.PCX");
    names.push_back("BUTTOND.PCX");

    std::vector<uint8_t> pal = read(table);
    // The copy below reads from byte 768 on, so a short file has to stop the test first.
    ASSERT_GE(pal.size(), size_t(768 + 32768));
    std::vector<unsigned char> saved(colorTable, colorTable + sizeof colorTable);
    std::memcpy(colorTable, pal.data() + 768, sizeof colorTable);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(std::filesystem::exists(pictures / name));
        // Both readers used below look in cd. Overwriting is allowed because the list may hold a
        // name more than once.
        std::filesystem::copy_file(pictures / name, cd / name,
                                   std::filesystem::copy_options::overwrite_existing);
        std::vector<uint8_t> written;
        decodedColours(name, &written);
        // Opened only when no data file is current, so later rounds of the loop go on with the one
        // already open.
        if (db_current() < 0) openCd();
        int w = 0, h = 0;
        unsigned char* shown = loadDataFile(name.c_str(), &w, &h);
        ASSERT_NE(shown, nullptr);
        if (name == "BACKGRND.PCX") {
            EXPECT_EQ(w, 640);
            EXPECT_EQ(h, 480);
        }
        EXPECT_EQ(std::vector<uint8_t>(shown, shown + w * h), written);
        // Usable entries have components of at most 63, so a red byte above that marks a hole.
        // ASSERT stops at the first one instead of reporting every pixel.
        for (uint8_t i : written) ASSERT_LE(pal[3 * i], 63) << "index " << int(i) << " is a hole";
        myfree(shown, "test", __LINE__);
    }
    // Later tests in the same process must find the table as it was before the demo's was loaded.
    std::memcpy(colorTable, saved.data(), saved.size());
}

} // namespace
