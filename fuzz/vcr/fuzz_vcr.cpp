// Fuzz target: input recordings. The input is written to a file and played
// back on the headless display: a recording is refused with a message that
// names the file, or it is whole (entries to its last byte) and plays for a
// while without touching anything outside the file's entries.
#include "lib/host/video.h"
#include "lib/pyx/vcr.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::string g_path;
int g_endings = 0;

bool ready() {
    static int state = 0;
    if (state == 0) {
        state = -1;
        if (video_select("headless") != 0) return false;
        g_path = (std::filesystem::temp_directory_path() /
                  ("qv_fuzz_vcr_" + std::to_string(getpid()) + ".vcr"))
                     .string();
        std::atexit([] { std::remove(g_path.c_str()); });
        state = 1;
    }
    return state == 1;
}

bool put(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(g_path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!ready() || !put(data, size)) return 0;
    // The entries the bytes hold, decoded in memory.
    size_t whole = 0;
    vcr_event e;
    for (int n; (n = vcr_decode_event(data + whole, size - whole, &e)) > 0;) {
        if (n != 14 && n != 24) __builtin_trap();
        whole += size_t(n);
    }
    g_endings = 0;
    if (vcr_play(g_path.c_str(), VCR_STOP_KEY, [](int) { g_endings++; }) != 1) {
        if (!std::strstr(vcr_error(), g_path.c_str())) __builtin_trap();
        if (vcr_status() != VCR_IDLE) __builtin_trap();
        return 0;
    }
    // Accepted: nothing of it is cut off.
    if (whole != size || size == 0) __builtin_trap();
    for (int tick = 0; tick < 200 && vcr_status() == VCR_PLAYING; tick++) vcr_update();
    vcr_stop();
    if (g_endings != 1 || vcr_status() != VCR_IDLE) __builtin_trap();
    return 0;
}
