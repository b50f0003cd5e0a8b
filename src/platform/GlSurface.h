#pragma once

#include <cstdint>

// An OpenGL context and the picture the demo draws into: an offscreen framebuffer of the
// chosen size, colour without alpha bits and a 16-bit depth buffer, that keeps its contents
// from frame to frame. Engine code draws with plain OpenGL 1.1 while the picture is bound.
class GlSurface {
public:
    virtual ~GlSurface();

    // A hidden context on SDL's offscreen video driver (EGL): no display needed.
    bool openOffscreen(int pictureWidth, int pictureHeight);
    void close();

    bool isOpen() const { return context != nullptr; }
    int pictureWidth() const { return width; }
    int pictureHeight() const { return height; }

    // Makes the picture the target of drawing and reading, with a viewport covering it.
    void bindPicture();
    // Reads the picture, bottom row first as OpenGL does, RGB, rows packed.
    void readPicture(std::uint8_t* rgb);

private:
    bool createPicture();

    void* window = nullptr;
    void* context = nullptr;
    int width = 0;
    int height = 0;
    unsigned framebuffer = 0;
    unsigned colourBuffer = 0;
    unsigned depthBuffer = 0;
    bool sdlVideoStarted = false;
};
