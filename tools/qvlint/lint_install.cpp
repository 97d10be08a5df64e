// lint_install: the checks of install.dat and the script in it.
//
// Index
//   names ............. unknown sections and keys, with the nearest known name
//   install types ..... InstallTypes, each type's section, List and FullName
//   file lists ........ s=, d= and f= lines against the CD
//   members ........... pictures, cursor, fonts, colour table, uninstaller
//   settings .......... placeholders, installed files, end programs
//   texts ............. the [Strings] texts
//   lintInstallScript . the order of the checks
//
// Decisions:
//   - The script is loaded by initSettings, exactly as setup loads it; the
//     walk of the raw text (textfile) gives the lines. Install types, their
//     sizes and display texts come from initInstTypes, and end programs from
//     buildExternalCommand, with the destination setup offers first (drive C
//     and DefaultDirectory) and the first type.
//   - A file list is read as setup reads it: s= from the first piece of a
//     line (the last s= counts), d= and f= relative to the destination, f=
//     also relative to the CD folder. The size stated is compared with the
//     bytes of the files listed, each time it is listed.
//   - Names compare the way Windows sees them: letters without regard to case,
//     "/" and "\" alike.
#include "install/instlib.h"
#include "install/instutil.h"
#include "install/scriptkeys.h"
#include "install/settings.h"
#include "lib/pyx/pyx.h"
#include "lib/db/db.h"
#include "lib/host/host.h"
#include "tools/qvlint/lint_internal.h"
#include "tools/qvlint/names.h"
#include "tools/qvuninst/places.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Serves only for the path shown in findings; lintInstallScript asks for the member itself as
// "install.ini".
constexpr const char* kScriptMember = "INSTALL.INI";
// The tokens that checkEndPrograms accepts as macros, and the choices it gives lintDidYouMean. A
// token must equal one of them as a whole, without regard to case, so they have to keep both
// percent signs.
constexpr const char* kMacros[] = {"%srcdir%",   "%srcdrive%", "%destdir%",  "%destdrive%",
                                   "%instname%", "%os%",       "%instsize%", "%insttype%"};

// Reads from the settings as setup loaded them, not from the raw text in c.script. A missing key
// and an empty value both come back as ""; a caller that must tell them apart, as checkStrings
// does, passes present. The value is copied into the result, so callers hold no pointer into the
// settings.
std::string scriptValue(const char* section, const char* key, bool* present = nullptr) {
    char* v = nullptr;
    bool ok = cfgGetString(&settings, section, key, &v) && v;
    if (present) *present = ok;
    return ok ? v : "";
}

bool hasSection(const std::string& name) {
    return assoc_search(&settings, name.c_str()) >= 0;
}

// ---- names -------------------------------------------------------------------

std::vector<std::string> fixedSections() {
    // kScriptKeys repeats its section name for each key of that section, so the names go through
    // lintAddName. "Strings" is added by hand because its keys are kept in a table of their own,
    // kScriptStrings.
    std::vector<std::string> out;
    for (const ScriptKey& k : kScriptKeys) lintAddName(&out, k.section);
    out.push_back("Strings");
    return out;
}

// Works in two passes over the raw model: headers against the known sections, then entries against
// the keys their section may hold. Known sections are the fixed ones plus the names from
// InstallTypes, so typeNames must be filled before the call. With no type names, a real type's
// section is reported as unknown, with the hint about InstallTypes when it has a List.
void checkNames(LintContext& c, const std::vector<std::string>& typeNames) {
    const IniModel& m = c.script;
    std::vector<std::string> sections = fixedSections();
    std::vector<std::string> known = sections;
    known.insert(known.end(), typeNames.begin(), typeNames.end());
    std::vector<std::string> reported;
    for (const IniHeader& h : m.headers) {
        // The order of the two tests matters: a known name stops at the first one and never enters
        // reported. The second keeps a header that occurs twice in the script from being reported
        // twice.
        if (lintHasName(known, h.name) || !lintAddName(&reported, h.name)) continue;
        // A section with a List reads like an install type's.
        bool typeLike = false;
        for (const IniEntry& e : m.entries)
            typeLike = typeLike || (host_ieq(e.section, h.name) && host_ieq(e.key, "List"));
        c.report->add(m.file, h.line,
                      "unknown section [" + h.name + "]" + lintDidYouMean(h.name, known, "[", "]") +
                          (typeLike ? " (an install type's section is read only when "
                                      "[Install] InstallTypes names it)"
                                    : ""));
    }
    for (const IniEntry& e : m.entries) {
        // Entries under an unknown header are passed over: the header has its finding from the
        // pass above, and there is no key table to compare them with.
        if (host_ieq(e.section, "Unknown") || !lintHasName(known, e.section)) continue;
        std::vector<std::string> keys;
        // The type names are tested before the fixed sections. Should InstallTypes name a type
        // like a fixed section, the entries of that section are judged by the keys of a type.
        if (lintHasName(typeNames, e.section)) {
            for (const ScriptKey& k : kScriptTypeKeys) keys.push_back(k.key);
        } else if (host_ieq(e.section, "Strings")) {
            for (const ScriptString& s : kScriptStrings) keys.push_back(s.key);
        } else {
            for (const ScriptKey& k : kScriptKeys)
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

// ---- file lists -----------------------------------------------------------------

// True when a list path stays inside the destination: no drive, no leading
// separator, no "..".
bool staysInside(const std::string& path) {
    // Looks at the text alone and touches no disk. "DATA\A.BIN" passes; "\DATA", "C:A.BIN" and a
    // path with ".." do not. An empty path counts as inside, but readList deals with empty names
    // before it asks.
    if (path.empty()) return true;
    if (host_is_sep(path[0])) return false;
    if (path.size() >= 2 && path[1] == ':') return false;
    return !host_has_dotdot(path.c_str());
}

// Cuts at the last backslash, so the path must have its separators folded to "\" first, as
// lintUpperPath leaves them. "A\B\C" gives "A\B", and "A" gives "". That empty result ends the
// loop over parents in readList and also stands for the destination folder itself.
std::string parentOf(const std::string& upper) {
    size_t cut = upper.find_last_of('\\');
    return cut == std::string::npos ? "" : upper.substr(0, cut);
}

// Names in the folder of a CD file that differ from its own only in case.
std::vector<std::string> caseTwins(const std::string& native) {
    std::vector<std::string> twins;
    fs::path p(native);
    std::error_code ec;
    std::string name = p.filename().string();
    // The overload with ec yields an empty walk when the folder cannot be opened, where the plain
    // one would throw; the file then simply has no twins.
    for (const auto& e : fs::directory_iterator(p.parent_path(), ec)) {
        std::string other = e.path().filename().string();
        if (other != name && host_ieq(other, name)) twins.push_back(other);
    }
    return twins;
}

// Goes through the list once, piece by piece, and fills t.installed and t.bytes along the way;
// checkInstalled later depends on t.installed. The last step compares the bytes with the size in
// instTypes, so initInstTypes must have run before this call.
void readList(LintContext& c, LintType& t, const std::vector<uint8_t>& raw) {
    LintReport* r = c.report;
    const std::string& file = t.listFile;
    lintCheckEncoding(raw, file, r);
    // The text is cut into pieces of the length setup's line buffer takes, not into whole lines.
    // An overlong line thus comes as several pieces, and those after the first have p.first false.
    std::vector<TextPiece> pieces = lintSplitPieces(raw, INST_PATH_LEN);
    std::set<std::string> dirs;             // made by d= lines so far (with their parents)
    std::map<std::string, int> destination; // every d= and f= name, upper case -> line
    int sizeLine = 0;
    for (const TextPiece& p : pieces) {
        // Going through c_str() ends the text at its first zero byte, so what follows such a byte
        // in the piece is not looked at.
        std::string line = std::string(p.text.c_str());
        if (!line.empty() && line.back() == '\n') line.pop_back();
        if (p.first && !p.ends_line) {
            // The index is worked out from the address of p, which holds only while p is a
            // reference into pieces; a loop over copies would break it. The whole length is
            // measured because a piece that does not end its line is no proof of an overlong one.
            size_t length = lintLineLength(pieces, size_t(&p - pieces.data()));
            if (length > size_t(INST_PATH_LEN - 1))
                r->add(file, p.line,
                       "the line is " + std::to_string(length) +
                           " characters long; setup reads 259 at a time and takes the rest as a "
                           "line of its own");
        }
        std::string marker = line.substr(0, 2);
        // The guard is needed for lines shorter than the marker: substr(2) throws on a string of
        // fewer than two characters.
        std::string rest = line.size() > 2 ? line.substr(2) : "";
        // The first-piece condition applies to s= but not to d= and f= below. If the second piece
        // of an overlong line happens to begin with "f=", it is taken as a file line, while one
        // that begins with "s=" is not taken as a size.
        if (marker == "s=" && p.first) {
            sizeLine = p.line;
            // Follows the start of a C number conversion: white space (codes 9 to 13 and the
            // blank), one optional sign, then a digit. "s= +1200" passes and "s=abc" is reported.
            // Nothing after the first digit is looked at.
            const char* s = rest.c_str();
            while (*s == ' ' || (*s >= '\t' && *s <= '\r')) s++;
            if (*s == '+' || *s == '-') s++;
            if (!(*s >= '0' && *s <= '9'))
                r->add(file, p.line, "s= holds no number: setup takes the size as 0");
            continue;
        }
        if (marker == "d=" || marker == "f=") {
            bool isFile = marker == "f=";
            // An empty d= passes without a finding, since it names no folder below the
            // destination; an empty f= is reported.
            if (rest.empty()) {
                if (isFile) r->add(file, p.line, "f= names no file");
                continue;
            }
            // A name refused here goes no further: it enters neither t.installed nor t.bytes, and
            // makes no folder for later f= lines.
            if (!staysInside(rest)) {
                r->add(file, p.line,
                       lintQuote(rest) + " leaves the destination folder (a drive, a leading \\ "
                                         "or ..): names are relative to the destination");
                continue;
            }
            // The folded form is the key for destination, dirs and t.installed alike. Trailing
            // backslashes are dropped after folding, so "d=Data\" and "d=DATA" count as one folder
            // and a later "f=data\a.bin" finds it.
            std::string upper = lintUpperPath(rest);
            while (!upper.empty() && upper.back() == '\\') upper.pop_back();
            // Folders and files share one map, so a file named like an earlier folder is reported
            // too. The map keeps the line of the first mention. There is no continue here: a file
            // listed twice goes on and has its bytes added twice, to match the size setup expects
            // from the list.
            if (auto it = destination.find(upper); it != destination.end()) {
                r->add(file, p.line,
                       lintQuote(rest) + " is named again (line " + std::to_string(it->second) +
                           " names it already; Windows sees one name whatever the case)");
            } else {
                destination[upper] = p.line;
            }
            if (!isFile) {
                // "d=A\B\C" enters "A\B\C", "A\B" and "A", so that a file in one of the parents
                // needs no d= line of its own.
                for (std::string d = upper; !d.empty(); d = parentOf(d)) dirs.insert(d);
                continue;
            }
            // Entered before the look at the CD, so a file that is listed but absent from the CD
            // still counts as installed. It gets one finding here and not a second one from
            // checkInstalled.
            t.installed.insert(upper);
            // An empty folder means the file lies directly in the destination, which needs no d=
            // line. As dirs holds what came before this line, a d= line further down does not
            // help.
            std::string folder = parentOf(upper);
            if (!folder.empty() && !dirs.count(folder))
                r->add(file, p.line,
                       lintQuote(rest) + ": no d= line before it makes the folder " +
                           lintQuote(folder) + ", so setup cannot create the file");
            char native[HOST_PATH_MAX];
            struct stat st;
            // The path goes to the host as the list writes it, not in the folded form, because the
            // host may tell case apart. A name that cannot be converted is treated as missing, and
            // stat is then not called, so st is read below only after stat has filled it.
            if (host_to_native(rest.c_str(), native, sizeof native) != HOST_OK ||
                stat(native, &st) != 0) {
                r->add(file, p.line,
                       lintQuote(rest) + " is not on the CD: setup says the file cannot be read");
                continue;
            }
            if (!S_ISREG(st.st_mode)) {
                r->add(file, p.line, lintQuote(rest) + " is a folder on the CD, not a file");
                continue;
            }
            // The sum has 64 bits while the stated size has 32. A list of more than 4 GB therefore
            // does not wrap round to a number that could match by chance.
            t.bytes += uint64_t(st.st_size);
            for (const std::string& twin : caseTwins(native))
                r->add(file, p.line,
                       "the CD holds both " + lintQuote(fs::path(native).filename().string()) +
                           " and " + lintQuote(twin) + ", which Windows sees as one name");
            continue;
        }
        // A marker in the wrong case or with spaces is ignored without a word.
        std::string trimmed = line;
        while (!trimmed.empty() && (trimmed[0] == ' ' || trimmed[0] == '\t')) trimmed.erase(0, 1);
        // The test for an empty string must come before strchr, which also finds the closing zero
        // of its string and would accept a blank line. Examples: "F=A.EXE" and "f =A.EXE" reach an
        // "=" and are reported; "Setup files" has an "e" after its first letter and passes as free
        // text.
        if (p.first && !trimmed.empty() && std::strchr("sdfSDF", trimmed[0])) {
            size_t k = 1;
            while (k < trimmed.size() && (trimmed[k] == ' ' || trimmed[k] == '\t')) k++;
            if (k < trimmed.size() && trimmed[k] == '=')
                r->add(file, p.line,
                       lintQuote(line) + " is ignored: a line must start with s=, d= or f= in "
                                         "lower case");
        }
    }
    // The size setup reads (initInstTypes) against the files listed.
    uint32_t stated = 0;
    // stated stays 0 when no type of that name is found. It is setup's own reading of the s= line,
    // not the text parsed above, so the comparison shows what setup will work with.
    for (int i = 0; i < numInstTypes; i++)
        if (host_ieq(instTypes[i].name, t.name.c_str())) stated = instTypes[i].size;
    // sizeLine is 0 as long as no s= line was met. A line such as "s=abc" does set it, so that
    // list can get two findings: no number, and a size of 0 that differs from the bytes listed.
    if (!sizeLine)
        r->add(file, 0,
               "no s= line: setup takes the size as 0 (the type shows 0.0 MB and fits on any "
               "drive); the files listed have " +
                   std::to_string(t.bytes) + " bytes");
    else if (stated != t.bytes)
        r->add(file, sizeLine,
               "s=" + std::to_string(stated) + ", but the files listed have " +
                   std::to_string(t.bytes) + " bytes (setup shows the size and checks the free " +
                   "space with s=)");
}

// ---- install types -------------------------------------------------------------

void checkTypes(LintContext& c) {
    // Fills c.types from InstallTypes, then checks the section, List and FullName of each type.
    // checkInstalled uses the result, so this has to run before it.
    LintReport* r = c.report;
    const IniModel& m = c.script;
    const std::string& file = m.file;
    int typesLine = m.lineOf("Install", "InstallTypes");
    int count = 0;
    char** list = cfgGetCommaList(&settings, "Install", "InstallTypes", &count);
    // The limit is exclusive: a count equal to INST_MAX_TYPES is refused already. The early return
    // leaves c.types empty, so checkInstalled has no type to hold a missing file against and adds
    // no findings that merely follow from this one.
    if (!list || count <= 0 || count >= INST_MAX_TYPES) {
        r->add(file, typesLine,
               (list ? std::to_string(count) + " install types (15 at most)"
                     : std::string("no install types in [Install] InstallTypes")) +
                   ": setup says \"No installation information found in script file!\" and stops");
        if (list) cfgFreeCommaList(list, count);
        return;
    }
    for (int i = 0; i < count; i++) {
        LintType t;
        t.name = list[i];
        // The limit counts the closing zero, so 63 characters pass and 64 do not. The type is
        // still added and checked under its full name.
        if (t.name.size() >= size_t(INST_NAME_LEN))
            r->add(file, typesLine,
                   "install type " + lintQuote(t.name) +
                       " is longer than 63 characters; setup "
                       "cuts it and finds no section by that name");
        c.types.push_back(t);
    }
    // May be freed here because t.name holds copies of the names.
    cfgFreeCommaList(list, count);

    // Sizes and display texts as setup works them out.
    initInstTypes();

    for (LintType& t : c.types) {
        const std::string& n = t.name;
        if (!hasSection(n)) {
            std::string hint;
            std::string trimmed = n;
            while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t'))
                trimmed.pop_back();
            // With "InstallTypes=Full ,Small" the first name is "Full " and finds no section,
            // while the trimmed "Full" does. The hint appears only in such a case; the trimmed
            // name is not used for anything else.
            if (trimmed != n && hasSection(trimmed))
                hint = " (the space before the comma in InstallTypes is part of the name)";
            r->add(file, typesLine,
                   "install type " + lintQuote(n) + " has no section [" + n + "]" + hint +
                       ": it installs nothing");
            continue;
        }
        int sectionLine = m.sectionLine(n);
        bool hasList = false;
        std::string listValue = scriptValue(n.c_str(), "List", &hasList);
        if (!hasList) {
            r->add(file, sectionLine, "[" + n + "] has no List: the type installs nothing");
        } else {
            char expanded[INST_PATH_LEN] = {};
            // The List value may hold macros, so the member is looked up by the expanded name. The
            // same name goes into the findings, as setup would say it.
            expandMacro(expanded, sizeof expanded, listValue.c_str());
            t.listName = expanded;
            t.listFile = c.installDat + "/" + t.listName;
            std::vector<uint8_t> raw;
            std::string why;
            db_dir_entry_t e;
            // The directory is asked first so that a missing member is reported with the words
            // setup uses. A member that is there but cannot be read falls to the next branch,
            // which gives the reason instead.
            if (db_dir_entry(expanded, &e) != 0) {
                r->add(file, m.lineOf(n, "List"),
                       lintKeyName(n, "List") + " names " + lintQuote(t.listName) + ", which " +
                           c.installDat + " does not hold: setup says \"Could not find " +
                           t.listName + " in database file.\"");
            } else if (!lintReadMember(expanded, LINT_MAX_TEXT, &raw, &why)) {
                r->add(t.listFile, 0, "cannot be read: " + why);
            } else {
                // Set only once the text has been read. checkInstalled passes over types without
                // it, so a list that is missing or unreadable does not make each program look
                // uninstalled as well.
                t.listRead = true;
                readList(c, t, raw);
            }
        }
        // FullName: a format of one number, the size in MB.
        bool hasFormat = false;
        std::string format = scriptValue(n.c_str(), "FullName", &hasFormat);
        uint32_t size = 0;
        for (int i = 0; i < numInstTypes; i++)
            if (host_ieq(instTypes[i].name, n.c_str())) size = instTypes[i].size;
        // The size is the one from s=, not the bytes counted. The factor is a float widened to
        // double and thus not exactly one millionth; a plain 0.000001 could round the figure
        // differently and change the text measured below.
        double mb = double(size) * INST_SIZE_ALLOWANCE * double(0.000001f);
        if (!hasFormat) {
            r->add(file, sectionLine,
                   "[" + n + "] has no FullName: setup shows the type as " +
                       lintQuote(n + " (... MB)"));
        } else if (!formatFits(format.c_str(), "f")) {
            r->add(file, m.lineOf(n, "FullName"),
                   lintKeyName(n, "FullName") + " " + lintQuote(format) +
                       " is not a format of one number with decimals (such as %.1f; write %% "
                       "for a percent sign): setup shows the type as " +
                       lintQuote(n + " (... MB)"));
        } else {
            if (lintIsUtf8Text(format))
                r->add(file, m.lineOf(n, "FullName"),
                       lintKeyName(n, "FullName") +
                           " is UTF-8 text; the install panel draws texts in the Windows code "
                           "page, so its accented letters show as two odd characters each");
            char text[1024];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            // The format comes from the script, which is why the compiler's warning is off for
            // this call. It may run only in this branch, after formatFits has accepted the format
            // for one number with decimals; any other format would read arguments that are not
            // there.
            int len = std::snprintf(text, sizeof text, format.c_str(), mb);
#pragma GCC diagnostic pop
            // snprintf returns the length the whole text would have, even when the buffer cuts it,
            // so a very long text still gives its true length. A text of 79 characters passes and
            // one of 80 is reported, since the limit counts the closing zero.
            if (len >= INST_FULLNAME_LEN)
                r->add(file, m.lineOf(n, "FullName"),
                       "the display text " + lintQuote(text) + " is " + std::to_string(len) +
                           " characters long; setup keeps 79");
        }
    }
}

// ---- members -------------------------------------------------------------------

constexpr int kScreenW = 640, kScreenH = 480;
// The boxes' text colour: the scheme colour of the installer's box colour
// code (COLOR_SCHEME_0 + 3), and the contrast readable text needs.
constexpr int kBoxTextScheme = 3;
constexpr double kMinContrast = 4.5;
// Largest cursor taken: the installer shows any size, but a bigger one hides
// what it points at.
constexpr int kMaxCursor = 64;

// Serves both pictures and cursors. The extension test and the palette notes apply to pictures
// alone, the size limit to cursors alone, and the screen size to the key Background. An empty
// value is no finding here.
void checkPicture(LintContext& c, const ScriptKey& k) {
    LintReport* r = c.report;
    const IniModel& m = c.script;
    std::string name = scriptValue(k.section, k.key);
    std::string key = lintKeyName(k.section, k.key);
    int line = m.lineOf(k.section, k.key);
    if (name.empty()) return;
    if (k.kind == SV_PICTURE) {
        size_t dot = name.find_last_of('.');
        if (dot == std::string::npos || !host_ieq(name.substr(dot), ".pcx")) {
            r->add(m.file, line,
                   key + " " + lintQuote(name) +
                       " is not a .PCX name: setup picks the reader by "
                       "the extension, reads only PCX pictures, and shows nothing");
            return;
        }
    }
    MediaCheck mc = lintPcxMember(name.c_str());
    if (mc.status == MEDIA_MISSING)
        r->add(m.file, line,
               key + " names " + lintQuote(name) + ", which " + c.installDat + " does not hold");
    else if (mc.status == MEDIA_BAD)
        r->add(m.file, line, key + " " + lintQuote(name) + " cannot be read: " + mc.why);
    // Width and height are looked at only for a picture that could be read; the two failures above
    // have had their finding.
    if (mc.status == MEDIA_OK) {
        std::string size = std::to_string(mc.width) + "x" + std::to_string(mc.height);
        bool background = host_ieq(k.key, "Background");
        // One side over the screen is enough for "cut off": 800x400 is called cut off although its
        // height leaves a rim, and 640x400 gets "with a black rim".
        if (background && (mc.width != kScreenW || mc.height != kScreenH))
            r->add(
                m.file, line,
                key + " " + lintQuote(name) + " is " + size +
                    ": a background fills the 640x480 screen from its top left, so the "
                    "screen shows it " +
                    (mc.width > kScreenW || mc.height > kScreenH ? "cut off" : "with a black rim"));
        if (k.kind == SV_CURSOR && (mc.width > kMaxCursor || mc.height > kMaxCursor))
            r->add(m.file, line,
                   key + " " + lintQuote(name) + " is " + size + ": a cursor larger than " +
                       std::to_string(kMaxCursor) + "x" + std::to_string(kMaxCursor) +
                       " covers the panels it points at");
    }
    // The cursor's pixels are palette indices as they stand: no palette needed.
    if (k.kind == SV_PICTURE)
        for (const std::string& note : mc.notes)
            r->add(m.file, line, key + " " + lintQuote(name) + ": " + note);
}

// The licence and readme panels' texts: a member that is missing stops the
// installer (licence) or shows a box (readme); UTF-8 shows as the wrong
// characters, since the panels draw the Windows code page.
void checkTextFile(LintContext& c, const ScriptKey& k) {
    const IniModel& m = c.script;
    std::string name = scriptValue(k.section, k.key);
    if (name.empty()) return;
    std::string key = lintKeyName(k.section, k.key);
    int line = m.lineOf(k.section, k.key);
    std::vector<uint8_t> raw;
    std::string why;
    bool license = host_ieq(k.section, "License");
    if (!lintReadMember(name.c_str(), LINT_MAX_TEXT, &raw, &why)) {
        c.report->add(m.file, line,
                      key + " names " + lintQuote(name) + ", which " + c.installDat +
                          " does not hold (" + why + "): setup " +
                          (license ? "names it in a box and installs nothing"
                                   : "names it in a box after the finish panel"));
        return;
    }
    // Built from the whole range of bytes, so a zero byte in the member does not end the text
    // before the UTF-8 test.
    std::string text(raw.begin(), raw.end());
    if (lintIsUtf8Text(text))
        c.report->add(m.file, line,
                      key + " " + lintQuote(name) +
                          " is UTF-8: the panel shows the Windows code page, so its accented "
                          "letters come out wrong");
}

// Each of the two keys gets its own finding when empty. The sizes are compared only when both
// names are set and both pictures can be read, as a failed read gives no size to compare.
void checkProgressBar(LintContext& c) {
    LintReport* r = c.report;
    const IniModel& m = c.script;
    std::string empty = scriptValue("Installing", "ProgressEmpty");
    std::string full = scriptValue("Installing", "ProgressFull");
    for (const char* key : {"ProgressEmpty", "ProgressFull"})
        if (scriptValue("Installing", key).empty())
            r->add(m.file, m.lineOf("Installing", key),
                   lintKeyName("Installing", key) +
                       " is not set: setup cannot make the progress bar and shows ErrProgress");
    if (empty.empty() || full.empty()) return;
    MediaCheck e = lintPcxMember(empty.c_str()), f = lintPcxMember(full.c_str());
    if (e.status == MEDIA_OK && f.status == MEDIA_OK &&
        (e.width != f.width || e.height != f.height))
        r->add(m.file, m.lineOf("Installing", "ProgressFull"),
               "the progress bar's pictures differ in size: " + lintQuote(empty) + " is " +
                   std::to_string(e.width) + "x" + std::to_string(e.height) + ", " +
                   lintQuote(full) + " " + std::to_string(f.width) + "x" +
                   std::to_string(f.height));
}

// Leaves the loaded fonts in c.fonts and marks them with fontsLoaded, so the context keeps them
// after the call. It runs even when there is no script; the font numbers then come from whatever
// initSettings has put into the settings.
void checkFonts(LintContext& c) {
    LintReport* r = c.report;
    const IniModel& m = c.script;
    c.fonts = lintLoadFonts();
    c.fontsLoaded = true;
    for (const std::string& name : c.fonts.refused)
        r->add(c.installDat + "/" + lintUpperPath(name), 0,
               "the font does not load (a damaged or foreign file): the installer leaves it out");
    // Without a bitmap font no text can be drawn, so that one finding stands for the lot: the loop
    // below then skips the test of the font numbers.
    bool anyBitmap = false;
    for (bool b : c.fonts.bitmap) anyBitmap = anyBitmap || b;
    if (!anyBitmap)
        r->add(c.installDat, 0,
               "no bitmap font (FONT0.FON to FONT9.FON) loads: the window system cannot start "
               "and setup shows ErrInitFont");
    for (const ScriptKey& k : kScriptKeys) {
        if (k.kind != SV_FONT) continue;
        // Starts at 0, so font 0 is the one tested if the call stores no number.
        int number = 0;
        cfgGetValue(&settings, k.section, k.key, &number);
        std::string why;
        if (anyBitmap && !lintSelectFont(c.fonts, number, &why))
            r->add(m.file, m.lineOf(k.section, k.key),
                   lintKeyName(k.section, k.key) + " " + std::to_string(number) + ": " + why +
                       " (the text keeps the font selected before)");
    }
}

// These members do not depend on the script, so the checks run even when INSTALL.INI is missing.
void checkArchiveMembers(LintContext& c) {
    LintReport* r = c.report;
    MediaCheck pal = lintColorTable("color.pal");
    std::string palFile = c.installDat + "/COLOR.PAL";
    if (pal.status == MEDIA_MISSING)
        r->add(c.installDat, 0,
               "no COLOR.PAL: the window system has no colour table, so pictures are not shown "
               "in their colours");
    else if (pal.status == MEDIA_BAD)
        r->add(palFile, 0, "the colour table cannot be read: " + pal.why);
    for (const std::string& note : pal.notes) r->add(palFile, 0, note);
    if (pal.status == MEDIA_OK) {
        // The installer's message and question boxes: text in the scheme's
        // fourth colour on the window colour (pyx's scheme). Readable text
        // needs 4.5:1; the palette is at fault when it shows the pair
        // clearly worse than the colours asked for.
        ContrastCheck k = lintPaletteContrast(PYX_wcolor[kBoxTextScheme], PYX_wcolor[0]);
        // Both conditions must hold, so that the palette is not blamed for a pair that was weak
        // from the start. Asked 7.0 and shown 4.0 is reported, as 4.0 lies under 4.5 and under
        // 6.3. Asked 4.2 and shown 4.0 is not, as 4.0 lies above 3.78.
        if (k.shown < kMinContrast && k.shown < k.asked * 0.9) {
            char text[256];
            std::snprintf(text, sizeof text,
                          "the installer's boxes draw their text in palette entry %d on entry %d, "
                          "a contrast of %.1f:1 (%.1f:1 asked, 4.5:1 needed): the palette makes "
                          "them unreadable; give it colours nearer to the ones asked for",
                          k.textIndex, k.backIndex, k.shown, k.asked);
            r->add(palFile, 0, text);
        }
    }

    db_dir_entry_t e;
    if (db_dir_entry("qvuninst.exe", &e) != 0)
        r->add(c.installDat, 0,
               "no QVUNINST.EXE: setup says ErrUninstOpen and the product cannot be uninstalled");
}

// ---- settings ------------------------------------------------------------------

void checkPlaceholders(LintContext& c) {
    const IniModel& m = c.script;
    for (const ScriptKey& k : kScriptKeys) {
        if (!(k.flags & SK_PLACEHOLDER)) continue;
        std::string v = scriptValue(k.section, k.key);
        // Judged by the value alone: a script that writes out the placeholder text itself gets the
        // same finding as one that leaves the key away.
        if (v == k.text)
            c.report->add(m.file, m.lineOf(k.section, k.key),
                          lintKeyName(k.section, k.key) + " is not set: setup uses " +
                              lintQuote(k.text));
    }
}

// The [Registry Settings] names that become registry key levels: setup
// refuses a script with one it cannot use (checkRegistryNames).
void checkRegistryNamesOfScript(LintContext& c) {
    const IniModel& m = c.script;
    for (const char* key : {"Company", "Title", "Executable", "Version"}) {
        std::string v = scriptValue("Registry Settings", key);
        // An empty why means the name can be used. An empty value is not put to placeRegistryName
        // and gets no finding here.
        std::string why = v.empty() ? "" : placeRegistryName(v);
        if (why.empty()) continue;
        c.report->add(m.file, m.lineOf("Registry Settings", key),
                      lintKeyName("Registry Settings", key) + " " + lintQuote(v) +
                          " cannot name a registry key (" + why +
                          "): setup refuses the script and installs nothing");
    }
}

// The folder setup offers first must be one a product may lie in (setup
// refuses the others on Next); a text without a drive is taken on drive C.
void checkDefaultDirectory(LintContext& c) {
    const IniModel& m = c.script;
    std::string dir = scriptValue("Install", "DefaultDirectory");
    // Three cases: "D:\GAMES" is taken as it stands, "\GAMES" becomes "C:\GAMES", and "GAMES"
    // becomes "C:\GAMES" too. The size is tested before dir[1] and dir[0] are looked at, so an
    // empty value is fine and gives "C:\".
    std::string text = dir.size() > 1 && dir[1] == ':'       ? dir
                       : !dir.empty() && host_is_sep(dir[0]) ? "C:" + dir
                                                             : "C:\\" + dir;
    // Only the verdict and why are used; dos and native are there to take the call's other
    // results.
    std::string dos, native, why;
    if (placeProductFolder(text, nullptr, &dos, &native, &why)) return;
    c.report->add(m.file, m.lineOf("Install", "DefaultDirectory"),
                  lintKeyName("Install", "DefaultDirectory") + " " + lintQuote(dir) +
                      " cannot hold the product (" + why +
                      "): setup refuses it on Next and the player must type another folder");
}

// Compares the programs the script names with the f= lines collected in c.types, so checkTypes
// must have run first.
void checkInstalled(LintContext& c) {
    const IniModel& m = c.script;
    std::string ereg = scriptValue("Shortcuts", "Ereg");
    std::string eregExe = scriptValue("Shortcuts", "EregExe");
    if (!ereg.empty() && eregExe.empty())
        c.report->add(m.file, m.lineOf("Shortcuts", "Ereg"),
                      "[Shortcuts] Ereg is set but EregExe is not: the third shortcut has no "
                      "target and is not made");
    for (const ScriptKey& k : kScriptKeys) {
        if (k.kind != SV_INSTALLED) continue;
        std::string v = scriptValue(k.section, k.key);
        std::string key = lintKeyName(k.section, k.key);
        int line = m.lineOf(k.section, k.key);
        // A shortcut without a target is simply not wanted, so an empty value matters for
        // Executable alone.
        if (v.empty()) {
            if (host_ieq(k.key, "Executable"))
                c.report->add(m.file, line,
                              key + " is not set: setup writes no App Paths entry, so the "
                                    "launcher never offers Play");
            continue;
        }
        std::string missingIn;
        bool someInstall = false;
        // A type whose list was not read counts neither as installing the file nor as missing it.
        // Example: Full lists the file and Small does not. missingIn becomes "Small" and
        // someInstall is true, which gives a warning for a shortcut but an error for Executable.
        // If neither lists it, both kinds are errors.
        for (const LintType& t : c.types)
            if (t.listRead && !t.installed.count(lintUpperPath(v)))
                missingIn += (missingIn.empty() ? "" : ", ") + t.name;
            else if (t.listRead)
                someInstall = true;
        if (missingIn.empty()) continue;
        bool exe = host_ieq(k.key, "Executable");
        std::string effect =
            exe ? "the launcher's Play starts a program that is not there"
                : "the shortcut is not made" +
                      std::string(someInstall ? " by those types (normal for a file that only "
                                                "some types install)"
                                              : "");
        // A shortcut that only some types make is what a CD may mean.
        c.report->add(m.file, line,
                      key + " " + lintQuote(v) + " is not installed by " + missingIn +
                          " (no f=" + v + " in the file list): " + effect,
                      !exe && someInstall ? LINT_WARNING : LINT_ERROR);
    }
}

void checkEndPrograms(LintContext& c) {
    LintReport* r = c.report;
    const IniModel& m = c.script;
    // The destination setup offers first, and the first type.
    std::string dir = scriptValue("Install", "DefaultDirectory");
    // buildExternalCommand is given just the key and takes destination, source and type from this
    // shared state, so the three are set before the loop. They keep these values after the
    // function returns.
    std::snprintf(destPath, sizeof destPath, "C:%s", dir.c_str());
    if (host_getcwd(sourcePath, sizeof sourcePath) != HOST_OK) sourcePath[0] = 0;
    installType = 0;
    std::vector<std::string> macros(std::begin(kMacros), std::end(kMacros));
    for (const char* key : {"ConfigExe", "Run", "Run2"}) {
        bool present = false;
        std::string value = scriptValue("End", key, &present);
        // A missing key, an empty value and one of blanks alone all end here, as no program is
        // wanted.
        if (value.find_first_not_of(" \t") == std::string::npos) continue;
        std::string name = lintKeyName("End", key);
        int line = m.lineOf("End", key);
        // Tokens that look like a macro but are none pass as they stand.
        size_t pos = 0;
        bool firstToken = true;
        while ((pos = value.find_first_not_of(" \t", pos)) != std::string::npos) {
            size_t end = value.find_first_of(" \t", pos);
            // For the last token end is npos, and substr then takes the rest of the value. pos
            // becomes npos as well, but the break at the end of the loop comes before it is used
            // again.
            std::string token = value.substr(pos, end == std::string::npos ? end : end - pos);
            pos = end;
            bool known = false;
            for (const std::string& mac : macros) known = known || host_ieq(mac, token);
            // The first token is the program's name and is not judged. In "PLAY.EXE %destdir%
            // %foo%" the second token is known and the third is reported. The size test lets a
            // bare "%%" pass, and a macro inside a longer token, as in "-d%foo%", is not looked
            // at.
            if (!firstToken && !known && token.size() > 2 && token.front() == '%' &&
                token.back() == '%')
                r->add(m.file, line,
                       name + ": " + lintQuote(token) +
                           " is not a macro and is passed as it "
                           "stands" +
                           lintDidYouMean(token, macros));
            firstToken = false;
            if (end == std::string::npos) break;
        }
        ExternalCommand cmd;
        if (!buildExternalCommand(key, &cmd)) {
            r->add(m.file, line,
                   name + ": the command does not fit (255 characters of program path, 259 of "
                          "arguments): setup refuses it");
            continue;
        }
        // When the command changes its folder first, the launch form decides whether there is a
        // problem. The text is then made again from cmd.program, and falls back to the first
        // wording when that form shows none.
        std::string problem = lintProgramProblem(cmd.changeDir ? cmd.launch : cmd.program);
        if (!problem.empty()) {
            // Say it with the name the script gives.
            std::string shown = lintProgramProblem(cmd.program);
            r->add(m.file, line, name + ": " + (shown.empty() ? problem : shown));
        }
    }
}

// ---- texts ---------------------------------------------------------------------

std::string describeArgs(const std::string& kinds) {
    // Turns a string of argument letters into words: "if" gives "a number or letter, then a number
    // with decimals". A letter without a case of its own counts as a text. An empty string gives
    // an empty result, which checkStrings words itself.
    std::string out;
    for (size_t i = 0; i < kinds.size(); i++) {
        if (i) out += ", then ";
        switch (kinds[i]) {
            case 'i':
                out += "a number or letter";
                break;
            case 'l':
                out += "a long number";
                break;
            case 'f':
                out += "a number with decimals";
                break;
            default:
                out += "a text";
                break;
        }
    }
    return out;
}

// For each known text the tests run from presence to content: wanted at all, present, not empty,
// line breaks, arguments, encoding. The first three end the work on that text when they fail; the
// others can each add a finding.
void checkStrings(LintContext& c) {
    LintReport* r = c.report;
    const IniModel& m = c.script;
    int header = m.sectionLine("Strings");
    for (const ScriptString& s : kScriptStrings) {
        if (s.needs) {
            // Wanted only by a script with one of those sections.
            bool wanted = false;
            std::string list = s.needs;
            // needs is a list of section names with commas, and one section found is enough. With
            // "A,BC" the pieces start at 0 and 2; the second sets at to 5, past the size of 4, and
            // the loop ends.
            for (size_t at = 0; at <= list.size();) {
                size_t comma = list.find(',', at);
                if (comma == std::string::npos) comma = list.size();
                wanted = wanted || m.sectionLine(list.substr(at, comma - at)) > 0;
                at = comma + 1;
            }
            if (!wanted) continue;
        }
        bool present = false;
        std::string v = scriptValue("Strings", s.key, &present);
        int line = m.lineOf("Strings", s.key);
        std::string name = lintKeyName("Strings", s.key);
        const char* shownAs = s.newlines ? "setup shows \"*STRING ERROR!*\" in its place"
                                         : "setup shows nothing in its place";
        if (!present) {
            // Optional covers a missing key only. A key that is there but empty is still reported
            // below, even for an optional text.
            if (s.optional) continue;
            r->add(m.file, header, "[Strings] has no " + std::string(s.key) + ": " + shownAs);
            continue;
        }
        if (v.empty()) {
            r->add(m.file, line, name + " is empty: " + shownAs);
            continue;
        }
        // Looks for the two characters backslash and n as the script writes them, not for a real
        // line break.
        if (!s.newlines && v.find("\\n") != std::string::npos)
            r->add(m.file, line,
                   name + " holds \\n, which setup shows as it stands (this text is read "
                          "without line breaks)");
        // args holds the accepted forms with "|" between them, and fitting one is enough: "i|l"
        // tries "i", then "l". A null args skips the test, while an empty one means the text is
        // given no arguments and must ask for none.
        if (s.args) {
            std::string forms = s.args;
            bool fits = false;
            size_t at = 0;
            // The loop leaves from its middle so that an empty forms string is still tested once,
            // as one form without arguments.
            for (;;) {
                size_t bar = forms.find('|', at);
                std::string kinds = forms.substr(at, bar == std::string::npos ? bar : bar - at);
                fits = fits || formatFits(v.c_str(), kinds.c_str());
                if (bar == std::string::npos) break;
                at = bar + 1;
            }
            if (!fits) {
                // Only the first form is described in the finding, even when several are accepted.
                std::string first = forms.substr(0, forms.find('|'));
                r->add(m.file, line,
                       name + " " + lintQuote(v) + " does not fit its " +
                           (first.empty() ? std::string("arguments (it is given none)")
                                          : "arguments (" + describeArgs(first) + ")") +
                           (host_ieq(s.key, "DriveListEntry")
                                ? ": setup shows each drive as \"C: 812 MB\" instead"
                                : ": setup shows it as it stands") +
                           " (write %% for a percent sign)");
            }
        }
        // Title and system texts are left out, because the finding speaks of texts drawn on the
        // installer's own screen.
        if (s.shown != SS_TITLE && s.shown != SS_SYSTEM && lintIsUtf8Text(v))
            r->add(m.file, line,
                   name + " is UTF-8 text; the installer's screen draws texts in the Windows "
                          "code page, so its accented letters show as two odd characters each");
    }
    // The other texts drawn on the screen.
    for (const char* sk : {"Install/Title", "AllDone/Message"}) {
        // Splits at the slash: "Install/Title" gives the section "Install" and the key "Title".
        // strchr is used without a test for null, so an entry added to this list must contain a
        // slash.
        std::string section(sk, std::strchr(sk, '/') - sk), key = std::strchr(sk, '/') + 1;
        std::string v = scriptValue(section.c_str(), key.c_str());
        if (lintIsUtf8Text(v))
            c.report->add(m.file, m.lineOf(section, key),
                          lintKeyName(section, key) +
                              " is UTF-8 text; the installer's screen draws texts in the "
                              "Windows code page, so its accented letters show as two odd "
                              "characters each");
    }
}

} // namespace

// Loads the script twice, as raw text with lines into c.script and through initSettings into the
// settings, since the checks compare the two. Checks on members of install.dat come first and run
// without a script; the rest need one. checkTypes must stay before checkInstalled, which reads the
// file lists it collects.
void lintInstallScript(LintContext& c) {
    LintReport* r = c.report;
    c.script = lintLoadIni("install.ini", c.installDat, c.installDat + "/" + kScriptMember,
                           "no INSTALL.INI: setup runs on its defaults, finds no install types, "
                           "says \"No installation information found in script file!\" and stops",
                           r);
    // The script as setup loads it: its own process, the first load in it.
    cfgResetSection();
    initSettings();

    checkArchiveMembers(c);
    checkFonts(c);
    if (!c.script.present) return;

    // Collected here just for checkNames; checkTypes reads the list again and does its own
    // reporting on a missing one.
    std::vector<std::string> typeNames;
    int count = 0;
    if (char** list = cfgGetCommaList(&settings, "Install", "InstallTypes", &count)) {
        for (int i = 0; i < count; i++) typeNames.push_back(list[i]);
        cfgFreeCommaList(list, count);
    }
    checkNames(c, typeNames);
    checkTypes(c);
    checkPlaceholders(c);
    // Keys of other kinds are passed over here: fonts, installed files and placeholders have loops
    // of their own over the same table.
    for (const ScriptKey& k : kScriptKeys)
        if (k.kind == SV_PICTURE || k.kind == SV_CURSOR)
            checkPicture(c, k);
        else if (k.kind == SV_TEXTFILE)
            checkTextFile(c, k);
    checkProgressBar(c);
    checkRegistryNamesOfScript(c);
    checkDefaultDirectory(c);
    checkInstalled(c);
    checkEndPrograms(c);
    checkStrings(c);
}
