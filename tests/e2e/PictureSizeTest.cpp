#include "layers2d/LayerFileWriter.h"
#include "support/DemoFixture.h"
#include "support/TestFiles.h"
#include "support/TestJpeg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {
// Frames read back from a capture's PNG files through ffmpeg, top row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::string rgb;
    int grey(int x, int y) const
    {
        const std::size_t at = (std::size_t(y) * width + x) * 3;
        return (std::uint8_t(rgb[at]) + std::uint8_t(rgb[at + 1]) + std::uint8_t(rgb[at + 2])) / 3;
    }
};

Picture readPng(const std::string& path, int width, int height)
{
    Picture p{width, height, runCommand("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgb24 -").out};
    if (p.rgb.size() != std::size_t(width) * height * 3) p.rgb.assign(std::size_t(width) * height * 3, '\0');
    return p;
}

// Lit by this frame's drawing: the veil leaves at most 0.6 of the last frame (153), a layer
// adds 0.7 of its white picture (178).
constexpr int kLit = 165;

// A white picture whose ellipse, 300 wide and 266 high of 300, shows as a circle in a layer
// the demo draws at 266 x 300 mode pixels (the logo layers 1 to 3).
std::vector<std::uint8_t> circleInLayerJpeg()
{
    TestImage image = makeSolidImage(300, 300, 0, 0, 0);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) {
            const double dx = (x + 0.5 - 150) / 150, dy = (y + 0.5 - 150) / 133;
            if (dx * dx + dy * dy <= 0.8) std::fill_n(&image.pixels[(std::size_t(y) * 300 + x) * 3], 3, 255);
        }
    return encodeJpeg(image);
}
}

// The demo's mode, not the picture's size, decides what is shown: at 1920x1080 and
// 3840x2160 the 800x600 demo is drawn as large as its aspect fits, centred, so the logo row
// is where it is at 800x600 at the same music time (it leaves the picture with the music
// there too), a round shape stays round, and the bars stay black.
TEST(PictureSize, EverySizeShowsTheModesDemoAtTheSameMusicTimeInItsProportions)
{
    TestDir root;
    DemoFixtureOptions fixture;
    fixture.sceneFiles = false;  // a black background: only the layers light
    writeDemoFixture(root.path(), fixture);
    LayerFileWriter row;
    for (int slot = 0; slot < 6; ++slot) row.addRecord(slot, "row", encodeJpeg(makeSolidImage(64, 64, 255, 255, 255)));
    ASSERT_TRUE(row.writeFile(root.file("escena/logos.h2d")));
    LayerFileWriter logox;
    for (int slot = 0; slot < 4; ++slot) logox.addRecord(slot, "logo", circleInLayerJpeg());
    ASSERT_TRUE(logox.writeFile(root.file("escena/logox.h2d")));
    const std::uint32_t second = kFixtureBytesPerSecond;
    // The row scrolls from 0.5 s and stops at 2.5 s; the circle (layer 1) shows from 2.7 s.
    writeFixtureMarks(root.path(), {{second / 2, 9}, {second * 5 / 2, 7}, {second * 26 / 10, 12}, {second * 27 / 10, 15}});
    ASSERT_TRUE(writeToneMp3(root.file("escena/ozone.mp3"), 6.0));

    struct Size {
        int width, height;
        int areaX, areaWidth;  // where the 800x600 demo is drawn
    };
    const Size sizes[] = {{800, 600, 0, 800}, {1920, 1080, 240, 1440}, {3840, 2160, 480, 2880}};
    double rowLeft[3][2] = {};
    for (int s = 0; s < 3; ++s) {
        const Size& size = sizes[s];
        SCOPED_TRACE(size.width);
        TestDir out;
        // One frame a second: frames 1 to 4 at 1, 2, 3 and 4 s of music.
        CommandResult run = runCommand("'" DURVO_BINARY "' --data '" + root.path() + "' --resolution " +
                                       std::to_string(size.width) + "x" + std::to_string(size.height) +
                                       " --fps 1 --from 1 --to 5 --jobs 1 --capture '" + out.path() + "/' 2>&1");
        ASSERT_EQ(run.exitCode, 0) << run.out;
        EXPECT_EQ(run.out.find("warning"), std::string::npos) << run.out;
        const double scale = double(size.areaWidth) / 800.0;
        for (int f = 1; f <= 4; ++f) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame_%06d.png", f);
            const Picture p = readPng(out.path() + name, size.width, size.height);
            ASSERT_FALSE(p.rgb.empty());
            int barMax = 0;
            for (int y = 0; y < p.height; y += 7)
                for (int x = 0; x < size.areaX; ++x)
                    barMax = std::max({barMax, p.grey(x, y), p.grey(p.width - 1 - x, y)});
            EXPECT_EQ(barMax, 0) << "frame " << f << ": the bars stay black";
            if (f <= 2) {
                // The row's left edge along the middle of the picture, in mode pixels.
                int x = size.areaX;
                while (x < size.areaX + size.areaWidth && p.grey(x, p.height / 2) < kLit) ++x;
                rowLeft[s][f - 1] = (x - size.areaX) / scale;
            }
            if (f == 4) {
                // The circle's extent across and down through its middle.
                int left = p.width, right = -1, top = p.height, bottom = -1;
                for (int y = 0; y < p.height; ++y)
                    for (int x = size.areaX; x < size.areaX + size.areaWidth / 2; ++x) {
                        if (p.grey(x, y) < kLit) continue;
                        left = std::min(left, x), right = std::max(right, x);
                        top = std::min(top, y), bottom = std::max(bottom, y);
                    }
                ASSERT_GT(right, left);
                const double across = right - left + 1, down = bottom - top + 1;
                EXPECT_NEAR(across / down, 1.0, 0.03) << across << " x " << down;
                EXPECT_NEAR(down / scale, 266 * std::sqrt(0.8), 4.0) << "drawn at the mode's size, scaled";
                EXPECT_NEAR((left + right) / 2.0 - size.areaX, 133 * scale, 3 * scale);
            }
        }
    }
    // The row moves by whole mode pixels: the same place at every size, to a pixel of the
    // larger pictures' rounding.
    EXPECT_GT(rowLeft[0][0], rowLeft[0][1] + 100) << "the row scrolls left";
    EXPECT_GT(rowLeft[0][1], 0.0) << "still on the picture at 2 s";
    for (int s = 1; s < 3; ++s)
        for (int f = 0; f < 2; ++f) EXPECT_NEAR(rowLeft[s][f], rowLeft[0][f], 1.0) << sizes[s].width << " at " << f + 1 << " s";
}
