// fromart: a CD's 256-colour palette made from its pictures, so a publisher
// with PNG art alone needs no palette of his own (qvpal fromart, and qvcd
// when the source folder has no palette/).
//
// Decisions:
//   - Reserved first, in this order: the 16 standard colours (black at 0,
//     the index qvimg gives transparent pixels), a 32-step grey ramp (the
//     toolkit shades and dims panels by intensity), and the colours the
//     panels and the window system draw with (instutil.h's RGB_*, pyx's
//     scheme colours), each once.
//   - The rest comes from the pictures together: every opaque pixel (alpha
//     128 and up) of every picture counted in the 15-bit colour space the
//     installer's colour table uses, then cut by median cut (the box with
//     the most pixels times its widest side split at its median) into as
//     many boxes as entries are left; each box gives the mean of its pixels'
//     own 8-bit colours (a flat colour comes out exact).
//     Colours a reserved entry already shows are not counted twice.
//   - Fewer colours than entries left: the palette is shorter, and qvpal
//     build leaves the rest as holes.
#pragma once

#include <cstdint>
#include <vector>

struct FromArt {
    uint32_t count[32768] = {};  // opaque pixels per 15-bit colour
    uint64_t sum[32768][3] = {}; // their 8-bit components added up
};

// Counts the opaque pixels of one RGBA picture.
void fromart_add(FromArt* art, const uint8_t* rgba, int width, int height);
// The palette: reserved colours, then the art's; 8-bit RGB triples, at most
// 256.
std::vector<uint8_t> fromart_palette(const FromArt& art);
// How many entries are reserved.
int fromart_reserved();
