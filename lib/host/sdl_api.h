// sdl_api: SDL2, loaded when the first window, box or sound needs it
// (private to lib/host).
//
// The programs do not link SDL2: a program that opens no window (setup /S,
// the authoring tools, --help and --version everywhere) starts without the
// display and sound libraries SDL2 brings in. sdl_load opens the library
// once and fills the table `sdl` with the functions the backend calls, by
// name; the SDL headers still give their types. A function used anywhere in
// lib/host is called through the table and named in SDL_API_FUNCTIONS.
#pragma once

#include <SDL.h>

#define SDL_API_FUNCTIONS(X)                                                                       \
    X(ClearQueuedAudio)                                                                            \
    X(CloseAudioDevice)                                                                            \
    X(CreateRGBSurfaceWithFormatFrom)                                                              \
    X(CreateRenderer)                                                                              \
    X(CreateTexture)                                                                               \
    X(CreateWindow)                                                                                \
    X(DestroyRenderer)                                                                             \
    X(DestroyTexture)                                                                              \
    X(DestroyWindow)                                                                               \
    X(FlushEvent)                                                                                  \
    X(FlushEvents)                                                                                 \
    X(FreeSurface)                                                                                 \
    X(FreeWAV)                                                                                     \
    X(GetCurrentVideoDriver)                                                                       \
    X(GetDisplayUsableBounds)                                                                      \
    X(GetError)                                                                                    \
    X(GetModState)                                                                                 \
    X(GetMouseState)                                                                               \
    X(GetRendererOutputSize)                                                                       \
    X(GetWindowBordersSize)                                                                        \
    X(GetWindowSize)                                                                               \
    X(InitSubSystem)                                                                               \
    X(LoadWAV_RW)                                                                                  \
    X(LockTexture)                                                                                 \
    X(OpenAudioDevice)                                                                             \
    X(PauseAudioDevice)                                                                            \
    X(PollEvent)                                                                                   \
    X(PumpEvents)                                                                                  \
    X(QueueAudio)                                                                                  \
    X(Quit)                                                                                        \
    X(QuitSubSystem)                                                                               \
    X(RWFromConstMem)                                                                              \
    X(RenderClear)                                                                                 \
    X(RenderCopy)                                                                                  \
    X(RenderPresent)                                                                               \
    X(SetRenderDrawColor)                                                                          \
    X(SetWindowIcon)                                                                               \
    X(SetWindowTitle)                                                                              \
    X(ShowCursor)                                                                                  \
    X(ShowMessageBox)                                                                              \
    X(UnlockTexture)                                                                               \
    X(WarpMouseInWindow)                                                                           \
    X(WasInit)

struct sdl_api {
#define SDL_API_MEMBER(name) decltype(&SDL_##name) name;
    SDL_API_FUNCTIONS(SDL_API_MEMBER)
#undef SDL_API_MEMBER
};

// The functions; valid once sdl_load has succeeded.
extern sdl_api sdl;

// Loads SDL2 on the first call: 0 when the table is filled, -1 when the
// library or one of its functions cannot be found (every later call says
// the same). sdl_load_error tells why, for the message that goes with it.
int sdl_load(void);
const char* sdl_load_error(void);
// Whether SDL2 is loaded (without loading it).
bool sdl_loaded(void);
