// The picture's tracks on the build's demo: each keyed value changes the frame it is drawn
// in and nothing of the demo's state, and without keys the picture is the one built in.
#include "director/DemoDirector.h"
#include "support/DemoTimelineTest.h"
#include "viewer/PictureCuts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {
class PictureTracksTest : public DemoTimelineTest {
protected:
    // The landed frame drawn over black, as the overlay-free picture of that state.
    std::vector<std::uint8_t> drawn(long frame)
    {
        // Landed again each time: drawing a scene moves its flares on.
        timeline.seek(frame);
        director->trailOn = false;
        timeline.redraw();
        director->trailOn = true;
        return readAll();
    }
    // The first frame from `from` on where the condition holds.
    long findFrame(long from, const std::function<bool()>& holds)
    {
        for (long frame = from; frame < from + 600; ++frame) {
            timeline.seek(frame);
            if (holds()) return frame;
        }
        ADD_FAILURE() << "no such frame after " << from;
        return from;
    }
};
}

TEST_F(PictureTracksTest, EachKeyedValueChangesItsPictureAndLeavesTheStateAlone)
{
    struct Case {
        TrackTable::Picture track;
        float value;
        long frame;  // -1: where the white flash is up
    };
    const Case cases[] = {
        {TrackTable::BrainFieldOfView, 90, 400},  {TrackTable::CameraOverride, 1, 400},
        {TrackTable::FogFar, 40, 400},            {TrackTable::FogNear, -5000, 400},
        {TrackTable::CanutoFieldOfView, 60, 3800}, {TrackTable::ProvaFieldOfView, 30, 6500},
        {TrackTable::GlowSize, 4, 6500},          {TrackTable::WhiteFlashStrength, 0, -1},
    };
    // (flash:glow is left out: the textured flash adds nothing to these frames at any alpha.)
    // The first picture after set-up differs from every later one of the same state.
    drawn(400);
    for (const Case& c : cases) {
        const char* name = TrackTable::info(TrackTable::pictureTrack(c.track))->name;
        SCOPED_TRACE(name);
        long frame = c.frame;
        if (frame == -1) frame = findFrame(900, [&] { return director->flashWhite.alpha > 0.3f; });
        timeline.seek(frame);
        const std::vector<std::uint8_t> built = drawn(frame);
        const float fields[3] = {director->sceneBrain.fieldOfView, director->sceneCanuto.fieldOfView,
                                 director->sceneProva.fieldOfView};
        const float alphas[3] = {director->flashWhite.alpha, director->flashGauss.alpha, director->veil.alpha};
        const int camera = director->activeCamera;

        // Two keys around the frame, so that the value at it comes from the interpolation.
        SyncTrack& track = director->tracks.track(TrackTable::pictureTrack(c.track));
        const std::uint32_t row = director->trackRows.rowOfPosition(timeline.positionOf(frame));
        track.setKey({row - 10, c.value, SyncTrack::Interpolation::Linear});
        track.setKey({row + 10, c.value, SyncTrack::Interpolation::Step});
        EXPECT_TRUE(drawn(frame) != built) << "the keyed value shows at frame " << frame;

        EXPECT_EQ(director->sceneBrain.fieldOfView, fields[0]);
        EXPECT_EQ(director->sceneCanuto.fieldOfView, fields[1]);
        EXPECT_EQ(director->sceneProva.fieldOfView, fields[2]);
        EXPECT_EQ(director->flashWhite.alpha, alphas[0]);
        EXPECT_EQ(director->flashGauss.alpha, alphas[1]);
        EXPECT_EQ(director->veil.alpha, alphas[2]);
        EXPECT_EQ(director->activeCamera, camera);
        GLfloat fog[2] = {};
        glGetFloatv(GL_FOG_START, &fog[0]);
        glGetFloatv(GL_FOG_END, &fog[1]);
        EXPECT_FLOAT_EQ(fog[0], 0.1f);
        EXPECT_FLOAT_EQ(fog[1], 3000.0f);

        track.clear();
        EXPECT_TRUE(drawn(frame) == built) << "a track without keys changes nothing";
    }
}

TEST_F(PictureTracksTest, TrailDarkeningKeysTheVeil)
{
    timeline.seek(400);
    auto twice = [&] {
        timeline.redraw();
        timeline.redraw();
        return readAll();
    };
    const std::vector<std::uint8_t> built = twice();
    director->tracks.track(TrackTable::pictureTrack(TrackTable::TrailDarkening)).setKey({0, 1.0f, SyncTrack::Interpolation::Step});
    const std::vector<std::uint8_t> keyed = twice();
    EXPECT_NE(keyed, built);
    EXPECT_FLOAT_EQ(director->veil.alpha, 0.4f);
    // A whole veil leaves nothing of the picture before: drawing over anything gives one picture.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
    EXPECT_EQ(twice(), keyed);
}

// A parallel capture cuts where the white flash covers the picture: a keyed strength decides
// whether it still does, so that the pieces keep the frames of one process.
TEST_F(PictureTracksTest, AWeakenedWhiteFlashCoversNothingAndCutsNoPiece)
{
    const long covering = findFrame(900, [&] { return PictureCuts::coversPicture(*director); });
    SyncTrack& strength = director->tracks.track(TrackTable::pictureTrack(TrackTable::WhiteFlashStrength));
    strength.setKey({0, 0.5f, SyncTrack::Interpolation::Step});
    timeline.seek(covering);
    EXPECT_FALSE(PictureCuts::coversPicture(*director));
    EXPECT_TRUE(drawn(covering) != std::vector<std::uint8_t>(drawn(covering).size(), 255)) << "not all white";
    strength.setKey({0, 2.0f, SyncTrack::Interpolation::Step});
    EXPECT_TRUE(PictureCuts::coversPicture(*director));
}
