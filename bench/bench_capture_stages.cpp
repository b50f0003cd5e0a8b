// The stages of a capture, each measured alone on the demo's own frames, so that the whole
// capture's speed can be set against its slowest stage in the same run:
// - drawing and read-back on the main thread (the frames exactly as a capture makes them);
// - the conversion to yuv420p with the frame hash, on one thread, from the rows as they
//   were read back (bottom first), as the capture's workers take them;
// - PNG compression and writing, on one thread, for one frame in ten.
// It also writes the converted frames to a file, so that the encoder can be timed alone on
// them (bench/capture_speed.sh does). Run it in the folder that holds escena/.
// With --draw-only it only draws and reads back, so that its whole run can be timed against
// a whole capture's (farm-bench --vs, or /usr/bin/time); with --draw-alone it only draws,
// each frame finished (glFinish), the ceiling of the live player's speed.
// Usage: bench_capture_stages WxH SECONDS [YUV_FILE | --draw-only | --draw-alone]
#include "image/PngWriter.h"
#include "image/VideoPixels.h"
#include "platform/DisplayWindow.h"
#include "platform/Gl.h"
#include "platform/MessageBox.h"
#include "platform/MusicOutput.h"
#include "capture/CapturePipeline.h"
#include "shell/CommandLine.h"
#include "shell/DemoFrames.h"
#include "shell/DemoHandOff.h"
#include "shell/PlayerDisplay.h"
#include "shell/ShellState.h"
#include "viewer/ReferenceTimeline.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }
}

int main(int argc, char** argv)
{
    if (argc < 3 || !parseResolution(argv[1], screenWidth, screenHeight)) {
        std::fprintf(stderr, "usage: bench_capture_stages WxH SECONDS [YUV_FILE | --draw-only | --draw-alone]\n");
        return 2;
    }
    const double seconds = std::atof(argv[2]);
    const bool drawAlone = argc > 3 && std::string(argv[3]) == "--draw-alone";
    const bool drawOnly = drawAlone || (argc > 3 && std::string(argv[3]) == "--draw-only");
    std::FILE* yuvFile = argc > 3 && !drawOnly ? std::fopen(argv[3], "wb") : nullptr;
    const int fps = 60;
    MessageBox::setMode(MessageBox::Mode::Stderr);
    // The demo exactly as a capture opens it.
    DisplayWindow display;
    if (!openTimelineDemo(display, screenWidth, screenHeight, false, "")) return 2;
    // And its frames drawn as a capture draws them, here at 60 fps, with the sound played.
    ReferenceTimeline timeline;
    timeline.attach(demoDirector, MusicOutput::instance().bytesPerSecond());
    DemoFrames frames(timeline, fps, true);
    const long long last = std::min<long long>(timeline.lastFrame(), std::llround(seconds * fps) - 1);
    const std::size_t bytes = std::size_t(screenWidth) * screenHeight * CapturePipeline::slotPixelBytes;
    std::vector<std::uint8_t> picture(bytes);
    std::vector<std::uint8_t> yuv(yuv420Bytes(screenWidth, screenHeight));
    PngWriter png;
    double drawing = 0, converting = 0, compressing = 0;
    long pngFrames = 0;
    std::uint64_t hashes = 0;
    long long frame = 0;
    for (; frame <= last; ++frame) {
        Clock::time_point start = Clock::now();
        std::size_t samples = 0;
        frames.soundTo(frame, samples);
        const bool ended = frames.draw(frame);
        if (drawAlone)
            glFinish();
        else
            display.picture().readPictureRgba(picture.data());
        drawing += since(start);
        if (drawOnly) {
            if (ended) {
                ++frame;
                break;
            }
            continue;
        }

        // As a capture's workers do: the rows taken bottom up where they were read back.
        start = Clock::now();
        const int pixel = CapturePipeline::slotPixelBytes;
        const std::ptrdiff_t row = std::ptrdiff_t(screenWidth) * pixel;
        const std::uint8_t* topRow = picture.data() + (screenHeight - 1) * row;
        hashes ^= CapturePipeline::frameHashBottomUp(picture.data(), screenWidth, screenHeight, pixel);
        rgbToYuv420Bt709(topRow, screenWidth, screenHeight, -row, yuv.data(), pixel);
        converting += since(start);
        if (yuvFile) std::fwrite(yuv.data(), 1, yuv.size(), yuvFile);
        if (frame % 10 == 0) {
            start = Clock::now();
            png.compress(topRow, screenWidth, screenHeight, -row, pixel);
            png.writeFile("/tmp/bench_capture_stages.png");
            compressing += since(start);
            ++pngFrames;
        }
        if (ended) {
            ++frame;
            break;
        }
    }
    frames.leave();
    std::remove("/tmp/bench_capture_stages.png");
    if (yuvFile) std::fclose(yuvFile);
    display.close();
    std::printf("frames %lld\n", frame);
    std::printf("%s %.1f fps\n", drawAlone ? "drawing" : "drawing+readback", double(frame) / drawing);
    std::printf("hash+yuv420p (one thread) %.1f fps\n", double(frame) / converting);
    std::printf("png compress+write (one thread) %.1f fps\n", double(pngFrames) / compressing);
    return hashes == 42 ? 1 : 0;
}
