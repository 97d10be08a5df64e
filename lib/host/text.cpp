// text: code page conversion, texts for the terminal and the transcript, the
// user's error lines and the debugger output. See text.h.
//
// Decisions:
// - A text is converted as a whole: valid UTF-8 stays as it is, anything
//   else is Windows-1252. A CD text is written in one code page, and a text
//   that is not valid UTF-8 cannot be UTF-8; reading each byte that breaks
//   a sequence as 1252 would only turn a 1252 text with one accented pair
//   ("Ã©") into a different text.
// - The bytes 1252 leaves undefined become U+FFFD, not the C1 controls that
//   some converters give them: a box or a terminal shows nothing useful for
//   a control character.
// - The debugger output reads "DEBUGACTIVE" once, at its first line.
#include "lib/host/text.h"
#include "lib/host/video_backend.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Windows-1252 0x80..0x9F; 0 where the code page has no character.
constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

constexpr char32_t kReplacement = 0xFFFD;

void put_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The length of the valid UTF-8 sequence at p (n bytes left) and its code
// point, or 0 when the bytes there are not one.
size_t decode(const unsigned char* p, size_t n, char32_t* out) {
    unsigned char b = p[0];
    if (b < 0x80) {
        *out = b;
        return 1;
    }
    size_t len;
    char32_t c, min;
    if (b >= 0xC2 && b <= 0xDF)
        len = 2, c = b & 0x1F, min = 0x80;
    else if (b >= 0xE0 && b <= 0xEF)
        len = 3, c = b & 0x0F, min = 0x800;
    else if (b >= 0xF0 && b <= 0xF4)
        len = 4, c = b & 0x07, min = 0x10000;
    else
        return 0;
    if (n < len) return 0;
    for (size_t i = 1; i < len; i++) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    *out = c;
    return len;
}

// ---- debugger output --------------------------------------------------------

enum { DEBUG_UNREAD, DEBUG_OFF, DEBUG_STDOUT, DEBUG_LOG };
int g_debug = DEBUG_UNREAD;
FILE* g_debug_log = nullptr;

void read_debug_switch() {
    if (g_debug != DEBUG_UNREAD) return;
    g_debug = DEBUG_OFF;
    switch (host_debug_switch()) {
        case HOST_DEBUG_LOG:
            g_debug = DEBUG_LOG;
            g_debug_log = std::fopen("debug.log", "w"); // lines are dropped when it cannot open
            break;
        case HOST_DEBUG_MONO:
        case HOST_DEBUG_SCREEN:
        case HOST_DEBUG_WINDOW:
            g_debug = DEBUG_STDOUT;
            break;
        default:
            break;
    }
}

} // namespace

int host_debug_switch(void) {
    const char* v = std::getenv("DEBUGACTIVE");
    if (!v) return HOST_DEBUG_NONE;
    char word[16];
    size_t n = std::strlen(v);
    if (n >= sizeof word) return HOST_DEBUG_NONE;
    for (size_t i = 0; i <= n; i++)
        word[i] = char(v[i] >= 'A' && v[i] <= 'Z' ? v[i] - 'A' + 'a' : v[i]);
    static const struct {
        const char* word;
        int channel;
    } kChannels[] = {{"mono", HOST_DEBUG_MONO},
                     {"log", HOST_DEBUG_LOG},
                     {"screen", HOST_DEBUG_SCREEN},
                     {"pyx", HOST_DEBUG_WINDOW}};
    for (const auto& c : kChannels)
        if (std::strcmp(word, c.word) == 0) return c.channel;
    return HOST_DEBUG_NONE;
}

bool host_text_is_utf8(const char* text, size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < size;) {
        char32_t c;
        size_t len = decode(p + i, size - i, &c);
        if (!len) return false;
        i += len;
    }
    return true;
}

std::string host_text_utf8(const char* text) {
    if (!text) return "";
    size_t n = std::strlen(text);
    if (host_text_is_utf8(text, n)) return std::string(text, n);
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; i++) {
        unsigned char b = (unsigned char)text[i];
        char32_t c = b;
        if (b >= 0x80 && b <= 0x9F) c = kHigh[b - 0x80] ? kHigh[b - 0x80] : kReplacement;
        put_utf8(out, c);
    }
    return out;
}

namespace {

// Each code point of a text as host_text_utf8 reads it.
template <class F> void each_char(const char* text, F&& put) {
    const std::string utf8 = host_text_utf8(text);
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    for (size_t i = 0; i < utf8.size();) {
        char32_t c = kReplacement;
        size_t len = decode(p + i, utf8.size() - i, &c);
        i += len ? len : 1; // always valid here; the guard keeps the loop finite
        put(c);
    }
}

} // namespace

std::u16string host_text_utf16(const char* text) {
    std::u16string out;
    each_char(text, [&](char32_t c) {
        if (c < 0x10000) {
            out += char16_t(c);
        } else {
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    });
    return out;
}

std::string host_text_cp1252(const char* text) {
    std::string out;
    each_char(text, [&](char32_t c) {
        char byte = '?';
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) byte = char(c);
        for (int i = 0; i < 32; i++)
            if (kHigh[i] && kHigh[i] == c) byte = char(0x80 + i);
        out += byte;
    });
    return out;
}

std::string host_text_terminal(const char* text) {
    std::string out;
    each_char(text, [&](char32_t c) {
        bool control = (c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7F && c <= 0x9F);
        put_utf8(out, control ? kReplacement : c);
    });
    return out;
}

std::string host_text_quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\', out += c;
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out + "\"";
}

std::string host_text_wrap(const std::string& text, size_t columns) {
    if (columns == 0) return text;
    std::string out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        size_t end = nl == std::string::npos ? text.size() : nl;
        // One line: break it into pieces of at most `columns` characters.
        size_t at = start;
        while (true) {
            size_t chars = 0, i = at, space = std::string::npos;
            while (i < end && chars < columns) {
                if (text[i] == ' ') space = i;
                i++;
                while (i < end && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) i++;
                chars++;
            }
            if (i >= end) {
                out.append(text, at, end - at);
                break;
            }
            // Too long: the last space within the limit, or the space right
            // after it, or a hard break.
            size_t cut = text[i] == ' ' ? i : space;
            if (cut != std::string::npos && cut > at) {
                out.append(text, at, cut - at);
                at = cut + 1;
            } else {
                out.append(text, at, i - at);
                at = i;
            }
            out += '\n';
        }
        if (nl == std::string::npos) break;
        out += '\n';
        start = nl + 1;
    }
    return out;
}

void host_error_line(const char* text) {
    std::string line = host_text_terminal(text);
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    video_transcript(("error " + host_text_quoted(line)).c_str());
}

int host_debug_enabled(void) {
    read_debug_switch();
    return g_debug == DEBUG_STDOUT || g_debug == DEBUG_LOG;
}

void host_debug_output(const char* text) {
    if (!host_debug_enabled() || !text) return;
    std::string s = host_text_terminal(text);
    FILE* f = g_debug == DEBUG_LOG ? g_debug_log : stdout;
    if (!f) return;
    std::fputs(s.c_str(), f);
    std::fflush(f);
}

void host_debug_vprintf(const char* format, va_list args) {
    if (!host_debug_enabled() || !format) return;
    char buf[1024];
    std::vsnprintf(buf, sizeof buf, format, args);
    host_debug_output(buf);
}

void host_debug_printf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    host_debug_vprintf(format, ap);
    va_end(ap);
}
