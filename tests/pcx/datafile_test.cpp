// The data-file front end: the decoder chosen by extension, the name and
// loader hooks, the kept palette, mapping to the colour table, cropping and
// whole-file reads.
#include "tests/pcx/pcx_fixture.h"

#include <cstring>

#include "install/datafile.h"
#include "install/pcx.h"
#include "lib/color/color.h"

namespace {

// Each test writes small PCX or plain files into the temporary CD folder, loads them through the
// data-file calls, and compares block, size and kept palette with values worked out here. The
// filename hook, the loader hook, the kept palette and the colour table all outlive a single call.
// The hooks are therefore cleared after each test, and the order of loads matters wherever the
// kept palette is checked. Loaded blocks go back through myfree, because the base fixture compares
// the tracked memory at the end.
std::vector<uint8_t> greyPalette(int step) {
    std::vector<uint8_t> rgb(768);
    for (int i = 0; i < 768; i++) rgb[size_t(i)] = uint8_t((i / 3) * step);
    return rgb;
}

class Datafile : public PcxFixture {
protected:
    // The base must run first: it creates the CD folder and makes it the current directory, which
    // openCd then opens. The folder is still empty at that point, so the tests rely on files
    // written later being found.
    void SetUp() override {
        PcxFixture::SetUp();
        openCd();
    }
    void TearDown() override {
        datafileSetFilenameFunc(nullptr);
        setBitmapLoadFunc(nullptr);
        PcxFixture::TearDown();
    }
    // A 4 by 2 picture with the given palette (none: version 3).
    void writePicture(const std::string& name, const std::vector<uint8_t>& rgb) {
        TestPcx p;
        p.width = 4, p.height = 2, p.bytesPerLine = 4;
        // All neighbours differ, so no run is longer than 1. The final 255 is not below 0xC0 and
        // is coded as the pair C1 FF, which makes the picture data 9 bytes for 8 pixels.
        p.pixels = {0, 1, 2, 3, 4, 5, 0, 255};
        p.palette = !rgb.empty();
        p.version = rgb.empty() ? 3 : 5;
        if (!rgb.empty()) p.rgb = rgb;
        write(name, makePcx(p));
    }
    static std::vector<uint8_t> keptPalette() {
        return std::vector<uint8_t>(datafileGetPalette(), datafileGetPalette() + 768);
    }

    inline static std::vector<std::string> loaderCalls;
    // Stands in for a decoder of other formats. It gives an image only when handed the kept
    // palette's own buffer, so passing any other buffer shows up as a failed load. The pixels come
    // from mymalloc because the caller releases them with myfree.
    static unsigned char* fakeLoader(const char* name, unsigned char* palette, int* w, int* h) {
        loaderCalls.emplace_back(name);
        if (palette != datafileGetPalette()) return nullptr;
        std::memset(palette, 0x42, 768);
        *w = 2, *h = 1;
        auto* px = static_cast<unsigned char*>(mymalloc(2, "test", __LINE__));
        px[0] = 9, px[1] = 8;
        return px;
    }
    static const char* intoArt(const char* name) {
        // Static, so the returned pointer stays valid after the return; the next call overwrites
        // it.
        static std::string s;
        s = std::string("ART\\") + name;
        return s.c_str();
    }
    static const char* refuseAll(const char*) { return nullptr; }
};

TEST_F(Datafile, DecoderChosenByExtension) {
    writePicture("UPPER.PCX", greyPalette(1));
    writePicture("lower.pcx", greyPalette(1));
    writePicture("MIXED.Pcx", greyPalette(1));
    writePicture("PICTURE.BMP", greyPalette(1)); // a PCX under another name

    struct Case {
        const char* name;
        bool decoded;  // by the PCX reader
        bool byLoader; // handed to the loader hook when it is set
    };
    // DIR.PCX\X has its dot in the folder part, so it counts as a name without an extension.
    // MISSING.PCX belongs to the PCX reader by its extension, and its failure must not fall back
    // on the loader.
    const Case cases[] = {
        {"UPPER.PCX", true, false},    {"lower.pcx", true, false}, {"MIXED.Pcx", true, false},
        {"PICTURE.BMP", false, true},  {"NODOT", false, true},     {"DIR.PCX\\X", false, true},
        {"MISSING.PCX", false, false},
    };
    for (bool withLoader : {false, true}) {
        setBitmapLoadFunc(withLoader ? fakeLoader : nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (withLoader ? " with a loader" : ""));
            loaderCalls.clear();
            int w = -1, h = -1;
            unsigned char* px = loadRawDataFile(c.name, &w, &h);
            bool expectImage = c.decoded || (withLoader && c.byLoader);
            ASSERT_EQ(px != nullptr, expectImage);
            // The width tells the decoders apart: written pictures are 4 wide, the fake loader's
            // image is 2 wide.
            if (c.decoded) {
                EXPECT_EQ(w, 4);
            }
            if (withLoader && c.byLoader) {
                EXPECT_EQ(loaderCalls, std::vector<std::string>{c.name});
                EXPECT_EQ(w, 2);
            } else {
                EXPECT_TRUE(loaderCalls.empty());
            }
            if (px) myfree(px, "test", __LINE__);
        }
    }
}

TEST_F(Datafile, NameHookChoosesTheFileOpened) {
    std::filesystem::create_directories(cd / "ART");
    writePicture("ART/BACK.PCX", greyPalette(1));
    int w = 0, h = 0;
    // Without the hook the name is not found in the top folder, so the later success can only come
    // from the changed name.
    EXPECT_EQ(loadRawDataFile("BACK.PCX", &w, &h), nullptr);
    datafileSetFilenameFunc(intoArt);
    unsigned char* px = loadRawDataFile("BACK.PCX", &w, &h);
    ASSERT_NE(px, nullptr);
    myfree(px, "test", __LINE__);
    int size = -1;
    unsigned char* block = datafileLoadBlock("BACK.PCX", &size);
    ASSERT_NE(block, nullptr);
    // The block is the undecoded file: 128 header bytes, 9 of picture data, the mark and 768
    // palette bytes, 906 in all.
    EXPECT_EQ(size_t(size), read(cd / "ART" / "BACK.PCX").size());
    myfree(block, "test", __LINE__);

    datafileSetFilenameFunc(refuseAll);
    EXPECT_EQ(loadRawDataFile("BACK.PCX", &w, &h), nullptr);
    EXPECT_EQ(datafileLoadBlock("BACK.PCX", &size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST_F(Datafile, PaletteKeptFromTheLastImageThatHadOne) {
    writePicture("FIRST.PCX", greyPalette(1));
    writePicture("NOPAL.PCX", {});
    writePicture("SECOND.PCX", greyPalette(0));
    int w, h;
    unsigned char* px = loadRawDataFile("FIRST.PCX", &w, &h);
    ASSERT_NE(px, nullptr);
    myfree(px, "test", __LINE__);
    EXPECT_EQ(keptPalette(), greyPalette(1));

    px = loadRawDataFile("NOPAL.PCX", &w, &h);
    ASSERT_NE(px, nullptr);
    myfree(px, "test", __LINE__);
    EXPECT_EQ(keptPalette(), greyPalette(1)) << "an image without a palette keeps the last one";

    // The result is the kept buffer itself, not a copy. SECOND.PCX is all black, so the change
    // from the ramp of FIRST.PCX is visible, and the failed load after it must leave the black
    // palette in place.
    EXPECT_EQ(load256Palette("SECOND.PCX"), datafileGetPalette());
    EXPECT_EQ(keptPalette(), greyPalette(0));
    EXPECT_EQ(load256Palette("MISSING.PCX"), nullptr);
    EXPECT_EQ(keptPalette(), greyPalette(0));
}

// Every index goes through the colour table at its palette colour's 15-bit
// place; index 0 stays 0 whatever its colour.
TEST_F(Datafile, IndicesMappedToTheColourTable) {
    // The colour table is shared by the whole program, so it is saved here and put back at the end
    // of the test.
    std::vector<unsigned char> savedTable(colorTable, colorTable + sizeof colorTable);
    for (size_t i = 0; i < sizeof colorTable; i++) colorTable[i] = uint8_t((i * 7 + 3) & 0xFF);
    auto entry = [](int r5, int g5, int b5) {
        return uint8_t(((r5 * 1024 + g5 * 32 + b5) * 7 + 3) & 0xFF);
    };

    std::vector<uint8_t> rgb(768);
    for (int i = 0; i < 256; i++) {
        rgb[size_t(3 * i)] = uint8_t(255 - i);
        rgb[size_t(3 * i + 1)] = uint8_t(i);
        rgb[size_t(3 * i + 2)] = uint8_t(i * 3);
    }
    writePicture("MAP.PCX", rgb);
    int w, h;
    unsigned char* px = loadDataFile("MAP.PCX", &w, &h);
    ASSERT_NE(px, nullptr);
    const uint8_t raw[8] = {0, 1, 2, 3, 4, 5, 0, 255};
    // Index 255 has the colour 0, 255, 253, which shifts down to 0, 31, 31: place 1023, and 1023 *
    // 7 + 3 leaves 252 in the low byte. Index 0 is bright red and its place holds 3, yet the pixel
    // must stay 0.
    for (int i = 0; i < 8; i++) {
        int c = raw[i];
        uint8_t want = c == 0 ? 0
                              : entry(rgb[size_t(3 * c)] >> 3, rgb[size_t(3 * c + 1)] >> 3,
                                      rgb[size_t(3 * c + 2)] >> 3);
        EXPECT_EQ(px[i], want) << "pixel " << i;
    }
    myfree(px, "test", __LINE__);

    // Six-bit components: shifted by one.
    std::vector<uint8_t> vga(768);
    for (int i = 0; i < 768; i++) vga[size_t(i)] = uint8_t((i * 5) % 64);
    unsigned char buf[4] = {0, 1, 2, 255};
    datafileConvertDataVGA(buf, vga.data(), 2, 2);
    EXPECT_EQ(buf[0], 0);
    for (int k = 1; k < 4; k++) {
        // The buffer is converted in place, so the original index has to be worked out again from
        // the position: the last pixel held 255, the others their own position.
        int c = k == 3 ? 255 : k;
        EXPECT_EQ(buf[k], entry(vga[size_t(3 * c)] >> 1, vga[size_t(3 * c + 1)] >> 1,
                                vga[size_t(3 * c + 2)] >> 1));
    }
    std::memcpy(colorTable, savedTable.data(), savedTable.size());
}

TEST_F(Datafile, TrimKeepsTheTopLeftBlockOfNonZeroPixels) {
    struct Case {
        const char* what;
        int width, height;
        std::vector<uint8_t> in;
        int wantWidth, wantHeight;
        std::vector<uint8_t> want;
    };
    // A 0 ends a row, the narrowest row so far sets the width, and a row starting with 0 ends the
    // block. In "narrower lower row" the widths 3 and 2 give 2, and the third row stops the height
    // at 2. A longer lower row does not widen the block.
    const Case cases[] = {
        {"block in a frame of 0", 4, 3, {1, 2, 0, 9, 3, 4, 0, 9, 0, 0, 0, 0}, 2, 2, {1, 2, 3, 4}},
        {"no 0 at all", 2, 2, {1, 2, 3, 4}, 2, 2, {1, 2, 3, 4}},
        {"first pixel 0", 3, 2, {0, 1, 1, 1, 1, 1}, 0, 0, {}},
        {"narrower lower row", 4, 3, {1, 2, 3, 0, 4, 5, 0, 0, 0, 7, 7, 7}, 2, 2, {1, 2, 4, 5}},
        {"wider lower row", 4, 2, {1, 0, 0, 0, 2, 3, 4, 5}, 1, 2, {1, 2}},
        {"one column", 1, 3, {5, 6, 0}, 1, 2, {5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> buf = c.in;
        int w = c.width, h = c.height;
        trimBuffer(buf.data(), &w, &h);
        EXPECT_EQ(w, c.wantWidth);
        EXPECT_EQ(h, c.wantHeight);
        // The kept rows are packed together at the front of the buffer; what lies behind w * h
        // bytes is not checked.
        EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + ptrdiff_t(w * h)), c.want);
    }
}

TEST_F(Datafile, LoadBlockReadsWholeFiles) {
    // More than 65535 bytes, so a size cut to 16 bits would come out as 4464.
    std::vector<uint8_t> bytes(70000);
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = uint8_t(i * 13);
    write("DATA.BIN", bytes);
    write("EMPTY.BIN", {});
    int size = -1;
    unsigned char* b = datafileLoadBlock("DATA.BIN", &size);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(b, b + size), bytes);
    myfree(b, "test", __LINE__);

    b = datafileLoadBlock("EMPTY.BIN", &size);
    // An empty file still gives a block that has to be released, while a missing one gives
    // nullptr. The size is 0 for both, so only the pointer tells them apart.
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(size, 0);
    myfree(b, "test", __LINE__);

    size = -1;
    EXPECT_EQ(datafileLoadBlock("NONE.BIN", &size), nullptr);
    EXPECT_EQ(size, 0);
}

} // namespace
