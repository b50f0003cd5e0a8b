// The director's snapshot against the director's whole memory: restored onto a director
// that ran on, a snapshot gives back every byte its frames changed. A field a frame changes
// that the director's list of its frame state leaves out shows here as bytes that differ.
#include "director/DemoDirector.h"
#include "support/DemoTimelineTest.h"
#include "viewer/DirectorSnapshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The director's own bytes (every member held in it, those of its members' members too),
// then every record and vertex its scenes hold outside it. The report of the last frame is
// no state: each frame writes it anew.
class RawState {
public:
    explicit RawState(const DemoDirector& d)
    {
        add(&d, sizeof d);
        const std::size_t report = std::size_t(reinterpret_cast<const unsigned char*>(&d.lastFrame) -
                                               reinterpret_cast<const unsigned char*>(&d));
        std::memset(bytes.data() + report, 0, sizeof d.lastFrame);
        for (const Scene3D* scene : {&d.sceneProva, &d.sceneBrain, &d.sceneCanuto}) {
            for (const SceneObject& object : scene->objects) {
                add(&object, sizeof object);
                add(object.vertices.data(), object.vertices.size() * sizeof(SceneVertex));
            }
            for (const SceneCamera& camera : scene->cameras) add(&camera, sizeof camera);
            for (const SceneLight& light : scene->lights) add(&light, sizeof light);
        }
        end = bytes.size();
    }
    std::size_t size() const { return end; }
    // The first byte that differs, or -1.
    long firstDifference(const RawState& other) const
    {
        if (other.bytes.size() != bytes.size()) return 0;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            if (bytes[i] != other.bytes[i]) return long(i);
        return -1;
    }
    long differingBytes(const RawState& other) const
    {
        long n = 0;
        for (std::size_t i = 0; i < bytes.size() && i < other.bytes.size(); ++i) n += bytes[i] != other.bytes[i];
        return n;
    }

private:
    void add(const void* from, std::size_t n)
    {
        const unsigned char* at = static_cast<const unsigned char*>(from);
        bytes.insert(bytes.end(), at, at + n);
    }
    std::vector<unsigned char> bytes;
    std::size_t end = 0;
};

using DirectorSnapshotTest = DemoTimelineTest;

}  // namespace

TEST_F(DirectorSnapshotTest, RestoringGivesBackEveryByteTheFramesChanged)
{
    // The demo's objects only turn: one object of each scene also moves along a position
    // track, which moves its vertices.
    for (Scene3D* scene : {&director->sceneProva, &director->sceneBrain, &director->sceneCanuto}) {
        ASSERT_FALSE(scene->objects.empty());
        SceneObject& object = scene->objects.front();
        if (object.keys.empty()) object.keys.assign(std::size_t(scene->endFrame) + 1, SceneKey{});
        object.hasPositionTrack = 1;
        for (std::size_t k = 0; k < object.keys.size(); ++k) {
            const float t = float(k);
            object.keys[k].position = {0.01f * t, 0.02f * t, -0.03f * t};
        }
    }
    timeline.rebuild(-1, true);

    // States through the three scenes, the logos, the closing words and the music's end:
    // between any two of them nearly everything the frames touch has changed.
    const long last = timeline.lastFrame();
    ASSERT_GT(last, 9000);
    const std::vector<long> frames = {-1, 0, 777, 1801, 3333, 4801, 6007, 7421, last - 1, last};
    std::vector<DirectorSnapshot> snapshots(frames.size());
    std::vector<RawState> raw;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        timeline.seek(frames[i]);
        snapshots[i].take(*director);
        raw.emplace_back(*director);
    }
    ASSERT_GT(raw.front().differingBytes(raw.back()), 200) << "the frames changed too little to test with";

    // Onto the state of another frame, in both directions.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        for (std::size_t from : {std::size_t(0), frames.size() - 1, (i + 3) % frames.size()}) {
            if (from == i) continue;
            ASSERT_TRUE(snapshots[from].restore(*director));
            ASSERT_TRUE(snapshots[i].restore(*director));
            const long at = raw[i].firstDifference(RawState(*director));
            EXPECT_EQ(at, -1) << "frame " << frames[i] << " restored over frame " << frames[from]
                              << ": byte " << at << " of " << raw[i].size() << " differs";
        }
    }
}

// Scenes loaded again with other records: the snapshot's bytes no longer line up with
// the fields, and restoring them would write values into the wrong fields.
TEST_F(DirectorSnapshotTest, ASnapshotOfOtherScenesRestoresNothing)
{
    timeline.seek(3333);
    DirectorSnapshot snapshot;
    snapshot.take(*director);
    timeline.seek(4801);
    for (Scene3D* scene : {&director->sceneBrain, &director->sceneCanuto}) {
        SCOPED_TRACE(scene == &director->sceneBrain ? "an object fewer" : "a light more");
        if (scene == &director->sceneBrain)
            scene->objects.pop_back();
        else
            scene->lights.emplace_back();
        const RawState moved(*director);
        EXPECT_FALSE(snapshot.restore(*director));
        EXPECT_EQ(moved.firstDifference(RawState(*director)), -1);
    }
    EXPECT_FALSE(DirectorSnapshot().restore(*director));
}
