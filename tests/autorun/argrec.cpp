// A stand-in for the programs the launcher starts (setup, the game, Ereg,
// the viewer, the uninstaller). It appends one line to the file named by
// QV_ARGREC:  ARGV0|CWD|ARG1|ARG2...  where ARGV0 is the name it was
// started as (the command line's first token) and CWD its host working
// directory. With QV_ARGREC_SLEEP_MS it then
// sleeps that long and appends "ARGV0|end", so a test can tell whether the
// launcher waited for it. With QV_ARGREC_REPORT, an argument /REPORT=C:\PATH
// gets that text (each "|" a line break) written to $QV_ROOT/drive_c/PATH,
// as setup /VERIFY writes its report. It exits with QV_ARGREC_EXIT (default 0).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    const char* log = std::getenv("QV_ARGREC");
    std::string name = argv[0];
    std::string line = name + "|" + std::filesystem::current_path().string();
    for (int i = 1; i < argc; i++) line += std::string("|") + argv[i];
    auto append = [log](const std::string& text) {
        if (!log) return;
        FILE* f = std::fopen(log, "a");
        if (!f) return;
        std::fprintf(f, "%s\n", text.c_str());
        std::fclose(f);
    };
    append(line);
    const char* report = std::getenv("QV_ARGREC_REPORT");
    const char* root = std::getenv("QV_ROOT");
    for (int i = 1; report && root && i < argc; i++) {
        if (std::strncmp(argv[i], "/REPORT=C:\\", 11) != 0) continue;
        std::string path = std::string(root) + "/drive_c/" + (argv[i] + 11);
        for (char& c : path)
            if (c == '\\') c = '/';
        if (FILE* f = std::fopen(path.c_str(), "w")) {
            for (const char* p = report; *p; p++) std::fputc(*p == '|' ? '\n' : *p, f);
            std::fclose(f);
        }
    }
    if (const char* ms = std::getenv("QV_ARGREC_SLEEP_MS")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));
        append(name + "|end");
    }
    const char* code = std::getenv("QV_ARGREC_EXIT");
    return code ? std::atoi(code) : 0;
}
