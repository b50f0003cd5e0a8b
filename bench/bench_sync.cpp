// The sync editor's latency on the build's demo at 800 x 600, on the offscreen context, with
// a local editor on loopback: from a SET_ROW sent to the end of the frame drawn at that row
// (50 random rows, paused), and from a SET_KEY sent to the end of the frame that shows it,
// for a picture key (no run) and for a mark put just before the frame shown (the timeline
// runs again from the nearest snapshot that holds). Against them, one drawn frame and one
// seek. The goal: at most one frame plus the seek.
//
//   build/bench/bench_sync [DATA]      DATA: the folder that holds escena/ (default: build)
#include "BenchDemo.h"
#include "director/DemoDirector.h"
#include "platform/Gl.h"
#include "platform/GlSurface.h"
#include "platform/MusicOutput.h"
#include "platform/PerformanceCounter.h"
#include "support/TestSyncEditor.h"
#include "viewer/ReferenceTimeline.h"
#include "viewer/SyncSession.h"
#include "viewer/Transport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {
// Static storage starts zeroed, as the player's director does.
DemoDirector director;

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double seconds() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double worst(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}
}

int main(int argc, char** argv)
{
    GlSurface surface;
    MusicOutput output;
    if (!openBenchDemo("bench_sync", argc, argv, surface, output, director, true)) return 2;
    ReferenceTimeline timeline;
    timeline.attach(director, output.bytesPerSecond());
    Transport transport;
    transport.begin(director, timeline, output, Pacing::Music, 0, -1, false);

    TestSyncEditor editor;
    SyncSession session;
    session.open("127.0.0.1", editor.port(), 8, "/nonexistent");
    // One displayed frame of the player's loop, finished on the GPU.
    auto frame = [&] {
        editor.service();
        session.frame(director, timeline, transport, seconds());
        transport.frame();
        session.shown(director, transport);
        glFinish();
    };
    auto frameUntil = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 100000; ++i) {
            frame();
            if (done()) return true;
        }
        return false;
    };
    if (!frameUntil([&] { return editor.requestedTracks().size() == std::size_t(TrackTable::trackCount); })) return 1;
    // The editor's keys: the demo's own marks.
    const ScriptMarks original = director.marks;
    TrackTable keys;
    std::vector<std::string> notes;
    keys.takeMarks(original, director.trackRows, notes);
    for (int track = 0; track < TrackTable::eventTrackCount; ++track)
        for (const SyncTrack::Key& key : keys.track(track).keys())
            editor.sendRaw(TestSyncEditor::setKey(std::uint32_t(track), key.row, key.value, 0));
    editor.sendRaw(TestSyncEditor::pause(true));
    if (!frameUntil([&] { return transport.isPaused() && director.marks.sameMarks(original); })) return 1;

    const RowGrid& grid = director.trackRows;
    const std::uint32_t lastRow = grid.rowOfPosition(timeline.length()) - 1;
    std::mt19937 random(23);
    std::uniform_int_distribution<std::uint32_t> anyRow(0, lastRow);

    std::vector<double> rowTimes;
    int rowFrames = 0;
    for (int i = 0; i < 50; ++i) {
        const std::uint32_t row = anyRow(random);
        const long target = timeline.frameFiringAt(grid.rowPosition(row));
        const auto start = Clock::now();
        editor.sendRaw(TestSyncEditor::setRow(row));
        frameUntil([&] {
            ++rowFrames;
            return timeline.currentFrame() == target && transport.notes().seek;
        });
        rowTimes.push_back(millisecondsSince(start));
    }

    // A picture key while paused: the next frame shows it.
    std::vector<double> pictureTimes;
    int pictureFrames = 0;
    const int fov = TrackTable::pictureTrack(TrackTable::BrainFieldOfView);
    for (int i = 0; i < 30; ++i) {
        const std::size_t before = director.tracks.track(fov).keys().size();
        const auto start = Clock::now();
        editor.sendRaw(TestSyncEditor::setKey(std::uint32_t(fov), std::uint32_t(i), 30.0f + float(i), 1));
        frameUntil([&] {
            ++pictureFrames;
            return director.tracks.track(fov).keys().size() > before && transport.notes().seek;
        });
        pictureTimes.push_back(millisecondsSince(start));
    }

    // A mark just before the frame shown, at random places: the frame runs again and is drawn.
    std::vector<double> markTimes;
    int markFrames = 0;
    for (int i = 0; i < 30; ++i) {
        const std::uint32_t row = anyRow(random) + 2;
        editor.sendRaw(TestSyncEditor::setRow(row));
        frameUntil([&] { return timeline.currentFrame() == timeline.frameFiringAt(grid.rowPosition(row)); });
        frame();
        const int reruns = session.reruns();
        const auto start = Clock::now();
        editor.sendRaw(TestSyncEditor::setKey(14, row - 1, 0, 0));
        frameUntil([&] {
            ++markFrames;
            return session.reruns() > reruns && transport.notes().seek;
        });
        markTimes.push_back(millisecondsSince(start));
        editor.sendRaw(TestSyncEditor::deleteKey(14, row - 1));
        frameUntil([&] { return session.reruns() > reruns + 1; });
    }

    // The parts: one drawn frame, and a seek without drawing.
    std::vector<double> frames;
    std::vector<double> seeks;
    for (int i = 0; i < 50; ++i) {
        const long target = timeline.frameFiringAt(grid.rowPosition(anyRow(random)));
        auto start = Clock::now();
        timeline.seek(target);
        seeks.push_back(millisecondsSince(start));
        start = Clock::now();
        timeline.redraw();
        glFinish();
        frames.push_back(millisecondsSince(start));
    }
    timeline.leave();
    PerformanceCounter::instance().useSystem();

    std::printf("one drawn frame: median %.2f ms, worst %.2f ms\n", median(frames), worst(frames));
    std::printf("seek without drawing: median %.2f ms, worst %.2f ms\n", median(seeks), worst(seeks));
    std::printf("SET_ROW to its frame drawn (50 rows): median %.2f ms, worst %.2f ms, %.2f frames each\n", median(rowTimes),
                worst(rowTimes), rowFrames / 50.0);
    std::printf("SET_KEY of a picture track to the frame that shows it: median %.2f ms, worst %.2f ms, %.2f frames each\n",
                median(pictureTimes), worst(pictureTimes), pictureFrames / 30.0);
    std::printf("SET_KEY of a mark before the frame shown to that frame run again and drawn: median %.2f ms, worst %.2f ms, "
                "%.2f frames each\n",
                median(markTimes), worst(markTimes), markFrames / 30.0);
    std::printf("goal: at most one frame plus the seek (%.2f + %.2f ms at the median, %.2f + %.2f at worst)\n",
                median(frames), median(seeks), worst(frames), worst(seeks));
    return 0;
}
