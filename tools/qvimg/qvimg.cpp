// qvimg: pictures for a CD. Turns PNG pictures into the 256-colour PCX files
// the installer shows, turns PCX files back into PNG through the installer's
// own PCX reader, and shows what a PCX file holds.
//
//   qvimg topcx PICTURE.png -o OUT.pcx (--table COLOR.PAL | --palette FILE) [--no-dither]
//   qvimg topng PICTURE.pcx -o OUT.png [--table COLOR.PAL | --palette FILE] [--transparent]
//   qvimg info PICTURE.pcx [--no-palette]
//
// "-" names standard input or output. Exit codes: 0 success, 1 a file could
// not be read, understood or written, 2 a bad command line.
//
// Decisions:
//   - With --table, colours are chosen among the colour table's usable
//     entries and then sent where the installer's data-file front end will
//     send them (install/datafile maps every index through the table), so the
//     picture shows on the CD as qvimg made it; the error that diffusion
//     spreads is measured against that colour.
//   - Index 0 is what the toolkit leaves out of transparent copies: PNG
//     pixels with alpha below 128 take it, and when a picture has any, no
//     opaque pixel is given it. qvimg warns when the colour table still sends
//     opaque pixels there (a palette whose entry 0 is also its only black).
//   - topng uses the PCX's own palette; --table or --palette only serve a
//     file that carries none.
#include "install/pcx.h"
#include "install/datafile.h"
#include "install/memdbg.h"
#include "lib/color/color.h"
#include "tools/qvimg/imgkit.h"
#include "tools/qvpal/palfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int EXIT_FAIL = 1;
constexpr int EXIT_USAGE = 2;
// Applies to each input separately, standard input included. readInput checks it before it appends
// a piece, so a file of exactly 268435456 bytes still passes and one byte more is refused.
constexpr size_t MAX_INPUT = size_t(256) * 1024 * 1024;

const char* USAGE =
    "usage: qvimg topcx PICTURE.png -o OUT.pcx (--table COLOR.PAL | --palette FILE)\n"
    "                   [--format FORMAT] [--six-bit] [--no-dither]\n"
    "       qvimg topng PICTURE.pcx -o OUT.png [--table COLOR.PAL | --palette FILE]\n"
    "                   [--transparent]\n"
    "       qvimg info PICTURE.pcx [--no-palette]\n"
    "       qvimg --help | --version\n";

const char* HELP =
    "qvimg makes the pictures of a CD: 256-colour PCX files for the installer.\n"
    "\n"
    "  topcx PICTURE.png -o OUT.pcx   turn a PNG into a PCX with a 256-colour palette\n"
    "    --table COLOR.PAL            use the colours of a colour table (as made by qvpal);\n"
    "                                 indices are those the installer shows under it\n"
    "    --palette FILE               use a palette: a PCX, JASC-PAL, GIMP .gpl or raw\n"
    "                                 768-byte file (as qvpal reads them)\n"
    "    --format FORMAT              the palette's format: pcx, jasc, gpl or raw\n"
    "                                 (default: from its contents)\n"
    "    --six-bit                    a raw palette holds 0..63 per component\n"
    "    --no-dither                  take the nearest colour without error diffusion\n"
    "                                 (default: Floyd-Steinberg error diffusion)\n"
    "  topng PICTURE.pcx -o OUT.png   decode a PCX with the installer's reader into a PNG\n"
    "    --table, --palette           colours for a PCX that carries no palette\n"
    "    --transparent                make index 0 transparent, as the toolkit draws it\n"
    "  info PICTURE.pcx               print the header and the palette, and whether the\n"
    "                                 installer reads the file\n"
    "    --no-palette                 leave out the 256 palette lines\n"
    "\n"
    "Pixels whose alpha is below 128 take index 0, which the installer's toolkit leaves\n"
    "out of transparent copies. \"-\" names standard input or output.\n"
    "\n"
    "Exit codes: 0 success, 1 a file could not be read, understood or written,\n"
    "2 a bad command line.\n";

// Hands back EXIT_USAGE so that a command can report and leave in one statement, return
// usage(...). colourOption drops that value and returns -1, which its callers turn into EXIT_USAGE
// themselves.
int usage(const char* problem) {
    std::fprintf(stderr, "qvimg: %s\n%s", problem, USAGE);
    return EXIT_USAGE;
}

// Meant for input paths only, since "-" becomes "standard input"; writeOutput words its own
// messages for standard output.
std::string shown(const char* path) {
    return std::strcmp(path, "-") == 0 ? "standard input" : path;
}

// Reads the whole input in pieces of up to 64 KiB, so it works on a pipe whose size is not known
// beforehand. An empty file counts as success and leaves out empty, so judging the contents is up
// to the caller. On false the message has already been printed, and out may hold the part read so
// far.
bool readInput(const char* path, std::vector<uint8_t>& out) {
    bool std_in = std::strcmp(path, "-") == 0;
    FILE* f = std_in ? stdin : std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "qvimg: %s: cannot open: %s\n", path, std::strerror(errno));
        return false;
    }
    out.clear();
    uint8_t buf[65536];
    size_t n;
    bool big = false;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        if (out.size() + n > MAX_INPUT) {
            big = true;
            break;
        }
        out.insert(out.end(), buf, buf + n);
    }
    bool failed = std::ferror(f) != 0;
    // Saved at once because fclose may change errno before the message is printed.
    int why = errno;
    if (!std_in) std::fclose(f);
    if (big) {
        std::fprintf(stderr, "qvimg: %s: larger than %zu bytes\n", shown(path).c_str(), MAX_INPUT);
        return false;
    }
    if (failed) {
        std::fprintf(stderr, "qvimg: %s: cannot read: %s\n", shown(path).c_str(),
                     std::strerror(why));
        return false;
    }
    return true;
}

// Returns true only once the data has left the stdio buffer without an error. On false the reason
// has been printed, so callers just pass the failure on as their exit code.
bool writeOutput(const char* path, const std::vector<uint8_t>& data) {
    bool std_out = std::strcmp(path, "-") == 0;
    FILE* f = std_out ? stdout : std::fopen(path, "wb");
    if (!f) {
        std::fprintf(stderr, "qvimg: %s: cannot create: %s\n", path, std::strerror(errno));
        return false;
    }
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    int why = errno;
    // A full disk may show up only when the buffer is flushed, so the result of closing counts as
    // much as that of fwrite. The test of ok comes last: the stream is closed even after a failed
    // fwrite, and the errno of that first failure is kept.
    if ((std_out ? std::fflush(f) : std::fclose(f)) != 0 && ok) ok = false, why = errno;
    if (!ok) {
        std::fprintf(stderr, "qvimg: %s: cannot write: %s\n", std_out ? "standard output" : path,
                     std::strerror(why));
        // Takes away the incomplete file, so that a later step of a build does not pick up half a
        // picture.
        if (!std_out) std::remove(path);
    }
    return ok;
}

// ---- colours -------------------------------------------------------------------

// One file in memory behind lib/color's file hooks.
const std::vector<uint8_t>* memFile = nullptr;
// Read position in memFile, set back to 0 by memOpen. Both are globals because the hooks receive
// no context pointer, so one file can be served at a time.
size_t memPos = 0;
// Ignores the path, as the bytes are already in memory. The handle 1 is a mere token that memRead
// and memClose do not look at; -1 reports that no file is set.
intptr_t memOpen(const char*, int) {
    memPos = 0;
    return memFile ? 1 : -1;
}
int memRead(intptr_t, void* buffer, int size) {
    // Cuts the request down to what is left: with 100 bytes remaining, a request for 256 copies
    // 100 and returns 100, and the next one returns 0 for the end of the data.
    size_t n = std::min(size_t(size), memFile->size() - memPos);
    if (n) std::memcpy(buffer, memFile->data() + memPos, n);
    memPos += n;
    return int(n);
}
int memClose(intptr_t) {
    return 0;
}

// Filled by colourOption. A null table or palette means the option was not given, and a repeated
// option replaces the earlier value. The strings belong to argv and are not copied.
struct ColourArgs {
    const char* table = nullptr;
    const char* palette = nullptr;
    qvpal_format format = QVPAL_AUTO;
    int sixBit = 0;
};

// The colours of a colour table: its usable entries, and where the
// installer's front end sends each index under it.
bool targetFromTable(const char* path, qvimg_target& t) {
    std::vector<uint8_t> data;
    if (!readInput(path, data)) return false;
    // The hooks read from this local buffer, which is why memFile is set just before the load and
    // cleared straight after it, ahead of both returns. Otherwise the global would point to freed
    // memory once data goes out of scope.
    memFile = &data;
    colorInitIO(memOpen, memRead, memClose);
    int ok = loadColorTable(path);
    memFile = nullptr;
    if (!ok) {
        // The text is copied into a string so its trailing line ends can be cut off and it fits
        // inside the brackets of the message.
        std::string why = colorError(); // "color: ...\n"
        while (!why.empty() && why.back() == '\n') why.pop_back();
        std::fprintf(stderr, "qvimg: %s: not a colour table (%s)\n", shown(path).c_str(),
                     why.c_str());
        return false;
    }
    for (int i = 0; i < 256; i++) {
        int c[3];
        getColorPaletteEntry(i, &c[0], &c[1], &c[2]);
        // Widens a 6-bit component to 8 bits by repeating its top bits at the bottom, so both ends
        // of the range are reached: 0 stays 0, 32 becomes 128 | 2 = 130 and 63 becomes 252 | 3 =
        // 255. A plain shift would stop at 252.
        for (int j = 0; j < 3; j++) t.rgb[3 * i + j] = uint8_t((c[j] << 2) | (c[j] >> 4));
        t.usable[i] = colorMappedColor(i) ? 1 : 0;
        t.shown[i] = uint8_t(i);
    }
    // Treats the identity row as a picture of 256 x 1 pixels and converts it in place, so
    // t.shown[i] then holds what index i of a real picture turns into. It has to follow the loop,
    // which fills both the row and the palette passed along with it.
    datafileConvertData(t.shown, t.rgb, 256, 1);
    return true;
}

// Unlike targetFromTable it leaves shown as the identity, because no colour table will move the
// indices. The components in pal.rgb are copied as they come, without widening.
bool targetFromPalette(const ColourArgs& a, qvimg_target& t) {
    std::vector<uint8_t> data;
    if (!readInput(a.palette, data)) return false;
    qvpal_palette pal;
    char err[256];
    if (qvpal_read(data.data(), data.size(), a.format, a.sixBit, &pal, err, sizeof err) != 0) {
        std::fprintf(stderr, "qvimg: %s: %s\n", shown(a.palette).c_str(), err);
        return false;
    }
    std::memcpy(t.rgb, pal.rgb, sizeof t.rgb);
    for (int i = 0; i < 256; i++) {
        t.usable[i] = pal.present[i];
        // Holes are set to black so that the palette written to the PCX has a defined colour
        // there. With usable at 0 they are not candidates when qvimg_quantize looks for the
        // nearest colour.
        if (!pal.present[i]) std::memset(&t.rgb[3 * i], 0, 3);
        t.shown[i] = uint8_t(i);
    }
    return true;
}

// One of the two paths must be set, since targetFromPalette uses a.palette without a test for
// null. The commands see to that, and they also turn down a line that gives both.
bool loadTarget(const ColourArgs& a, qvimg_target& t) {
    return a.table ? targetFromTable(a.table, t) : targetFromPalette(a, t);
}

// Parses the options shared by topcx and topng; i is the option's index.
// 1 taken, 0 not one of them, -1 a usage error already reported.
int colourOption(int argc, char** argv, int& i, ColourArgs& a) {
    const char* o = argv[i];
    // Takes the next argument as the value and moves the caller's i onto it, so the caller's loop
    // goes on behind it. The value is not tested for a leading dash, which lets "-" stand for
    // standard input. In the error case the comma drops the result of usage and returns -1.
    auto value = [&](const char*& slot) {
        if (i + 1 >= argc) return usage((std::string(o) + " needs a file name").c_str()), -1;
        slot = argv[++i];
        return 1;
    };
    if (std::strcmp(o, "--table") == 0) return value(a.table);
    if (std::strcmp(o, "--palette") == 0) return value(a.palette);
    if (std::strcmp(o, "--six-bit") == 0) return a.sixBit = 1, 1;
    if (std::strcmp(o, "--format") == 0) {
        // The two arrays run in parallel: names[k] selects formats[k], so a new format needs an
        // entry at the same place in both and a higher loop limit.
        const char* names[] = {"pcx", "jasc", "gpl", "raw"};
        const qvpal_format formats[] = {QVPAL_PCX, QVPAL_JASC, QVPAL_GPL, QVPAL_RAW};
        if (i + 1 < argc)
            for (int k = 0; k < 4; k++)
                if (std::strcmp(argv[i + 1], names[k]) == 0) return a.format = formats[k], ++i, 1;
        // Reached both when the value is missing and when it matches none of the names.
        usage("--format needs pcx, jasc, gpl or raw");
        return -1;
    }
    return 0;
}

// ---- commands ------------------------------------------------------------------

int cmdToPcx(int argc, char** argv) {
    const char* input = nullptr;
    const char* output = nullptr;
    ColourArgs colours;
    bool dither = true;
    for (int i = 0; i < argc; i++) {
        // The shared options are tried first. When one is taken, i already stands on its last
        // argument, so continue moves on to the next option.
        int taken = colourOption(argc, argv, i, colours);
        if (taken < 0) return EXIT_USAGE;
        if (taken) continue;
        const char* a = argv[i];
        if (std::strcmp(a, "-o") == 0 || std::strcmp(a, "--output") == 0) {
            if (i + 1 >= argc) return usage("-o needs a file name");
            output = argv[++i];
        } else if (std::strcmp(a, "--no-dither") == 0) {
            dither = false;
        } else if (std::strcmp(a, "--dither") == 0) {
            dither = true;
        } else if (a[0] == '-' && a[1]) {
            // A lone "-" has no second character, so it does not end up here but is taken as the
            // picture, read from standard input.
            return usage((std::string("unknown option ") + a).c_str());
        } else if (input) {
            return usage("more than one picture given");
        } else {
            input = a;
        }
    }
    if (!input || !output) return usage("topcx needs a PNG picture and -o OUTPUT");
    // The negations turn the pointers into truth values, so they are equal when both options are
    // missing as well as when both are given; just one of them passes.
    if (!colours.table == !colours.palette)
        return usage("topcx needs one of --table COLOR.PAL or --palette FILE");
    if (colours.table && (colours.format != QVPAL_AUTO || colours.sixBit))
        return usage("--format and --six-bit describe a --palette, not a --table");

    qvimg_target target;
    // The colours are loaded before the picture, so a bad table or palette is reported without
    // decoding a PNG that may be large.
    if (!loadTarget(colours, target)) return EXIT_FAIL;
    std::vector<uint8_t> png, rgba;
    if (!readInput(input, png)) return EXIT_FAIL;
    int w = 0, h = 0;
    std::string err;
    if (qvimg_read_png(png, rgba, &w, &h, &err) != 0) {
        std::fprintf(stderr, "qvimg: %s: %s\n", shown(input).c_str(), err.c_str());
        return EXIT_FAIL;
    }
    qvimg_stats stats;
    std::vector<uint8_t> indices = qvimg_quantize(rgba.data(), w, h, target, dither, &stats);
    // An opaque pixel can still land on index 0 although the search avoids it: if the search picks
    // 7 and target.shown[7] is 0, the pixel becomes 0. This matters only when the picture has
    // transparent pixels too, and it is a warning; the PCX is written all the same.
    if (stats.transparent && stats.opaqueAtZero)
        std::fprintf(stderr,
                     "qvimg: %s: warning: %ld opaque pixels are shown through index 0 under this "
                     "colour table and will be left out of transparent copies\n",
                     shown(input).c_str(), stats.opaqueAtZero);
    // The indices have already gone through target.shown, and target.rgb is the palette they were
    // measured against, so the two must be written together.
    if (!writeOutput(output, qvimg_encode_pcx(indices.data(), w, h, target.rgb))) return EXIT_FAIL;
    // The summary goes to standard output, so it is left out when the PCX itself went there; its
    // text would end up behind the picture data. Exact pixels are counted against the opaque ones:
    // 100 x 50 pixels with 200 transparent give a total of 4800.
    if (std::strcmp(output, "-") != 0)
        std::printf("%s: %d x %d, %ld of %ld pixels exact, %ld transparent%s\n", output, w, h,
                    stats.exact, long(w) * h - stats.transparent, stats.transparent,
                    dither ? ", error diffusion" : "");
    return 0;
}

int cmdToPng(int argc, char** argv) {
    const char* input = nullptr;
    const char* output = nullptr;
    ColourArgs colours;
    bool transparent = false;
    for (int i = 0; i < argc; i++) {
        int taken = colourOption(argc, argv, i, colours);
        if (taken < 0) return EXIT_USAGE;
        if (taken) continue;
        const char* a = argv[i];
        if (std::strcmp(a, "-o") == 0 || std::strcmp(a, "--output") == 0) {
            if (i + 1 >= argc) return usage("-o needs a file name");
            output = argv[++i];
        } else if (std::strcmp(a, "--transparent") == 0) {
            transparent = true;
        } else if (a[0] == '-' && a[1]) {
            return usage((std::string("unknown option ") + a).c_str());
        } else if (input) {
            return usage("more than one picture given");
        } else {
            input = a;
        }
    }
    if (!input || !output) return usage("topng needs a PCX picture and -o OUTPUT");
    // Giving neither is allowed here, unlike in topcx, because the PCX usually brings its own
    // palette.
    if (colours.table && colours.palette) return usage("give --table or --palette, not both");

    std::vector<uint8_t> pcx;
    if (!readInput(input, pcx)) return EXIT_FAIL;
    int w = 0, h = 0;
    // The returned indices, w x h of them, belong to this function until the myfree below. From
    // here on failures are recorded in ok instead of returning, so that every path reaches that
    // call.
    unsigned char* image = loadPCXMemory(pcx.data(), pcx.size(), &w, &h, nullptr);
    if (!image) {
        std::fprintf(stderr, "qvimg: %s: not a PCX the installer reads: %s\n", shown(input).c_str(),
                     pcxError());
        return EXIT_FAIL;
    }
    PcxHeader header;
    pcxParseHeader(&header, pcx.data());
    qvimg_target target;
    bool ok = true;
    // Fills target.rgb directly from the file. Only rgb is used further on: usable and shown stay
    // unset in this case, and even after loadTarget the indices are not sent through shown, so the
    // PNG keeps the indices of the PCX.
    if (!readPcxVgaPaletteMemory(&header, pcx.data(), pcx.size(), target.rgb)) {
        if (colours.table || colours.palette) {
            ok = loadTarget(colours, target);
        } else {
            std::fprintf(stderr,
                         "qvimg: %s: the file carries no 256-colour palette; give one with "
                         "--table or --palette\n",
                         shown(input).c_str());
            ok = false;
        }
    }
    std::vector<uint8_t> png;
    std::string err;
    if (ok && qvimg_write_png(image, w, h, target.rgb, transparent, png, &err) != 0) {
        std::fprintf(stderr, "qvimg: %s: %s\n", output, err.c_str());
        ok = false;
    }
    myfree(image, "qvimg", __LINE__);
    // With ok false the output is not even opened, so a failed conversion leaves an existing file
    // of that name as it was.
    return ok && writeOutput(output, png) ? 0 : EXIT_FAIL;
}

int cmdInfo(int argc, char** argv) {
    const char* input = nullptr;
    bool palette = true;
    for (int i = 0; i < argc; i++) {
        if (std::strcmp(argv[i], "--no-palette") == 0)
            palette = false;
        else if (argv[i][0] == '-' && argv[i][1])
            return usage((std::string("unknown option ") + argv[i]).c_str());
        else if (input)
            return usage("info takes one picture");
        else
            input = argv[i];
    }
    if (!input) return usage("info needs a PCX picture");
    std::vector<uint8_t> pcx;
    if (!readInput(input, pcx)) return EXIT_FAIL;
    // Must come before pcxParseHeader, which is given no length and so cannot notice a short
    // buffer itself.
    if (pcx.size() < size_t(PCX_HEADER_SIZE)) {
        std::fprintf(stderr, "qvimg: %s: %zu bytes, shorter than a PCX header (128)\n",
                     shown(input).c_str(), pcx.size());
        return EXIT_FAIL;
    }
    PcxHeader h;
    pcxParseHeader(&h, pcx.data());
    std::printf("%s: %zu bytes\n", shown(input).c_str(), pcx.size());
    std::printf("manufacturer %d, version %d, encoding %d\n", h.manufacturer, h.version,
                h.encoding);
    std::printf("%d bits per pixel, %d plane%s, %d bytes per line\n", h.bitsPerPixel, h.planes,
                h.planes == 1 ? "" : "s", h.bytesPerLine);
    // The window's corners are inclusive, hence the + 1: 0 to 639 makes 640 pixels. The values are
    // printed as the header has them, so a damaged file can show a width of zero or less.
    std::printf("window %d,%d to %d,%d: %d x %d pixels\n", h.xmin, h.ymin, h.xmax, h.ymax,
                int(h.xmax) - h.xmin + 1, int(h.ymax) - h.ymin + 1);
    std::printf("resolution %d x %d dpi, palette info %d, screen %d x %d\n", h.hdpi, h.vdpi,
                h.paletteInfo, h.hscreenSize, h.vscreenSize);
    int w = 0, ht = 0;
    unsigned char* image = loadPCXMemory(pcx.data(), pcx.size(), &w, &ht, nullptr);
    if (image) {
        // One counter for each possible index; a pixel is an unsigned char, so it cannot reach
        // outside the array. The entries above 0 then give the number of different indices.
        int used[256] = {};
        for (size_t i = 0; i < size_t(w) * size_t(ht); i++) used[image[i]]++;
        int distinct = 0;
        for (int n : used) distinct += n > 0;
        std::printf("installer reads it: yes, %d x %d, %d palette indices used\n", w, ht, distinct);
        myfree(image, "qvimg", __LINE__);
    } else {
        // A refusal by the reader is an answer here, not a failure: the palette is still looked up
        // and the exit code stays 0.
        std::printf("installer reads it: no: %s\n", pcxError());
    }
    unsigned char pal[PCX_PALETTE_SIZE];
    if (!readPcxVgaPaletteMemory(&h, pcx.data(), pcx.size(), pal)) {
        std::printf("256-colour palette: none\n");
        return 0;
    }
    // The palette is the tail of the file, so its offset follows from the file size alone.
    std::printf("256-colour palette: at byte %zu\n", pcx.size() - PCX_PALETTE_SIZE);
    if (palette)
        for (int i = 0; i < 256; i++)
            std::printf("  %3d  #%02X%02X%02X  %3d %3d %3d\n", i, pal[3 * i], pal[3 * i + 1],
                        pal[3 * i + 2], pal[3 * i], pal[3 * i + 1], pal[3 * i + 2]);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Messages of the tracked allocator go to standard error, not into a
    // picture written to standard output.
    memoryRegisterDebug([](const char* text) { std::fputs(text, stderr); });
    if (argc < 2) return usage("no command given");
    const char* cmd = argv[1];
    if (std::strcmp(cmd, "--help") == 0 || std::strcmp(cmd, "-h") == 0) {
        std::fputs(USAGE, stdout);
        std::fputs("\n", stdout);
        std::fputs(HELP, stdout);
        return 0;
    }
    if (std::strcmp(cmd, "--version") == 0) {
        std::printf("qvimg (Quorvale CD kit) %s\n", QV_VERSION);
        return 0;
    }
    // Drops the program and command names, so a command's own arguments start at index 0.
    if (std::strcmp(cmd, "topcx") == 0) return cmdToPcx(argc - 2, argv + 2);
    if (std::strcmp(cmd, "topng") == 0) return cmdToPng(argc - 2, argv + 2);
    if (std::strcmp(cmd, "info") == 0) return cmdInfo(argc - 2, argv + 2);
    return usage((std::string("unknown command ") + cmd).c_str());
}
