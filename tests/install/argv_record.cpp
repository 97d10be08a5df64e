// A small program the end-program tests start. Writes its working directory
// and then each argument, one a line, to the file named by QV_RECORD (through
// a temporary name, so a reader never sees half a record), and exits with
// QV_EXIT (default 0).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    const char* rec = getenv("QV_RECORD");
    if (rec && *rec) {
        std::string tmp = std::string(rec) + ".part";
        FILE* f = fopen(tmp.c_str(), "w");
        if (!f) return 99;
        char cwd[4096];
        fprintf(f, "%s\n", getcwd(cwd, sizeof cwd) ? cwd : "?");
        for (int i = 0; i < argc; i++) fprintf(f, "%s\n", argv[i]);
        fclose(f);
        rename(tmp.c_str(), rec);
    }
    const char* e = getenv("QV_EXIT");
    return e ? atoi(e) : 0;
}
