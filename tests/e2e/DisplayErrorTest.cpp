// X errors that reach the player after its window has closed. SDL wakes its event wait by
// sending an event to one of its windows through a second connection; when that window is
// already gone, the server's BadWindow is read only as SDL closes the connection, after SDL
// has put back the error handler it found. That one error must not end the player; every
// other still ends the process, as Xlib's own handler does.
#include "platform/GlSurface.h"
#include "support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>

namespace {
// The few libX11 calls the test makes, found at run time: the errors are made on a
// connection of the test's own, as SDL's second connection makes them.
struct Xlib {
    using Open = void* (*)(const char*);
    using Root = unsigned long (*)(void*);
    using Create = unsigned long (*)(void*, unsigned long, int, int, unsigned, unsigned, unsigned, unsigned long,
                                     unsigned long);
    using OnWindow = int (*)(void*, unsigned long);
    using Send = int (*)(void*, unsigned long, int, long, void*);
    using OnDisplay = int (*)(void*);
    using Sync = int (*)(void*, int);

    void* library = dlopen("libX11.so.6", RTLD_NOW);
    Open open = reinterpret_cast<Open>(find("XOpenDisplay"));
    Root root = reinterpret_cast<Root>(find("XDefaultRootWindow"));
    Create create = reinterpret_cast<Create>(find("XCreateSimpleWindow"));
    OnWindow destroy = reinterpret_cast<OnWindow>(find("XDestroyWindow"));
    OnWindow map = reinterpret_cast<OnWindow>(find("XMapWindow"));
    Send send = reinterpret_cast<Send>(find("XSendEvent"));
    OnDisplay flush = reinterpret_cast<OnDisplay>(find("XFlush"));
    Sync sync = reinterpret_cast<Sync>(find("XSync"));
    OnDisplay close = reinterpret_cast<OnDisplay>(find("XCloseDisplay"));

    void* find(const char* name) const { return library ? dlsym(library, name) : nullptr; }
    bool ok() const { return open && root && create && destroy && map && send && flush && sync && close; }
};

// Opens and closes the player's window while a request to a window already destroyed is on
// its way; the error is read after the window's video has ended. Exits with 0 when the
// process lives through it.
void errorAfterTheWindowCloses(bool wakeup)
{
    Xlib x;
    if (!x.ok()) std::exit(3);
    GlSurface surface;
    WindowSettings settings;
    settings.fullScreen = false;
    settings.vsync = false;
    if (!surface.openWindow(64, 48, settings)) std::exit(4);
    void* display = x.open(nullptr);
    if (!display) std::exit(5);
    const unsigned long gone = x.create(display, x.root(display), 0, 0, 8, 8, 0, 0, 0);
    x.destroy(display, gone);
    x.sync(display, 0);
    if (wakeup) {
        long event[24] = {19};  // MapNotify, as good as any for a wakeup
        x.send(display, gone, 0, 0, event);
    } else {
        x.map(display, gone);
    }
    x.flush(display);
    surface.close();
    x.sync(display, 0);
    x.close(display);
    std::exit(0);
}
}

TEST(DisplayError, AStaleWakeupReadAfterTheWindowClosedIsLetGoAndAnyOtherErrorEndsTheProcess)
{
    XvfbDisplay xvfb(320, 240);
    ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start";
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    EXPECT_EXIT(errorAfterTheWindowCloses(true), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(errorAfterTheWindowCloses(false), testing::ExitedWithCode(1), "BadWindow");
}
