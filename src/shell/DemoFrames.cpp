/*
 * Turns capture frame numbers into positions in the music and on the reference timeline, and moves
 * both there.
 */
#include "shell/DemoFrames.h"

#include "capture/CapturePieces.h"
#include "director/DemoTrace.h"
#include "platform/MusicOutput.h"
#include "shell/DemoHandOff.h"
#include "shell/ShellState.h"
#include "viewer/PictureCuts.h"
#include "viewer/ReferenceTimeline.h"

DemoFrames::DemoFrames(ReferenceTimeline& timeline, const FrameRate& fps, bool sound)
    : timeline(timeline), music(MusicOutput::instance()), bytesPerSecond(music.bytesPerSecond()), fps(fps),
      sound(sound)
{
}

DemoFrames::~DemoFrames() = default;

const std::int16_t* DemoFrames::soundTo(long long frame, std::size_t& count)
{
    count = 0;
    // Positions count bytes from the start: at position 1000 a target of 1600 plays 600. A target
    // not past position plays nothing.
    const unsigned long long target = captureFramePosition(frame, bytesPerSecond, fps);
    if (!sound || target <= position) return nullptr;
    music.advance(std::uint32_t(target - position));
    position = target;
    return music.playedSamples(count);
}

bool DemoFrames::draw(long long frame)
{
    // Zero means no new reference frame was run, so the current one is drawn again.
    if (timeline.advanceTo(long(captureReferenceFrame(frame, fps)), true) == 0) timeline.redraw();
    if (timeline.endFound()) quitRequested = 1;
    traceFrame(timeline.report(), TraceNotes{});
    // quitRequested is shared with the shell, so a quit raised elsewhere also gives true.
    return quitRequested != 0;
}

void DemoFrames::leave()
{
    timeline.leave();
    releaseDemo();
}
