// Seek latency on the reference timeline of the build's demo at 800 x 600, on the offscreen
// context: median and worst of 100 seeks to random times in the whole demo (restore the
// snapshot before the target, run to it without drawing, then draw it), against the time of
// drawing one frame. The goal is a worst seek under 100 ms; and with the trail drawn again
// from the frames it still shows, as the player shows a seek, under 500 ms. Also the time
// attaching takes (one pass over the whole demo without drawing, recording the snapshots).
//
//   build/bench/bench_seek [DATA]      DATA: the folder that holds escena/ (default: build)
#include "BenchDemo.h"
#include "director/DemoDirector.h"
#include "platform/Gl.h"
#include "platform/GlSurface.h"
#include "platform/MusicOutput.h"
#include "platform/PerformanceCounter.h"
#include "viewer/ReferenceTimeline.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {
// Static storage starts zeroed, as the player's director does.
DemoDirector director;

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}
}

int main(int argc, char** argv)
{
    GlSurface surface;
    MusicOutput output;
    if (!openBenchDemo("bench_seek", argc, argv, surface, output, director, false)) return 2;

    ReferenceTimeline timeline;
    auto start = std::chrono::steady_clock::now();
    timeline.attach(director, output.bytesPerSecond());
    const double attachMs = millisecondsSince(start);

    // One drawn frame, as a capture draws it, over a stretch of each scene.
    std::vector<double> frames;
    for (long from : {600L, 3000L, 6000L}) {
        timeline.seek(from);
        for (int i = 0; i < 40; ++i) {
            start = std::chrono::steady_clock::now();
            timeline.advanceTo(timeline.currentFrame() + 1, true);
            glFinish();
            frames.push_back(millisecondsSince(start));
        }
    }

    std::mt19937 random(14);
    std::uniform_int_distribution<long> anywhere(0, timeline.lastFrame());
    std::vector<double> seeks;
    std::vector<double> seeksDrawn;
    for (int i = 0; i < 100; ++i) {
        const long target = anywhere(random);
        start = std::chrono::steady_clock::now();
        timeline.seek(target);
        seeks.push_back(millisecondsSince(start));
        timeline.redraw();
        glFinish();
        seeksDrawn.push_back(millisecondsSince(start));
    }
    // A seek as the player shows it: the trail drawn again from the frames it still shows.
    std::vector<double> trails;
    for (int i = 0; i < 40; ++i) {
        const long target = anywhere(random);
        start = std::chrono::steady_clock::now();
        timeline.drawTrailTo(target);
        glFinish();
        trails.push_back(millisecondsSince(start));
    }
    timeline.leave();
    PerformanceCounter::instance().useSystem();

    std::printf("attach (snapshots of %ld frames): %.1f ms\n", timeline.lastFrame() + 1, attachMs);
    std::printf("one drawn frame: median %.2f ms, worst %.2f ms\n", median(frames),
                *std::max_element(frames.begin(), frames.end()));
    std::printf("seek, 100 random targets: median %.3f ms, worst %.3f ms\n", median(seeks),
                *std::max_element(seeks.begin(), seeks.end()));
    std::printf("seek and draw the frame: median %.2f ms, worst %.2f ms (goal: worst under 100 ms)\n",
                median(seeksDrawn), *std::max_element(seeksDrawn.begin(), seeksDrawn.end()));
    std::printf("seek with the trail drawn again (%ld frames): median %.1f ms, worst %.1f ms (goal: worst under 500 ms)\n",
                ReferenceTimeline::trailFrames, median(trails), *std::max_element(trails.begin(), trails.end()));
    return 0;
}
