#include "viewer/ReferenceTimeline.h"

#include "platform/PerformanceCounter.h"

#include <algorithm>
#include <cmath>

ReferenceTimeline::ReferenceTimeline() = default;

ReferenceTimeline::~ReferenceTimeline() = default;

std::uint32_t ReferenceTimeline::positionOf(long k) const
{
    if (k <= 0) return 0;
    const std::uint64_t bytes = std::uint64_t(k) * byteRate / framesPerSecond / 4 * 4;
    return bytes < musicLength ? std::uint32_t(bytes) : musicLength;
}

long ReferenceTimeline::frameAtOrBefore(std::uint32_t position) const
{
    if (byteRate == 0) return 0;
    long k = long(std::uint64_t(position) * framesPerSecond / byteRate);
    if (k > endFrame) k = endFrame;
    while (k < endFrame && positionOf(k + 1) <= position) ++k;
    while (k > 0 && positionOf(k) > position) --k;
    return k;
}

long ReferenceTimeline::frameNearest(double seconds) const
{
    if (!(seconds > 0)) return 0;
    const double k = std::floor(seconds * framesPerSecond + 0.5);
    return k >= double(endFrame) ? endFrame : long(k);
}

long ReferenceTimeline::frameFiringAt(std::uint32_t markPosition) const
{
    const long k = frameAtOrBefore(markPosition) + 1;
    return k > endFrame ? endFrame : k;
}

long ReferenceTimeline::frameOfMark(int index) const
{
    if (!demo || index < 0 || index >= demo->marks.markCount()) return endFrame + 1;
    long previous = -1;
    for (int i = 0; i <= index; ++i) {
        const std::uint32_t position = demo->marks.markPosition(i);
        long k = position >= musicLength ? endFrame + 1 : frameAtOrBefore(position) + 1;
        if (k <= previous) k = previous + 1;
        previous = k;
    }
    return previous > endFrame ? endFrame + 1 : previous;
}

void ReferenceTimeline::attach(DemoDirector& director, std::uint32_t bytesPerSecond)
{
    demo = &director;
    byteRate = bytesPerSecond > 0 ? bytesPerSecond : 176400;
    entered = false;

    liveOutput = &director.music.output();
    liveStream = director.music.streamHandle;
    liveLoop = director.music.loopOn;
    liveClock = director.clock;

    clockOutput.setDriver(MusicOutput::Driver::Virtual);
    clockOutput.init();
    rebuild(-1);
}

void ReferenceTimeline::rebuild(long target, bool setUpAgain)
{
    if (!demo) return;
    if (!entered) enter();
    if (!setUpAgain && !snapshots.empty() && snapshots[0].frame < 0) {
        const ScriptMarks loaded = demo->marks;
        snapshots[0].restore(*demo);
        demo->marks = loaded;
    }
    demo->marks.rewind();
    markTable = demo->marks;
    musicLength = demo->music.endPosition;
    clockStream = clockOutput.createSilentStream(musicLength, int(byteRate / 4));
    demo->music.streamHandle = clockStream;
    endFrame = 0;
    if (byteRate > 0) endFrame = long((std::uint64_t(musicLength) * framesPerSecond + byteRate - 1) / byteRate);
    while (positionOf(endFrame) < musicLength) ++endFrame;
    while (endFrame > 0 && positionOf(endFrame - 1) == musicLength) --endFrame;

    calibrateClock();
    frame = -1;
    ended = false;
    onTimeline = true;
    recordSnapshots();
    seek(target);
}

// A fresh clock calibrated on the virtual counter from 0, exactly as a capture's set-up
// calibrates it.
void ReferenceTimeline::calibrateClock()
{
    PerformanceCounter& counter = PerformanceCounter::instance();
    demo->clock = FrameClock{};
    counter.useVirtual(countsPerSecond, countsPerCalibrationReading);
    const int index = DemoDirector::resolutionIndexFor(demo->setupWidth);
    if (index >= 0)
        demo->clock.calibrate(std::int8_t(index));
    else
        demo->clock.startTimeBase();
    counter.setStepPerRead(0);
    counterNow = counter.read();
}

void ReferenceTimeline::recordSnapshots()
{
    const std::size_t count = std::size_t(endFrame / snapshotSpacing) + 1;
    valid = 0;
    snapshots.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const long before = long(i) * snapshotSpacing - 1;
        while (frame < before) runFrame(false);
        DirectorSnapshot& snapshot = snapshots[i];
        snapshot.take(*demo);
        snapshot.frame = frame;
        snapshot.counter = counterNow;
        snapshot.ended = ended;
    }
    valid = count;
}

void ReferenceTimeline::marksChanged(std::uint32_t position)
{
    if (!demo) return;
    markTable = demo->marks;
    std::size_t holding = 0;
    while (holding < snapshots.size() && holding < valid &&
           (snapshots[holding].frame < 0 || positionOf(snapshots[holding].frame) <= position))
        ++holding;
    valid = holding;
    if (frame >= 0 && positionOf(frame) > position) onTimeline = false;
}

void ReferenceTimeline::restoreSnapshot(const DirectorSnapshot& snapshot)
{
    snapshot.restore(*demo);
    demo->marks.takeMarksOf(markTable);
    frame = snapshot.frame;
    counterNow = snapshot.counter;
    ended = snapshot.ended;
    PerformanceCounter& counter = PerformanceCounter::instance();
    counter.useVirtual(countsPerSecond, 0);
    counter.advance(counterNow);
    clockOutput.seek(clockStream, positionOf(frame));
    onTimeline = true;
}

void ReferenceTimeline::enter()
{
    if (!demo || entered) return;
    liveOutput = &demo->music.output();
    liveStream = demo->music.streamHandle;
    liveLoop = demo->music.loopOn;
    liveClock = demo->clock;
    demo->music.useOutput(clockOutput);
    demo->music.streamHandle = clockStream;
    // The reference runs once to the end of the music; looping is the viewer's business.
    demo->music.loopOn = false;
    PerformanceCounter& counter = PerformanceCounter::instance();
    counter.useVirtual(countsPerSecond, 0);
    counter.advance(counterNow);
    entered = true;
    onTimeline = false;
}

void ReferenceTimeline::leave()
{
    if (!demo || !entered) return;
    const FrameClock reference = demo->clock;
    demo->clock = liveClock;
    demo->clock.takePacingMode(reference);
    if (liveOutput) demo->music.useOutput(*liveOutput);
    demo->music.streamHandle = liveStream;
    demo->music.loopOn = liveLoop;
    PerformanceCounter::instance().useSystem();
    entered = false;
    onTimeline = false;
}

void ReferenceTimeline::useLiveStream(MusicOutput::Handle stream, std::uint32_t bytes)
{
    if (!demo) return;
    liveStream = stream;
    demo->music.endPosition = bytes;
    if (!entered) demo->music.streamHandle = stream;
}

void ReferenceTimeline::startReport()
{
    lastRun = DirectorFrameReport{};
    lastRun.position = positionOf(frame);
}

// One reference frame. Without drawing, what drawing does to the demo's state is done
// here: each logo set the render would draw puts its drawn layers back to their base
// position, and the frame clock ticks as the render's last act.
void ReferenceTimeline::runFrame(bool draw)
{
    ++frame;
    const std::uint32_t position = positionOf(frame);
    clockOutput.seek(clockStream, position);
    PerformanceCounter::instance().advance(countsPerFrame);
    counterNow += countsPerFrame;

    DemoDirector& d = *demo;
    d.handleEvents();
    ended = d.checkMusicEnd();
    d.update();
    if (draw) {
        d.render();
    } else {
        LayerSet* drawn[2] = {d.logoScrollOn ? &d.logosSet : nullptr, d.logoPulseOn ? &d.logoxSet : nullptr};
        for (LayerSet* set : drawn) {
            if (!set) continue;
            for (SpriteLayer& layer : set->layers) {
                if ((layer.hasImage || layer.following) && layer.visible) layer.restorePosition();
            }
        }
        d.clock.tick();
    }

    const DirectorFrameReport& report = d.lastFrame;
    lastRun.position = report.position;
    if (report.markFired) {
        lastRun.markFired = true;
        lastRun.markIndex = report.markIndex;
        lastRun.markEvent = report.markEvent;
    }
    if (report.stepTaken) lastRun.stepTaken = true;

    // A snapshot that no longer holds is taken again as the timeline runs past its frame.
    if (onTimeline && valid < snapshots.size() && frame == long(valid) * snapshotSpacing - 1) {
        DirectorSnapshot& snapshot = snapshots[valid++];
        snapshot.take(d);
        snapshot.frame = frame;
        snapshot.counter = counterNow;
        snapshot.ended = ended;
    }
}

int ReferenceTimeline::advanceTo(long target, bool drawLast)
{
    startReport();
    if (!demo || !entered) return 0;
    if (target > endFrame) target = endFrame;
    int run = 0;
    while (frame < target) {
        runFrame(drawLast && frame + 1 == target);
        ++run;
    }
    return run;
}

void ReferenceTimeline::seek(long target)
{
    if (!demo) return;
    if (!entered) enter();
    target = std::clamp(target, -1L, endFrame);
    // A frame always runs up to a target of 0 or more, so that the report names the mark
    // that fired there: the snapshot taken is strictly before it. The report is of that
    // frame alone, as a capture's trace line is: what the frames on the way fired is state.
    std::size_t index = target >= 0 ? std::size_t(target / snapshotSpacing) : 0;
    if (valid > 0 && index >= valid) index = valid - 1;
    const DirectorSnapshot* from = index < snapshots.size() ? &snapshots[index] : nullptr;
    const bool onTheWay = onTimeline && frame < target && (!from || frame >= from->frame);
    if (!onTheWay && from) restoreSnapshot(*from);
    while (frame < target - 1) runFrame(false);
    startReport();
    if (frame < target) runFrame(false);
    lastRun.position = positionOf(frame);
}

void ReferenceTimeline::redraw()
{
    if (!demo) return;
    const FrameClock kept = demo->clock;
    demo->render();
    demo->clock = kept;
}
