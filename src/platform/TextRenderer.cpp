#include "platform/TextRenderer.h"

#include "platform/Gl.h"
#include "platform/SystemFont.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {
TTF_Font* asFont(void* font) { return static_cast<TTF_Font*>(font); }

int powerOfTwoAtLeast(int n)
{
    int p = 1;
    while (p < n) p *= 2;
    return p;
}

// Rows of cells, left to right; the height the rows take in an atlas of the given width,
// or -1 when a cell is wider than the atlas.
int packedHeight(const int* widths, int count, int cellHeight, int atlasWidth)
{
    int x = 0;
    int rows = 1;
    for (int i = 0; i < count; ++i) {
        if (widths[i] == 0) continue;
        int w = widths[i] + 1;  // a blank column keeps neighbours apart under filtering
        if (w > atlasWidth) return -1;
        if (x + w > atlasWidth) {
            x = 0;
            ++rows;
        }
        x += w;
    }
    return rows * (cellHeight + 1);
}

constexpr std::uint32_t kInvalid = 0xFFFFFFFFu;

// The code point that starts at text, which moves past it; kInvalid (one byte taken) for a
// byte that starts no well-formed sequence: stray continuation bytes, overlong forms,
// surrogates, values past U+10FFFF, cut-off sequences.
std::uint32_t decodeUtf8(const char*& text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned lead = p[0];
    int length = 0;
    std::uint32_t value = 0;
    std::uint32_t smallest = 0;
    if (lead < 0x80) {
        ++text;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, smallest = 0x10000;
    } else {
        ++text;
        return kInvalid;
    }
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            ++text;
            return kInvalid;
        }
        value = (value << 6) | (p[i] & 0x3F);
    }
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++text;
        return kInvalid;
    }
    text += length;
    return value;
}
}

TextRenderer::~TextRenderer()
{
    // Atlas textures belong to the GL context, which is gone by now or releases them itself.
    if (font) TTF_CloseFont(asFont(font));
    if (ttfStarted) TTF_Quit();
}

bool TextRenderer::init(const char* fontFile)
{
    if (font) return true;
    std::string path = fontFile ? std::string(fontFile) : findSansFont();
    if (path.empty()) {
        std::fprintf(stderr, "durvo: no sans font for the overlay\n");
        return false;
    }
    if (!ttfStarted) {
        if (TTF_Init() != 0) {
            std::fprintf(stderr, "durvo: no font rendering: %s\n", TTF_GetError());
            return false;
        }
        ttfStarted = true;
    }
    font = TTF_OpenFont(path.c_str(), 16);
    if (!font) {
        std::fprintf(stderr, "durvo: cannot open the font %s: %s\n", path.c_str(), TTF_GetError());
        TTF_Quit();
        ttfStarted = false;
        return false;
    }
    TTF_SetFontHinting(asFont(font), TTF_HINTING_LIGHT);
    return true;
}

int TextRenderer::pixelSizeForWindow(int windowWidth, int windowHeight)
{
    // About 36 lines to the height, and the longest status line (about 40 characters of a
    // size-0.6 advance) within the width; never below a size a sans font stays clear at.
    int size = std::min(windowHeight / 36, windowWidth / 40);
    return std::clamp(size, 10, 96);
}

bool TextRenderer::prepare(int pixelSize)
{
    if (!font) return false;
    pixelSize = std::clamp(pixelSize, 6, 160);
    ++useCount;
    if (current && current->pixelSize == pixelSize && current->texture) {
        current->lastUse = useCount;
        return true;
    }
    Atlas* slot = nullptr;
    for (Atlas& atlas : atlases) {
        if (atlas.pixelSize == pixelSize && atlas.texture) slot = &atlas;
    }
    if (!slot) {
        // The least recently used slot makes way.
        slot = &atlases[0];
        for (Atlas& atlas : atlases) {
            if (atlas.lastUse < slot->lastUse) slot = &atlas;
        }
        if (!build(*slot, pixelSize)) {
            current = nullptr;
            return false;
        }
    }
    slot->lastUse = useCount;
    current = slot;
    return true;
}

// Each glyph as the library renders it, converted to RGBA, with its width; freed at the end
// of the atlas's build.
struct TextRenderer::GlyphCells {
    SDL_Surface* cells[kGlyphCount] = {};
    int widths[kGlyphCount] = {};
    int height = 0;  // of every cell

    GlyphCells() = default;
    GlyphCells(const GlyphCells&) = delete;
    GlyphCells& operator=(const GlyphCells&) = delete;
    ~GlyphCells()
    {
        for (SDL_Surface* cell : cells) {
            if (cell) SDL_FreeSurface(cell);
        }
    }
};

namespace {
// The smallest square-or-wider power-of-two atlas the cells pack into, up to the largest
// texture; false when none holds them.
bool chooseAtlasSize(const int* widths, int count, int cellHeight, int& atlasWidth, int& atlasHeight)
{
    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    atlasHeight = -1;
    for (atlasWidth = 64; atlasWidth <= maxTexture; atlasWidth *= 2) {
        int rows = packedHeight(widths, count, cellHeight, atlasWidth);
        if (rows > 0 && powerOfTwoAtLeast(rows) <= atlasWidth) {
            atlasHeight = powerOfTwoAtLeast(rows);
            return true;
        }
    }
    return false;
}

// The alpha channel of an RGBA cell into the atlas image at dst, rows stride bytes apart.
void copyAlpha(const SDL_Surface* cell, unsigned char* dst, int stride)
{
    for (int row = 0; row < cell->h; ++row) {
        const auto* src = static_cast<const unsigned char*>(cell->pixels) + row * cell->pitch;
        unsigned char* line = dst + std::size_t(row) * stride;
        for (int col = 0; col < cell->w; ++col) line[col] = src[4 * col + 3];
    }
}

// The atlas image into texture (made when 0), with the unpack state it is laid out for;
// false when GL refuses it.
bool uploadAlpha(unsigned& texture, int width, int height, const unsigned char* alpha)
{
    if (!texture) glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    while (glGetError() != GL_NO_ERROR) {
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, width, height, 0, GL_ALPHA, GL_UNSIGNED_BYTE, alpha);
    return texture != 0 && glGetError() == GL_NO_ERROR;
}
}

bool TextRenderer::build(Atlas& atlas, int size)
{
    TTF_Font* ttf = asFont(font);
    if (TTF_SetFontSize(ttf, size) != 0) return false;
    atlas.pixelSize = 0;
    atlas.ascent = TTF_FontAscent(ttf);
    atlas.descent = -TTF_FontDescent(ttf);
    atlas.lineSkip = TTF_FontLineSkip(ttf);

    GlyphCells cells;
    renderGlyphs(atlas, cells);
    atlas.height = cells.height;

    int atlasWidth = 0;
    int atlasHeight = 0;
    if (!chooseAtlasSize(cells.widths, kGlyphCount, cells.height, atlasWidth, atlasHeight)) return false;
    std::vector<unsigned char> alpha(std::size_t(atlasWidth) * atlasHeight, 0);
    placeGlyphs(atlas, cells, atlasWidth, atlasHeight, alpha.data());
    if (!uploadAlpha(atlas.texture, atlasWidth, atlasHeight, alpha.data())) return false;
    atlas.pixelSize = size;
    return true;
}

void TextRenderer::renderGlyphs(Atlas& atlas, GlyphCells& cells)
{
    // A cell of the font's height whose top row is the ascent line and whose left column is
    // the pen position or the glyph's left overhang, whichever is further left.
    TTF_Font* ttf = asFont(font);
    cells.height = TTF_FontHeight(ttf);
    const SDL_Color white = {255, 255, 255, 255};
    const int glyphCount = kAsciiCount + extraCount;
    for (int i = 0; i < kGlyphCount; ++i) {
        Glyph& glyph = atlas.glyphs[i];
        glyph = Glyph{};
        if (i >= glyphCount) continue;
        const Uint32 codePoint = codePointOf(i);
        int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
        if (TTF_GlyphMetrics32(ttf, codePoint, &minX, &maxX, &minY, &maxY, &advance) != 0) continue;
        glyph.advance = short(advance);
        glyph.left = short(std::min(0, minX));
        if (maxX <= minX) continue;  // blank: advance only
        SDL_Surface* rendered = TTF_RenderGlyph32_Blended(ttf, codePoint, white);
        if (!rendered) continue;
        SDL_Surface* cell = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(rendered);
        if (!cell) continue;
        cells.cells[i] = cell;
        cells.widths[i] = cell->w;
        cells.height = std::max(cells.height, cell->h);
    }
}

void TextRenderer::placeGlyphs(Atlas& atlas, const GlyphCells& cells, int atlasWidth, int atlasHeight,
                               unsigned char* alpha)
{
    // Rows of cells left to right, as packedHeight() measured them.
    int x = 0;
    int y = 0;
    for (int i = 0; i < kGlyphCount; ++i) {
        const SDL_Surface* cell = cells.cells[i];
        if (!cell) continue;
        if (x + cell->w + 1 > atlasWidth) {
            x = 0;
            y += cells.height + 1;
        }
        copyAlpha(cell, alpha + std::size_t(y) * atlasWidth + x, atlasWidth);
        Glyph& glyph = atlas.glyphs[i];
        glyph.width = short(cell->w);
        glyph.u0 = float(x) / float(atlasWidth);
        glyph.u1 = float(x + cell->w) / float(atlasWidth);
        glyph.v0 = float(y) / float(atlasHeight);
        glyph.v1 = float(y + cells.height) / float(atlasHeight);
        x += cell->w + 1;
    }
}

void TextRenderer::releaseTextures()
{
    for (Atlas& atlas : atlases) {
        if (atlas.texture) glDeleteTextures(1, &atlas.texture);
        atlas.texture = 0;
        atlas.pixelSize = 0;
        atlas.lastUse = 0;
    }
    current = nullptr;
}

int TextRenderer::pixelSize() const { return current ? current->pixelSize : 0; }
int TextRenderer::lineHeight() const { return current ? std::max(current->lineSkip, current->height) : 0; }
int TextRenderer::ascent() const { return current ? current->ascent : 0; }
int TextRenderer::descent() const { return current ? current->descent : 0; }

std::uint32_t TextRenderer::codePointOf(int index) const
{
    return index < kAsciiCount ? std::uint32_t(kFirst + index) : extra[index - kAsciiCount];
}

int TextRenderer::glyphIndex(std::uint32_t codePoint) const
{
    if (codePoint >= std::uint32_t(kFirst) && codePoint < std::uint32_t(kFirst + kAsciiCount))
        return int(codePoint) - kFirst;
    const std::uint32_t* end = extra + extraCount;
    const std::uint32_t* at = std::lower_bound(extra, end, codePoint);
    if (at != end && *at == codePoint) return kAsciiCount + int(at - extra);
    return '?' - kFirst;
}

void TextRenderer::require(const char* text)
{
    if (!font || !text) return;
    bool added = false;
    for (const char* c = text; *c;) {
        const std::uint32_t codePoint = decodeUtf8(c);
        if (codePoint == kInvalid || codePoint < 0x80 || extraCount >= extraCapacity) continue;
        std::uint32_t* end = extra + extraCount;
        std::uint32_t* at = std::lower_bound(extra, end, codePoint);
        if (at != end && *at == codePoint) continue;
        // A character the font lacks would draw as its empty box; '?' says more.
        if (!TTF_GlyphIsProvided32(asFont(font), codePoint)) continue;
        std::copy_backward(at, end, end + 1);
        *at = codePoint;
        ++extraCount;
        added = true;
    }
    if (!added) return;
    // Every atlas is rendered again with the new characters at its next prepare().
    for (Atlas& atlas : atlases) atlas.pixelSize = 0;
    current = nullptr;
}

const TextRenderer::Glyph& TextRenderer::nextGlyph(const char*& text) const
{
    const std::uint32_t codePoint = decodeUtf8(text);
    return current->glyphs[glyphIndex(codePoint)];
}

int TextRenderer::textWidth(const char* text) const
{
    if (!current || !text) return 0;
    int width = 0;
    for (const char* c = text; *c;) width += nextGlyph(c).advance;
    return width;
}

int TextRenderer::fitLength(const char* text, int maxWidth) const
{
    if (!current || !text) return 0;
    int width = 0;
    const char* c = text;
    while (*c) {
        const char* next = c;
        width += nextGlyph(next).advance;
        if (width > maxWidth) break;
        c = next;
    }
    return int(c - text);
}

int TextRenderer::drawText(const char* text, int x, int y, int maxX) const
{
    if (!current || !current->texture || !text) return x;
    glBindTexture(GL_TEXTURE_2D, current->texture);
    const float top = float(y + current->ascent);
    const float bottom = top - float(current->height);
    glBegin(GL_QUADS);
    for (const char* c = text; *c;) {
        const Glyph& glyph = nextGlyph(c);
        if (maxX > x && x + glyph.advance > maxX) break;
        if (glyph.width > 0) {
            const float left = float(x + glyph.left);
            const float right = left + float(glyph.width);
            glTexCoord2f(glyph.u0, glyph.v1);
            glVertex2f(left, bottom);
            glTexCoord2f(glyph.u1, glyph.v1);
            glVertex2f(right, bottom);
            glTexCoord2f(glyph.u1, glyph.v0);
            glVertex2f(right, top);
            glTexCoord2f(glyph.u0, glyph.v0);
            glVertex2f(left, top);
        }
        x += glyph.advance;
    }
    glEnd();
    return x;
}
