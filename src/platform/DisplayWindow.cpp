#include "platform/DisplayWindow.h"

#include "platform/StopSignal.h"

#include <SDL.h>

#include <cstdlib>

namespace {
// The window whose display mode a crash or a forced end must give back.
GlSurface* liveSurface = nullptr;
bool exitHookInstalled = false;

void restoreAtExit()
{
    if (liveSurface) liveSurface->restoreDisplay();
}

int virtualKey(SDL_Keycode key)
{
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return 0x70 + (key - SDLK_F1);
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return 0x61 + (key - SDLK_KP_1);
    switch (key) {
    case SDLK_ESCAPE: return 27;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 13;
    case SDLK_SPACE: return 32;
    case SDLK_TAB: return 9;
    case SDLK_BACKSPACE: return 8;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return 16;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return 17;
    case SDLK_LALT:
    case SDLK_RALT: return 18;
    case SDLK_PAUSE: return 19;
    case SDLK_CAPSLOCK: return 20;
    case SDLK_PAGEUP: return 33;
    case SDLK_PAGEDOWN: return 34;
    case SDLK_END: return 35;
    case SDLK_HOME: return 36;
    case SDLK_LEFT: return 37;
    case SDLK_UP: return 38;
    case SDLK_RIGHT: return 39;
    case SDLK_DOWN: return 40;
    case SDLK_INSERT: return 45;
    case SDLK_DELETE: return 46;
    case SDLK_KP_0: return 0x60;
    case SDLK_COMMA: return 0xBC;
    case SDLK_PERIOD: return 0xBE;
    case SDLK_SLASH:
    case SDLK_QUESTION: return 0xBF;
    case SDLK_LEFTBRACKET: return 0xDB;
    case SDLK_BACKSLASH: return 0xDC;
    case SDLK_RIGHTBRACKET: return 0xDD;
    default: return 0;
    }
}

// One SDL event as a window message; false for events the window procedure never sees.
bool translate(const SDL_Event& event, SDL_Window* window, WindowMessage& message)
{
    switch (event.type) {
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
            message = {WindowMessage::Kind::Activate, 1};
            return true;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            message = {WindowMessage::Kind::Activate, (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) ? 1 : 0};
            return true;
        case SDL_WINDOWEVENT_CLOSE:
            message = {WindowMessage::Kind::Close, 0};
            return true;
        default:
            return false;
        }
    case SDL_QUIT:
        message = {WindowMessage::Kind::Close, 0};
        return true;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button != SDL_BUTTON_LEFT) return false;
        message = {WindowMessage::Kind::MouseDown, event.button.clicks, event.button.x, event.button.y};
        return true;
    case SDL_MOUSEWHEEL: {
        const int notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        if (notches == 0) return false;
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        message = {WindowMessage::Kind::MouseWheel, notches, x, y};
        return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        int code = virtualKey(event.key.keysym.sym);
        if (code == 0) return false;
        message = {event.type == SDL_KEYDOWN ? WindowMessage::Kind::KeyDown : WindowMessage::Kind::KeyUp, code};
        return true;
    }
    default:
        return false;
    }
}
}

DisplayWindow::~DisplayWindow() { close(); }

void DisplayWindow::installSignalHandlers()
{
    // SDL's own handlers would turn the signals into events only a running loop sees.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    installStopSignalHandlers(restoreAtExit);
}

bool DisplayWindow::open(const DisplaySettings& settings)
{
    close();
    displayKind = settings.kind;
    postedCount = 0;
    quitPosted = false;
    quitCode = 0;
    bool opened = false;
    switch (settings.kind) {
    case DisplayKind::Window:
        opened = surface.openWindow(settings.width, settings.height, settings.window);
        break;
    case DisplayKind::Offscreen:
        opened = surface.openOffscreen(settings.width, settings.height, 0, 0, settings.window.colourDepth);
        break;
    }
    if (!opened) return false;
    liveSurface = &surface;
    if (!exitHookInstalled) {
        exitHookInstalled = true;
        std::atexit(restoreAtExit);
    }
    return true;
}

void DisplayWindow::close()
{
    if (liveSurface == &surface) liveSurface = nullptr;
    surface.close();
}

bool DisplayWindow::peekMessage(WindowMessage& message)
{
    if (const int signal = pendingStopSignal()) {
        message = {WindowMessage::Kind::Quit, 128 + signal};
        return true;
    }
    if (postedCount > 0) {
        message = posted[postedFirst];
        postedFirst = (postedFirst + 1) % kPostedCapacity;
        --postedCount;
        return true;
    }
    if (displayKind == DisplayKind::Window && surface.isOpen()) {
        SDL_Window* window = static_cast<SDL_Window*>(surface.windowHandle());
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (translate(event, window, message)) return true;
        }
    }
    if (quitPosted) {
        quitPosted = false;
        message = {WindowMessage::Kind::Quit, quitCode};
        return true;
    }
    return false;
}

bool DisplayWindow::postMessage(const WindowMessage& message)
{
    if (postedCount == kPostedCapacity) return false;
    posted[(postedFirst + postedCount) % kPostedCapacity] = message;
    ++postedCount;
    return true;
}

void DisplayWindow::postQuitMessage(int code)
{
    quitPosted = true;
    quitCode = code;
}

void DisplayWindow::present()
{
    switch (displayKind) {
    case DisplayKind::Window:
        surface.present(drawOver, drawOverContext);
        break;
    case DisplayKind::Offscreen:
        break;
    }
}

void DisplayWindow::setDrawOver(WindowDrawFn draw, void* context)
{
    drawOver = draw;
    drawOverContext = context;
}

void DisplayWindow::wantPointer(bool shown)
{
    if (displayKind == DisplayKind::Window) surface.wantPointer(shown);
}

void DisplayWindow::toggleFullScreen()
{
    if (displayKind == DisplayKind::Window) surface.setFullScreen(!surface.isFullScreen());
}
