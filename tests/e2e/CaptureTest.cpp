#include "support/DemoFixture.h"
#include "support/TestFiles.h"
#include "support/TestScenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <fstream>
#include <regex>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
std::vector<std::string> lines(const std::string& path)
{
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Lines of output other than warnings.
long errorLines(const std::string& text)
{
    long count = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (text.substr(start, end - start).find("warning:") == std::string::npos) ++count;
        start = end + 1;
    }
    return count;
}

std::uint64_t fnv1a(const char* bytes, std::size_t count)
{
    std::uint64_t hash = 1469598103934665603ull;
    for (std::size_t i = 0; i < count; ++i) {
        hash ^= std::uint8_t(bytes[i]);
        hash *= 1099511628211ull;
    }
    return hash;
}

// An ffmpeg first on PATH that encodes with the real one but runs `mux` (a shell snippet;
// $last is the output file) for the final step that joins picture and sound.
class FakeFfmpeg {
public:
    FakeFfmpeg(const std::string& folder, const std::string& mux) : bin(folder)
    {
        std::filesystem::create_directories(folder);
        std::string real = runCommand("command -v ffmpeg").out;
        while (!real.empty() && real.back() == '\n') real.pop_back();
        std::string script = "#!/bin/sh\nfor a; do last=$a; done\ncase \" $* \" in *' pipe:0 '*) exec '" + real +
                             "' \"$@\";; esac\n" + mux + "\n";
        writeBytes(folder + "/ffmpeg", std::vector<std::uint8_t>(script.begin(), script.end()));
        std::filesystem::permissions(folder + "/ffmpeg", std::filesystem::perms::owner_all);
    }
    std::string environment() const { return "PATH='" + bin + "':\"$PATH\""; }

private:
    std::string bin;
};

// Busy processes that load every core while a capture runs.
class MachineLoad {
public:
    explicit MachineLoad(int processes)
    {
        for (int i = 0; i < processes; ++i) {
            pid_t pid = fork();
            if (pid == 0) {
                volatile unsigned long spin = 0;
                for (;;) spin = spin + 1;
            }
            if (pid > 0) children.push_back(pid);
        }
    }
    ~MachineLoad()
    {
        for (pid_t pid : children) kill(pid, SIGKILL);
        for (pid_t pid : children) waitpid(pid, nullptr, 0);
    }

private:
    std::vector<pid_t> children;
};

class Capture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root = new TestDir;
        writeDemoFixture(root->path());
        // Events that change the picture: scenes, cameras, flashes, the logo row and pulse.
        writeFixtureMarks(root->path(), {{0, 6},
                                         {kFixtureBytesPerSecond * 1, 4},
                                         {kFixtureBytesPerSecond * 2, 1},
                                         {kFixtureBytesPerSecond * 3, 9},
                                         {kFixtureBytesPerSecond * 4, 7},
                                         {kFixtureBytesPerSecond * 5, 8},
                                         {kFixtureBytesPerSecond * 5 + 88200, 14},
                                         {kFixtureBytesPerSecond * 6, 12},
                                         {kFixtureBytesPerSecond * 7, 4}});
        ASSERT_TRUE(writeToneMp3(root->path() + "/escena/ozone.mp3", 10.5));
    }
    static void TearDownTestSuite()
    {
        delete root;
        root = nullptr;
    }

    static CommandResult capture(const std::string& arguments, const std::string& environment = "")
    {
        return runCommand(environment + " '" DURVO_BINARY "' --data '" + root->path() + "' " + arguments + " 2>&1");
    }

    static TestDir* root;
};
TestDir* Capture::root = nullptr;
}

TEST_F(Capture, SameFramesOnEveryRunAtAnyMachineLoadAndFromAnyStart)
{
    TestDir out;
    CommandResult first = capture("--resolution 160x120 --capture '" + out.file("a") + "/' --to 10 --frame-hashes '" +
                                  out.file("a.txt") + "'");
    ASSERT_EQ(first.exitCode, 0) << first.out;
    CommandResult second;
    {
        MachineLoad load(int(sysconf(_SC_NPROCESSORS_ONLN)));
        second = capture("--resolution 160x120 --capture '" + out.file("b") + "/' --to 10 --frame-hashes '" +
                             out.file("b.txt") + "'",
                         "LP_NUM_THREADS=2");
    }
    ASSERT_EQ(second.exitCode, 0) << second.out;
    std::vector<std::string> a = lines(out.file("a.txt"));
    std::vector<std::string> b = lines(out.file("b.txt"));
    ASSERT_EQ(a.size(), 600u);
    EXPECT_EQ(a, b);
    // The demo is not still: the frames differ from each other.
    EXPECT_GT(std::set<std::string>(a.begin(), a.end()).size(), 100u);

    CommandResult part = capture("--resolution 160x120 --capture '" + out.file("c") + "/' --from 5 --to 6 --frame-hashes '" +
                                 out.file("c.txt") + "'");
    ASSERT_EQ(part.exitCode, 0) << part.out;
    std::vector<std::string> c = lines(out.file("c.txt"));
    ASSERT_EQ(c.size(), 60u);
    EXPECT_EQ(c, std::vector<std::string>(a.begin() + 300, a.begin() + 360));
    EXPECT_TRUE(std::filesystem::exists(out.file("c/frame_000300.png")));
    EXPECT_TRUE(std::filesystem::exists(out.file("c/frame_000359.png")));
    EXPECT_FALSE(std::filesystem::exists(out.file("c/frame_000299.png")));
    EXPECT_FALSE(std::filesystem::exists(out.file("c/frame_000360.png")));
    // One second of sound: 60 frames of 2940 bytes.
    EXPECT_EQ(readBytes(out.file("c/audio.wav")).size(), 44u + 176400u);
}

TEST_F(Capture, VideoFileHasTheFramesAndASoundTrackOfTheSameLength)
{
    TestDir out;
    std::string video = out.file("demo.mp4");
    CommandResult result = capture("--resolution 160x120 --capture '" + video + "' --to 3");
    ASSERT_EQ(result.exitCode, 0) << result.out;
    EXPECT_NE(result.out.find(video), std::string::npos) << "the summary names the file";
    CommandResult frames = runCommand("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                      "stream=nb_read_frames,width,height -of csv=p=0 '" + video + "'");
    EXPECT_EQ(frames.out, "160,120,180\n");
    CommandResult sound = runCommand("ffprobe -v error -select_streams a:0 -show_entries stream=duration "
                                     "-of csv=p=0 '" + video + "'");
    ASSERT_EQ(sound.exitCode, 0);
    EXPECT_NEAR(std::atof(sound.out.c_str()), 3.0, 1.0 / 60);
}

TEST_F(Capture, WithoutFfmpegAVideoIsRefusedWithTheFolderSuggested)
{
    TestDir out;
    CommandResult result = capture("--capture '" + out.file("demo.mp4") + "' --to 1", "PATH=/nonexistent");
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.out.find("capture to a folder"), std::string::npos) << result.out;
    EXPECT_FALSE(std::filesystem::exists(out.file("demo.mp4")));
}

TEST_F(Capture, RelativeOutputPathsAreWhereTheCommandRuns)
{
    TestDir out;
    CommandResult result = runCommand("cd '" + out.path() + "' && '" DURVO_BINARY "' --data '" + root->path() +
                                      "' --resolution 64x48 --capture frames/ --to 0.05 --frame-hashes hashes.txt 2>&1");
    ASSERT_EQ(result.exitCode, 0) << result.out;
    EXPECT_TRUE(std::filesystem::exists(out.file("frames/frame_000000.png")));
    EXPECT_EQ(lines(out.file("hashes.txt")).size(), 3u);
}

TEST_F(Capture, AStopSignalEndsTheCaptureWithACompleteVideoFileAndExits128PlusTheSignal)
{
    for (int signalNumber : {SIGINT, SIGTERM}) {
        TestDir out;
        std::string video = out.file("stopped.mp4");
        std::string data = root->path();
        pid_t pid = fork();
        if (pid == 0) {
            // One process: a capture in pieces has no complete beginning to keep.
            execl(DURVO_BINARY, DURVO_BINARY, "--data", data.c_str(), "--resolution", "640x480", "--jobs", "1",
                  "--capture", video.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        // Once the encoder runs, interrupt as a terminal's Ctrl-C (or a service manager) would.
        for (int i = 0; i < 400 && !std::filesystem::exists(video + ".video.nut"); ++i) usleep(25000);
        usleep(300000);
        kill(pid, signalNumber);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 128 + signalNumber);
        CommandResult frames = runCommand("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                          "stream=nb_read_frames -of csv=p=0 '" + video + "'");
        ASSERT_EQ(frames.exitCode, 0);
        int count = std::atoi(frames.out.c_str());
        EXPECT_GT(count, 0);
        EXPECT_LT(count, 600);
        CommandResult sound = runCommand("ffprobe -v error -select_streams a:0 -show_entries stream=duration "
                                         "-of csv=p=0 '" + video + "'");
        EXPECT_NEAR(std::atof(sound.out.c_str()), count / 60.0, 1.0 / 60 + 0.03);
        EXPECT_EQ(filesIn(out.path()), std::vector<std::string>{"stopped.mp4"});
    }
}

TEST_F(Capture, MuteKeepsTheVirtualClockAndLeavesTheSoundTrackOut)
{
    TestDir out;
    CommandResult loud = capture("--resolution 96x72 --capture '" + out.file("loud") + "/' --to 10 --frame-hashes '" +
                                 out.file("loud.txt") + "'");
    ASSERT_EQ(loud.exitCode, 0) << loud.out;
    CommandResult mute = capture("--resolution 96x72 --mute --capture '" + out.file("mute") +
                                 "/' --to 10 --frame-hashes '" + out.file("mute.txt") + "'");
    ASSERT_EQ(mute.exitCode, 0) << mute.out;
    EXPECT_EQ(lines(out.file("mute.txt")), lines(out.file("loud.txt")));
    EXPECT_EQ(lines(out.file("mute.txt")).size(), 600u);
    EXPECT_FALSE(std::filesystem::exists(out.file("mute/audio.wav")));
    EXPECT_TRUE(std::filesystem::exists(out.file("loud/audio.wav")));

    std::string video = out.file("mute.mp4");
    CommandResult file = capture("--resolution 96x72 --mute --capture '" + video + "' --to 1");
    ASSERT_EQ(file.exitCode, 0) << file.out;
    EXPECT_EQ(runCommand("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + video + "'").out, "video\n");
}

TEST_F(Capture, RequestsThatCannotBeMetAreRefusedInOneLineBeforeAnythingIsMade)
{
    TestDir out;
    const char* const requests[] = {
        "--from 300", "--from 10 --to 5", "--to 0", "--from 5 --to 5", "--to 30", "--from 10.5",
    };
    for (const char* range : requests) {
        CommandResult result = capture("--resolution 64x48 --capture '" + out.file("frames") + "/' " + range);
        EXPECT_EQ(result.exitCode, 2) << range << ": " << result.out;
        EXPECT_EQ(errorLines(result.out), 1) << range << ": " << result.out;
        EXPECT_NE(result.out.find(range[2] == 'f' ? "--from" : "--to"), std::string::npos) << result.out;
    }
    const char* const outputs[] = {
        "clip.avi --to 1", "frames --to 1", "clip.webm --codec h264 --to 1", "clip.mp4 --resolution 161x120 --to 1",
        "big/ --resolution 16384x16384 --to 1",
    };
    for (const char* output : outputs) {
        CommandResult result = capture("--resolution 64x48 --capture " + out.path() + "/" + output);
        EXPECT_EQ(result.exitCode, 2) << output << ": " << result.out;
        EXPECT_EQ(errorLines(result.out), 1) << output << ": " << result.out;
    }
    EXPECT_TRUE(filesIn(out.path()).empty());
}

TEST_F(Capture, EachContainerGetsACodecThatFitsItAndFfv1KeepsEveryPixel)
{
    struct Case {
        const char* name;
        const char* options;
        const char* streams;  // ffprobe's codec names, video then sound
    };
    const Case cases[] = {
        {"clip.mp4", "--crf 30 --preset ultrafast", "h264\naac\n"},
        {"clip.mov", "", "h264\naac\n"},
        {"clip.webm", "", "vp9\nopus\n"},
        {"vp9.mkv", "--codec vp9", "vp9\nopus\n"},
        {"lossless.mkv", "--codec ffv1", "ffv1\nflac\n"},
    };
    TestDir out;
    for (const Case& c : cases) {
        std::string video = out.file(c.name);
        CommandResult result = capture("--resolution 96x72 --capture '" + video + "' --to 1 " + c.options +
                                       " --frame-hashes '" + video + ".txt'");
        ASSERT_EQ(result.exitCode, 0) << c.name << ": " << result.out;
        EXPECT_EQ(runCommand("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + video + "'").out,
                  c.streams)
            << c.name;
        EXPECT_EQ(runCommand("ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames "
                             "-of csv=p=0 '" + video + "'").out,
                  "60\n")
            << c.name;
    }
    // The lossless file decodes to exactly the frames drawn.
    CommandResult raw = runCommand("ffmpeg -v error -i '" + out.file("lossless.mkv") + "' -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(raw.exitCode, 0);
    const std::size_t frameBytes = 96 * 72 * 3;
    ASSERT_EQ(raw.out.size(), 60 * frameBytes);
    std::vector<std::string> hashes = lines(out.file("lossless.mkv.txt"));
    ASSERT_EQ(hashes.size(), 60u);
    for (std::size_t n = 0; n < 60; ++n) {
        char text[20];
        std::snprintf(text, sizeof text, "%016llx",
                      static_cast<unsigned long long>(fnv1a(raw.out.data() + n * frameBytes, frameBytes)));
        EXPECT_EQ(text, hashes[n]) << "frame " << n;
    }
    // H.264 is told the colours it gets: BT.709, limited range.
    EXPECT_EQ(runCommand("ffprobe -v error -select_streams v:0 -show_entries stream=pix_fmt,color_range,color_space "
                         "-of csv=p=0 '" + out.file("clip.mp4") + "'").out,
              "yuv420p,tv,bt709\n");
}

TEST_F(Capture, FailuresSayTheRealCauseAndLeaveNoPartialOrTemporaryFiles)
{
    TestDir out;
    // A folder that takes no files.
    CommandResult locked = capture("--resolution 64x48 --capture /sys/clip.mp4 --to 1");
    EXPECT_EQ(locked.exitCode, 2);
    EXPECT_NE(locked.out.find("cannot write /sys/clip.mp4: Permission denied"), std::string::npos) << locked.out;

    // Files that cannot grow, as on a full disk: the sound track, then (without sound) every frame.
    for (const char* sound : {"", "--mute"}) {
        std::string folder = out.file(std::string("full") + sound);
        CommandResult full = runCommand("trap '' XFSZ; ulimit -f 4; '" DURVO_BINARY "' --data '" + root->path() +
                                        "' --resolution 320x240 " + sound + " --capture '" + folder + "/' --to 2 2>&1");
        EXPECT_EQ(full.exitCode, 2) << full.out;
        EXPECT_NE(full.out.find("File too large"), std::string::npos) << full.out;
        EXPECT_EQ(full.out.find("//"), std::string::npos) << full.out;
        for (const std::string& name : filesIn(folder)) {
            EXPECT_EQ(name.find(".part"), std::string::npos) << name;
            EXPECT_EQ(runCommand("ffmpeg -v error -i '" + folder + "/" + name + "' -f null - 2>&1").out, "") << name;
        }
    }

    // ffmpeg failing to write the final file: its own words, and nothing left behind.
    FakeFfmpeg fake(out.file("bin"), "echo \"$last: No space left on device\" >&2; exit 1");
    std::string video = out.file("clip.mp4");
    CommandResult failed = capture("--resolution 64x48 --capture '" + video + "' --to 1", fake.environment());
    EXPECT_EQ(failed.exitCode, 2);
    EXPECT_NE(failed.out.find("No space left on device"), std::string::npos) << failed.out;
    for (const std::string& name : filesIn(out.path())) EXPECT_NE(name.rfind("clip", 0), 0u) << name;
}

TEST_F(Capture, ASecondSignalDuringTheFinalMuxStopsFfmpegAndRemovesItsFiles)
{
    TestDir out;
    FakeFfmpeg fake(out.file("bin"), "echo $$ > '" + out.file("bin/mux.pid") + "'; exec sleep 60");
    std::string video = out.file("clip.mp4");
    std::string command = fake.environment() + " exec '" DURVO_BINARY "' --data '" + root->path() +
                          "' --resolution 64x48 --capture '" + video + "' --to 1 2>'" + out.file("bin/err.txt") + "'";
    pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    std::string pidFile = out.file("bin/mux.pid");
    for (int i = 0; i < 800 && readBytes(pidFile).empty(); ++i) usleep(25000);
    std::vector<std::uint8_t> pidText = readBytes(pidFile);
    ASSERT_FALSE(pidText.empty()) << "the final mux never started";
    pid_t mux = std::atoi(std::string(pidText.begin(), pidText.end()).c_str());
    kill(pid, SIGTERM);
    usleep(200000);
    EXPECT_EQ(kill(mux, 0), 0) << "one signal lets the mux finish";
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    std::vector<std::uint8_t> err = readBytes(out.file("bin/err.txt"));
    EXPECT_NE(std::string(err.begin(), err.end()).find("second signal"), std::string::npos);
    usleep(100000);
    EXPECT_NE(kill(mux, 0), 0) << "ffmpeg is not left running";
    EXPECT_EQ(filesIn(out.path()), std::vector<std::string>{"bin"});
}

TEST_F(Capture, TheProgressLineFitsANarrowTerminalAndCountsTheFramesWritten)
{
    TestDir out;
    std::string inner = "stty cols 40 rows 10; '" DURVO_BINARY "' --data '" + root->path() +
                        "' --resolution 320x240 --capture '" + out.file("frames") + "/' --to 10";
    CommandResult result = runCommand("script -qec \"" + inner + "\" /dev/null");
    ASSERT_EQ(result.exitCode, 0) << result.out;
    std::string text;
    for (std::size_t i = 0; i < result.out.size(); ++i) {
        if (result.out.compare(i, 3, "\033[K") == 0) {
            i += 2;
            continue;
        }
        text += result.out[i];
    }
    int shown = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::string piece = text.substr(start, end - start);
        if (piece.find("/600") != std::string::npos || piece.find("of 600") != std::string::npos) {
            ++shown;
            EXPECT_LT(piece.size(), 40u) << piece;
        } else if (piece.rfind("capture:", 0) == 0) {
            EXPECT_NE(piece.find("600 frames written"), std::string::npos) << "counts another total: " << piece;
        }
        start = end + 1;
    }
    EXPECT_GT(shown, 0) << text;
    EXPECT_NE(text.find("capture: 600 frames written"), std::string::npos) << text;
}

namespace {
// The words of each line the player printed.
std::vector<std::string> printedLines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The command lines --print-segments printed, without the player's own notes.
std::vector<std::string> commandLines(const std::string& text)
{
    std::vector<std::string> out;
    for (const std::string& line : printedLines(text))
        if (line.rfind("durvo:", 0) != 0) out.push_back(line);
    return out;
}
}

TEST_F(Capture, InPiecesTheFramesTheHashesAndTheSoundAreThoseOfOneProcess)
{
    TestDir out;
    // The fixture flashes white at 1 s and 7 s: three pieces at most.
    CommandResult plan = capture("--resolution 320x200 --capture '" + out.file("x") + "/' --to 10 --jobs 3 --print-segments");
    ASSERT_EQ(plan.exitCode, 0) << plan.out;
    ASSERT_EQ(printedLines(plan.out).size(), 4u) << plan.out;

    for (const char* name : {"folder/", "clip.mp4"}) {
        SCOPED_TRACE(name);
        const bool video = std::string(name).back() != '/';
        const std::string options = video ? "--crf 0 --preset ultrafast " : "";
        CommandResult one = capture("--resolution 320x200 " + options + "--capture '" + out.file("one-" + std::string(name)) +
                                    "' --to 10 --jobs 1 --frame-hashes '" + out.file("one.txt") + "'");
        ASSERT_EQ(one.exitCode, 0) << one.out;
        CommandResult many = capture("--resolution 320x200 " + options + "--capture '" + out.file("many-" + std::string(name)) +
                                     "' --to 10 --jobs 3 --frame-hashes '" + out.file("many.txt") + "'");
        ASSERT_EQ(many.exitCode, 0) << many.out;
        EXPECT_EQ(lines(out.file("many.txt")).size(), 600u);
        EXPECT_EQ(lines(out.file("many.txt")), lines(out.file("one.txt")));
        if (video) {
            // Lossless H.264: the joined file decodes to the very frames one process encodes.
            auto decoded = [](const std::string& file) {
                return runCommand("ffmpeg -v error -i '" + file + "' -map 0:v -f framemd5 - | grep -v '^#' | cut -d, -f6").out;
            };
            const std::string a = decoded(out.file("one-clip.mp4"));
            EXPECT_EQ(std::count(a.begin(), a.end(), '\n'), 600);
            EXPECT_EQ(decoded(out.file("many-clip.mp4")), a);
            CommandResult sound = runCommand("ffprobe -v error -select_streams a:0 -show_entries stream=duration "
                                             "-of csv=p=0 '" + out.file("many-clip.mp4") + "'");
            EXPECT_NEAR(std::atof(sound.out.c_str()), 10.0, 0.05);
        } else {
            EXPECT_EQ(filesIn(out.file("many-folder")), filesIn(out.file("one-folder")));
            EXPECT_EQ(readBytes(out.file("many-folder/audio.wav")), readBytes(out.file("one-folder/audio.wav")));
        }
    }
    // Nothing is left beside the outputs.
    EXPECT_EQ(filesIn(out.path()), (std::vector<std::string>{"many-clip.mp4", "many-folder", "many.txt", "one-clip.mp4",
                                                             "one-folder", "one.txt"}));
}

// A piece starts in a fresh process whose director runs the earlier frames without drawing.
// When the brain's long line strips were drawn in immediate mode, Mesa cut them where its
// vertex store filled, which depended on all that was drawn before: around frame 2097 of the
// built demo at 800 x 600 such a piece put one pixel more at a join than one process
// (--jobs 1, every frame drawn). Drawn from arrays, a strip is one piece in both.
TEST(CaptureInPieces, APieceOfTheBuiltDemoHasTheFramesOfOneProcessWhereTheBrainsLineStripsJoin)
{
    const std::string data = DURVO_BUILD_DIR;
    if (!std::filesystem::exists(data + "/escena/brain.h3d")) GTEST_SKIP() << "the build made no demo";
    TestDir out;
    const std::string player = "'" DURVO_BINARY "' --data '" + data + "' ";
    CommandResult one = runCommand(player + "--capture '" + out.file("one") + "/' --from 34.8 --to 35.1 --jobs 1 --frame-hashes '" +
                                   out.file("one.txt") + "' 2>&1");
    ASSERT_EQ(one.exitCode, 0) << one.out;
    CommandResult piece = runCommand(player + "--capture '" + out.file("piece") + "/' --segment 2088-2105 2>&1");
    ASSERT_EQ(piece.exitCode, 0) << piece.out;
    const std::vector<std::string> expected = lines(out.file("one.txt"));
    ASSERT_EQ(expected.size(), 18u);
    EXPECT_EQ(lines(out.file("piece.parts/frames-002088-002105.hashes")), expected);
}

// The built demo's frames against the hashes recorded in tests/e2e/expected (the whole demo
// at 800 x 600, 60 frames a second, as one process captures it), where the picture is most
// easily moved: a white flash that lights on the first frame after its beat (frame 2305),
// and the frames where the brain's long line strips join (8164-8168). A change of Mesa, of
// the content generator or of drawing shows here; when a picture changes on purpose, the
// file is taken anew from a whole capture with --frame-hashes.
TEST(CaptureOfTheBuiltDemo, AFlashAndTheBrainsStripJoinsGiveTheRecordedFrames)
{
    const std::string data = DURVO_BUILD_DIR;
    if (!std::filesystem::exists(data + "/escena/brain.h3d")) GTEST_SKIP() << "the build made no demo";
    const std::vector<std::string> recorded = lines(std::string(DURVO_SOURCE_DIR) + "/tests/e2e/expected/demo-frame-hashes.txt");
    ASSERT_EQ(recorded.size(), 9457u);
    TestDir out;
    const std::string player = "'" DURVO_BINARY "' --data '" + data + "' --resolution 800x600 ";
    struct Range {
        const char* from;
        const char* to;
        std::size_t first, count;
    };
    for (const Range& range : {Range{"38.35", "38.45", 2301, 6}, Range{"136", "136.2", 8160, 12}}) {
        SCOPED_TRACE(range.first);
        const std::string name = std::to_string(range.first);
        CommandResult run = runCommand(player + "--capture '" + out.file(name) + "/' --from " + range.from + " --to " + range.to +
                                       " --frame-hashes '" + out.file(name + ".txt") + "' 2>&1");
        ASSERT_EQ(run.exitCode, 0) << run.out;
        const std::vector<std::string> expected(recorded.begin() + long(range.first),
                                                recorded.begin() + long(range.first + range.count));
        EXPECT_EQ(lines(out.file(name + ".txt")), expected);
    }
}

TEST_F(Capture, AModeDrawnIntoAnotherSizeGoesToEveryPiece)
{
    TestDir out;
    auto hashes = [&](const std::string& size, const std::string& jobs) {
        const std::string name = size + "-" + jobs;
        CommandResult run = capture(size + " --capture '" + out.file(name) + "/' --to 10 --jobs " + jobs +
                                    " --frame-hashes '" + out.file(name + ".txt") + "'");
        EXPECT_EQ(run.exitCode, 0) << run.out;
        return lines(out.file(name + ".txt"));
    };
    const std::string mode = "--resolution 400x200 --mode 320x200";
    const std::vector<std::string> one = hashes(mode, "1");
    EXPECT_EQ(one.size(), 600u);
    EXPECT_EQ(hashes(mode, "3"), one);
    EXPECT_NE(hashes("--resolution 400x200", "1"), one) << "without --mode the 800x600 demo is drawn";
    const std::string finer = "--resolution 160x120 --supersample 2";
    EXPECT_EQ(hashes(finer, "3"), hashes(finer, "1"));
}

TEST_F(Capture, SupersamplingDrawsLargerAndFiltersDownToTheSamePicture)
{
    TestDir out;
    auto frame = [&](const std::string& options, const std::string& name) {
        CommandResult run = capture("--resolution 160x120 --to 0.5 --jobs 1 " + options + " --capture '" + out.file(name) + "/'");
        EXPECT_EQ(run.exitCode, 0) << run.out;
        return runCommand("ffmpeg -v error -i '" + out.file(name + "/frame_000020.png") + "' -f rawvideo -pix_fmt rgb24 -").out;
    };
    const std::string plain = frame("", "plain");
    const std::string finer = frame("--supersample 3", "finer");
    ASSERT_EQ(plain.size(), 160u * 120 * 3);
    ASSERT_EQ(finer.size(), plain.size());
    long long difference = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) difference += std::abs(int(std::uint8_t(plain[i])) - int(std::uint8_t(finer[i])));
    EXPECT_GT(difference, 0) << "edges and lines are filtered";
    EXPECT_LT(double(difference) / double(plain.size()), 4.0) << "the same picture";
    for (const char* refused : {"--supersample 5", "--supersample 0", "--resolution 3840x2160 --supersample 3"}) {
        CommandResult run = capture(std::string(refused) + " --to 0.5 --capture '" + out.file("x") + "/'");
        EXPECT_EQ(run.exitCode, 2) << refused << ": " << run.out;
        EXPECT_EQ(errorLines(run.out), 1) << run.out;
    }
}

TEST_F(Capture, TelevisionRatesGetExactTimestampsInEveryContainerAndAcrossJoinedPieces)
{
    TestDir out;
    // The fixture's flashes at 1 s and 7 s cut the capture into pieces.
    for (const char* name : {"ntsc.mp4", "ntsc.mov", "ntsc.mkv"}) {
        SCOPED_TRACE(name);
        const std::string video = out.file(name);
        CommandResult run = capture("--resolution 160x120 --fps 60000/1001 --crf 30 --preset ultrafast --capture '" +
                                    video + "' --to 10 --jobs 3");
        ASSERT_EQ(run.exitCode, 0) << run.out;
        CommandResult stream = runCommand("ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate,time_base "
                                          "-of csv=p=0 '" + video + "'");
        // Matroska keeps a frame's duration in whole nanoseconds: 16683333 ns, the rate 19001/317.
        const bool quickTime = std::string(name) != "ntsc.mkv";
        EXPECT_EQ(stream.out, quickTime ? "60000/1001,1/60000\n" : "19001/317,1/1000\n");
        CommandResult packets = runCommand("ffprobe -v error -select_streams v:0 -show_entries packet=pts -of csv=p=0 '" +
                                           video + "' | sort -n");
        std::vector<long long> pts;
        std::istringstream in(packets.out);
        for (long long t; in >> t;) pts.push_back(t);
        ASSERT_EQ(pts.size(), 600u) << "10 s at 59.94 frames a second";
        for (std::size_t n = 0; n < pts.size(); ++n) {
            // MP4 and MOV count 1001 ticks a frame; Matroska has milliseconds, each timestamp
            // the exact time rounded, so that nothing adds up across the joins.
            const long long expected = quickTime ? 1001LL * n : std::llround(n * 1001.0 / 60.0);
            ASSERT_EQ(pts[n], expected) << "frame " << n;
        }
        // The sound ends with the last frame: its last packet's start and length.
        CommandResult sound = runCommand("ffprobe -v error -select_streams a:0 -show_entries packet=pts_time,duration_time "
                                         "-of csv=p=0 '" + video + "' | tail -n 1");
        const double end = std::atof(sound.out.c_str()) + std::atof(sound.out.c_str() + sound.out.find(',') + 1);
        EXPECT_NEAR(end, 600 * 1001.0 / 60000, 0.03) << sound.out;
    }
}

TEST_F(Capture, ArchivistsFormatsGoWhereTheContainerTakesThem)
{
    TestDir out;
    auto probe = [](const std::string& file, const char* stream, const char* entries) {
        return runCommand(std::string("ffprobe -v error -select_streams ") + stream + " -show_entries stream=" + entries +
                          " -of csv=p=0 '" + file + "'")
            .out;
    };
    struct Case {
        const char* name;
        const char* options;
        const char* video;  // codec_name,profile,pix_fmt
        const char* sound;  // codec_name
    };
    const Case cases[] = {
        {"flac.mkv", "--audio-codec flac", "h264,High,yuv420p\n", "flac\n"},
        {"pcm.mov", "--audio-codec pcm", "h264,High,yuv420p\n", "pcm_s16le\n"},
        {"full.mp4", "--pix-fmt yuv444p", "h264,High 4:4:4 Predictive,yuv444p\n", "aac\n"},
        {"deep.mkv", "--pix-fmt yuv420p10le", "h264,High 10,yuv420p10le\n", "aac\n"},
        {"deep.webm", "--pix-fmt yuv444p10le", "vp9,Profile 3,yuv444p10le\n", "opus\n"},
        {"hq.mov", "--codec prores", "prores,HQ,yuv422p10le\n", "pcm_s16le\n"},
        {"4444.mov", "--codec prores --pix-fmt yuv444p10le --audio-codec aac", "prores,4444,yuv444p12le\n", "aac\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandResult run = capture("--resolution 160x120 --to 0.5 --jobs 1 " + std::string(c.options) + " --capture '" +
                                    out.file(c.name) + "'");
        ASSERT_EQ(run.exitCode, 0) << run.out;
        EXPECT_EQ(probe(out.file(c.name), "v:0", "codec_name,profile,pix_fmt"), c.video);
        EXPECT_EQ(probe(out.file(c.name), "a:0", "codec_name"), c.sound);
    }
    for (const char* refused : {"--audio-codec flac --capture x.mp4", "--audio-codec pcm --capture x.webm",
                                "--codec prores --capture x.mkv", "--codec ffv1 --pix-fmt yuv444p --capture x.mkv",
                                "--pix-fmt rgb24 --capture x.mp4", "--codec prores --crf 10 --capture x.mov",
                                "--audio-codec mp3 --capture x.mkv", "--title T --capture frames/"}) {
        CommandResult run = capture(std::string(refused) + " --to 0.5");
        EXPECT_EQ(run.exitCode, 2) << refused << ": " << run.out;
        EXPECT_EQ(errorLines(run.out), 1) << run.out;
    }

    // The sound lossless, sample for sample what the folder's WAV holds; the 4:4:4 picture
    // (lossless H.264) the RGB frame to within the rounding of its conversion.
    CommandResult truth = capture("--resolution 160x120 --to 0.5 --jobs 1 --capture '" + out.file("truth") + "/'");
    ASSERT_EQ(truth.exitCode, 0) << truth.out;
    const std::vector<std::uint8_t> wav = readBytes(out.file("truth/audio.wav"));
    ASSERT_GT(wav.size(), 44u);
    for (const char* name : {"flac.mkv", "pcm.mov"}) {
        const std::string pcm =
            runCommand("ffmpeg -v error -i '" + out.file(name) + "' -map 0:a -f s16le -acodec pcm_s16le -").out;
        ASSERT_EQ(pcm.size(), wav.size() - 44) << name;
        std::size_t at = 0;
        while (at < pcm.size() && std::uint8_t(pcm[at]) == wav[44 + at]) ++at;
        EXPECT_EQ(at, pcm.size()) << name;
    }
    CommandResult lossless = capture("--resolution 160x120 --to 0.5 --jobs 1 --crf 0 --pix-fmt yuv444p --capture '" +
                                     out.file("exact.mkv") + "'");
    ASSERT_EQ(lossless.exitCode, 0) << lossless.out;
    const std::string frame = runCommand("ffmpeg -v error -i '" + out.file("exact.mkv") +
                                         "' -vf 'select=eq(n\\,20),scale=in_color_matrix=bt709:in_range=tv:flags=accurate_rnd+full_chroma_int' "
                                         "-frames:v 1 -f rawvideo -pix_fmt rgb24 -").out;
    const std::string png = runCommand("ffmpeg -v error -i '" + out.file("truth/frame_000020.png") +
                                       "' -f rawvideo -pix_fmt rgb24 -").out;
    ASSERT_EQ(frame.size(), 160u * 120 * 3);
    ASSERT_EQ(png.size(), frame.size());
    int worst = 0;
    for (std::size_t i = 0; i < frame.size(); ++i)
        worst = std::max(worst, std::abs(int(std::uint8_t(frame[i])) - int(std::uint8_t(png[i]))));
    EXPECT_LE(worst, 2) << "BT.709 studio range both ways";
}

TEST(CaptureMetadata, TitleArtistAndAChapterPerSectionOfTheScript)
{
    // The title and the artist, whichever case the container writes the keys in.
    auto tags = [](const std::string& video) {
        std::string text = runCommand("ffprobe -v error -show_entries format_tags=title,artist -of default=nw=1:nk=0 '" +
                                      video + "' | sed 's/^TAG://'")
                               .out;
        for (std::size_t i = 0; i < text.size() && text[i] != '='; i = text.find('\n', i) + 1) {
            for (std::size_t k = i; k < text.size() && text[k] != '='; ++k) text[k] = char(std::tolower(text[k]));
        }
        return text;
    };
    TestDir root;
    writeDemoFixture(root.path());
    // Flashes at 0.5 s and 2 s cut a capture into pieces, so the join writes the metadata
    // as well as a capture in one process.
    const std::string script = "# The script: the comments at the top are its own.\nbpm 120\n\n"
                               "# bar 1: opening\n0.5s 4\n1s 6\n\n# the middle part\n2s 4\n2.5s 7\n\n"
                               "# not reached\n9s 6\n";
    writeBytes(root.file("escena/actions.txt"), std::vector<std::uint8_t>(script.begin(), script.end()));
    writeFixtureMarks(root.path(), {{kFixtureBytesPerSecond / 2, 4}, {kFixtureBytesPerSecond, 6},
                                    {kFixtureBytesPerSecond * 2, 4}, {kFixtureBytesPerSecond * 5 / 2, 7}});
    ASSERT_TRUE(writeToneMp3(root.file("escena/ozone.mp3"), 4.0));
    for (const char* name : {"one.mkv", "pieces.mp4"}) {
        SCOPED_TRACE(name);
        const std::string video = root.file(name);
        const std::string jobs = std::string(name) == "one.mkv" ? "1" : "3";
        CommandResult run = runCommand("'" DURVO_BINARY "' --data '" + root.path() + "' --resolution 160x120 --to 3 --jobs " +
                                       jobs + " --title 'A = B; #1' --artist 'Someone' --capture '" + video + "' 2>&1");
        ASSERT_EQ(run.exitCode, 0) << run.out;
        EXPECT_EQ(tags(video), "title=A = B; #1\nartist=Someone\n");
        EXPECT_EQ(runCommand("ffprobe -v error -show_entries chapter=start_time,end_time:chapter_tags=title -of csv=p=0 '" +
                             video + "'")
                      .out,
                  "0.000000,2.000000,opening\n2.000000,3.000000,the middle part\n");
    }
    // From 2.2 s the capture starts in the middle part: one chapter, from its start.
    CommandResult later = runCommand("'" DURVO_BINARY "' --data '" + root.path() +
                                     "' --resolution 160x120 --from 2.2 --to 3 --jobs 1 --capture '" + root.file("later.mkv") + "' 2>&1");
    ASSERT_EQ(later.exitCode, 0) << later.out;
    EXPECT_EQ(runCommand("ffprobe -v error -show_entries chapter=start_time:chapter_tags=title -of csv=p=0 '" +
                         root.file("later.mkv") + "'")
                  .out,
              "0.000000,the middle part\n");
    EXPECT_EQ(tags(root.file("later.mkv")), "title=DURVO_GL\nartist=DURVO\n");
}

TEST_F(Capture, PrintedPiecesRunAnywhereAndTheJoinRefusesAMissingOne)
{
    TestDir out;
    const std::string video = out.file("far away/clip.mp4");
    std::filesystem::create_directories(out.file("far away"));
    CommandResult one = capture("--resolution 320x200 --capture '" + out.file("one.mp4") + "' --to 10 --jobs 1 --frame-hashes '" +
                                out.file("one.txt") + "'");
    ASSERT_EQ(one.exitCode, 0) << one.out;
    CommandResult plan = capture("--resolution 320x200 --capture '" + video + "' --to 10 --jobs 3 --print-segments --frame-hashes '" +
                                 out.file("many.txt") + "'");
    ASSERT_EQ(plan.exitCode, 0) << plan.out;
    std::vector<std::string> commands = printedLines(plan.out);
    ASSERT_EQ(commands.size(), 4u) << plan.out;
    EXPECT_NE(commands.back().find("--join 0-599"), std::string::npos) << commands.back();
    // Pieces run from anywhere, in any order; the join wants every one.
    CommandResult last = runCommand("cd / && " + commands[2] + " 2>&1");
    ASSERT_EQ(last.exitCode, 0) << last.out;
    CommandResult early = runCommand(commands[3] + " 2>&1");
    EXPECT_EQ(early.exitCode, 2) << early.out;
    EXPECT_NE(early.out.find("starts at frame 0"), std::string::npos) << early.out;
    EXPECT_FALSE(std::filesystem::exists(video));
    for (int i = 0; i < 2; ++i) {
        CommandResult piece = runCommand(commands[std::size_t(i)] + " 2>&1");
        ASSERT_EQ(piece.exitCode, 0) << piece.out;
    }
    CommandResult join = runCommand(commands[3] + " 2>&1");
    ASSERT_EQ(join.exitCode, 0) << join.out;
    EXPECT_EQ(lines(out.file("many.txt")), lines(out.file("one.txt")));
    EXPECT_EQ(runCommand("ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames "
                         "-of csv=p=0 '" + video + "'").out,
              "600\n");
    EXPECT_EQ(filesIn(out.file("far away")), std::vector<std::string>{"clip.mp4"});
}

TEST_F(Capture, PiecesEndWhenTheCaptureThatStartedThemIsKilled)
{
    TestDir out;
    const std::string output = out.file("killed.mp4");
    std::string data = root->path();
    pid_t pid = fork();
    if (pid == 0) {
        // Pieces that would draw for many seconds more.
        execl(DURVO_BINARY, DURVO_BINARY, "--data", data.c_str(), "--resolution", "1280x720", "--fps", "240", "--jobs", "3",
              "--capture", output.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 400 && filesIn(output + ".parts").empty(); ++i) usleep(25000);
    const std::string pieces = "pgrep -f -- '[-]-capture " + output + " --segment'";
    ASSERT_NE(runCommand(pieces).out, "");
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::string left = "?";
    for (int i = 0; i < 60 && !left.empty(); ++i) {
        left = runCommand(pieces).out;
        if (!left.empty()) usleep(50000);
    }
    EXPECT_EQ(left, "");
}

TEST_F(Capture, AStopSignalEndsEveryPieceAndLeavesNothingBehind)
{
    for (const char* name : {"stopped.mp4", "stopped/"}) {
        TestDir out;
        const std::string output = out.file(name);
        std::string data = root->path();
        pid_t pid = fork();
        if (pid == 0) {
            execl(DURVO_BINARY, DURVO_BINARY, "--data", data.c_str(), "--resolution", "640x480", "--jobs", "3",
                  "--capture", output.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        const std::string parts = out.file("stopped") + (std::string(name).back() == '/' ? "" : ".mp4") + ".parts";
        // Once the pieces draw.
        for (int i = 0; i < 400 && filesIn(parts).empty(); ++i) usleep(25000);
        usleep(300000);
        kill(pid, SIGTERM);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
        EXPECT_FALSE(std::filesystem::exists(parts));
        for (const std::string& file : filesIn(out.path())) EXPECT_EQ(file, "stopped") << name;
        for (const std::string& file : filesIn(out.file("stopped"))) {
            EXPECT_EQ(file.find(".part"), std::string::npos) << file;
            EXPECT_NE(file, "audio.wav");
        }
        // No piece is left drawing.
        EXPECT_EQ(runCommand("pgrep -f -- '[-]-capture " + output + " --segment'").out, "");
    }
}

namespace {
long countMatches(const std::string& text, const std::regex& pattern)
{
    return long(std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()));
}

// Starts `arguments` (a shell command's words after the player) in the background, its
// output into `log`; returns its process id.
pid_t startPlayer(const std::string& command, const std::string& log)
{
    const std::string line = "exec " + command + " >'" + log + "' 2>&1";
    pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

int waitForExit(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool waitForFile(const std::string& path, int seconds)
{
    for (int i = 0; i < seconds * 40 && !std::filesystem::exists(path); ++i) usleep(25000);
    return std::filesystem::exists(path);
}

// True once a process holds the file's lock, read from the kernel's table so that looking
// never takes the lock from the run that is about to.
bool waitForHeldLock(const std::string& path, int seconds)
{
    struct stat info {};
    for (int i = 0; i < seconds * 40; ++i, usleep(25000)) {
        if (stat(path.c_str(), &info) != 0) continue;
        std::ifstream locks("/proc/locks");
        const std::string inode = ":" + std::to_string(info.st_ino);
        for (std::string line; std::getline(locks, line);) {
            std::istringstream fields(line);
            std::string number, kind, advisory, mode, pid, where;
            fields >> number >> kind >> advisory >> mode >> pid >> where;
            if (kind == "FLOCK" && where.size() > inode.size() &&
                where.compare(where.size() - inode.size(), inode.size(), inode) == 0)
                return true;
        }
    }
    return false;
}

std::string text(const std::string& path)
{
    const std::vector<std::uint8_t> bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The process ids of running programs whose command line matches `pattern` (a regular
// expression over paths of the test's own). Its first character goes in brackets, so that the
// shell running pgrep, whose command line holds the pattern, does not match it.
std::vector<pid_t> processesWith(const std::string& pattern)
{
    std::vector<pid_t> pids;
    const std::string bracketed = "[" + pattern.substr(0, 1) + "]" + pattern.substr(1);
    std::istringstream in(runCommand("pgrep -f -- '" + bracketed + "'").out);
    for (pid_t pid = 0; in >> pid;) pids.push_back(pid);
    return pids;
}

// processesWith(pattern) once some run, within 20 s; empty when none came.
std::vector<pid_t> waitForProcesses(const std::string& pattern)
{
    std::vector<pid_t> pids;
    for (int i = 0; i < 800 && pids.empty(); ++i) {
        pids = processesWith(pattern);
        if (pids.empty()) usleep(25000);
    }
    return pids;
}
}

// The per-frame options against the ways a capture runs: each is honoured the same way in
// one process, in pieces and in a scene's capture, or refused in one line; never ignored.
TEST_F(Capture, EveryPerFrameOptionIsHonouredAlikeInOneProcessInPiecesAndInASceneCapture)
{
    TestDir out;
    writeScene(makeTestScene(2, 11), out.file("scene.h3d"));
    CommandResult plan = capture("--resolution 96x72 --capture '" + out.file("plan") + "/' --to 10 --jobs 3 --print-segments");
    ASSERT_EQ(commandLines(plan.out).size(), 4u) << "the pieces' runs below must be in pieces: " << plan.out;
    struct Mode {
        const char* name;
        std::string arguments;
    };
    const Mode modes[] = {
        {"one", "--jobs 1"},
        {"pieces", "--jobs 3"},
        {"scene", "--scene '" + out.file("scene.h3d") + "'"},
    };
    struct Option {
        const char* name;
        const char* arguments;  // T: the trace file
        std::size_t hashes;
        const char* refusedBy;  // the modes that refuse it, by their first letter
    };
    const Option options[] = {
        {"plain", "--to 10", 600, ""},
        {"trace", "--to 10 --trace T", 600, "s"},
        {"progress", "--to 10 --progress-lines", 600, ""},
        {"mute", "--to 10 --mute", 600, ""},
        {"fps", "--to 10 --fps 30", 300, ""},
        {"range", "--from 5 --to 6", 60, ""},
    };
    const std::regex progressLine("capture: [0-9]+ of [0-9]+ frames\n");
    for (const Option& option : options) {
        for (const Mode& mode : modes) {
            SCOPED_TRACE(std::string(option.name) + " in " + mode.name);
            const std::string name = std::string(mode.name) + "-" + option.name;
            std::string arguments = option.arguments;
            const std::size_t t = arguments.find(" T");
            if (t != std::string::npos) arguments.replace(t + 1, 1, "'" + out.file(name + ".jsonl") + "'");
            CommandResult run = capture("--resolution 96x72 " + mode.arguments + " --capture '" + out.file(name) + "/' " +
                                        arguments + " --frame-hashes '" + out.file(name + ".txt") + "'");
            if (std::string(option.refusedBy).find(mode.name[0]) != std::string::npos) {
                EXPECT_EQ(run.exitCode, 2) << run.out;
                EXPECT_EQ(errorLines(run.out), 1) << run.out;
                continue;
            }
            ASSERT_EQ(run.exitCode, 0) << run.out;
            EXPECT_EQ(lines(out.file(name + ".txt")).size(), option.hashes);
            EXPECT_EQ(std::filesystem::exists(out.file(name + "/audio.wav")), std::string(option.name) != "mute");
            EXPECT_EQ(countMatches(run.out, progressLine) > 0, std::string(option.name) == "progress") << run.out;
            if (std::string(option.name) == "trace") {
                EXPECT_EQ(lines(out.file(name + ".jsonl")).size(), 600u);
            }
            if (std::string(mode.name) != "pieces") continue;
            // Pieces give what one process gives.
            const std::string one = std::string("one-") + option.name;
            EXPECT_EQ(lines(out.file(name + ".txt")), lines(out.file(one + ".txt")));
            EXPECT_EQ(lines(out.file(name + ".jsonl")), lines(out.file(one + ".jsonl")));
            EXPECT_EQ(filesIn(out.file(name)), filesIn(out.file(one)));
        }
    }
    // Frames before --from still have their trace lines, in pieces as in one process.
    for (const char* jobs : {"1", "3"}) {
        CommandResult run = capture("--resolution 96x72 --jobs " + std::string(jobs) + " --capture '" + out.file(std::string("from") + jobs) +
                                    "/' --from 6 --to 10 --trace '" + out.file(std::string("from") + jobs + ".jsonl") + "'");
        ASSERT_EQ(run.exitCode, 0) << run.out;
    }
    EXPECT_EQ(lines(out.file("from3.jsonl")).size(), 600u);
    EXPECT_EQ(lines(out.file("from3.jsonl")), lines(out.file("from1.jsonl")));
}

// Pieces made elsewhere, or twice at once, are taken only when they are what the join asks for.
TEST_F(Capture, APieceRunsOnceAtATimeAndTheJoinTakesOnlyPiecesOfItsOwnSettings)
{
    TestDir out;
    const std::string video = out.file("clip.mp4");
    const std::string trace = out.file("trace.jsonl");
    CommandResult plan =
        capture("--resolution 160x120 --capture '" + video + "' --to 10 --jobs 3 --print-segments --trace '" + trace + "'");
    ASSERT_EQ(plan.exitCode, 0) << plan.out;
    const std::vector<std::string> commands = commandLines(plan.out);
    ASSERT_EQ(commands.size(), 4u) << plan.out;

    // The same piece twice at once: the second is refused before it writes anything, the first
    // completes.
    const pid_t first = startPlayer(commands[0], out.file("first.log"));
    ASSERT_TRUE(waitForFile(video + ".parts", 20));
    std::string lock;
    for (int i = 0; i < 800 && lock.empty(); ++i) {
        for (const std::string& f : filesIn(video + ".parts"))
            if (f.size() > 5 && f.compare(f.size() - 5, 5, ".lock") == 0) lock = f;
        if (lock.empty()) usleep(25000);
    }
    ASSERT_FALSE(lock.empty()) << "the first run made no lock";
    ASSERT_TRUE(waitForHeldLock(video + ".parts/" + lock, 20)) << "the first run took no lock";
    // Held still, so that it cannot end before the second run meets its lock.
    kill(first, SIGSTOP);
    CommandResult twice = runCommand(commands[0] + " 2>&1");
    kill(first, SIGCONT);
    EXPECT_EQ(twice.exitCode, 2) << twice.out;
    EXPECT_NE(twice.out.find("being drawn by another run"), std::string::npos) << twice.out;
    EXPECT_EQ(waitForExit(first), 0) << text(out.file("first.log"));

    // A piece drawn at another size is named by the join and by --print-segments.
    std::string other = commands[1];
    const std::size_t size = other.find("160x120");
    ASSERT_NE(size, std::string::npos);
    other.replace(size, 7, "128x96");
    ASSERT_EQ(runCommand(other + " 2>&1").exitCode, 0);
    ASSERT_EQ(runCommand(commands[2] + " 2>&1").exitCode, 0);
    CommandResult refused = runCommand(commands[3] + " 2>&1");
    EXPECT_EQ(refused.exitCode, 2) << refused.out;
    EXPECT_NE(refused.out.find("made at 128x96, not 160x120"), std::string::npos) << refused.out;
    EXPECT_EQ(errorLines(refused.out), 1) << refused.out;
    EXPECT_FALSE(std::filesystem::exists(video));
    CommandResult again =
        capture("--resolution 160x120 --capture '" + video + "' --to 10 --jobs 3 --print-segments --trace '" + trace + "'");
    EXPECT_EQ(commandLines(again.out), commands);
    EXPECT_NE(again.out.find("made at 128x96"), std::string::npos) << again.out;

    // Drawn again with the join's settings, then one piece's video cut short: refused by name.
    ASSERT_EQ(runCommand(commands[1] + " 2>&1").exitCode, 0);
    std::string cut;
    for (const std::string& f : filesIn(video + ".parts"))
        if (f.find(".nut") != std::string::npos && cut.empty()) cut = video + ".parts/" + f;
    ASSERT_FALSE(cut.empty());
    const std::vector<std::uint8_t> whole = readBytes(cut);
    writeBytes(cut, std::vector<std::uint8_t>(whole.begin(), whole.begin() + long(whole.size() / 2)));
    CommandResult shortened = runCommand(commands[3] + " 2>&1");
    EXPECT_EQ(shortened.exitCode, 2) << shortened.out;
    EXPECT_NE(shortened.out.find("changed since it was made"), std::string::npos) << shortened.out;
    writeBytes(cut, whole);
    CommandResult joined = runCommand(commands[3] + " 2>&1");
    ASSERT_EQ(joined.exitCode, 0) << joined.out;
    EXPECT_EQ(lines(trace).size(), 600u);
    EXPECT_EQ(filesIn(out.path()), (std::vector<std::string>{"clip.mp4", "first.log", "trace.jsonl"}));
}

// Two captures that meet at one output: the second is refused in one line, the first is whole.
TEST_F(Capture, TwoCapturesToOneOutputAtOnceAreRefusedAndWhatStandsUnderItsNameIsKept)
{
    TestDir out;
    const std::string video = out.file("clip.mp4");
    const pid_t first = startPlayer("'" DURVO_BINARY "' --data '" + root->path() + "' --resolution 160x120 --jobs 1 --capture '" +
                                        video + "' --to 8",
                                    out.file("first.log"));
    ASSERT_TRUE(waitForHeldLock(video + ".lock", 20)) << text(out.file("first.log"));
    // Held still, so that it cannot end before the second captures meet its lock.
    kill(first, SIGSTOP);
    for (const char* jobs : {"1", "3"}) {
        CommandResult second = capture("--resolution 160x120 --jobs " + std::string(jobs) + " --capture '" + video + "' --to 1");
        EXPECT_EQ(second.exitCode, 2) << second.out;
        EXPECT_NE(second.out.find("being written by another capture"), std::string::npos) << second.out;
        EXPECT_EQ(errorLines(second.out), 1) << second.out;
    }
    kill(first, SIGCONT);
    ASSERT_EQ(waitForExit(first), 0) << text(out.file("first.log"));
    EXPECT_EQ(runCommand("ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames "
                         "-of csv=p=0 '" + video + "'").out,
              "480\n");
    EXPECT_EQ(filesIn(out.path()), (std::vector<std::string>{"clip.mp4", "first.log"}));

    // A device, a FIFO or a link under the output's name, or under a file written beside it,
    // is refused and left as it is.
    writeBytes(out.file("target"), {1, 2, 3});
    std::filesystem::create_symlink(out.file("target"), out.file("link.mp4"));
    std::filesystem::create_symlink(out.file("target"), out.file("beside.mp4.part"));
    ASSERT_EQ(mkfifo(out.file("fifo.mp4").c_str(), 0644), 0);
    std::vector<std::string> names = {out.file("link.mp4"), out.file("fifo.mp4"), out.file("beside.mp4")};
    // The null device under a video's name, where this machine lets the test make one.
    const bool device = mknod(out.file("null.mp4").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (device) names.push_back(out.file("null.mp4"));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        CommandResult refused = capture("--resolution 64x48 --jobs 1 --capture '" + name + "' --to 0.1");
        EXPECT_EQ(refused.exitCode, 2) << refused.out;
        EXPECT_EQ(errorLines(refused.out), 1) << refused.out;
        EXPECT_NE(refused.out.find("not a regular file"), std::string::npos) << refused.out;
    }
    struct stat info {};
    if (device) {
        EXPECT_TRUE(stat(out.file("null.mp4").c_str(), &info) == 0 && S_ISCHR(info.st_mode));
    }
    EXPECT_TRUE(std::filesystem::is_symlink(out.file("link.mp4")));
    EXPECT_TRUE(std::filesystem::is_fifo(out.file("fifo.mp4")));
    EXPECT_EQ(readBytes(out.file("target")), (std::vector<std::uint8_t>{1, 2, 3}));
}

// A stopped encoder never holds a capture: a stop signal is answered, and in pieces the
// stalled one is named.
TEST_F(Capture, AStoppedEncoderNeverHoldsTheCapture)
{
    TestDir out;
    const std::string video = out.file("one.mp4");
    const pid_t one = startPlayer("'" DURVO_BINARY "' --data '" + root->path() + "' --resolution 320x240 --jobs 1 --capture '" + video + "'",
                                  out.file("one.log"));
    const std::vector<pid_t> sound = waitForProcesses("s16le.*" + video + ".audio");
    ASSERT_EQ(sound.size(), 1u) << "no sound encoder";
    kill(sound[0], SIGSTOP);
    usleep(500000);
    const auto asked = std::chrono::steady_clock::now();
    kill(one, SIGINT);
    const int code = waitForExit(one);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    kill(sound[0], SIGCONT);
    EXPECT_EQ(code, 128 + SIGINT) << text(out.file("one.log"));
    EXPECT_LT(seconds, 20.0) << "the signal waited for the stopped encoder";
    EXPECT_NE(text(out.file("one.log")).find("encoding the sound"), std::string::npos) << text(out.file("one.log"));
    EXPECT_EQ(filesIn(out.path()), std::vector<std::string>{"one.log"});

    // In pieces, one piece's encoder stopped: the capture ends, naming it, within its stall time.
    const std::string pieces = out.file("pieces.mp4");
    const pid_t many = startPlayer("'" DURVO_BINARY "' --data '" + root->path() + "' --resolution 320x240 --fps 120 --jobs 3 --capture '" +
                                       pieces + "'",
                                   out.file("pieces.log"));
    const std::vector<pid_t> encoders = waitForProcesses("rawvideo.*" + pieces + ".parts/frames-000000");
    ASSERT_FALSE(encoders.empty()) << "no piece's encoder";
    kill(encoders[0], SIGSTOP);
    EXPECT_EQ(waitForExit(many), 2) << text(out.file("pieces.log"));
    kill(encoders[0], SIGCONT);
    const std::string said = text(out.file("pieces.log"));
    EXPECT_NE(said.find("encoding the video"), std::string::npos) << said;
    EXPECT_NE(said.find("30 s"), std::string::npos) << said;
    EXPECT_EQ(filesIn(out.path()), (std::vector<std::string>{"one.log", "pieces.log"}));
}

// What a capture leaves when it cannot finish: nothing, or a line naming it.
TEST_F(Capture, TheFileSizeLimitIsAWriteErrorAndAKilledPieceIsNamedWithItsSignal)
{
    TestDir out;
    for (const char* name : {"full.mp4", "full/"}) {
        SCOPED_TRACE(name);
        CommandResult full = runCommand("ulimit -f 64; '" DURVO_BINARY "' --data '" + root->path() +
                                        "' --resolution 320x240 --jobs 3 --capture '" + out.file(name) + "' --to 10 2>&1");
        EXPECT_EQ(full.exitCode, 2) << full.out;
        EXPECT_NE(full.out.find("File too large"), std::string::npos) << full.out;
        for (const std::string& file : filesIn(out.path())) EXPECT_EQ(file, "full") << full.out;
        for (const std::string& file : filesIn(out.file("full"))) EXPECT_EQ(file.find("audio"), std::string::npos) << file;
    }

    const std::string video = out.file("killed.mp4");
    // Pieces that would draw for many seconds more.
    const pid_t capture = startPlayer("'" DURVO_BINARY "' --data '" + root->path() + "' --resolution 1280x720 --fps 240 --jobs 3 --capture '" +
                                          video + "'",
                                      out.file("killed.log"));
    const std::vector<pid_t> piece = waitForProcesses("--capture " + video + " --segment 0-");
    ASSERT_EQ(piece.size(), 1u);
    usleep(200000);
    kill(piece[0], SIGKILL);
    EXPECT_EQ(waitForExit(capture), 2);
    const std::string said = text(out.file("killed.log"));
    EXPECT_NE(said.find("killed by SIGKILL"), std::string::npos) << said;
    EXPECT_EQ(filesIn(out.path()), (std::vector<std::string>{"full", "killed.log"}));
}

// The output's folder made unwritable while the pieces draw: the capture fails, and every
// file it could not remove is named.
TEST_F(Capture, AnOutputFolderThatBecomesUnwritableIsSaidWithWhatStays)
{
    if (geteuid() != 0) GTEST_SKIP() << "runs the capture as another user, which needs root";
    TestDir out;
    const std::string folder = out.file("shared");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    // The user reads the data and reaches the folder.
    chmod(out.path().c_str(), 0755);
    chmod(root->path().c_str(), 0755);
    const std::string video = folder + "/clip.mp4";
    const pid_t capture = startPlayer("setpriv --reuid=65534 --regid=65534 --clear-groups '" DURVO_BINARY "' --data '" +
                                          root->path() + "' --resolution 320x240 --fps 120 --jobs 3 --capture '" + video + "'",
                                      out.file("log"));
    // The sound's temporary is made last of the files beside the output.
    ASSERT_TRUE(waitForFile(video + ".audio.wav", 20)) << text(out.file("log"));
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    EXPECT_EQ(waitForExit(capture), 2);
    const std::string said = text(out.file("log"));
    EXPECT_NE(said.find("cannot write " + video + ": Permission denied"), std::string::npos) << said;
    for (const std::string& left : {video + ".part", video + ".audio.wav", video + ".parts", video + ".lock"}) {
        EXPECT_TRUE(std::filesystem::exists(left)) << left;
        const bool named = said.find(left + " (") != std::string::npos || said.find("remove " + left + ":") != std::string::npos;
        EXPECT_TRUE(named) << left << " is not named: " << said;
    }
    chmod(folder.c_str(), 0755);
}
