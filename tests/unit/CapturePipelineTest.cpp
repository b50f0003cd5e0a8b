#include "capture/CapturePipeline.h"
#include "import/TextureImage.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
// A picture as OpenGL reads it (bottom row first) that differs in every row and frame.
std::vector<std::uint8_t> bottomUpFrame(int width, int height, int n)
{
    std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint8_t(i * 7 + n * 13 + (i / (width * 3)) * 29);
    return rgb;
}

std::vector<std::uint8_t> turnedOver(const std::vector<std::uint8_t>& rgb, int width, int height)
{
    const std::size_t rowBytes = std::size_t(width) * 3;
    std::vector<std::uint8_t> out(rgb.size());
    for (int y = 0; y < height; ++y) {
        std::memcpy(&out[std::size_t(y) * rowBytes], &rgb[std::size_t(height - 1 - y) * rowBytes], rowBytes);
    }
    return out;
}
}

TEST(CapturePipeline, HashOfTheBottomUpPictureIsTheHashOfItsTopDownCopy)
{
    for (int height : {1, 2, 5}) {
        const int width = 7;
        std::vector<std::uint8_t> frame = bottomUpFrame(width, height, height);
        std::vector<std::uint8_t> topDown = turnedOver(frame, width, height);
        EXPECT_EQ(CapturePipeline::frameHashBottomUp(frame.data(), width, height),
                  CapturePipeline::frameHash(topDown.data(), topDown.size()))
            << height;
        // Read back as RGBA: the alpha does not count.
        std::vector<std::uint8_t> rgba(frame.size() / 3 * 4);
        for (std::size_t i = 0; i < frame.size() / 3; ++i) {
            std::memcpy(&rgba[4 * i], &frame[3 * i], 3);
            rgba[4 * i + 3] = std::uint8_t(255 - i);
        }
        EXPECT_EQ(CapturePipeline::frameHashBottomUp(rgba.data(), width, height, 4),
                  CapturePipeline::frameHash(topDown.data(), topDown.size()))
            << height;
    }
    // The hash of "a" as every earlier capture wrote it (FNV-1a's steps from the offset
    // 1469598103934665603): the recorded frame hashes are compared against these values.
    const std::uint8_t a = 'a';
    EXPECT_EQ(CapturePipeline::frameHash(&a, 1), 0x44bd8ad473cd9906ull);
}

TEST(CapturePipeline, FramesReadIntoSlotsArePassedOnInOrderTopRowFirst)
{
    // More frames than slots, half read straight into a slot (as RGBA, its alpha anything)
    // and half copied in as RGB, so that every slot is reused and both ways of handing over
    // meet in one run: the hashes and pictures are those of the RGB frames.
    TestDir dir;
    const int width = 8;
    const int height = 6;
    const int frames = 12;
    std::FILE* hashes = std::fopen(dir.file("hashes.txt").c_str(), "w");
    ASSERT_NE(hashes, nullptr);
    CapturePipeline pipeline;
    pipeline.start(CapturePipeline::Work::Png, width, height, 2, nullptr, dir.path(), hashes);
    for (int n = 0; n < frames; ++n) {
        std::vector<std::uint8_t> frame = bottomUpFrame(width, height, n);
        if (n % 2 == 0) {
            std::uint8_t* slot = pipeline.nextSlot();
            ASSERT_NE(slot, nullptr);
            for (std::size_t i = 0; i < frame.size() / 3; ++i) {
                std::memcpy(slot + 4 * i, &frame[3 * i], 3);
                slot[4 * i + 3] = std::uint8_t(i * 11 + n);
            }
            ASSERT_TRUE(pipeline.fillSlot(100 + n));
        } else {
            ASSERT_TRUE(pipeline.submit(frame.data(), 100 + n));
        }
    }
    ASSERT_TRUE(pipeline.finish()) << pipeline.error();
    EXPECT_EQ(pipeline.framesWritten(), frames);
    std::fclose(hashes);

    std::vector<std::uint8_t> text = readBytes(dir.file("hashes.txt"));
    ASSERT_EQ(text.size(), std::size_t(frames) * 17);
    for (int n = 0; n < frames; ++n) {
        SCOPED_TRACE(n);
        std::vector<std::uint8_t> topDown = turnedOver(bottomUpFrame(width, height, n), width, height);
        char line[24];
        std::snprintf(line, sizeof line, "%016llx\n",
                      static_cast<unsigned long long>(CapturePipeline::frameHash(topDown.data(), topDown.size())));
        EXPECT_EQ(std::string(text.begin() + n * 17, text.begin() + (n + 1) * 17), line);

        char name[32];
        std::snprintf(name, sizeof name, "frame_%06d.png", 100 + n);
        std::vector<std::uint8_t> png = readBytes(dir.file(name));
        TextureImage image;
        std::string why;
        ASSERT_TRUE(image.decode(png.data(), png.size(), why)) << why;
        ASSERT_EQ(image.width, width);
        ASSERT_EQ(image.height, height);
        EXPECT_TRUE(std::equal(topDown.begin(), topDown.end(), image.rgb.begin()));
    }
}

TEST(CapturePipeline, HandingOverWithoutASlotFails)
{
    CapturePipeline idle;
    EXPECT_EQ(idle.nextSlot(), nullptr);
    EXPECT_FALSE(idle.fillSlot(0));
    TestDir dir;
    CapturePipeline pipeline;
    pipeline.start(CapturePipeline::Work::Png, 4, 2, 1, nullptr, dir.path(), nullptr);
    // fillSlot without nextSlot would pass on a picture nobody read back.
    EXPECT_FALSE(pipeline.fillSlot(0));
    EXPECT_TRUE(pipeline.finish());
    EXPECT_EQ(pipeline.framesWritten(), 0);
}
