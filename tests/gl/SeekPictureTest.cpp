// The picture after a seek against the one a capture draws at that frame. The trail keeps
// 0.6 of each picture in the next, so a seek that drew only its landed frame showed the frames
// before the seek through it (a ghost of another scene).
#include "support/DemoTimelineTest.h"
#include "viewer/Transport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Difference {
    double psnr = 0;  // dB; infinite for equal pictures
    int worst = 0;    // the largest difference of one colour of one pixel
};

Difference compare(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    Difference d;
    double sum = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const int e = int(a[i]) - int(b[i]);
        sum += double(e) * e;
        d.worst = std::max(d.worst, std::abs(e));
    }
    d.psnr = sum == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
    return d;
}

class SeekPicture : public DemoTimelineTest {
protected:
    // The pictures of a capture-like run, every frame drawn from the first, at `frames`.
    std::vector<std::vector<std::uint8_t>> drawnRun(const std::vector<long>& frames)
    {
        std::vector<std::vector<std::uint8_t>> pictures;
        for (long k : frames) {
            while (timeline.currentFrame() < k) timeline.advanceTo(timeline.currentFrame() + 1, true);
            pictures.push_back(readAll());
        }
        return pictures;
    }
    // Another scene drawn into the picture, as playing elsewhere before the seek leaves it.
    void drawGhost(long elsewhere)
    {
        timeline.seek(elsewhere);
        for (int i = 0; i < 20; ++i) timeline.advanceTo(timeline.currentFrame() + 1, true);
    }
};

// What the trail still holds after trailFrames frames is below a step of colour but for a
// few pixels that rounding keeps one or two steps bright; a seek that drew one frame over
// the old picture gave 11 dB.
void expectCapturePicture(const std::vector<std::uint8_t>& capture, const std::vector<std::uint8_t>& shown)
{
    const Difference d = compare(capture, shown);
    EXPECT_GE(d.psnr, 45.0);
    EXPECT_LE(d.worst, 3);
}

}  // namespace

TEST_F(SeekPicture, TheTrailIsDrawnAgainFromTheFramesItStillShows)
{
    // Frames of the brain scene, each after playing in the tube or the chrome scene.
    const std::vector<long> frames = {700, 1976};
    const long elsewhere[2] = {4500, 6007};
    const std::vector<std::vector<std::uint8_t>> capture = drawnRun(frames);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(frames[i]));
        timeline.seek(frames[i]);
        const DirectorFrameReport seeked = timeline.report();
        const int nextMark = director->marks.nextMark();
        drawGhost(elsewhere[i % 2]);

        const int drawn = timeline.drawTrailTo(frames[i]);
        EXPECT_EQ(drawn, ReferenceTimeline::trailFrames);
        expectCapturePicture(capture[i], readAll());
        // On the state a seek lands on, with its report.
        EXPECT_EQ(timeline.currentFrame(), frames[i]);
        EXPECT_EQ(director->marks.nextMark(), nextMark);
        EXPECT_EQ(timeline.report().position, seeked.position);
        EXPECT_EQ(timeline.report().markFired, seeked.markFired);
    }
}

// The transport draws it so under both pacings, and a step of one frame while paused draws
// that frame alone over the picture made so.
TEST_F(SeekPicture, TheTransportShowsTheCapturePictureAfterASeekAndAfterEachStep)
{
    const long landed = 1976;
    const std::vector<std::vector<std::uint8_t>> capture = drawnRun({landed, landed + 1, landed + 2});
    for (Pacing pacing : {Pacing::Music, Pacing::Clock}) {
        SCOPED_TRACE(pacing == Pacing::Music ? "music pacing" : "clock pacing");
        Transport transport;
        transport.begin(*director, timeline, output, pacing, 60, -1, false);
        for (int i = 0; i < 30; ++i) transport.frame();
        transport.perform(ViewerAction::Pause);
        transport.seekToPosition(timeline.positionOf(landed));
        transport.frame();
        EXPECT_TRUE(transport.notes().seek);
        expectCapturePicture(capture[0], readAll());
        for (long step = 1; step <= 2; ++step) {
            transport.perform(ViewerAction::FrameOn);
            transport.frame();
            EXPECT_EQ(transport.currentFrame(), landed + step);
            expectCapturePicture(capture[std::size_t(step)], readAll());
        }
        transport.perform(ViewerAction::Pause);
        timeline.leave();
    }
}
