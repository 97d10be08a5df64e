// msgbox: system error and question boxes for the sdl backend, and the
// transcript that the headless backend writes them to.
//
// The texts arrive as UTF-8 (video.cpp converts them). SDL's box is asked for
// the icon of the flags (error, warning, information: SDL has no question
// icon), Enter for the first button and Esc for the one that changes
// nothing, and the dialog as its parent, so it opens over it and keeps the
// keyboard while it is open. What SDL 2.26 makes of that depends on the
// system: its X11 box draws no icon at all and takes the keyboard only from
// a window manager.
//
// Decisions:
// - Lines longer than 72 characters are broken at spaces: SDL's X11 box
//   does not wrap, and a long CD text would make it wider than the screen.
// - SDL's X11 box places itself by the parent's offset inside the frame the
//   window manager put around it; without a frame (no window manager) that
//   offset is the whole screen position, added twice, and the box lands off
//   the dialog's corner. A parent without a frame is therefore not given:
//   the box is then centred on the screen, as the dialog is.
// - When SDL cannot show a box (no display, no message system, no SDL2 to
//   load), the box goes to standard error with the reason and takes its
//   default answer: OK, Cancel or No, the answer that changes nothing. A box
//   never waits for an answer nobody can give.
#include "lib/host/sdl_api.h"
#include "lib/host/text.h"
#include "lib/host/video_backend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kBoxColumns = 72;

// Whether SDL's X11 box would place itself right over this parent.
bool placeable_parent(SDL_Window* parent) {
    const char* driver = sdl.GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return true;
    int top = 0, left = 0, bottom = 0, right = 0;
    return sdl.GetWindowBordersSize(parent, &top, &left, &bottom, &right) == 0 &&
           (top | left | bottom | right) != 0;
}

const char* answer_text(int id) {
    switch (id) {
        case HOST_ID_OK:
            return "OK";
        case HOST_ID_CANCEL:
            return "Cancel";
        case HOST_ID_YES:
            return "Yes";
        default:
            return "No";
    }
}

} // namespace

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
    std::string message = host_text_wrap(text, kBoxColumns);
    box.window = parent && placeable_parent(parent) ? parent : nullptr;
    box.title = caption;
    box.message = message.c_str();
    int fallback = HOST_ID_OK;
    if (kind == HOST_MB_YESNO) {
        box.buttons = yesno, box.numbuttons = 2, fallback = HOST_ID_NO;
    } else if (kind == HOST_MB_OKCANCEL) {
        box.buttons = okcancel, box.numbuttons = 2, fallback = HOST_ID_CANCEL;
    } else {
        box.buttons = ok, box.numbuttons = 1;
    }
    int pressed = -1;
    bool loaded = sdl_load() == 0;
    if (loaded && sdl.ShowMessageBox(&box, &pressed) == 0)
        return pressed >= 0 ? pressed : fallback; // closed from its frame: as Esc
    std::fprintf(stderr, "%s: %s\n(no message box could be shown: %s; the answer is %s)\n",
                 host_text_terminal(caption).c_str(), host_text_terminal(text).c_str(),
                 host_text_terminal(loaded ? sdl.GetError() : sdl_load_error()).c_str(),
                 answer_text(fallback));
    std::fflush(stderr);
    return fallback;
}

void video_transcript(const char* line) {
    const char* path = std::getenv("QV_TRANSCRIPT");
    if (!path || !*path) return;
    FILE* f = std::fopen(path, "ab");
    if (!f) return;
    std::fprintf(f, "%s\n", line);
    std::fclose(f);
}
