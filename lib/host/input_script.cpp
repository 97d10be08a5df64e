// input_script: reads the headless input script into a list of actions.
//
// The script comes from outside (a test or a person): every line is checked,
// numbers are bounded, and any fault is reported with its line number before
// the program runs, so a typo never turns into a silent different run.
#include "lib/host/input_script.h"
#include "lib/host/video.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Splits a script into lines and words, picks an action by the first word and checks the rest of
// the line before the action is stored. input_script_parse drives this: key lines go through
// input_script_key, which splits at '+' and finds each part with lookup, while typed text is
// tested byte by byte through input_script_char and char_table. No state is kept between calls.
// The helpers report failure by a return value, and the parser adds the message and line number.
// Words are views into the caller's text, so what an action keeps is copied into it.
struct key_name {
    const char* name;
    uint8_t code;
};

// DirectInput numbering: set-1 make code, + 0x80 for the 0xE0 keys.
constexpr key_name kKeys[] = {
    {"esc", 0x01},    {"escape", 0x01},    {"1", 0x02},          {"2", 0x03},
    {"3", 0x04},      {"4", 0x05},         {"5", 0x06},          {"6", 0x07},
    {"7", 0x08},      {"8", 0x09},         {"9", 0x0A},          {"0", 0x0B},
    {"minus", 0x0C},  {"equals", 0x0D},    {"backspace", 0x0E},  {"tab", 0x0F},
    {"q", 0x10},      {"w", 0x11},         {"e", 0x12},          {"r", 0x13},
    {"t", 0x14},      {"y", 0x15},         {"u", 0x16},          {"i", 0x17},
    {"o", 0x18},      {"p", 0x19},         {"lbracket", 0x1A},   {"rbracket", 0x1B},
    {"enter", 0x1C},  {"return", 0x1C},    {"ctrl", 0x1D},       {"lctrl", 0x1D},
    {"a", 0x1E},      {"s", 0x1F},         {"d", 0x20},          {"f", 0x21},
    {"g", 0x22},      {"h", 0x23},         {"j", 0x24},          {"k", 0x25},
    {"l", 0x26},      {"semicolon", 0x27}, {"quote", 0x28},      {"grave", 0x29},
    {"shift", 0x2A},  {"lshift", 0x2A},    {"backslash", 0x2B},  {"z", 0x2C},
    {"x", 0x2D},      {"c", 0x2E},         {"v", 0x2F},          {"b", 0x30},
    {"n", 0x31},      {"m", 0x32},         {"comma", 0x33},      {"period", 0x34},
    {"slash", 0x35},  {"rshift", 0x36},    {"kpstar", 0x37},     {"alt", 0x38},
    {"lalt", 0x38},   {"space", 0x39},     {"capslock", 0x3A},   {"f1", 0x3B},
    {"f2", 0x3C},     {"f3", 0x3D},        {"f4", 0x3E},         {"f5", 0x3F},
    {"f6", 0x40},     {"f7", 0x41},        {"f8", 0x42},         {"f9", 0x43},
    {"f10", 0x44},    {"numlock", 0x45},   {"scrolllock", 0x46}, {"kp7", 0x47},
    {"kp8", 0x48},    {"kp9", 0x49},       {"kpminus", 0x4A},    {"kp4", 0x4B},
    {"kp5", 0x4C},    {"kp6", 0x4D},       {"kpplus", 0x4E},     {"kp1", 0x4F},
    {"kp2", 0x50},    {"kp3", 0x51},       {"kp0", 0x52},        {"kpdot", 0x53},
    {"oem102", 0x56}, {"f11", 0x57},       {"f12", 0x58},        {"kpenter", 0x9C},
    {"rctrl", 0x9D},  {"kpslash", 0xB5},   {"sysrq", 0xB7},      {"altgr", 0xB8},
    {"ralt", 0xB8},   {"home", 0xC7},      {"up", 0xC8},         {"pgup", 0xC9},
    {"pageup", 0xC9}, {"left", 0xCB},      {"right", 0xCD},      {"end", 0xCF},
    {"down", 0xD0},   {"pgdn", 0xD1},      {"pagedown", 0xD1},   {"insert", 0xD2},
    {"ins", 0xD2},    {"delete", 0xD3},    {"del", 0xD3},
};

// A name is either '#' with two hex digits, which give the code directly ("#1c" gives 0x1C), or an
// entry of kKeys in any letter case. *code is left alone on failure.
int lookup(std::string_view name, uint8_t* code) {
    if (name.size() == 3 && name[0] == '#' && std::isxdigit((unsigned char)name[1]) &&
        std::isxdigit((unsigned char)name[2])) {
        unsigned v = 0;
        // The copy supplies the terminating zero that sscanf needs and a string_view does not
        // promise.
        std::sscanf(std::string(name.substr(1)).c_str(), "%2x", &v);
        if (v == 0) return -1;
        *code = uint8_t(v);
        return 0;
    }
    std::string low;
    // kKeys holds lower-case names, so folding the input is enough; a new entry with a capital
    // letter would never match.
    for (char c : name) low += char(std::tolower((unsigned char)c));
    for (const auto& k : kKeys)
        if (low == k.name) {
            *code = k.code;
            return 0;
        }
    return -1;
}

// Printable ASCII on the US layout: key code, shifted.
struct char_key {
    // A code of 0 means that no key gives the character.
    uint8_t code, shift;
};
// Each row lists keys whose codes run in sequence, so a code is the row's base plus the position.
// 'r' stands at 3 in the second row: 0x10 + 3 = 0x13. '@' stands at 1 in the first shifted row:
// 0x02 + 1 = 0x03, with shift. The three arrays must stay parallel.
char_key char_table(unsigned char ch) {
    static const char* rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "zxcvbnm,./"};
    static const char* shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "ZXCVBNM<>?"};
    static const uint8_t base[] = {0x02, 0x10, 0x1E, 0x2C};
    if (ch == ' ') return {0x39, 0};
    // Backslash is handled apart because 0x2B lies between the runs: the third row ends at 0x29
    // and the fourth starts at 0x2C.
    if (ch == '\\') return {0x2B, 0};
    if (ch == '|') return {0x2B, 1};
    for (int r = 0; r < 4; r++) {
        // strchr finds the terminator when asked for 0, so without the test of ch a NUL would get
        // the code one past the row's end.
        if (const char* p = std::strchr(rows[r], ch); p && ch)
            return {uint8_t(base[r] + (p - rows[r])), 0};
        if (const char* p = std::strchr(shifted[r], ch); p && ch)
            return {uint8_t(base[r] + (p - shifted[r])), 1};
    }
    return {0, 0};
}

// Reads a bounded non-negative integer word.
bool number(std::string_view w, int max, int* out) {
    // At most nine digits keep v within 999999999, so the int cannot overflow before it is
    // compared with max. Leading zeros count as digits.
    if (w.empty() || w.size() > 9) return false;
    int v = 0;
    for (char c : w) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v > max) return false;
    *out = v;
    return true;
}

// The views share the storage of s and are valid only as long as it is.
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) i++;
        size_t j = i;
        while (j < s.size() && s[j] != ' ' && s[j] != '\t') j++;
        // Blanks at the end of the line leave j equal to i, and no empty word is added.
        if (j > i) out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

// Only a is folded, so b must be given in lower case.
bool same(std::string_view a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; i++)
        if (std::tolower((unsigned char)a[i]) != b[i]) return false;
    return true;
}

} // namespace

// Codes keep the written order: "Ctrl+Shift+A" gives 0x1D, 0x2A, 0x1E. After a failure codes may
// hold the parts already read.
int input_script_key(const std::string& name, std::vector<uint8_t>* codes) {
    codes->clear();
    std::string_view rest(name);
    if (rest.empty()) return -1;
    // "Shift++" would name the key '+': not a key name here, so '+' always
    // separates; the last part is the key, the others modifiers.
    while (true) {
        size_t plus = rest.find('+');
        std::string_view part = rest.substr(0, plus);
        // Catches a leading, doubled or trailing '+'; after a trailing one, rest is empty and the
        // loop runs once more to get here.
        if (part.empty()) return -1;
        uint8_t code = 0;
        if (lookup(part, &code) != 0) return -1;
        codes->push_back(code);
        if (plus == std::string_view::npos) break;
        rest = rest.substr(plus + 1);
        // Reached only when another part follows, so eight codes are accepted and a ninth part
        // fails.
        if (codes->size() >= 8) return -1;
    }
    return 0;
}

int input_script_char(unsigned char ch, uint8_t* code, int* shift) {
    char_key k = char_table(ch);
    if (k.code == 0) return -1;
    *code = k.code;
    *shift = k.shift;
    return 0;
}

int input_script_parse(const char* text, size_t size, std::vector<script_action>* out, char* err,
                       size_t errsize) {
    // Returns -1 so that a caller can report and leave in one statement. err may be null; a long
    // message is cut to errsize.
    auto fail = [&](int line, const char* what) {
        if (err && errsize) std::snprintf(err, errsize, "line %d: %s", line, what);
        return -1;
    };
    out->clear();
    if (size > SCRIPT_MAX_BYTES) return fail(0, "the script is larger than 4 MiB");
    std::string_view all(text ? text : "", text ? size : 0);
    int line = 0;
    size_t pos = 0;
    while (pos < all.size()) {
        size_t nl = all.find('\n', pos);
        std::string_view s = all.substr(pos, nl == std::string_view::npos ? all.npos : nl - pos);
        // A last line without a newline ends the loop, and a final newline adds no empty line.
        pos = nl == std::string_view::npos ? all.size() : nl + 1;
        // Counted before blank and comment lines are skipped, so numbers match the file as an
        // editor shows it.
        line++;
        if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
        // Runs before the comment test, so a NUL is refused in comment lines too.
        for (char c : s)
            if (c == '\0') return fail(line, "a NUL byte in the line");
        auto w = words(s);
        if (w.empty() || w[0][0] == '#') continue;
        script_action a{};
        a.line = line;
        std::string_view verb = w[0];
        if (same(verb, "key") || same(verb, "down") || same(verb, "up")) {
            a.op = same(verb, "key") ? SCRIPT_KEY : same(verb, "down") ? SCRIPT_DOWN : SCRIPT_UP;
            if (w.size() != 2) return fail(line, "expected one key name");
            if (input_script_key(std::string(w[1]), &a.keys) != 0)
                return fail(line, "unknown key name");
        } else if (same(verb, "type")) {
            a.op = SCRIPT_TYPE;
            // The text is cut from s, not from the words, to keep its inner and trailing blanks.
            // Past the four letters of the verb one separator is dropped: "type", two spaces and
            // "hi" give " hi". A bare "type" gives an empty text.
            size_t at = s.find_first_not_of(" \t");
            at += 4;
            if (at < s.size() && (s[at] == ' ' || s[at] == '\t')) at++;
            a.text = std::string(s.substr(std::min(at, s.size())));
            // Only the result matters here; code and shift are dropped. Tabs and bytes above 0x7F
            // have no key, so they fail.
            for (unsigned char c : a.text) {
                uint8_t code;
                int shift;
                if (input_script_char(c, &code, &shift) != 0)
                    return fail(line, "a character the US keyboard cannot type");
            }
        } else if (same(verb, "move") || same(verb, "click") || same(verb, "press") ||
                   same(verb, "release")) {
            a.op = same(verb, "move")    ? SCRIPT_MOVE
                   : same(verb, "click") ? SCRIPT_CLICK
                   : same(verb, "press") ? SCRIPT_PRESS
                                         : SCRIPT_LIFT;
            // A move takes exactly two coordinates; the other three verbs may add a button.
            if (w.size() < 3 || w.size() > (a.op == SCRIPT_MOVE ? 3u : 4u))
                return fail(line, "expected X Y");
            if (!number(w[1], SCRIPT_MAX_COORD, &a.x) || !number(w[2], SCRIPT_MAX_COORD, &a.y))
                return fail(line, "bad coordinate");
            // Without a button word n keeps its initial 0, the left button.
            if (w.size() == 4) {
                if (same(w[3], "right"))
                    a.n = 1;
                else if (same(w[3], "left"))
                    a.n = 0;
                else
                    return fail(line, "expected left or right");
            }
        } else if (same(verb, "wait")) {
            a.op = SCRIPT_WAIT;
            if (w.size() != 2 || !number(w[1], SCRIPT_MAX_WAIT, &a.n))
                return fail(line, "expected a number of polls");
        } else if (same(verb, "answer")) {
            a.op = SCRIPT_ANSWER;
            if (w.size() != 2) return fail(line, "expected yes, no, ok or cancel");
            if (same(w[1], "yes"))
                a.n = HOST_ID_YES;
            else if (same(w[1], "no"))
                a.n = HOST_ID_NO;
            else if (same(w[1], "ok"))
                a.n = HOST_ID_OK;
            else if (same(w[1], "cancel"))
                a.n = HOST_ID_CANCEL;
            else
                return fail(line, "expected yes, no, ok or cancel");
        } else if (same(verb, "shot")) {
            a.op = SCRIPT_SHOT;
            // The name is a single word, so it cannot contain blanks.
            if (w.size() != 2) return fail(line, "expected one file name");
            a.text = std::string(w[1]);
        } else if (same(verb, "blur") || same(verb, "focus") || same(verb, "lose") ||
                   same(verb, "close")) {
            a.op = same(verb, "blur")    ? SCRIPT_BLUR
                   : same(verb, "focus") ? SCRIPT_FOCUS
                   : same(verb, "close") ? SCRIPT_CLOSE
                                         : SCRIPT_LOSE;
            if (w.size() != 1) return fail(line, "expected nothing after the action");
        } else {
            return fail(line, "unknown action");
        }
        // Reached only by a fully checked action. When a later line fails, the earlier actions
        // stay in out, so the caller must go by the return value.
        out->push_back(std::move(a));
    }
    return 0;
}
