// textfile: reading text members in the programs' pieces (see textfile.h).
//
// Decisions:
//   - Line numbers count line feeds in the text as the reader sees it (CR LF
//     folded); a CR alone does not end a line, as it does not for the reader.
//   - A NUL byte ends the text of its piece for the reader; the walk keeps the
//     bytes after it for counting lines, so later lines keep their numbers,
//     and the NUL itself is reported.
//   - A key given twice in one section is reported at its second line: the
//     reader keeps the last value, and the first is lost without a word.
#include "tools/qvlint/textfile.h"

#include "lib/config/config.h"
#include "lib/db/db.h"
#include "lib/host/host.h"
#include "lib/host/text.h"

#include <cstring>

bool lintReadMember(const char* name, long limit, std::vector<uint8_t>* out, std::string* why) {
    out->clear();
    db_file* f = db_fopen(name, "rb");
    if (!f) {
        *why = "not there";
        return false;
    }
    long n = db_filelength(f);
    if (n < 0 || n > limit) {
        db_fclose(f);
        *why =
            n < 0 ? "its length cannot be read" : "larger than " + std::to_string(limit) + " bytes";
        return false;
    }
    out->resize(size_t(n));
    size_t got = n ? db_fread(out->data(), 1, size_t(n), f) : 0;
    db_fclose(f);
    if (got != size_t(n)) {
        *why = "it cannot be read whole (the archive is damaged)";
        out->clear();
        return false;
    }
    return true;
}

std::vector<TextPiece> lintSplitPieces(const std::vector<uint8_t>& raw, int size) {
    std::vector<TextPiece> pieces;
    if (size < 2) return pieces;
    const size_t most = size_t(size - 1);
    int line = 1;
    bool first = true;
    TextPiece cur;
    auto flush = [&](bool ends) {
        cur.line = line;
        cur.first = first;
        cur.ends_line = ends;
        pieces.push_back(std::move(cur));
        cur = TextPiece{};
        first = ends;
        if (ends) line++;
    };
    for (size_t i = 0; i < raw.size(); i++) {
        char c = char(raw[i]);
        // Text mode: CR LF is read as LF; a CR alone stays.
        if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        cur.text += c;
        if (c == '\n')
            flush(true);
        else if (cur.text.size() == most)
            flush(false);
    }
    if (!cur.text.empty()) flush(true);
    return pieces;
}

size_t lintLineLength(const std::vector<TextPiece>& pieces, size_t i) {
    size_t length = 0;
    while (i > 0 && !pieces[i].first) i--;
    for (size_t j = i; j < pieces.size(); j++) {
        length += pieces[j].text.size();
        if (pieces[j].ends_line) {
            if (!pieces[j].text.empty() && pieces[j].text.back() == '\n') length--;
            break;
        }
    }
    return length;
}

// ---- the INI walk -------------------------------------------------------------

const IniEntry* IniModel::find(const std::string& section, const std::string& key) const {
    for (size_t i = entries.size(); i-- > 0;)
        if (host_ieq(entries[i].section, section) && host_ieq(entries[i].key, key))
            return &entries[i];
    return nullptr;
}

int IniModel::sectionLine(const std::string& section) const {
    for (const IniHeader& h : headers)
        if (host_ieq(h.name, section)) return h.line;
    return 0;
}

int IniModel::lineOf(const std::string& section, const std::string& key) const {
    if (const IniEntry* e = find(section, key)) return e->line;
    return sectionLine(section);
}

namespace {

// The piece's text up to a NUL, as the reader sees it.
std::string cText(const std::string& piece) {
    return std::string(piece.c_str());
}

} // namespace

IniModel lintLoadIni(const char* member, const std::string& archive, const std::string& file,
                     const std::string& missing, LintReport* report) {
    IniModel model;
    model.file = file;
    std::vector<uint8_t> raw;
    std::string why;
    db_dir_entry_t e;
    if (db_dir_entry(member, &e) != 0)
        report->add(archive, 0, missing);
    else if (!lintReadMember(member, LINT_MAX_TEXT, &raw, &why))
        report->add(file, 0, "cannot be read: " + why);
    else
        model = lintWalkIni(raw, file, report);
    return model;
}

IniModel lintWalkIni(const std::vector<uint8_t>& raw, const std::string& file, LintReport* report) {
    IniModel m;
    m.file = file;
    m.present = true;
    lintCheckEncoding(raw, file, report);
    std::vector<TextPiece> pieces = lintSplitPieces(raw, 256);
    std::string section = "Unknown";
    bool seenHeader = false;
    for (size_t i = 0; i < pieces.size(); i++) {
        const TextPiece& p = pieces[i];
        std::string text = cText(p.text);
        std::string work = text;
        CfgLine l;
        int kind = cfgParseLine(work.data(), &l);

        if (p.first && !p.ends_line) {
            // The line goes on in further pieces: say what the reader keeps.
            size_t length = lintLineLength(pieces, i);
            if (length > 255) {
                std::string what = "the line is " + std::to_string(length) +
                                   " characters long; the reader takes 255 at a time";
                if (kind == CFG_LINE_KEY)
                    what += ", so " + lintQuote(l.name) + " keeps only the first " +
                            std::to_string(std::strlen(l.value)) +
                            " characters of its value and the rest is read as a line of its own";
                else
                    what += " and reads the rest as a line of its own";
                report->add(file, p.line, what);
            }
        }

        if (kind == CFG_LINE_SECTION) {
            // Text with '=' before the bracket pair was meant as a key.
            std::string before = text.substr(0, text.find('['));
            if (before.find('=') != std::string::npos && before.find(';') == std::string::npos)
                report->add(file, p.line,
                            lintQuote(before.substr(0, before.find('='))) +
                                " holds a bracket pair in its value, so the reader takes the "
                                "line as the header of section [" +
                                std::string(l.name) +
                                "]: the key is lost and the keys after it "
                                "go into [" +
                                std::string(l.name) + "]");
            section = l.name;
            seenHeader = true;
            m.headers.push_back({section, p.line});
        } else if (kind == CFG_LINE_KEY) {
            if (!seenHeader && p.first)
                report->add(file, p.line,
                            lintQuote(l.name) +
                                " comes before any section header; the reader puts it in "
                                "[Unknown]");
            if (const IniEntry* old = m.find(section, l.name); old && p.first)
                report->add(file, p.line,
                            lintQuote(l.name) + " in [" + section +
                                "] is given again; the value "
                                "of line " +
                                std::to_string(old->line) + " is lost");
            // A ';' right after a character of the value was meant as part
            // of it; one after a blank starts a comment on purpose.
            size_t eq = text.find('='), semi = text.find(';');
            if (eq != std::string::npos && semi != std::string::npos && semi > eq + 1 &&
                text[semi - 1] != ' ' && text[semi - 1] != '\t' && l.value[0])
                report->add(file, p.line,
                            lintQuote(l.name) +
                                " is cut at its \";\": a ';' starts a comment "
                                "anywhere on a line, so the value is only " +
                                lintQuote(l.value) +
                                " (no value can hold a ';'; write a blank before a ';' that "
                                "starts a comment)");
            m.entries.push_back({section, l.name, l.value, p.line});
        }
    }
    return m;
}

// ---- characters ---------------------------------------------------------------

namespace {

// Bytes the Windows code page (1252) leaves undefined.
bool undefinedIn1252(uint8_t b) {
    return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

bool controlByte(uint8_t b) {
    return (b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7F;
}

std::string hexByte(uint8_t b) {
    static const char* digits = "0123456789ABCDEF";
    return std::string("0x") + digits[b >> 4] + digits[b & 15];
}

} // namespace

void lintCheckEncoding(const std::vector<uint8_t>& raw, const std::string& file,
                       LintReport* report) {
    int line = 1;
    size_t start = 0;
    for (size_t i = 0; i <= raw.size(); i++) {
        if (i < raw.size() && raw[i] != '\n') continue;
        size_t len = i - start;
        const char* text = reinterpret_cast<const char*>(raw.data() + start);
        // A CR before the line feed is the line end, not a character.
        if (len && text[len - 1] == '\r') len--;
        bool utf8 = host_text_is_utf8(text, len);
        for (size_t k = 0; k < len; k++) {
            uint8_t b = uint8_t(text[k]);
            if (b == 0) {
                report->add(file, line,
                            "a NUL byte: the reader ignores the rest of this line (up to the "
                            "next 255-character piece)");
                break;
            }
            if (controlByte(b)) {
                report->add(file, line, "control character " + hexByte(b) + " in the text");
                break;
            }
            if (!utf8 && undefinedIn1252(b)) {
                report->add(file, line,
                            "byte " + hexByte(b) +
                                " is neither UTF-8 text nor a character of the Windows code page");
                break;
            }
        }
        line++;
        start = i + 1;
    }
}

bool lintIsUtf8Text(const std::string& text) {
    bool wide = false;
    for (unsigned char c : text) wide = wide || c >= 0x80;
    return wide && host_text_is_utf8(text.data(), text.size());
}
