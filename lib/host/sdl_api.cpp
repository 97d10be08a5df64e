// sdl_api: opening SDL2 and filling its table (sdl_api.h).
//
// Decisions:
// - The library is opened by its run-time name, libSDL2-2.0.so.0, as the
//   libsdl2-2.0-0 package installs it (the Debian package depends on it by
//   name, cmake/package.cmake). A program that already has SDL2 in its
//   process (a test driving the window) gets that same copy.
// - It stays loaded until the program ends: SDL's threads and handlers may
//   outlive its last window.
#include "lib/host/sdl_api.h"

#include <dlfcn.h>

#include <string>

sdl_api sdl;

namespace {

constexpr const char* kLibrary = "libSDL2-2.0.so.0";

int g_state = 0; // 0 not tried, 1 loaded, -1 failed
std::string g_error;

template <typename F> bool find(void* lib, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(lib, name));
    if (out) return true;
    g_error = std::string(kLibrary) + " lacks " + name;
    return false;
}

} // namespace

int sdl_load(void) {
    if (g_state) return g_state > 0 ? 0 : -1;
    g_state = -1;
    void* lib = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = dlerror();
        g_error = why ? why : kLibrary;
        return -1;
    }
    bool found = true;
#define SDL_API_FIND(name) found = found && find(lib, "SDL_" #name, sdl.name);
    SDL_API_FUNCTIONS(SDL_API_FIND)
#undef SDL_API_FIND
    if (!found) {
        dlclose(lib);
        return -1;
    }
    g_state = 1;
    return 0;
}

const char* sdl_load_error(void) {
    return g_error.c_str();
}

bool sdl_loaded(void) {
    return g_state > 0;
}
