// mousemgr: the installer's mouse cursor.
//
// The cursor is the picture that the script names in [Startup] Mouse (a
// 256-colour PCX whose pixel values are used as palette indices as they
// stand, 0 transparent, the hot spot on its first non-zero pixel), or the
// built-in 9 x 15 arrow: black outline, white inside, hot spot at its tip.
//
// Results: 1 for success and 0 for failure.
#pragma once

constexpr int MOUSE_ARROW_WIDTH = 9;
constexpr int MOUSE_ARROW_HEIGHT = 15;
// The arrow's pattern, row by row: 0 transparent, 1 outline, 255 inside.
extern const unsigned char defaultShape[MOUSE_ARROW_WIDTH * MOUSE_ARROW_HEIGHT];

// Sets the cursor from [Startup] Mouse, or the arrow when the script names
// none or its picture cannot be loaded or set, and shows it.
void initMouse(void);
// Sets the arrow in the colours of the current colour table: 1, or 0 when
// the window system refused it.
int mouseSetDefaultShape(void);
// Hides the cursor, gives the window system its own shape back and
// releases the loaded picture. Returns 1.
int mouseClose(void);
