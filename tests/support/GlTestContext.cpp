#include "support/GlTestContext.h"

void GlTest::openPicture(int width, int height)
{
    surface.close();
    ASSERT_TRUE(surface.openOffscreen(width, height)) << "no offscreen OpenGL context";
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

std::vector<std::uint8_t> GlTest::readAll()
{
    std::vector<std::uint8_t> rgb(std::size_t(surface.pictureWidth()) * surface.pictureHeight() * 3);
    surface.readPicture(rgb.data());
    return rgb;
}

std::array<int, 3> GlTest::pixel(int x, int y)
{
    std::uint8_t rgb[3] = {0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return {rgb[0], rgb[1], rgb[2]};
}
