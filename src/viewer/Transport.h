#pragma once

#include "director/DemoTrace.h"
#include "viewer/ReferenceTimeline.h"
#include "viewer/ViewerOptions.h"

#include <chrono>
#include <cstdint>
#include <vector>

class DemoDirector;
struct OverlayState;
class MusicOutput;

// The player's transport over the reference timeline: pause, seeks by time and by script
// mark, one-frame steps, a section loop, and the start and end given on the command line,
// for either pacing. Every seek lands on the reference state of its frame and the music
// follows it sample-exactly; the frame after a seek shows that state without moving on.
//
// Keys (virtual-key codes as the window gives them): Space pause and resume; Left and Right
// 1 s back and on, with Shift 0.1 s; Down and Up 10 s; Page Up and Page Down the previous
// and next script mark; Home the start; "." one reference frame on while paused; "[" and
// "]" the start and end of the section loop at the current time, "\" clears it.
class Transport {
public:
    static constexpr int keySpace = 32, keyPageUp = 33, keyPageDown = 34, keyHome = 36;
    static constexpr int keyLeft = 37, keyUp = 38, keyRight = 39, keyDown = 40;
    static constexpr int keyPeriod = 0xBE, keyOpenBracket = 0xDB, keyBackslash = 0xDC, keyCloseBracket = 0xDD;

    Transport();
    virtual ~Transport();

    // After the timeline is attached: the live music plays through `live`; `from` and `to`
    // in seconds (to < 0: the end of the music); with `loop` the demo repeats [from, to]
    // (the whole music: the demo's own restart under clock pacing).
    void begin(DemoDirector& director, ReferenceTimeline& timeline, MusicOutput& live, Pacing pacing, double from,
               double to, bool loop);

    // A key press; false when the transport has no use for the key.
    bool keyPressed(int virtualKey, bool shift);
    // One displayed frame; true when the demo has ended.
    bool frame();
    // Seeks to a music position (the overlay's bar).
    void seekToPosition(std::uint32_t position);
    // Seeks to the reference frame nearest the current music time (after a reload).
    void seekToCurrent();
    // Pauses the music output again when the transport is paused (a reopened stream plays).
    void holdPause();
    // Pauses or plays on (an editor's PAUSE).
    void setPaused(bool pause);
    // Seeks to a reference frame (an editor's row).
    void seekToFrame(long frame);
    // The next frame draws the state it holds again, without moving (a keyed picture changed
    // while paused).
    void showAgain();

    // What the overlay shows of this frame; message: a line to show (a reload failure) or null.
    void fillOverlay(OverlayState& state, const char* message);

    const DirectorFrameReport& report() const { return shown; }
    const TraceNotes& notes() const { return frameNotes; }
    bool isPaused() const { return paused; }
    Pacing pacing() const { return mode; }
    bool hasSection() const { return sectionStart >= 0 && sectionEnd > sectionStart; }
    long sectionStartFrame() const { return sectionStart; }
    long sectionEndFrame() const { return sectionEnd; }
    // The music position the listener is at.
    std::uint32_t position();
    // The reference frame shown (or, under clock pacing, the one at the music position).
    long currentFrame();

private:
    void seekFrame(long target);
    void seekBy(double seconds);
    void seekMark(int direction);
    long rangeEnd() const;

    DemoDirector* demo = nullptr;
    ReferenceTimeline* line = nullptr;
    MusicOutput* music = nullptr;
    Pacing mode = Pacing::Clock;
    bool loopRange = false;
    bool wholeMusicLoop = false;
    long startFrame = 0;
    long endFrame = -1;  // -1: the end of the music
    long sectionStart = -1;
    long sectionEnd = -1;
    bool paused = false;
    bool seekPending = false;
    DirectorFrameReport shown;
    TraceNotes frameNotes;
    // Displayed frames per second, measured over half a second.
    std::chrono::steady_clock::time_point rateStart{};
    int rateFrames = 0;
    float rate = 0;
    // The marks' positions for the overlay's bar; sized once (and again after a reload).
    std::vector<std::uint32_t> markPositions;
};
