#include "platform/SdlVideo.h"

#include <SDL.h>
#ifndef _WIN32
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
#ifndef _WIN32
XErrorHandler passedOn = nullptr;

// SDL wakes its event wait by sending an event to a window of its own, and may still do so
// to one just destroyed (a dialog closed as the demo's window opens): the server answers
// BadWindow, which Xlib's default handler turns into the end of the process. That one error
// means nothing here; every other goes on to the handler SDL installed.
int tolerateStaleWakeups(Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
    return passedOn ? passedOn(display, error) : 0;
}

void installErrorHandler()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    XErrorHandler current = XSetErrorHandler(tolerateStaleWakeups);
    if (current != tolerateStaleWakeups) passedOn = current;
}
#else
void installErrorHandler() {}
#endif
}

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
    installErrorHandler();
    return true;
}

