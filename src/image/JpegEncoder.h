#pragma once

#include <cstdint>
#include <vector>

// Encodes packed pixels (1 component: gray, 3: RGB; top row first) as a baseline JPEG. Used
// by the content generator, the layer-file packer and the tests; the player never encodes.
class JpegEncoder {
public:
    virtual ~JpegEncoder();

    // An empty result when libjpeg refuses the image (its message goes to standard error).
    static std::vector<std::uint8_t> encode(const std::uint8_t* pixels, int width, int height, int components,
                                            int quality);
};
