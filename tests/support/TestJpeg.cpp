#include "support/TestJpeg.h"

#include "image/JpegEncoder.h"

#include <cstdio>
#include <cstdlib>


TestImage makeTestImage(int width, int height, int components)
{
    TestImage image;
    image.width = width;
    image.height = height;
    image.components = components;
    image.pixels.resize(std::size_t(width) * height * components);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &image.pixels[(std::size_t(y) * width + x) * components];
            p[0] = std::uint8_t(x * 255 / (width > 1 ? width - 1 : 1));
            if (components == 3) {
                p[1] = std::uint8_t(y * 255 / (height > 1 ? height - 1 : 1));
                p[2] = 128;
            }
        }
    }
    return image;
}

TestImage makeSolidImage(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    TestImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(std::size_t(width) * height * 3);
    for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
        image.pixels[i] = r;
        image.pixels[i + 1] = g;
        image.pixels[i + 2] = b;
    }
    return image;
}

std::vector<std::uint8_t> encodeJpeg(const TestImage& image, int quality)
{
    return JpegEncoder::encode(image.pixels.data(), image.width, image.height, image.components, quality);
}
