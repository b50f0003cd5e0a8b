#pragma once

#include "platform/GlSurface.h"

// One message of the window, as the window procedure gets it.
struct WindowMessage {
    enum class Kind { Activate, Close, KeyDown, KeyUp, Quit, MouseDown, MouseWheel };
    Kind kind = Kind::Quit;
    // Activate: 1 when the window is minimised, else 0. KeyDown, KeyUp: the virtual-key
    // code (Escape 27, Enter 13, Alt 18, F11 122, letters and digits as their capitals,
    // ',' 0xBC, '.' 0xBE, '/' 0xBF, '[' 0xDB, '\\' 0xDC, ']' 0xDD).
    // MouseDown: the click count (2 for a double click). MouseWheel: notches, positive
    // away from the user. Quit: the code given to postQuitMessage.
    int wParam = 0;
    // MouseDown, MouseWheel: where the pointer is, window pixels from the top left.
    int x = 0;
    int y = 0;
};

enum class DisplayKind { Window, Offscreen };

struct DisplaySettings {
    DisplayKind kind = DisplayKind::Window;
    int width = 800;
    int height = 600;
    WindowSettings window;  // the title and flags of a window; colourDepth for both kinds
};

// The demo's display: a window on the screen or, for runs without one, a hidden offscreen
// context with the same picture. It turns the display's events into window messages, keeps
// a posted quit message, and puts the display back on every way out: close(), process
// exit, SIGINT and SIGTERM (as a quit message), and crash signals.
class DisplayWindow {
public:
    virtual ~DisplayWindow();

    bool open(const DisplaySettings& settings);
    void close();
    bool isOpen() const { return surface.isOpen(); }
    DisplayKind kind() const { return displayKind; }

    // Takes one message from the queue; false when the queue is empty.
    bool peekMessage(WindowMessage& message);
    // Queues the quit message, taken after what the queue already holds.
    void postQuitMessage(int code);
    // Queues a message ahead of the display's own events (false when the queue is full).
    bool postMessage(const WindowMessage& message);

    // Window: the picture scaled into the window, then a swap. Offscreen: nothing, the
    // picture is read where it is.
    void present();
    void toggleFullScreen();
    // Full screen hides the pointer unless something over the picture takes clicks.
    void wantPointer(bool shown);
    // Something to draw over the scaled picture in the window at each present (an overlay
    // of the viewer), into the window only: captures and the picture never see it. Null
    // for nothing.
    void setDrawOver(WindowDrawFn draw, void* context);

    GlSurface& picture() { return surface; }

    // The stop signals (platform/StopSignal) with the display given back on a crash or a
    // forced end; a pending SIGINT or SIGTERM is taken as a quit message with code
    // 128 + signal.
    static void installSignalHandlers();

private:
    GlSurface surface;
    DisplayKind displayKind = DisplayKind::Window;
    static constexpr int kPostedCapacity = 32;
    WindowMessage posted[kPostedCapacity];
    int postedFirst = 0;
    int postedCount = 0;
    bool quitPosted = false;
    int quitCode = 0;
    WindowDrawFn drawOver = nullptr;
    void* drawOverContext = nullptr;
};
