#pragma once

#include "layers2d/SpriteLayer.h"
#include "platform/Gl.h"

#include <cstdint>

// Ten sprite layers in slots 0..9, loaded from one layer file, each drawn with its own
// texture. Construction makes no OpenGL call (a set may be a global built before any
// context exists); init needs a current context and comes before loadH2D.
//
// Slot arguments outside 0..9 are ignored, and so is cloning a layer onto itself.
class LayerSet {
public:
    static constexpr int slotCount = 10;

    LayerSet() = default;
    virtual ~LayerSet();

    void init(std::int32_t width, std::int32_t height);
    // Gives the GL texture names back, before a set-up runs again.
    void releaseTextures();
    // A missing file shows "H2D Scene File Not Founde." and changes nothing. A damaged file
    // keeps the records read completely and reports the damage in the same box; records
    // naming a slot of 10 or more are skipped.
    void loadH2D(const char* path);

    void setAlpha(float value, int layer);
    void setPosition(std::int32_t x, std::int32_t y, int layer);
    void setScale(float scaleX, float scaleY, int layer);
    void moveBy(std::int32_t dx, std::int32_t dy, int layer);
    void setSize(std::int32_t width, std::int32_t height, int layer);
    void cloneLayer(int destLayer, int sourceLayer, std::int32_t dx, std::int32_t dy);
    void moveGroupBy(int layer, std::int32_t dx, std::int32_t dy);

    // Additive quads in a pixel-exact orthographic projection; every drawn layer returns to
    // its base position. Leaves the projection matrix orthographic.
    void draw();

    // The fields its frames change, each handed to visit(field) in one fixed order; Self is
    // this class, const or not. The director's snapshot takes and restores them through it.
    template <class Self, class Visit> static void visitFrameState(Self& self, Visit& visit)
    {
        for (auto& layer : self.layers) SpriteLayer::visitFrameState(layer, visit);
    }

    std::int32_t screenWidth = 0;
    std::int32_t screenHeight = 0;
    GLuint textures[slotCount] = {};
    SpriteLayer layers[slotCount];

private:
    static bool isSlot(int layer) { return layer >= 0 && layer < slotCount; }
    void uploadTexture(int slot);
};
