// mousemgr: the installer's mouse cursor (see mousemgr.h).
//
// Decisions:
// - The arrow's pattern stays as it is and is coloured into a working copy
//   each time it is set, so setting it again after the colour table changed
//   gives the new table's black and white.
// - Transparent is palette index 0, unless black or white of the colour
//   table is index 0 itself (black usually is): then the arrow's transparent
//   value is the lowest index that is neither, so the outline is never lost.
//   A loaded picture keeps 0 as its transparent value; it is drawn with its
//   own indices.
// - A picture the window system refuses (mouse_set_shape) is released and
//   the arrow is used, as for one that cannot be loaded.
// - mouseClose hands the window system its own default shape before the
//   picture is released, so the cursor never points at freed pixels.
#include "install/mousemgr.h"

#include "install/instutil.h"
#include "install/memdbg.h"
#include "install/pcx.h"
#include "install/settings.h"
#include "lib/color/color.h"
#include "lib/pyx/mouse.h"

namespace {

constexpr const char* kModule = "mousemgr";

unsigned char* curMouseBuf = nullptr;
unsigned char arrow[MOUSE_ARROW_WIDTH * MOUSE_ARROW_HEIGHT]; // the coloured copy

void releasePicture() {
    if (curMouseBuf) myfree(curMouseBuf, kModule, __LINE__);
    curMouseBuf = nullptr;
}

// The hot spot: the first non-zero pixel in row order (index w * h when
// there is none).
void hotSpot(const unsigned char* image, int w, int h, int* x, int* y) {
    size_t n = size_t(w) * size_t(h), i = 0;
    while (i < n && image[i] == 0) i++;
    *x = int(i % size_t(w));
    *y = int(i / size_t(w));
}

} // namespace

namespace {
constexpr unsigned char O = 1, W = 255; // outline, inside
} // namespace

const unsigned char defaultShape[MOUSE_ARROW_WIDTH * MOUSE_ARROW_HEIGHT] = {
    O, 0, 0, 0, 0, 0, 0, 0, 0, //
    O, O, 0, 0, 0, 0, 0, 0, 0, //
    O, W, O, 0, 0, 0, 0, 0, 0, //
    O, W, W, O, 0, 0, 0, 0, 0, //
    O, W, W, W, O, 0, 0, 0, 0, //
    O, W, W, W, W, O, 0, 0, 0, //
    O, W, W, W, W, W, O, 0, 0, //
    O, W, W, W, W, W, W, O, 0, //
    O, W, W, W, W, O, O, O, O, //
    O, W, O, W, W, O, 0, 0, 0, //
    O, O, 0, O, W, W, O, 0, 0, //
    O, 0, 0, O, W, W, O, 0, 0, //
    0, 0, 0, 0, O, W, W, O, 0, //
    0, 0, 0, 0, O, W, W, O, 0, //
    0, 0, 0, 0, 0, O, O, 0, 0, //
};

int mouseSetDefaultShape(void) {
    const unsigned char black = colorTable[0x0000], white = colorTable[0x7FFF];
    unsigned char clear = 0;
    while (clear == black || clear == white) clear++;
    for (int i = 0; i < MOUSE_ARROW_WIDTH * MOUSE_ARROW_HEIGHT; i++)
        arrow[i] = defaultShape[i] == 1 ? black : defaultShape[i] == 255 ? white : clear;
    instDebugPrintf("(using default cursor)\n");
    return mouse_set_shape(arrow, MOUSE_ARROW_WIDTH, MOUSE_ARROW_HEIGHT, MOUSE_ARROW_WIDTH, 0, 0,
                           clear) == 0
               ? 1
               : 0;
}

void initMouse(void) {
    mouse_set_sensitivity(1.0);
    char* name = nullptr;
    if (!settingsInitialized || !cfgGetString(&settings, "Startup", "Mouse", &name) || !name)
        name = const_cast<char*>("");
    instDebugPrintf("Loading mouse graphic, %s... ", name);
    releasePicture();
    bool set = false;
    if (*name) {
        int w = 0, h = 0;
        unsigned char palette[PCX_PALETTE_SIZE]; // not used: the indices stand as they are
        curMouseBuf = loadPCX(name, &w, &h, palette);
        if (curMouseBuf && w > 0 && h > 0) {
            int hx = 0, hy = 0;
            hotSpot(curMouseBuf, w, h, &hx, &hy);
            instDebugPrintf("(hot spot x: %d, y: %d)\n", hx, hy);
            set = mouse_set_shape(curMouseBuf, w, h, w, hx, hy, 0) == 0;
        }
        if (!set) releasePicture();
    }
    if (!set) mouseSetDefaultShape();
    mouse_show();
}

int mouseClose(void) {
    mouse_hide();
    mouse_set_shape(nullptr, 0, 0, 0, 0, 0, 0);
    releasePicture();
    return 1;
}
