// regops: the uninstaller's registry operations (see regops.h).
//
// lib/host/registry.h opens, queries and deletes keys but does not list a
// key's subkeys or values, which the uninstaller needs: to find the App Paths
// and Uninstall entries of the product, and to make sure a key it deletes
// holds nothing the installer did not put there. Those two questions are
// answered from a snapshot of the registry file in the host's own canonical
// form (host_reg_reformat, which also validates it): key headers and the
// names of the values below them. Every change still goes through the host
// calls, under their lock.
#include "tools/qvuninst/regops.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "lib/host/host.h"
#include "lib/host/registry.h"
#include "tools/qvuninst/uninstlog.h"

namespace {

constexpr const char* kMachine = "HKEY_LOCAL_MACHINE\\";

std::string g_error;

struct KeyInfo {
    std::string path; // below HKEY_LOCAL_MACHINE
    std::vector<std::string> values;
};

// The HKEY_LOCAL_MACHINE keys of the registry file with their value names.
// False when the file cannot be read or is damaged.
bool snapshot(std::vector<KeyInfo>* keys) {
    keys->clear();
    if (host_init() != HOST_OK) return false;
    std::ifstream in(std::string(host_root()) + "/registry.reg", std::ios::binary);
    if (!in) {
        g_error = "the registry file cannot be read";
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    char* canon = nullptr;
    size_t size = 0;
    if (host_reg_reformat(text.data(), text.size(), &canon, &size) != HOST_OK) {
        g_error = host_reg_last_error();
        return false;
    }
    std::string form(canon, size);
    free(canon);

    KeyInfo* cur = nullptr;
    bool continued = false; // the previous value line ends with a backslash
    size_t pos = 0;
    while (pos < form.size()) {
        size_t end = form.find("\r\n", pos);
        if (end == std::string::npos) end = form.size();
        std::string line = form.substr(pos, end - pos);
        pos = end + 2;
        bool wasContinued = continued;
        continued = !line.empty() && line.back() == '\\';
        if (wasContinued) continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            std::string path = line.substr(1, line.size() - 2);
            cur = nullptr;
            size_t n = strlen(kMachine);
            if (path.size() > n && host_ieq(path.substr(0, n), kMachine)) {
                keys->push_back(KeyInfo{path.substr(n), {}});
                cur = &keys->back();
            }
            continued = false;
            continue;
        }
        if (!cur || line.empty()) continue;
        if (line[0] == '@') {
            cur->values.push_back("");
        } else if (line[0] == '"') {
            std::string name;
            for (size_t i = 1; i < line.size() && line[i] != '"'; i++) {
                if (line[i] == '\\' && i + 1 < line.size() &&
                    (line[i + 1] == '\\' || line[i + 1] == '"'))
                    i++;
                name.push_back(line[i]);
            }
            cur->values.push_back(name);
        }
    }
    return true;
}

// Subkey names of parent found in a snapshot (named directly or through a
// longer header), each once.
std::vector<std::string> childrenOf(const std::vector<KeyInfo>& keys, const std::string& parent) {
    std::vector<std::string> out;
    std::string prefix = parent + "\\";
    for (const KeyInfo& k : keys) {
        if (k.path.size() <= prefix.size() || !host_ieq(k.path.substr(0, prefix.size()), prefix))
            continue;
        std::string rest = k.path.substr(prefix.size());
        std::string child = rest.substr(0, rest.find('\\'));
        bool seen = false;
        for (const std::string& c : out) seen = seen || host_ieq(c, child);
        if (!seen && !child.empty()) out.push_back(child);
    }
    return out;
}

} // namespace

std::string regopLastError() {
    return g_error;
}

int regopDeleteKey(const std::string& keyPath, const char* const* allowedValues) {
    g_error.clear();
    HostRegKey* key = nullptr;
    int rc = host_reg_open(HOST_HKEY_LOCAL_MACHINE, keyPath.c_str(), &key);
    if (rc == HOST_ENOENT) return REGOP_GONE;
    if (rc != HOST_OK) {
        g_error = host_reg_last_error();
        return REGOP_FAILED;
    }
    host_reg_close(key);

    std::vector<KeyInfo> keys;
    if (!snapshot(&keys)) return REGOP_FAILED;
    if (!childrenOf(keys, keyPath).empty()) return REGOP_HASSUBKEYS;
    for (const KeyInfo& k : keys) {
        if (!host_ieq(k.path, keyPath)) continue;
        for (const std::string& v : k.values) {
            bool allowed = false;
            for (const char* const* a = allowedValues; a && *a; a++)
                allowed = allowed || host_ieq(v, *a);
            if (!allowed) return REGOP_NOTEMPTY;
        }
    }
    rc = host_reg_delete_key(HOST_HKEY_LOCAL_MACHINE, keyPath.c_str());
    if (rc == HOST_OK) return REGOP_REMOVED;
    if (rc == HOST_ENOENT) return REGOP_GONE;
    if (rc == HOST_ENOTEMPTY) return REGOP_HASSUBKEYS;
    g_error = host_reg_last_error();
    return REGOP_FAILED;
}

bool regopSubkeys(const std::string& keyPath, std::vector<std::string>* out) {
    g_error.clear();
    std::vector<KeyInfo> keys;
    out->clear();
    if (!snapshot(&keys)) return false;
    *out = childrenOf(keys, keyPath);
    return true;
}

bool regopCheckReadWrite() {
    g_error.clear();
    std::vector<KeyInfo> keys;
    if (!snapshot(&keys)) return false;
    // A name no product uses, directly below the root, so making it makes no
    // other key; a leftover of an interrupted check is simply deleted.
    constexpr const char* kScratch = "Quorvale Uninstaller Check";
    HostRegKey* key = nullptr;
    int rc = host_reg_create(HOST_HKEY_LOCAL_MACHINE, kScratch, &key, nullptr);
    if (rc == HOST_OK) {
        host_reg_close(key);
        rc = host_reg_delete_key(HOST_HKEY_LOCAL_MACHINE, kScratch);
    }
    if (rc != HOST_OK) {
        g_error = host_reg_last_error();
        if (g_error.empty()) g_error = "the registry cannot be changed";
        return false;
    }
    return true;
}

bool regopGetString(const std::string& keyPath, const char* name, std::string* out) {
    HostRegKey* key = nullptr;
    if (host_reg_open(HOST_HKEY_LOCAL_MACHINE, keyPath.c_str(), &key) != HOST_OK) return false;
    char value[1024];
    int rc = host_reg_query_string(key, name, value, sizeof value);
    host_reg_close(key);
    if (rc != HOST_OK) return false;
    *out = value;
    return true;
}

bool regopProgramsDir(std::string* out) {
    HostRegKey* key = nullptr;
    if (host_reg_open(HOST_HKEY_CURRENT_USER, HOST_REG_SHELL_FOLDERS, &key) != HOST_OK)
        return false;
    char value[1024];
    int rc = host_reg_query_string(key, "Programs", value, sizeof value);
    host_reg_close(key);
    if (rc != HOST_OK || !value[0]) return false;
    *out = value;
    return true;
}
