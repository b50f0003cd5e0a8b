#pragma once

#include <cstdint>

// Lines of UTF-8 text drawn with OpenGL 1.1 in the system's sans font: each pixel size is
// rendered once into a glyph atlas (an alpha texture), and a string is a run of textured
// quads, so drawing allocates nothing. The atlas holds printable ASCII and the characters
// beyond it that require() has been given (up to extraCapacity, those the font has); any
// other character, and bytes that are not UTF-8, draw as '?'.
class TextRenderer {
public:
    virtual ~TextRenderer();

    // Opens the font file (the fontconfig sans font when null). False when there is no
    // font or it cannot be read; every other call then does nothing. Needs no GL context.
    bool init(const char* fontFile = nullptr);
    bool isReady() const { return font != nullptr; }
    // Adds the characters of text beyond ASCII to the atlases, which are rendered again at
    // their next prepare() when that adds any. Call before prepare(); cheap when nothing is new.
    void require(const char* text);

    // Makes the atlas of pixelSize (em size in pixels, 6-160) the current one, rendering it
    // on the first use of that size. Needs the GL context current; it leaves the 2D texture
    // binding and the unpack pixel-store values changed. False without a font or texture.
    bool prepare(int pixelSize);
    // Deletes the atlases' textures; call with the same GL context current.
    void releaseTextures();

    // Of the current atlas (0 before prepare).
    int pixelSize() const;
    int lineHeight() const;
    int ascent() const;
    int descent() const;  // pixels below the baseline, positive
    int textWidth(const char* text) const;
    // How many leading bytes of text fit in maxWidth pixels, always whole characters.
    int fitLength(const char* text, int maxWidth) const;

    // Draws text with its baseline starting at (x, y) in a pixel projection with y up,
    // stopping before a glyph would pass maxX (no limit when maxX <= x). Colour and
    // blending are the caller's: expects GL_TEXTURE_2D enabled with GL_MODULATE and alpha
    // blending; changes the 2D texture binding and the current texture coordinates.
    // Returns the pen position after the last glyph drawn.
    int drawText(const char* text, int x, int y, int maxX = 0) const;

    // The pixel size that keeps a few lines of status text legible and compact in a window.
    static int pixelSizeForWindow(int windowWidth, int windowHeight);

private:
public:
    static constexpr int extraCapacity = 256;

private:
    static constexpr int kFirst = 32;
    static constexpr int kAsciiCount = 95;
    static constexpr int kGlyphCount = kAsciiCount + extraCapacity;
    static constexpr int kAtlasSlots = 4;

    struct Glyph {
        short left = 0;     // of the quad, from the pen position
        short width = 0;    // of the quad; 0 for a blank glyph
        short advance = 0;
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    };
    struct Atlas {
        int pixelSize = 0;
        int ascent = 0;
        int descent = 0;
        int height = 0;     // of every glyph quad: ascent + descent
        int lineSkip = 0;
        unsigned texture = 0;
        unsigned lastUse = 0;
        Glyph glyphs[kGlyphCount];
    };

    struct GlyphCells;

    bool build(Atlas& atlas, int size);
    // Fills every glyph's metrics and renders the visible ones into cells.
    void renderGlyphs(Atlas& atlas, GlyphCells& cells);
    // Packs the cells into the atlas image alpha and sets each glyph's texture coordinates.
    static void placeGlyphs(Atlas& atlas, const GlyphCells& cells, int atlasWidth, int atlasHeight,
                            unsigned char* alpha);
    // The glyph of the character that starts at text, which moves past it.
    const Glyph& nextGlyph(const char*& text) const;
    int glyphIndex(std::uint32_t codePoint) const;
    std::uint32_t codePointOf(int index) const;

    void* font = nullptr;
    bool ttfStarted = false;
    Atlas atlases[kAtlasSlots];
    Atlas* current = nullptr;
    unsigned useCount = 0;
    // The characters beyond ASCII, in ascending order; their glyphs follow ASCII's.
    std::uint32_t extra[extraCapacity] = {};
    int extraCount = 0;
};
