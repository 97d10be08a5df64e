// Fuzz target: an install type's file list as the copy reads it. The input is
// the list; the CD holds a few files, the destination is C:\DEST, and
// beside it stand files that must never change. After the copy, everything
// in the machine outside C:\DEST (and the list itself) must be as it was:
// no entry of a list may write, make or remove anything elsewhere. Every
// Escape poll answers no, so whole lists run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "fuzz/machine.h"
#include "install/instutil.h"
#include "install/panels.h"
#include "install/settings.h"
#include "lib/db/db.h"
#include "lib/host/host.h"

namespace {

namespace fs = std::filesystem;

void quiet(const char*) {}
void nothing(void) {}
void noText(const char*) {}
int yes(const char*, const char*) {
    return 1;
}
void noProgress(uint32_t, uint32_t) {}
int never(void) {
    return 0;
}
int no(const char*) {
    return 0;
}

const InstallUi kQuiet = {
    .showBackground = noText,
    .hideMouse = nothing,
    .showMouse = nothing,
    .step = noText,
    .progressInit = yes,
    .progressUpdate = noProgress,
    .progressClose = nothing,
    .notice = noText,
    .pollCancel = never,
    .askCancel = no,
    .stopRequested = nullptr,
};

fs::path root;
std::map<std::string, std::string> before; // everything but C:\DEST and the list

std::map<std::string, std::string> snapshot() {
    std::map<std::string, std::string> s;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::string rel = it->path().lexically_relative(root).string();
        if (rel == "drive_c/DEST" || rel.rfind("drive_c/DEST/", 0) == 0 ||
            rel == "drive_c/FUZZCD/T.LST")
            continue;
        if (it->is_symlink())
            s[rel] = "<link>";
        else if (it->is_directory())
            s[rel] = "<dir>";
        else {
            std::ifstream in(it->path(), std::ios::binary);
            s[rel] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return s;
}

bool ready() {
    static int state = 0;
    if (state == 0) {
        state = -1;
        if (!fuzz_machine_ready("filelist")) return false;
        root = host_root();
        fs::path c = root / "drive_c";
        fs::create_directories(c / "FUZZCD" / "DIR");
        fs::create_directories(c / "SENTINEL");
        std::ofstream(c / "FUZZCD" / "A.TXT") << "a";
        std::ofstream(c / "FUZZCD" / "DIR" / "B.TXT") << "b";
        std::ofstream(c / "SENTINEL" / "KEEP.TXT") << "keep";
        std::ofstream(c / "FUZZCD" / "INSTALL.INI")
            << "[Install]\nInstallTypes=T\n[T]\nList=T.LST\n";
        if (db_init(nullptr, nullptr, "C:\\FUZZCD") < 0 || !initSettings()) return false;
        instSetMessageFunc(quiet);
        instSetDebugFunc(nullptr);
        panelsSetUi(&kQuiet);
        std::snprintf(sourcePath, sizeof sourcePath, "C:\\FUZZCD");
        std::snprintf(destPath, sizeof destPath, "C:\\DEST");
        numInstTypes = 1;
        std::snprintf(instTypes[0].name, sizeof instTypes[0].name, "T");
        installType = 0;
        before = snapshot();
        state = 1;
    }
    return state == 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!ready()) return 0;
    fs::path c = root / "drive_c";
    std::error_code ec;
    fs::remove_all(c / "DEST", ec);
    fs::create_directories(c / "DEST");
    {
        std::ofstream list(c / "FUZZCD" / "T.LST", std::ios::binary);
        list.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    currentState = 0;
    transferFiles();
    if (currentState != 0) std::abort(); // nothing answered yes
    if (snapshot() != before) std::abort();
    return 0;
}
