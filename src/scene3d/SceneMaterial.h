#pragma once

#include "image/JpegDecoder.h"

#include <cstdint>
#include <vector>

class SceneFileReader;

// One material: only its image is used.
class SceneMaterial {
public:
    SceneMaterial() = default;
    virtual ~SceneMaterial();

    // Reads one material record and decodes its image; leaves the file at the start of the
    // next record (image start + N), unless the decoder's read-ahead reached the end of the
    // file, in which case the position stays where the decoder left it.
    void read(SceneFileReader& file);
    // Probes and decodes the embedded image that starts at imageStart.
    void decodeImage(SceneFileReader& file, long imageStart);

    // Builders: keeps the JPEG stream and decodes it into pixels, as loading does.
    void setJpeg(std::vector<std::uint8_t> jpeg);

    JpegDecoder imageDecoder;
    std::int32_t imageWidth = 0;
    std::int32_t imageHeight = 0;
    std::vector<std::uint8_t> pixels;  // imageWidth x imageHeight x 3, RGB, top row first

    // The embedded JPEG stream as it stood in the file, so that the scene writer writes
    // it back unchanged.
    std::vector<std::uint8_t> jpegData;
};
