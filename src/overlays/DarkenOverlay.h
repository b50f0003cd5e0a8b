#pragma once

#include <cstdint>

// A translucent black quad over the whole screen, drawn in place of clearing the colour
// buffer: every frame the old picture keeps (1 - alpha) of its brightness, so motion leaves
// fading trails.
class DarkenOverlay {
public:
    DarkenOverlay() = default;
    virtual ~DarkenOverlay();

    // The quad covers the screen; alpha 0.3 until setAlpha.
    void init(std::int32_t newScreenWidth, std::int32_t newScreenHeight);
    void setAlpha(float value);
    // Leaves fog and 2D texturing on, blending off and depth writes on, whatever they were.
    void draw() const;

    float alpha = 0.9f;
    std::int32_t height = 0;
    std::int32_t width = 0;
    std::int32_t screenHeight = 0;
    std::int32_t screenWidth = 0;
};
