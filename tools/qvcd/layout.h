// layout: the lists of a CD's source folder that say how its fonts and
// pictures are made.
//
// fonts/FONTS.TXT, one font a line:      OUTPUT  FONTFILE  SIZE
//   FONT0.AAF  DejaVuSans.ttf  13        an AAF font of the installer (.AAF)
//   FONT0.FON  DejaVuSans.ttf  11        a bitmap font of the window system (.FON)
// art/ART.TXT (optional), one picture a line:  PICTURE.png  dither|nearest
//   dither (the default for pictures not listed) spreads the error of each
//   colour over its neighbours, for photographs; nearest takes the nearest
//   colour, for flat artwork.
// Blank lines and lines starting with '#' or ';' are notes; fields are
// separated by spaces or tabs.
//
// Decisions:
//   - OUTPUT is an 8.3 DOS name ending in .FON or .AAF; FONTFILE and PICTURE
//     are plain file names of the list's own folder (no '/', no "..").
//   - Every problem is reported with its line; nothing is made from a list
//     with problems.
#pragma once

#include <string>
#include <vector>

struct FontLine {
    std::string out;  // FONT0.AAF, upper case
    std::string kind; // "aaf" or "fon"
    std::string face; // the font file in fonts/
    int size = 0;
    int line = 0;
};

struct ArtLine {
    std::string picture; // the PNG in art/
    bool nearest = false;
    int line = 0;
};

// Each returns the lines read; problems are added as "LINE: why".
std::vector<FontLine> layout_read_fonts(const std::string& text,
                                        std::vector<std::string>* problems);
std::vector<ArtLine> layout_read_art(const std::string& text, std::vector<std::string>* problems);
