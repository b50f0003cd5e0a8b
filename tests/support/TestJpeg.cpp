#include "support/TestJpeg.h"

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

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
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(image.width);
    info.image_height = JDIMENSION(image.height);
    info.input_components = image.components;
    info.in_color_space = image.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(
            &image.pixels[std::size_t(info.next_scanline) * image.width * image.components]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}
