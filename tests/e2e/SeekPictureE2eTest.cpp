// The player's picture after a seek while paused, read back from the X server, against the
// frame a capture of the same frame writes: the trail of the frames before the seek must
// not show through it.
#include "support/TestFiles.h"
#include "support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr long kBytesPerFrame = 2940;  // 1/60 s of 44.1 kHz 16-bit stereo

std::vector<std::string> lines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> result;
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

long field(const std::string& line, const std::string& name)
{
    std::smatch match;
    if (!std::regex_search(line, match, std::regex("\"" + name + "\": (-?[0-9]+)"))) return -1;
    return std::stol(match[1]);
}

double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += std::pow(double(a[i]) - double(b[i]), 2);
    return sum == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
}

}  // namespace

TEST(SeekPictureE2e, PausedAndSeekedThePictureIsTheCapturesFrame)
{
    const std::string data = DURVO_BUILD_DIR;
    if (!std::filesystem::exists(data + "/escena/actions.bin")) GTEST_SKIP() << "the build made no escena/";
    // The window fills the screen, so that the screen is the picture pixel for pixel.
    XvfbDisplay xvfb(320, 200);
    ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start";
    TestDir dir;
    const std::string trace = dir.file("trace.jsonl");
    BackgroundProgram player({DURVO_BINARY, "--data", data, "--no-dialog", "--window", "--mute", "--no-vsync",
                              "--resolution", "320x200", "--trace", trace, "--from", "32.93"},
                             dir.path(), xvfb.display());
    ASSERT_TRUE(waitUntil(30, [&] { return lines(trace).size() > 5; })) << player.standardError();
    std::string window;
    std::istringstream(xvfb.xdotool("search --onlyvisible --name '^DURVO_GL 3D Engine$'")) >> window;
    ASSERT_FALSE(window.empty());
    const std::string geometry = xvfb.xdotool("getwindowgeometry --shell " + window);
    ASSERT_NE(geometry.find("WIDTH=320"), std::string::npos) << geometry;
    ASSERT_NE(geometry.find("HEIGHT=200"), std::string::npos) << geometry;

    // Paused in the brain scene, then 10 s on, where the picture holds.
    auto keyThen = [&](const char* key, const char* wanted) {
        const std::size_t before = lines(trace).size();
        xvfb.xdotool("key --window " + window + " " + key);
        std::string hit;
        waitUntil(10, [&] {
            const std::vector<std::string> now = lines(trace);
            for (std::size_t i = before; i < now.size(); ++i)
                if (now[i].find(wanted) != std::string::npos) hit = now[i];
            return !hit.empty();
        });
        return hit;
    };
    ASSERT_FALSE(keyThen("space", "\"paused\": true").empty());
    const std::string seek = keyThen("Up", "\"seek\": true");
    ASSERT_FALSE(seek.empty());
    const long frame = field(seek, "position") / kBytesPerFrame;
    ASSERT_GT(frame, 2400);
    auto heldPicture = [&] {
        const std::size_t held = lines(trace).size();
        waitUntil(10, [&] { return lines(trace).size() > held + 10; });
        return xvfb.screenshot();
    };
    const std::vector<std::uint8_t> shown = heldPicture();
    ASSERT_EQ(shown.size(), 320u * 200u * 3u);
    // Back to the same frame from 10 s before it, over that picture: the same
    // pixels, whatever was on screen.
    ASSERT_FALSE(keyThen("Down", "\"seek\": true").empty());
    const std::string again = keyThen("Up", "\"seek\": true");
    ASSERT_EQ(field(again, "position"), field(seek, "position"));
    EXPECT_TRUE(heldPicture() == shown) << "the picture carries what was shown before the seek";
    xvfb.xdotool("key --window " + window + " Escape");
    EXPECT_EQ(player.waitForExit(20), 0) << player.standardError();

    char from[32], to[32];
    std::snprintf(from, sizeof from, "%.6f", double(frame) / 60.0);
    std::snprintf(to, sizeof to, "%.6f", double(frame + 1) / 60.0);
    const std::string frames = dir.file("frames") + "/";
    CommandResult capture = runCommand(std::string(DURVO_BINARY) + " --data '" + data + "' --capture '" + frames +
                                       "' --resolution 320x200 --jobs 1 --mute --from " + from + " --to " + to +
                                       " 2>&1");
    ASSERT_EQ(capture.exitCode, 0) << capture.out;
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06ld.png", frame);
    ASSERT_TRUE(std::filesystem::exists(frames + name)) << capture.out;
    CommandResult raw = runCommand("ffmpeg -v error -i '" + frames + name + "' -f rawvideo -pix_fmt rgb24 -");
    const std::vector<std::uint8_t> captured(raw.out.begin(), raw.out.end());
    ASSERT_EQ(captured.size(), shown.size());
    // The old picture showed through at 11 dB. The player draws a 16-bit picture (the
    // demo's own colour depth, which the capture's 24 bits do not round like), so this is
    // as near as it comes: 33 dB.
    EXPECT_GE(psnr(captured, shown), 30.0);

}
