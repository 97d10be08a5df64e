// instutil: the installer's helpers over the install script (see instutil.h).
//
// Decisions of this module:
// - convertNewLines works in a 256-byte buffer, as the installer always has;
//   a text longer than 255 characters is cut to its first 255 characters. No
//   value read from a script line (at most 255 characters) is that long.
// - A file list's s= number is read like atoi (leading white space, a sign,
//   digits up to the first other character) into 32 bits without sign: a
//   negative number counts as 0 and a number above 4294967295 as 4294967295.
//   A list line longer than 259 characters is read in pieces; only the first
//   piece of a line can be an s= line.
// - FullName is outside input used as a format: it is checked with
//   formatFits(fmt, "f") before use. A missing or refused FullName gives
//   "<name> (<size> MB)" (one decimal), so the type list never shows an empty
//   line for a type that has a file list.
// - When the script names 16 or more types, numInstTypes is left at 0, so no
//   caller walks past the 16 records of instTypes.
// - sprintfBox shows its box on the screen while the window system runs;
//   before that, and when no box can be made, the text goes to the message
//   function, so no message is ever lost.
#include "install/instutil.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "install/toolkit/widget.h"
#include "install/toolkit/window.h"
#include "lib/color/color.h"
#include "lib/db/db.h"
#include "lib/host/host.h"
#include "lib/pyx/debug.h"
#include "lib/pyx/intrface.h"
#include "lib/pyx/mouse.h"
#include "lib/pyx/pyx.h"
#include "lib/pyx/text.h"
#include "tools/qvuninst/places.h"

namespace {

void defaultMessage(const char* text) {
    std::fprintf(stderr, "%s\n", text);
}

// The installer's debug lines go to the window system's debug channel, which
// drops them unless "DEBUGACTIVE" or the program chose an output.
void defaultDebug(const char* text) {
    debug_printf("%s", text);
}

instMessageFunc messageFunc = defaultMessage;
instDebugFunc debugFunc = defaultDebug;

// The message box on the installer's screen, with the cursor shown for it.
// False when no box could be made (the text then takes the message seam).
bool showOnScreen(const char* text) {
    const bool hidden = mouse_hidden();
    if (hidden) mouse_show();
    const int shown = win_msg(text, 150, 200, colorTable[0x7FFF] | TEXT_NO_FILL | TEXT_SHADOW);
    if (hidden) mouse_hide();
    return shown == 0;
}

constexpr const char* kOsMacro = "%os%";
constexpr const char* kOsValue = "WIN";

bool isWhite(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The number of an s= line: atoi's grammar, 32 bits without sign, clamped.
uint32_t parseSize(const char* s) {
    while (isWhite(*s)) s++;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    uint64_t value = 0;
    for (; *s >= '0' && *s <= '9'; s++) {
        value = value * 10 + static_cast<uint64_t>(*s - '0');
        if (value > UINT32_MAX) value = UINT32_MAX + 1ull; // stays clamped
    }
    if (negative) return 0;
    return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

// Reads the s= lines of an open file list; the last one counts.
uint32_t readListSize(db_file* f) {
    uint32_t size = 0;
    std::array<char, INST_PATH_LEN> line{};
    bool lineStart = true;
    while (db_fgets(line.data(), static_cast<int>(line.size()), f)) {
        size_t len = std::strlen(line.data());
        bool complete = len > 0 && line[len - 1] == '\n';
        if (complete) line[--len] = '\0';
        if (lineStart && line[0] == 's' && line[1] == '=') size = parseSize(line.data() + 2);
        lineStart = complete;
    }
    return size;
}

void setFullName(InstallType& t) {
    // The file-system allowance and a single-precision millionth.
    double mb = static_cast<double>(t.size) * INST_SIZE_ALLOWANCE * static_cast<double>(0.000001f);
    char* format = nullptr;
    if (cfgGetString(&settings, t.name, "FullName", &format) && format && formatFits(format, "f")) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(t.fullName, sizeof t.fullName, format, mb);
#pragma GCC diagnostic pop
        return;
    }
    if (format) instDebugPrintf("FullName of '%s' is not a usable format\n", t.name);
    // The key is cut so that the size always shows.
    std::snprintf(t.fullName, sizeof t.fullName, "%.60s (%.1f MB)", t.name, mb);
}

// Parses a decimal width or precision; false when it is above 255.
bool skipNumber(const char*& p) {
    int value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p++ - '0');
        if (value > 255) return false;
    }
    return true;
}

} // namespace

const char* getString(const char* key) {
    if (!key || !settingsInitialized) return INST_STRING_ERROR;
    char* value = nullptr;
    if (!cfgGetString(&settings, "Strings", key, &value) || !value || !*value)
        return INST_STRING_ERROR;
    return convertNewLines(value, static_cast<int>(std::strlen(value)));
}

const char* getStringOr(const char* key, const char* fallback) {
    char* text = nullptr;
    if (settingsInitialized && cfgGetString(&settings, "Strings", key, &text) && text && *text)
        return getString(key);
    return fallback;
}

char* convertNewLines(char* text, int length) {
    if (!text) return nullptr;
    std::array<char, 256> work{};
    size_t n = length > 0 ? strnlen(text, static_cast<size_t>(length)) : 0;
    bool cut = n > work.size() - 1;
    if (cut) n = work.size() - 1;
    std::memcpy(work.data(), text, n);
    work[n] = '\0';
    size_t out = 0;
    for (size_t in = 0; in < n; in++) {
        if (work[in] == '\\' && work[in + 1] == 'n') {
            work[out++] = '\n';
            in++;
        } else {
            work[out++] = work[in];
        }
    }
    std::memcpy(text, work.data(), out);
    std::memset(text + out, 0, n - out);
    if (cut) text[n] = '\0';
    return text;
}

int initInstTypes(void) {
    instDebugPrintf("Determining file sizes and names...\n");
    std::memset(instTypes, 0, sizeof instTypes);
    numInstTypes = 0;

    int count = 0;
    char** list = settingsInitialized
                      ? cfgGetCommaList(&settings, "Install", "InstallTypes", &count)
                      : nullptr;
    if (!list || count <= 0 || count >= INST_MAX_TYPES) {
        if (list) cfgFreeCommaList(list, count);
        sprintfBox("No installation information found in script file!");
        return 0;
    }
    numInstTypes = count;

    for (int i = 0; i < count; i++) {
        InstallType& t = instTypes[i];
        std::snprintf(t.name, sizeof t.name, "%s", list[i]);

        char* listName = nullptr;
        if (!cfgGetString(&settings, t.name, "List", &listName) || !listName) continue;

        std::array<char, INST_PATH_LEN> path{};
        expandMacro(path.data(), path.size(), listName);
        db_file* f = db_fopen(path.data(), "rt");
        if (!f) {
            if (db_name_exists(path.data()))
                sprintfBox("%s in the database file is damaged.\n"
                           "It is the file list of install type %s.",
                           path.data(), t.name);
            else
                sprintfBox("Could not find %s in database file.\n"
                           "It is the file list of install type %s.",
                           path.data(), t.name);
            continue;
        }
        t.size = readListSize(f);
        db_fclose(f);
        instDebugPrintf("Total size of '%s' is %u\n", t.name, t.size);
        setFullName(t);
    }

    cfgFreeCommaList(list, count);
    return 1;
}

int checkRegistryNames(void) {
    for (const char* key : {"Company", "Title", "Executable", "Version"}) {
        char* value = nullptr;
        if (!settingsInitialized || !cfgGetString(&settings, "Registry Settings", key, &value) ||
            !value || !*value)
            continue;
        std::string why = placeRegistryName(value);
        if (why.empty()) continue;
        sprintfBox("The install script's [Registry Settings] %s \"%s\" cannot name a registry "
                   "key: %s.\nNothing was installed.",
                   key, value, why.c_str());
        return 0;
    }
    return 1;
}

int expandMacro(char* dest, size_t destSize, const char* src) {
    if (!src) src = "";
    const char* hit = std::strstr(src, kOsMacro);
    if (!dest || destSize == 0) return hit != nullptr;
    if (!hit) {
        std::snprintf(dest, destSize, "%s", src);
        return 0;
    }
    std::snprintf(dest, destSize, "%.*s%s%s", static_cast<int>(hit - src), src, kOsValue,
                  hit + std::strlen(kOsMacro));
    return 1;
}

int sprintfBox(const char* format, ...) {
    std::array<char, 1024> text{};
    va_list ap;
    va_start(ap, format);
    int n = format ? std::vsnprintf(text.data(), text.size(), format, ap) : -1;
    va_end(ap);
    if (n < 0) text[0] = '\0';
    if (!win_active() || !showOnScreen(text.data())) messageFunc(text.data());
    return static_cast<int>(std::strlen(text.data()));
}

int showStringBox(const char* key, const char* arg) {
    const char* text = getString(key);
    if (arg ? formatFits(text, "s") : formatFits(text, "")) return sprintfBox(text, arg);
    // A text that would read arguments it is not given is shown as it stands.
    return sprintfBox("%s", text);
}

int joinPath(char* out, size_t outSize, const char* dir, const char* name) {
    if (!out || outSize == 0) return 0;
    size_t n = std::strlen(dir);
    const char* sep = (n > 0 && !host_is_sep(dir[n - 1])) ? "\\" : "";
    int len = std::snprintf(out, outSize, "%s%s%s", dir, sep, name);
    if (len < 0 || static_cast<size_t>(len) >= outSize) {
        out[0] = '\0';
        return 0;
    }
    return 1;
}

instMessageFunc instSetMessageFunc(instMessageFunc f) {
    instMessageFunc old = messageFunc;
    messageFunc = f ? f : defaultMessage;
    return old;
}

int formatFits(const char* format, const char* kinds) {
    if (!format) return 0;
    if (!kinds) kinds = "";
    size_t used = 0;
    size_t available = std::strlen(kinds);
    const char* p = format;
    while (*p) {
        if (*p++ != '%') continue;
        if (*p == '%') {
            p++;
            continue;
        }
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') p++;
        if (*p == '*' || !skipNumber(p)) return 0;
        if (*p == '.') {
            p++;
            if (*p == '*' || !skipNumber(p)) return 0;
        }
        enum { NONE, SHORT, LONG } mod = NONE;
        if (*p == 'h') {
            mod = SHORT;
            if (*++p == 'h') p++;
        } else if (*p == 'l') {
            mod = LONG;
            if (*++p == 'l') return 0;
        }
        char c = *p;
        if (c == '\0' || used >= available) return 0;
        p++;
        bool ok = false;
        switch (kinds[used++]) {
            case 'i':
                ok = (c == 'c' && mod == NONE) || (std::strchr("diouxX", c) && mod != LONG);
                break;
            case 'l':
                ok = std::strchr("diouxX", c) && mod == LONG;
                break;
            case 'f':
                ok = std::strchr("aAeEfFgG", c) && mod != SHORT;
                break;
            case 's':
                ok = c == 's' && mod == NONE;
                break;
            default:
                ok = false;
        }
        if (!ok) return 0;
    }
    return 1;
}

void instSetDebugFunc(instDebugFunc f) {
    debugFunc = f;
}

int instDebugPrintf(const char* format, ...) {
    if (!debugFunc || !format) return 0;
    std::array<char, 256> text{};
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(text.data(), text.size(), format, ap);
    va_end(ap);
    if (n < 0) return 0;
    debugFunc(text.data());
    return static_cast<int>(std::strlen(text.data()));
}

// ---- Progress bar ------------------------------------------------------------

namespace {

float lastFraction = 0.0f; // 0 at start, never reset
bool barShown = false;
int barPixels = -1; // filled width last drawn, -1 for none
int barWidth = 0;   // the bar's width in pixels, 0 while nothing is drawn

} // namespace

int progressInit(const char* emptyImage, const char* fullImage) {
    if (!emptyImage || !fullImage || !*emptyImage || !*fullImage) return 0;
    barShown = false;
    barPixels = -1;
    barWidth = 0;
    int winId = windowGetPYXID();
    if (winId < 0) return 0;
    real_win_add_status_bar(winId, "Progress", fullImage, emptyImage, -1, -1, __FILE__, __LINE__);
    if (!statusBarActive) return 0; // an image is missing, or the two differ in size
    barShown = true;
    barWidth = statusBar.width;
    barPixels = 0;
    real_win_update_status_bar("Progress", 0.0f, 0.0f, __FILE__, __LINE__);
    return 1;
}

void progressUpdate(uint32_t written, uint32_t total) {
    double f =
        total ? static_cast<double>(written) / static_cast<double>(total) : (written ? 1.0 : 0.0);
    lastFraction = static_cast<float>(f);
    if (!barShown || barWidth <= 0) return;
    int pixels = f >= 1.0 ? barWidth : static_cast<int>(f * barWidth);
    if (pixels == barPixels) return;
    barPixels = pixels;
    // The bar shows the fraction written, drawing only the columns between
    // the old fill and the new one.
    real_win_update_status_bar("Progress", lastFraction, lastFraction, __FILE__, __LINE__);
}

void progressClose(void) {
    if (barShown) real_win_delete_status_bar("Progress", __FILE__, __LINE__);
    barShown = false;
    barPixels = -1;
}

float progressFraction(void) {
    return lastFraction;
}
