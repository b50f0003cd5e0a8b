// The player's transport on the build's demo, under a private X server with xdotool: pause,
// the seek keys, Page Down, a section loop, F1's overlay, --from, and the trace after a seek
// against a 60 fps capture's.
#include "support/TestFiles.h"
#include "viewer/ViewerOverlay.h"
#include "support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <unistd.h>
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

// The fields of a line that say where the demo is: position, scene, camera, scene clocks.
std::string stateOf(const std::string& line)
{
    std::smatch match;
    std::regex_search(line, match, std::regex("\"scene\": .*\"sceneFrames\": \\[[^]]*\\]"));
    return std::to_string(field(line, "position")) + " " + std::string(match[0]);
}

class TransportE2e : public ::testing::Test {
protected:
    void SetUp() override
    {
        data = DURVO_BUILD_DIR;
        if (!std::filesystem::exists(data + "/escena/actions.bin")) GTEST_SKIP() << "the build made no escena/";
        xvfb = std::make_unique<XvfbDisplay>(800, 600);
        ASSERT_TRUE(xvfb->ok()) << "Xvfb did not start";
    }

    void play(const std::vector<std::string>& extra)
    {
        std::vector<std::string> argv = {DURVO_BINARY, "--data", data, "--no-dialog", "--window", "--mute",
                                         "--no-vsync", "--resolution", "320x200", "--trace", trace};
        argv.insert(argv.end(), extra.begin(), extra.end());
        program = std::make_unique<BackgroundProgram>(argv, dir.path(), xvfb->display());
        ASSERT_TRUE(waitUntil(30, [&] { return lines(trace).size() > 5; })) << program->standardError();
        std::istringstream found(xvfb->xdotool("search --onlyvisible --name '^DURVO_GL 3D Engine$'"));
        found >> window;
        ASSERT_FALSE(window.empty());
    }

    // Presses keys and returns the first trace line written after them that satisfies test.
    std::string keyThen(const std::string& keys, const std::function<bool(const std::string&)>& test)
    {
        const std::size_t before = lines(trace).size();
        xvfb->xdotool("key --window " + window + " " + keys);
        std::string hit;
        waitUntil(10, [&] {
            const std::vector<std::string> now = lines(trace);
            for (std::size_t i = before; i < now.size(); ++i) {
                if (test(now[i])) {
                    hit = now[i];
                    return true;
                }
            }
            return false;
        });
        return hit;
    }
    static bool isSeek(const std::string& line) { return line.find("\"seek\": true") != std::string::npos; }

    TestDir dir;
    std::string data;
    std::string trace = dir.file("trace.jsonl");
    std::unique_ptr<XvfbDisplay> xvfb;
    std::unique_ptr<BackgroundProgram> program;
    std::string window;
};

TEST_F(TransportE2e, PauseHoldsAndEachSeekKeyLandsWhereItSays)
{
    play({});
    const std::string paused = keyThen("space", [](const std::string& l) { return l.find("\"paused\": true") != std::string::npos; });
    ASSERT_FALSE(paused.empty());
    // Held: later lines while paused show the same position.
    const std::size_t count = lines(trace).size();
    ASSERT_TRUE(waitUntil(5, [&] { return lines(trace).size() > count + 20; }));
    EXPECT_EQ(field(lines(trace).back(), "position"), field(paused, "position"));
    EXPECT_NE(lines(trace).back().find("\"paused\": true"), std::string::npos);

    struct Step {
        const char* keys;
        long frame;
    };
    const Step steps[] = {{"Home", 0}, {"Right", 60}, {"shift+Right", 66}, {"Up", 666}, {"Down", 66},
                          {"Left", 6},  {"shift+Left", 0}, {"period", 1}, {"period", 2}};
    for (const Step& step : steps) {
        const std::string line = keyThen(step.keys, isSeek);
        ASSERT_FALSE(line.empty()) << step.keys;
        EXPECT_EQ(field(line, "position"), step.frame * kBytesPerFrame) << step.keys;
    }

    // Page Down lands on the frame of the next mark, which fires its event there.
    const CommandResult marks = runCommand(std::string("'") + DURVO_TOOL_BINARY + "' marks '" + data + "/escena/actions.bin'");
    ASSERT_EQ(marks.exitCode, 0);
    std::smatch first;
    ASSERT_TRUE(std::regex_search(marks.out, first, std::regex("\"position\": ([0-9]+), \"event\": (-?[0-9]+)")));
    keyThen("Home", isSeek);
    const std::string down = keyThen("Next", isSeek);
    EXPECT_EQ(field(down, "mark"), 0);
    EXPECT_EQ(field(down, "event"), std::stol(first[2]));
    EXPECT_GT(field(down, "position"), std::stol(first[1]));
    const std::string next = keyThen("Next", isSeek);
    EXPECT_EQ(field(next, "mark"), 1);
    const std::string back = keyThen("Prior", isSeek);
    EXPECT_EQ(field(back, "mark"), 0);
    // Marks 2, 3 and 4 share one beat and fire on consecutive frames: one stop.
    keyThen("Next", isSeek);
    EXPECT_EQ(field(keyThen("Next", isSeek), "mark"), 2);
    EXPECT_EQ(field(keyThen("Next", isSeek), "mark"), 5);
    EXPECT_EQ(field(keyThen("Prior", isSeek), "mark"), 2);

    xvfb->xdotool("key --window " + window + " Escape");
    EXPECT_EQ(program->waitForExit(10), 0);
}

// The keys people bring from video players, each seen in the trace: a frame back, End, the
// wheel, the volume by keys and Ctrl+wheel, mute, and q to end.
TEST_F(TransportE2e, VideoPlayerKeysActAsTheKeyTableSays)
{
    play({});
    ASSERT_FALSE(keyThen("space", [](const std::string& l) { return l.find("\"paused\": true") != std::string::npos; }).empty());
    const CommandResult marks = runCommand(std::string("'") + DURVO_TOOL_BINARY + "' marks '" + data + "/escena/actions.bin'");
    ASSERT_EQ(marks.exitCode, 0);
    long lastMark = -1;
    long lastPosition = 0;
    const std::regex mark("\"position\": ([0-9]+), \"event\"");
    for (auto it = std::sregex_iterator(marks.out.begin(), marks.out.end(), mark); it != std::sregex_iterator(); ++it) {
        ++lastMark;
        lastPosition = std::stol((*it)[1]);
    }
    ASSERT_GT(lastMark, 0);

    struct Step {
        const char* keys;
        long frame;
    };
    const Step seeks[] = {{"Home", 0},   {"period", 1}, {"period", 2}, {"comma", 1}, {"comma", 0},
                          {"End", lastPosition / kBytesPerFrame + 1}, {"Home", 0}};
    for (const Step& step : seeks) {
        const std::string line = keyThen(step.keys, isSeek);
        ASSERT_FALSE(line.empty()) << step.keys;
        EXPECT_EQ(field(line, "position"), step.frame * kBytesPerFrame) << step.keys;
        if (std::string(step.keys) == "End") {
            EXPECT_EQ(field(line, "mark"), lastMark);
        }
    }
    // A notch of the wheel is 5 s: away from the user on, towards back.
    auto wheel = [&](int button) {
        const std::size_t before = lines(trace).size();
        xvfb->xdotool("mousemove --window " + window + " 100 100 click " + std::to_string(button));
        std::string hit;
        waitUntil(10, [&] {
            const std::vector<std::string> now = lines(trace);
            for (std::size_t i = before; i < now.size() && hit.empty(); ++i)
                if (isSeek(now[i])) hit = now[i];
            return !hit.empty();
        });
        return hit;
    };
    EXPECT_EQ(field(wheel(4), "position"), 300 * kBytesPerFrame);
    EXPECT_EQ(field(wheel(4), "position"), 600 * kBytesPerFrame);
    EXPECT_EQ(field(wheel(5), "position"), 300 * kBytesPerFrame);

    // The sound: in steps of 10 %, by keys and by the wheel with Ctrl held.
    auto volumeOf = [](const std::string& l) { return l.find("\"volume\"") == std::string::npos ? 100 : field(l, "volume"); };
    auto muted = [](const std::string& l) { return l.find("\"muted\": true") != std::string::npos; };
    EXPECT_FALSE(keyThen("9", [&](const std::string& l) { return volumeOf(l) == 90; }).empty());
    EXPECT_FALSE(keyThen("9", [&](const std::string& l) { return volumeOf(l) == 80; }).empty());
    EXPECT_FALSE(keyThen("0", [&](const std::string& l) { return volumeOf(l) == 90; }).empty());
    xvfb->xdotool("mousemove --window " + window + " 100 100 keydown --window " + window + " ctrl");
    xvfb->xdotool("click 4");
    EXPECT_TRUE(waitUntil(10, [&] { return volumeOf(lines(trace).back()) == 100; })) << "Ctrl+wheel did not turn it up";
    xvfb->xdotool("click 5");
    EXPECT_TRUE(waitUntil(10, [&] { return volumeOf(lines(trace).back()) == 90; })) << "Ctrl+wheel did not turn it down";
    xvfb->xdotool("keyup --window " + window + " ctrl");
    const std::string silenced = keyThen("m", muted);
    ASSERT_FALSE(silenced.empty());
    EXPECT_EQ(volumeOf(silenced), 90) << "mute keeps the volume it comes back to";
    EXPECT_FALSE(keyThen("m", [&](const std::string& l) { return !muted(l); }).empty());
    // The position never moved with the sound keys.
    EXPECT_EQ(field(lines(trace).back(), "position"), 300 * kBytesPerFrame);

    xvfb->xdotool("key --window " + window + " q");
    EXPECT_EQ(program->waitForExit(10), 0) << "q ends like Escape";
}

// ? shows the key help over the held picture and hides it again, as h and Escape do; the
// Escape that hides it does not end the demo, and the demo's frames underneath never change.
TEST_F(TransportE2e, KeyHelpShowsAndHidesOverTheHeldPictureAndEscapeOnlyHidesIt)
{
    play({});
    ASSERT_FALSE(keyThen("space", [](const std::string& l) { return l.find("\"paused\": true") != std::string::npos; }).empty());
    usleep(300000);
    const std::vector<std::uint8_t> before = xvfb->screenshot();
    ASSERT_FALSE(before.empty());
    const long held = field(lines(trace).back(), "position");
    // A volume change shows for a moment over the hidden overlay, then the picture is as it was.
    xvfb->xdotool("key --window " + window + " 9");
    EXPECT_TRUE(waitUntil(2, [&] { return xvfb->screenshot() != before; })) << "the volume was not shown";
    EXPECT_TRUE(waitUntil(5, [&] { return xvfb->screenshot() == before; })) << "the volume stayed";
    for (const char* hide : {"question", "h", "Escape"}) {
        xvfb->xdotool("key --window " + window + " " + (std::string(hide) == "h" ? "h" : "question"));
        usleep(500000);
        EXPECT_NE(xvfb->screenshot(), before) << "no key help before " << hide;
        xvfb->xdotool("key --window " + window + " " + hide);
        usleep(500000);
        EXPECT_EQ(xvfb->screenshot(), before) << hide << " did not hide the key help, or the picture changed";
        EXPECT_TRUE(program->running()) << hide << " ended the demo";
    }
    for (const std::string& line : lines(trace)) {
        if (line.find("\"paused\": true") == std::string::npos) continue;
        EXPECT_EQ(field(line, "position"), held) << line;
        EXPECT_FALSE(isSeek(line)) << line;
    }
    xvfb->xdotool("key --window " + window + " Escape");
    EXPECT_EQ(program->waitForExit(10), 0);
}

// Mute reaches the sound device: SDL's disk driver as the device, the file it writes holds
// the music before m, silence after it, and the music again after a second m.
TEST_F(TransportE2e, MuteSilencesWhatTheSoundDevicePlays)
{
    const std::string audio = dir.file("device.raw");
    program = std::make_unique<BackgroundProgram>(
        std::vector<std::string>{DURVO_BINARY, "--data", data, "--no-dialog", "--window", "--no-vsync", "--resolution",
                                 "320x200", "--from", "30", "--trace", trace},
        dir.path(), xvfb->display(), std::vector<std::string>{"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audio});
    ASSERT_TRUE(waitUntil(30, [&] { return lines(trace).size() > 5; })) << program->standardError();
    std::istringstream found(xvfb->xdotool("search --onlyvisible --name '^DURVO_GL 3D Engine$'"));
    found >> window;
    ASSERT_FALSE(window.empty());
    auto size = [&] { return long(std::filesystem::exists(audio) ? std::filesystem::file_size(audio) : 0); };
    // The loudest sample the device got from byte `from` on, until a second of it has come.
    auto peakFrom = [&](long from) {
        EXPECT_TRUE(waitUntil(10, [&] { return size() >= from + 176400; }));
        const std::vector<std::uint8_t> bytes = readBytes(audio);
        int peak = 0;
        for (std::size_t i = std::size_t(from) & ~std::size_t(1); i + 1 < bytes.size(); i += 2)
            peak = std::max(peak, std::abs(int(std::int16_t(bytes[i] | (bytes[i + 1] << 8)))));
        return peak;
    };
    EXPECT_GT(peakFrom(size()), 1000) << "no music reached the device";
    xvfb->xdotool("key --window " + window + " m");
    usleep(500000);  // what the device held when m came
    EXPECT_EQ(peakFrom(size()), 0) << "muted, the device still played";
    xvfb->xdotool("key --window " + window + " m");
    usleep(500000);
    EXPECT_GT(peakFrom(size()), 1000) << "unmuted, the device stayed silent";
    xvfb->xdotool("key --window " + window + " Escape");
    EXPECT_EQ(program->waitForExit(10), 0);
}

// In full screen the pointer hides, and shows while the overlay (whose bar takes clicks) or
// the key help does; in a window it always shows.
TEST_F(TransportE2e, FullScreenShowsThePointerOnlyWhileTheOverlayOrTheKeyHelpIs)
{
    play({});
    xvfb->xdotool("mousemove --window " + window + " 100 100");
    ASSERT_NE(xvfb->pointerShown(), -1) << "no XFixes to tell";
    EXPECT_EQ(xvfb->pointerShown(), 1) << "in a window";
    struct Step {
        const char* key;
        int shown;
    };
    const Step steps[] = {{"f", 0}, {"F1", 1}, {"F1", 0}, {"question", 1}, {"Escape", 0}, {"F1", 1}, {"f", 1}};
    for (const Step& step : steps) {
        xvfb->xdotool("key --window " + window + " " + step.key + " mousemove --window " + window + " 120 110");
        EXPECT_TRUE(waitUntil(5, [&] { return xvfb->pointerShown() == step.shown; })) << "after " << step.key;
    }
    EXPECT_TRUE(program->running()) << "the Escape that hid the key help ended the demo";
    xvfb->xdotool("key --window " + window + " Escape");
    EXPECT_EQ(program->waitForExit(10), 0);
}

// f and a double click switch between the window and full screen, both ways.
TEST_F(TransportE2e, FAndADoubleClickSwitchFullScreen)
{
    play({});
    auto width = [&] {
        std::istringstream geometry(xvfb->xdotool("getwindowgeometry --shell " + window));
        for (std::string line; std::getline(geometry, line);)
            if (line.rfind("WIDTH=", 0) == 0) return std::stoi(line.substr(6));
        return 0;
    };
    ASSERT_EQ(width(), 320);
    for (const std::string& gesture : {"key --window " + window + " f",
                                       "mousemove --window " + window + " 50 50 click --repeat 2 --delay 80 1"}) {
        xvfb->xdotool(gesture);
        EXPECT_TRUE(waitUntil(10, [&] { return width() == 800; })) << gesture;
        xvfb->xdotool(gesture);
        EXPECT_TRUE(waitUntil(10, [&] { return width() == 320; })) << gesture;
    }
    xvfb->xdotool("key --window " + window + " Escape");
    EXPECT_EQ(program->waitForExit(10), 0);
}

TEST_F(TransportE2e, FromStartsThereWithTheStateOfA60FpsCaptureAndASectionRepeats)
{
    const std::string capture = dir.file("capture.jsonl");
    const CommandResult captured =
        runCommand(std::string("'") + DURVO_BINARY + "' --data '" + data + "' --capture '" + dir.file("frames") +
                   "/' --resolution 320x200 --from 30 --to 30.1 --trace '" + capture + "' 2>/dev/null");
    ASSERT_EQ(captured.exitCode, 0);
    const std::vector<std::string> reference = lines(capture);
    ASSERT_GT(reference.size(), 1800u);

    play({"--from", "30"});
    const std::vector<std::string> shown = lines(trace);
    ASSERT_TRUE(isSeek(shown[0])) << shown[0];
    EXPECT_EQ(field(shown[0], "position"), 1800 * kBytesPerFrame);
    EXPECT_EQ(stateOf(shown[0]), stateOf(reference[1800]));
    // Seeks by key land on the capture's state of their frame too.
    for (const char* keys : {"Left", "Prior", "Down", "shift+Right"}) {
        const std::string line = keyThen(keys, isSeek);
        ASSERT_FALSE(line.empty()) << keys;
        const long k = field(line, "position") / kBytesPerFrame;
        ASSERT_LT(std::size_t(k), reference.size()) << keys;
        EXPECT_EQ(field(line, "position"), k * kBytesPerFrame) << keys;
        EXPECT_EQ(stateOf(line), stateOf(reference[std::size_t(k)])) << keys;
    }

    // A section of about half a second, set while playing, comes round again.
    xvfb->xdotool("key --window " + window + " bracketleft");
    const std::string start = keyThen("bracketleft", [](const std::string&) { return true; });
    ASSERT_TRUE(waitUntil(5, [&] { return lines(trace).size() > shown.size() + 60; }));
    xvfb->xdotool("key --window " + window + " bracketright");
    const std::size_t marked = lines(trace).size();
    int repeats = 0;
    waitUntil(10, [&] {
        const std::vector<std::string> now = lines(trace);
        repeats = 0;
        for (std::size_t i = marked; i < now.size(); ++i) repeats += isSeek(now[i]) ? 1 : 0;
        return repeats >= 2;
    });
    EXPECT_GE(repeats, 2) << "the section did not repeat";
    xvfb->xdotool("key --window " + window + " Escape");
    EXPECT_EQ(program->waitForExit(10), 0);
}

TEST_F(TransportE2e, MusicPacingShowsTheReferenceStateOfEveryFrameAndToEndsTheRun)
{
    const std::string capture = dir.file("capture.jsonl");
    const CommandResult captured =
        runCommand(std::string("'") + DURVO_BINARY + "' --data '" + data + "' --capture '" + dir.file("frames") +
                   "/' --resolution 320x200 --to 4.1 --trace '" + capture + "' 2>/dev/null");
    ASSERT_EQ(captured.exitCode, 0);
    const std::vector<std::string> reference = lines(capture);

    play({"--pacing", "music", "--to", "4"});
    EXPECT_EQ(program->waitForExit(20), 0) << "--to 4 ends the run";
    const std::vector<std::string> shown = lines(trace);
    ASSERT_GT(shown.size(), 30u);
    long last = 0;
    for (const std::string& line : shown) {
        const long position = field(line, "position");
        ASSERT_EQ(position % kBytesPerFrame, 0) << line;
        const long k = position / kBytesPerFrame;
        ASSERT_LT(std::size_t(k), reference.size());
        ASSERT_EQ(stateOf(line), stateOf(reference[std::size_t(k)])) << "reference frame " << k;
        EXPECT_GE(k, last) << "the timeline went back";
        last = k;
    }
    EXPECT_EQ(last, 240);
}

TEST_F(TransportE2e, AClickOnTheOverlaysBarSeeksThere)
{
    play({});
    ASSERT_FALSE(keyThen("space", [](const std::string& l) { return l.find("\"paused\": true") != std::string::npos; }).empty());
    xvfb->xdotool("key --window " + window + " F1");
    std::istringstream geometry(xvfb->xdotool("getwindowgeometry --shell " + window));
    int width = 0;
    int height = 0;
    for (std::string line; std::getline(geometry, line);) {
        if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
        if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7));
    }
    ASSERT_GT(width, 0);
    // The bar's strip, found the way the player tests a click.
    ViewerOverlay overlay;
    const std::uint32_t length = 100000000;
    std::uint32_t where = 0;
    int y = height - 1;
    while (y > 0 && !overlay.hitBar(width / 2, y, width, height, length, where)) --y;
    ASSERT_GT(y, 0) << "no bar";
    xvfb->xdotool("mousemove --window " + window + " " + std::to_string(width / 2) + " " + std::to_string(y) +
                  " click 1");
    std::string seek;
    waitUntil(5, [&] {
        for (const std::string& l : lines(trace))
            if (isSeek(l)) seek = l;
        return !seek.empty();
    });
    ASSERT_FALSE(seek.empty()) << "the click did not seek";
    const double half = 0.5 * 157.0 * 176400;
    EXPECT_NEAR(double(field(seek, "position")), half, 0.05 * half);
    xvfb->xdotool("key --window " + window + " Escape");
    EXPECT_EQ(program->waitForExit(10), 0);
}

TEST_F(TransportE2e, F1ShowsAndHidesTheOverlayOverTheHeldPicture)
{
    play({});
    ASSERT_FALSE(keyThen("space", [](const std::string& l) { return l.find("\"paused\": true") != std::string::npos; }).empty());
    usleep(300000);
    const std::vector<std::uint8_t> before = xvfb->screenshot();
    xvfb->xdotool("key --window " + window + " F1");
    usleep(500000);
    const std::vector<std::uint8_t> shown = xvfb->screenshot();
    xvfb->xdotool("key --window " + window + " F1");
    usleep(500000);
    const std::vector<std::uint8_t> after = xvfb->screenshot();
    ASSERT_FALSE(before.empty());
    EXPECT_NE(before, shown) << "F1 showed nothing";
    EXPECT_EQ(before, after) << "the picture changed once the overlay was hidden";
    xvfb->xdotool("key --window " + window + " Escape");
    EXPECT_EQ(program->waitForExit(10), 0);
}

}  // namespace

namespace {

TEST(CaptureRates, ThirtyAndSixtyFramesASecondAgreeAtEqualMusicTimes)
{
    const std::string data = DURVO_BUILD_DIR;
    if (!std::filesystem::exists(data + "/escena/actions.bin")) GTEST_SKIP() << "the build made no escena/";
    TestDir dir;
    auto capture = [&](int fps) {
        const std::string trace = dir.file("trace" + std::to_string(fps) + ".jsonl");
        const CommandResult result = runCommand(std::string("'") + DURVO_BINARY + "' --data '" + data + "' --capture '" +
                                                dir.file("frames" + std::to_string(fps)) +
                                                "/' --resolution 320x200 --to 12 --fps " + std::to_string(fps) +
                                                " --trace '" + trace + "' 2>/dev/null");
        EXPECT_EQ(result.exitCode, 0);
        return lines(trace);
    };
    const std::vector<std::string> thirty = capture(30);
    const std::vector<std::string> sixty = capture(60);
    ASSERT_EQ(thirty.size(), 360u);
    ASSERT_EQ(sixty.size(), 720u);
    for (std::size_t n = 0; n < thirty.size(); ++n) ASSERT_EQ(stateOf(thirty[n]), stateOf(sixty[2 * n])) << "frame " << n;
}

}  // namespace

namespace {

// --watch on a copy of the build's escena/.
class WatchE2e : public TransportE2e {
protected:
    void SetUp() override
    {
        TransportE2e::SetUp();
        if (IsSkipped()) return;
        std::filesystem::create_directories(dir.file("data/escena"));
        std::filesystem::copy(data + "/escena", dir.file("data/escena"), std::filesystem::copy_options::recursive);
        data = dir.file("data");
    }
    // Written beside and renamed in, as editors and build tools save.
    void replace(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        writeBytes(data + "/escena/" + name + ".new", bytes);
        std::filesystem::rename(data + "/escena/" + name + ".new", data + "/escena/" + name);
    }
};

TEST_F(WatchE2e, NewMarksFireWithoutARestartAndADamagedSceneKeepsTheDemoGoing)
{
    play({"--watch"});
    const std::vector<std::string> before = lines(trace);
    ASSERT_EQ(std::count_if(before.begin(), before.end(),
                            [](const std::string& l) { return l.find("\"event\": 30") != std::string::npos; }),
              0);
    // Event 30 raises a flag nothing acts on: a mark every quarter of a second.
    ByteWriter marks;
    for (int i = 0; i < 640; ++i) marks.u32(std::uint32_t(i) * 44100).i32(30);
    replace("actions.bin", marks.data);
    ASSERT_TRUE(waitUntil(10, [&] {
        for (const std::string& l : lines(trace))
            if (l.find("\"event\": 30") != std::string::npos) return true;
        return false;
    })) << program->standardError();
    // A cut-off marks file keeps the marks that play.
    replace("actions.bin", {1, 2, 3});
    ASSERT_TRUE(waitUntil(10, [&] {
        return program->standardError().find("actions.bin failed: its last record is cut short") != std::string::npos;
    })) << program->standardError();
    const std::size_t cut = lines(trace).size();
    EXPECT_TRUE(waitUntil(10, [&] {
        const std::vector<std::string> now = lines(trace);
        for (std::size_t i = cut; i < now.size(); ++i)
            if (now[i].find("\"event\": 30") != std::string::npos) return true;
        return false;
    })) << "the marks went";

    std::vector<std::uint8_t> scene = readBytes(data + "/escena/brain.h3d");
    scene.resize(1000);
    replace("brain.h3d", scene);
    ASSERT_TRUE(waitUntil(10, [&] { return program->standardError().find("brain.h3d failed") != std::string::npos; }))
        << program->standardError();
    const std::size_t count = lines(trace).size();
    EXPECT_TRUE(waitUntil(10, [&] { return lines(trace).size() > count + 30; })) << "the demo stopped";
    EXPECT_TRUE(program->running());
    xvfb->xdotool("key --window " + window + " Escape");
    EXPECT_EQ(program->waitForExit(10), 0);
}

}  // namespace
