#pragma once

#include "image/JpegDecoder.h"
#include "layers2d/LayerFileReader.h"

#include <cstdint>
#include <cstdio>
#include <vector>

// One textured rectangle in screen space. Positions are given as a screen is read: x from the
// left edge, y from the top edge down to the layer's top edge; the corners are kept in drawing
// coordinates (origin bottom-left, y up), rebuilt from x, y, the draw size and the screen
// height. Placement is two-level: setPosition fixes the base, moveBy displaces only the
// current position, and drawing the set restores the base without rebuilding the corners.
//
// The fields are open: the director shows and hides layers by writing `visible`.
class SpriteLayer {
public:
    // Pictures larger than this on either side are refused: a damaged stream must not make
    // the loader allocate gigabytes.
    static constexpr std::int32_t maxPictureSide = 8192;

    SpriteLayer() = default;
    virtual ~SpriteLayer();

    enum class Load { Loaded, TooLarge, Refused };
    // Decodes the JPEG stream of `record` (read by `reader` from `file`) and marks the layer
    // freshly loaded. Before anything is allocated the picture its header declares is put to
    // the reader's pixel budget: Refused (the reader then holds the damage) or TooLarge (above
    // maxPictureSide) leave the layer unchanged. A stream the decoder rejects still loads,
    // with what it decoded.
    Load loadImage(std::FILE* file, LayerFileReader& reader, const LayerRecord& record);
    // Nothing reads the decoded picture once its texture is made.
    void releasePixels();
    void setScreenSize(std::int32_t width, std::int32_t height);

    void setAlpha(float value);
    void setPosition(std::int32_t newX, std::int32_t newY);
    void moveBy(std::int32_t dx, std::int32_t dy);
    void restorePosition();
    // Leaves the layer unchanged when it has no picture size to scale from.
    void setSize(std::int32_t width, std::int32_t height);
    void setScale(float newScaleX, float newScaleY);
    void follow(std::int32_t master);

    // One additive quad with whatever texture is bound.
    void draw() const;

    // The fields its frames change, each handed to visit(field) in one fixed order; Self is
    // this class, const or not. The director's snapshot takes and restores them through it.
    template <class Self, class Visit> static void visitFrameState(Self& self, Visit& visit)
    {
        visit(self.corners);
        visit(self.visible);
        visit(self.x);
        visit(self.y);
        visit(self.baseX);
        visit(self.baseY);
        visit(self.drawWidth);
        visit(self.drawHeight);
        visit(self.scaleX);
        visit(self.scaleY);
        visit(self.alpha);
        visit(self.brightness);
        visit(self.alphaEnabled);
        visit(self.brightnessEnabled);
    }

    // Corners: 0 top-left, 1 bottom-left, 2 bottom-right, 3 top-right; each (x, y).
    std::int32_t corners[4][2] = {};
    bool visible = false;
    JpegDecoder decoder;
    bool following = false;
    bool isMaster = false;
    bool inRow = false;
    std::int32_t masterIndex = 0;
    bool hasImage = false;
    std::vector<std::uint8_t> pixels;
    std::int32_t screenWidth = 0;
    std::int32_t screenHeight = 0;
    std::int32_t imageWidth = 0;
    std::int32_t imageHeight = 0;
    std::int32_t drawHeight = 0;
    std::int32_t drawWidth = 0;
    std::int32_t x = 100;
    std::int32_t y = 0;
    std::int32_t baseX = 0;
    std::int32_t baseY = 0;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    bool alphaEnabled = false;
    float alpha = 0.0f;
    bool brightnessEnabled = false;
    float brightness = 0.6f;

private:
    void rebuildCorners();
};
