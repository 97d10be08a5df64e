// text: the texts the programs hand to the host.
//
// Texts on a CD are in the Windows code page (1252); the host speaks UTF-8.
// Everything that shows a text through the host converts it here: window
// titles and system boxes (video.cpp), the headless transcript, the terminal
// and the debugger output. The programs above pass their texts as they are.
//
// Index
//   conversion ........ host_text_utf8, host_text_is_utf8, host_text_utf16, host_text_cp1252
//   showing ........... host_text_terminal, host_text_quoted, host_text_wrap
//   the user's terminal  host_error_line
//   debugger output ... host_debug_switch, host_debug_enabled, host_debug_output,
//                       host_debug_printf, host_debug_vprintf
//
// Debugger output is where a program's trace lines go (the launcher's;
// the window library has its own channels). Nobody sees it unless
// "DEBUGACTIVE" names a channel, the same switch the window library reads:
// "log" writes the lines to "debug.log" in the current folder (emptied at the
// first line), "mono", "screen" and "pyx" to standard output (a program
// without the window library has no text screen and no debug window). Any
// other value, and no value, drops them.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

// A text as UTF-8. A text that is valid UTF-8 as a whole comes back unchanged
// (plain ASCII included); any other text is read as Windows-1252, one byte a
// character. The five bytes that code page leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) become U+FFFD. Null gives "".
std::string host_text_utf8(const char* text);
// Whether size bytes are valid UTF-8: no overlong forms, no surrogates,
// nothing past U+10FFFF, no sequence cut short.
bool host_text_is_utf8(const char* text, size_t size);
// The text, read as host_text_utf8 reads it, in UTF-16 (files in Windows
// formats that store wide strings), and in Windows-1252 with '?' for every
// character that code page lacks (their 8-bit fields).
std::u16string host_text_utf16(const char* text);
std::string host_text_cp1252(const char* text);

// host_text_utf8 made safe for a terminal or a log: control characters other
// than tab and newline (C0, DEL and the C1 range) become U+FFFD, so a text
// from a CD cannot drive the terminal.
std::string host_text_terminal(const char* text);
// The text in double quotes with \" \\ \n \r escaped (transcript lines).
std::string host_text_quoted(const std::string& text);
// Breaks the lines of a UTF-8 text that are longer than columns characters,
// at the last space that keeps them within (the space is dropped), or after
// columns characters when there is none. Existing line breaks stay.
std::string host_text_wrap(const std::string& text, size_t columns);

// A line for the user (an error a program reports, naming the program and
// the file): standard error, converted with host_text_terminal, and the
// transcript (QV_TRANSCRIPT) as `error "TEXT"`.
void host_error_line(const char* text);

// The channel "DEBUGACTIVE" names, read now: the word in any letter case.
// The window library and the debugger output both take it from here.
enum HostDebugChannel {
    HOST_DEBUG_NONE = 0, // unset, empty or any other word
    HOST_DEBUG_MONO,     // "mono"
    HOST_DEBUG_LOG,      // "log"
    HOST_DEBUG_SCREEN,   // "screen"
    HOST_DEBUG_WINDOW,   // "pyx"
};
int host_debug_switch(void);
// Whether debugger output is shown ("DEBUGACTIVE", read once).
int host_debug_enabled(void);
// Debugger output: the text as it is (no line break added), converted with
// host_text_terminal; nothing when it is not shown.
void host_debug_output(const char* text);
// Formats (at most 1023 bytes are kept) and writes as host_debug_output.
void host_debug_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void host_debug_vprintf(const char* format, va_list args);
