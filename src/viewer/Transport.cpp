#include "viewer/Transport.h"

#include "director/DemoDirector.h"
#include "platform/MusicOutput.h"
#include "viewer/ViewerOverlay.h"

#include <algorithm>
#include <cstdio>
#include <string>

Transport::Transport() = default;

Transport::~Transport() = default;

void Transport::begin(DemoDirector& director, ReferenceTimeline& timeline, MusicOutput& live, Pacing pacing,
                      double from, double to, bool loop)
{
    demo = &director;
    line = &timeline;
    music = &live;
    mode = pacing;
    startFrame = from > 0 ? timeline.frameNearest(from) : 0;
    endFrame = to >= 0 ? std::max(timeline.frameNearest(to), startFrame) : -1;
    loopRange = loop && (from > 0 || to >= 0);
    wholeMusicLoop = loop && !loopRange;
    paused = false;
    sectionStart = sectionEnd = -1;
    if (startFrame > 0) {
        seekFrame(startFrame);
        return;
    }
    // From the start: the state before the first frame, with the music back at 0 (it
    // played on while the timeline was prepared).
    if (mode == Pacing::Clock) {
        line->leave();
        demo->music.loopOn = wholeMusicLoop;
    }
    music->seek(music->currentStream(), 0);
}

std::uint32_t Transport::position()
{
    return music ? music->position(music->currentStream()) : 0;
}

long Transport::currentFrame()
{
    if (!line) return 0;
    if (mode == Pacing::Music) return std::max(line->currentFrame(), 0L);
    return line->frameAtOrBefore(position());
}

long Transport::rangeEnd() const
{
    return hasSection() ? sectionEnd : endFrame;
}

void Transport::seekFrame(long target)
{
    if (!line) return;
    target = std::clamp(target, 0L, line->lastFrame());
    line->seek(target);
    if (mode == Pacing::Clock) {
        line->leave();
        demo->music.loopOn = wholeMusicLoop;
    }
    music->seek(music->currentStream(), line->positionOf(target));
    seekPending = true;
}

void Transport::seekToPosition(std::uint32_t position)
{
    if (line) seekFrame(line->frameAtOrBefore(position));
}

void Transport::seekToCurrent()
{
    seekFrame(currentFrame());
}

void Transport::holdPause()
{
    if (music && paused) music->setPaused(music->currentStream(), true);
}

void Transport::setPaused(bool pause)
{
    if (!music || pause == paused) return;
    paused = pause;
    music->setPaused(music->currentStream(), paused);
}

void Transport::seekToFrame(long target)
{
    seekFrame(target);
}

void Transport::showAgain()
{
    if (line) seekPending = true;
}

void Transport::seekBy(double seconds)
{
    const double now = double(position()) / double(line->bytesPerSecond());
    seekFrame(line->frameNearest(std::max(0.0, now + seconds)));
}

// Marks are compared by the frame that fires them, so that a jump to a stop followed by
// Page Up goes to the one before it. A stop is the first mark of a run whose marks fire
// within stopFrames of each other.
void Transport::seekMark(int direction)
{
    const long now = currentFrame();
    const ScriptMarks& marks = demo->marks;
    long found = direction < 0 ? 0 : -1;
    long previous = -1;
    for (int i = 0; i < marks.markCount(); ++i) {
        const long firing = line->frameOfMark(i);
        if (firing > line->lastFrame()) break;
        const bool startsStop = previous < 0 || firing - previous > stopFrames;
        previous = firing;
        if (!startsStop) continue;
        if (direction < 0 && firing < now) found = firing;
        if (direction > 0 && firing > now) {
            found = firing;
            break;
        }
    }
    if (found >= 0) seekFrame(found);
}

void Transport::seekLastStop()
{
    const ScriptMarks& marks = demo->marks;
    long stop = -1;
    long previous = -1;
    for (int i = 0; i < marks.markCount(); ++i) {
        const long firing = line->frameOfMark(i);
        if (firing > line->lastFrame()) break;
        if (previous < 0 || firing - previous > stopFrames) stop = firing;
        previous = firing;
    }
    if (stop >= 0) seekFrame(stop);
}

void Transport::setVolume(int percent, bool mute)
{
    volumePercent = std::clamp(percent, 0, 100);
    muted = mute;
    if (music) music->setVolume(muted ? 0 : volumePercent);
    noticeUntil = std::chrono::steady_clock::now() +
                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(noticeSeconds));
}

bool Transport::keyPressed(int key, KeyModifiers modifiers)
{
    return perform(viewerAction(key, modifiers));
}

void Transport::wheel(int notches, bool control)
{
    if (!line || notches == 0) return;
    if (control)
        setVolume(volumePercent + notches * volumeStep, muted);
    else
        seekBy(5.0 * notches);
}

bool Transport::perform(ViewerAction action)
{
    if (!line) return false;
    switch (action) {
    case ViewerAction::Pause: setPaused(!paused); return true;
    case ViewerAction::Back1: seekBy(-1.0); return true;
    case ViewerAction::On1: seekBy(1.0); return true;
    case ViewerAction::BackTenth: seekBy(-0.1); return true;
    case ViewerAction::OnTenth: seekBy(0.1); return true;
    case ViewerAction::Back10: seekBy(-10.0); return true;
    case ViewerAction::On10: seekBy(10.0); return true;
    case ViewerAction::PreviousMark: seekMark(-1); return true;
    case ViewerAction::NextMark: seekMark(1); return true;
    case ViewerAction::Start: seekFrame(0); return true;
    case ViewerAction::LastMark: seekLastStop(); return true;
    case ViewerAction::FrameOn:
        if (paused) seekFrame(currentFrame() + 1);
        return true;
    case ViewerAction::FrameBack:
        if (paused) seekFrame(currentFrame() - 1);
        return true;
    case ViewerAction::SectionStart: sectionStart = currentFrame(); return true;
    case ViewerAction::SectionEnd: sectionEnd = currentFrame(); return true;
    case ViewerAction::SectionClear: sectionStart = sectionEnd = -1; return true;
    case ViewerAction::Mute: setVolume(volumePercent, !muted); return true;
    case ViewerAction::VolumeDown: setVolume(volumePercent - volumeStep, muted); return true;
    case ViewerAction::VolumeUp: setVolume(volumePercent + volumeStep, muted); return true;
    default: return false;
    }
}

void Transport::fillOverlay(OverlayState& state, const char* message)
{
    // The last mark the shown state has fired, however it got there.
    const int fired = demo ? demo->marks.nextMark() - 1 : -1;
    const int lastMark = fired;
    const std::int32_t lastEvent = fired >= 0 ? demo->marks.markEvent(fired) : -1;
    state.position = position();
    state.length = line ? line->length() : 0;
    state.bytesPerSecond = line ? line->bytesPerSecond() : 176400;
    state.lastMark = lastMark;
    state.lastEvent = lastEvent;
    state.activeScene = demo ? demo->activeScene : 0;
    state.activeCamera = demo ? demo->activeCamera : 0;
    const Scene3D* scenes[3] = {demo ? &demo->sceneBrain : nullptr, demo ? &demo->sceneCanuto : nullptr,
                                demo ? &demo->sceneProva : nullptr};
    state.step = state.activeScene >= 0 && state.activeScene < 3 && scenes[state.activeScene]
                     ? int(scenes[state.activeScene]->currentFrame)
                     : 0;
    state.framesPerSecond = rate;
    state.pacing = pacingName(mode);
    state.paused = paused;
    state.looping = hasSection() || loopRange || wholeMusicLoop;
    // The section that repeats: the one set by keys, else the range of --from/--to --loop.
    state.hasSection = line && (hasSection() || loopRange);
    state.sectionStart = 0;
    state.sectionEnd = 0;
    if (state.hasSection) {
        state.sectionStart = line->positionOf(hasSection() ? sectionStart : startFrame);
        state.sectionEnd = hasSection() ? line->positionOf(sectionEnd) : endFrame >= 0 ? line->positionOf(endFrame) : line->length();
    }
    state.markPositions = nullptr;
    state.markCount = 0;
    if (demo) {
        markPositions.resize(std::size_t(demo->marks.markCount()));
        for (int i = 0; i < demo->marks.markCount(); ++i) markPositions[std::size_t(i)] = demo->marks.markPosition(i);
        state.markPositions = markPositions.data();
        state.markCount = demo->marks.markCount();
    }
    state.message = message;
    state.row = 0;
    state.sync = nullptr;
    state.barBeat[0] = '\0';
    if (demo) {
        state.row = demo->trackRows.rowOfPosition(state.position);
        const std::string beat = demo->trackRows.barBeat(state.row);
        std::snprintf(state.barBeat, sizeof state.barBeat, "%s", beat.c_str());
    }
    // The sound: what keeps it quiet, else the volume.
    if (music && music->deviceMissing())
        std::snprintf(soundLine, sizeof soundLine, "no sound device: the music plays silently");
    else if (music && music->activeDriver() != MusicOutput::Driver::Device)
        std::snprintf(soundLine, sizeof soundLine, "sound off");
    else if (muted)
        std::snprintf(soundLine, sizeof soundLine, "sound muted (m)");
    else
        std::snprintf(soundLine, sizeof soundLine, "volume %d%%", volumePercent);
    state.sound = soundLine;
    state.soundNotice = std::chrono::steady_clock::now() < noticeUntil;
}

bool Transport::frame()
{
    const auto now = std::chrono::steady_clock::now();
    ++rateFrames;
    const double elapsed = std::chrono::duration<double>(now - rateStart).count();
    if (elapsed >= 0.5) {
        rate = rateFrames > 1 && elapsed < 5 ? float(rateFrames / elapsed) : 0.0f;
        rateStart = now;
        rateFrames = 0;
    }
    frameNotes = TraceNotes{};
    frameNotes.paused = paused;
    frameNotes.muted = muted;
    frameNotes.volume = volumePercent;
    if (!line) return false;
    if (seekPending) {
        // The landed state, drawn without moving on.
        seekPending = false;
        frameNotes.seek = true;
        if (mode == Pacing::Clock)
            demo->render();
        else
            line->redraw();
        shown = line->report();
        return false;
    }
    if (paused) {
        shown.markFired = false;
        shown.markIndex = shown.markEvent = -1;
        shown.stepTaken = false;
        return false;
    }

    const long end = rangeEnd();
    if (mode == Pacing::Clock) {
        const bool ended = demo->runFrame();
        shown = demo->lastFrame;
        if (end >= 0 && shown.position >= line->positionOf(end)) {
            if (hasSection() || loopRange) {
                seekFrame(hasSection() ? sectionStart : startFrame);
                return false;
            }
            return true;
        }
        return ended;
    }

    long target = line->frameAtOrBefore(position());
    if (end >= 0 && target > end) target = end;
    line->advanceTo(target, true);
    shown = line->report();
    const bool atEnd = (end >= 0 && line->currentFrame() >= end) || line->endFound();
    if (!atEnd) return false;
    if (hasSection()) {
        seekFrame(sectionStart);
        return false;
    }
    if (loopRange || wholeMusicLoop) {
        seekFrame(startFrame);
        return false;
    }
    return true;
}
