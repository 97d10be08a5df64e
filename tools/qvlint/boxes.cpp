// boxes: texts measured against the boxes they are shown in, with the fonts
// the programs use for them.
//
// A box is a place on the screen whose room is known: how wide a line may
// be, how many lines fit, whether lines wrap at spaces, and which script key
// chooses its font. The texts are measured with the fonts of install.dat
// through the same text routines that draw them (bitmap fonts and AAF
// fonts). A text that is a format is measured with sample arguments: the
// destination setup offers first for a path, "C" for a drive letter, 9999
// for a number.
//
// Covered today:
//   - the installer's message boxes (sprintfBox, the progress-bar message and
//     the cancel question): a line feed starts a line, lines wider than the
//     screen less 32 pixels wrap at spaces, and the lines that would make the
//     box taller than the screen (480 - 16 pixels, less two lines for the
//     button) are left out; font: [Startup] Font, the main window's;
//   - the loading line (Loading2), printed once at the top left of the
//     640-pixel screen in [Startup] Font, one line.
//   - the panels' texts: the install panel's title (460 pixels, TitleFont),
//     its labels (460), the drive lines and ErrNoSpace in the 270-pixel
//     lists, the button labels (a button is its label and 45 pixels, and
//     Exit and Next must both fit the 460-pixel panel: 185 for a label), and
//     the finish box's message, wrapped in 340 by 180 pixels.
//   - the install types' display texts, as initInstTypes made them (its own
//     checks cover their formats), one line each in the 270-pixel type list
//     when there is more than one type. The list centres its rows, so a
//     text that is too wide loses both its ends, its first words included.
// Not covered: the launcher
// draws no text of the CD's (its caption belongs to the desktop, its
// messages are system boxes that wrap).
#include "install/instutil.h"
#include "install/scriptkeys.h"
#include "install/settings.h"
#include "tools/qvlint/lint_internal.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

struct LintBox {
    const char* section; // the text's section and key
    const char* key;
    const char* what;        // the box, for the message
    const char* fontSection; // the key holding its font number
    const char* fontKey;
    int width;      // pixels for one line
    int lines;      // lines it shows; 0: as many as the screen's height allows
    bool wrap;      // lines wrap at spaces
    int height = 0; // pixels for the lines (lines 0); 0: the screen's
};

// Boxes with a fixed place. The message boxes are added for every text
// shown in one (kScriptStrings).
constexpr LintBox kBoxes[] = {
    {"Strings", "Loading2", "the loading line at the top of the screen", "Startup", "Font",
     kScreenWidth, 1, false},
    {"Install", "Title", "the install panel's title", "Install", "TitleFont", 460, 1, false},
    {"Strings", "InstSizeStr", "the install panel's label", "Startup", "Font", 460, 1, false},
    {"Strings", "SelectDriveStr", "the install panel's label", "Startup", "Font", 460, 1, false},
    {"Strings", "SelectDirStr", "the install panel's label", "Startup", "Font", 460, 1, false},
    {"Strings", "DriveListEntry", "the drive list", "Startup", "Font", 270, 1, false},
    {"Strings", "ErrNoSpace", "the drive list", "Startup", "Font", 270, 1, false},
    {"Strings", "ButtonNext", "a panel button", "Startup", "Font", 185, 1, false},
    {"Strings", "ButtonExit", "a panel button", "Startup", "Font", 185, 1, false},
    {"Strings", "ButtonOK", "a panel button", "Startup", "Font", 185, 1, false},
    {"Strings", "ButtonAccept", "a panel button", "Startup", "Font", 185, 1, false},
    {"Strings", "ButtonDecline", "a panel button", "Startup", "Font", 185, 1, false},
    {"AllDone", "Message", "the finish box", "Startup", "Font", 340, 0, true, 180},
    {"Strings", "ErrNotInstalled", "the finish box", "Startup", "Font", 340, 0, true, 180},
    {"Strings", "ErrNotInstalledOne", "the finish box", "Startup", "Font", 340, 0, true, 180},
};

// The text with every conversion of its format given a sample argument.
std::string sampleText(const std::string& format, const std::string& kinds) {
    std::string out;
    size_t used = 0;
    for (size_t i = 0; i < format.size(); i++) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            i++;
            continue;
        }
        size_t end = format.find_first_of("diouxXcsaAeEfFgG", i + 1);
        if (end == std::string::npos || used >= kinds.size()) break;
        std::string conversion = format.substr(i, end - i + 1);
        char piece[512];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        switch (kinds[used++]) {
            case 'i':
                std::snprintf(piece, sizeof piece, conversion.c_str(),
                              format[end] == 'c' ? 'C' : 9999);
                break;
            case 'l':
                std::snprintf(piece, sizeof piece, conversion.c_str(), 9999L);
                break;
            case 'f':
                std::snprintf(piece, sizeof piece, conversion.c_str(), 9999.9);
                break;
            default:
                std::snprintf(piece, sizeof piece, conversion.c_str(), destPath);
                break;
        }
#pragma GCC diagnostic pop
        out += piece;
        i = end;
    }
    return out;
}

// The lines a box shows a text in: split at line feeds and, when it wraps,
// at the last space that keeps a line within width (a word wider than a
// line is broken where it must be).
std::vector<std::string> layout(const std::string& text, int width, bool wrap) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        while (wrap && !line.empty() && lintTextWidth(line) > width) {
            size_t fit = 1;
            while (fit < line.size() && lintTextWidth(line.substr(0, fit + 1)) <= width) fit++;
            size_t cut = line.rfind(' ', fit);
            if (cut == std::string::npos || cut == 0) {
                lines.push_back(line.substr(0, fit));
                line.erase(0, fit);
            } else {
                lines.push_back(line.substr(0, cut));
                line.erase(0, cut + 1);
            }
        }
        lines.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

void measure(LintContext& c, const LintBox& box, const std::string& text, int line) {
    const IniModel& m = c.script;
    int font = 0;
    cfgGetValue(&settings, box.fontSection, box.fontKey, &font);
    std::string why;
    if (!lintSelectFont(c.fonts, font, &why)) return; // reported with the font's key
    int height = lintTextHeight();
    if (height <= 0) return;
    int most = box.lines    ? box.lines
               : box.height ? box.height / height
                            : (kScreenHeight - 16) / height - 2;
    std::vector<std::string> lines = layout(text, box.width, box.wrap);
    std::string name = lintKeyName(box.section, box.key);
    std::string at =
        " at font " + std::to_string(font) + " (" + lintKeyName(box.fontSection, box.fontKey) + ")";
    if (int(lines.size()) > most) {
        c.report->add(m.file, line,
                      name + " is too long for " + box.what + at + ": it takes " +
                          std::to_string(lines.size()) + " lines and " + std::to_string(most) +
                          " are shown");
        return;
    }
    if (!box.wrap)
        for (const std::string& l : lines) {
            int w = lintTextWidth(l);
            if (w > box.width) {
                c.report->add(m.file, line,
                              name + " is " + std::to_string(w) + " pixels wide" + at + "; " +
                                  box.what + " has " + std::to_string(box.width) +
                                  " and cuts the rest");
                return;
            }
        }
}

} // namespace

void lintTextFit(LintContext& c) {
    if (!c.script.present || !c.fontsLoaded) return;
    std::vector<LintBox> boxes(std::begin(kBoxes), std::end(kBoxes));
    for (const ScriptString& s : kScriptStrings) {
        const char* what = s.shown == SS_MESSAGE    ? "the installer's message box"
                           : s.shown == SS_PROGRESS ? "the installer's message box"
                           : s.shown == SS_QUESTION ? "the installer's question box"
                                                    : nullptr;
        if (what)
            boxes.push_back(
                {"Strings", s.key, what, "Startup", "Font", kScreenWidth - 32, 0, true});
    }
    for (const LintBox& box : boxes) {
        char* v = nullptr;
        if (!cfgGetString(&settings, box.section, box.key, &v) || !v || !*v) continue;
        std::string text = v;
        const ScriptString* s =
            host_ieq(box.section, "Strings") ? scriptStringFind(box.key) : nullptr;
        if ((s && s->newlines) || host_ieq(box.section, "AllDone")) {
            // getString's line breaks, on a copy.
            std::vector<char> work(text.begin(), text.end());
            work.push_back(0);
            convertNewLines(work.data(), int(text.size()));
            text = work.data();
        }
        if (s && s->args) {
            std::string kinds = std::string(s->args).substr(0, std::string(s->args).find('|'));
            if (formatFits(text.c_str(), kinds.c_str())) text = sampleText(text, kinds);
        }
        measure(c, box, text, c.script.lineOf(box.section, box.key));
    }
    if (numInstTypes > 1)
        for (int i = 0; i < numInstTypes && i < INST_MAX_TYPES; i++) {
            const InstallType& t = instTypes[i];
            const LintBox box{t.name, "FullName", "the type list", "Startup", "Font", 270,
                              1,      false};
            measure(c, box, t.fullName[0] ? t.fullName : t.name,
                    c.script.lineOf(t.name, "FullName"));
        }
}
