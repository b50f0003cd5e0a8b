// Switching a real window between full screen and a window, read back from the X server the
// moment the switch returns, before the main loop presents anything again.
#include "platform/Gl.h"
#include "platform/GlSurface.h"
#include "support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
constexpr int screenWide = 1024;
constexpr int screenHigh = 768;

// Pixels of the screen that are neither black nor the picture's colour, and pixels inside
// the rectangle the picture must fill that are not its colour.
struct ScreenCheck {
    int foreign = 0;
    int missing = 0;
};

ScreenCheck checkScreen(const std::vector<std::uint8_t>& screen, int x0, int y0, int w, int h)
{
    ScreenCheck check;
    for (int y = 0; y < screenHigh; ++y) {
        for (int x = 0; x < screenWide; ++x) {
            const std::uint8_t* p = &screen[(std::size_t(y) * screenWide + x) * 3];
            const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
            const bool picture = p[0] == 255 && p[1] == 0 && p[2] == 255;
            const bool inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
            check.foreign += !black && !picture;
            // The picture's own edge rows may be blended with the bars.
            const bool edge = x == x0 || x == x0 + w - 1 || y == y0 || y == y0 + h - 1;
            check.missing += inside && !edge && !picture;
            check.foreign += !inside && picture;
        }
    }
    return check;
}

// The picture of 320 x 200, filled with the colour checkScreen looks for and presented.
void paintPicture(GlSurface& surface)
{
    glClearColor(1, 0, 1, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    surface.present();
    surface.present();
}

// The screen against the picture of 320 x 200 scaled into it.
ScreenCheck checkScaledPicture(XvfbDisplay& xvfb)
{
    int x = 0, y = 0, w = 0, h = 0;
    GlSurface::fitPicture(320, 200, screenWide, screenHigh, x, y, w, h);
    const std::vector<std::uint8_t> screen = xvfb.screenshot();
    return screen.empty() ? ScreenCheck{-1, -1} : checkScreen(screen, x, y, w, h);
}
}

TEST(FullScreenSwitch, TheScreenShowsTheScaledPictureAtOnceBothWays)
{
    XvfbDisplay xvfb(screenWide, screenHigh);
    ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start";
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    GlSurface surface;
    WindowSettings settings;
    settings.fullScreen = false;
    settings.vsync = false;
    ASSERT_TRUE(surface.openWindow(320, 200, settings));
    paintPicture(surface);

    surface.setFullScreen(true);
    ASSERT_TRUE(surface.isFullScreen());
    ScreenCheck full = checkScaledPicture(xvfb);
    EXPECT_EQ(full.foreign, 0) << "pixels other than black bars and the scaled picture";
    EXPECT_EQ(full.missing, 0) << "the picture does not fill its place yet";

    // Back to the window: its picture at its own size, the rest of the screen as X leaves it.
    surface.setFullScreen(false);
    int ww = 0, wh = 0;
    surface.windowSize(ww, wh);
    EXPECT_EQ(ww, 320);
    EXPECT_EQ(wh, 200);
    std::vector<std::uint8_t> window(std::size_t(ww) * wh * 3);
    surface.readWindow(window.data());
    int wrong = 0;
    for (std::size_t i = 0; i < window.size(); i += 3)
        wrong += !(window[i] == 255 && window[i + 1] == 0 && window[i + 2] == 255);
    EXPECT_EQ(wrong, 0);
    surface.close();
}

TEST(FullScreenSwitch, ADisplayThatKeepsItsModeShowsTheScaledPictureAndSaysSo)
{
    XvfbDisplay xvfb(screenWide, screenHigh);
    ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start";
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    GlSurface surface;
    WindowSettings settings;
    settings.modeSwitch = true;
    settings.vsync = false;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(surface.openWindow(320, 200, settings));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("cannot change to 320x200"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    ASSERT_TRUE(surface.isFullScreen());
    paintPicture(surface);
    ScreenCheck full = checkScaledPicture(xvfb);
    EXPECT_EQ(full.foreign, 0) << "pixels other than black bars and the scaled picture";
    EXPECT_EQ(full.missing, 0) << "the picture is not scaled to the screen";
    surface.close();
}

// --sharp: full screen draws the picture at the display's own size, the mode in the largest
// area of its aspect, centred; the screen then shows it pixel for pixel, black bars beside.
TEST(FullScreenSwitch, AtTheDisplaysOwnSizeTheModeIsDrawnPixelForPixel)
{
    constexpr int wide = 1280, high = 720;
    XvfbDisplay xvfb(wide, high);
    ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start";
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    GlSurface surface;
    WindowSettings settings;
    settings.vsync = false;
    settings.pictureAtDisplaySize = true;
    ASSERT_TRUE(surface.openWindow(320, 200, settings));
    EXPECT_EQ(surface.pictureWidth(), wide);
    EXPECT_EQ(surface.pictureHeight(), high);
    surface.showMode(320, 200);
    int x = 0, y = 0, w = 0, h = 0;
    surface.modeArea(x, y, w, h);
    EXPECT_EQ(x, 64);
    EXPECT_EQ(w, 1152);
    EXPECT_EQ(h, 720);
    // A clear reaches the mode's area only.
    glClearColor(1, 0, 1, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    surface.present();
    surface.present();
    std::vector<std::uint8_t> screen = xvfb.screenshot();
    ASSERT_EQ(screen.size(), std::size_t(wide) * high * 3);
    int wrong = 0;
    for (int row = 0; row < high; ++row)
        for (int column = 0; column < wide; ++column) {
            const std::uint8_t* p = &screen[(std::size_t(row) * wide + column) * 3];
            const bool inside = column >= 64 && column < 64 + 1152;
            wrong += inside ? !(p[0] == 255 && p[1] == 0 && p[2] == 255) : (p[0] | p[1] | p[2]) != 0;
        }
    EXPECT_EQ(wrong, 0) << "no scaling: the area exactly, the bars black";
    // In a window the size asked for comes back.
    surface.setFullScreen(false);
    int ww = 0, wh = 0;
    surface.windowSize(ww, wh);
    EXPECT_EQ(ww, 320);
    EXPECT_EQ(wh, 200);
    surface.close();
}
