// Test helper started by the process and end-program tests. Writes its working directory and
// then each argument, one a line, to the file named by QV_RECORD (written to
// a temporary name and renamed, so a reader never sees half a record). When
// QV_WAIT_FOR names a file, first waits (10 s at most) for it to appear and
// records "go" or "timeout" as the last line. With QV_FDS set, records
// "fds N" last: the number of open descriptors above stderr. With
// QV_RECORD_CMDLINE set, records "cmdline TEXT" last: the whole command line
// handed down in QV_CMDLINE. Exits with QV_EXIT (default 0).
#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    const char* wait_for = getenv("QV_WAIT_FOR");
    bool go = false;
    if (wait_for && *wait_for)
        for (int i = 0; i < 1000 && !(go = access(wait_for, F_OK) == 0); i++) usleep(10000);
    int fds = 0;
    for (int fd = 3; fd < 1024; fd++) fds += fcntl(fd, F_GETFD) != -1;
    const char* rec = getenv("QV_RECORD");
    if (rec && *rec) {
        std::string tmp = std::string(rec) + ".part";
        FILE* f = fopen(tmp.c_str(), "w");
        if (!f) return 99;
        char cwd[4096];
        fprintf(f, "%s\n", getcwd(cwd, sizeof cwd) ? cwd : "?");
        for (int i = 0; i < argc; i++) fprintf(f, "%s\n", argv[i]);
        if (wait_for && *wait_for) fprintf(f, "%s\n", go ? "go" : "timeout");
        if (getenv("QV_FDS")) fprintf(f, "fds %d\n", fds);
        if (getenv("QV_RECORD_CMDLINE"))
            fprintf(f, "cmdline %s\n", getenv("QV_CMDLINE") ? getenv("QV_CMDLINE") : "<none>");
        fclose(f);
        rename(tmp.c_str(), rec);
    }
    const char* e = getenv("QV_EXIT");
    return e ? atoi(e) : 0;
}
