// widget: text regions, text input regions and their two editors (see
// widget.h). The status bar and update regions are in widget_status.cpp.
//
// Index
//   state ............... the record arrays, the background field, the cursor blink
//   helpers ............. lookups, fonts, allocation
//   start and stop ...... initWidgets, widgetsClose, win_delete_widgets
//   text regions ........ win_add_text_region .. win_center_str
//   field display ....... showField, drawCursor, doCursor
//   editing keys ........ applyKey
//   text input regions .. win_add_text_input_region .. textInputRegionDispatch
//   background field .... winSetupBackgroundTextInputRegion ..
//
// Editing keys (input codes): 32 to 127 insert a character while the field
// holds fewer than maxLen; 8 Backspace, 0x153 Delete, 0x147 Home, 0x14B
// Left, 0x14D Right, 0x14F End; 13 Enter and 27 Esc end or commit, as each
// editor says; every other code (-1, -2, button codes) changes nothing.
//
// Scrolling: a field's text stays left-aligned while the part from its
// first shown character to the cursor fits the box; when it does not, the
// first shown character moves right until it does and the text is
// right-aligned against the cursor, so the cursor stays at the box's right
// edge while typing. A cursor before the first shown character brings that
// character back to the cursor (Home shows the text from its start).
//
// Decisions:
// - A field's length is read again from its buffer (at most maxLen
//   characters) whenever an editor starts or takes a step, since the
//   buffer is the caller's and may be rewritten between steps; a text
//   longer than maxLen is cut to maxLen there (the buffer has room for
//   maxLen + 1 bytes, so the terminator always lands inside it). The
//   cursor is held to 0..length.
// - win_update_text_region refreshes exactly the region's box (its stored
//   height, which follows the region's font), not a height measured in
//   whatever font happens to be selected.
// - win_text_region_style keeps the box's size tied to the shadow both
//   ways: the width grows by one when the shadow comes and shrinks by one
//   when it goes, and the height is the new font's plus one with a shadow.
// - The background field draws its cursor again after each redraw (in the
//   blink's current phase; the blink is not restarted), so the cursor does
//   not vanish from the moment a key is typed until the next step.
// - The button of a deleted field stays registered and does nothing: it is
//   disabled (so it no longer holds the pointer ahead of a field made in
//   its place later), and the editor starts only for the button its field
//   was made with, so it never edits a later field that reuses the record
//   (and its handle).
// - initWidgets also restarts the cursor's blink (off, toggled on by the
//   first step).
// - The modal editor stops, without touching anything, when its field is
//   deleted while it runs (by an idle function or a button callback).
// - win_delete_widgets also ends the background field when its region is
//   in the window, and deletes the status bar when it is drawn there: a
//   background process must not go on eating keys for a field that is
//   gone, and pyx reuses window ids, so a bar left behind would draw into
//   the next window of that id.
// - The background process takes every keyboard record there is in its
//   tick, not one: a shifted character is two records (Shift, then the
//   character), and with one a tick the character itself went on to the
//   program's input queue instead of the field.
// - The cursor line and every fill are held inside the window.
#include "install/toolkit/widget.h"

#include "install/memdbg.h"
#include "install/toolkit/window.h"
#include "lib/pyx/button.h"
#include "lib/pyx/grbuf.h"
#include "lib/pyx/input.h"
#include "lib/pyx/kb.h"
#include "lib/pyx/pyx.h"
#include "lib/pyx/text.h"

#include <climits>
#include <cstring>

// ---- state ------------------------------------------------------------------------

TextRegion* textRegions = nullptr;
int numTextRegions = 0;
TextInputRegion* textInputRegions = nullptr;
int numTextInputRegions = 0;
TextInputRegion BTIR = {};
int BTIRactive = 0;
int BTIRflag = 0;
char* BTIRoldStuff = nullptr;

// The status bar and update regions (widget_status.cpp).
void widgetStatusReset(void);
void widgetStatusDeleteWindow(int winId);

namespace {

constexpr const char* kModule = "widget";
constexpr uint32_t kBlinkMs = 500;
constexpr int kKeysPerTick = 64;    // keyboard records a background step takes at most
constexpr int kDispatchBit = 0x400; // release code of a field's button: 0x400 + handle

uint32_t blinkClock = 0; // time of the last toggle
int blinkOn = 0;         // the cursor's phase, shared by every field
int editorBusy = 0;      // the modal editor is running

// ---- helpers ----------------------------------------------------------------------

TextRegion* region(int handle) {
    if (handle < 1 || handle > numTextRegions) return nullptr;
    TextRegion* r = &textRegions[handle - 1];
    return r->inUse ? r : nullptr;
}

TextInputRegion* field(int handle) {
    if (handle < 1 || handle > numTextInputRegions) return nullptr;
    TextInputRegion* f = &textInputRegions[handle - 1];
    return f->inUse ? f : nullptr;
}

// Selects a font for a scope and selects the previous one again after it.
struct FontScope {
    int previous;
    explicit FontScope(int font) : previous(text_curr()) { text_font(font); }
    ~FontScope() { text_font(previous); }
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;
};

int fontHeight(int font) {
    FontScope scope(font);
    return text_height();
}

// A grown array of count + 1 records (the new one zeroed), or the old one.
template <typename T> T* grow(T* array, int count) {
    size_t bytes = sizeof(T) * size_t(count + 1);
    T* grown = static_cast<T*>(array ? myrealloc(array, bytes, kModule, __LINE__)
                                     : mymalloc(bytes, kModule, __LINE__));
    grown[count] = T{};
    return grown;
}

void release(void* p) {
    if (p) myfree(p, kModule, __LINE__);
}

char* copyText(const char* text, int maxLen) {
    auto* copy = static_cast<char*>(mymalloc(size_t(maxLen) + 1, kModule, __LINE__));
    size_t n = strnlen(text, size_t(maxLen));
    std::memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}

// Reads the length back from the caller's buffer (see Decisions).
void syncLength(TextInputRegion& f) {
    f.length = int(strnlen(f.buffer, size_t(f.maxLen)));
    f.buffer[f.length] = '\0';
    if (f.cursor > f.length) f.cursor = f.length;
    if (f.cursor < 0) f.cursor = 0;
    if (f.displayStart < f.buffer || f.displayStart > f.buffer + f.length)
        f.displayStart = f.buffer;
}

} // namespace

// ---- start and stop -----------------------------------------------------------------

void initWidgets(void) {
    numTextRegions = 0;
    numTextInputRegions = 0;
    BTIRactive = 0;
    editorBusy = 0;
    blinkOn = 0;
    blinkClock = 0;
    widgetStatusReset();
    windowWidgetHooks.updateWidgets = update_widgets;
    windowWidgetHooks.deleteWidgets = win_delete_widgets;
}

void widgetsClose(void) {
    if (BTIRactive) winDeleteBackgroundTextInputRegion();
    release(textRegions);
    release(textInputRegions);
    textRegions = nullptr;
    textInputRegions = nullptr;
    numTextRegions = 0;
    numTextInputRegions = 0;
    freeStatusBar();
}

void win_delete_widgets(int winId) {
    win_delete_all_text_input_regions(winId);
    if (BTIRactive) {
        TextRegion* r = region(BTIR.textRegion);
        if (r && r->winId == winId) {
            remove_bk_process(winDoBackgroundTextInputRegion);
            release(BTIRoldStuff);
            BTIRoldStuff = nullptr;
            BTIRactive = 0;
        }
    }
    for (int h = 1; h <= numTextRegions; h++)
        if (TextRegion* r = region(h); r && r->winId == winId) r->inUse = 0;
    widgetStatusDeleteWindow(winId);
}

// ---- text regions ----------------------------------------------------------------------

int win_add_text_region(int winId, int x, int y, int width, int font, int justify, int color,
                        int bgColor) {
    int slot = 0;
    while (slot < numTextRegions && textRegions[slot].inUse) slot++;
    if (slot == numTextRegions) textRegions = grow(textRegions, numTextRegions++);
    TextRegion& r = textRegions[slot];
    int shadow = (color & TEXT_SHADOW) ? 1 : 0;
    r = TextRegion{winId,   1,     x,       y,   width + shadow, fontHeight(font) + shadow,
                   justify, color, bgColor, font};
    return slot + 1;
}

int win_print_substr_region(int handle, const char* text, int len) {
    TextRegion* r = region(handle);
    if (!r || !text) return 0;
    FontScope scope(r->font);
    win_fill(r->winId, r->x, r->y, r->width, r->height, r->bgColor);
    int n = int(strnlen(text, len > 0 ? size_t(len) : 0));
    windowPrintBuf(r->winId, text, n, r->width, win_height(r->winId), r->x, r->y,
                   r->color | TEXT_NO_FILL, r->justify);
    return 1;
}

int win_print_text_region(int handle, const char* text) {
    if (!text) return 0;
    return win_print_substr_region(handle, text, int(strnlen(text, size_t(INT_MAX))));
}

int win_update_text_region(int handle) {
    TextRegion* r = region(handle);
    if (!r) return 0;
    rect box = {r->x, r->y, r->x + r->width - 1, r->y + r->height - 1};
    win_draw_rect(r->winId, &box);
    return 1;
}

int win_delete_text_region(int handle) {
    TextRegion* r = region(handle);
    if (!r) return 0;
    r->inUse = 0;
    return 1;
}

int win_text_region_style(int handle, int font, int justify, int color, int bgColor) {
    TextRegion* r = region(handle);
    if (!r) return 0;
    int had = (r->color & TEXT_SHADOW) ? 1 : 0, has = (color & TEXT_SHADOW) ? 1 : 0;
    r->width += has - had;
    r->height = fontHeight(font) + has;
    r->font = font;
    r->justify = justify;
    r->color = color;
    r->bgColor = bgColor;
    return 1;
}

int win_center_str(int winId, const char* text, int y, int color) {
    if (text) win_print(winId, text, 0, (win_width(winId) - text_width(text)) / 2, y, color);
    return 1;
}

// ---- field display ------------------------------------------------------------------------

namespace {

// Shows a field in a text region (its own by default) so that the cursor is
// in view (see the top).
void showField(TextInputRegion& f, int handle) {
    syncLength(f);
    TextRegion* r = region(handle);
    if (!r) return;
    int start = int(f.displayStart - f.buffer);
    const auto* t = reinterpret_cast<const unsigned char*>(f.buffer);
    {
        FontScope scope(r->font);
        const long long s = text_spacing();
        if (f.cursor < start) start = f.cursor;
        long long w = 0;
        for (int i = start; i < f.cursor; i++) w += text_char_width(t[i]) + s;
        if (w > r->width) {
            for (long long excess = w - r->width; excess > 0 && start < f.cursor; start++)
                excess -= text_char_width(t[start]) + s;
        }
        f.displayStart = f.buffer + start;
        if (w <= r->width) {
            r->justify = JUSTIFY_LEFT;
            f.displayLen = f.length - start;
        } else {
            r->justify = JUSTIFY_RIGHT;
            f.displayLen = f.cursor - start;
        }
    }
    win_print_substr_region(handle, f.displayStart, f.displayLen);
    win_update_text_region(handle);
}

void showField(TextInputRegion& f) {
    showField(f, f.textRegion);
}

// Draws the cursor line in the blink's current phase and refreshes it.
void drawCursor(TextInputRegion& f) {
    TextRegion* r = region(f.textRegion);
    if (!r) return;
    unsigned char* buf = win_get_buf(r->winId);
    if (!buf) return;
    FontScope scope(r->font);
    const auto* t = reinterpret_cast<const unsigned char*>(f.buffer);
    const long long s = text_spacing();
    int start = int(f.displayStart - f.buffer);
    long long column = r->x;
    if (r->justify == JUSTIFY_LEFT) {
        if (f.cursor > start) {
            for (int i = start; i < f.cursor; i++) column += text_char_width(t[i]) + s;
            column -= s;
        }
    } else if (r->justify == JUSTIFY_RIGHT) {
        column = r->x + r->width - 1;
        for (int i = f.cursor; i < start + f.displayLen; i++) column -= text_char_width(t[i]) + s;
    }
    int top = r->y, bottom = r->y + text_height() - 1;
    int winW = win_width(r->winId), winH = win_height(r->winId);
    if (top < 0) top = 0;
    if (bottom >= winH) bottom = winH - 1;
    if (column < 0 || column >= winW || top > bottom) return;
    int color = blinkOn ? r->color : PYX_resolve_color(r->bgColor);
    draw_line(buf, winW, int(column), top, int(column), bottom, color & 0xFF);
    rect line = {int(column), top, int(column), bottom};
    win_draw_rect(r->winId, &line);
}

// One pass of the blink: toggles every 500 ms, then draws the cursor.
void doCursor(TextInputRegion& f) {
    if (elapsed_time(blinkClock) >= kBlinkMs) {
        blinkOn = !blinkOn;
        blinkClock = get_time();
    }
    drawCursor(f);
}

// ---- editing keys ---------------------------------------------------------------------------

// Applies one code of the editing table (Enter and Esc excepted): true when
// the code is one of its keys.
bool applyKey(TextInputRegion& f, int code) {
    char* b = f.buffer;
    if (code >= 32 && code <= 127) {
        if (f.length < f.maxLen) {
            std::memmove(b + f.cursor + 1, b + f.cursor, size_t(f.length - f.cursor) + 1);
            b[f.cursor++] = char(code);
            f.length++;
        }
        return true;
    }
    switch (code) {
        case INPUT_KEY_BACKSPACE:
            if (f.length > 0 && f.cursor > 0) {
                f.cursor--;
                std::memmove(b + f.cursor, b + f.cursor + 1, size_t(f.length - f.cursor));
                f.length--;
            }
            return true;
        case INPUT_KEY_DELETE:
            if (f.cursor < f.length) {
                std::memmove(b + f.cursor, b + f.cursor + 1, size_t(f.length - f.cursor));
                f.length--;
            }
            return true;
        case INPUT_KEY_HOME:
            f.cursor = 0;
            return true;
        case INPUT_KEY_LEFT:
            if (f.cursor > 0) f.cursor--;
            return true;
        case INPUT_KEY_RIGHT:
            if (f.cursor < f.length) f.cursor++;
            return true;
        case INPUT_KEY_END:
            f.cursor = f.length;
            return true;
        default:
            return false;
    }
}

} // namespace

// ---- text input regions -------------------------------------------------------------------

int win_add_text_input_region(int textRegion, char* buffer, int maxLen,
                              TextInputIdleFunc idleFunc) {
    TextRegion* r = region(textRegion);
    if (!r || !buffer || maxLen < 0) return 0;
    int slot = 0;
    while (slot < numTextInputRegions && textInputRegions[slot].inUse) slot++;
    if (slot == numTextInputRegions)
        textInputRegions = grow(textInputRegions, numTextInputRegions++);
    int handle = slot + 1;
    TextInputRegion& f = textInputRegions[slot];
    f = TextInputRegion{};
    f.textRegion = textRegion;
    f.inUse = 1;
    f.maxLen = maxLen;
    f.buffer = buffer;
    f.displayStart = buffer;
    f.idleFunc = idleFunc;
    syncLength(f);
    f.displayLen = f.length;
    f.button = win_register_button(r->winId, r->x, r->y, r->width, fontHeight(r->font), -1, -1, -1,
                                   kDispatchBit + handle, nullptr, nullptr, nullptr, 0);
    if (f.button != -1)
        win_register_button_func(f.button, nullptr, nullptr, nullptr, textInputRegionDispatch);
    win_print_text_region(textRegion, buffer);
    return handle;
}

int win_set_text_input_delete_func(int handle, TextInputDeleteFunc func, int arg) {
    TextInputRegion* f = field(handle);
    if (!f) return 0;
    f->deleteFunc = func;
    f->deleteArg = arg;
    return 1;
}

int win_delete_text_input_region(int handle) {
    TextInputRegion* f = field(handle);
    if (!f) return 0;
    if (f->deleteFunc) {
        TextInputDeleteFunc func = f->deleteFunc;
        f->deleteFunc = nullptr; // a function that deletes the field again finds it gone
        func(f->buffer, f->deleteArg);
        f = &textInputRegions[handle - 1]; // the function may have grown the array
    }
    win_delete_text_region(f->textRegion);
    if (f->button != -1) win_disable_button(f->button);
    f->inUse = 0;
    return 1;
}

int win_delete_all_text_input_regions(int winId) {
    for (int h = 1; h <= numTextInputRegions; h++) {
        TextInputRegion* f = field(h);
        if (!f) continue;
        TextRegion* r = region(f->textRegion);
        if (r && r->winId == winId) win_delete_text_input_region(h);
    }
    return 1;
}

void textInputRegionDispatch(int buttonId, int code) {
    if (editorBusy || code < 0 || !(code & kDispatchBit)) return;
    const int handle = code & ~kDispatchBit;
    TextInputRegion* f = field(handle);
    if (!f || f->button != buttonId || !region(f->textRegion)) return;
    editorBusy = 1;
    syncLength(*f);
    f->displayStart = f->buffer;
    f->displayLen = f->length;
    const int regionHandle = f->textRegion;
    const int savedJustify = region(regionHandle)->justify;
    region(regionHandle)->justify = JUSTIFY_LEFT;
    char* restore = f->length > 0 ? copyText(f->buffer, f->maxLen) : nullptr;
    const int savedCursor = f->length > 0 ? f->cursor : 0;

    // The field is looked up again after every call that can run other
    // code (idle function, button callbacks inside get_input).
    showField(*f);
    for (;;) {
        if (!(f = field(handle))) break;
        doCursor(*f);
        if (f->idleFunc) f->idleFunc();
        int c = get_input();
        if (!(f = field(handle))) break;
        if (c == -1) continue;
        syncLength(*f);
        if (c == INPUT_KEY_ESC) {
            if (restore) {
                std::memcpy(f->buffer, restore, std::strlen(restore) + 1);
            } else {
                f->buffer[0] = '\0';
            }
            f->cursor = savedCursor;
            break;
        }
        if (c == INPUT_KEY_ENTER) break;
        if (applyKey(*f, c)) showField(*f);
    }
    release(restore);
    if (f) {
        syncLength(*f);
        if (TextRegion* r = region(regionHandle)) {
            r->justify = savedJustify;
            f->displayStart = f->buffer;
            f->displayLen = f->length;
            win_print_text_region(regionHandle, f->buffer);
            win_update_text_region(regionHandle);
        }
    }
    editorBusy = 0;
}

// ---- background field ---------------------------------------------------------------------

void winSetupBackgroundTextInputRegion(int textRegion, char* buffer, int maxLen,
                                       TextInputIdleFunc idleFunc, int useBackgroundProcess) {
    if (BTIRactive) return;
    TextRegion* r = region(textRegion);
    if (!r || !buffer || maxLen < 0) return;
    BTIR = TextInputRegion{};
    BTIR.textRegion = textRegion;
    BTIR.inUse = 1;
    BTIR.maxLen = maxLen;
    BTIR.buffer = buffer;
    BTIR.displayStart = buffer;
    BTIR.button = -1;
    BTIR.idleFunc = idleFunc;
    BTIR.cursor = maxLen; // held to the length by syncLength
    syncLength(BTIR);
    BTIR.displayLen = BTIR.length;
    BTIRflag = useBackgroundProcess ? 1 : 0;
    BTIRactive = 1;
    BTIRoldStuff = BTIR.length > 0 ? copyText(buffer, maxLen) : nullptr;
    r->justify = JUSTIFY_LEFT;
    win_print_text_region(textRegion, buffer);
    if (BTIRflag) add_bk_process(winDoBackgroundTextInputRegion);
    showField(BTIR);
}

void winManualUpdateTextInputRegion(int code) {
    if (!BTIRactive) return;
    syncLength(BTIR);
    doCursor(BTIR);
    if (BTIR.idleFunc) BTIR.idleFunc();
    if (!BTIRactive) return; // the idle function ended the field
    syncLength(BTIR);
    if (code == INPUT_KEY_ESC) {
        if (BTIRoldStuff)
            std::memcpy(BTIR.buffer, BTIRoldStuff, std::strlen(BTIRoldStuff) + 1);
        else
            BTIR.buffer[0] = '\0';
        BTIR.cursor = 0;
        syncLength(BTIR);
    } else if (code == INPUT_KEY_ENTER) {
        release(BTIRoldStuff);
        BTIRoldStuff = BTIR.length > 0 ? copyText(BTIR.buffer, BTIR.maxLen) : nullptr;
    } else if (!applyKey(BTIR, code)) {
        doCursor(BTIR);
        return;
    }
    showField(BTIR);
    drawCursor(BTIR);
}

void winAutoUpdateTextInputRegion(int code) {
    winManualUpdateTextInputRegion(code);
}

void winDoBackgroundTextInputRegion(void) {
    // Every record the keyboard holds this tick (see Decisions), with a
    // bound in case the keyboard stops handing them out.
    int n = 0;
    do winManualUpdateTextInputRegion(kb_getch());
    while (BTIRactive && ++n < kKeysPerTick && kb_buffer_peek(0, nullptr) == 0);
}

void winUpdateBackgroundTextInputRegion(int textRegion, TextInputRegion* f) {
    if (f && f->buffer) showField(*f, textRegion);
}

void winDeleteBackgroundTextInputRegion(void) {
    if (!BTIRactive) return;
    showField(BTIR);
    win_delete_text_region(BTIR.textRegion);
    remove_bk_process(winDoBackgroundTextInputRegion);
    release(BTIRoldStuff);
    BTIRoldStuff = nullptr;
    BTIRactive = 0;
}
