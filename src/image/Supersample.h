#pragma once

#include <cstdint>
#include <vector>

// A picture drawn at factor times its size, filtered down: each output pixel is the mean, in
// linear light, of the factor x factor pixels under it, so that a thin bright line keeps its
// brightness instead of darkening as a mean of sRGB values would. The buffer for the large
// picture is made once; nothing is allocated per frame.
class Supersample {
public:
    virtual ~Supersample();

    // For output pictures of width x height; factor 1 filters nothing.
    void reserve(int width, int height, int factor);
    // Where the large picture is read to: (width x factor) x (height x factor) RGBA pixels.
    std::uint8_t* large() { return big.data(); }
    // The large picture filtered down into out (width x height x 4 bytes, alpha opaque). Rows
    // keep their order, so a picture read bottom row first comes out bottom row first.
    void filter(std::uint8_t* out) const;

private:
    int width = 0;
    int height = 0;
    int factor = 1;
    std::vector<std::uint8_t> big;
    std::vector<std::uint16_t> toLinear;  // 256 sRGB values in 0..65535 of linear light
    std::vector<std::uint8_t> toSrgb;     // every linear value back to sRGB: a flat block stays itself
};
