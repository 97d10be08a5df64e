// script_probe NAME: a small program driven by the headless input script,
// for the tests of programs started under a script. It polls and logs to
// QV_PROBE_LOG, one line each, prefixed with NAME:
//   every key pressed ("NAME key XX", the code in hex);
//   F1: starts QV_PROBE_CHILD (a command line) and waits for it;
//   F2: starts it without waiting and ends;
//   F3: a yes/no box, F4: an OK box ("NAME box yes");
//   Esc: ends ("NAME end").
// "script_probe NAME quiet" logs "NAME quiet" and ends without reading the
// script. Starts nest three deep at most (QV_PROBE_DEPTH counts them), so a
// program that read the script from its start again could not start
// programs without end.
#include "lib/host/host.h"
#include "lib/host/video.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* g_name = "probe";

void log_line(const char* fmt, const char* a = "", int n = 0) {
    const char* path = std::getenv("QV_PROBE_LOG");
    if (!path) return;
    FILE* f = std::fopen(path, "a");
    if (!f) return;
    std::fprintf(f, "%s ", g_name);
    std::fprintf(f, fmt, a, n);
    std::fputc('\n', f);
    std::fclose(f);
}

const char* answer(int id) {
    return id == HOST_ID_YES ? "yes" : id == HOST_ID_NO ? "no" : id == HOST_ID_OK ? "ok" : "cancel";
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) g_name = argv[1];
    if (argc > 2 && std::strcmp(argv[2], "quiet") == 0) {
        log_line("quiet%s");
        return 0;
    }
    if (host_init() != 0) return 1;
    const char* child = std::getenv("QV_PROBE_CHILD");
    for (;;) {
        video_pump();
        video_key k;
        while (video_read_key(&k)) {
            if (!k.down) continue;
            char hex[8];
            std::snprintf(hex, sizeof hex, "%02X", k.code);
            log_line("key %s", hex);
            switch (k.code) {
                case 0x01:
                    log_line("end%s");
                    return 0;
                case 0x3B:
                case 0x3C: {
                    const char* d = std::getenv("QV_PROBE_DEPTH");
                    int depth = d ? std::atoi(d) : 0;
                    if (depth >= 3) {
                        log_line("too deep%s");
                        return 1;
                    }
                    setenv("QV_PROBE_DEPTH", std::to_string(depth + 1).c_str(), 1);
                    int status = 0;
                    if (host_run(nullptr, child, nullptr, k.code == 0x3B, &status) != 0)
                        log_line("cannot start %s", child ? child : "");
                    if (k.code == 0x3C) {
                        log_line("end%s");
                        return 0;
                    }
                    break;
                }
                case 0x3D:
                    log_line("box %s", answer(host_msgbox(g_name, "Go on?", HOST_MB_YESNO)));
                    break;
                case 0x3E:
                    log_line("box %s", answer(host_msgbox(g_name, "Done.", HOST_MB_OK)));
                    break;
                default:
                    break;
            }
        }
    }
}
