#pragma once

#include "platform/FrameRate.h"

#include <vector>

class DemoDirector;
class ReferenceTimeline;

// Where the picture no longer depends on earlier frames. The trail darkens the previous
// picture instead of clearing it, so a frame normally carries every frame before it; but
// the white flash at full strength, drawn last and adding white over the whole screen,
// leaves a picture that is entirely white whatever was under it. The frame after such a
// frame depends on nothing older than it: a parallel capture cuts the timeline there.
// Told from the director's state alone, so a fast-forward without drawing finds the cuts.
class PictureCuts {
public:
    virtual ~PictureCuts();

    // The frame the director's current state draws is entirely white: the plain white flash
    // is running at an alpha that saturates (with the strength its track keys there) (the colour is clamped to 1, and the quad's
    // blend adds colour x alpha to what is there) over a quad that spans the screen.
    static bool coversPicture(const DemoDirector& director);
};

// The 60 fps reference frame that capture frame n at fps shows: the nearest one.
long long captureReferenceFrame(long long n, const FrameRate& fps);

// The frames a capture's piece of first..last may start at: each one right after a capture
// frame whose picture covers everything before it, found by running the timeline from its
// start without drawing.
std::vector<long long> findPieceStarts(ReferenceTimeline& timeline, const DemoDirector& director, long long first,
                                       long long last, const FrameRate& fps);
// The last capture frame before `frame` whose picture covers everything before it; -1 when
// there is none. Runs the timeline from its start without drawing.
long long latestCoveringFrame(ReferenceTimeline& timeline, const DemoDirector& director, long long frame,
                              const FrameRate& fps);
