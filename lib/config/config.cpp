// config: INI text read into a Config, queried by section and key.
//
// Index
//   memory hooks ........ cfgRegisterMem (value strings and comma lists)
//   sections ............ addSection, section_of
//   values .............. cfgGetString, cfgSetString, cfgGetValue, cfgSetValue
//   parsing ............. stripWhiteSpace, splitLine, cfgParseLine, parseLine,
//                         cfgLoad, cfgResetSection
//   writing ............. cfgSave
//   comma lists ......... cfgGetCommaList, cfgFreeCommaList
//
// A Config is a table of section names whose records are tables (one
// assoc_array each); a section's table maps keys to a char* value string
// owned by the Config. Names compare in the tables' key order (letters A-Z
// without regard to case).
//
// Line grammar (parseLine): a ';' anywhere ends the line; a '[' followed
// later by ']' makes a header whose stripped inner text becomes the current
// section; otherwise a line with '=' is key=value, both stripped of the
// bytes 0x09-0x0D and 0x20. Everything else is ignored. The current section
// name is one process-wide 256-byte buffer starting as "Unknown" and is not
// reset between loads, so keys at the top of a file go into the section the
// previous load ended in.
//
// Decisions where the format leaves room:
//   - Lines are read in pieces of at most 255 characters; each piece is
//     parsed as a line of its own. A NUL byte inside a piece ends its text:
//     what follows it up to the end of that piece is ignored.
//   - cfgGetCommaList on a value made of commas only (and whitespace-free:
//     no item at all) returns null and leaves the count untouched, exactly
//     as for an absent key or an empty value.
//   - cfgSave returns 0 when a write or the closing of the file fails, not
//     only when the file cannot be opened: a configuration that did not
//     reach the disk is not reported as saved.
//   - cfgGetValue saturates at INT_MIN/INT_MAX where the digits would not
//     fit an int (atoi would be undefined there).
//   - cfgRegisterMem: all three functions non-null install them; any null
//     restores the C library's routines.
#include "lib/config/config.h"

#include "lib/db/db.h"
#include "lib/host/host.h"
#include "lib/host/replace.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void* default_malloc(size_t n) {
    return std::malloc(n);
}
void* default_realloc(void* p, size_t n) {
    return std::realloc(p, n);
}
void default_free(void* p) {
    std::free(p);
}

cfg_malloc_func cfg_malloc = default_malloc;
cfg_realloc_func cfg_realloc = default_realloc;
cfg_free_func cfg_free = default_free;

constexpr int CFG_LINE = 256;        // line buffer: at most 255 characters per read
constexpr int CFG_SECTION_KEYS = 10; // key slots of a new section

char current_section[256] = "Unknown";

char* cfg_strdup(const char* s) {
    size_t n = std::strlen(s) + 1;
    char* d = static_cast<char*>(cfg_malloc(n));
    if (d) std::memcpy(d, s, n);
    return d;
}

bool is_space(unsigned char c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

// The section table stored as the record of `name`, or null.
assoc_array* section_of(Config* cfg, const char* name) {
    int i = assoc_search(cfg, name);
    if (i < 0) return nullptr;
    return static_cast<assoc_array*>(cfg->list[i].data);
}

int addSection(Config* cfg, const char* name) {
    if (assoc_search(cfg, name) >= 0) return 1;
    assoc_array section;
    if (assoc_init(&section, CFG_SECTION_KEYS, sizeof(char*), nullptr)) return 0;
    if (assoc_insert(cfg, name, &section)) {
        assoc_free(&section);
        return 0;
    }
    return 1;
}

void free_section(assoc_array* section) {
    if (!section || section->init_flag != ASSOC_INIT_FLAG) return;
    for (int i = 0; i < section->size; i++) {
        char** value = static_cast<char**>(section->list[i].data);
        if (value && *value) cfg_free(*value);
    }
    assoc_free(section);
}

// Trims the bytes 0x09-0x0D and 0x20 from both ends, in place.
void stripWhiteSpace(char* s) {
    size_t n = std::strlen(s);
    while (n > 0 && is_space((unsigned char)s[n - 1])) n--;
    s[n] = 0;
    size_t lead = 0;
    while (lead < n && is_space((unsigned char)s[lead])) lead++;
    if (lead) std::memmove(s, s + lead, n - lead + 1);
}

// Splits at the first '=' (which must be there): key before, value after,
// both stripped. Works in place on the line.
void splitLine(char* line, char** key, char** value) {
    char* eq = std::strchr(line, '=');
    *eq = 0;
    *key = line;
    *value = eq + 1;
    stripWhiteSpace(*key);
    stripWhiteSpace(*value);
}

void parseLine(Config* cfg, char* line) {
    CfgLine l;
    switch (cfgParseLine(line, &l)) {
        case CFG_LINE_SECTION:
            std::snprintf(current_section, sizeof current_section, "%s", l.name);
            break;
        case CFG_LINE_KEY:
            cfgSetString(cfg, current_section, l.name, l.value);
            break;
        default:
            break;
    }
}

// Output for cfgSave: plain file or archive stream.
struct cfg_out {
    FILE* file;
    db_file* db;
    bool ok;
};

void put(cfg_out& out, const char* s) {
    size_t n = std::strlen(s);
    if (n == 0 || !out.ok) return;
    size_t done = out.db ? db_fwrite(s, 1, n, out.db) : std::fwrite(s, 1, n, out.file);
    if (done != n) out.ok = false;
}

} // namespace

int cfgParseLine(char* line, CfgLine* out) {
    *out = CfgLine{CFG_LINE_IGNORED, nullptr, nullptr};
    if (!line) return CFG_LINE_IGNORED;
    if (char* semi = std::strchr(line, ';')) *semi = 0;
    if (char* open = std::strchr(line, '[')) {
        if (char* close = std::strchr(open + 1, ']')) {
            *close = 0;
            stripWhiteSpace(open + 1);
            out->kind = CFG_LINE_SECTION;
            out->name = open + 1;
            return out->kind;
        }
    }
    if (!std::strchr(line, '=')) return CFG_LINE_IGNORED;
    splitLine(line, &out->name, &out->value);
    out->kind = CFG_LINE_KEY;
    return out->kind;
}

void cfgResetSection(void) {
    std::snprintf(current_section, sizeof current_section, "Unknown");
}

void cfgRegisterMem(cfg_malloc_func m, cfg_realloc_func r, cfg_free_func f) {
    if (m && r && f) {
        cfg_malloc = m;
        cfg_realloc = r;
        cfg_free = f;
    } else {
        cfg_malloc = default_malloc;
        cfg_realloc = default_realloc;
        cfg_free = default_free;
    }
}

int cfgInit(Config* cfg, int sections) {
    if (!cfg) return 0;
    return assoc_init(cfg, sections, sizeof(assoc_array), nullptr) == 0 ? 1 : 0;
}

void cfgExit(Config* cfg) {
    if (!cfg || cfg->init_flag != ASSOC_INIT_FLAG) return;
    for (int i = 0; i < cfg->size; i++) free_section(static_cast<assoc_array*>(cfg->list[i].data));
    assoc_free(cfg);
}

int cfgGetString(Config* cfg, const char* section, const char* key, char** value) {
    if (!cfg || !section || !key || !value) return 0;
    assoc_array* s = section_of(cfg, section);
    if (!s) return 0;
    int i = assoc_search(s, key);
    if (i < 0 || !s->list[i].data) return 0;
    *value = *static_cast<char**>(s->list[i].data);
    return 1;
}

int cfgSetString(Config* cfg, const char* section, const char* key, const char* value) {
    if (!cfg || !section || !key || !value) return 0;
    if (!addSection(cfg, section)) return 0;
    assoc_array* s = section_of(cfg, section);
    if (!s) return 0;
    // Copy first: the value may be the stored string it replaces, and the
    // key may be the stored name that removing the entry releases.
    char* copy = cfg_strdup(value);
    std::string own_key;
    int i = assoc_search(s, key);
    if (i >= 0) {
        if (key == s->list[i].name) key = (own_key = key).c_str();
        char** old = static_cast<char**>(s->list[i].data);
        if (old && *old) cfg_free(*old);
        assoc_delete(s, key);
    }
    if (!copy) return 0;
    if (assoc_insert(s, key, &copy)) {
        cfg_free(copy);
        return 0;
    }
    return 1;
}

int cfgGetValue(Config* cfg, const char* section, const char* key, int* value) {
    char* text;
    if (!value || !cfgGetString(cfg, section, key, &text)) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (is_space(*p)) p++;
    bool neg = false;
    if (*p == '+' || *p == '-') neg = *p++ == '-';
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        v = v * 10 + (*p - '0');
        if (v > (long long)INT_MAX + 1) v = (long long)INT_MAX + 1; // saturate
    }
    if (neg) v = -v;
    *value = v > INT_MAX ? INT_MAX : (int)v;
    return 1;
}

int cfgSetValue(Config* cfg, const char* section, const char* key, int value) {
    char text[20];
    std::snprintf(text, sizeof text, "%d", value);
    return cfgSetString(cfg, section, key, text);
}

int cfgLoad(Config* cfg, const char* filename, int source) {
    if (!cfg || !filename) return 0;
    char line[CFG_LINE];
    if (source == 1) {
        db_file* f = db_fopen(filename, "rt");
        if (!f) return 1;
        while (db_fgets(line, sizeof line, f)) parseLine(cfg, line);
        db_fclose(f);
    } else {
        FILE* f = host_fopen(filename, "rt");
        if (!f) return 1;
        while (std::fgets(line, sizeof line, f)) parseLine(cfg, line);
        std::fclose(f);
    }
    return 1;
}

int cfgSave(Config* cfg, const char* filename, int target) {
    // A configuration never set up (or released by cfgExit) has nothing to
    // write: the file is left alone.
    if (!cfg || !filename || cfg->init_flag != ASSOC_INIT_FLAG) return 0;
    cfg_out out{nullptr, nullptr, true};
    HostReplace plain;
    if (target == 1)
        out.db = db_fopen(filename, "wt");
    else if (host_replace_open(filename, HOST_REPLACE_SYNC, &plain) == HOST_OK)
        out.file = plain.fp;
    if (!out.db && !out.file) return 0;
    for (int i = 0; i < cfg->size; i++) {
        put(out, "[");
        put(out, cfg->list[i].name);
        put(out, "]\n");
        const assoc_array* s = static_cast<const assoc_array*>(cfg->list[i].data);
        for (int k = 0; s && k < s->size; k++) {
            const char* const* value = static_cast<const char* const*>(s->list[k].data);
            put(out, s->list[k].name);
            put(out, "=");
            put(out, value && *value ? *value : "");
            put(out, "\n");
        }
        put(out, "\n");
    }
    if (out.db) return db_fclose(out.db) == 0 && out.ok ? 1 : 0;
    if (!out.ok) {
        host_replace_abort(&plain);
        return 0;
    }
    return host_replace_commit(&plain) == HOST_OK ? 1 : 0;
}

char** cfgGetCommaList(Config* cfg, const char* section, const char* key, int* count) {
    char* value;
    if (!count || !cfgGetString(cfg, section, key, &value) || !value[0]) return nullptr;
    char* work = cfg_strdup(value);
    if (!work) return nullptr;
    char** list = static_cast<char**>(cfg_malloc(sizeof(char*)));
    int n = 0;
    bool ok = list != nullptr;
    // Split like strtok: runs of commas are one separator, no empty items.
    for (char* p = work; ok && *p;) {
        while (*p == ',') p++;
        if (!*p) break;
        char* item = p;
        while (*p && *p != ',') p++;
        if (*p) *p++ = 0;
        while (is_space((unsigned char)*item)) item++;
        char* copy = cfg_strdup(item);
        char** grown =
            copy ? static_cast<char**>(cfg_realloc(list, (n + 2) * sizeof(char*))) : nullptr;
        if (!grown) {
            if (copy) cfg_free(copy);
            ok = false;
            break;
        }
        list = grown;
        list[n++] = copy;
        list[n] = nullptr; // the spare slot carries no value
    }
    cfg_free(work);
    if (!ok || n == 0) {
        if (list) cfgFreeCommaList(list, n);
        return nullptr;
    }
    *count = n;
    return list;
}

void cfgFreeCommaList(char** list, int count) {
    if (!list) return;
    for (int i = 0; i < count; i++)
        if (list[i]) cfg_free(list[i]);
    cfg_free(list);
}
