// msgbox: system error and question boxes for the sdl backend, and the
// transcript that the headless backend writes them to.
//
// When SDL cannot show a box (no display), the box goes to standard error
// and takes its default answer: OK, Cancel or No, the answer that changes
// nothing.
#include "lib/host/video_backend.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

int video_sdl_msgbox(const char* caption, const char* text, int flags, SDL_Window* parent) {
    int kind = flags & 0x0F;
    int icon = flags & 0xF0;
    SDL_MessageBoxButtonData yesno[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, HOST_ID_YES, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, HOST_ID_NO, "No"},
    };
    SDL_MessageBoxButtonData okcancel[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, HOST_ID_OK, "OK"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, HOST_ID_CANCEL, "Cancel"},
    };
    SDL_MessageBoxButtonData ok[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
         HOST_ID_OK, "OK"},
    };
    SDL_MessageBoxData box{};
    box.flags = icon == HOST_MB_ICONSTOP      ? SDL_MESSAGEBOX_ERROR
                : icon == HOST_MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                              : SDL_MESSAGEBOX_INFORMATION;
    box.window = parent;
    box.title = caption;
    box.message = text;
    int fallback = HOST_ID_OK;
    if (kind == HOST_MB_YESNO) {
        box.buttons = yesno, box.numbuttons = 2, fallback = HOST_ID_NO;
    } else if (kind == HOST_MB_OKCANCEL) {
        box.buttons = okcancel, box.numbuttons = 2, fallback = HOST_ID_CANCEL;
    } else {
        box.buttons = ok, box.numbuttons = 1;
    }
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0 || pressed < 0) {
        std::fprintf(stderr, "%s: %s\n", caption, text);
        return fallback;
    }
    return pressed;
}

void video_transcript(const char* line) {
    const char* path = std::getenv("QV_TRANSCRIPT");
    if (!path || !*path) return;
    FILE* f = std::fopen(path, "ab");
    if (!f) return;
    std::fprintf(f, "%s\n", line);
    std::fclose(f);
}
