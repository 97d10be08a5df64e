// Fuzz target: the headless input script parser.
#include "lib/host/input_script.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

// Parses the raw bytes, which have no closing NUL, and traps if a refusal or any accepted action
// breaks the checks below.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<script_action> actions;
    char err[160];
    if (input_script_parse(reinterpret_cast<const char*>(data), size, &actions, err, sizeof err) !=
        0) {
        // A refusal always names its line.
        if (std::strncmp(err, "line ", 5) != 0) __builtin_trap();
        return 0;
    }
    for (const auto& a : actions) {
        if (a.line <= 0) __builtin_trap();
        // Key ops must carry one to eight keys; other ops may hold any number.
        if ((a.op == SCRIPT_KEY || a.op == SCRIPT_DOWN || a.op == SCRIPT_UP) &&
            (a.keys.empty() || a.keys.size() > 8))
            __builtin_trap();
        // Checked whatever the op, both ends included, so even a key action must leave x and y in
        // range.
        if (a.x < 0 || a.x > SCRIPT_MAX_COORD || a.y < 0 || a.y > SCRIPT_MAX_COORD)
            __builtin_trap();
    }
    return 0;
}
