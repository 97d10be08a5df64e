// qvpal: builds the colour-table file "color.pal" from a 256-colour palette
// and shows what a "color.pal" holds.
//
//   qvpal build PALETTE -o color.pal [--no-tag] [--format pcx|jasc|gpl|raw] [--six-bit]
//   qvpal info COLOR.PAL
//   qvpal fromart PICTURE.png... -o PALETTE.gpl
//
// "-" names standard input (the palette, the file info reads) or standard
// output (-o -).
//
// Exit status: 0 success, 1 a failure (unreadable or malformed input, an
// output that cannot be written), 2 a usage error.
#include "lib/color/color.h"
#include "tools/qvimg/imgkit.h"
#include "tools/qvpal/fromart.h"
#include "tools/qvpal/palfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the command line: main picks a command by its first argument and passes on the arguments
// after it, and the command's result becomes the exit status. Building reads a palette, has the
// colour library compute its tables from it and writes them out in file order. Describing a table
// goes the other way, feeding the bytes to the library's loader through hooks that read from
// memory. Making a palette from pictures adds them all into one FromArt and writes text that build
// can read back. The commands share the helpers for reading input, writing output and taking the
// -o option.
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
// Largest input read: palette files are small; a PCX image may be large.
constexpr long kMaxInput = 64L * 1024 * 1024;

const char* USAGE =
    "usage: qvpal build PALETTE -o OUTPUT [--no-tag] [--format FORMAT] [--six-bit]\n"
    "       qvpal info COLOR.PAL\n"
    "       qvpal fromart PICTURE.png... -o PALETTE.gpl\n"
    "       qvpal --help | --version\n";

const char* HELP =
    "qvpal builds the colour-table file \"color.pal\" of a CD from a 256-colour palette,\n"
    "and shows what such a file holds.\n"
    "\n"
    "  build PALETTE -o OUTPUT   read PALETTE and write OUTPUT: the palette (6 bits per\n"
    "                            component), the 15-bit colour map, then the tag and the\n"
    "                            intensity, additive and multiplicative mixing tables\n"
    "    --no-tag                write only the palette and the colour map (33536 bytes);\n"
    "                            the other tables are then computed when the file loads\n"
    "    --format FORMAT         pcx, jasc, gpl or raw (default: from the contents)\n"
    "    --six-bit               a raw palette holds 0..63 per component (default 0..255)\n"
    "  info FILE                 describe a \"color.pal\"\n"
    "  fromart PICTURE.png...    make a 256-colour GIMP palette from the pictures of a\n"
    "    -o OUTPUT               CD together: the 16 standard colours, a grey ramp and\n"
    "                            the colours the installer's panels draw with first,\n"
    "                            then the pictures' own colours by median cut\n"
    "\n"
    "Palettes: the 256-colour palette at the end of a version-5 PCX image, a JASC-PAL\n"
    "file, a GIMP palette (.gpl), or a raw 768-byte file (red, green, blue per entry).\n"
    "A palette with fewer than 256 colours leaves the remaining entries as holes:\n"
    "they are stored as unusable and never chosen by the colour map.\n"
    "\"-\" names standard input or output.\n"
    "\n"
    "Exit status: 0 success, 1 failure (bad input, output not written), 2 usage error.\n";

// Only the exact string "-" counts, so a file of that name has to be given as "./-".
bool is_std(const char* path) {
    return std::strcmp(path, "-") == 0;
}

// The name of a file in messages.
const char* shown(const char* path, const char* std_name) {
    return is_std(path) ? std_name : path;
}

bool read_file(const char* path, std::vector<unsigned char>& out) {
    FILE* f = is_std(path) ? stdin : std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "qvpal: cannot open %s: %s\n", path, std::strerror(errno));
        return false;
    }
    out.clear();
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        // Tested before the append, so the vector does not grow past the limit; a file of exactly
        // 67108864 bytes is still accepted. The size is counted while reading because standard
        // input may be a pipe, whose length is not known in advance.
        if (out.size() + n > size_t(kMaxInput)) {
            std::fprintf(stderr, "qvpal: %s is larger than %ld bytes\n",
                         shown(path, "standard input"), kMaxInput);
            if (f != stdin) std::fclose(f);
            return false;
        }
        out.insert(out.end(), buf, buf + n);
    }
    bool failed = std::ferror(f) != 0;
    // Saved at once, since fclose may change errno before the message is printed.
    int err = errno;
    if (f != stdin) std::fclose(f);
    if (failed) {
        std::fprintf(stderr, "qvpal: cannot read %s: %s\n", shown(path, "standard input"),
                     std::strerror(err));
        return false;
    }
    return true;
}

// File hooks over one file in memory, for loadColorTable.
const std::vector<unsigned char>* mem_file = nullptr;
// Read position in mem_file, shared by the hooks below. mem_file must point to a living vector for
// as long as loadColorTable runs.
size_t mem_pos = 0;
// Ignores the name it is given, so the path passed to loadColorTable does not choose the data;
// mem_file does. Each open rewinds, which lets the same hooks serve a second load. The handle 1 is
// a dummy that the other hooks do not look at.
intptr_t mem_open(const char*, int) {
    mem_pos = 0;
    return mem_file ? 1 : -1;
}
int mem_read(intptr_t, void* buffer, int size) {
    // Near the end this gives a short count, and 0 once everything is read, as reading a real file
    // would. mem_pos never passes the size, so the subtraction cannot wrap.
    size_t n = std::min(size_t(size), mem_file->size() - mem_pos);
    if (n) std::memcpy(buffer, mem_file->data() + mem_pos, n);
    mem_pos += n;
    return int(n);
}
int mem_close(intptr_t) {
    return 0;
}

// Writes the bytes to output ("-": standard output); 0, or EXIT_FAILED with
// a message, and no half-written file left.
int write_output(const char* output, const void* data, size_t size) {
    bool to_stdout = is_std(output);
    FILE* f = to_stdout ? stdout : std::fopen(output, "wb");
    if (!f) {
        std::fprintf(stderr, "qvpal: cannot create %s: %s\n", output, std::strerror(errno));
        return EXIT_FAILED;
    }
    bool ok = std::fwrite(data, 1, size, f) == size;
    int write_errno = errno;
    // Output is buffered, so a full disk may show up only when the stream is flushed or closed;
    // success cannot be reported before this. The error of a failed fwrite is kept in preference
    // to a later one. Standard output is flushed but left open.
    if ((to_stdout ? std::fflush(f) : std::fclose(f)) != 0 && ok) ok = false, write_errno = errno;
    if (!ok) {
        std::fprintf(stderr, "qvpal: cannot write %s: %s\n", shown(output, "standard output"),
                     std::strerror(write_errno));
        // Runs after fclose, as some systems refuse to remove a file that is still open.
        if (!to_stdout) std::remove(output);
        return EXIT_FAILED;
    }
    return 0;
}

// Takes "-o FILE" at argv[*i] into *output: 1 when taken, 0 when argv[*i]
// is something else, -1 (a usage error printed) when the name is missing.
int take_output(int argc, char** argv, int* i, const char** output) {
    const char* a = argv[*i];
    if (std::strcmp(a, "-o") != 0 && std::strcmp(a, "--output") != 0) return 0;
    // The word after -o is taken whatever it looks like, so "-o -" works. Moving *i onto the name
    // makes the caller's loop continue after it. If the option is repeated, the last name wins.
    if (*i + 1 >= argc) {
        std::fprintf(stderr, "qvpal: %s needs a file name\n%s", a, USAGE);
        return -1;
    }
    *output = argv[++*i];
    return 1;
}

int cmd_build(int argc, char** argv) {
    const char* input = nullptr;
    const char* output = nullptr;
    bool tag = true;
    int six_bit = 0;
    qvpal_format format = QVPAL_AUTO;
    for (int i = 0; i < argc; i++) {
        const char* a = argv[i];
        // Both 1 and -1 enter this branch, and only -1 ends the command. On 0 the index has not
        // moved, so a still matches argv[i] for the tests that follow.
        if (int taken = take_output(argc, argv, &i, &output)) {
            if (taken < 0) return EXIT_USAGE;
        } else if (std::strcmp(a, "--no-tag") == 0) {
            tag = false;
        } else if (std::strcmp(a, "--six-bit") == 0) {
            six_bit = 1;
        } else if (std::strcmp(a, "--format") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "qvpal: --format needs pcx, jasc, gpl or raw\n");
                return EXIT_USAGE;
            }
            const char* f = argv[++i];
            if (std::strcmp(f, "pcx") == 0)
                format = QVPAL_PCX;
            else if (std::strcmp(f, "jasc") == 0)
                format = QVPAL_JASC;
            else if (std::strcmp(f, "gpl") == 0)
                format = QVPAL_GPL;
            else if (std::strcmp(f, "raw") == 0)
                format = QVPAL_RAW;
            else {
                std::fprintf(stderr, "qvpal: unknown format \"%s\" (pcx, jasc, gpl or raw)\n", f);
                return EXIT_USAGE;
            }
        } else if (a[0] == '-' && a[1] != 0) {
            std::fprintf(stderr, "qvpal: unknown option %s\n%s", a, USAGE);
            return EXIT_USAGE;
        } else if (!input) {
            input = a;
        } else {
            std::fprintf(stderr, "qvpal: more than one palette given\n%s", USAGE);
            return EXIT_USAGE;
        }
    }
    // Checked after the loop because the palette and the options may come in any order.
    if (!input || !output) {
        std::fprintf(stderr, "qvpal: build needs a palette and -o OUTPUT\n%s", USAGE);
        return EXIT_USAGE;
    }
    std::vector<unsigned char> data;
    // All input is read and parsed before the output is opened, so a bad palette leaves an
    // existing output file untouched.
    if (!read_file(input, data)) return EXIT_FAILED;
    qvpal_palette pal;
    char err[256];
    if (qvpal_read(data.data(), data.size(), format, six_bit, &pal, err, sizeof err) != 0) {
        std::fprintf(stderr, "qvpal: %s: %s\n", shown(input, "standard input"), err);
        return EXIT_FAILED;
    }
    unsigned char skip[256];
    // The library wants the opposite of present: 1 marks an entry to leave out. A palette of 16
    // colours gives 16 zeros and then 240 ones.
    for (int i = 0; i < 256; i++) skip[i] = pal.present[i] ? 0 : 1;
    if (colorBuildColorTable(pal.rgb, skip) != 0) {
        std::fprintf(stderr, "qvpal: %s: out of memory\n", shown(output, "standard output"));
        return EXIT_FAILED;
    }
    // Must follow colorBuildColorTable, because the palette and colorTable written here are the
    // library's own, not pal.rgb. Together they take 768 + 32768 = 33536 bytes, the whole file
    // under --no-tag.
    std::vector<unsigned char> out(getColorPalette(), getColorPalette() + 768);
    // Entries the palette does not give are written as holes, which the
    // loader marks unusable and qvlint knows to be meant.
    for (int i = 0; i < 256; i++)
        if (!pal.present[i]) std::memset(&out[size_t(3 * i)], COLOR_PAL_HOLE, 3);
    out.insert(out.end(), colorTable, colorTable + sizeof colorTable);
    if (tag) {
        // The order is part of the file format: the tag, then the intensity, additive and
        // multiplicative tables of 65536 bytes each. A full file therefore has 33536 + 4 + 196608
        // = 230148 bytes.
        out.insert(out.end(), COLOR_PAL_TAG, COLOR_PAL_TAG + 4);
        const unsigned char* t[3] = {&intensityColorTable[0][0], &colorMixAddTable[0][0],
                                     &colorMixMulTable[0][0]};
        for (const unsigned char* p : t) out.insert(out.end(), p, p + 65536);
    }
    bool to_stdout = is_std(output);
    if (int rc = write_output(output, out.data(), out.size())) return rc;
    // The summary would mix with the table on standard output.
    if (to_stdout) return 0;
    // qvpal_read got format by value, so it is still QVPAL_AUTO here if no --format was given, and
    // detection is repeated to name what was found.
    std::printf(
        "%s: %d colours from a %s palette, %zu bytes%s\n", output, pal.count,
        qvpal_format_name(format == QVPAL_AUTO ? qvpal_detect(data.data(), data.size()) : format),
        out.size(), tag ? " with all tables" : ", tables computed at load");
    return 0;
}

int cmd_info(int argc, char** argv) {
    if (argc != 1) {
        std::fprintf(stderr, "qvpal: info needs exactly one file\n%s", USAGE);
        return EXIT_USAGE;
    }
    const char* path = shown(argv[0], "standard input");
    std::vector<unsigned char> data;
    if (!read_file(argv[0], data)) return EXIT_FAILED;
    // The hooks and mem_file have to be in place before loadColorTable, which reads through them.
    // data must outlive the load, and its size is used again below.
    mem_file = &data;
    colorInitIO(mem_open, mem_read, mem_close);
    if (!loadColorTable(path)) {
        std::fprintf(stderr,
                     "qvpal: %s: not a colour-table file (%zu bytes, at least %zu needed)\n", path,
                     data.size(), COLOR_PAL_BASE_SIZE);
        return EXIT_FAILED;
    }
    std::printf("%s: %zu bytes\n", path, data.size());
    int holes = 0;
    // Asks the loaded library, not the file's bytes, so holes are counted by the loader's own
    // rule.
    for (int i = 0; i < 256; i++) holes += !colorMappedColor(i);
    std::printf("palette: %d usable colours, %d holes\n", 256 - holes, holes);
    bool used[256] = {};
    int distinct = 0;
    for (unsigned char c : colorTable)
        if (!used[c]) used[c] = true, distinct++;
    int unusable = 0;
    // Counts holes that the colour map still points to. In a file made by build the map should not
    // choose any, so a remark here points to a table made some other way.
    for (int i = 0; i < 256; i++) unusable += used[i] && !colorMappedColor(i);
    std::printf("colour map: 32768 entries, %d distinct colours%s\n", distinct,
                unusable ? " (some of them holes)" : "");
    // The size test guards the four bytes that memcmp reads. A file that ends inside the tag
    // counts as having none.
    bool has_tag = data.size() >= COLOR_PAL_TAG_OFFSET + 4 &&
                   std::memcmp(&data[COLOR_PAL_TAG_OFFSET], COLOR_PAL_TAG, 4) == 0;
    const char* tables;
    if (!has_tag)
        tables = "no tag: computed at load";
    else if (data.size() < COLOR_PAL_FULL_SIZE)
        tables = "tag present, tables cut short: computed at load";
    else
        tables = "tag present, stored";
    std::printf("intensity and mixing tables: %s\n", tables);
    // Only a file with complete stored tables is compared; in the other cases there is nothing
    // stored to hold against the computed tables.
    if (has_tag && data.size() >= COLOR_PAL_FULL_SIZE) {
        // Compare the stored tables with those computed from the palette.
        std::vector<unsigned char> stored(&intensityColorTable[0][0],
                                          &intensityColorTable[0][0] + 65536);
        // The three tables are copied one after another first, since the second load overwrites
        // the library's arrays. Without the copy the comparison would set the computed tables
        // against themselves.
        stored.insert(stored.end(), &colorMixAddTable[0][0], &colorMixAddTable[0][0] + 65536);
        stored.insert(stored.end(), &colorMixMulTable[0][0], &colorMixMulTable[0][0] + 65536);
        // Keeping just the palette and the colour map cuts off the tag, and without a tag the
        // loader computes the tables instead of reading them.
        std::vector<unsigned char> base(data.begin(), data.begin() + COLOR_PAL_BASE_SIZE);
        mem_file = &base;
        loadColorTable(path);
        // The offsets 0, 65536 and 131072 follow the order in which the tables were appended to
        // stored.
        bool same = std::memcmp(stored.data(), &intensityColorTable[0][0], 65536) == 0 &&
                    std::memcmp(stored.data() + 65536, &colorMixAddTable[0][0], 65536) == 0 &&
                    std::memcmp(stored.data() + 131072, &colorMixMulTable[0][0], 65536) == 0;
        std::printf("stored tables match the palette: %s\n", same ? "yes" : "no");
    }
    if (data.size() > COLOR_PAL_FULL_SIZE)
        std::printf("trailing bytes: %zu (ignored)\n", data.size() - COLOR_PAL_FULL_SIZE);
    std::printf("first 16 colours (6-bit r,g,b):");
    // Reads the library's palette, which may by now come from the second load; that used the same
    // palette bytes, so the values do not differ. A line break comes before entries 0 and 8,
    // giving two rows of eight.
    for (int i = 0; i < 16; i++) {
        int r, g, b;
        getColorPaletteEntry(i, &r, &g, &b);
        std::printf("%s%d,%d,%d", i % 8 ? "  " : "\n  ", r, g, b);
    }
    std::printf("\n");
    return 0;
}

} // namespace

int cmd_fromart(int argc, char** argv) {
    const char* output = nullptr;
    std::vector<const char*> inputs;
    for (int i = 0; i < argc; i++) {
        const char* a = argv[i];
        if (int taken = take_output(argc, argv, &i, &output)) {
            if (taken < 0) return EXIT_USAGE;
        } else if (a[0] == '-' && a[1] != 0) {
            std::fprintf(stderr, "qvpal: unknown option %s\n%s", a, USAGE);
            return EXIT_USAGE;
        } else {
            // Pictures are only collected here, so a usage error later on the command line is
            // reported before any file is read.
            inputs.push_back(a);
        }
    }
    if (inputs.empty() || !output) {
        std::fprintf(stderr, "qvpal: fromart needs pictures and -o OUTPUT\n%s", USAGE);
        return EXIT_USAGE;
    }
    // FromArt holds 131072 bytes of counts and 786432 of sums, nearly 900 KiB, which is too much
    // to put on the stack without care. It starts zeroed, as the adding needs.
    auto art = std::make_unique<FromArt>();
    for (const char* in : inputs) {
        std::vector<unsigned char> png;
        // One unreadable picture ends the whole command, so no palette is written from part of the
        // set.
        if (!read_file(in, png)) return EXIT_FAILED;
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        std::string err;
        if (qvimg_read_png(png, rgba, &w, &h, &err) != 0) {
            std::fprintf(stderr, "qvpal: %s: %s\n", shown(in, "standard input"), err.c_str());
            return EXIT_FAILED;
        }
        // Only the totals are kept; png and rgba are freed before the next picture, so memory does
        // not grow with the number of pictures.
        fromart_add(art.get(), rgba.data(), w, h);
    }
    std::vector<uint8_t> pal = fromart_palette(*art);
    // The "Name:" and "#" lines are ones the GIMP reader in palfile.cpp skips, so build takes this
    // text as it is.
    std::string text = "GIMP Palette\nName: made by qvpal fromart\n#\n";
    for (size_t i = 0; i + 2 < pal.size(); i += 3) {
        char line[40];
        // Reserved colours fill the front of the list, so the entry number i / 3 alone tells the
        // two labels apart. The label follows the third number, where read_triplet has already
        // stopped. The longest line, "255 255 255", a tab, "kept" and a newline, is 17 characters
        // and fits in 40.
        std::snprintf(line, sizeof line, "%3d %3d %3d\t%s\n", pal[i], pal[i + 1], pal[i + 2],
                      i / 3 < size_t(fromart_reserved()) ? "kept" : "art");
        text += line;
    }
    return write_output(output, text.data(), text.size());
}

int main(int argc, char** argv) {
    // argv[1] is read right below, so a call without a command has to be turned away first.
    if (argc < 2) {
        std::fprintf(stderr, "qvpal: no command given\n%s", USAGE);
        return EXIT_USAGE;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
        std::strcmp(argv[1], "help") == 0) {
        std::printf("%s\n%s", USAGE, HELP);
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("qvpal (Quorvale CD kit) %s\n", QV_VERSION);
        return 0;
    }
    // The commands see only what follows their own name, so their argv[0] is the first real
    // argument and argc may be 0.
    if (std::strcmp(argv[1], "build") == 0) return cmd_build(argc - 2, argv + 2);
    if (std::strcmp(argv[1], "info") == 0) return cmd_info(argc - 2, argv + 2);
    if (std::strcmp(argv[1], "fromart") == 0) return cmd_fromart(argc - 2, argv + 2);
    std::fprintf(stderr, "qvpal: unknown command \"%s\"\n%s", argv[1], USAGE);
    return EXIT_USAGE;
}
