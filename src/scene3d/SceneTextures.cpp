#include "scene3d/Scene3D.h"

#include "image/RgbShrink.h"
#include "platform/Gl.h"
#include "scene3d/FlareImages.h"

namespace {
const std::uint8_t blackPixel[3] = {0, 0, 0};

// A picture as it goes to GL: one black pixel for a picture that could not be had, so that
// the texture is complete and draws black; scaled down to the largest side GL takes.
class UploadImage {
public:
    UploadImage(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, GLint maxSide)
    {
        if (width <= 0 || height <= 0 || !pixels) {
            data = blackPixel;
            return;
        }
        fitWithin(width, height, maxSide, &w, &h);
        if (w == width && h == height) {
            data = pixels;
            return;
        }
        scaled = shrinkRgb(pixels, width, height, w, h);
        data = scaled.data();
    }
    virtual ~UploadImage() = default;

    GLsizei w = 1;
    GLsizei h = 1;
    const std::uint8_t* data = nullptr;

private:
    std::vector<std::uint8_t> scaled;
};
}

void Scene3D::releaseTextures()
{
    glDeleteTextures(GLsizei(materialTextures.size()), materialTextures.data());
    glDeleteTextures(GLsizei(flareTextures.size()), flareTextures.data());
    materialTextures.fill(0);
    flareTextures.fill(0);
}

void Scene3D::createTextures(FlareImages& flares)
{
    glEnable(GL_TEXTURE_2D);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    if (materialCount > 0) glGenTextures(GLsizei(materialCount), materialTextures.data());
    for (std::uint32_t i = 0; i < materialCount && i < materials.size(); ++i) {
        SceneMaterial& material = materials[i];
        {
            const bool empty = material.pixels.empty();
            UploadImage image(empty ? nullptr : material.pixels.data(), material.imageWidth, material.imageHeight,
                              maxSide);
            glBindTexture(GL_TEXTURE_2D, materialTextures[i]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            glTexImage2D(GL_TEXTURE_2D, 0, 3, image.w, image.h, 0, GL_RGB, GL_UNSIGNED_BYTE, image.data);
            gluBuild2DMipmaps(GL_TEXTURE_2D, 3, image.w, image.h, GL_RGB, GL_UNSIGNED_BYTE, image.data);
        }
        // GL holds its own copy now.
        material.releasePixels();
    }

    for (int f = 0; f < FlareImages::count; ++f) {
        const FlareImage& flare = flares.image(f);
        flareWidths[std::size_t(f)] = flare.width;
        flareHeights[std::size_t(f)] = flare.height;
        // The names are made after the first flare image is decoded, before any upload.
        if (f == 0) glGenTextures(3, flareTextures.data());
        UploadImage image(flare.pixels.empty() ? nullptr : flare.pixels.data(), flare.width, flare.height, maxSide);
        glBindTexture(GL_TEXTURE_2D, flareTextures[std::size_t(f)]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, 3, image.w, image.h, 0, GL_RGB, GL_UNSIGNED_BYTE, image.data);
    }
}
