// window_button: the named buttons of managed windows (see window.h).
#include "install/toolkit/window.h"

#include "install/memdbg.h"

void windowFreeButtonImages(WindowButton* b) {
    unsigned char** images[] = {&b->upImage, &b->downImage, &b->hoverImage, &b->maskImage};
    for (unsigned char** image : images) {
        if (*image) myfree(*image, "window", __LINE__);
        *image = nullptr;
    }
}

void windowMoveButtons(ManagedWindow*, int, int, int) {}
