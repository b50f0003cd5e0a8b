// The modal run of a dialog on the display: its window, its painting and its input.
#include "platform/DialogManager.h"
#include "platform/StopSignal.h"
#include "platform/SdlVideo.h"
#include "platform/SystemFont.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <SDL_ttf.h>
#ifndef _WIN32
#include <X11/Xlib.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
// The classic 3-D colours.
const SDL_Color kFace{212, 208, 200, 255};
const SDL_Color kHighlight{255, 255, 255, 255};
const SDL_Color kShadow{128, 128, 128, 255};
const SDL_Color kDarkShadow{64, 64, 64, 255};
const SDL_Color kText{0, 0, 0, 255};
const SDL_Color kWindowBack{255, 255, 255, 255};

struct TextImage {
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
};

class DialogPainter {
public:
    DialogPainter(SDL_Renderer* target, TTF_Font* textFont) : renderer(target), font(textFont) {}
    virtual ~DialogPainter()
    {
        for (TextImage& t : normal) SDL_DestroyTexture(t.texture);
        for (TextImage& t : greyed) SDL_DestroyTexture(t.texture);
        for (TextImage& t : white) SDL_DestroyTexture(t.texture);
        for (SDL_Texture* p : pictures) SDL_DestroyTexture(p);
    }

    void prepare(const DialogManager& dialog)
    {
        int n = dialog.controlCount();
        normal.assign(n, {});
        greyed.assign(n, {});
        white.assign(n, {});
        pictures.assign(n, nullptr);
        for (int i = 0; i < n; ++i) {
            const DialogControl& c = dialog.control(i);
            if (c.kind == ControlKind::Picture) {
                if (c.picture) pictures[i] = makePicture(*c.picture);
                continue;
            }
            normal[i] = makeText(c.text, kText);
            if (c.style & StyleDisabled) {
                greyed[i] = makeText(c.text, kShadow);
                white[i] = makeText(c.text, kHighlight);
            }
        }
    }

    void paint(const DialogManager& dialog)
    {
        DialogRect frame = dialog.dialogRect();
        setColour(kFace);
        SDL_RenderClear(renderer);
        // The thin border of the popup.
        setColour(kText);
        SDL_Rect border{0, 0, frame.width, frame.height};
        SDL_RenderDrawRect(renderer, &border);
        int defaultIndex = dialog.defaultButtonIndex();
        for (int i = 0; i < dialog.controlCount(); ++i) paintControl(dialog, i, i == defaultIndex);
        SDL_RenderPresent(renderer);
    }

private:
    void setColour(SDL_Color c) { SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, 255); }

    void line(int x0, int y0, int x1, int y1, SDL_Color c)
    {
        setColour(c);
        SDL_RenderDrawLine(renderer, x0, y0, x1, y1);
    }

    void fill(const DialogRect& r, SDL_Color c)
    {
        setColour(c);
        SDL_Rect rect{r.x, r.y, r.width, r.height};
        SDL_RenderFillRect(renderer, &rect);
    }

    // Top-left in one colour, bottom-right in another, one pixel wide.
    void edge(const DialogRect& r, SDL_Color topLeft, SDL_Color bottomRight)
    {
        int right = r.x + r.width - 1;
        int bottom = r.y + r.height - 1;
        line(r.x, r.y, right - 1, r.y, topLeft);
        line(r.x, r.y, r.x, bottom - 1, topLeft);
        line(r.x, bottom, right, bottom, bottomRight);
        line(right, r.y, right, bottom, bottomRight);
    }

    static DialogRect inset(const DialogRect& r, int by) { return {r.x + by, r.y + by, r.width - 2 * by, r.height - 2 * by}; }

    void focusFrame(const DialogRect& r)
    {
        setColour(kText);
        for (int x = r.x; x < r.x + r.width; x += 2) {
            SDL_RenderDrawPoint(renderer, x, r.y);
            SDL_RenderDrawPoint(renderer, x, r.y + r.height - 1);
        }
        for (int y = r.y; y < r.y + r.height; y += 2) {
            SDL_RenderDrawPoint(renderer, r.x, y);
            SDL_RenderDrawPoint(renderer, r.x + r.width - 1, y);
        }
    }

    TextImage makeText(const char* text, SDL_Color colour)
    {
        TextImage image;
        if (!font || !text || !*text) return image;
        // Line feeds break the text into lines (a message box's text); nothing else wraps.
        SDL_Surface* surface = std::strchr(text, '\n') ? TTF_RenderUTF8_Blended_Wrapped(font, text, colour, 0)
                                                      : TTF_RenderUTF8_Blended(font, text, colour);
        if (!surface) return image;
        image.texture = SDL_CreateTextureFromSurface(renderer, surface);
        image.width = surface->w;
        image.height = surface->h;
        SDL_FreeSurface(surface);
        return image;
    }

    SDL_Texture* makePicture(const IndexedImage& picture)
    {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, picture.width, picture.height, 24, SDL_PIXELFORMAT_RGB24);
        if (!surface) return nullptr;
        for (int y = 0; y < picture.height; ++y) {
            auto* row = static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch;
            for (int x = 0; x < picture.width; ++x) {
                const std::uint8_t* rgb = picture.palette[picture.pixels[static_cast<std::size_t>(y) * picture.width + x]];
                row[3 * x] = rgb[0];
                row[3 * x + 1] = rgb[1];
                row[3 * x + 2] = rgb[2];
            }
        }
        SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
        SDL_FreeSurface(surface);
        return texture;
    }

    // Text at (x, y); disabled text is embossed, white under grey.
    void text(int index, bool disabled, int x, int y, const DialogRect& clip)
    {
        SDL_Rect clipRect{clip.x, clip.y, clip.width, clip.height};
        SDL_RenderSetClipRect(renderer, &clipRect);
        if (disabled && greyed[index].texture) {
            SDL_Rect under{x + 1, y + 1, white[index].width, white[index].height};
            SDL_RenderCopy(renderer, white[index].texture, nullptr, &under);
            SDL_Rect over{x, y, greyed[index].width, greyed[index].height};
            SDL_RenderCopy(renderer, greyed[index].texture, nullptr, &over);
        } else if (normal[index].texture) {
            SDL_Rect at{x, y, normal[index].width, normal[index].height};
            SDL_RenderCopy(renderer, normal[index].texture, nullptr, &at);
        }
        SDL_RenderSetClipRect(renderer, nullptr);
    }

    void paintControl(const DialogManager& dialog, int index, bool isDefault)
    {
        const DialogControl& c = dialog.control(index);
        DialogRect r = dialog.controlRect(index);
        bool disabled = c.style & StyleDisabled;
        bool focused = dialog.focusIndex() == index;
        bool pushed = dialog.pressedIndex() == index && dialog.pressedInside();
        const TextImage& label = normal[index];
        int textY = r.y + (r.height - label.height) / 2;
        switch (c.kind) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton: {
            DialogRect body = r;
            if (isDefault) {
                edge(body, kText, kText);
                body = inset(body, 1);
            }
            if (pushed) {
                edge(body, kShadow, kShadow);
            } else {
                edge(body, kHighlight, kDarkShadow);
                edge(inset(body, 1), kFace, kShadow);
            }
            int shift = pushed ? 1 : 0;
            text(index, disabled, r.x + (r.width - label.width) / 2 + shift, textY + shift, inset(r, 2));
            if (focused) focusFrame(inset(r, 4));
            break;
        }
        case ControlKind::GroupBox: {
            int top = r.y + label.height / 2;
            DialogRect frame{r.x, top, r.width, r.height - (top - r.y)};
            edge(frame, kShadow, kHighlight);
            edge(inset(frame, 1), kHighlight, kShadow);
            DialogRect back{r.x + 6, r.y, label.width + 4, label.height};
            fill(back, kFace);
            text(index, disabled, r.x + 8, r.y, r);
            break;
        }
        case ControlKind::AutoRadioButton:
        case ControlKind::AutoCheckBox: {
            int box = 13;
            int boxY = r.y + (r.height - box) / 2;
            DialogRect mark{r.x, boxY, box, box};
            if (c.kind == ControlKind::AutoCheckBox) {
                fill(mark, disabled ? kFace : kWindowBack);
                edge(mark, kShadow, kShadow);
                if (dialog.checkedAt(index)) {
                    setColour(disabled ? kShadow : kText);
                    for (int k = 0; k < 3; ++k) {
                        SDL_RenderDrawLine(renderer, r.x + 3, boxY + 5 + k, r.x + 5, boxY + 7 + k);
                        SDL_RenderDrawLine(renderer, r.x + 5, boxY + 7 + k, r.x + 9, boxY + 3 + k);
                    }
                }
            } else {
                paintRadio(mark, disabled, dialog.checkedAt(index));
            }
            int textX = r.x + box + 4;
            text(index, disabled, textX, textY, r);
            if (focused) focusFrame({textX - 1, textY, label.width + 2, label.height});
            break;
        }
        case ControlKind::StaticText: {
            if (c.style & StyleSunken) edge(r, kShadow, kHighlight);
            DialogRect inner = inset(r, 1);
            // One line; text wider than the box is centred so that both ends are cut alike.
            int x = label.width <= inner.width ? inner.x : inner.x + (inner.width - label.width) / 2;
            text(index, disabled, x, r.y + (r.height - label.height) / 2, inner);
            break;
        }
        case ControlKind::Picture:
            if (pictures[index]) {
                SDL_Rect at{r.x, r.y, r.width, r.height};
                SDL_RenderCopy(renderer, pictures[index], nullptr, &at);
            }
            break;
        }
    }

    void paintRadio(const DialogRect& box, bool disabled, bool checked)
    {
        // A 12-pixel circle: shadow on the upper left half, highlight on the lower right.
        double cx = box.x + 5.5;
        double cy = box.y + 5.5;
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 12; ++x) {
                double dx = box.x + x - cx;
                double dy = box.y + y - cy;
                double d2 = dx * dx + dy * dy;
                if (d2 > 36.0) continue;
                SDL_Color c = disabled ? kFace : kWindowBack;
                if (d2 > 20.0) c = (dx + dy < 0) ? kShadow : kHighlight;
                else if (d2 > 12.0) c = (dx + dy < 0) ? kDarkShadow : kFace;
                if (checked && d2 <= 4.5) c = disabled ? kShadow : kText;
                setColour(c);
                SDL_RenderDrawPoint(renderer, box.x + x, box.y + y);
            }
        }
    }

    SDL_Renderer* renderer;
    TTF_Font* font;
    std::vector<TextImage> normal;
    std::vector<TextImage> greyed;
    std::vector<TextImage> white;
    std::vector<SDL_Texture*> pictures;
};

// Where the pointer is on the screen. X servers without raw input events leave SDL's own
// global pointer stale, so on X11 the server is asked.
void pointerOnScreen(SDL_Window* window, int& x, int& y)
{
#ifdef _WIN32
    (void)window;
#else
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        Display* display = info.info.x11.display;
        ::Window root = 0;
        ::Window child = 0;
        int windowX = 0;
        int windowY = 0;
        unsigned int buttons = 0;
        if (XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &windowX, &windowY, &buttons))
            return;
    }
#endif
    SDL_GetGlobalMouseState(&x, &y);
}

// Base units of a font as the classic dialog manager measures them: the average width of
// the 52 letters and the font's height.
void measureBaseUnits(TTF_Font* font, int& unitX, int& unitY)
{
    int w = 0;
    int h = 0;
    if (TTF_SizeUTF8(font, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", &w, &h) == 0) {
        unitX = (w / 26 + 1) / 2;
    }
    unitY = TTF_FontHeight(font);
}
}

bool DialogManager::fontBaseUnits(int points, int& unitX, int& unitY)
{
    if (TTF_Init() != 0) return false;
    std::string fontFile = findSansFont();
    TTF_Font* font = fontFile.empty() ? nullptr : TTF_OpenFontDPI(fontFile.c_str(), points, 96, 96);
    if (font) {
        measureBaseUnits(font, unitX, unitY);
        TTF_CloseFont(font);
    }
    TTF_Quit();
    return font != nullptr;
}

bool DialogManager::textExtent(int points, const char* text, int& width, int& height)
{
    width = height = 0;
    if (TTF_Init() != 0) return false;
    std::string fontFile = findSansFont();
    TTF_Font* font = fontFile.empty() ? nullptr : TTF_OpenFontDPI(fontFile.c_str(), points, 96, 96);
    if (font) {
        const char* line = text ? text : "";
        for (;;) {
            const char* end = std::strchr(line, '\n');
            const std::string piece = end ? std::string(line, end) : std::string(line);
            int w = 0, h = 0;
            if (TTF_SizeUTF8(font, piece.c_str(), &w, &h) == 0) width = std::max(width, w);
            height += TTF_FontLineSkip(font);
            if (!end) break;
            line = end + 1;
        }
        TTF_CloseFont(font);
    }
    TTF_Quit();
    return font != nullptr;
}

namespace {
// The window an event is for; 0 for events of no window (quitting).
Uint32 eventWindow(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_WINDOWEVENT: return event.window.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return event.button.windowID;
    case SDL_MOUSEMOTION: return event.motion.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return event.key.windowID;
    default: return 0;
    }
}

// The dialog's font at its template's size, with the base units taken from it; null
// (texts left out, default units) when there is none.
TTF_Font* openDialogFont(DialogManager& dialog, int points)
{
    std::string fontFile = findSansFont();
    TTF_Font* font = fontFile.empty() ? nullptr : TTF_OpenFontDPI(fontFile.c_str(), points, 96, 96);
    if (!font) std::fprintf(stderr, "durvo: no sans font for the dialog; its texts are left out\n");
    if (font) {
        int unitX = 0;
        int unitY = 0;
        measureBaseUnits(font, unitX, unitY);
        dialog.setBaseUnits(unitX, unitY);
    }
    return font;
}

// What run() set up before its window: the font, font rendering and the video subsystem.
void closeFontAndVideo(TTF_Font* font)
{
    if (font) TTF_CloseFont(font);
    TTF_Quit();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// A press on the body, away from every control, moves the window with the pointer; the
// screen positions of both when it went down.
struct BodyDrag {
    bool active = false;
    int pointerX = 0, pointerY = 0, windowX = 0, windowY = 0;

    void start(SDL_Window* window)
    {
        active = true;
        SDL_GetWindowPosition(window, &windowX, &windowY);
        pointerOnScreen(window, pointerX, pointerY);
    }
    void follow(SDL_Window* window) const
    {
        int x = 0;
        int y = 0;
        pointerOnScreen(window, x, y);
        SDL_SetWindowPosition(window, windowX + x - pointerX, windowY + y - pointerY);
    }
};

// The dialog key a key press stands for; false for keys the dialog ignores.
bool dialogKeyOf(const SDL_Keysym& keysym, DialogKey& key)
{
    switch (keysym.sym) {
    case SDLK_TAB:
        key = (keysym.mod & KMOD_SHIFT) ? DialogKey::ShiftTab : DialogKey::Tab;
        return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        key = DialogKey::Enter;
        return true;
    case SDLK_ESCAPE:
        key = DialogKey::Escape;
        return true;
    case SDLK_DOWN:
    case SDLK_RIGHT:
        key = DialogKey::NextInGroup;
        return true;
    case SDLK_UP:
    case SDLK_LEFT:
        key = DialogKey::PreviousInGroup;
        return true;
    default:
        return false;
    }
}

// Hands one event of the dialog's window to the dialog; true when the window needs painting.
bool handleEvent(DialogManager& dialog, SDL_Window* window, const SDL_Event& event, BodyDrag& drag)
{
    switch (event.type) {
    case SDL_QUIT:
        dialog.pressKey(DialogKey::Escape);
        return false;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) dialog.pressKey(DialogKey::Escape);
        return true;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT) {
            dialog.mouseDown(event.button.x, event.button.y);
            if (dialog.controlAt(event.button.x, event.button.y) < 0) drag.start(window);
        }
        return true;
    case SDL_MOUSEMOTION:
        if (dialog.pressedIndex() < 0) return false;
        dialog.mouseMove(event.motion.x, event.motion.y);
        return true;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT) {
            if (drag.active) drag.follow(window);
            drag.active = false;
            dialog.mouseUp(event.button.x, event.button.y);
        }
        return true;
    case SDL_KEYDOWN: {
        DialogKey key = DialogKey::Tab;
        if (dialogKeyOf(event.key.keysym, key)) dialog.pressKey(key);
        return true;
    }
    case SDL_KEYUP:
        // A button goes down with Space and acts when it comes up.
        if (event.key.keysym.sym == SDLK_SPACE) dialog.pressKey(DialogKey::Space);
        return true;
    default:
        return false;
    }
}

// Paints and feeds the dialog until it ends or a stop signal comes.
void runEventLoop(DialogManager& dialog, SDL_Window* window, SDL_Renderer* renderer, TTF_Font* font, Uint32 ownId)
{
    DialogPainter painter(renderer, font);
    painter.prepare(dialog);
    bool dirty = true;
    BodyDrag drag;
    while (!dialog.hasEnded()) {
        if (pendingStopSignal()) {
            dialog.endDialog(0);
            break;
        }
        if (dirty) {
            painter.paint(dialog);
            dirty = false;
        }
        SDL_Event event;
        // Followed by polling: while the window moves with it, the pointer stays put over
        // the window, so SDL reports no motion.
        if (drag.active) drag.follow(window);
        if (!SDL_WaitEventTimeout(&event, drag.active ? 10 : 100)) continue;
        // A box shown over another window (the setup dialog, the demo) takes none of its input.
        const Uint32 target = eventWindow(event);
        if (target != 0 && target != ownId) continue;
        if (handleEvent(dialog, window, event, drag)) dirty = true;
    }
}
}

int DialogManager::run()
{
    if (!startDisplayVideo("the setup dialog")) return -1;
    if (TTF_Init() != 0) {
        std::fprintf(stderr, "durvo: no font rendering: %s\n", TTF_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return -1;
    }
    TTF_Font* font = openDialogFont(*this, dialog.fontPoints);
    initialise();
    DialogRect frame = dialogRect();
    // A decorated window with the template's caption, centred on the screen, that a window
    // manager lets the user move; where none runs, the dialog's body drags it (BodyDrag).
    // Over a demo window, painted in software into the window's own framebuffer: through GL,
    // SDL would make a context of its own current and leave none for the demo. (Elsewhere
    // SDL's own choice stays: its X11 framebuffer has failed on windows already gone.)
    const bool overGl = SDL_GL_GetCurrentContext() != nullptr;
    if (overGl) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Window* window = SDL_CreateWindow(dialog.caption ? dialog.caption : "", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, frame.width, frame.height, SDL_WINDOW_SHOWN);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "durvo: cannot open the setup dialog: %s\n", SDL_GetError());
        if (window) SDL_DestroyWindow(window);
        if (overGl) SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
        closeFontAndVideo(font);
        return -1;
    }
    // A box shown while the demo loads must leave the demo's GL context current, and give
    // the keyboard back to the demo's window, which may not have seen its focus yet.
    SDL_Window* glWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext glContext = SDL_GL_GetCurrentContext();
    SDL_Window* hadKeyboard = SDL_GetKeyboardFocus() ? SDL_GetKeyboardFocus() : glWindow;
    const Uint32 ownId = SDL_GetWindowID(window);
    SDL_StopTextInput();
    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
    runEventLoop(*this, window, renderer, font, ownId);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    if (overGl) SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    if (glWindow && glContext) SDL_GL_MakeCurrent(glWindow, glContext);
    // Where no window manager hands the focus back, the window below would get no keys.
    if (hadKeyboard && hadKeyboard != window) {
        SDL_RaiseWindow(hadKeyboard);
        SDL_SetWindowInputFocus(hadKeyboard);
    }
    closeFontAndVideo(font);
    return result();
}
