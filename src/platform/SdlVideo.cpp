#include "platform/SdlVideo.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

bool startDisplayVideo(const char* purpose)
{
    // The user's SDL_VIDEODRIVER, if any, chooses the display, not an earlier offscreen run.
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
#ifndef _WIN32
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if ((!x11 || !*x11) && (!wayland || !*wayland) && (!chosen || !*chosen)) {
        std::fprintf(stderr, "durvo: no display for %s (DISPLAY is not set)\n", purpose);
        return false;
    }
#endif
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "durvo: no display for %s (%s)\n", purpose, SDL_GetError());
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || !std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        std::fprintf(stderr, "durvo: no display for %s (only SDL's %s video driver started)\n", purpose,
                     driver ? driver : "no");
        return false;
    }
    return true;
}

bool showSdlMessageBox(const char* text, const char* caption)
{
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption, text, nullptr) == 0;
}
