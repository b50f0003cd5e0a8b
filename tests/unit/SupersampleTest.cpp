#include "image/Supersample.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(Supersample, FlatBlocksKeepTheirValueAndLinesKeepTheirLight)
{
    // 256 x 1 pixels at factor 2: every grey, each in a flat 2 x 2 block, comes back itself.
    Supersample flat;
    flat.reserve(256, 1, 2);
    std::uint8_t* big = flat.large();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 512; ++x) std::fill_n(big + (y * 512 + x) * 4, 4, std::uint8_t(x / 2));
    std::vector<std::uint8_t> out(256 * 4);
    flat.filter(out.data());
    for (int i = 0; i < 256; ++i) ASSERT_EQ(out[std::size_t(i) * 4], i) << i;

    // A white line one pixel wide in a black 2 x 2 block gives half the light, which is sRGB
    // 188, not the 128 of averaging the stored values; the rows keep their order.
    Supersample line;
    line.reserve(1, 2, 2);
    std::uint8_t* pixels = line.large();
    std::fill_n(pixels, 2 * 4 * 4, 0);
    pixels[0 * 4] = pixels[2 * 4] = 255;  // the first column of the first block, red only
    std::fill_n(pixels + 4 * 4, 4 * 4, 255);  // the second block (rows 2 and 3) white
    std::uint8_t two[8];
    line.filter(two);
    EXPECT_EQ(two[0], 188);
    EXPECT_EQ(two[1], 0);
    EXPECT_EQ(two[4], 255);
}
