#include "platform/Gl.h"
#include "platform/GlSurface.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

void quad(float x0, float y0, float x1, float y1)
{
    glBegin(GL_QUADS);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
}

void pixelProjection(int w, int h)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

class Present : public ::testing::Test {
protected:
    void TearDown() override { surface.close(); }

    Rgb windowPixel(int x, int y) const
    {
        const std::uint8_t* p = &window[(static_cast<std::size_t>(y) * windowWidth + x) * 3];
        return {p[0], p[1], p[2]};
    }
    void readWindow()
    {
        surface.windowSize(windowWidth, windowHeight);
        window.assign(static_cast<std::size_t>(windowWidth) * windowHeight * 3, 0);
        surface.readWindow(window.data());
    }

    GlSurface surface;
    std::vector<std::uint8_t> window;
    int windowWidth = 0;
    int windowHeight = 0;
};

TEST(PresentFit, KeepsTheAspectAndCentres)
{
    struct Case {
        int pw, ph, ww, wh, x, y, w, h;
    };
    const Case cases[] = {
        {320, 200, 1280, 720, 64, 0, 1152, 720},  {800, 600, 1024, 768, 0, 0, 1024, 768},
        {800, 600, 1280, 720, 160, 0, 960, 720},  {640, 480, 1920, 1200, 160, 0, 1600, 1200},
        {320, 200, 400, 800, 0, 275, 400, 250},   {512, 384, 512, 384, 0, 0, 512, 384},
    };
    for (const Case& c : cases) {
        int x, y, w, h;
        GlSurface::fitPicture(c.pw, c.ph, c.ww, c.wh, x, y, w, h);
        EXPECT_EQ((std::array<int, 4>{x, y, w, h}), (std::array<int, 4>{c.x, c.y, c.w, c.h}))
            << c.pw << "x" << c.ph << " in " << c.ww << "x" << c.wh;
    }
}

TEST_F(Present, A320By200FrameFills1152By720CentredWithBlackBars)
{
    ASSERT_TRUE(surface.openOffscreen(320, 200, 1280, 720));
    // Red picture with a green left half: the copy keeps the picture's orientation.
    pixelProjection(320, 200);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(0, 1, 0);
    quad(0, 0, 160, 200);
    surface.present();
    readWindow();
    ASSERT_EQ(windowWidth, 1280);
    ASSERT_EQ(windowHeight, 720);

    const Rgb black{0, 0, 0}, red{255, 0, 0}, green{0, 255, 0};
    for (int y : {0, 1, 360, 718, 719}) {
        EXPECT_EQ(windowPixel(0, y), black);
        EXPECT_EQ(windowPixel(63, y), black) << y;
        EXPECT_EQ(windowPixel(64, y), green) << y;
        EXPECT_EQ(windowPixel(600, y), green) << y;
        EXPECT_EQ(windowPixel(700, y), red) << y;
        EXPECT_EQ(windowPixel(1215, y), red) << y;
        EXPECT_EQ(windowPixel(1216, y), black) << y;
        EXPECT_EQ(windowPixel(1279, y), black) << y;
    }
    int lit = 0;
    for (int y = 0; y < windowHeight; ++y) {
        for (int x = 0; x < windowWidth; ++x) lit += !(windowPixel(x, y) == black);
    }
    EXPECT_EQ(lit, 1152 * 720);
}

TEST_F(Present, ThePreviousPictureIsStillThereForTheNextFrame)
{
    ASSERT_TRUE(surface.openOffscreen(320, 200, 640, 400));
    pixelProjection(320, 200);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    quad(100, 50, 200, 150);
    // What the demo leaves set must not spoil the copy and must come back after it.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 10, 10);
    glClearColor(0.25f, 0.5f, 0.75f, 1);
    surface.present();

    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ((std::array<int, 4>{viewport[0], viewport[1], viewport[2], viewport[3]}), (std::array<int, 4>{0, 0, 320, 200}));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[1], 0.5f);
    glDisable(GL_SCISSOR_TEST);

    // The next frame darkens the previous picture instead of clearing it, as the trail does.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    glColor3f(0.5f, 0.5f, 0.5f);
    quad(0, 0, 320, 200);
    glDisable(GL_BLEND);
    std::vector<std::uint8_t> picture(320 * 200 * 3);
    surface.readPicture(picture.data());
    auto at = [&](int x, int y) {
        const std::uint8_t* p = &picture[(static_cast<std::size_t>(y) * 320 + x) * 3];
        return Rgb{p[0], p[1], p[2]};
    };
    Rgb inside = at(150, 100);
    Rgb outside = at(10, 190);
    EXPECT_NEAR(inside.r, 128, 1);
    EXPECT_NEAR(inside.g, 128, 1);
    EXPECT_NEAR(inside.b, 128, 1);
    EXPECT_EQ(outside.r, 0);
    EXPECT_NEAR(outside.b, 128, 1);
}

TEST_F(Present, SixteenBitPictureWhereTheDriverOffersIt)
{
    ASSERT_TRUE(surface.openOffscreen(64, 64, 0, 0, 16));
    GLint red = 0, green = 0, blue = 0, alpha = -1, depth = 0;
    glGetIntegerv(GL_RED_BITS, &red);
    glGetIntegerv(GL_GREEN_BITS, &green);
    glGetIntegerv(GL_BLUE_BITS, &blue);
    glGetIntegerv(GL_ALPHA_BITS, &alpha);
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    EXPECT_EQ(alpha, 0);
    EXPECT_EQ(depth, 16);
    if (surface.pictureColourBits() == 16) {
        EXPECT_EQ((std::array<int, 3>{red, green, blue}), (std::array<int, 3>{5, 6, 5}));
    } else {
        EXPECT_EQ((std::array<int, 3>{red, green, blue}), (std::array<int, 3>{8, 8, 8}));
    }
}
}
