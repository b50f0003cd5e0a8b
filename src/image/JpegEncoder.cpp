#include "image/JpegEncoder.h"
#include "image/JpegError.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace {
// The destination lives outside the frame that calls setjmp: libjpeg writes it between the
// jump point and a possible jump back.
struct Destination {
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

bool compress(jpeg_compress_struct& info, JpegError& error, Destination& out, const std::uint8_t* pixels,
              int width, int height, int components, int quality)
{
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &out.buffer, &out.size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const std::size_t rowBytes = std::size_t(width) * std::size_t(components);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + std::size_t(info.next_scanline) * rowBytes);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}
}

JpegEncoder::~JpegEncoder() = default;

std::vector<std::uint8_t> JpegEncoder::encode(const std::uint8_t* pixels, int width, int height, int components,
                                              int quality)
{
    std::vector<std::uint8_t> result;
    if (!pixels || width <= 0 || height <= 0 || (components != 1 && components != 3)) return result;
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    Destination out;
    if (compress(info, error, out, pixels, width, height, components, quality)) {
        result.assign(out.buffer, out.buffer + out.size);
    }
    std::free(out.buffer);
    return result;
}
