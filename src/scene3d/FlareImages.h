#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One decoded flare picture: RGB, rows packed, top row first; 0 x 0 when it could not be
// had. A plain record.
struct FlareImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// The three flare pictures every scene uploads, from the three files it is given in the
// order of Scene3D::flareTextures (the demo's raw3, raw2, raw1). Each is decoded at its first use and kept until released, so that the demo's three scenes
// upload the same pixels from one decode. A file that is missing, not a regular file, not a
// readable JPEG or beyond its picture budget gives 0 x 0 and one line on standard error
// naming it, once.
class FlareImages {
public:
    static constexpr int count = 3;

    explicit FlareImages(const std::array<std::string, count>& files);
    virtual ~FlareImages();

    // The picture of flare f (0 ... 2), decoded on the first call.
    const FlareImage& image(int f);
    // Frees the pixels; a later image() decodes again.
    void release();
private:
    void decode(int f);

    std::array<std::string, count> files;
    std::array<FlareImage, count> images;
    std::array<bool, count> decoded{};
};
