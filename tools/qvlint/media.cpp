// media: members read with the programs' own readers (see media.h).
//
// Decisions:
//   - A member that is there but that its reader refuses is MEDIA_BAD with
//     the reader's reason; a member that is not there is MEDIA_MISSING. The
//     callers phrase the problem with the key that names the member.
//   - The ICO reader refuses an image stored as PNG like any other image it
//     does not read; the directory is looked at here only to say so.
#include "tools/qvlint/media.h"

#include "autoplay/dib.h"
#include "autoplay/icon.h"
#include "install/fontmgr.h"
#include "install/memdbg.h"
#include "install/pcx.h"
#include "lib/color/color.h"
#include "lib/db/db.h"
#include "lib/host/video.h"
#include "lib/pyx/text.h"

#include <algorithm>
#include <cmath>
#include "tools/qvlint/textfile.h"

#include <cstdio>
#include <cstring>

namespace {

// Largest picture, icon or sound read whole, as the launcher allows.
constexpr long kMaxMember = 64L * 1024 * 1024;

// Looks only for a directory entry and drops what it finds, so a member that is there but
// unreadable still counts as present. That keeps MEDIA_MISSING apart from MEDIA_BAD.
bool exists(const char* name) {
    db_dir_entry_t e;
    return db_dir_entry(name, &e) == 0;
}

// Little-endian and put together byte by byte, so p needs no alignment. Neither this nor rd32
// checks bounds: the caller must know that the 2 or 4 bytes are there.
uint32_t rd16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t rd32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads a member whole: MEDIA_OK with the bytes, or the check says why not.
bool readWhole(const char* name, std::vector<uint8_t>* data, MediaCheck* c) {
    if (!exists(name)) {
        c->status = MEDIA_MISSING;
        return false;
    }
    std::string why;
    if (!lintReadMember(name, kMaxMember, data, &why)) {
        c->status = MEDIA_BAD;
        c->why = why;
        return false;
    }
    // The status is left untouched here: having the bytes does not mean they decode, so the caller
    // sets MEDIA_OK or MEDIA_BAD itself.
    return true;
}

// Called only after a failed decode; any code without a case of its own gets the general reason.
const char* dibReason(int rc) {
    switch (rc) {
        case DIB_ETRUNC:
            return "the header, colour table or pixels are cut short";
        case DIB_ETOOBIG:
            return "it is larger than the launcher shows";
        default:
            return "a header size, depth or compression the launcher does not read";
    }
}

} // namespace

MediaCheck lintPcxMember(const char* name) {
    MediaCheck c;
    // A new MediaCheck starts as MEDIA_MISSING, so returning it unchanged is the answer for an
    // absent member.
    if (!exists(name)) return c;
    int w = 0, h = 0;
    unsigned char palette[PCX_PALETTE_SIZE];
    unsigned char* img = loadPCX(name, &w, &h, palette);
    if (!img) {
        c.status = MEDIA_BAD;
        c.why = pcxError()[0] ? pcxError() : "the reader refuses it";
        return c;
    }
    // The pixels only had to prove that the picture decodes; just its size is kept.
    myfree(img, "qvlint", __LINE__);
    c.status = MEDIA_OK;
    c.width = w;
    c.height = h;
    // Without a 256-colour palette of its own, the picture is shown in the
    // palette of the one loaded before it.
    std::vector<uint8_t> data;
    std::string why;
    // A second, raw read, since loadPCX does not tell whether the palette was the file's own. If
    // it fails, the picture stays MEDIA_OK without a note. The size test comes before
    // pcxParseHeader, which is given no length.
    if (lintReadMember(name, kMaxMember, &data, &why) && data.size() >= size_t(PCX_HEADER_SIZE)) {
        PcxHeader header;
        pcxParseHeader(&header, data.data());
        if (!readPcxVgaPaletteMemory(&header, data.data(), data.size(), palette))
            c.notes.push_back("it has no 256-colour palette at its end (a version-5 PCX file "
                              "has one): setup shows it in the colours of the picture loaded "
                              "before it");
    }
    return c;
}

MediaCheck lintBmpMember(const char* name) {
    MediaCheck c;
    std::vector<uint8_t> data;
    if (!readWhole(name, &data, &c)) return c;
    // Set in advance, so each early return below has to fill in only why; it becomes MEDIA_OK once
    // the decode succeeds.
    c.status = MEDIA_BAD;
    if (data.size() < 14 || data[0] != 'B' || data[1] != 'M') {
        c.why = "it is not a BMP file (no \"BM\" at its start)";
        return c;
    }
    // The launcher reads as many bytes as the file header's size field says.
    uint32_t fileSize = rd32(&data[2]);
    // Above 14, so that bodySize cannot wrap and is at least 1; not above the real size, so that
    // the decoder stays inside data. Bytes beyond the stated size are ignored.
    if (fileSize <= 14 || fileSize > data.size()) {
        c.why = "its header says " + std::to_string(fileSize) + " bytes, the file has " +
                std::to_string(data.size());
        return c;
    }
    const uint8_t* body = data.data() + 14;
    size_t bodySize = fileSize - 14;
    // The launcher takes 2^bits colours and the pixels right behind them.
    std::string shortTable;
    dib_header h;
    // Only depths up to 8 bits index a colour table. A header that does not parse is passed over
    // here, and dibDecode below gives the reason.
    if (dibParseHeader(body, bodySize, &h) == DIB_OK && h.bits <= 8) {
        uint32_t full = 1u << h.bits;
        uint32_t stored = h.colors_used;
        uint32_t offBits = rd32(&data[10]);
        uint32_t tableStart = 14 + h.header_size;
        // The gap between header and pixels tells how many entries are really stored. With a
        // 40-byte header the table starts at 54; pixels at 118 and 4-byte entries give (118 - 54)
        // / 4 = 16, which is full for 4 bits but short of the 256 for 8 bits. If the pixel offset
        // leaves no gap, the header's own count stands.
        if (offBits > tableStart) stored = (offBits - tableStart) / uint32_t(h.entry_size);
        if (stored != full)
            shortTable = "its colour table has " + std::to_string(stored) + " entries; the " +
                         "launcher reads " + std::to_string(full) + " for " +
                         std::to_string(h.bits) + " bits per pixel and takes the pixels from " +
                         "the wrong bytes (store all " + std::to_string(full) + " entries)";
    }
    dib_image img;
    int rc = dibDecode(body, bodySize, &img, nullptr);
    if (rc != DIB_OK) {
        // A table of the wrong length shifts the pixels and can itself make the decode fail, so it
        // is reported ahead of the decoder's code.
        c.why = shortTable.empty() ? dibReason(rc) : shortTable;
        return c;
    }
    c.status = MEDIA_OK;
    c.width = img.width;
    c.height = img.height;
    // The decode went through, but from shifted bytes: a note, not a refusal.
    if (!shortTable.empty()) c.notes.push_back(shortTable);
    return c;
}

MediaCheck lintIcoMember(const char* name) {
    MediaCheck c;
    std::vector<uint8_t> data;
    if (!readWhole(name, &data, &c)) return c;
    ico_file ico;
    int rc = icoDecode(data.data(), data.size(), &ico);
    if (rc == ICO_OK) {
        c.status = MEDIA_OK;
        // The size reported is that of the first image; it stays 0 by 0 if the reader returns
        // none.
        if (!ico.images.empty()) {
            c.width = ico.images[0].width;
            c.height = ico.images[0].height;
        }
        return c;
    }
    c.status = MEDIA_BAD;
    // An image stored as PNG, named by its place in the directory.
    if (data.size() >= 6 && rd16(&data[0]) == 0 && rd16(&data[2]) == 1) {
        uint32_t count = rd16(&data[4]);
        // The count comes from the file, so each 16-byte entry must also lie wholly inside data:
        // the first needs 22 bytes, the second 38.
        for (uint32_t i = 0; i < count && 6 + 16 * (i + 1) <= data.size(); i++) {
            const uint8_t* e = &data[6 + 16 * i];
            uint32_t size = rd32(e + 8), offset = rd32(e + 12);
            static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
            // The order matters: offset is known to be below the size before it is subtracted, so
            // the difference cannot wrap, and 8 bytes are known to be there before memcmp reads
            // them.
            if (offset < data.size() && data.size() - offset >= 8 && size >= 8 &&
                std::memcmp(&data[offset], png, 8) == 0) {
                c.why = "image " + std::to_string(i + 1) + " of " + std::to_string(count) +
                        " is stored as PNG, which the launcher does not read (store every "
                        "image as a bitmap)";
                return c;
            }
        }
    }
    c.why = rc == ICO_ETRUNC    ? "the file or one of its images is cut short"
            : rc == ICO_ETOOBIG ? "an image is larger than 1024 pixels"
                                : "it is not an icon file, or holds an image the launcher "
                                  "does not read";
    return c;
}

MediaCheck lintWavMember(const char* name) {
    MediaCheck c;
    std::vector<uint8_t> data;
    if (!readWhole(name, &data, &c)) return c;
    // Only asks whether the decoder accepts the bytes; nothing is played. An empty member is
    // refused before the decoder is asked.
    if (data.empty() || !sound_can_decode(data.data(), data.size())) {
        c.status = MEDIA_BAD;
        c.why = "the player's sound decoder does not read it (a WAV file of PCM, float, ADPCM, "
                "A-law or mu-law samples is read)";
        return c;
    }
    c.status = MEDIA_OK;
    return c;
}

// ---- the colour table --------------------------------------------------------

namespace {

// These three let the colour library read from the current archive. The db_file pointer travels as
// the integer handle, with -1 for a failed open; the open mode is ignored.
intptr_t colorOpenMember(const char* name, int) {
    db_file* f = db_fopen(name, "rb");
    return f ? reinterpret_cast<intptr_t>(f) : -1;
}
int colorReadMember(intptr_t handle, void* buffer, int size) {
    return size > 0 ? int(db_fread(buffer, 1, size_t(size), reinterpret_cast<db_file*>(handle)))
                    : 0;
}
int colorCloseMember(intptr_t handle) {
    return db_fclose(reinterpret_cast<db_file*>(handle));
}

} // namespace

MediaCheck lintColorTable(const char* name) {
    MediaCheck c;
    if (!exists(name)) return c;
    // The hooks must be in place before loadColorTable, which opens the member through them.
    colorInitIO(colorOpenMember, colorReadMember, colorCloseMember);
    // A successful load also fills the library's colorTable and palette, which lintPaletteContrast
    // reads later.
    if (!loadColorTable(name)) {
        c.status = MEDIA_BAD;
        std::string why = colorError();
        // The library's message is cut down to fit inside a problem line: "color: " is 7
        // characters, and line ends go too.
        if (why.rfind("color: ", 0) == 0) why.erase(0, 7);
        while (!why.empty() && why.back() == '\n') why.pop_back();
        c.why = why;
        return c;
    }
    c.status = MEDIA_OK;
    // The file's own palette bytes: an entry with a component above 63 is
    // unusable and shown black. qvpal marks the entries a palette of fewer
    // than 256 colours leaves free as holes, all three components 255: those
    // are meant, and the colour map never chooses them.
    std::vector<uint8_t> data;
    std::string why;
    // 256 entries of 3 bytes make 768; a shorter member gets no palette notes.
    if (lintReadMember(name, kMaxMember, &data, &why) && data.size() >= 768) {
        int bad = 0, first = -1;
        for (int i = 0; i < 256; i++) {
            const uint8_t* e = &data[size_t(3 * i)];
            // Must come before the range test, since a hole's 255s would count as bad there.
            if (colorPaletteHole(e)) continue;
            if (e[0] > 63 || e[1] > 63 || e[2] > 63) {
                if (first < 0) first = i;
                bad++;
            }
        }
        if (bad == 1)
            c.notes.push_back("palette entry " + std::to_string(first) +
                              " has a component above 63 and is shown black: the palette holds "
                              "6 bits per component (qvpal build makes it)");
        else if (bad > 1)
            c.notes.push_back(std::to_string(bad) + " palette entries (the first is " +
                              std::to_string(first) +
                              ") have a component above 63 and are shown black: the palette "
                              "holds 6 bits per component (qvpal build makes it)");
    }
    return c;
}

// ---- contrast ----------------------------------------------------------------

namespace {

// WCAG relative luminance of an 8-bit colour.
double luminance(double r, double g, double b) {
    // Undoes the sRGB curve, with a straight line for the darkest values. The weights below add up
    // to 1, so black gives 0 and white 1.
    auto lin = [](double c) {
        c /= 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

// The order of the arguments does not matter. Black on white gives 1.05 / 0.05 = 21, equal colours
// give 1.
double ratio(double l1, double l2) {
    return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}

// Repeats the top bits in the low ones so that the full range is reached: 31 becomes 248 | 7 =
// 255, 16 becomes 128 | 4 = 132, and 0 stays 0.
double expand15(int rgb, int shift) {
    int v = (rgb >> shift) & 31;
    return double((v << 3) | (v >> 2));
}

} // namespace

double lintContrast(int rgbA, int rgbB) {
    return ratio(luminance(expand15(rgbA, 10), expand15(rgbA, 5), expand15(rgbA, 0)),
                 luminance(expand15(rgbB, 10), expand15(rgbB, 5), expand15(rgbB, 0)));
}

// Needs a colour table loaded, as lintColorTable does: both the indices and the shown colours come
// from the library's current state.
ContrastCheck lintPaletteContrast(int textRgb, int backRgb) {
    ContrastCheck c;
    c.asked = lintContrast(textRgb, backRgb);
    // The mask keeps the index within the 32768 possible 15-bit colours.
    c.textIndex = colorTable[textRgb & 0x7FFF];
    c.backIndex = colorTable[backRgb & 0x7FFF];
    double l[2];
    int idx[2] = {c.textIndex, c.backIndex};
    for (int i = 0; i < 2; i++) {
        int r = 0, g = 0, b = 0;
        getColorPaletteEntry(idx[i], &r, &g, &b);
        // Scales 6-bit components to 8 bits in whole numbers: 63 gives 255, 32 gives 129.
        auto e = [](int v) { return double(v * 255 / 63); };
        l[i] = luminance(e(r), e(g), e(b));
    }
    c.shown = ratio(l[0], l[1]);
    return c;
}

// ---- fonts -------------------------------------------------------------------

namespace {

// Changed only when lintSelectFont succeeds, and read by the two measuring functions to choose the
// module they ask.
bool gAafSelected = false; // the last selection was an AAF font

} // namespace

LintFonts lintLoadFonts() {
    LintFonts f;
    char name[16];
    for (int n = 0; n < 10; n++) {
        std::snprintf(name, sizeof name, "font%d.fon", n);
        f.bitmap[n] = PYX_text_load_font(n) == 0;
        // An absent font is merely marked as not loaded; only one that is there and fails goes
        // into refused.
        if (!f.bitmap[n] && exists(name)) f.refused.push_back(name);
    }
    // Has to run before FMFontInfo is asked about the fonts below.
    FMInit();
    for (int i = 0; i < 16; i++) {
        std::snprintf(name, sizeof name, "font%d.aaf", i);
        const AafFont* font = FMFontInfo(i);
        f.aaf[i] = font && font->data;
        if (f.aaf[i]) f.aafCount++;
        if (!f.aaf[i] && exists(name)) f.refused.push_back(name);
    }
    return f;
}

void lintUnloadFonts() {
    PYX_text_exit();
    FMExit();
}

int lintSelectFont(const LintFonts& fonts, int number, std::string* why) {
    char name[16];
    if (number >= 0 && number < 10) {
        std::snprintf(name, sizeof name, "FONT%d.FON", number);
        if (!fonts.bitmap[number]) {
            *why = "install.dat has no " + std::string(name) + " that loads";
            return 0;
        }
        PYX_text_font(number);
        gAafSelected = false;
        return 1;
    }
    if (number >= FM_FIRST_NUMBER && number <= FM_LAST_NUMBER) {
        // Font number 103 is index 3, the member FONT3.AAF.
        int i = number - FM_FIRST_NUMBER;
        std::snprintf(name, sizeof name, "FONT%d.AAF", i);
        if (!fonts.aaf[i]) {
            *why = "install.dat has no " + std::string(name) + " that loads";
            return 0;
        }
        FMtext_font(number);
        // The font manager's refusal shows only in the current font, so that is read back. With
        // only font0.aaf and font5.aaf loaded the count is 2, and asking for 105 leaves another
        // font current.
        if (FMtext_curr() != i) {
            *why = "AAF fonts are numbered from 0 without gaps: only " +
                   std::to_string(fonts.aafCount) + " load, so " + name + " is never selected";
            return 0;
        }
        gAafSelected = true;
        return 1;
    }
    *why = "no font has that number (bitmap fonts are 0 to 9, AAF fonts 100 to 110)";
    return 0;
}

// Measures in whichever font was selected last, so a successful lintSelectFont must come first;
// after a refused one the module chosen earlier is still asked.
int lintTextWidth(const std::string& text) {
    return gAafSelected ? FMtext_width(text.c_str()) : PYX_text_width(text.c_str());
}

int lintTextHeight() {
    return gAafSelected ? FMtext_height() : PYX_text_height();
}
