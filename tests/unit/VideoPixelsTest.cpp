#include "image/VideoPixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {
// What BT.709 with limited range gives for one colour, in floating point.
void reference(double r, double g, double b, double& y, double& cb, double& cr)
{
    const double l = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    y = 16 + 219 * l / 255;
    cb = 128 + 224 * (b - l) / (1.8556 * 255);
    cr = 128 + 224 * (r - l) / (1.5748 * 255);
}
}

TEST(VideoPixels, Yuv420IsBt709LimitedRangeWithChromaTheMeanOfEachBlock)
{
    const int width = 4;
    const int height = 2;
    // Left block: black, white, pure red and pure blue; right block: one grey-green.
    const std::uint8_t block[4][3] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}};
    std::vector<std::uint8_t> rgb(width * height * 3);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            for (int c = 0; c < 3; ++c) rgb[(y * width + x) * 3 + c] = block[y * 2 + x][c];
            const std::uint8_t flat[3] = {90, 140, 60};
            for (int c = 0; c < 3; ++c) rgb[(y * width + 2 + x) * 3 + c] = flat[c];
        }
    }
    std::vector<std::uint8_t> yuv(yuv420Bytes(width, height));
    ASSERT_EQ(yuv.size(), 8u + 2 + 2);
    rgbToYuv420Bt709(rgb.data(), width, height, yuv.data());
    EXPECT_EQ(yuv[0], 16);   // black
    EXPECT_EQ(yuv[1], 235);  // white
    EXPECT_EQ(yuv[4], 63);   // red: 16 + 219 x 0.2126
    EXPECT_EQ(yuv[5], 32);   // blue: 16 + 219 x 0.0722
    double y = 0, cb = 0, cr = 0;
    reference(90, 140, 60, y, cb, cr);
    EXPECT_NEAR(yuv[2], y, 0.51);
    EXPECT_NEAR(yuv[8 + 1], cb, 0.51);
    EXPECT_NEAR(yuv[10 + 1], cr, 0.51);
    reference((0 + 255 + 255 + 0) / 4.0, 255 / 4.0, (255 + 255) / 4.0, y, cb, cr);
    EXPECT_NEAR(yuv[8], cb, 0.51);
    EXPECT_NEAR(yuv[10], cr, 0.51);
}

TEST(VideoPixels, EveryColourStaysInsideTheLimitedRange)
{
    std::vector<std::uint8_t> rgb;
    for (int r = 0; r < 256; r += 15) {
        for (int g = 0; g < 256; g += 15) {
            for (int b = 0; b < 256; b += 15) {
                for (int i = 0; i < 4; ++i) {
                    rgb.push_back(std::uint8_t(r));
                    rgb.push_back(std::uint8_t(g));
                    rgb.push_back(std::uint8_t(b));
                }
            }
        }
    }
    // Each colour fills one 2 x 2 block: a row of pairs over a copy of itself.
    const int blocks = int(rgb.size() / 12);
    const int width = 2 * blocks;
    std::vector<std::uint8_t> picture(std::size_t(width) * 2 * 3);
    for (int i = 0; i < blocks; ++i) {
        for (int k = 0; k < 2; ++k) {
            for (int row = 0; row < 2; ++row) {
                for (int c = 0; c < 3; ++c) picture[(std::size_t(row) * width + 2 * i + k) * 3 + c] = rgb[i * 12 + c];
            }
        }
    }
    std::vector<std::uint8_t> yuv(yuv420Bytes(width, 2));
    rgbToYuv420Bt709(picture.data(), width, 2, yuv.data());
    for (int i = 0; i < blocks; ++i) {
        double y = 0, cb = 0, cr = 0;
        reference(rgb[i * 12], rgb[i * 12 + 1], rgb[i * 12 + 2], y, cb, cr);
        ASSERT_NEAR(yuv[std::size_t(2 * i)], y, 0.51) << i;
        ASSERT_NEAR(yuv[std::size_t(2 * width + i)], cb, 0.51) << i;
        ASSERT_NEAR(yuv[std::size_t(2 * width + blocks + i)], cr, 0.51) << i;
        ASSERT_GE(yuv[std::size_t(2 * width + i)], 16);
        ASSERT_LE(yuv[std::size_t(2 * width + i)], 240);
    }
}

TEST(VideoPixels, GbrpKeepsEveryByte)
{
    const std::uint8_t rgb[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::uint8_t planes[9] = {};
    rgbToGbrp(rgb, 3, 1, planes);
    const std::uint8_t expected[] = {2, 5, 8, 3, 6, 9, 1, 4, 7};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(planes[i], expected[i]) << i;
}

TEST(VideoPixels, RowsReadBottomUpGiveThePictureOfTheirTopDownCopy)
{
    // A picture as OpenGL reads it, bottom row first, converted through its last row and a
    // negative stride, must give exactly what its turned-over copy gives; read as RGBA, its
    // alpha (here anything) must change nothing.
    const int width = 6;
    const int height = 4;
    const std::size_t rowBytes = std::size_t(width) * 3;
    std::vector<std::uint8_t> bottomUp(rowBytes * height);
    for (std::size_t i = 0; i < bottomUp.size(); ++i) bottomUp[i] = std::uint8_t(i * 37 + i / rowBytes * 101);
    std::vector<std::uint8_t> bottomUpRgba(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < std::size_t(width) * height; ++i) {
        std::copy_n(&bottomUp[i * 3], 3, &bottomUpRgba[i * 4]);
        bottomUpRgba[i * 4 + 3] = std::uint8_t(i * 53 + 7);
    }
    std::vector<std::uint8_t> topDown(bottomUp.size());
    for (int y = 0; y < height; ++y) {
        std::copy_n(&bottomUp[std::size_t(height - 1 - y) * rowBytes], rowBytes, &topDown[std::size_t(y) * rowBytes]);
    }
    struct Case {
        const char* name;
        std::size_t bytes;
        void (*plain)(const std::uint8_t*, int, int, std::uint8_t*);
        void (*strided)(const std::uint8_t*, int, int, std::ptrdiff_t, std::uint8_t*, int);
    } cases[] = {{"yuv420p", yuv420Bytes(width, height), rgbToYuv420Bt709, rgbToYuv420Bt709},
                 {"gbrp", rowBytes * height, rgbToGbrp, rgbToGbrp}};
    for (const Case& c : cases) {
        for (int pixelBytes : {3, 4}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(pixelBytes) + " bytes a pixel");
            const std::vector<std::uint8_t>& read = pixelBytes == 3 ? bottomUp : bottomUpRgba;
            const std::ptrdiff_t up = -std::ptrdiff_t(width) * pixelBytes;
            std::vector<std::uint8_t> expected(c.bytes, 0);
            std::vector<std::uint8_t> actual(c.bytes, 1);
            c.plain(topDown.data(), width, height, expected.data());
            c.strided(read.data() + std::size_t(height - 1) * -up, width, height, up, actual.data(), pixelBytes);
            EXPECT_EQ(actual, expected);
        }
    }
}
