#include "image/PngWriter.h"

#include <cstdio>
#include <cstring>

#include <zlib.h>

namespace {
void putU32(std::uint8_t* out, std::uint32_t v)
{
    out[0] = std::uint8_t(v >> 24);
    out[1] = std::uint8_t(v >> 16);
    out[2] = std::uint8_t(v >> 8);
    out[3] = std::uint8_t(v);
}

bool writeChunk(std::FILE* file, const char* type, const std::uint8_t* data, std::size_t length)
{
    std::uint8_t head[8];
    putU32(head, std::uint32_t(length));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (length) crc = crc32(crc, data, uInt(length));
    std::uint8_t tail[4];
    putU32(tail, std::uint32_t(crc));
    return std::fwrite(head, 1, 8, file) == 8 && (length == 0 || std::fwrite(data, 1, length, file) == length) &&
           std::fwrite(tail, 1, 4, file) == 4;
}
}

PngWriter::~PngWriter() = default;

void PngWriter::reserve(int width, int height)
{
    std::size_t raw = std::size_t(height) * (std::size_t(width) * 3 + 1);
    if (filtered.size() < raw) filtered.resize(raw);
    std::size_t bound = compressBound(uLong(raw));
    if (compressed.size() < bound) compressed.resize(bound);
}

bool PngWriter::write(const char* path, const std::uint8_t* rgb, int width, int height)
{
    if (width <= 0 || height <= 0) return false;
    reserve(width, height);
    std::size_t rowBytes = std::size_t(width) * 3;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = &filtered[std::size_t(y) * (rowBytes + 1)];
        row[0] = 0;
        std::memcpy(row + 1, rgb + std::size_t(y) * rowBytes, rowBytes);
    }
    uLongf packedSize = uLongf(compressed.size());
    if (compress2(compressed.data(), &packedSize, filtered.data(), uLong(std::size_t(height) * (rowBytes + 1)), 1) !=
        Z_OK) {
        return false;
    }
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::uint8_t header[13];
    putU32(header, std::uint32_t(width));
    putU32(header + 4, std::uint32_t(height));
    header[8] = 8;   // bits per channel
    header[9] = 2;   // truecolour
    header[10] = 0;  // deflate
    header[11] = 0;  // adaptive filtering, all rows filter 0
    header[12] = 0;  // not interlaced
    bool ok = std::fwrite(signature, 1, 8, file) == 8 && writeChunk(file, "IHDR", header, 13) &&
              writeChunk(file, "IDAT", compressed.data(), packedSize) && writeChunk(file, "IEND", nullptr, 0);
    ok = std::fclose(file) == 0 && ok;
    return ok;
}
