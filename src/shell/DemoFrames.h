#pragma once

#include "platform/FrameRate.h"

#include <cstddef>
#include <cstdint>

class MusicOutput;
class ReferenceTimeline;

// The demo's reference timeline as a capture draws it, frame by frame at a capture's rate,
// with the music's sound on the virtual driver. The capture and its benchmark both draw
// through it, so that the benchmark times the capture's own steps.
class DemoFrames {
public:
    DemoFrames(ReferenceTimeline& timeline, const FrameRate& fps, bool sound);
    virtual ~DemoFrames();

    // Plays the music on to frame n's position (frame n's sound is what plays from its
    // position to the next frame's) and returns what played, `count` 16-bit values (left and
    // right); nothing without sound.
    const std::int16_t* soundTo(long long frame, std::size_t& count);
    // Capture frame n shows the nearest reference frame, drawn once (frames in between run
    // without drawing). True when it found the end of the music.
    bool draw(long long frame);
    // The timeline is left and the demo released.
    void leave();

private:
    ReferenceTimeline& timeline;
    MusicOutput& music;
    unsigned bytesPerSecond;
    FrameRate fps;
    bool sound;
    unsigned long long position = 0;
};
