#include "platform/GlSurface.h"

#include "platform/Gl.h"
#include "platform/SdlVideo.h"

#include <SDL.h>

#include <cstdio>

namespace {
// Framebuffer objects are not OpenGL 1.1; the platform layer loads their entry points.
using GenFn = void (*)(GLsizei, GLuint*);
using BindFn = void (*)(GLenum, GLuint);
using StorageFn = void (*)(GLenum, GLenum, GLsizei, GLsizei);
using AttachFn = void (*)(GLenum, GLenum, GLenum, GLuint);
using StatusFn = GLenum (*)(GLenum);
using DeleteFn = void (*)(GLsizei, const GLuint*);
using BlitFn = void (*)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum);

constexpr GLenum kFramebuffer = 0x8D40;
constexpr GLenum kReadFramebuffer = 0x8CA8;
constexpr GLenum kRenderbuffer = 0x8D41;
constexpr GLenum kColorAttachment0 = 0x8CE0;
constexpr GLenum kDepthAttachment = 0x8D00;
constexpr GLenum kFramebufferComplete = 0x8CD5;
constexpr GLenum kRgb8 = 0x8051;
constexpr GLenum kRgb565 = 0x8D62;
constexpr GLenum kDepthComponent16 = 0x81A5;

// An entry point past OpenGL 1.1, from the driver; false when it has none.
template <typename Fn>
bool loadEntry(Fn& entry, const char* name)
{
    entry = reinterpret_cast<Fn>(SDL_GL_GetProcAddress(name));
    return entry != nullptr;
}

struct FramebufferApi {
    GenFn genFramebuffers = nullptr;
    BindFn bindFramebuffer = nullptr;
    GenFn genRenderbuffers = nullptr;
    BindFn bindRenderbuffer = nullptr;
    StorageFn renderbufferStorage = nullptr;
    AttachFn framebufferRenderbuffer = nullptr;
    StatusFn checkFramebufferStatus = nullptr;
    DeleteFn deleteFramebuffers = nullptr;
    DeleteFn deleteRenderbuffers = nullptr;
    BlitFn blitFramebuffer = nullptr;

    bool load()
    {
        return loadEntry(genFramebuffers, "glGenFramebuffers") && loadEntry(bindFramebuffer, "glBindFramebuffer") &&
               loadEntry(genRenderbuffers, "glGenRenderbuffers") && loadEntry(bindRenderbuffer, "glBindRenderbuffer") &&
               loadEntry(renderbufferStorage, "glRenderbufferStorage") &&
               loadEntry(framebufferRenderbuffer, "glFramebufferRenderbuffer") &&
               loadEntry(checkFramebufferStatus, "glCheckFramebufferStatus") &&
               loadEntry(deleteFramebuffers, "glDeleteFramebuffers") &&
               loadEntry(deleteRenderbuffers, "glDeleteRenderbuffers") && loadEntry(blitFramebuffer, "glBlitFramebuffer");
    }
};

FramebufferApi fbo;

void requestContext(int colourDepth)
{
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    // Sizes are minimums: a 16-bit request takes 16 bits where the driver has them.
    bool sixteen = colourDepth == 16;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, sixteen ? 5 : 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, sixteen ? 6 : 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, sixteen ? 5 : 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

void desktopBounds(int& x, int& y, int& w, int& h)
{
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(0, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
        x = bounds.x;
        y = bounds.y;
        w = bounds.w;
        h = bounds.h;
    }
}

Uint32 fullScreenFlag(bool modeSwitch) { return modeSwitch ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP; }
}

GlSurface::~GlSurface() { close(); }

bool GlSurface::openOffscreen(int pictureWidth, int pictureHeight, int windowWidth, int windowHeight, int colourDepth)
{
    close();
#ifdef _WIN32
    // SDL's offscreen driver needs EGL, which Windows lacks: a hidden window of the desktop
    // holds the GL context, and the picture is drawn into the same framebuffer object.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "windows");
#else
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
#endif
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "durvo: no offscreen video: %s\n", SDL_GetError());
        return false;
    }
    sdlVideoStarted = true;
    requestContext(colourDepth);
    SDL_Window* sdlWindow = SDL_CreateWindow("DURVO_GL 3D Engine", 0, 0, windowWidth > 0 ? windowWidth : pictureWidth,
                                             windowHeight > 0 ? windowHeight : pictureHeight,
                                             SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!sdlWindow) {
        std::fprintf(stderr, "durvo: no offscreen window: %s\n", SDL_GetError());
        close();
        return false;
    }
    window = sdlWindow;
    width = pictureWidth;
    height = pictureHeight;
    colourBits = colourDepth;
    if (!createContext()) {
        close();
        return false;
    }
    return true;
}

bool GlSurface::openWindow(int pictureWidth, int pictureHeight, const WindowSettings& settings)
{
    close();
    if (!startDisplayVideo("the demo window")) return false;
    sdlVideoStarted = true;
    requestContext(settings.colourDepth);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
    if (settings.fullScreen) flags |= fullScreenFlag(settings.modeSwitch);
    int x = settings.fullScreen ? 0 : SDL_WINDOWPOS_CENTERED;
    int y = settings.fullScreen ? 0 : SDL_WINDOWPOS_CENTERED;
    int w = pictureWidth;
    int h = pictureHeight;
    if (settings.fullScreen && !settings.modeSwitch) {
        // Made at the desktop's size too, so that it covers the screen where no window
        // manager acts on the full-screen request.
        desktopBounds(x, y, w, h);
    }
    SDL_Window* sdlWindow = SDL_CreateWindow(settings.title, x, y, w, h, flags);
    if (!sdlWindow) {
        std::fprintf(stderr, "durvo: no window: %s\n", SDL_GetError());
        close();
        return false;
    }
    window = sdlWindow;
    realWindow = true;
    fullScreen = settings.fullScreen;
    modeSwitch = settings.modeSwitch;
    windowedWidth = pictureWidth;
    windowedHeight = pictureHeight;
    const bool displaySize = settings.fullScreen && !settings.modeSwitch && settings.pictureAtDisplaySize;
    width = displaySize ? w : pictureWidth;
    height = displaySize ? h : pictureHeight;
    colourBits = settings.colourDepth;
    if (modeSwitch) {
        // The mode the display changes to while the window is full screen; SDL takes the
        // closest one the display has and gives the desktop's back when it leaves.
        SDL_DisplayMode mode{};
        mode.format = settings.colourDepth == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
        mode.w = pictureWidth;
        mode.h = pictureHeight;
        SDL_SetWindowDisplayMode(sdlWindow, &mode);
    }
    if (!createContext()) {
        close();
        return false;
    }
    SDL_GL_SetSwapInterval(settings.vsync ? 1 : 0);
    SDL_DisableScreenSaver();
    SDL_ShowWindow(sdlWindow);
    SDL_RaiseWindow(sdlWindow);
    // The keyboard comes here even where no window manager hands the focus over.
    SDL_SetWindowInputFocus(sdlWindow);
    SDL_ShowCursor(fullScreen && !pointerWanted ? SDL_DISABLE : SDL_ENABLE);
    if (fullScreen && modeSwitch) scaleWhereTheModeStays();
    return true;
}

bool GlSurface::createContext()
{
    SDL_GLContext glContext = SDL_GL_CreateContext(static_cast<SDL_Window*>(window));
    if (!glContext) {
        std::fprintf(stderr, "durvo: no OpenGL context: %s\n", SDL_GetError());
        return false;
    }
    context = glContext;
    if (!createPicture()) return false;
    bindPicture();
    return true;
}

bool GlSurface::createPicture()
{
    if (!fbo.load()) {
        std::fprintf(stderr, "durvo: the OpenGL driver has no framebuffer objects\n");
        return false;
    }
    fbo.genFramebuffers(1, &framebuffer);
    fbo.bindFramebuffer(kFramebuffer, framebuffer);
    fbo.genRenderbuffers(1, &colourBuffer);
    fbo.bindRenderbuffer(kRenderbuffer, colourBuffer);
    fbo.framebufferRenderbuffer(kFramebuffer, kColorAttachment0, kRenderbuffer, colourBuffer);
    fbo.genRenderbuffers(1, &depthBuffer);
    fbo.bindRenderbuffer(kRenderbuffer, depthBuffer);
    fbo.renderbufferStorage(kRenderbuffer, kDepthComponent16, width, height);
    fbo.framebufferRenderbuffer(kFramebuffer, kDepthAttachment, kRenderbuffer, depthBuffer);
    // 16-bit colour where the driver offers it, else 24.
    bool complete = false;
    if (colourBits == 16) {
        for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
        }
        fbo.bindRenderbuffer(kRenderbuffer, colourBuffer);
        fbo.renderbufferStorage(kRenderbuffer, kRgb565, width, height);
        complete = glGetError() == GL_NO_ERROR && fbo.checkFramebufferStatus(kFramebuffer) == kFramebufferComplete;
    }
    if (!complete) {
        colourBits = 24;
        fbo.bindRenderbuffer(kRenderbuffer, colourBuffer);
        fbo.renderbufferStorage(kRenderbuffer, kRgb8, width, height);
        complete = fbo.checkFramebufferStatus(kFramebuffer) == kFramebufferComplete;
    }
    if (!complete) {
        std::fprintf(stderr, "durvo: the picture framebuffer is incomplete\n");
        return false;
    }
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return true;
}

void GlSurface::showMode(int modeWidth, int modeHeight)
{
    int x = 0, y = 0, w = width, h = height;
    fitPicture(modeWidth, modeHeight, width, height, x, y, w, h);
    const bool whole = x == 0 && y == 0 && w == width && h == height;
    areaX = whole ? 0 : x;
    areaY = whole ? 0 : y;
    areaWidth = whole ? 0 : w;
    areaHeight = whole ? 0 : h;
    if (!context) return;
    // Context-wide and set nowhere else: the demo's points and lines are one mode pixel wide.
    // A mode drawn larger (or smaller) than its own size, bars or not.
    const float scale = modeHeight <= 0 || h == modeHeight ? 1.0f : float(h) / float(modeHeight);
    if (scale != 1.0f) {
        glLineWidth(scale);
        glPointSize(scale);
    }
    bindPicture();
}

void GlSurface::modeArea(int& x, int& y, int& w, int& h) const
{
    x = areaX;
    y = areaY;
    w = areaWidth > 0 ? areaWidth : width;
    h = areaHeight > 0 ? areaHeight : height;
}

void GlSurface::bindPicture()
{
    fbo.bindFramebuffer(kFramebuffer, framebuffer);
    int x, y, w, h;
    modeArea(x, y, w, h);
    glViewport(x, y, w, h);
    // The bars stay as the picture was made, black: a quad larger than the screen (the
    // glow flash is twice its size) or a wide line at the edge must not reach them.
    if (areaWidth > 0) {
        glScissor(x, y, w, h);
        glEnable(GL_SCISSOR_TEST);
    }
}

void GlSurface::readPicture(std::uint8_t* rgb)
{
    fbo.bindFramebuffer(kFramebuffer, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
}

void GlSurface::readPictureRgba(std::uint8_t* rgba)
{
    fbo.bindFramebuffer(kFramebuffer, framebuffer);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void GlSurface::fitPicture(int pw, int ph, int ww, int wh, int& x, int& y, int& w, int& h)
{
    if (pw <= 0 || ph <= 0 || ww <= 0 || wh <= 0) {
        x = y = w = h = 0;
        return;
    }
    // The largest size of the picture's aspect that fits, in whole pixels.
    long long wide = static_cast<long long>(ww) * ph;
    long long tall = static_cast<long long>(wh) * pw;
    if (wide >= tall) {
        h = wh;
        w = static_cast<int>((static_cast<long long>(pw) * wh + ph / 2) / ph);
    } else {
        w = ww;
        h = static_cast<int>((static_cast<long long>(ph) * ww + pw / 2) / pw);
    }
    x = (ww - w) / 2;
    y = (wh - h) / 2;
}

void GlSurface::windowSize(int& w, int& h) const
{
    w = h = 0;
    if (window) SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window), &w, &h);
}

void GlSurface::present(WindowDrawFn drawOver, void* drawContext)
{
    if (!context) return;
    int ww = 0;
    int wh = 0;
    windowSize(ww, wh);
    int x, y, w, h;
    fitPicture(width, height, ww, wh, x, y, w, h);

    // The copy must not be cut or masked by what the demo left set; both come back after.
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    if (scissor) glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    fbo.bindFramebuffer(kFramebuffer, 0);
    glViewport(0, 0, ww, wh);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    fbo.bindFramebuffer(kReadFramebuffer, framebuffer);
    fbo.blitFramebuffer(0, 0, width, height, x, y, x + w, y + h, GL_COLOR_BUFFER_BIT,
                        w == width && h == height ? GL_NEAREST : GL_LINEAR);
    fbo.bindFramebuffer(kReadFramebuffer, 0);
    if (drawOver) drawOver(drawContext, ww, wh);
    SDL_GL_SwapWindow(static_cast<SDL_Window*>(window));

    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    bindPicture();
}

void GlSurface::readWindow(std::uint8_t* rgb)
{
    if (!context) return;
    int ww = 0;
    int wh = 0;
    windowSize(ww, wh);
    fbo.bindFramebuffer(kFramebuffer, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, ww, wh, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    bindPicture();
}

void GlSurface::setFullScreen(bool on)
{
    if (!realWindow || on == fullScreen) return;
    SDL_Window* sdlWindow = static_cast<SDL_Window*>(window);
    if (on && !modeSwitch) {
        int x = 0, y = 0, w = width, h = height;
        desktopBounds(x, y, w, h);
        SDL_SetWindowPosition(sdlWindow, x, y);
        SDL_SetWindowSize(sdlWindow, w, h);
    }
    if (SDL_SetWindowFullscreen(sdlWindow, on ? fullScreenFlag(modeSwitch) : 0) != 0) {
        std::fprintf(stderr, "durvo: cannot switch full screen: %s\n", SDL_GetError());
        return;
    }
    if (!on) {
        SDL_SetWindowSize(sdlWindow, windowedWidth, windowedHeight);
        SDL_SetWindowPosition(sdlWindow, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    fullScreen = on;
    SDL_ShowCursor(on && !pointerWanted ? SDL_DISABLE : SDL_ENABLE);
    // The window shows the picture scaled to its new size at once, not the old picture in a
    // corner of an unpainted screen until the next frame. The driver takes a drawable's new
    // size at a swap, so the first present may still fill the old one.
    present();
    present();
}

void GlSurface::scaleWhereTheModeStays()
{
    SDL_Window* sdlWindow = static_cast<SDL_Window*>(window);
    const int display = SDL_GetWindowDisplayIndex(sdlWindow);
    SDL_DisplayMode current{};
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &current) != 0) return;
    if (current.w == width && current.h == height) return;
    std::fprintf(stderr,
                 "durvo: the display cannot change to %dx%d (it stays at %dx%d): the picture is scaled to the "
                 "screen instead\n",
                 width, height, current.w, current.h);
    // Full screen on the desktop's mode, as without --mode-switch; Alt+Enter keeps to it.
    SDL_SetWindowFullscreen(sdlWindow, 0);
    modeSwitch = false;
    fullScreen = false;
    setFullScreen(true);
}

void GlSurface::wantPointer(bool shown)
{
    if (pointerWanted == shown) return;
    pointerWanted = shown;
    if (realWindow && window) SDL_ShowCursor(fullScreen && !pointerWanted ? SDL_DISABLE : SDL_ENABLE);
}

void GlSurface::restoreDisplay()
{
    if (!realWindow || !window) return;
    if (fullScreen && modeSwitch) SDL_SetWindowFullscreen(static_cast<SDL_Window*>(window), 0);
    SDL_ShowCursor(SDL_ENABLE);
}

void GlSurface::close()
{
    if (realWindow && window) {
        restoreDisplay();
        SDL_EnableScreenSaver();
    }
    if (context) {
        if (framebuffer) {
            fbo.bindFramebuffer(kFramebuffer, 0);
            fbo.deleteFramebuffers(1, &framebuffer);
            fbo.deleteRenderbuffers(1, &colourBuffer);
            fbo.deleteRenderbuffers(1, &depthBuffer);
        }
        SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window), nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
    }
    if (window) SDL_DestroyWindow(static_cast<SDL_Window*>(window));
    if (sdlVideoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    framebuffer = colourBuffer = depthBuffer = 0;
    context = nullptr;
    window = nullptr;
    sdlVideoStarted = false;
    realWindow = false;
    fullScreen = false;
    modeSwitch = false;
    width = height = 0;
    windowedWidth = windowedHeight = 0;
    areaX = areaY = areaWidth = areaHeight = 0;
    colourBits = 24;
}
