// window_internal: what the two files of the window module share.
#pragma once

#include "install/toolkit/window.h"

// The display hook of windowSetWindowFuncs (window_image.cpp calls it).
extern WindowDisplayFunc windowDisplayHook;
// The current window when it is live, else null.
ManagedWindow* windowCurrent(void);
// Releases a button's four images (window_button.cpp).
void windowFreeButtonImages(WindowButton* b);
// Buttons of a window being resized (window_button.cpp): scaled from the old
// pyx window's size to the new one's, their images and masks stretched, and
// registered on the new pyx window.
void windowMoveButtons(ManagedWindow* w, int newId, int oldW, int oldH);
