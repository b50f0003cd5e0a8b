#include "capture/CaptureOutput.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>

namespace {
// A bottom-up frame whose top half is red and bottom half blue, shade varying by frame.
std::vector<std::uint8_t> frame(int width, int height, int n)
{
    std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
            bool top = y >= height / 2;  // OpenGL rows: y from the bottom
            p[0] = top ? std::uint8_t(200 + n % 50) : 0;
            p[1] = 0;
            p[2] = top ? 0 : 200;
        }
    }
    return rgb;
}

CapturePlan plan(const std::string& out, int width, int height, int fps, const CaptureOptions& options = {})
{
    CapturePlan result;
    std::string error;
    EXPECT_TRUE(planCapture(out, width, height, fps, true, options, result, error)) << error;
    return result;
}

double probe(const std::string& path, const std::string& entries, const char* stream)
{
    CommandResult result = runCommand("ffprobe -v error -select_streams " + std::string(stream) +
                                      " -count_frames -show_entries " + entries +
                                      " -of default=noprint_wrappers=1:nokey=1 '" + path + "'");
    return result.exitCode == 0 ? std::atof(result.out.c_str()) : -1;
}
}

TEST(CaptureOutput, VideoFileHasEveryFrameAndTheSoundTrack)
{
    TestDir dir;
    std::string out = dir.file("clip.mp4");
    CaptureOutput capture;
    ASSERT_TRUE(capture.open(plan(out, 64, 48, 30), 44100)) << capture.error();
    std::vector<std::int16_t> samples(44100 / 30 * 2, 1000);
    for (int n = 0; n < 45; ++n) {
        ASSERT_TRUE(capture.writeFrame(frame(64, 48, n).data(), n));
        ASSERT_TRUE(capture.writeAudio(samples.data(), samples.size() / 2));
    }
    ASSERT_TRUE(capture.close()) << capture.error();
    EXPECT_EQ(probe(out, "stream=nb_read_frames", "v:0"), 45);
    double audio = probe(out, "stream=duration", "a:0");
    EXPECT_NEAR(audio, 1.5, 1.0 / 30 + 0.03);  // AAC priming may add a few milliseconds
    EXPECT_FALSE(std::filesystem::exists(out + ".video.nut"));
    EXPECT_FALSE(std::filesystem::exists(out + ".audio.wav"));
    EXPECT_FALSE(std::filesystem::exists(out + ".audio.m4a"));
    EXPECT_FALSE(std::filesystem::exists(out + ".part"));
}

namespace {
// The rendering intent of a PNG file's sRGB chunk as libpng reads it; -1 without one.
int pngSrgbIntent(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return -1;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    int intent = -1;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        if (!png_get_sRGB(png, info, &intent)) intent = -1;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return intent;
}
}

TEST(CaptureOutput, FolderHoldsNumberedPngFramesAndTheWav)
{
    TestDir dir;
    std::string out = dir.file("frames");
    CaptureOutput capture;
    ASSERT_TRUE(capture.open(plan(out + "/", 16, 8, 60), 44100, dir.file("hashes.txt"))) << capture.error();
    std::vector<std::int16_t> samples(735 * 2, -7);
    for (int n = 300; n < 303; ++n) {
        ASSERT_TRUE(capture.writeFrame(frame(16, 8, n).data(), n));
        ASSERT_TRUE(capture.writeAudio(samples.data(), 735));
    }
    ASSERT_TRUE(capture.close());
    EXPECT_EQ(readBytes(out + "/audio.wav").size(), 44u + 3 * 735 * 4);

    // ffmpeg reads our PNG back to the pixels we gave it, top row first.
    CommandResult raw = runCommand("ffmpeg -v error -i '" + out + "/frame_000301.png' -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(raw.exitCode, 0);
    ASSERT_EQ(raw.out.size(), 16u * 8 * 3);
    EXPECT_EQ(std::uint8_t(raw.out[0]), 200 + 301 % 50);     // top-left: red
    EXPECT_EQ(std::uint8_t(raw.out[(7 * 16) * 3 + 2]), 200);  // bottom-left: blue
    EXPECT_FALSE(std::filesystem::exists(out + "/frame_000303.png"));
    // The frames say they are sRGB: libpng finds the chunk, with the perceptual intent.
    EXPECT_EQ(pngSrgbIntent(out + "/frame_000301.png"), PNG_sRGB_INTENT_PERCEPTUAL);

    std::vector<std::uint8_t> hashes = readBytes(dir.file("hashes.txt"));
    EXPECT_EQ(hashes.size(), 3u * 17);
}

TEST(CaptureOutput, WithoutFfmpegSuggestsTheFolderForm)
{
    TestDir dir;
    std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", dir.path().c_str(), 1);
    CaptureOutput capture;
    bool opened = capture.open(plan(dir.file("clip.mp4"), 16, 16, 60), 44100);
    setenv("PATH", savedPath.c_str(), 1);
    EXPECT_FALSE(opened);
    EXPECT_NE(capture.error().find("capture to a folder"), std::string::npos) << capture.error();
}
