// palfile: palette readers for qvpal (see palfile.h).
#include "tools/qvpal/palfile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Recognises a palette file held in memory and decodes it into a qvpal_palette. qvpal_read clears
// the result, settles the format, through qvpal_detect if the caller left it open, and hands the
// bytes to the PCX reader, the shared reader of the two text formats, or its own loop for raw
// data. A failure returns -1 with the reason put in the caller's buffer by set_err. The entry
// count is stored only once a reader has accepted the whole input, so it stays 0 after an error.
constexpr size_t PCX_HEADER_SIZE = 128;
constexpr size_t PCX_PALETTE_SIZE = 769; // marker + 768

void set_err(char* err, size_t errsize, const char* fmt, ...) {
    // Callers may pass no buffer at all; a message too long for the buffer is cut and still ends
    // in a zero byte.
    if (!err || errsize == 0) return;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(err, errsize, fmt, ap);
    va_end(ap);
}

bool starts_with(const unsigned char* data, size_t size, const char* text) {
    size_t n = std::strlen(text);
    // The size test has to come first, as it keeps memcmp inside the data.
    return size >= n && std::memcmp(data, text, n) == 0;
}

// A cursor over text lines, bounded by the data.
struct Lines {
    const unsigned char* p;
    const unsigned char* end;
    int number = 0;
    // Next line without its end (CR LF or LF), at most cap - 1 bytes kept.
    bool next(char* line, size_t cap) {
        if (p >= end) return false;
        size_t n = 0;
        // A line longer than cap is still consumed to its end, so its tail is not taken for a new
        // line and number stays right. CR is dropped wherever it stands, and a last line without
        // LF still counts.
        while (p < end && *p != '\n') {
            if (*p != '\r' && n + 1 < cap) line[n++] = char(*p);
            p++;
        }
        if (p < end) p++;
        line[n] = 0;
        number++;
        return true;
    }
};

bool blank(const char* s) {
    for (; *s; s++)
        if (*s != ' ' && *s != '\t') return false;
    return true;
}

// Reads up to three decimal numbers 0..255 from s; the count read.
int read_triplet(const char* s, int v[3]) {
    int n = 0;
    while (n < 3) {
        while (*s == ' ' || *s == '\t') s++;
        if (*s < '0' || *s > '9') break;
        int x = 0;
        while (*s >= '0' && *s <= '9') {
            x = x * 10 + (*s - '0');
            // Clamping stops a long run of digits from overflowing int; the result is still far
            // above 255, so the caller's range check rejects it.
            if (x > 100000) x = 100000;
            s++;
        }
        // The first two numbers must end at a space, a tab or the end of the line: "12x 3 4" gives
        // 0. The third may be followed by anything, which lets a colour name trail it. Values
        // above 255 are returned as they are, for the caller to judge.
        if (*s && *s != ' ' && *s != '\t' && n < 2) return n;
        v[n++] = x;
    }
    return n;
}

int read_pcx(const unsigned char* data, size_t size, qvpal_palette* out, char* err,
             size_t errsize) {
    // The minimum of 128 + 769 = 897 bytes keeps the palette from overlapping the header. Testing
    // size first also means data is not touched when it is null and size is 0.
    if (size < PCX_HEADER_SIZE + PCX_PALETTE_SIZE || data[0] != 0x0A) {
        set_err(err, errsize, "not a PCX image with a 256-colour palette");
        return -1;
    }
    if (data[1] != 5) {
        set_err(err, errsize, "PCX version %d has no 256-colour palette (version 5 needed)",
                data[1]);
        return -1;
    }
    // The palette is found by counting back from the end, so the image data before it need not be
    // decoded.
    const unsigned char* pal = data + size - PCX_PALETTE_SIZE;
    if (pal[0] != 0x0C) {
        set_err(err, errsize, "PCX image has no palette marker (0x0C) 769 bytes before its end");
        return -1;
    }
    std::memcpy(out->rgb, pal + 1, 768);
    std::memset(out->present, 1, 256);
    out->count = 256;
    return 0;
}

int read_text(const unsigned char* data, size_t size, bool jasc, qvpal_palette* out, char* err,
              size_t errsize) {
    Lines lines{data, data + size};
    char line[512];
    int declared = -1;
    if (jasc) {
        if (!lines.next(line, sizeof line) || std::strcmp(line, "JASC-PAL") != 0) {
            set_err(err, errsize, "line 1: expected \"JASC-PAL\"");
            return -1;
        }
        if (!lines.next(line, sizeof line) || std::strcmp(line, "0100") != 0) {
            set_err(err, errsize, "line 2: expected the version \"0100\"");
            return -1;
        }
        int v[3];
        // Asks for exactly one number, so "256" passes and "16 16" does not.
        if (!lines.next(line, sizeof line) || read_triplet(line, v) != 1 || v[0] < 1 ||
            v[0] > 256) {
            set_err(err, errsize, "line 3: expected a colour count from 1 to 256");
            return -1;
        }
        declared = v[0];
    } else {
        if (!lines.next(line, sizeof line) || std::strcmp(line, "GIMP Palette") != 0) {
            set_err(err, errsize, "line 1: expected \"GIMP Palette\"");
            return -1;
        }
    }
    int count = 0;
    while (lines.next(line, sizeof line)) {
        if (blank(line)) continue;
        // These header lines are skipped wherever they appear, not just at the top; in a JASC file
        // they would fail as bad triplets.
        if (!jasc && (line[0] == '#' || std::strncmp(line, "Name:", 5) == 0 ||
                      std::strncmp(line, "Columns:", 8) == 0))
            continue;
        int v[3];
        if (read_triplet(line, v) != 3) {
            set_err(err, errsize, "line %d: expected red, green and blue", lines.number);
            return -1;
        }
        if (v[0] > 255 || v[1] > 255 || v[2] > 255) {
            set_err(err, errsize, "line %d: a component is above 255", lines.number);
            return -1;
        }
        // Checked before storing, because entry 256 would write past rgb and present.
        if (count == 256) {
            set_err(err, errsize, "line %d: more than 256 colours", lines.number);
            return -1;
        }
        for (int k = 0; k < 3; k++) out->rgb[3 * count + k] = (unsigned char)v[k];
        out->present[count] = 1;
        count++;
    }
    // Blank lines were not counted, so only real colours are held against the header's number.
    if (jasc && count != declared) {
        set_err(err, errsize, "the header declares %d colours but %d follow", declared, count);
        return -1;
    }
    if (count == 0) {
        set_err(err, errsize, "the palette holds no colours");
        return -1;
    }
    out->count = count;
    return 0;
}

} // namespace

qvpal_format qvpal_detect(const unsigned char* data, size_t size) {
    if (!data) return QVPAL_AUTO;
    if (starts_with(data, size, "JASC-PAL")) return QVPAL_JASC;
    if (starts_with(data, size, "GIMP Palette")) return QVPAL_GPL;
    // Needing 897 bytes here leaves a 768-byte file that happens to start with 0x0A to the raw
    // test below. The version byte is not looked at, so an older PCX reaches read_pcx and gets its
    // more exact message.
    if (size >= PCX_HEADER_SIZE + PCX_PALETTE_SIZE && data[0] == 0x0A) return QVPAL_PCX;
    if (size == 768) return QVPAL_RAW;
    return QVPAL_AUTO;
}

const char* qvpal_format_name(qvpal_format f) {
    switch (f) {
        case QVPAL_PCX:
            return "PCX";
        case QVPAL_JASC:
            return "JASC-PAL";
        case QVPAL_GPL:
            return "GIMP palette";
        case QVPAL_RAW:
            return "raw";
        default:
            return "unknown";
    }
}

int qvpal_read(const unsigned char* data, size_t size, qvpal_format format, int six_bit,
               qvpal_palette* out, char* err, size_t errsize) {
    if (!out) return -1;
    std::memset(out, 0, sizeof *out);
    // With size 0 each reader fails on its length check before it reads through the null pointer.
    if (!data) size = 0;
    if (format == QVPAL_AUTO) format = qvpal_detect(data, size);
    switch (format) {
        case QVPAL_PCX:
            return read_pcx(data, size, out, err, errsize);
        case QVPAL_JASC:
            return read_text(data, size, true, out, err, errsize);
        case QVPAL_GPL:
            return read_text(data, size, false, out, err, errsize);
        case QVPAL_RAW:
            if (size != 768) {
                set_err(err, errsize, "a raw palette is 768 bytes, this file has %zu", size);
                return -1;
            }
            for (int i = 0; i < 768; i++) {
                if (six_bit && data[i] > 63) {
                    set_err(err, errsize, "byte %d is %d, above the six-bit limit 63", i, data[i]);
                    return -1;
                }
                // Six-bit values are scaled by 4, so 63 becomes 252, not 255. The flag has no
                // effect on the other formats.
                out->rgb[i] = (unsigned char)(six_bit ? data[i] << 2 : data[i]);
            }
            std::memset(out->present, 1, 256);
            out->count = 256;
            return 0;
        default:
            set_err(err, errsize,
                    "unknown palette format (expected a PCX image, JASC-PAL, GIMP palette "
                    "or a 768-byte raw palette)");
            return -1;
    }
}
