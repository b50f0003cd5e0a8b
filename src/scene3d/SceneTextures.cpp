#include "scene3d/Scene3D.h"

#include "platform/Gl.h"

namespace {
const char* const flareFiles[3] = {"escena/raw3.dat", "escena/raw2.dat", "escena/raw1.dat"};
const std::uint8_t blackPixel[3] = {0, 0, 0};
}

void Scene3D::createTextures()
{
    glEnable(GL_TEXTURE_2D);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (materialCount > 0) glGenTextures(GLsizei(materialCount), materialTextures.data());
    for (std::uint32_t i = 0; i < materialCount && i < materials.size(); ++i) {
        const SceneMaterial& material = materials[i];
        // An image that could not be decoded is uploaded as one black pixel, so that the
        // texture is complete and draws black.
        bool empty = material.imageWidth <= 0 || material.imageHeight <= 0 || material.pixels.empty();
        GLsizei width = empty ? 1 : material.imageWidth;
        GLsizei height = empty ? 1 : material.imageHeight;
        const std::uint8_t* pixels = empty ? blackPixel : material.pixels.data();
        glBindTexture(GL_TEXTURE_2D, materialTextures[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glTexImage2D(GL_TEXTURE_2D, 0, 3, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
        gluBuild2DMipmaps(GL_TEXTURE_2D, 3, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    }

    for (int f = 0; f < 3; ++f) {
        // A fresh probe per flare: a file that cannot be read then shows as 0 x 0 (and is
        // uploaded as one black pixel) instead of inheriting the previous flare's size.
        imageDecoder = JpegDecoder();
        imageDecoder.readHeaderFile(flareFiles[f]);
        std::int32_t width = imageDecoder.width();
        std::int32_t height = imageDecoder.height();
        if (width <= 0 || height <= 0 || width > maxImageSide || height > maxImageSide) width = height = 0;
        flareWidths[f] = width;
        flareHeights[f] = height;
        flarePixels[f].assign(std::size_t(width) * std::size_t(height) * 3, 0);
        if (width > 0) imageDecoder.decodeFile(flareFiles[f], flarePixels[f].data());
        // The names are made after the first flare image is decoded, before any upload.
        if (f == 0) glGenTextures(3, flareTextures.data());
        bool empty = width == 0;
        glBindTexture(GL_TEXTURE_2D, flareTextures[f]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, 3, empty ? 1 : width, empty ? 1 : height, 0, GL_RGB, GL_UNSIGNED_BYTE,
                     empty ? blackPixel : flarePixels[f].data());
    }
}
