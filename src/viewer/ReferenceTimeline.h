#pragma once

#include "director/DemoDirector.h"
#include "platform/MusicOutput.h"
#include "timeline/FrameClock.h"
#include "viewer/DirectorSnapshot.h"

#include <cstdint>
#include <vector>

// The one timeline every way of watching shows: the demo run on the virtual counter at 60
// frames per second of music time, exactly as a 60 fps capture runs it. Reference frame k
// is the director's frame routine run at music position positionOf(k) with the virtual
// counter one sixtieth of a second further on, so the demo's state after frame k (marks
// fired, event flags, scene clocks and speeds, active scene and camera, flashes, waves,
// logo layers, the frame clock) depends on k and the data only.
//
// While the timeline drives the director ("entered"), the director's music reads the
// timeline's own silent clock, which stands at the reference positions, and its frame clock
// counts on the virtual counter; the sound the listener hears comes from elsewhere (the
// device, or a capture's own output). Leaving gives the director back its live music and
// its own frame clock, which keeps its calibration and time base and takes over the pacing
// mode (fixed or calibrated) of the reference.
//
// Frames are run with or without drawing. A frame without drawing does everything the
// frame routine does to the demo's state, drawing's few effects on it included (the tick of
// the frame clock, drawn logo layers going back to their base position), and makes no
// drawing call: no glow pass, no GL. Seeking puts the director on the state of any frame:
// from the snapshot at or before it, then forward without drawing. Snapshots are taken
// every snapshotSpacing frames by one pass over the whole timeline when it is attached.
//
// One thread (the one of the GL context). Nothing allocates after attach() except
// rebuild(), which records the snapshots again.
class ReferenceTimeline {
public:
    static constexpr int framesPerSecond = 60;
    // Counts of the virtual counter per second, and what one reading costs while the frame
    // clock calibrates (50 ns, a reading on a machine of today): the values a 60 fps
    // capture has always used.
    static constexpr std::int64_t countsPerFrame = 1000000;
    static constexpr std::int64_t countsPerSecond = countsPerFrame * framesPerSecond;
    static constexpr std::int64_t countsPerCalibrationReading = 3;
    // Two seconds between snapshots: a seek runs at most this many frames.
    static constexpr long snapshotSpacing = 120;

    ReferenceTimeline();
    virtual ~ReferenceTimeline();

    // Takes the director right after its set-up, before its first frame, with its music
    // started (its length is the timeline's length). Calibrates its frame clock on the
    // virtual counter as a capture does, records the snapshots and leaves the director,
    // entered, on the state before frame 0. Needs the director's GL context.
    void attach(DemoDirector& director, std::uint32_t bytesPerSecond);
    bool isAttached() const { return demo != nullptr; }
    // After the director's set-up ran again (setUpAgain) or its marks were reloaded:
    // calibrates and records the snapshots anew, from the state before the first frame,
    // and puts the director, entered, on the state of `frame`. The timeline starts from
    // the director as a set-up leaves it: after new marks alone, the state before the first
    // frame is taken back from the first snapshot (the marks kept), and the marks start
    // from the first in either case.
    void rebuild(long frame, bool setUpAgain = true);

    // The director's marks were changed from `position` on (an editor's keys), their
    // progress kept: the snapshots after a frame that could have fired such a mark no longer
    // hold, and are taken again as frames run past them; a seek starts from the last that
    // holds. The current state no longer holds either when it is past the position.
    void marksChanged(std::uint32_t position);
    // Snapshots that hold (those from the first, in order).
    std::size_t validSnapshots() const { return valid; }

    // The live music was opened again (a new stream of `bytes`): live play uses it from now
    // on; rebuild() then takes the new length.
    void useLiveStream(MusicOutput::Handle stream, std::uint32_t bytes);

    // The director follows the timeline / goes back to its live music and frame clock.
    void enter();
    void leave();
    bool isEntered() const { return entered; }

    // Music position of reference frame k: k / 60 s in whole sample frames, at most the
    // music's length (0 for k <= 0).
    std::uint32_t positionOf(long frame) const;
    // The last frame whose position is at or before `position`.
    long frameAtOrBefore(std::uint32_t position) const;
    // The frame nearest to t seconds (half a frame rounds up), within 0 .. lastFrame().
    long frameNearest(double seconds) const;
    // The first frame that hands the mark at `markPosition` to the marks: the first whose
    // position is strictly past it (within 0 .. lastFrame()).
    long frameFiringAt(std::uint32_t markPosition) const;
    // The frame in which mark `index` of the director's marks fires: the first past its
    // position, or later when marks before it are still waiting (one fires per frame).
    // lastFrame() + 1 for a mark that never fires.
    long frameOfMark(int index) const;
    // The first frame at the music's end: the one that finds the end of the music.
    long lastFrame() const { return endFrame; }
    std::uint32_t length() const { return musicLength; }
    std::uint32_t bytesPerSecond() const { return byteRate; }

    // The frame whose state the director holds: the last one run, -1 before the first.
    // Only meaningful while entered.
    long currentFrame() const { return frame; }

    // Runs every frame after the current one up to `target` (none when it is not ahead,
    // none past lastFrame()), drawing only the last when drawLast is set. Returns how many
    // ran. Entered only.
    int advanceTo(long target, bool drawLast);
    // Puts the director on the state after `target` (clamped to -1 .. lastFrame()) without
    // drawing: from the current state when it is on the way, else from the snapshot at or
    // before it. Enters first when needed and stays entered.
    void seek(long target);
    // Draws the current state again without moving the timeline or its frame clock: a
    // second picture of the same frame, over the darkened first (the trail).
    void redraw();

    // What the frames run by the last advanceTo did: the last mark fired among them,
    // whether any animation step ran, and the position of the last; after a seek, what
    // the landed frame itself did.
    const DirectorFrameReport& report() const { return lastRun; }
    // The current frame found the end of the music.
    bool endFound() const { return ended; }

private:
    void calibrateClock();
    void recordSnapshots();
    void runFrame(bool draw);
    void restoreSnapshot(const DirectorSnapshot& snapshot);
    void startReport();

    DemoDirector* demo = nullptr;
    std::uint32_t byteRate = 176400;
    std::uint32_t musicLength = 0;
    long endFrame = 0;
    long frame = -1;
    bool ended = false;
    bool entered = false;
    // The director holds the state of `frame` (false once live play has moved it on).
    bool onTimeline = false;
    std::int64_t counterNow = 0;
    DirectorFrameReport lastRun;

    // The clock the director's music reads while entered.
    MusicOutput clockOutput;
    MusicOutput::Handle clockStream = 0;

    // What the director had before entering.
    MusicOutput* liveOutput = nullptr;
    MusicOutput::Handle liveStream = 0;
    bool liveLoop = false;
    FrameClock liveClock{};

    std::vector<DirectorSnapshot> snapshots;
    std::size_t valid = 0;
    // The marks the timeline runs: a snapshot gives back its progress through them, not the
    // table it was taken with.
    ScriptMarks markTable{};
};
