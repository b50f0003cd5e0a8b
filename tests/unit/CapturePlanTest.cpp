#include "capture/CapturePlan.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {
struct PlanCase {
    const char* output;
    int width;
    int height;
    const char* codec;
    int crf;
    const char* preset;
    bool accepted;
    const char* said;  // a piece of the error line, or of the plan: "h264 mp4"
};

std::string describe(const CapturePlan& plan)
{
    return std::string(captureCodecName(plan.codec)) + " " + (plan.video ? plan.extension : "folder");
}
}

TEST(CapturePlan, ContainersCodecsAndSizesAreCheckedBeforeAnythingIsDrawn)
{
    const PlanCase cases[] = {
        {"out.mp4", 800, 600, "", -1, "", true, "h264 mp4"},
        {"OUT.MOV", 800, 600, "", -1, "", true, "h264 mov"},
        {"out.mkv", 800, 600, "", -1, "", true, "h264 mkv"},
        {"out.mkv", 800, 600, "ffv1", -1, "", true, "ffv1 mkv"},
        {"out.mkv", 800, 600, "vp9", 40, "", true, "vp9 mkv"},
        {"out.webm", 800, 600, "", -1, "", true, "vp9 webm"},
        {"frames/", 801, 601, "", -1, "", true, "png folder"},
        {"out.mkv", 801, 601, "ffv1", -1, "", true, "ffv1 mkv"},
        {"out.mp4", 1920, 1080, "h264", 0, "medium", true, "h264 mp4"},
        // Refused, with what would be accepted.
        {"out.avi", 800, 600, "", -1, "", false, ".mp4, .mkv, .mov or .webm"},
        {"frames", 800, 600, "", -1, "", false, "ending in '/'"},
        {"out.webm", 800, 600, "h264", -1, "", false, "it takes vp9"},
        {"out.mp4", 800, 600, "ffv1", -1, "", false, "it takes h264"},
        {"out.mp4", 801, 601, "", -1, "", false, "even width and height"},
        {"out.webm", 800, 601, "", -1, "", false, "even width and height"},
        {"frames/", 16384, 16384, "", -1, "", false, "too large"},
        {"out.mkv", 8192, 8192, "ffv1", -1, "", false, "too large"},
        {"out.mp4", 800, 600, "", 52, "", false, "0 (lossless) to 51"},
        {"out.mkv", 800, 600, "ffv1", 10, "", false, "ffv1 is lossless"},
        {"out.mp4", 800, 600, "", -1, "quick", false, "veryfast"},
        {"out.webm", 800, 600, "", -1, "fast", false, "--preset is for h264"},
        {"frames/", 800, 600, "h264", -1, "", false, "a folder holds PNG frames"},
    };
    for (const PlanCase& c : cases) {
        CaptureOptions options;
        options.codec = c.codec;
        options.crf = c.crf;
        options.preset = c.preset;
        CapturePlan plan;
        std::string error;
        bool accepted = planCapture(c.output, c.width, c.height, 60, true, options, plan, error);
        EXPECT_EQ(accepted, c.accepted) << c.output << " " << c.width << "x" << c.height << " " << c.codec << ": " << error;
        if (accepted) {
            EXPECT_EQ(describe(plan), c.said) << c.output;
        } else {
            EXPECT_NE(error.find(c.said), std::string::npos) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        }
    }
}

TEST(CapturePlan, AnExistingFolderNeedsNoSlashAndPathsGetNoDoubleSlash)
{
    TestDir dir;
    CapturePlan plan;
    std::string error;
    ASSERT_TRUE(planCapture(dir.path(), 64, 48, 60, true, {}, plan, error)) << error;
    EXPECT_FALSE(plan.video);
    EXPECT_EQ(plan.path, dir.path());
    ASSERT_TRUE(planCapture(dir.path() + "//", 64, 48, 60, true, {}, plan, error)) << error;
    EXPECT_EQ(plan.path, dir.path());
    // A folder named like a video is still a folder.
    std::filesystem::create_directory(dir.file("old.mp4"));
    ASSERT_TRUE(planCapture(dir.file("old.mp4"), 64, 48, 60, true, {}, plan, error)) << error;
    EXPECT_FALSE(plan.video);
}

TEST(CapturePlan, FfmpegIsToldThePixelsItGetsAndWritesPlainFiles)
{
    CapturePlan plan;
    std::string error;
    ASSERT_TRUE(planCapture("-x:y.mp4", 640, 480, 30, false, {}, plan, error)) << error;
    std::vector<std::string> encode = encoderArguments(plan, "-x:y.mp4.video.nut");
    auto has = [](const std::vector<std::string>& a, const std::string& s) {
        return std::find(a.begin(), a.end(), s) != a.end();
    };
    EXPECT_TRUE(has(encode, "yuv420p"));
    EXPECT_TRUE(has(encode, "bt709"));
    EXPECT_TRUE(has(encode, "640x480"));
    EXPECT_TRUE(has(encode, "file:-x:y.mp4.video.nut"));
    EXPECT_FALSE(has(encode, "-threads")) << "the encoder's own choice unless told";
    std::vector<std::string> mux = muxArguments(plan, "v.mkv", "", "-x:y.mp4.part");
    EXPECT_FALSE(has(mux, "-c:a")) << "no sound track without sound";
    EXPECT_TRUE(has(mux, "file:-x:y.mp4.part"));
    EXPECT_TRUE(has(mux, "mp4"));

    CaptureOptions lossless;
    lossless.codec = "ffv1";
    ASSERT_TRUE(planCapture("a.mkv", 641, 481, 30, true, lossless, plan, error)) << error;
    EXPECT_TRUE(has(encoderArguments(plan, "v.mkv"), "gbrp"));
    EXPECT_TRUE(has(muxArguments(plan, "v.mkv", "a.wav", "a.mkv.part"), "flac"));

    // --encoder-threads reaches the encoder, and a folder of PNG frames refuses it.
    CaptureOptions threads;
    threads.encoderThreads = 3;
    ASSERT_TRUE(planCapture("a.mp4", 640, 480, 30, true, threads, plan, error)) << error;
    encode = encoderArguments(plan, "v.mkv");
    const auto at = std::find(encode.begin(), encode.end(), "-threads");
    ASSERT_NE(at, encode.end());
    EXPECT_EQ(*(at + 1), "3");
    EXPECT_FALSE(planCapture("frames/", 640, 480, 30, true, threads, plan, error));
    EXPECT_NE(error.find("--encoder-threads"), std::string::npos) << error;
}

TEST(CapturePlan, TheSoundIsEncodedBesideTheFramesInTheCodecOfItsContainerAndTheJoinCopiesIt)
{
    struct Case {
        const char* file;
        const char* codec;
        const char* soundCodec;
        const char* soundFormat;  // one that keeps the codec's priming for the copy
    } cases[] = {{"a.mp4", "", "aac", "mp4"}, {"a.mkv", "ffv1", "flac", "matroska"},
                 {"a.webm", "vp9", "libopus", "matroska"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CaptureOptions options;
        options.codec = c.codec;
        CapturePlan plan;
        std::string error;
        ASSERT_TRUE(planCapture(c.file, 64, 48, 60, true, options, plan, error)) << error;
        const std::vector<std::string> sound = soundEncoderArguments(plan, 48000, "-s.mka");
        auto after = [](const std::vector<std::string>& a, const std::string& key) {
            auto at = std::find(a.begin(), a.end(), key);
            return at == a.end() || at + 1 == a.end() ? std::string() : *(at + 1);
        };
        EXPECT_EQ(after(sound, "-f"), "s16le");
        EXPECT_EQ(after(sound, "-ar"), "48000");
        EXPECT_EQ(after(sound, "-ac"), "2");
        EXPECT_EQ(after(sound, "-c:a"), c.soundCodec);
        EXPECT_EQ(sound.back(), "file:-s.mka");
        EXPECT_EQ(*(sound.end() - 2), c.soundFormat);
        EXPECT_EQ(after(muxArguments(plan, "v.mkv", "-s.mka", "a.part", true), "-c:a"), "copy");
        EXPECT_EQ(after(muxArguments(plan, "v.mkv", "a.wav", "a.part"), "-c:a"), c.soundCodec);
    }
}
