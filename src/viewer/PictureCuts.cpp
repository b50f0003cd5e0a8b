#include "viewer/PictureCuts.h"

#include "director/DemoDirector.h"
#include "viewer/ReferenceTimeline.h"

PictureCuts::~PictureCuts() = default;

bool PictureCuts::coversPicture(const DemoDirector& director)
{
    const FlashOverlay& flash = director.flashWhite;
    // A keyed strength scales the alpha the flash is drawn with.
    float strength = 1.0f;
    float alpha = flash.alpha;
    if (director.tracks.pictureValue(TrackTable::WhiteFlashStrength, director.trackRows, director.lastFrame.position,
                                     strength))
        alpha *= strength;
    if (flash.idle || flash.textured || !(alpha >= 1.0f)) return false;
    for (float c : flash.colour) {
        if (!(c >= 1.0f)) return false;
    }
    // The quad runs from the origin to the offset corner, in a projection of the flash's
    // screen size onto the whole picture.
    return flash.screenWidth > 0 && flash.screenHeight > 0 && flash.xOffset + flash.width >= flash.screenWidth &&
           flash.yOffset + flash.height >= flash.screenHeight;
}

long long captureReferenceFrame(long long n, const FrameRate& fps)
{
    if (!fps.valid()) return n;
    return (n * 120 * fps.den + fps.num) / (2LL * fps.num);
}

namespace {
// Runs the timeline from its start without drawing up to capture frame `last`, calling
// seen(n) for every capture frame whose picture covers everything before it.
template <typename Seen>
void runCoveringFrames(ReferenceTimeline& timeline, const DemoDirector& director, long long last, const FrameRate& fps,
                       Seen seen)
{
    timeline.seek(-1);
    for (long long n = 0; n <= last; ++n) {
        timeline.advanceTo(long(captureReferenceFrame(n, fps)), false);
        if (PictureCuts::coversPicture(director)) seen(n);
        if (timeline.endFound()) break;
    }
}
}

std::vector<long long> findPieceStarts(ReferenceTimeline& timeline, const DemoDirector& director, long long first,
                                       long long last, const FrameRate& fps)
{
    std::vector<long long> starts;
    runCoveringFrames(timeline, director, last - 1, fps, [&](long long n) {
        if (n >= first) starts.push_back(n + 1);
    });
    return starts;
}

long long latestCoveringFrame(ReferenceTimeline& timeline, const DemoDirector& director, long long frame,
                              const FrameRate& fps)
{
    long long latest = -1;
    if (frame > 0) runCoveringFrames(timeline, director, frame - 1, fps, [&](long long n) { latest = n; });
    return latest;
}
