// color: the palette and its lookup tables (see color.h).
//
// Decisions of this module:
// - "color.pal" is read through the file hooks only (colorInitIO); the window
//   system points them at the archive streams.
// - A file too short to hold the palette and colorTable (33536 bytes) is
//   refused: loadColorTable returns 0 with errorStr
//   "color: color table file too short\n" and every table stays as it was.
//   A tag section that ends early is treated as no tag section: the
//   intensity and mixing tables are computed. Nothing read past the end of
//   the data is ever used.
// - A failing palette-stack allocation makes colorPushColorPalette return 0.
// - Intensities at or beyond 0x20000 give level 255; negative ones level 0.
// - Component values above 63 given to the display palette calls go through
//   the gamma table as 63; 15-bit values are masked to 15 bits and colours
//   to 8 bits before any table lookup.
// - fadeSystemPalette works on copies of its two palettes, so a fade that
//   starts from getSystemPalette() is not disturbed by its own steps; a step
//   count below 1 sends the target palette at once.
// - The distance buffer of colorBuildColorTable and the palette-stack blocks
//   come from the registered allocator, like the blend tables.
#include "lib/color/color.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

unsigned char colorTable[32768];
unsigned char intensityColorTable[256][256];
unsigned char colorMixAddTable[256][256];
unsigned char colorMixMulTable[256][256];

namespace {

unsigned char cmap[768];
unsigned char mappedColor[256];
unsigned char* blendTable[256];
unsigned char systemCmap[768];
unsigned char currentGammaTable[64];
double currentGamma = 1.0;
unsigned char* colorPaletteStack[COLOR_STACK_DEPTH];
int tos = 0;
const char* errorStr = "color: No errors\n";
int colorsInited = 0;

color_open_func openFunc = nullptr;
color_read_func readFunc = nullptr;
color_close_func closeFunc = nullptr;
color_name_func colorNameMangler = nullptr;

void* defaultMalloc(size_t size) {
    return std::malloc(size);
}
void* defaultRealloc(void* p, size_t size) {
    return std::realloc(p, size);
}
void defaultFree(void* p) {
    std::free(p);
}

color_malloc_func mallocPtr = defaultMalloc;
color_realloc_func reallocPtr = defaultRealloc;
color_free_func freePtr = defaultFree;

color_set_palette_func displaySetPalette = nullptr;
color_set_entries_func displaySetEntries = nullptr;
color_set_entry_func displaySetEntry = nullptr;

constexpr size_t STACK_BLOCK_SIZE = 256 + 768 + 32768; // 33792

struct GammaInit {
    GammaInit() {
        for (int i = 0; i < 64; i++) currentGammaTable[i] = (unsigned char)i;
    }
} gamma_init;

inline int rgb15(int r, int g, int b) {
    return (r << 10) | (g << 5) | b;
}
inline int red5(int rgb) {
    return (rgb >> 10) & 31;
}
inline int green5(int rgb) {
    return (rgb >> 5) & 31;
}
inline int blue5(int rgb) {
    return rgb & 31;
}

inline unsigned char gamma_of(int v) {
    return currentGammaTable[v < 0 ? 0 : (v > 63 ? 63 : v)];
}

// The blend table's reference count lies just before the table.
int32_t blend_count(const unsigned char* table) {
    int32_t n;
    std::memcpy(&n, table - 4, 4);
    return n;
}

void set_blend_count(unsigned char* table, int32_t n) {
    std::memcpy(table - 4, &n, 4);
}

void setIntensityTables() {
    for (int c = 0; c < 256; c++) {
        unsigned char* row = intensityColorTable[c];
        if (!mappedColor[c]) {
            std::memset(row, 0, 256);
            continue;
        }
        int rgb = Color2RGB(c);
        int r = red5(rgb), g = green5(rgb), b = blue5(rgb);
        for (int i = 0; i < 128; i++) {
            int k = 512 * i;
            row[i] = colorTable[rgb15((r * k) >> 16, (g * k) >> 16, (b * k) >> 16)];
            row[128 + i] = colorTable[rgb15(r + (((31 - r) * k) >> 16), g + (((31 - g) * k) >> 16),
                                            b + (((31 - b) * k) >> 16))];
        }
    }
}

void setMixTableColor(int a) {
    int ca = Color2RGB(a);
    int ra = red5(ca), ga = green5(ca), ba = blue5(ca);
    for (int b = 0; b < 256; b++) {
        unsigned char add, mul;
        if (!mappedColor[a]) {
            add = mul = (unsigned char)(mappedColor[b] ? b : a);
        } else if (!mappedColor[b]) {
            add = mul = (unsigned char)a;
        } else {
            int cb = Color2RGB(b);
            int rb = red5(cb), gb = green5(cb), bb = blue5(cb);
            int R = ra + rb, G = ga + gb, B = ba + bb;
            int L = R > G ? R : G;
            if (B > L) L = B;
            if (L < 32) {
                add = colorTable[rgb15(R, G, B)];
            } else {
                int m = L - 31;
                R = R > m ? R - m : 0;
                G = G > m ? G - m : 0;
                B = B > m ? B - m : 0;
                add = intensityColorTable[colorTable[rgb15(R, G, B)]][128 + m];
            }
            mul = colorTable[rgb15((ra * rb) >> 5, (ga * gb) >> 5, (ba * bb) >> 5)];
        }
        colorMixAddTable[a][b] = add;
        colorMixMulTable[a][b] = mul;
    }
}

void setMixTables() {
    for (int a = 0; a < 256; a++) setMixTableColor(a);
}

void buildBlendTable(unsigned char* table, int c) {
    int cc = Color2RGB(c);
    int rc = red5(cc), gc = green5(cc), bc = blue5(cc);
    for (int p = 0; p < 256; p++) table[p] = (unsigned char)p;
    for (int k = 1; k < 8; k++) {
        unsigned char* row = table + k * 256;
        for (int p = 0; p < 256; p++) {
            int cp = Color2RGB(p);
            int r = (k * rc + (7 - k) * red5(cp)) / 7;
            int g = (k * gc + (7 - k) * green5(cp)) / 7;
            int b = (k * bc + (7 - k) * blue5(cp)) / 7;
            row[p] = colorTable[rgb15(r, g, b)];
        }
    }
    for (int j = 0; j < 8; j++) {
        unsigned char v = (unsigned char)calculateColor((j * 65536) / 7 + 0xFFFF, c);
        std::memset(table + (8 + j) * 256, v, 256);
    }
}

void rebuildColorBlendTables() {
    for (int c = 0; c < 256; c++)
        if (blendTable[c]) buildBlendTable(blendTable[c], c);
}

void rebuildDerivedTables() {
    setIntensityTables();
    setMixTables();
    rebuildColorBlendTables();
}

// Reads up to size bytes through the read hook; the count actually read.
size_t read_all(intptr_t handle, unsigned char* buffer, size_t size) {
    if (!readFunc) return 0;
    size_t got = 0;
    while (got < size) {
        int n = readFunc(handle, buffer + got, int(size - got));
        if (n <= 0) break;
        if (size_t(n) > size - got) n = int(size - got);
        got += size_t(n);
    }
    return got;
}

// Incremental nearest-colour claim of one palette colour (8-bit components)
// over the 32x32x32 grid. The distance of the colour to a cell is separable
// into one convex term per axis, each least at the colour's own cell; the
// terms are built with first differences that grow by 2 * 64 per level.
// The walk starts at the colour's own cell and spreads outward, plane by
// plane in red, line by line in green, cell by cell in blue. A direction is
// left as soon as the colour's least possible distance there reaches the
// largest distance stored in that part of the grid (kept per line, per plane
// and for the grid), so only cells near the colour's region are visited and
// no cell it would win is missed. (Stopping at the first empty line instead
// can miss cells: a thin region may skip a lattice line and go on beyond it.)
struct InverseMap {
    uint32_t* dist;     // 32768 distances
    uint32_t* line_max; // 1024: upper bound of the distances in each blue line
    uint32_t plane_max[32];
    uint32_t grid_max;
};

struct Claim {
    InverseMap* m;
    int index;
    uint32_t fr[32], fg[32], fb[32];
    int rc, gc, bc;
};

void axis_terms(uint32_t* out, int comp, int centre, uint32_t centre_value) {
    // Going up: the step from level k to k + 1 is 2 * ((k + 1) * 64 - comp * 8).
    out[centre] = centre_value;
    int64_t d = centre_value;
    int64_t inc = 2 * ((centre + 1) * 64 - comp * 8);
    for (int k = centre + 1; k < 32; k++) {
        d += inc;
        inc += 128;
        out[k] = uint32_t(d);
    }
    // Going down: the step from level k to k - 1 is -2 * (k * 64 - comp * 8).
    d = centre_value;
    inc = -2 * (centre * 64 - comp * 8);
    for (int k = centre - 1; k >= 0; k--) {
        d += inc;
        inc += 128;
        out[k] = uint32_t(d);
    }
}

void blueloop(Claim& c, int kr, int kg) {
    int cell0 = (kr << 10) | (kg << 5);
    uint32_t* dist = c.m->dist + cell0;
    uint32_t& line_max = c.m->line_max[(kr << 5) | kg];
    uint32_t base = c.fr[kr] + c.fg[kg];
    bool claimed = false;
    for (int kb = c.bc; kb < 32; kb++) {
        uint32_t d = base + c.fb[kb];
        if (d >= line_max) break;
        if (d < dist[kb]) {
            dist[kb] = d;
            colorTable[cell0 | kb] = (unsigned char)c.index;
            claimed = true;
        }
    }
    for (int kb = c.bc - 1; kb >= 0; kb--) {
        uint32_t d = base + c.fb[kb];
        if (d >= line_max) break;
        if (d < dist[kb]) {
            dist[kb] = d;
            colorTable[cell0 | kb] = (unsigned char)c.index;
            claimed = true;
        }
    }
    if (claimed) {
        uint32_t mx = 0;
        for (int kb = 0; kb < 32; kb++) mx = dist[kb] > mx ? dist[kb] : mx;
        line_max = mx;
    }
}

void greenloop(Claim& c, int kr) {
    uint32_t plane_max = c.m->plane_max[kr];
    uint32_t least_b = c.fb[c.bc];
    for (int kg = c.gc; kg < 32; kg++) {
        uint32_t lb = c.fr[kr] + c.fg[kg] + least_b;
        if (lb >= plane_max) break;
        if (lb < c.m->line_max[(kr << 5) | kg]) blueloop(c, kr, kg);
    }
    for (int kg = c.gc - 1; kg >= 0; kg--) {
        uint32_t lb = c.fr[kr] + c.fg[kg] + least_b;
        if (lb >= plane_max) break;
        if (lb < c.m->line_max[(kr << 5) | kg]) blueloop(c, kr, kg);
    }
    uint32_t mx = 0;
    for (int kg = 0; kg < 32; kg++) {
        uint32_t v = c.m->line_max[(kr << 5) | kg];
        mx = v > mx ? v : mx;
    }
    c.m->plane_max[kr] = mx;
}

void redloop(Claim& c) {
    uint32_t grid_max = c.m->grid_max;
    uint32_t least_gb = c.fg[c.gc] + c.fb[c.bc];
    for (int kr = c.rc; kr < 32; kr++) {
        if (c.fr[kr] + least_gb >= grid_max) break;
        greenloop(c, kr);
    }
    for (int kr = c.rc - 1; kr >= 0; kr--) {
        if (c.fr[kr] + least_gb >= grid_max) break;
        greenloop(c, kr);
    }
    uint32_t mx = 0;
    for (int kr = 0; kr < 32; kr++) mx = c.m->plane_max[kr] > mx ? c.m->plane_max[kr] : mx;
    c.m->grid_max = mx;
}

void claim_colour(InverseMap* m, int index, int r, int g, int b) {
    Claim c;
    c.m = m;
    c.index = index;
    c.rc = r >> 3;
    c.gc = g >> 3;
    c.bc = b >> 3;
    int rd = r - (8 * c.rc + 4), gd = g - (8 * c.gc + 4), bd = b - (8 * c.bc + 4);
    axis_terms(c.fr, r, c.rc, uint32_t(rd * rd) / 9);
    axis_terms(c.fg, g, c.gc, uint32_t(gd * gd) / 36);
    axis_terms(c.fb, b, c.bc, uint32_t(bd * bd));
    redloop(c);
}

} // namespace

// ---------------------------------------------------------------- hooks

void colorInitIO(color_open_func open, color_read_func read, color_close_func close) {
    openFunc = open;
    readFunc = read;
    closeFunc = close;
}

void colorSetNameMangler(color_name_func mangler) {
    colorNameMangler = mangler;
}

void colorRegisterAlloc(color_malloc_func m, color_realloc_func r, color_free_func f) {
    if (!m || !r || !f) {
        mallocPtr = defaultMalloc;
        reallocPtr = defaultRealloc;
        freePtr = defaultFree;
        return;
    }
    mallocPtr = m;
    reallocPtr = r;
    freePtr = f;
}

void colorRegisterDisplay(color_set_palette_func set_palette, color_set_entries_func set_entries,
                          color_set_entry_func set_entry) {
    displaySetPalette = set_palette;
    displaySetEntries = set_entries;
    displaySetEntry = set_entry;
}

const char* colorError(void) {
    return errorStr;
}

// ---------------------------------------------------------------- start, load, build

int initColors(void) {
    if (colorsInited) return 1;
    colorsInited = 1;
    colorGamma(1.0);
    if (!loadColorTable("color.pal")) return 0;
    setSystemPalette(cmap);
    return 1;
}

void colorsClose(void) {
    for (int c = 0; c < 256; c++) freeColorBlendTable(c);
    while (tos > 0) {
        tos--;
        freePtr(colorPaletteStack[tos]);
        colorPaletteStack[tos] = nullptr;
    }
}

int loadColorTable(const char* name) {
    if (!name) name = "";
    const char* open_name = name;
    if (colorNameMangler) {
        const char* mangled = colorNameMangler(name);
        if (mangled) open_name = mangled;
    }
    intptr_t handle = openFunc ? openFunc(open_name, COLOR_OPEN_BINARY_READ) : -1;
    if (handle == -1) {
        errorStr = "color: color table not found\n";
        return 0;
    }
    static unsigned char stage[COLOR_PAL_BASE_SIZE];
    if (read_all(handle, stage, COLOR_PAL_BASE_SIZE) != COLOR_PAL_BASE_SIZE) {
        if (closeFunc) closeFunc(handle);
        errorStr = "color: color table file too short\n";
        return 0;
    }
    for (int i = 0; i < 256; i++) {
        const unsigned char* e = stage + 3 * i;
        if (e[0] > 63 || e[1] > 63 || e[2] > 63) {
            cmap[3 * i] = cmap[3 * i + 1] = cmap[3 * i + 2] = 0;
            mappedColor[i] = 0;
        } else {
            std::memcpy(cmap + 3 * i, e, 3);
            mappedColor[i] = 1;
        }
    }
    std::memcpy(colorTable, stage + COLOR_PAL_PALETTE_SIZE, COLOR_PAL_TABLE_SIZE);

    unsigned char tag[4];
    bool tables_read = false;
    if (read_all(handle, tag, 4) == 4 && std::memcmp(tag, COLOR_PAL_TAG, 4) == 0) {
        tables_read = read_all(handle, &intensityColorTable[0][0], 65536) == 65536 &&
                      read_all(handle, &colorMixAddTable[0][0], 65536) == 65536 &&
                      read_all(handle, &colorMixMulTable[0][0], 65536) == 65536;
    }
    if (!tables_read) {
        setIntensityTables();
        setMixTables();
    }
    rebuildColorBlendTables();
    if (closeFunc) closeFunc(handle);
    return 1;
}

int colorBuildColorTable(const unsigned char* palette8, const unsigned char* skip) {
    if (!palette8) return 1;
    auto* dist = static_cast<uint32_t*>(mallocPtr((32768 + 1024) * sizeof(uint32_t)));
    if (!dist) return 1;
    std::memset(dist, 0xFF, (32768 + 1024) * sizeof(uint32_t));
    InverseMap m;
    m.dist = dist;
    m.line_max = dist + 32768;
    for (uint32_t& v : m.plane_max) v = 0xFFFFFFFFu;
    m.grid_max = 0xFFFFFFFFu;
    std::memset(colorTable, 0, sizeof colorTable);
    // The palette may be cmap itself; read each entry before it is replaced.
    for (int i = 0; i < 256; i++) {
        if (skip && skip[i]) {
            mappedColor[i] = 0;
            continue;
        }
        int r = palette8[3 * i], g = palette8[3 * i + 1], b = palette8[3 * i + 2];
        claim_colour(&m, i, r, g, b);
        cmap[3 * i] = (unsigned char)(r >> 2);
        cmap[3 * i + 1] = (unsigned char)(g >> 2);
        cmap[3 * i + 2] = (unsigned char)(b >> 2);
        mappedColor[i] = 1;
    }
    freePtr(dist);
    rebuildDerivedTables();
    return 0;
}

int colorSetColorTable(const unsigned char* palette8, const unsigned char* skip) {
    if (colorBuildColorTable(palette8, skip) != 0) return 1;
    setSystemPalette(cmap);
    return 0;
}

// ---------------------------------------------------------------- lookups

int RGB2Index(int rgb) {
    return colorTable[rgb & 0x7FFF];
}
int RGB2Color(int rgb) {
    return colorTable[rgb & 0x7FFF];
}
int Index2Color(int index) {
    return index;
}
int Color2Index(int color) {
    return color;
}

int Color2RGB(int color) {
    const unsigned char* e = cmap + 3 * (color & 0xFF);
    return rgb15((e[0] >> 1) & 31, (e[1] >> 1) & 31, (e[2] >> 1) & 31);
}

int Index2RGB(int index) {
    return Color2RGB(index & 0xFF);
}

int calculateColor(int intensity, int color) {
    int level = intensity >> 9;
    if (level < 0) level = 0;
    if (level > 255) level = 255;
    return intensityColorTable[color & 0xFF][level];
}

int calculateBrightColor(int intensity, int color) {
    return calculateColor(intensity, color);
}
int colorMixAdd(int a, int b) {
    return colorMixAddTable[a & 0xFF][b & 0xFF];
}
int colorMixMul(int a, int b) {
    return colorMixMulTable[a & 0xFF][b & 0xFF];
}
int colorMappedColor(int color) {
    return mappedColor[color & 0xFF];
}

// ---------------------------------------------------------------- blend tables

unsigned char* getColorBlendTable(int color) {
    color &= 0xFF;
    unsigned char* table = blendTable[color];
    if (!table) {
        auto* block = static_cast<unsigned char*>(mallocPtr(4 + COLOR_BLEND_TABLE_SIZE));
        if (!block) return nullptr;
        table = block + 4;
        set_blend_count(table, 1);
        buildBlendTable(table, color);
        blendTable[color] = table;
    }
    set_blend_count(table, blend_count(table) + 1);
    return table;
}

void freeColorBlendTable(int color) {
    color &= 0xFF;
    unsigned char* table = blendTable[color];
    if (!table) return;
    int32_t n = blend_count(table) - 1;
    if (n > 0) {
        set_blend_count(table, n);
        return;
    }
    freePtr(table - 4);
    blendTable[color] = nullptr;
}

// ---------------------------------------------------------------- display palette

void colorGamma(double gamma) {
    currentGamma = gamma;
    for (int i = 0; i < 64; i++) {
        double v = std::pow(double(i), gamma);
        int iv;
        if (!(v > 0.0))
            iv = 0; // also NaN
        else if (v >= 63.0)
            iv = 63;
        else
            iv = int(v);
        currentGammaTable[i] = (unsigned char)iv;
    }
    setSystemPalette(systemCmap);
}

double colorGetGamma(void) {
    return currentGamma;
}

void setColorPalette(const unsigned char* palette6) {
    if (!palette6) return;
    std::memmove(cmap, palette6, sizeof cmap);
    std::memset(mappedColor, 1, sizeof mappedColor);
}

void setColorPaletteEntry(int index, int red, int green, int blue) {
    if (index < 0 || index > 255) return;
    cmap[3 * index] = (unsigned char)red;
    cmap[3 * index + 1] = (unsigned char)green;
    cmap[3 * index + 2] = (unsigned char)blue;
}

void getColorPaletteEntry(int index, int* red, int* green, int* blue) {
    if (index < 0 || index > 255) return;
    if (red) *red = cmap[3 * index];
    if (green) *green = cmap[3 * index + 1];
    if (blue) *blue = cmap[3 * index + 2];
}

unsigned char* getColorPalette(void) {
    return cmap;
}

void setSystemPalette(const unsigned char* palette6) {
    if (!palette6) return;
    std::memmove(systemCmap, palette6, sizeof systemCmap);
    unsigned char out[768];
    for (int i = 0; i < 768; i++) out[i] = gamma_of(systemCmap[i]);
    if (displaySetPalette) displaySetPalette(out);
}

void setSystemPaletteEntries(const unsigned char* entries, int first, int last) {
    if (!entries || first < 0 || last > 255 || last < first) return;
    int count = last - first + 1;
    std::memmove(systemCmap + 3 * first, entries, size_t(3 * count));
    unsigned char out[768];
    for (int i = 0; i < 3 * count; i++) out[i] = gamma_of(systemCmap[3 * first + i]);
    if (displaySetEntries) displaySetEntries(out, first, count);
}

void setSystemPaletteEntry(int index, int red, int green, int blue) {
    if (index < 0 || index > 255) return;
    systemCmap[3 * index] = (unsigned char)red;
    systemCmap[3 * index + 1] = (unsigned char)green;
    systemCmap[3 * index + 2] = (unsigned char)blue;
    if (displaySetEntry) displaySetEntry(index, gamma_of(red), gamma_of(green), gamma_of(blue));
}

unsigned char* getSystemPalette(void) {
    return systemCmap;
}

void getSystemPaletteEntry(int index, int* red, int* green, int* blue) {
    if (index < 0 || index > 255) return;
    if (red) *red = systemCmap[3 * index];
    if (green) *green = systemCmap[3 * index + 1];
    if (blue) *blue = systemCmap[3 * index + 2];
}

void setBlackSystemPalette(void) {
    static const unsigned char black[768] = {};
    setSystemPalette(black);
}

void fadeSystemPalette(const unsigned char* from, const unsigned char* to, int steps) {
    if (!from || !to) return;
    unsigned char a[768], b[768], step[768];
    std::memcpy(a, from, 768);
    std::memcpy(b, to, 768);
    for (int s = 0; s < steps; s++) {
        for (int i = 0; i < 768; i++) step[i] = (unsigned char)(a[i] - ((a[i] - b[i]) * s) / steps);
        setSystemPalette(step);
    }
    setSystemPalette(b);
}

// ---------------------------------------------------------------- palette stack

int colorPushColorPalette(void) {
    if (tos >= COLOR_STACK_DEPTH) {
        errorStr = "color: colorpalettestack overflow\n";
        return 0;
    }
    auto* block = static_cast<unsigned char*>(mallocPtr(STACK_BLOCK_SIZE));
    if (!block) return 0;
    std::memcpy(block, mappedColor, 256);
    std::memcpy(block + 256, cmap, 768);
    std::memcpy(block + 1024, colorTable, 32768);
    colorPaletteStack[tos++] = block;
    return 1;
}

int colorPopColorPalette(void) {
    if (tos == 0) {
        errorStr = "color: colorpalettestack underflow";
        return 0;
    }
    unsigned char* block = colorPaletteStack[--tos];
    colorPaletteStack[tos] = nullptr;
    std::memcpy(mappedColor, block, 256);
    std::memcpy(cmap, block + 256, 768);
    std::memcpy(colorTable, block + 1024, 32768);
    freePtr(block);
    rebuildDerivedTables();
    return 1;
}
