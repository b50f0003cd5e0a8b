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
XErrorHandler xlibHandler = nullptr;  // what stood before SDL's video started: Xlib's own
XErrorHandler sdlHandler = nullptr;   // SDL's, which ends in the one it found (this one)
bool passingOn = false;

// SDL wakes its event wait by sending an event to a window of its own, through a second
// connection, and may do so to one just destroyed (a box closed over the demo): the server
// answers BadWindow, which Xlib's default handler turns into the end of the process. That one
// error means nothing here; every other goes on to SDL's handler and then Xlib's. The answer
// may be read only when SDL closes that connection, after it has put back the handler it
// found: so this one is installed before SDL's as well as after it.
int tolerateStaleWakeups(Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
    if (sdlHandler && !passingOn) {
        passingOn = true;
        const int result = sdlHandler(display, error);
        passingOn = false;
        return result;
    }
    return xlibHandler ? xlibHandler(display, error) : 0;
}

// Before SDL's video starts: the handler SDL will find, and put back when it ends.
void installErrorHandlerUnderSdl()
{
    XErrorHandler current = XSetErrorHandler(tolerateStaleWakeups);
    if (current != tolerateStaleWakeups) xlibHandler = current;
}

// Once it has started on X11: in front of SDL's, which saw this one already.
void installErrorHandler()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    XErrorHandler current = XSetErrorHandler(tolerateStaleWakeups);
    if (current != tolerateStaleWakeups) sdlHandler = current;
}
#else
void installErrorHandlerUnderSdl() {}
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
    installErrorHandlerUnderSdl();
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

