// input_script: the parser of the headless backend's input script (the
// grammar is at the top of lib/host/video.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum script_op {
    SCRIPT_KEY,    // keys: modifiers then the key; press all, release in reverse
    SCRIPT_DOWN,   // keys: press all
    SCRIPT_UP,     // keys: release in reverse
    SCRIPT_TYPE,   // text
    SCRIPT_MOVE,   // x, y
    SCRIPT_CLICK,  // x, y, button (0 left, 1 right)
    SCRIPT_PRESS,  // x, y, button: move there and hold it down
    SCRIPT_LIFT,   // x, y, button: move there and let it go (release)
    SCRIPT_WAIT,   // n polls
    SCRIPT_ANSWER, // n: the HOST_ID_* answer
    SCRIPT_SHOT,   // text: the file
    SCRIPT_BLUR,
    SCRIPT_FOCUS,
    SCRIPT_LOSE,
    SCRIPT_CLOSE, // a close request: the window manager's close button
};

struct script_action {
    script_op op;
    int line;
    int x = 0, y = 0, n = 0;
    std::vector<uint8_t> keys;
    std::string text;
};

constexpr size_t SCRIPT_MAX_BYTES = 4u << 20;
constexpr int SCRIPT_MAX_WAIT = 10000000;
constexpr int SCRIPT_MAX_COORD = 65535;

// Parses a whole script. 0, or -1 with "line N: what is wrong" in err.
int input_script_parse(const char* text, size_t size, std::vector<script_action>* out, char* err,
                       size_t errsize);
// A key name with optional modifiers ("Shift+Tab") into key codes: 0 or -1.
int input_script_key(const std::string& name, std::vector<uint8_t>* codes);
// The US-layout key of a printable character: its key code and whether it
// needs Shift. 0, or -1 when the layout has no key for it.
int input_script_char(unsigned char ch, uint8_t* code, int* shift);
