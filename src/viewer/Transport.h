#pragma once

#include "director/DemoTrace.h"
#include "viewer/ReferenceTimeline.h"
#include "viewer/ViewerKeys.h"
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
// It takes the actions of the key table (ViewerKeys) from Pause on: seeks, marks, frame
// steps, the section loop, and the sound's mute and volume, which reach only the sound
// device (a capture's sound track never has them).
//
// Script marks are visited by stops: marks that fire within stopFrames of the one before
// (the marks of one beat fire on consecutive frames) are one stop, at the first of them.
class Transport {
public:
    static constexpr long stopFrames = 6;
    static constexpr int volumeStep = 10;
    // How long the overlay shows a volume change when it is hidden.
    static constexpr double noticeSeconds = 1.5;

    Transport();
    virtual ~Transport();

    // After the timeline is attached: the live music plays through `live`; `from` and `to`
    // in seconds (to < 0: the end of the music); with `loop` the demo repeats [from, to]
    // (the whole music: the demo's own restart under clock pacing).
    void begin(DemoDirector& director, ReferenceTimeline& timeline, MusicOutput& live, Pacing pacing, double from,
               double to, bool loop);

    // A key press; false when the transport has no use for the key.
    bool keyPressed(int virtualKey, KeyModifiers modifiers);
    // An action of the key table; false for those it leaves to the shell.
    bool perform(ViewerAction action);
    // Mouse wheel notches, positive away from the user: 5 s a notch, the volume with Ctrl.
    void wheel(int notches, bool control);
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
    bool isMuted() const { return muted; }
    int volume() const { return volumePercent; }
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
    void seekLastStop();
    void setVolume(int percent, bool mute);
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
    bool muted = false;
    int volumePercent = 100;
    std::chrono::steady_clock::time_point noticeUntil{};
    char soundLine[64] = {};
    DirectorFrameReport shown;
    TraceNotes frameNotes;
    // Displayed frames per second, measured over half a second.
    std::chrono::steady_clock::time_point rateStart{};
    int rateFrames = 0;
    float rate = 0;
    // The marks' positions for the overlay's bar; sized once (and again after a reload).
    std::vector<std::uint32_t> markPositions;
};
