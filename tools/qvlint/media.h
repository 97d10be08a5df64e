// media: the pictures, fonts, colour table, icons and sounds of a CD, read
// with the programs' own readers from the current archive database.
//
// Index
//   MediaCheck ........ what reading one member found
//   pictures .......... lintPcxMember (installer), lintBmpMember (launcher)
//   icons, sounds ..... lintIcoMember, lintWavMember
//   colour table ...... lintColorTable
//   fonts ............. LintFonts, lintLoadFonts, lintSelectFont, lintTextWidth,
//                       lintTextHeight, lintUnloadFonts
#pragma once

#include <string>
#include <vector>

enum { MEDIA_OK = 0, MEDIA_MISSING, MEDIA_BAD };

struct MediaCheck {
    int status = MEDIA_MISSING;
    std::string why;                // MEDIA_BAD: what the reader refused
    int width = 0, height = 0;      // a picture's size
    std::vector<std::string> notes; // read, but shown wrongly (each a problem)
};

// A PCX member as the installer's reader (install/pcx) decodes it. Notes: no
// 256-colour palette at its end (the installer then keeps the palette of the
// picture it loaded before).
MediaCheck lintPcxMember(const char* name);
// A BMP member as the launcher loads its background: the file header, the
// bytes its size field names, then autoplay/dib. Notes: a colour table that
// is not the full 2^bits entries the launcher reads (the pixels it takes
// are then the wrong bytes).
MediaCheck lintBmpMember(const char* name);
// An ICO member as the launcher reads it (autoplay/icon). Notes: none; an
// image stored as PNG is named in why.
MediaCheck lintIcoMember(const char* name);
// A WAV member through the host's sound decoder (lib/host).
MediaCheck lintWavMember(const char* name);
// "color.pal" through the colour library's reader. Notes: palette entries
// with a component above 63, which the library makes black.
MediaCheck lintColorTable(const char* name);

// Contrast of text on a background (WCAG: the ratio of relative luminances
// plus 0.05, 1 to 21), for 15-bit colours as the programs ask for them.
double lintContrast(int rgbA, int rgbB);
// The same colours as the loaded colour table shows them: the palette
// entries they map to and the contrast between those.
struct ContrastCheck {
    int textIndex = 0, backIndex = 0;
    double asked = 0, shown = 0;
};
ContrastCheck lintPaletteContrast(int textRgb, int backRgb);

// The fonts of install.dat as the installer loads them at start: the window
// system's bitmap fonts font0.fon .. font9.fon and the AAF fonts font0.aaf ..
// font15.aaf.
struct LintFonts {
    bool bitmap[10] = {};             // loaded
    bool aaf[16] = {};                // loaded
    int aafCount = 0;                 // AAF fonts loaded (the numbering rule counts them)
    std::vector<std::string> refused; // members that are there but do not load
};
LintFonts lintLoadFonts();
void lintUnloadFonts();

// Selects a font number as the text module would: 0 to 9 a bitmap font, 100
// to 110 an AAF font (refused when its index is above the count of AAF fonts
// loaded, as the font manager refuses it). 1 when selected; 0 with *why.
int lintSelectFont(const LintFonts& fonts, int number, std::string* why);
// Width and height of a text in the font selected last.
int lintTextWidth(const std::string& text);
int lintTextHeight();
