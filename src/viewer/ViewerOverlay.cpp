#include "viewer/ViewerOverlay.h"

#include "platform/Gl.h"
#include "timeline/EventNames.h"
#include "viewer/ViewerKeys.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {
// Where the bar and its strip go in a window; the same for drawing and for clicks.
struct BarLayout {
    int size = 0;         // text pixel size the window gets
    int margin = 0;
    int stripHeight = 0;  // the dark strip across the bottom that holds the bar
    int left = 0;         // first and one past the last column of the bar
    int right = 0;
    int bottom = 0;
    int top = 0;
};

BarLayout barLayout(int windowWidth, int windowHeight)
{
    BarLayout bar;
    bar.size = TextRenderer::pixelSizeForWindow(windowWidth, windowHeight);
    bar.margin = std::max(3, bar.size / 2);
    const int height = std::max(8, bar.size);
    bar.stripHeight = height + 2 * bar.margin;
    bar.left = bar.margin;
    bar.right = windowWidth - bar.margin;
    bar.bottom = bar.margin;
    bar.top = bar.margin + height;
    return bar;
}

// The column of position within the bar: the first column is 0, the last is the length.
int barColumn(const BarLayout& bar, std::uint32_t position, std::uint32_t length)
{
    const int span = bar.right - bar.left - 1;
    if (length == 0 || span <= 0) return bar.left;
    position = std::min(position, length);
    return bar.left + int(std::uint64_t(position) * std::uint64_t(span) / length);
}

void formatTime(char* out, std::size_t size, std::uint32_t position, std::uint32_t bytesPerSecond)
{
    if (bytesPerSecond == 0) {
        std::snprintf(out, size, "--:--.---");
        return;
    }
    const std::uint64_t ms = std::uint64_t(position) * 1000u / bytesPerSecond;
    std::snprintf(out, size, "%02u:%02u.%03u", unsigned(ms / 60000u), unsigned(ms / 1000u % 60u), unsigned(ms % 1000u));
}

void rect(int x0, int y0, int x1, int y1)
{
    glVertex2i(x0, y0);
    glVertex2i(x1, y0);
    glVertex2i(x1, y1);
    glVertex2i(x0, y1);
}

// Saves one matrix stack's top and gives it back: on the stack where it has room, else as
// sixteen numbers.
class SavedMatrix {
public:
    SavedMatrix(GLenum mode, GLenum depthQuery, GLenum maxQuery, GLenum matrixQuery) : matrixMode(mode)
    {
        GLint depth = 0;
        GLint maxDepth = 0;
        glGetIntegerv(depthQuery, &depth);
        glGetIntegerv(maxQuery, &maxDepth);
        glMatrixMode(mode);
        pushed = depth < maxDepth;
        if (pushed) glPushMatrix();
        else glGetFloatv(matrixQuery, values);
        glLoadIdentity();
    }
    void restore() const
    {
        glMatrixMode(matrixMode);
        if (pushed) glPopMatrix();
        else glLoadMatrixf(values);
    }

private:
    GLenum matrixMode;
    bool pushed = false;
    GLfloat values[16] = {};
};

bool stacksHaveRoom()
{
    GLint depth = 0, maxDepth = 0, clientDepth = 0, maxClientDepth = 0;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
    glGetIntegerv(GL_MAX_ATTRIB_STACK_DEPTH, &maxDepth);
    glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &clientDepth);
    glGetIntegerv(GL_MAX_CLIENT_ATTRIB_STACK_DEPTH, &maxClientDepth);
    return depth < maxDepth && clientDepth < maxClientDepth;
}

constexpr GLbitfield kSavedGroups = GL_CURRENT_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT |
                                    GL_FOG_BIT | GL_LIGHTING_BIT | GL_POLYGON_BIT | GL_SCISSOR_BIT |
                                    GL_STENCIL_BUFFER_BIT | GL_TEXTURE_BIT | GL_TRANSFORM_BIT | GL_VIEWPORT_BIT;

void setOverlayState(int windowWidth, int windowHeight)
{
    glViewport(0, 0, windowWidth, windowHeight);
    static const GLenum off[] = {GL_DEPTH_TEST,     GL_LIGHTING,         GL_FOG,           GL_CULL_FACE,
                                 GL_ALPHA_TEST,     GL_SCISSOR_TEST,     GL_STENCIL_TEST,  GL_TEXTURE_1D,
                                 GL_TEXTURE_GEN_S,  GL_TEXTURE_GEN_T,    GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q,
                                 GL_COLOR_MATERIAL, GL_POLYGON_SMOOTH,   GL_POLYGON_STIPPLE, GL_POLYGON_OFFSET_FILL,
                                 GL_COLOR_LOGIC_OP, GL_CLIP_PLANE0,      GL_CLIP_PLANE1,   GL_CLIP_PLANE2,
                                 GL_CLIP_PLANE3,    GL_CLIP_PLANE4,      GL_CLIP_PLANE5,   GL_TEXTURE_2D};
    for (GLenum capability : off) glDisable(capability);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

// The GL state the overlay draws with, for one scope: everything it touches is saved on
// entry and given back on exit. Check active() first: without room on the stacks to save
// the state it could not be given back, and nothing is drawn.
class OverlayDrawing {
public:
    OverlayDrawing(int windowWidth, int windowHeight) : room(stacksHaveRoom())
    {
        if (!room) return;
        glPushAttrib(kSavedGroups);
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        texture.emplace(GL_TEXTURE, GL_TEXTURE_STACK_DEPTH, GL_MAX_TEXTURE_STACK_DEPTH, GL_TEXTURE_MATRIX);
        projection.emplace(GL_PROJECTION, GL_PROJECTION_STACK_DEPTH, GL_MAX_PROJECTION_STACK_DEPTH,
                           GL_PROJECTION_MATRIX);
        glOrtho(0, windowWidth, 0, windowHeight, -1, 1);
        modelView.emplace(GL_MODELVIEW, GL_MODELVIEW_STACK_DEPTH, GL_MAX_MODELVIEW_STACK_DEPTH, GL_MODELVIEW_MATRIX);
        setOverlayState(windowWidth, windowHeight);
    }
    ~OverlayDrawing()
    {
        if (!room) return;
        modelView->restore();
        projection->restore();
        texture->restore();
        glPopClientAttrib();
        glPopAttrib();
    }
    OverlayDrawing(const OverlayDrawing&) = delete;
    OverlayDrawing& operator=(const OverlayDrawing&) = delete;
    bool active() const { return room; }

private:
    bool room;
    std::optional<SavedMatrix> texture;
    std::optional<SavedMatrix> projection;
    std::optional<SavedMatrix> modelView;
};

// The widest keys and the widest effect of the key table at the text's current size.
void measureKeyRows(const TextRenderer& text, int& keysWidth, int& effectWidth)
{
    for (int i = 0; i < keyRowCount(); ++i) {
        keysWidth = std::max(keysWidth, text.textWidth(keyRow(i).keys));
        effectWidth = std::max(effectWidth, text.textWidth(keyRow(i).effect));
    }
}

void panel(int x0, int y0, int x1, int y1)
{
    glBegin(GL_QUADS);
    glColor4f(0.04f, 0.04f, 0.07f, 0.72f);
    rect(x0, y0, x1, y1);
    glEnd();
}

// The lines of the status panel, formatted into fixed buffers so that drawing allocates nothing.
struct PanelLines {
    static constexpr int kMessageLines = 3;
    static constexpr int kLines = 8 + kMessageLines;
    static constexpr std::size_t kLineSize = 192;
    char text[kLines][kLineSize];
    int count = 0;
};

// The status lines above the message: time, bar and row, mark and event, scene, rate, sync,
// sound and section.
void formatStatusLines(const OverlayState& state, PanelLines& lines)
{
    constexpr std::size_t kLineSize = PanelLines::kLineSize;
    char now[32], total[32];
    formatTime(now, sizeof now, state.position, state.bytesPerSecond);
    formatTime(total, sizeof total, state.length, state.bytesPerSecond);
    std::snprintf(lines.text[lines.count++], kLineSize, "%s / %s  %s  loop %s", now, total,
                  state.paused ? "paused" : "playing", state.looping ? "on" : "off");
    std::snprintf(lines.text[lines.count++], kLineSize, "bar %.31s  row %u", state.barBeat[0] ? state.barBeat : "-",
                  unsigned(state.row));
    if (state.lastMark < 0) {
        std::snprintf(lines.text[lines.count++], kLineSize, "mark -");
    } else if (state.lastEvent < 0) {
        std::snprintf(lines.text[lines.count++], kLineSize, "mark %d  event -", state.lastMark);
    } else {
        const EventName* name = eventName(state.lastEvent);
        std::snprintf(lines.text[lines.count++], kLineSize, "mark %d  event %d %s", state.lastMark,
                      int(state.lastEvent), name ? name->name : "unknown");
    }
    std::snprintf(lines.text[lines.count++], kLineSize, "scene %d  camera %d  step %d", state.activeScene,
                  state.activeCamera, state.step);
    std::snprintf(lines.text[lines.count++], kLineSize, "%.1f fps  pacing %s", double(state.framesPerSecond),
                  state.pacing && *state.pacing ? state.pacing : "-");
    if (state.sync) std::snprintf(lines.text[lines.count++], kLineSize, "%s", state.sync);
    if (state.sound && *state.sound) std::snprintf(lines.text[lines.count++], kLineSize, "%s", state.sound);
    if (state.hasSection) {
        char from[32], to[32];
        formatTime(from, sizeof from, std::min(state.sectionStart, state.sectionEnd), state.bytesPerSecond);
        formatTime(to, sizeof to, std::max(state.sectionStart, state.sectionEnd), state.bytesPerSecond);
        std::snprintf(lines.text[lines.count++], kLineSize, "section %s - %s", from, to);
    }
}

// The message wraps at spaces onto the lines left, each at most width pixels; what is left
// after them is cut.
void wrapMessage(const TextRenderer& text, const char* message, int width, PanelLines& lines)
{
    constexpr int kLines = PanelLines::kLines;
    constexpr std::size_t kLineSize = PanelLines::kLineSize;
    const char* rest = message;
    while (rest && *rest && lines.count < kLines) {
        int take = std::max(1, text.fitLength(rest, width));
        if (rest[take] != '\0' && lines.count < kLines - 1) {
            int space = take;
            while (space > 0 && rest[space] != ' ') --space;
            if (space > 0) take = space;
        }
        const int kept = std::min(take, int(kLineSize) - 1);
        std::memcpy(lines.text[lines.count], rest, std::size_t(kept));
        lines.text[lines.count++][kept] = '\0';
        rest += take;
        while (*rest == ' ') ++rest;
    }
}

// The bar's quads, inside the caller's glBegin(GL_QUADS): track, played part, loop section,
// mark ticks and the cursor.
void drawBar(const BarLayout& bar, const OverlayState& state)
{
    const std::uint32_t length = state.length;
    glColor4f(0.30f, 0.30f, 0.34f, 0.90f);
    rect(bar.left, bar.bottom, bar.right, bar.top);
    const int cursor = barColumn(bar, state.position, length);
    glColor4f(0.40f, 0.56f, 0.80f, 0.95f);
    rect(bar.left, bar.bottom, cursor + 1, bar.top);
    if (state.hasSection && length > 0) {
        const int from = barColumn(bar, std::min(state.sectionStart, state.sectionEnd), length);
        const int to = barColumn(bar, std::max(state.sectionStart, state.sectionEnd), length);
        glColor4f(1.00f, 0.78f, 0.25f, 0.55f);
        rect(from, bar.bottom - bar.margin / 2, to + 1, bar.top + bar.margin / 2);
    }
    const int tick = std::max(1, bar.size / 12);
    glColor4f(0.88f, 0.88f, 0.88f, 0.90f);
    for (int i = 0; state.markPositions && length > 0 && i < state.markCount; ++i) {
        if (state.markPositions[i] > length) continue;
        const int column = barColumn(bar, state.markPositions[i], length);
        rect(column, bar.bottom, column + tick, bar.top);
    }
    const int cursorWidth = std::max(2, bar.size / 6);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    rect(cursor - cursorWidth / 2, bar.bottom - bar.margin / 2, cursor - cursorWidth / 2 + cursorWidth,
         bar.top + bar.margin / 2);
}
}

ViewerOverlay::~ViewerOverlay() = default;

bool ViewerOverlay::init() { return text.init(); }

void ViewerOverlay::releaseTextures() { text.releaseTextures(); }

bool ViewerOverlay::hitBar(int x, int y, int windowWidth, int windowHeight, std::uint32_t length,
                           std::uint32_t& position) const
{
    if (length == 0 || windowWidth <= 0 || windowHeight <= 0) return false;
    if (x < 0 || x >= windowWidth || y < 0 || y >= windowHeight) return false;
    const BarLayout bar = barLayout(windowWidth, windowHeight);
    const int span = bar.right - bar.left - 1;
    if (span <= 0) return false;
    // The strip is the target, so a click a little beside the bar still lands on an end.
    const int row = windowHeight - 1 - y;
    if (row >= bar.stripHeight) return false;
    const int column = std::clamp(x, bar.left, bar.right - 1) - bar.left;
    const std::uint64_t at = std::uint64_t(length) * std::uint64_t(column) / std::uint64_t(span);
    position = std::uint32_t(at) & ~std::uint32_t(3);
    return true;
}

void ViewerOverlay::draw(const OverlayState& state, int windowWidth, int windowHeight)
{
    if (!text.isReady() || windowWidth <= 0 || windowHeight <= 0) return;
    const OverlayDrawing drawing(windowWidth, windowHeight);
    if (!drawing.active()) return;

    const BarLayout bar = barLayout(windowWidth, windowHeight);
    text.require(state.message);
    const bool haveText = text.prepare(bar.size);

    PanelLines lines;
    formatStatusLines(state, lines);
    const int pad = std::max(2, bar.size / 3);
    const int messageLine = lines.count;
    if (haveText) wrapMessage(text, state.message, windowWidth - 2 * pad, lines);

    const int lineHeight = haveText ? text.lineHeight() : 0;
    int panelWidth = 0;
    for (int i = 0; haveText && i < lines.count; ++i) panelWidth = std::max(panelWidth, text.textWidth(lines.text[i]));
    panelWidth = std::min(panelWidth + 2 * pad, windowWidth);
    const int panelBottom = windowHeight - lines.count * lineHeight - 2 * pad;

    glBegin(GL_QUADS);
    glColor4f(0.04f, 0.04f, 0.07f, 0.72f);
    if (haveText) rect(0, panelBottom, panelWidth, windowHeight);
    rect(0, 0, windowWidth, bar.stripHeight);
    if (bar.right - bar.left > 1) drawBar(bar, state);
    glEnd();

    if (haveText) {
        glEnable(GL_TEXTURE_2D);
        int baseline = windowHeight - pad - text.ascent();
        for (int i = 0; i < lines.count; ++i) {
            if (i >= messageLine) glColor4f(1.0f, 0.74f, 0.42f, 1.0f);
            else glColor4f(0.93f, 0.93f, 0.93f, 1.0f);
            text.drawText(lines.text[i], pad, baseline, windowWidth - pad);
            baseline -= lineHeight;
        }
    }
}

void ViewerOverlay::drawNotice(const char* line, int windowWidth, int windowHeight)
{
    if (!text.isReady() || !line || !*line || windowWidth <= 0 || windowHeight <= 0) return;
    const OverlayDrawing drawing(windowWidth, windowHeight);
    if (!drawing.active()) return;
    text.require(line);
    const int size = TextRenderer::pixelSizeForWindow(windowWidth, windowHeight);
    if (!text.prepare(size)) return;
    const int pad = std::max(2, size / 3);
    const int width = std::min(text.textWidth(line) + 2 * pad, windowWidth);
    panel(0, windowHeight - text.lineHeight() - 2 * pad, width, windowHeight);
    glEnable(GL_TEXTURE_2D);
    glColor4f(0.93f, 0.93f, 0.93f, 1.0f);
    text.drawText(line, pad, windowHeight - pad - text.ascent(), windowWidth - pad);
}

int ViewerOverlay::chooseHelpSize(int windowWidth, int windowHeight)
{
    if (helpSize > 0 && helpWidth == windowWidth && helpHeight == windowHeight) return helpSize;
    // A title and a line per row with a line's room around them; a line is about 1.2 em.
    const int lines = keyRowCount() + 2;
    int size = std::clamp(windowHeight * 5 / (lines * 6), 6, 72);
    if (!text.prepare(size)) return 0;
    // Then no wider than the window, measured at that size.
    int keysWidth = 0, effectWidth = 0;
    measureKeyRows(text, keysWidth, effectWidth);
    const int width = keysWidth + effectWidth + 3 * size;
    const int room = windowWidth - 2 * std::max(2, windowWidth / 50);
    if (width > room) size = std::max(6, size * room / width);
    helpSize = size;
    helpWidth = windowWidth;
    helpHeight = windowHeight;
    return helpSize;
}

void ViewerOverlay::drawKeyHelp(int windowWidth, int windowHeight)
{
    if (!text.isReady() || windowWidth <= 0 || windowHeight <= 0) return;
    const OverlayDrawing drawing(windowWidth, windowHeight);
    if (!drawing.active()) return;
    const int size = chooseHelpSize(windowWidth, windowHeight);
    if (size <= 0 || !text.prepare(size)) return;
    int keysWidth = 0, effectWidth = 0;
    measureKeyRows(text, keysWidth, effectWidth);
    const int pad = std::max(2, size / 2);
    const int gap = size;
    const int lineHeight = text.lineHeight();
    const int width = std::min(windowWidth, keysWidth + gap + effectWidth + 2 * pad);
    const int height = std::min(windowHeight, (keyRowCount() + 1) * lineHeight + 2 * pad + lineHeight / 2);
    const int left = (windowWidth - width) / 2;
    const int bottom = (windowHeight - height) / 2;
    glBegin(GL_QUADS);
    glColor4f(0.04f, 0.04f, 0.07f, 0.86f);
    rect(left, bottom, left + width, bottom + height);
    glEnd();
    glEnable(GL_TEXTURE_2D);
    int baseline = bottom + height - pad - text.ascent();
    glColor4f(0.40f, 0.56f, 0.80f, 1.0f);
    text.drawText("Keys (? or h again, or Escape, to close)", left + pad, baseline, left + width - pad);
    baseline -= lineHeight + lineHeight / 2;
    for (int i = 0; i < keyRowCount(); ++i) {
        glColor4f(1.0f, 0.86f, 0.55f, 1.0f);
        text.drawText(keyRow(i).keys, left + pad, baseline, left + pad + keysWidth);
        glColor4f(0.93f, 0.93f, 0.93f, 1.0f);
        text.drawText(keyRow(i).effect, left + pad + keysWidth + gap, baseline, left + width - pad);
        baseline -= lineHeight;
    }
}

void drawOverlayHook(void* hook, int windowWidth, int windowHeight)
{
    const auto* overlayHook = static_cast<const OverlayHook*>(hook);
    if (!overlayHook || !overlayHook->overlay || !overlayHook->state) return;
    const OverlayState& state = *overlayHook->state;
    if (overlayHook->visible)
        overlayHook->overlay->draw(state, windowWidth, windowHeight);
    else if (state.soundNotice)
        overlayHook->overlay->drawNotice(state.sound, windowWidth, windowHeight);
    if (overlayHook->keyHelp) overlayHook->overlay->drawKeyHelp(windowWidth, windowHeight);
}
