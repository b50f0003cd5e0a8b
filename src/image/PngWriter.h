#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes RGB pictures as PNG files (8 bits a channel, no filter, zlib level 1: capture
// writes many frames and speed matters more than size). Its buffers are sized once.
class PngWriter {
public:
    virtual ~PngWriter();

    void reserve(int width, int height);
    // rgb: width x height x 3 bytes, top row first.
    bool write(const char* path, const std::uint8_t* rgb, int width, int height);

private:
    std::vector<std::uint8_t> filtered;
    std::vector<std::uint8_t> compressed;
};
