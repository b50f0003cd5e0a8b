#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct z_stream_s;

// Writes RGB pictures as PNG files, 8 bits a channel. Capture writes many frames and speed
// matters more than size: every row takes the "sub" filter and zlib runs at level 1 with
// run-length matching only, which on the demo's frames is about twice as fast as plain
// level 1 and a little smaller. Its buffers are sized once; compressing and writing are
// separate steps so that several writers can compress while one writes the files. Each
// file says its colours are sRGB (an sRGB chunk).
class PngWriter {
public:
    PngWriter() = default;
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;
    virtual ~PngWriter();

    void reserve(int width, int height);
    // rgb: width x height x 3 bytes, top row first. Keeps the compressed picture.
    bool compress(const std::uint8_t* rgb, int width, int height);
    // The same for rows rowStride bytes apart, from topRow down (negative for a picture
    // stored bottom row first, as OpenGL reads it), of pixelBytes a pixel: 3 for RGB, 4 for
    // RGBA, whose alpha is left out.
    bool compress(const std::uint8_t* topRow, int width, int height, std::ptrdiff_t rowStride, int pixelBytes = 3);
    // Writes the picture compress() kept; on failure error() says why.
    bool writeFile(const char* path);
    // compress, then writeFile.
    bool write(const char* path, const std::uint8_t* rgb, int width, int height);

    const std::string& error() const { return message; }

private:
    std::vector<std::uint8_t> filtered;
    std::vector<std::uint8_t> compressed;
    std::size_t compressedSize = 0;
    int pictureWidth = 0;
    int pictureHeight = 0;
    std::string message;
    // Made on the first picture and reset for each next one.
    z_stream_s* zlib = nullptr;
};
