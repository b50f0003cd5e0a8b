// The reference timeline on the build's demo: frames run without drawing leave exactly the
// state drawn frames leave, and a seek from a snapshot lands on the state of a straight run.
#include "director/DemoDirector.h"
#include "platform/CRandom.h"
#include "platform/MessageBox.h"
#include "platform/MusicOutput.h"
#include "platform/PerformanceCounter.h"
#include "support/DemoTimelineTest.h"
#include "support/ZeroedDirector.h"
#include "viewer/ReferenceTimeline.h"
#include "viewer/Transport.h"
#include "viewer/ViewerOverlay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Seen {
    long frame;
    std::vector<std::uint8_t> picture;
    int scene, camera;
    float sceneFrames[3];
    int nextMark;
    int scrollOffset;
    float pulseAlpha;
};

class ReferenceTimelineTest : public DemoTimelineTest {
protected:
    // The state as a picture drawn over black (no trail), and the values the trace shows.
    Seen look()
    {
        Seen seen{};
        seen.frame = timeline.currentFrame();
        director->trailOn = false;
        timeline.redraw();
        director->trailOn = true;
        seen.picture = readAll();
        seen.scene = director->activeScene;
        seen.camera = director->activeCamera;
        seen.sceneFrames[0] = director->sceneBrain.currentFrame;
        seen.sceneFrames[1] = director->sceneCanuto.currentFrame;
        seen.sceneFrames[2] = director->sceneProva.currentFrame;
        seen.nextMark = director->marks.nextMark();
        seen.scrollOffset = director->scrollOffset;
        seen.pulseAlpha = director->pulseAlpha;
        return seen;
    }

};

void expectSame(const Seen& a, const Seen& b)
{
    SCOPED_TRACE("frame " + std::to_string(a.frame));
    EXPECT_EQ(a.frame, b.frame);
    EXPECT_EQ(a.scene, b.scene);
    EXPECT_EQ(a.camera, b.camera);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a.sceneFrames[i], b.sceneFrames[i]) << "scene " << i;
    EXPECT_EQ(a.nextMark, b.nextMark);
    EXPECT_EQ(a.scrollOffset, b.scrollOffset);
    EXPECT_EQ(a.pulseAlpha, b.pulseAlpha);
    EXPECT_TRUE(a.picture == b.picture) << "the pictures differ";
}

TEST_F(ReferenceTimelineTest, SeeksWithoutDrawingLandOnTheStateOfADrawnRun)
{
    // Checkpoints through the brain, the tube and the chrome scenes, a few off the snapshot
    // grid, drawn frame by frame the way a capture runs.
    ASSERT_GT(timeline.lastFrame(), 9000);
    const std::vector<long> checkpoints = {0, 119, 120, 777, 1801, 3333, 4801, 6007, 7421};
    std::vector<Seen> drawn;
    for (long k : checkpoints) {
        while (timeline.currentFrame() < k) timeline.advanceTo(timeline.currentFrame() + 1, true);
        drawn.push_back(look());
    }
    std::vector<bool> scenesSeen(3, false);
    for (const Seen& seen : drawn) scenesSeen[std::size_t(seen.scene)] = true;
    EXPECT_EQ(scenesSeen, (std::vector<bool>{true, true, true})) << "the checkpoints miss a scene";

    // Backwards and forwards, from snapshots and from the current state.
    const std::vector<std::size_t> order = {8, 3, 4, 0, 1, 2, 7, 5, 6};
    for (std::size_t i : order) {
        timeline.seek(checkpoints[i]);
        expectSame(drawn[i], look());
    }
}

TEST_F(ReferenceTimelineTest, MarksAreFoundByTheFrameThatFiresThem)
{
    const ScriptMarks& marks = director->marks;
    ASSERT_GT(marks.markCount(), 3);
    // Every mark, those that wait behind a mark of the same time included.
    for (int i = 0; i < marks.markCount(); ++i) {
        const long firing = timeline.frameOfMark(i);
        ASSERT_LE(firing, timeline.lastFrame()) << "mark " << i;
        EXPECT_GT(timeline.positionOf(firing), marks.markPosition(i));
        EXPECT_GE(firing, timeline.frameFiringAt(marks.markPosition(i)));
        timeline.seek(firing);
        ASSERT_TRUE(timeline.report().markFired) << "mark " << i;
        EXPECT_TRUE(timeline.report().markFired);
        EXPECT_EQ(timeline.report().markIndex, i);
    }
    // A seek reports what its own frame fired, however far it ran: backwards, from a
    // snapshot before the mark, too.
    for (int i = marks.markCount() - 1; i >= 0; --i) {
        const long after = timeline.frameOfMark(i) + 1;
        if (after > timeline.lastFrame() || (i + 1 < marks.markCount() && timeline.frameOfMark(i + 1) == after)) continue;
        timeline.seek(after);
        EXPECT_FALSE(timeline.report().markFired) << "frame " << after << ", after mark " << i;
    }
    EXPECT_EQ(timeline.frameNearest(1.0), 60);
    EXPECT_EQ(timeline.frameNearest(1e9), timeline.lastFrame());
    EXPECT_EQ(timeline.positionOf(timeline.lastFrame()), timeline.length());
    EXPECT_LT(timeline.positionOf(timeline.lastFrame() - 1), timeline.length());
}

// After a reload the timeline starts again from the state before the first frame: new
// marks alone, or the set-up run again, and a seek lands where it landed before. (The
// state only: drawing the chrome scene moves its flares on, so a second look differs.)
TEST_F(ReferenceTimelineTest, ARebuildAfterAReloadLandsOnTheSameStates)
{
    const long deep = 6007;  // the chrome scene, after many marks
    timeline.seek(deep);
    const Seen before = look();
    ASSERT_GT(before.nextMark, 10);
    auto expectSameState = [&](Seen after) {
        after.picture = before.picture;
        expectSame(before, after);
    };

    director->loadScriptMarks("escena/actions.bin");
    timeline.rebuild(-1, false);
    timeline.seek(deep);
    SCOPED_TRACE("new marks");
    expectSameState(look());

    CRandom::instance().reset();
    director->setup(320, 200);
    director->enableTrail();
    timeline.rebuild(-1, true);
    timeline.seek(deep);
    SCOPED_TRACE("the set-up again");
    expectSameState(look());
}

// The overlay's bar shows the section that repeats: a range given by --from, --to and
// --loop as well as one set by keys, which takes its place.
TEST_F(ReferenceTimelineTest, TheOverlayShowsTheRangeThatLoops)
{
    Transport transport;
    transport.begin(*director, timeline, output, Pacing::Music, 10, 20, true);
    OverlayState state{};
    transport.fillOverlay(state, nullptr);
    EXPECT_TRUE(state.looping);
    ASSERT_TRUE(state.hasSection);
    EXPECT_EQ(state.sectionStart, timeline.positionOf(600));
    EXPECT_EQ(state.sectionEnd, timeline.positionOf(1200));

    transport.keyPressed(ViewerKey::OpenBracket, {});
    transport.seekToPosition(timeline.positionOf(900));
    transport.frame();
    transport.keyPressed(ViewerKey::CloseBracket, {});
    transport.fillOverlay(state, nullptr);
    ASSERT_TRUE(state.hasSection);
    EXPECT_EQ(state.sectionStart, timeline.positionOf(600));
    EXPECT_EQ(state.sectionEnd, timeline.positionOf(900));

    Transport plain;
    plain.begin(*director, timeline, output, Pacing::Music, 10, 20, false);
    plain.fillOverlay(state, nullptr);
    EXPECT_FALSE(state.looping);
    EXPECT_FALSE(state.hasSection);
}

}  // namespace

namespace {
// The overlay's sound line: the volume and mute as the keys set them, and a word when the
// music plays silently because no sound device opened (not the same as --mute).
TEST_F(ReferenceTimelineTest, TheOverlaySaysWhatKeepsTheMusicSilentAndTheVolume)
{
    Transport transport;
    transport.begin(*director, timeline, output, Pacing::Music, 0, -1, false);
    OverlayState state{};
    transport.fillOverlay(state, nullptr);
    EXPECT_STREQ(state.sound, "sound off") << "the virtual driver plays nothing aloud";

    const char* saved = std::getenv("SDL_AUDIODRIVER");
    const std::string keep = saved ? saved : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    MusicOutput device;
    device.setDriver(MusicOutput::Driver::Device);
    testing::internal::CaptureStderr();
    device.init();
    testing::internal::GetCapturedStderr();
    if (saved) setenv("SDL_AUDIODRIVER", keep.c_str(), 1);
    else unsetenv("SDL_AUDIODRIVER");
    ASSERT_TRUE(device.deviceMissing());
    Transport live;
    live.begin(*director, timeline, device, Pacing::Music, 0, -1, false);
    live.fillOverlay(state, nullptr);
    EXPECT_STREQ(state.sound, "no sound device: the music plays silently");
    EXPECT_FALSE(state.soundNotice);
    device.shutdown();

    MusicOutput silent;
    silent.setDriver(MusicOutput::Driver::Silent);
    testing::internal::CaptureStderr();
    silent.init();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(silent.deviceMissing()) << "--mute asked for silence; no device is missing";

    // Volume steps stop at the ends; mute keeps the volume it comes back to; a change shows
    // for a moment while the overlay is hidden.
    for (int i = 0; i < 12; ++i) transport.perform(ViewerAction::VolumeDown);
    EXPECT_EQ(transport.volume(), 0);
    transport.perform(ViewerAction::VolumeUp);
    transport.wheel(2, true);
    EXPECT_EQ(transport.volume(), 30);
    transport.perform(ViewerAction::Mute);
    EXPECT_TRUE(transport.isMuted());
    EXPECT_EQ(transport.volume(), 30);
    transport.fillOverlay(state, nullptr);
    EXPECT_TRUE(state.soundNotice);
    for (int i = 0; i < 12; ++i) transport.perform(ViewerAction::VolumeUp);
    EXPECT_EQ(transport.volume(), 100);
    EXPECT_EQ(output.volume(), 0) << "muted: nothing reaches the device";
    transport.perform(ViewerAction::Mute);
    EXPECT_EQ(output.volume(), 100);
}
}  // namespace
