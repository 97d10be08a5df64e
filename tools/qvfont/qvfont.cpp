// qvfont: makes the CD's fonts from a scalable font, and shows what a font
// file holds.
//
//   qvfont fon FONT -o font0.fon [-s PIXELS] [--spacing N] [--face N]
//   qvfont aaf FONT -o font0.aaf [-s PIXELS] [--spacing N] [--leading N] [--face N]
//   qvfont show FILE [--glyphs]
//
// The files are read back through the same readers the installer uses, so
// "show" refuses exactly what the installer would refuse, and "fon" and
// "aaf" check what they wrote before they report success.
//
// "-" names standard input (FONT, FILE) or standard output (-o -).
//
// Exit status: 0 success, 1 failure (unreadable input, output not written),
// 2 usage error.
#include "install/fontmgr.h"
#include "lib/pyx/text.h"
#include "tools/qvfont/fontgen.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Goes to stderr after the message of each usage error, and to stdout after kHelp for --help. An
// option added to cmd_show or cmd_make has to be added here by hand.
const char* kUsage =
    "usage: qvfont fon FONT -o OUTPUT [-s PIXELS] [--spacing N] [--face N]\n"
    "       qvfont aaf FONT -o OUTPUT [-s PIXELS] [--spacing N] [--leading N] [--face N]\n"
    "       qvfont show FILE [--glyphs]\n"
    "       qvfont --help | --version\n";

// The limits and defaults in this text are copies: the bounds passed to parse_int in cmd_make, and
// the initial values in fontgen_options (pixel size 12, face 0). Change them together.
const char* kHelp =
    "qvfont makes the fonts of a CD from a scalable font (TrueType, OpenType, Type 1:\n"
    "whatever FreeType reads), and shows what a font file holds.\n"
    "\n"
    "  fon FONT -o OUTPUT    a bitmap font (\"font0.fon\" .. \"font9.fon\"), rendered in\n"
    "                        monochrome: the window system's own fonts\n"
    "  aaf FONT -o OUTPUT    an anti-aliased AAF font (\"font0.aaf\" .. \"font15.aaf\"),\n"
    "                        coverage in the blend levels 0 to 7: the installer's fonts\n"
    "    -s, --size PIXELS   pixel size (1 to 255, default 12)\n"
    "    --spacing N         pixels after every character (default 0: the glyphs'\n"
    "                        advances already hold the font's own spacing)\n"
    "    --leading N         AAF: extra pixels between lines (default: the font's gap)\n"
    "    --face N            face of a font collection (default 0)\n"
    "  show FILE             print a .fon or AAF file's header and glyph table\n"
    "    --glyphs            draw every glyph as text art as well\n"
    "\n"
    "The 256 character codes are those of the Windows code page 1252, the code page\n"
    "of the texts on a CD. Codes the font lacks are blank and 0 pixels wide.\n"
    "\"-\" names standard input or output.\n"
    "\n"
    "Exit status: 0 success, 1 failure, 2 usage error.\n";

// Returns the exit status so that a caller can write "return usage_error(...)" and have main pass
// the 2 on. msg carries no newline; the format adds it.
int usage_error(const std::string& msg) {
    std::fprintf(stderr, "qvfont: %s\n%s", msg.c_str(), kUsage);
    return 2;
}

// For errors that are not about the command line: no usage text, status 1.
int failure(const std::string& msg) {
    std::fprintf(stderr, "qvfont: %s\n", msg.c_str());
    return 1;
}

// Largest file read: a large font collection stays below it.
constexpr long kMaxInput = 64L * 1024 * 1024;

// The name of a file in messages: "-" is standard input or output.
std::string shown(const std::string& path, const char* std_name) {
    // Only the exact string "-" is special, so a file of that name can still be reached as "./-".
    return path == "-" ? std_name : path;
}

// Reads to the end in blocks, so it needs no file size and works on a pipe. On false, err holds a
// complete message and out may hold part of the input.
bool read_file(const std::string& path, std::vector<unsigned char>& out, std::string& err) {
    bool std_in = path == "-";
    std::string name = shown(path, "standard input");
    FILE* f = std_in ? stdin : std::fopen(path.c_str(), "rb");
    if (!f) {
        err = name + ": " + std::strerror(errno);
        return false;
    }
    out.clear();
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        // Checked before the block is appended, so out never grows past the limit. An input of
        // exactly 67108864 bytes is still accepted; one byte more is refused.
        if (out.size() + n > size_t(kMaxInput)) {
            if (!std_in) std::fclose(f);
            err = name + ": larger than " + std::to_string(kMaxInput) + " bytes";
            return false;
        }
        out.insert(out.end(), buf, buf + n);
    }
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
    bool bad = std::ferror(f);
    // Saved before fclose, which may change errno.
    int why = errno;
    if (!std_in) std::fclose(f);
    if (bad) err = name + ": " + std::strerror(why);
    return !bad;
}

// Writes to a temporary file beside the output and renames it over, so a
// failed run leaves the old file. "-" writes to standard output.
bool write_file(const std::string& path, const std::string& bytes, std::string& err) {
    if (path == "-") {
        bool ok = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
        // The flush comes first in the condition so that it runs even after a short write.
        // Buffered bytes may fail only here, so success needs both results.
        if ((std::fflush(stdout) == 0) && ok) return true;
        err = std::string("standard output: ") + std::strerror(errno);
        return false;
    }
    // In the same folder as the output, since rename cannot be relied on to move a file between
    // file systems.
    std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        err = path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands on the left of && so that the file is closed even when the write fell short.
    // It also writes out what is still buffered, so a full disk may show up only here.
    ok = (std::fclose(f) == 0) && ok;
    if (ok && std::rename(tmp.c_str(), path.c_str()) == 0) return true;
    // The message is built before remove, which may set errno anew.
    err = path + ": " + std::strerror(errno);
    std::remove(tmp.c_str());
    return false;
}

// A text_font_source over bytes in memory.
struct MemSource {
    // Not owned: the buffer must outlive each read made through this source.
    const unsigned char* data;
    long size;
    // Moves forward only, so each load of a font needs a fresh MemSource.
    long pos = 0;
    // Copies at most n bytes and returns how many. With size 10 and pos 8, a request for 4 gives
    // 2, and the next gives 0. The early return also keeps memcpy away from the null data pointer
    // an empty vector may have.
    static long read(void* ctx, void* buf, long n) {
        MemSource* m = static_cast<MemSource*>(ctx);
        long k = n < m->size - m->pos ? n : m->size - m->pos;
        if (k <= 0) return 0;
        std::memcpy(buf, m->data + m->pos, size_t(k));
        m->pos += k;
        return k;
    }
};

// Accepts a whole decimal number from lo to hi; *out is left alone otherwise.
bool parse_int(const char* s, int lo, int hi, int* out) {
    char* end;
    // strtol sets errno on overflow but never clears it, so a stale value would reject a good
    // number.
    errno = 0;
    long v = std::strtol(s, &end, 10);
    // end == s means no digits at all, and a nonzero *end means trailing text, as in "12px". The
    // range is checked while v is still a long, before the cast to int could cut it.
    if (errno || end == s || *end || v < lo || v > hi) return false;
    *out = int(v);
    return true;
}

// Printable ASCII only, 0x20 to 0x7E. Other codes give an empty string, which the tables pad to
// keep their columns aligned.
std::string code_text(int c) {
    if (c >= 0x20 && c < 0x7F) return std::string("'") + char(c) + "'";
    return "";
}

void print_fon(const std::string& path, const text_font_info& f, bool glyphs) {
    int widest = 0;
    for (int c = 0; c < f.num; c++) widest = f.info[c].width > widest ? f.info[c].width : widest;
    std::printf("%s: bitmap font, %d glyphs, height %d, spacing %d, widest %d\n", path.c_str(),
                f.num, f.height, f.spacing, widest);
    std::printf("code  char  width  offset\n");
    for (int c = 0; c < f.num; c++) {
        const text_glyph_info& g = f.info[c];
        std::printf("%4d  %-4s  %5d  %6d\n", c, code_text(c).c_str(), g.width, g.offset);
        if (!glyphs || g.width == 0) continue;
        // Rows are packed 8 pixels to a byte, leftmost pixel in the top bit, and each row starts
        // on a new byte. A glyph 9 wide takes 2 bytes a row; its pixel x = 9 is in byte 1 under
        // the mask 0x40.
        int row_bytes = (g.width + 7) / 8;
        for (int y = 0; y < f.height; y++) {
            std::string line = "      |";
            for (int x = 0; x < g.width; x++)
                line += (f.data[g.offset + y * row_bytes + x / 8] & (0x80 >> (x % 8))) ? '#' : '.';
            std::printf("%s|\n", line.c_str());
        }
    }
}

void print_aaf(const std::string& path, const AafFont& f, bool glyphs) {
    std::printf("%s: AAF font, height %d, spacing %d, space width %d, leading %d, widest %d\n",
                path.c_str(), f.height, f.spacing, f.spaceWidth, f.leading, f.maxWidth);
    std::printf("code  char  width  height  offset\n");
    for (int c = 0; c < 256; c++) {
        const AafGlyph& g = f.glyphs[c];
        std::printf("%4d  %-4s  %5d  %6d  %6d\n", c, code_text(c).c_str(), g.width, g.height,
                    g.offset);
        if (!glyphs || g.width == 0 || g.height == 0 || c == ' ') continue;
        for (int y = 0; y < g.height; y++) {
            std::string line = "      |";
            for (int x = 0; x < g.width; x++) {
                // One byte per pixel here, with rows g.width bytes apart and no padding. Level 0
                // prints as a dot and levels 1 to 7 as their digit.
                int v = f.data[g.offset + y * g.width + x];
                line += v == 0 ? '.' : char('0' + v);
            }
            std::printf("%s|\n", line.c_str());
        }
    }
}

int cmd_show(int argc, char** argv) {
    std::string path;
    bool glyphs = false;
    for (int i = 0; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--glyphs")
            glyphs = true;
        else if (a.size() > 1 && a[0] == '-')
            return usage_error("show: unknown option '" + a + "'");
        else if (path.empty())
            path = a;
        else
            return usage_error("show takes one FILE");
    }
    // Also catches an empty string given as the FILE, since path then stays empty.
    if (path.empty()) return usage_error("show needs a FILE");
    std::vector<unsigned char> bytes;
    std::string err;
    if (!read_file(path, bytes, err)) return failure(err);
    // Only now, since read_file has to see the "-" itself.
    path = shown(path, "standard input");
    MemSource m{bytes.data(), long(bytes.size())};
    text_font_source src{&m, MemSource::read, long(bytes.size())};
    // The content decides the format, not the file's name. Anything without these four bytes,
    // including a file shorter than that, goes to the bitmap font reader.
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "AAFF", 4) == 0) {
        AafFont f;
        if (FMReadFont(&src, &f) != 0)
            return failure(path + ": not a valid AAF font (damaged or truncated)");
        print_aaf(path, f, glyphs);
        FMFreeFont(&f);
    } else {
        text_font_info f;
        if (PYX_text_read_font(&src, &f) != 0)
            return failure(path + ": not a valid bitmap font (damaged or truncated)");
        print_fon(path, f, glyphs);
        PYX_text_free_font(&f);
    }
    // Output to a file or pipe is buffered, so a failed write may appear only at this flush.
    return std::fflush(stdout) == 0 ? 0 : failure("cannot write to standard output");
}

int cmd_make(bool aaf, int argc, char** argv) {
    std::string input, output;
    fontgen_options opt;
    opt.mono = !aaf;
    // -1 means "not given": parse_int accepts 0 to 255 only, so --leading 0 stays distinct and
    // really sets no gap.
    int spacing = 0, leading = -1;
    for (int i = 0; i < argc; i++) {
        std::string a = argv[i];
        // Takes the next argument and steps i past it, so the loop does not see it again: in "-s
        // 16 FONT", 16 is consumed at i = 1 and FONT comes next. The argument is taken whatever it
        // looks like, which lets "-o -" work.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "-o" || a == "--output") {
            if (!(v = value())) return usage_error(a + " needs a file name");
            output = v;
        } else if (a == "-s" || a == "--size") {
            if (!(v = value()) || !parse_int(v, 1, 255, &opt.pixel_size))
                return usage_error(a + " needs a pixel size from 1 to 255");
        } else if (a == "--spacing") {
            if (!(v = value()) || !parse_int(v, 0, 255, &spacing))
                return usage_error("--spacing needs a number from 0 to 255");
        } else if (a == "--leading" && aaf) {
            if (!(v = value()) || !parse_int(v, 0, 255, &leading))
                return usage_error("--leading needs a number from 0 to 255");
        } else if (a == "--face") {
            if (!(v = value()) || !parse_int(v, 0, 65535, &opt.face_index))
                return usage_error("--face needs a face number");
        } else if (a.size() > 1 && a[0] == '-') {
            // --leading given to the fon command ends up here too, because its branch requires
            // aaf. A lone "-" does not: it has size 1 and is taken as the FONT.
            return usage_error("unknown option '" + a + "'");
        } else if (input.empty()) {
            input = a;
        } else {
            return usage_error("one FONT only");
        }
    }
    if (input.empty()) return usage_error("no FONT given");
    if (output.empty()) return usage_error("no OUTPUT given (-o)");

    std::vector<unsigned char> file;
    std::string err;
    if (!read_file(input, file, err)) return failure(err);
    input = shown(input, "standard input");
    fontgen_font font;
    if (!fontgen_render(input.c_str(), file.data(), file.size(), opt, &font, &err))
        return failure(err);
    std::string bytes =
        aaf ? fontgen_encode_aaf(font, spacing, leading < 0 ? font.leading : leading)
            : fontgen_encode_fon(font, spacing);
    // Read back through the installer's own reader before anything is written.
    MemSource m{reinterpret_cast<const unsigned char*>(bytes.data()), long(bytes.size())};
    // src points at m, so m must stay alive until the reader has finished.
    text_font_source src{&m, MemSource::read, long(bytes.size())};
    bool valid;
    if (aaf) {
        AafFont f;
        valid = FMReadFont(&src, &f) == 0;
        FMFreeFont(&f);
    } else {
        text_font_info f;
        valid = PYX_text_read_font(&src, &f) == 0;
        PYX_text_free_font(&f);
    }
    // An empty result from fontgen_encode_aaf, its sign of failure, has no check of its own; it
    // reaches the reader as a source of 0 bytes.
    if (!valid) return failure(input + ": the font made from it would not load (too large?)");
    if (!write_file(output, bytes, err)) return failure(err);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage_error("no command");
    std::string cmd = argv[1];
    // Recognised only in the command's place: "qvfont fon --help" is an unknown option.
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        std::fputs(kHelp, stdout);
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (cmd == "--version") {
        std::printf("qvfont (Quorvale CD kit) %s\n", QV_VERSION);
        return 0;
    }
    // Skips the program name and the command, so index 0 in cmd_make and cmd_show is the first
    // argument after the command.
    if (cmd == "fon" || cmd == "aaf") return cmd_make(cmd == "aaf", argc - 2, argv + 2);
    if (cmd == "show") return cmd_show(argc - 2, argv + 2);
    return usage_error("unknown command '" + cmd + "'");
}
