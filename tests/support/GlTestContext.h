#pragma once

#include "platform/Gl.h"
#include "platform/GlSurface.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

// A fixture with an offscreen Mesa context and a picture of the given size (no alpha bits,
// 16-bit depth), cleared to black before each test.
class GlTest : public ::testing::Test {
protected:
    void openPicture(int width, int height);
    void SetUp() override { openPicture(64, 64); }
    void TearDown() override { surface.close(); }

    // Pixel (x, y) with y counted from the bottom, as OpenGL does.
    std::array<int, 3> pixel(int x, int y);
    std::vector<std::uint8_t> readAll();

    GlSurface surface;
};
