// doscmdln: the command-line record. Element 0 is the program's full path;
// every further element is one white-space separated word of the command
// line. No quoting is recognised: "a b" gives the two words "a and b".
#pragma once

struct DOSCmdLine {
    int argc;
    char** argv;
};

enum { DOSCMDLINE_PATH_MAX = 256 };

void DOSCmdLineInit(DOSCmdLine* cmd, const char* text);
// 1, or 0 after releasing everything on any failure.
int DOSCmdLineCreate(DOSCmdLine* cmd, const char* text);
void DOSCmdLineDestroy(DOSCmdLine* cmd);
int DOSCmdLineFatalError(DOSCmdLine* cmd);
