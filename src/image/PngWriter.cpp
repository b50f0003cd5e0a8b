#include "image/PngWriter.h"

#include <cerrno>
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

constexpr std::uint8_t kFilterSub = 1;

// One row of RGB bytes through the "sub" filter: each byte less the same channel of the
// pixel to its left. P bytes a pixel in the row read; the output is RGB.
template <int P>
void filterRow(const std::uint8_t* in, int width, std::uint8_t* out)
{
    std::memcpy(out, in, 3);
    if constexpr (P == 3) {
        for (std::size_t i = 3; i < std::size_t(width) * 3; ++i) out[i] = std::uint8_t(in[i] - in[i - 3]);
        return;
    }
    for (int x = 1; x < width; ++x) {
        const std::uint8_t* pixel = in + std::size_t(x) * P;
        std::uint8_t* o = out + std::size_t(x) * 3;
        o[0] = std::uint8_t(pixel[0] - pixel[-P]);
        o[1] = std::uint8_t(pixel[1] - pixel[1 - P]);
        o[2] = std::uint8_t(pixel[2] - pixel[2 - P]);
    }
}
}

PngWriter::~PngWriter()
{
    if (zlib) {
        deflateEnd(zlib);
        delete zlib;
    }
}

void PngWriter::reserve(int width, int height)
{
    std::size_t raw = std::size_t(height) * (std::size_t(width) * 3 + 1);
    if (filtered.size() < raw) filtered.resize(raw);
    std::size_t bound = compressBound(uLong(raw));
    if (compressed.size() < bound) compressed.resize(bound);
}

bool PngWriter::compress(const std::uint8_t* rgb, int width, int height)
{
    return compress(rgb, width, height, std::ptrdiff_t(width) * 3);
}

bool PngWriter::compress(const std::uint8_t* rgb, int width, int height, std::ptrdiff_t rowStride, int pixelBytes)
{
    compressedSize = 0;
    if (width <= 0 || height <= 0) {
        message = "a picture needs a positive size";
        return false;
    }
    reserve(width, height);
    const std::size_t rowBytes = std::size_t(width) * 3;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = rgb + std::ptrdiff_t(y) * rowStride;
        std::uint8_t* row = &filtered[std::size_t(y) * (rowBytes + 1)];
        row[0] = kFilterSub;
        if (pixelBytes == 4)
            filterRow<4>(in, width, row + 1);
        else
            filterRow<3>(in, width, row + 1);
    }
    if (!zlib) {
        zlib = new z_stream{};
        if (deflateInit2(zlib, 1, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK) {
            delete zlib;
            zlib = nullptr;
            message = "zlib cannot start";
            return false;
        }
    } else {
        deflateReset(zlib);
    }
    z_stream& stream = *zlib;
    stream.next_in = filtered.data();
    stream.avail_in = uInt(std::size_t(height) * (rowBytes + 1));
    stream.next_out = compressed.data();
    stream.avail_out = uInt(compressed.size());
    int result = deflate(&stream, Z_FINISH);
    compressedSize = stream.total_out;
    if (result != Z_STREAM_END) {
        compressedSize = 0;
        message = "zlib cannot compress the picture";
        return false;
    }
    pictureWidth = width;
    pictureHeight = height;
    return true;
}

bool PngWriter::writeFile(const char* path)
{
    if (compressedSize == 0) return false;
    std::FILE* file = std::fopen(path, "wb");
    if (!file) {
        message = std::string("cannot write ") + path + ": " + std::strerror(errno);
        return false;
    }
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::uint8_t header[13];
    putU32(header, std::uint32_t(pictureWidth));
    putU32(header + 4, std::uint32_t(pictureHeight));
    header[8] = 8;   // bits per channel
    header[9] = 2;   // truecolour
    header[10] = 0;  // deflate
    header[11] = 0;  // adaptive filtering: each row names its filter
    header[12] = 0;  // not interlaced
    // The frames are sRGB, as the display showed them: said so, so that viewers and
    // editors that manage colour leave the values as they are.
    static const std::uint8_t perceptual = 0;
    errno = 0;
    bool ok = std::fwrite(signature, 1, 8, file) == 8 && writeChunk(file, "IHDR", header, 13) &&
              writeChunk(file, "sRGB", &perceptual, 1) && writeChunk(file, "IDAT", compressed.data(), compressedSize) && writeChunk(file, "IEND", nullptr, 0) &&
              std::fflush(file) == 0;
    int reason = errno;
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        reason = errno;
    }
    if (!ok) message = std::string("cannot write ") + path + ": " + std::strerror(reason ? reason : EIO);
    return ok;
}

bool PngWriter::write(const char* path, const std::uint8_t* rgb, int width, int height)
{
    return compress(rgb, width, height) && writeFile(path);
}
