// window_internal: what the two files of the window module share.
#pragma once

#include "install/toolkit/window.h"

// The display hook of windowSetWindowFuncs (window_image.cpp calls it).
extern WindowDisplayFunc windowDisplayHook;
// Names compare with A to Z folded to lower case.
bool windowNameEq(const char* a, const char* b);
// Copies at most WINDOW_NAME_LEN - 1 characters and the terminator.
void windowCopyName(char* dst, const char* src);
// The current window when it is live, else null.
ManagedWindow* windowCurrent(void);
// Releases a button's four images (window_button.cpp).
void windowFreeButtonImages(WindowButton* b);
// Buttons of a window being resized (window_button.cpp): scaled from the old
// pyx window's size to the new one's, their images and masks stretched, and
// registered on the new pyx window.
void windowMoveButtons(ManagedWindow* w, int newId, int oldW, int oldH);
// Releases every region of a window being deleted and ends any region check
// running on it (window_region.cpp).
void windowFreeRegions(ManagedWindow* w);
// Hold time and checking back to their first values (windowClose).
void windowResetRegions(void);
