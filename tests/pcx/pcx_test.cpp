// The PCX reader: hand-made files (runs inside and across scan lines, filler
// bytes, odd widths), refused headers and data, the palette trailer, the
// scan-line interface on a stream, archive members, and files written by
// independent writers (netpbm, ImageMagick) where those are installed.
#include "tests/pcx/pcx_fixture.h"

#include <cstdio>
#include <cstring>

#include "install/pcx.h"
#include "tools/qvdat/pack.h"

namespace {

// PCX bytes, made by makePcx or put together by hand, are passed to the reader as a database file
// or as a memory block, and the indices, size and palette that come back are compared with the
// source. Most tests go through load and a Decoded, which owns the image. Others call the stream
// functions directly: the header has to be read first, and the scan-line calls after it share a
// run that may still be unfinished. An accepted picture leaves the error text empty, a refused one
// sets it. The last tests take their files from external converters, so the reader is not checked
// only against this code's own writer.
enum class Loader { File, Memory };

// The sizes of -1 and the palette of 0xAB bytes show whether the reader wrote to them. The
// destructor releases the image before TearDown counts tracked memory, even when an ASSERT leaves
// the test early. Pass it by reference: a copy would release the same image a second time.
struct Decoded {
    unsigned char* image = nullptr;
    int width = -1, height = -1;
    std::vector<uint8_t> palette = std::vector<uint8_t>(768, 0xAB);
    ~Decoded() {
        if (image) myfree(image, "test", __LINE__);
    }
};

class Pcx : public PcxFixture {
protected:
    void load(Loader how, const std::vector<uint8_t>& bytes, Decoded& d) {
        if (how == Loader::Memory) {
            d.image =
                loadPCXMemory(bytes.data(), bytes.size(), &d.width, &d.height, d.palette.data());
            return;
        }
        write("PIC.PCX", bytes);
        // Tests call load many times, so the folder is opened only when no database is current;
        // each call overwrites PIC.PCX.
        if (db_current() < 0) openCd();
        d.image = loadPCX("PIC.PCX", &d.width, &d.height, d.palette.data());
    }
    // Needs a decoded image. Takes width * height bytes, as the result holds no filler between
    // rows.
    static std::vector<uint8_t> rows(const Decoded& d) {
        return std::vector<uint8_t>(d.image, d.image + size_t(d.width) * size_t(d.height));
    }
};

// The same seed gives the same picture on every run, as unsigned overflow wraps. A draw whose top
// four bits are below 5, 5 values of 16, repeats the previous pixel; the first pixel has none and
// always takes a fresh value. Values stay below colours, which must be from 1 to 256.
std::vector<uint8_t> pattern(int w, int h, uint32_t seed, int colours) {
    std::vector<uint8_t> px(size_t(w) * size_t(h));
    for (size_t i = 0; i < px.size(); i++) {
        seed = seed * 1103515245u + 12345u;
        // Stretches of one value, so runs of every length turn up.
        px[i] = (seed >> 28) < 5 && i ? px[i - 1] : uint8_t((seed >> 16) % uint32_t(colours));
    }
    return px;
}

// Red equals the entry number, so no two entries are alike and a shifted palette cannot pass. Blue
// wraps past 255: entry 40 gives 280 - 256 = 24.
std::vector<uint8_t> rampPalette() {
    std::vector<uint8_t> rgb(768);
    for (int i = 0; i < 256; i++) {
        rgb[size_t(3 * i)] = uint8_t(i);
        rgb[size_t(3 * i + 1)] = uint8_t(255 - i);
        rgb[size_t(3 * i + 2)] = uint8_t(i * 7);
    }
    return rgb;
}

// A bytesPerLine of 0 stands for the width, as in TestPcx. The filler fills the rest of each line
// and must not reach the decoded rows.
struct ImageCase {
    const char* what;
    int width, height, bytesPerLine;
    uint8_t filler;
    int colours;
    int xmin, ymin;
};

// Each is written twice: runs ending at every line end, and runs carried
// over line ends (which must decode the same).
const ImageCase kImages[] = {
    {"1 by 1", 1, 1, 0, 0, 256, 0, 0},
    {"1 by 1, padded line", 1, 1, 2, 0xEE, 256, 0, 0},
    {"odd width, even line", 5, 3, 6, 0xEE, 4, 0, 0},
    {"odd width, line padded by 3", 13, 9, 16, 0xC7, 3, 0, 0},
    {"run bytes as pixels", 7, 4, 8, 0, 256, 0, 0},
    {"long runs over many lines", 640, 6, 640, 0, 2, 0, 0},
    {"one colour", 200, 3, 200, 0, 1, 0, 0},
    {"origin not at 0", 9, 5, 10, 0x11, 16, 300, 40},
};

TEST_F(Pcx, HandMadeImagesDecodeToTheirIndicesAndPalette) {
    for (Loader how : {Loader::File, Loader::Memory})
        for (const ImageCase& c : kImages)
            for (bool across : {false, true}) {
                SCOPED_TRACE(std::string(c.what) + (across ? ", runs across lines" : "") +
                             (how == Loader::File ? ", file" : ", memory"));
                TestPcx p;
                p.width = c.width, p.height = c.height, p.bytesPerLine = c.bytesPerLine;
                p.filler = c.filler, p.xmin = c.xmin, p.ymin = c.ymin;
                // The seed depends only on the size (5 by 3 gives 158), so both run styles and
                // both loaders get the same pixels.
                p.pixels = pattern(c.width, c.height, uint32_t(c.width * 31 + c.height), c.colours);
                p.rgb = rampPalette();
                p.acrossLines = across;
                Decoded d;
                load(how, makePcx(p), d);
                ASSERT_NE(d.image, nullptr) << pcxError();
                EXPECT_EQ(d.width, c.width);
                EXPECT_EQ(d.height, c.height);
                EXPECT_EQ(rows(d), p.pixels);
                EXPECT_EQ(d.palette, p.rgb);
                EXPECT_STREQ(pcxError(), "");
            }
}

// Written out byte by byte: 3 by 2 pixels, 4 bytes per line.
//   C5 07     a run of five 7s: the first line, and one 7 left for the second
//   02        a single 2
//   C3 09     three 9s: two fill the second line, one is left over
TEST_F(Pcx, RunStateCarriesOverLineEnds) {
    TestPcx p;
    p.width = 3, p.height = 2, p.bytesPerLine = 4, p.palette = false;
    p.pixels.assign(6, 0);
    std::vector<uint8_t> bytes = makePcx(p);
    // Keeps only the header; the picture data that makePcx coded is replaced by the five bytes
    // below.
    bytes.resize(128);
    for (uint8_t b : {0xC5, 0x07, 0x02, 0xC3, 0x09}) bytes.push_back(b);
    write("HAND.PCX", bytes);
    openCd();

    db_file* f = db_fopen("HAND.PCX", "rb");
    ASSERT_NE(f, nullptr);
    PcxHeader h;
    ASSERT_EQ(readPcxHeader(&h, f), 1);
    EXPECT_EQ(h.bytesPerLine, 4);
    EXPECT_EQ(h.xmax, 2);
    unsigned char line[4];
    ASSERT_EQ(pcxDecodeScanline(line, 4, f), 4);
    EXPECT_EQ(std::vector<uint8_t>(line, line + 4), (std::vector<uint8_t>{7, 7, 7, 7}));
    ASSERT_EQ(pcxDecodeScanline(line, 4, f), 4);
    EXPECT_EQ(std::vector<uint8_t>(line, line + 4), (std::vector<uint8_t>{7, 2, 9, 9}));
    // The leftover 9 starts the next line; then the data ends.
    std::memset(line, 0, sizeof line);
    // The return value is the number of bytes delivered, so data that ends early shows as a count
    // below the 4 asked for.
    EXPECT_EQ(pcxDecodeScanline(line, 4, f), 1);
    EXPECT_EQ(line[0], 9);
    // A new header drops what is pending.
    db_rewind(f);
    ASSERT_EQ(readPcxHeader(&h, f), 1);
    // Runs do not depend on how the calls are split: two calls for 2 bytes use four of the five
    // 7s, and the fifth starts the next line as before.
    ASSERT_EQ(pcxDecodeScanline(line, 2, f), 2);
    ASSERT_EQ(pcxDecodeScanline(line, 2, f), 2);
    ASSERT_EQ(pcxDecodeScanline(line, 4, f), 4);
    EXPECT_EQ(std::vector<uint8_t>(line, line + 4), (std::vector<uint8_t>{7, 2, 9, 9}));
    db_fclose(f);

    Decoded d;
    load(Loader::File, bytes, d);
    ASSERT_NE(d.image, nullptr) << pcxError();
    // The fourth byte of each line, a 7 and then a 9, lies past the width of 3 and is dropped.
    EXPECT_EQ(rows(d), (std::vector<uint8_t>{7, 7, 7, 7, 2, 9}));
    EXPECT_EQ(d.palette, std::vector<uint8_t>(768, 0xAB)) << "version 5 without a palette";
}

TEST_F(Pcx, TruncatedOversizedAndUnsupportedFilesAreRefused) {
    TestPcx base;
    base.width = 6, base.height = 4, base.bytesPerLine = 6;
    base.pixels = pattern(6, 4, 7, 256);
    base.palette = false;
    // Written without a palette, so the picture data reaches the end of the file and cutting bytes
    // off the end cuts into a line.
    const std::vector<uint8_t> good = makePcx(base);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Each edit starts from a fresh copy of the good file, so a case differs from it only by its
    // own change.
    auto edited = [&](const char* what, auto edit) {
        std::vector<uint8_t> b = good;
        edit(b);
        cases.push_back({what, b});
    };
    cases.push_back({"empty", {}});
    cases.push_back({"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 127)});
    cases.push_back({"header only", std::vector<uint8_t>(good.begin(), good.begin() + 128)});
    cases.push_back({"data cut in a line", std::vector<uint8_t>(good.begin(), good.end() - 3)});
    edited("data cut between a run byte and its value", [](std::vector<uint8_t>& b) {
        b.resize(128);
        // Each pair C6 01 fills one line of 6. The fourth line gets a run byte for six more pixels
        // with no value after it.
        for (int i = 0; i < 3; i++) b.push_back(0xC6), b.push_back(1); // three full lines
        b.push_back(0xC6);
    });
    edited("three planes", [](std::vector<uint8_t>& b) { b[65] = 3; });
    edited("no planes", [](std::vector<uint8_t>& b) { b[65] = 0; });
    edited("1 bit per pixel", [](std::vector<uint8_t>& b) { b[3] = 1; });
    edited("4 bits per pixel", [](std::vector<uint8_t>& b) { b[3] = 4; });
    // Width is xmax - xmin + 1, so 9 - 10 + 1 gives 0, the nearest refused value; the next case
    // does the same for the height.
    edited("xmax below xmin", [](std::vector<uint8_t>& b) { putLe16(b, 4, 10), putLe16(b, 8, 9); });
    edited("ymax below ymin", [](std::vector<uint8_t>& b) { putLe16(b, 6, 1), putLe16(b, 10, 0); });
    edited("bytes per line below the width", [](std::vector<uint8_t>& b) { putLe16(b, 66, 5); });
    edited("no bytes per line", [](std::vector<uint8_t>& b) { putLe16(b, 66, 0); });
    // 65536 * 65536 is 2 to the power 32, which becomes 0 in 32-bit arithmetic, so a size computed
    // that way would look harmless.
    edited("65536 by 65536 from a few bytes", [](std::vector<uint8_t>& b) {
        putLe16(b, 8, 0xFFFF), putLe16(b, 10, 0xFFFF), putLe16(b, 66, 0xFFFF);
    });
    // One line of 40001 pixels. The 24 source pixels take at most 48 bytes, or 24 pairs, which
    // could make no more than 24 * 63 = 1512.
    edited("a line wider than the data can make", [](std::vector<uint8_t>& b) {
        putLe16(b, 8, 40000), putLe16(b, 66, 40001), putLe16(b, 10, 0);
    });

    for (Loader how : {Loader::File, Loader::Memory})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (how == Loader::File ? ", file" : ", memory"));
            Decoded d;
            load(how, c.bytes, d);
            EXPECT_EQ(d.image, nullptr);
            // A refusal sets both sizes to 0 instead of leaving the -1 they started with, but the
            // caller's palette stays untouched.
            EXPECT_EQ(d.width, 0);
            EXPECT_EQ(d.height, 0);
            EXPECT_STRNE(pcxError(), "");
            EXPECT_EQ(d.palette, std::vector<uint8_t>(768, 0xAB));
        }
}

// The claim is held against what the data could make: n pairs make at most
// 63 n pixels, so a header asking for one more is refused.
TEST_F(Pcx, ClaimedSizeIsHeldAgainstTheData) {
    for (int extra : {0, 1}) {
        std::vector<uint8_t> b(128, 0);
        // Only version, bits and planes are set. Bytes 0 and 2, which makePcx fills with 10 and 1,
        // stay 0, and the picture without the extra pixel must still load.
        b[1] = 5, b[3] = 8, b[65] = 1;
        int pairs = 10, width = pairs * 63 + extra;
        putLe16(b, 8, width - 1), putLe16(b, 66, width);
        // 0xFF is 0xC0 with a count of 63, the longest run. Ten pairs make 630 pixels, so a width
        // of 630 is accepted and 631 is refused.
        for (int i = 0; i < pairs; i++) b.push_back(0xFF), b.push_back(uint8_t(i));
        Decoded d;
        load(Loader::Memory, b, d);
        if (extra) {
            EXPECT_EQ(d.image, nullptr);
            // The text is checked too, so a refusal for some other reason does not pass.
            EXPECT_NE(std::string(pcxError()).find("claims more"), std::string::npos) << pcxError();
        } else {
            ASSERT_NE(d.image, nullptr) << pcxError();
            EXPECT_EQ(d.image[0], 0);
            // Pixel 629 lies in the tenth run, whose value is 9.
            EXPECT_EQ(d.image[width - 1], pairs - 1);
        }
    }
}

TEST_F(Pcx, PaletteOnlyFromVersion5WithItsMark) {
    struct Case {
        const char* what;
        int version;
        uint8_t mark;
        bool trailer;
        bool taken;
    };
    // The picture itself decodes in all four cases; only the palette depends on version and mark.
    // Without the trailer the file is 136 bytes, too short to hold a mark and 768 colour bytes.
    const Case cases[] = {
        {"version 5", 5, 12, true, true},
        {"version 3 with a trailer", 3, 12, true, false},
        {"version 5, wrong mark", 5, 10, true, false},
        {"version 5, no trailer", 5, 12, false, false},
    };
    for (Loader how : {Loader::File, Loader::Memory})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (how == Loader::File ? ", file" : ", memory"));
            TestPcx p;
            p.width = 4, p.height = 2, p.version = c.version, p.mark = c.mark;
            p.palette = c.trailer;
            p.pixels = {1, 2, 3, 4, 5, 6, 7, 8};
            p.rgb = rampPalette();
            Decoded d;
            load(how, makePcx(p), d);
            ASSERT_NE(d.image, nullptr) << pcxError();
            EXPECT_EQ(d.palette, c.taken ? p.rgb : std::vector<uint8_t>(768, 0xAB));
        }
}

TEST_F(Pcx, PaletteReadRestoresTheStreamPosition) {
    TestPcx p;
    p.width = 2, p.height = 2, p.pixels = {1, 2, 3, 4}, p.rgb = rampPalette();
    write("PAL.PCX", makePcx(p));
    openCd();
    db_file* f = db_fopen("PAL.PCX", "rb");
    ASSERT_NE(f, nullptr);
    PcxHeader h;
    ASSERT_EQ(readPcxHeader(&h, f), 1);
    unsigned char row[2];
    ASSERT_EQ(pcxDecodeScanline(row, 2, f), 2);
    // Taken between the two lines: the palette lies at the end of the file, so reading it moves
    // the stream, and the second line decodes to 3 and 4 only if the position is put back.
    long at = db_ftell(f);
    std::vector<uint8_t> pal(768, 0);
    EXPECT_EQ(readPcxVgaPalette(&h, pal.data(), f), 1);
    EXPECT_EQ(pal, p.rgb);
    EXPECT_EQ(db_ftell(f), at);
    ASSERT_EQ(pcxDecodeScanline(row, 2, f), 2);
    EXPECT_EQ(row[0], 3);
    EXPECT_EQ(row[1], 4);
    db_fclose(f);
}

// Pictures on a CD are archive members: LZSS-coded whole when small, in
// blocks when large. Both read the same as the plain file.
TEST_F(Pcx, ArchiveMembersDecodeLikePlainFiles) {
    TestPcx small, big;
    small.width = 33, small.height = 17, small.bytesPerLine = 34;
    small.pixels = pattern(33, 17, 5, 40), small.rgb = rampPalette();
    big.width = 640, big.height = 480;
    big.pixels = pattern(640, 480, 9, 200), big.rgb = rampPalette(), big.acrossLines = true;
    std::vector<pack_member> members = {{"ART", "SMALL.PCX", makePcx(small)},
                                        {"ART", "BIG.PCX", makePcx(big)}};
    std::string error;
    ASSERT_EQ(
        pack_write_archive((cd / "install.dat").c_str(), {"ART"}, members, pack_options{}, &error),
        0)
        << error;
    ASSERT_GT(db_init("install.dat", nullptr, nullptr), 0);
    for (const TestPcx* p : {&small, &big}) {
        Decoded d;
        // The second name is in lower case although the member is stored as BIG.PCX, so the lookup
        // must ignore case.
        d.image = loadPCX(p == &small ? "ART\\SMALL.PCX" : "ART\\big.pcx", &d.width, &d.height,
                          d.palette.data());
        ASSERT_NE(d.image, nullptr) << pcxError();
        EXPECT_EQ(d.width, p->width);
        EXPECT_EQ(rows(d), p->pixels);
        EXPECT_EQ(d.palette, p->rgb);
    }
    Decoded missing;
    EXPECT_EQ(loadPCX("ART\\NONE.PCX", &missing.width, &missing.height, nullptr), nullptr);
}

// ---- independent writers -----------------------------------------------------

bool haveProgram(const char* probe) {
    return std::system(probe) == 0;
}

// A P6 image of the given colours; each pixel picks one of them.
struct Ppm {
    int width, height;
    std::vector<uint8_t> rgb; // 3 per pixel
};

// Red equals the colour's number, which keeps up to 256 colours distinct. Colour 1, for example,
// is 1, 127, 254.
Ppm makePpm(int w, int h, int colours, uint32_t seed) {
    std::vector<uint8_t> table(size_t(colours) * 3);
    for (int i = 0; i < colours; i++) { // distinct colours
        table[size_t(3 * i)] = uint8_t(i);
        table[size_t(3 * i + 1)] = uint8_t((i * 37) ^ 0x5A);
        table[size_t(3 * i + 2)] = uint8_t(255 - i);
    }
    Ppm p{w, h, {}};
    for (uint8_t idx : pattern(w, h, seed, colours))
        p.rgb.insert(p.rgb.end(), table.begin() + 3 * idx, table.begin() + 3 * idx + 3);
    return p;
}

class PcxIndependent : public Pcx {
protected:
    // Writes each image as PPM, runs command (with IN and OUT in it) to make
    // a PCX, and checks the decoded indices against the source colours.
    void check(const std::string& command) {
        // Width, height and number of colours. The odd widths may bring padded lines, and 256 is
        // the most colours a palette can hold.
        const int sizes[][3] = {{1, 1, 1}, {5, 3, 7}, {33, 17, 60}, {300, 7, 256}, {64, 64, 2}};
        for (const auto& s : sizes) {
            SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]) + ", " +
                         std::to_string(s[2]) + " colours");
            Ppm src = makePpm(s[0], s[1], s[2], uint32_t(s[0] * 7 + s[1]));
            std::string header =
                "P6\n" + std::to_string(src.width) + " " + std::to_string(src.height) + "\n255\n";
            std::vector<uint8_t> ppm(header.begin(), header.end());
            ppm.insert(ppm.end(), src.rgb.begin(), src.rgb.end());
            write("in.ppm", ppm);
            // Works on a copy, as the same command serves every size. Only the first IN and the
            // first OUT are replaced, so the command must not contain those capitals earlier.
            std::string cmd = command;
            cmd.replace(cmd.find("IN"), 2, (cd / "in.ppm").string());
            cmd.replace(cmd.find("OUT"), 3, (cd / "out.pcx").string());
            ASSERT_EQ(std::system((cmd + " 2>/dev/null").c_str()), 0) << cmd;
            Decoded d;
            load(Loader::Memory, read(cd / "out.pcx"), d);
            ASSERT_NE(d.image, nullptr) << pcxError();
            ASSERT_EQ(d.width, src.width);
            ASSERT_EQ(d.height, src.height);
            // A writer may order its palette as it likes, so the indices are turned back into
            // colours before the comparison.
            std::vector<uint8_t> got;
            for (size_t i = 0; i < size_t(d.width) * size_t(d.height); i++)
                got.insert(got.end(), d.palette.begin() + 3 * d.image[i],
                           d.palette.begin() + 3 * d.image[i] + 3);
            EXPECT_EQ(got, src.rgb);
        }
    }
};

TEST_F(PcxIndependent, NetpbmFiles) {
    if (!haveProgram("command -v ppmtopcx >/dev/null 2>&1"))
        GTEST_SKIP() << "netpbm's ppmtopcx is not installed (scripts/deps.sh installs it)";
    // The option asks for 8 bits per pixel even for pictures with few colours; the reader refuses
    // 1 and 4 bits.
    check("ppmtopcx -8bit IN > OUT");
}

TEST_F(PcxIndependent, ImageMagickFiles) {
    // Looks for the name in the version text, so another program called convert is not mistaken
    // for this one.
    if (!haveProgram("convert -version 2>/dev/null | grep -q 'Version: ImageMagick'"))
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    // Asks for an image with a palette, as the reader takes a single plane only; the PCX: prefix
    // fixes the output format.
    check("convert IN -type Palette PCX:OUT");
}

} // namespace
