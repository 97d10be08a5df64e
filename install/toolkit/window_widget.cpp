// window_widget: the text region and text field calls on the current
// managed window (declared in widget.h, the widgets' own module).
#include "install/toolkit/widget.h"
#include "install/toolkit/window_internal.h"

namespace {

// Added to a field's 1-based handle to form the code passed to its dispatcher: handle 3 gives
// 0x403.
constexpr int kDispatchBit = 0x400; // the release code of a field's button

} // namespace

// Needs a current window and returns -1 without one; the calls below that take a handle go by it
// alone, whichever window is current.
int windowAddTextRegion(int x, int y, int width, int font, int justify, int color, int bgColor) {
    ManagedWindow* w = windowCurrent();
    return w ? win_add_text_region(w->winId, x, y, width, font, justify, color, bgColor) : -1;
}

int windowPrintTextRegion(int handle, const char* text) {
    return win_print_text_region(handle, text);
}

int windowUpdateTextRegion(int handle) {
    return win_update_text_region(handle);
}

int windowDeleteTextRegion(int handle) {
    return win_delete_text_region(handle);
}

int windowTextRegionStyle(int handle, int font, int justify, int color, int bgColor) {
    return win_text_region_style(handle, font, justify, color, bgColor);
}

int windowAddTextInputRegion(int textRegion, char* buffer, int maxLen, TextInputIdleFunc idleFunc) {
    return win_add_text_input_region(textRegion, buffer, maxLen, idleFunc);
}

int windowSelectTextInputRegion(int handle) {
    // Handles start at 1, so handle 1 is entry 0. The range tests must come first, as they keep
    // the inUse lookup inside the array.
    if (handle < 1 || handle > numTextInputRegions || !textInputRegions[handle - 1].inUse) return 0;
    textInputRegionDispatch(textInputRegions[handle - 1].button, kDispatchBit + handle);
    return 1;
}

int windowSetTextInputDeleteFunc(int handle, TextInputDeleteFunc func, int arg) {
    return win_set_text_input_delete_func(handle, func, arg);
}

// Handle -1 stands for every field of the current window, and gives 0 when there is none; other
// handles need no current window.
int windowDeleteTextInputRegion(int handle) {
    if (handle != -1) return win_delete_text_input_region(handle);
    ManagedWindow* w = windowCurrent();
    return w ? win_delete_all_text_input_regions(w->winId) : 0;
}
