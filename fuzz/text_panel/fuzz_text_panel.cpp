// Fuzz target: a licence or readme text as the installer's text panel takes
// it from the CD. textPanelNormalize works in place on a buffer one byte
// longer than the text; whatever the bytes, it must stay inside that buffer,
// never grow the text, end it with a NUL, and leave no byte the panel cannot
// draw: no CR, no tab, no other control byte but the line feed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "install/panels.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly size + 1 bytes, so the sanitizer sees any write past the end.
    std::vector<char> text(size + 1, '\x7F');
    if (size) std::memcpy(text.data(), data, size);
    size_t n = textPanelNormalize(text.data(), size);
    if (n > size || text[n] != '\0') std::abort();
    for (size_t i = 0; i < n; i++) {
        unsigned char c = (unsigned char)text[i];
        if ((c < 0x20 && c != '\n') || c == 0x7F) std::abort();
    }
    return 0;
}
