#pragma once

#include "image/JpegDecoder.h"
#include "platform/Gl.h"

#include <cstdint>
#include <vector>

// A screen-covering quad that, once triggered, fades in and straight back out. The plain
// variant is a solid colour added to the picture; the textured variant carries the first
// picture of a layer file, mapped by sphere-map texture generation. The fields are open: the
// director resizes the textured flash every frame through `width` and `height`.
class FlashOverlay {
public:
    FlashOverlay() = default;
    virtual ~FlashOverlay();

    // Also forces idle and switches the textured variant off.
    void setScreenSize(std::int32_t newScreenWidth, std::int32_t newScreenHeight);
    // Resets the flash (rates 0.14, alpha 0, idle) and the quad to the whole screen.
    void setColour(float r, float g, float b);
    void setRiseRate(float rate);
    void setFallRate(float rate);
    void setRect(std::int32_t newXOffset, std::int32_t newYOffset, std::int32_t newWidth, std::int32_t newHeight);
    // The first record of a layer file, whatever its record count; needs a current context.
    void loadTexture(const char* path);
    // Gives the GL texture name back, before a set-up runs again.
    void releaseTexture();
    // Starts a flash unless one is running.
    void trigger();
    // One fade step per paced frame.
    void update();
    void draw() const;

    // The fields its frames change, each handed to visit(field) in one fixed order; Self is
    // this class, const or not. The director's snapshot takes and restores them through it.
    template <class Self, class Visit> static void visitFrameState(Self& self, Visit& visit)
    {
        visit(self.running);
        visit(self.falling);
        visit(self.idle);
        visit(self.alpha);
        visit(self.width);
        visit(self.height);
    }

    bool textured = false;
    GLuint texture = 0;
    JpegDecoder decoder;
    std::vector<std::uint8_t> pixels;
    bool running = false;
    float fallRate = 0.0f;
    float riseRate = 0.0f;
    bool falling = false;
    bool idle = true;
    float colour[3] = {0.0f, 0.0f, 0.0f};
    float alpha = 0.0f;
    std::int32_t height = 0;
    std::int32_t width = 0;
    std::int32_t yOffset = 0;
    std::int32_t xOffset = 0;
    std::int32_t screenHeight = 0;
    std::int32_t screenWidth = 0;
};
