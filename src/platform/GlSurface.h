#pragma once

#include <cstdint>

// How a real window shows the picture.
struct WindowSettings {
    const char* title = "DURVO_GL 3D Engine";
    bool fullScreen = true;   // the desktop's own mode with the picture scaled into it
    bool modeSwitch = false;  // full screen changes the display mode to the picture's size
    bool vsync = true;        // presents wait for the display's refresh where the driver can
    int colourDepth = 16;     // bits per pixel of the picture where the driver offers them
    // Full screen without a mode switch draws the picture at the display's own size instead
    // of the size asked for, which then is the window's size only when not full screen.
    bool pictureAtDisplaySize = false;
};

// Draws over the scaled picture in the window's buffer (bound, with a viewport covering
// it), after the copy and before the swap; it must leave the GL state as it found it.
using WindowDrawFn = void (*)(void* context, int windowWidth, int windowHeight);

// An OpenGL context and the picture the demo draws into: an offscreen framebuffer of the
// chosen size, colour without alpha bits and a 16-bit depth buffer, that keeps its contents
// from frame to frame. Engine code draws with plain OpenGL 1.1 while the picture is bound.
// Presenting copies the picture into the window's back buffer, scaled to fill the window
// with its aspect kept and black bars around it, swaps, and binds the picture again.
class GlSurface {
public:
    virtual ~GlSurface();

    // A hidden context on SDL's offscreen video driver (EGL): no display needed. The hidden
    // window's own buffer is windowWidth x windowHeight (the picture's size when 0).
    bool openOffscreen(int pictureWidth, int pictureHeight, int windowWidth = 0, int windowHeight = 0,
                       int colourDepth = 24);
    // A real window on the display, shown and given the focus. False when no display or no
    // context can be had; the reason is on standard error.
    bool openWindow(int pictureWidth, int pictureHeight, const WindowSettings& settings);
    // Puts back what the window changed (display mode, cursor, screen saver) and releases
    // the picture, the context and the window.
    void close();

    bool isOpen() const { return context != nullptr; }
    int pictureWidth() const { return width; }
    int pictureHeight() const { return height; }
    int pictureColourBits() const { return colourBits; }

    // The demo's mode (its units, the size every 2D quantity is given in) drawn into the
    // picture: in the largest area of the mode's aspect that fits, centred, black bars
    // around it. At the picture's own size (the default) the area is the whole picture and
    // nothing changes. A larger area draws lines and points as many pixels wide as a mode
    // pixel is, so that the demo keeps its look, only sharper.
    void showMode(int modeWidth, int modeHeight);
    // Where the mode is drawn in the picture, bottom-left origin.
    void modeArea(int& x, int& y, int& w, int& h) const;

    // Makes the picture the target of drawing and reading, with the viewport on the mode's
    // area (and outside it nothing drawn).
    void bindPicture();
    // Reads the picture, bottom row first as OpenGL does, RGB, rows packed.
    void readPicture(std::uint8_t* rgb);
    // The same as RGBA, four bytes a pixel, which costs the driver less than RGB; the alpha
    // is whatever the drawing left there.
    void readPictureRgba(std::uint8_t* rgba);


    // drawOver, when given, draws into the window's buffer only, never into the picture.
    void present(WindowDrawFn drawOver = nullptr, void* drawContext = nullptr);
    // The window's drawable size in pixels.
    void windowSize(int& w, int& h) const;
    // Reads the window's buffer as present() left it (where the driver keeps it, as the
    // offscreen driver does), bottom row first, RGB, rows packed, windowSize() large.
    void readWindow(std::uint8_t* rgb);

    void setFullScreen(bool on);
    bool isFullScreen() const { return fullScreen; }
    // The pointer shows in a window always, in full screen only while wanted.
    void wantPointer(bool shown);
    // The SDL window, for the platform's own event handling.
    void* windowHandle() const { return window; }

    // Where present() puts a picture of pw x ph in a window of ww x wh.
    static void fitPicture(int pw, int ph, int ww, int wh, int& x, int& y, int& w, int& h);

    // Emergency restore for crash paths: takes back a display-mode change and the cursor.
    void restoreDisplay();

private:
    bool createContext();
    bool createPicture();
    // After a full-screen window asked for a mode change: when the display kept another mode
    // (Xvfb, a display without the picture's size), the picture is shown scaled on the
    // desktop's mode instead, and one line says so.
    void scaleWhereTheModeStays();

    void* window = nullptr;
    void* context = nullptr;
    int width = 0;
    int height = 0;
    int colourBits = 24;
    int windowedWidth = 0;  // the window's size when not full screen
    int windowedHeight = 0;
    int areaX = 0;
    int areaY = 0;
    int areaWidth = 0;   // 0: the whole picture
    int areaHeight = 0;
    unsigned framebuffer = 0;
    unsigned colourBuffer = 0;
    unsigned depthBuffer = 0;
    bool sdlVideoStarted = false;
    bool realWindow = false;
    bool fullScreen = false;
    bool pointerWanted = false;
    bool modeSwitch = false;
};
