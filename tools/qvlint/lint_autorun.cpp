// lint_autorun: the checks of AUTORUN.DAT and the AUTORUN.INI in it, and of
// what the launcher and the install script must agree on.
//
// Decisions:
//   - AUTORUN.INI is loaded by the launcher's own LoadAutorunConfig, as the
//     first load of its process (cfgResetSection first); the walk of the raw
//     text gives the lines.
//   - The launcher runs with the CD as its current folder: Install's
//     command, the readme viewer and its text file are looked for there (a
//     program named alone, then in PATH, as host_run does). Play's programs
//     are in the installed game's folder: they must be among the files every
//     install type copies.
//   - The launcher's Title and Executable name the registry entries the
//     installer writes from its own [Registry Settings]; when the two files
//     differ, Play and Uninstall never find them.
#include "autoplay/autorunDlg.h"
#include "autoplay/autorunkeys.h"
#include "autoplay/resource.h"
#include "install/scriptkeys.h"
#include "install/settings.h"
#include "lib/db/db.h"
#include "lib/host/host.h"
#include "tools/qvlint/lint.h"
#include "tools/qvlint/lint_internal.h"
#include "tools/qvlint/names.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Also the tail of the name findings are filed under: with an archive called AUTORUN.DAT on disk
// they read "AUTORUN.DAT/AUTORUN.INI".
constexpr const char* kAutorunMember = "AUTORUN.INI";
// The dialog's size in dialog units, and the size of a button picture.
constexpr int kDialogUnitsW = 340, kDialogUnitsH = 234;
// Pixels already, unlike the dialog units above, so a picture's size is compared with these
// without conversion.
constexpr int kButtonW = 128, kButtonH = 32;

// Reads a key from the configuration the launcher's loader built, not from the raw text. A missing
// key and an empty one both give "", so a caller that must tell them apart passes present, which
// is true for an empty value. While autorunConfigOk is false the configuration is not touched and
// every key reads as absent.
std::string value(LintContext& c, const char* section, const char* key, bool* present = nullptr) {
    char* v = nullptr;
    bool ok = c.autorunConfigOk && cfgGetString(&c.autorunConfig, section, key, &v) && v;
    if (present) *present = ok;
    return ok ? v : "";
}

// Works on the raw headers and entries, because a misspelt name is never asked for by key and only
// the raw model can show it with its line.
void checkNames(LintContext& c) {
    const IniModel& m = c.autorun;
    std::vector<std::string> sections;
    for (const AutorunKey& k : kAutorunKeys) lintAddName(&sections, k.section);
    sections.push_back("Strings");
    std::vector<std::string> reported;
    for (const IniHeader& h : m.headers) {
        // The second test adds the name to reported as it asks, so an unknown section that appears
        // several times gives one finding, at its first header.
        if (lintHasName(sections, h.name) || !lintAddName(&reported, h.name)) continue;
        c.report->add(m.file, h.line,
                      "unknown section [" + h.name + "]" +
                          lintDidYouMean(h.name, sections, "[", "]"));
    }
    for (const IniEntry& e : m.entries) {
        // Entries of an unknown section are passed over: its header has been reported above, and
        // one finding per key would only repeat that.
        if (host_ieq(e.section, "Unknown") || !lintHasName(sections, e.section)) continue;
        std::vector<std::string> keys;
        if (host_ieq(e.section, "Strings")) {
            for (const AutorunText& s : kAutorunStrings) keys.push_back(s.key);
        } else {
            // Only keys of the entry's own section count, so a key that is valid elsewhere is
            // still unknown here, and the suggestion never names a key from another section.
            for (const AutorunKey& k : kAutorunKeys)
                if (host_ieq(k.section, e.section)) keys.push_back(k.key);
        }
        bool found = false;
        for (const std::string& k : keys) found = found || host_ieq(k, e.key);
        if (!found)
            c.report->add(m.file, e.line,
                          "unknown key " + lintQuote(e.key) + " in [" + e.section + "]" +
                              lintDidYouMean(e.key, keys));
    }
}

// The member readers and db_dir_entry take a bare member name and so work on the selected archive.
// lintCd selects AUTORUN.DAT before it calls lintAutorun; with another archive selected, the
// findings would be about the wrong file.
void checkMedia(LintContext& c) {
    LintReport* r = c.report;
    const IniModel& m = c.autorun;
    for (const AutorunKey& k : kAutorunKeys) {
        if (k.kind != AV_BITMAP && k.kind != AV_SOUND && k.kind != AV_ICON) continue;
        bool present = false;
        std::string name = value(c, k.section, k.key, &present);
        std::string key = lintKeyName(k.section, k.key);
        int line = m.lineOf(k.section, k.key);
        // A missing key and an empty one are treated alike here. Only a picture is worth a
        // finding; a sound or an icon may be left unset without a word.
        if (name.empty()) {
            if (k.kind == AV_BITMAP)
                r->add(m.file, line, key + " is not set: the dialog has no background picture");
            continue;
        }
        MediaCheck mc = k.kind == AV_BITMAP  ? lintBmpMember(name.c_str())
                        : k.kind == AV_SOUND ? lintWavMember(name.c_str())
                                             : lintIcoMember(name.c_str());
        // Neither branch leaves the loop, but the size test below asks for MEDIA_OK, so a picture
        // that is missing or unreadable is not also reported for its size.
        if (mc.status == MEDIA_MISSING)
            r->add(m.file, line,
                   key + " names " + lintQuote(name) + ", which " + c.autorunDat +
                       " does not hold");
        else if (mc.status == MEDIA_BAD)
            r->add(m.file, line, key + " " + lintQuote(name) + " cannot be read: " + mc.why);
        // The dialog's size is converted with the launcher's own functions, so the comparison
        // follows its rounding. One dimension that is too large is enough for "is cut off": a
        // picture wider but shorter than the dialog gets that wording, not the one about the rim.
        int w = AutorunDluToPixelsX(kDialogUnitsW), h = AutorunDluToPixelsY(kDialogUnitsH);
        if (k.kind == AV_BITMAP && mc.status == MEDIA_OK && (mc.width != w || mc.height != h))
            r->add(m.file, line,
                   key + " " + lintQuote(name) + " is " + std::to_string(mc.width) + "x" +
                       std::to_string(mc.height) + ": the dialog is " + std::to_string(w) + "x" +
                       std::to_string(h) + " and draws it unscaled from its top left, so it " +
                       (mc.width > w || mc.height > h ? "is cut off" : "leaves a grey rim"));
        for (const std::string& note : mc.notes)
            r->add(m.file, line, key + " " + lintQuote(name) + ": " + note);
    }
    // The button pictures a CD may replace: read only when AUTORUN.DAT holds
    // them; one of another size is replaced by the built-in picture.
    for (const std::string& name : lintLauncherPictures()) {
        db_dir_entry_t e;
        // Not holding the picture is normal and gives no finding, since these members are
        // optional.
        if (db_dir_entry(name.c_str(), &e) != 0) continue;
        std::string file = c.autorunDat + "/" + name;
        MediaCheck mc = lintBmpMember(name.c_str());
        if (mc.status == MEDIA_BAD)
            r->add(file, 0,
                   "cannot be read (" + mc.why + "): the launcher shows its built-in picture");
        else if (mc.width != kButtonW || mc.height != kButtonH)
            r->add(file, 0,
                   "is " + std::to_string(mc.width) + "x" + std::to_string(mc.height) +
                       ": a button picture is 128x32, so the launcher shows its built-in "
                       "picture instead");
        for (const std::string& note : mc.notes) r->add(file, 0, note);
    }
    bool hasTitle = false;
    // Called for hasTitle alone. A Title that is present but empty counts as set and is not
    // reported.
    value(c, "General", "Title", &hasTitle);
    if (!hasTitle)
        r->add(m.file, m.sectionLine("General"),
               "[General] Title is not set: the dialog's caption is \"Quorvale Autorun\"");
}

// Resolves names through lintProgramProblem and host_exists, both of which depend on the current
// folder, so lintCd must have entered the CD folder and started the host layer first.
void checkPrograms(LintContext& c) {
    LintReport* r = c.report;
    const IniModel& m = c.autorun;
    // Install: the first token of the command line.
    std::string run = value(c, "Install", "Run");
    char** argv = nullptr;
    int argc = host_split_cmdline(run.c_str(), &argv);
    // Copied into a string before host_free_args releases the tokens. A command line without
    // tokens leaves program empty, and argv[0] is not read.
    std::string program = argc > 0 ? argv[0] : "";
    host_free_args(argv);
    std::string problem = lintProgramProblem(program);
    if (!problem.empty())
        r->add(m.file, m.lineOf("Install", "Run"),
               "[Install] Run: " + problem + ": Install shows ErrCreateProcess");

    // Readme: "Viewer TextFile" as one command line.
    std::string viewer = value(c, "ViewReadme", "Viewer");
    argc = host_split_cmdline(viewer.c_str(), &argv);
    program = argc > 0 ? argv[0] : "";
    host_free_args(argv);
    problem = lintProgramProblem(program);
    if (!problem.empty())
        r->add(m.file, m.lineOf("ViewReadme", "Viewer"),
               "[ViewReadme] Viewer: " + problem + ": Readme shows ErrCreateProcess");
    bool hasText = false;
    std::string text = value(c, "ViewReadme", "TextFile", &hasText);
    int textLine = m.lineOf("ViewReadme", "TextFile");
    if (!hasText) {
        r->add(m.file, m.sectionLine("ViewReadme"),
               "[ViewReadme] TextFile is not set: Readme starts the viewer with no file");
    } else if (text.find_first_of(" \t") != std::string::npos && text.front() != '"') {
        // The search has found a character, so text is not empty and front() is valid. For
        // example, my readme.txt is reported here, while "my readme.txt" in double quotes goes on
        // to the test for the file.
        r->add(m.file, textLine,
               "[ViewReadme] TextFile " + lintQuote(text) +
                   " holds a space: the viewer gets it as several names (put it in double "
                   "quotes)");
    } else {
        std::string name = text;
        // The quotes belong to the command line, not to the file name: "README.TXT" with its
        // quotes is 12 characters, and substr(1, 10) leaves README.TXT. The size test keeps a lone
        // quote from counting as both the opening and the closing one.
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
            name = name.substr(1, name.size() - 2);
        if (!host_exists(name.c_str()))
            r->add(m.file, textLine,
                   "[ViewReadme] TextFile " + lintQuote(name) + " is not on the CD");
    }
}

// Compares two configurations: the launcher's, through value, and the installer's global settings.
// The second is why lintCd checks the install script before this archive and calls settingsClose
// only after both.
void checkRegistry(LintContext& c) {
    LintReport* r = c.report;
    const IniModel& m = c.autorun;
    // An unset key is recognised by its value being the placeholder text, so a file that writes
    // that same text is reported too. A key flagged AK_PLACEHOLDER must have a text, because a
    // string cannot be compared with null.
    for (const AutorunKey& k : kAutorunKeys)
        if ((k.flags & AK_PLACEHOLDER) && value(c, k.section, k.key) == k.text)
            r->add(m.file, m.lineOf(k.section, k.key),
                   lintKeyName(k.section, k.key) + " is not set: the launcher uses " +
                       lintQuote(k.text));
    std::string exe = value(c, "Registry", "Executable");
    if (exe.empty())
        r->add(m.file, m.lineOf("Registry", "Executable"),
               "[Registry] Executable is not set: the launcher never offers Play");
    // Everything below needs the install script; the findings above need only AUTORUN.INI.
    if (!c.script.present) return;
    // What the installer writes, from its own script.
    struct Pair {
        const char* key;
        // The consequence for the player, put at the end of the message; it does not describe the
        // key.
        const char* meaning;
    } pairs[] = {{"Title", "Uninstall never finds the uninstall entry"},
                 {"Executable", "the launcher never offers Play"}};
    for (const Pair& p : pairs) {
        std::string mine = value(c, "Registry", p.key);
        char* theirs = nullptr;
        if (!cfgGetString(&settings, "Registry Settings", p.key, &theirs) || !theirs) continue;
        // An empty value is no mismatch: an empty Executable has been reported above and would
        // otherwise be reported twice. Letter case does not count as a difference.
        if (mine.empty() || host_ieq(mine, theirs)) continue;
        r->add(m.file, m.lineOf("Registry", p.key),
               lintKeyName("Registry", p.key) + " " + lintQuote(mine) + " differs from " +
                   lintKeyName("Registry Settings", p.key) + " " + lintQuote(theirs) + " of " +
                   c.script.file + " (line " +
                   std::to_string(c.script.lineOf("Registry Settings", p.key)) + "): " + p.meaning);
    }
    // Play's programs in the game's folder.
    bool hasEreg = false;
    std::string ereg = value(c, "Play", "Ereg", &hasEreg);
    if (!hasEreg || ereg.empty()) return;
    std::string missingIn;
    // A type whose file list was not read is skipped, since its installed set proves nothing about
    // what it copies. The lookup uses the upper-case, backslash form, so data/ereg.exe is sought
    // as DATA\EREG.EXE and the set must hold its names in that form. All types that lack the
    // program share one finding.
    for (const LintType& t : c.types)
        if (t.listRead && !t.installed.count(lintUpperPath(ereg)))
            missingIn += (missingIn.empty() ? "" : ", ") + t.name;
    if (!missingIn.empty())
        r->add(m.file, m.lineOf("Play", "Ereg"),
               "[Play] Ereg " + lintQuote(ereg) + " is not installed by " + missingIn +
                   " (no f=" + ereg + " in the file list): Play shows ErrCreateProcess first");
}

void checkStrings(LintContext& c) {
    LintReport* r = c.report;
    const IniModel& m = c.autorun;
    int header = m.sectionLine("Strings");
    for (const AutorunText& s : kAutorunStrings) {
        bool present = false;
        std::string v = value(c, "Strings", s.key, &present);
        std::string name = lintKeyName("Strings", s.key);
        int line = m.lineOf("Strings", s.key);
        if (!present) {
            if (s.text) continue; // the launcher has a text of its own
            // An absent key has no line of its own, so the finding points at the section's header.
            r->add(m.file, header,
                   "[Strings] has no " + std::string(s.key) +
                       ": the launcher shows \"" AUTORUN_STRING_ERROR "\" in its place");
            continue;
        }
        if (v.empty()) r->add(m.file, line, name + " is empty: the launcher shows an empty text");
        // Looks for the two characters backslash and n, not for a line feed.
        if (v.find("\\n") != std::string::npos)
            r->add(m.file, line,
                   name + " holds \\n, which the launcher shows as it stands (its boxes break "
                          "lines themselves)");
        // Texts without arguments are not formats, so a % in them is not examined.
        if (s.args) {
            // Only %s (twice at most) and %% are replaced.
            int conversions = 0;
            bool other = false;
            // Pairs are consumed whole, so "%%s" is a percent sign and a plain s, with no
            // conversion counted. "%s.%s" counts two and passes; "%d" sets other. Writing i + 1 <
            // size() rather than subtracting from size() keeps an empty string from wrapping
            // round.
            for (size_t i = 0; i + 1 < v.size(); i++) {
                if (v[i] != '%') continue;
                if (v[i + 1] == '%') {
                    i++;
                } else if (v[i + 1] == 's') {
                    conversions++;
                    i++;
                } else {
                    other = true;
                }
            }
            // The loop stops before the last character, so a lone % at the end needs its own test:
            // "50%" is reported, "50%%" is not.
            if (other || conversions > 2 ||
                (!v.empty() && v.back() == '%' && (v.size() < 2 || v[v.size() - 2] != '%')))
                r->add(m.file, line,
                       name + " " + lintQuote(v) +
                           " holds a % sequence other than %s (the "
                           "program's file name, then its extension) and %%: it is shown as it "
                           "stands");
        }
    }
}

} // namespace

// Derived from the launcher's built-in resources, so a picture added there is checked without a
// list to keep here. Only names made wholly of capital letters count: INSTALLU gives INSTALLU.BMP,
// while a name with a digit, or an empty one, is left out.
std::vector<std::string> lintLauncherPictures() {
    std::vector<std::string> names;
    for (int i = 0; i < autorun_resource_count; i++) {
        std::string n = autorun_resources[i].name;
        bool letters = !n.empty();
        for (char ch : n) letters = letters && ch >= 'A' && ch <= 'Z';
        if (letters) names.push_back(n + ".BMP"); // "128" is the icon
    }
    return names;
}

// Loads AUTORUN.INI twice, as raw text for names and lines and through the launcher's loader for
// values, and the checks combine the two: value says what the launcher sees, c.autorun where it
// was written. Both must be in the context before the first check.
void lintAutorun(LintContext& c) {
    LintReport* r = c.report;
    c.autorun = lintLoadIni("AUTORUN.INI", c.autorunDat, c.autorunDat + "/" + kAutorunMember,
                            "no AUTORUN.INI: the launcher runs on its defaults", r);
    if (!c.autorun.present) return;
    // The file as the launcher loads it: its own process, the first load in it.
    cfgResetSection();
    // The dialog object serves only as the loader's target and is destroyed when this function
    // returns, while lintCd still needs the configuration afterwards to release it with cfgExit.
    auto dlg = std::make_unique<AutorunDlg>();
    LoadAutorunConfig(dlg.get());
    c.autorunConfig = dlg->config;
    // Must be copied before the dialog's flag is cleared below; otherwise value would find every
    // key absent and lintCd would not release the configuration.
    c.autorunConfigOk = dlg->config_ok;
    dlg->config_ok = false; // the context owns the configuration now

    // The checks only read the context and add findings, so none depends on another having run;
    // lintCd sorts the report at the end.
    checkNames(c);
    checkMedia(c);
    checkPrograms(c);
    checkRegistry(c);
    checkStrings(c);
}
