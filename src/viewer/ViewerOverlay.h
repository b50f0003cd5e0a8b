#pragma once

#include "platform/TextRenderer.h"

#include <cstdint>

// What the overlay shows of the timeline in one frame; the caller fills it, the overlay only
// reads it. Positions and lengths are music positions in bytes of decoded PCM.
struct OverlayState {
    std::uint32_t position, length, bytesPerSecond;
    int lastMark;
    std::int32_t lastEvent; /* -1 none */
    int activeScene, activeCamera, step;
    float framesPerSecond;
    const char* pacing;
    bool paused, looping;
    bool hasSection;
    std::uint32_t sectionStart, sectionEnd;
    const std::uint32_t* markPositions;
    int markCount;
    const char* message; /* e.g. a reload failure, or null */
    std::uint32_t row;   /* the sync editor's row of the position, on the script's beat grid */
    char barBeat[32];    /* BAR.BEAT[:ROW] of it */
    const char* sync;    /* the editor link's state, or null without one */
    const char* sound;   /* the volume, or what keeps the music silent; null for no line */
    bool soundNotice;    /* the sound line is shown alone while the overlay is hidden */
};

// The viewer's status overlay: a panel of text at the top left (time and length, bar and
// beat and the editor's row, last mark and its event, scene, camera, step, frame rate,
// pacing, paused and loop state, the editor link's state, a message)
// and a timeline bar across the bottom with a tick per mark, the loop section and the
// current position. It draws with OpenGL 1.1 at window resolution into whatever buffer is
// bound (the window's, through the display's draw-over hook) and puts back every piece of GL
// state it changes, so the demo's next frame is the same with or without it.
class ViewerOverlay {
public:
    virtual ~ViewerOverlay();

    // Opens the font; false when there is none (no overlay, the demo goes on). No GL needed.
    bool init();
    // Needs the GL context current; the first draw at a window size renders the font's atlas.
    void draw(const OverlayState& state, int windowWidth, int windowHeight);
    // The sound line alone, in the panel's place (a volume change while the overlay is hidden).
    void drawNotice(const char* line, int windowWidth, int windowHeight);
    // Every row of the key table in a panel in the middle, at the largest size that fits.
    void drawKeyHelp(int windowWidth, int windowHeight);
    // The text size the key help takes in a window of this size; 0 before a draw or without a font.
    int keyHelpSize() const { return helpSize; }
    // A click at (x, y), window pixels with y down from the top as the mouse reports it, on
    // the bar's strip: true with the music position there (whole sample frames, at most
    // length), false elsewhere or without a length.
    bool hitBar(int x, int y, int windowWidth, int windowHeight, std::uint32_t length, std::uint32_t& position) const;

    bool isReady() const { return text.isReady(); }
    // Deletes the font atlases; call with the GL context current, before it goes.
    void releaseTextures();

private:
    // The key help's text size for the window size it was found for.
    int chooseHelpSize(int windowWidth, int windowHeight);

    TextRenderer text;
    int helpSize = 0;
    int helpWidth = 0;
    int helpHeight = 0;
};

// For DisplayWindow::setDrawOver: draws state's overlay when visible. The context given to
// the hook is a pointer to one of these, kept alive by the caller.
struct OverlayHook {
    ViewerOverlay* overlay = nullptr;
    const OverlayState* state = nullptr;
    bool visible = false;
    bool keyHelp = false;  // drawn over the overlay
};
void drawOverlayHook(void* hook, int windowWidth, int windowHeight);
