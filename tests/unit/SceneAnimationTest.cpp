#include "scene3d/Scene3D.h"
#include "support/TestScenes.h"

#include <gtest/gtest.h>

namespace {
// A scene of endFrame `last` whose camera 0 eye key of frame k is (k, 0, 0), so the eye
// shows the frame each step applied.
Scene3D frameScene(std::int32_t last)
{
    Scene3D scene;
    scene.beginBuild(last, std::uint32_t(last) + 1);
    SceneCamera& camera = scene.addCamera("Camera01");
    camera.hasEyeTrack = 1;
    camera.eyeKeys.resize(std::size_t(last) + 1);
    for (std::int32_t k = 0; k <= last; ++k) camera.eyeKeys[std::size_t(k)].position = {float(k), 0, 0};
    return scene;
}

std::vector<int> framesShown(Scene3D& scene, int steps)
{
    std::vector<int> shown;
    for (int i = 0; i < steps; ++i) {
        scene.advanceFrame();
        shown.push_back(int(scene.cameras[0].eye[0]));
        EXPECT_EQ(float(shown.back()), scene.currentFrame);
    }
    return shown;
}
}

TEST(SceneAnimation, FramesShownForEachSpeed)
{
    struct Case {
        std::int32_t endFrame;
        std::int32_t speed;
        std::vector<int> shown;
    };
    const Case cases[] = {
        {10, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 1, 2}},
        {10, 3, {3, 6, 9, 0, 3, 6, 9, 0}},  // 12 > 10 falls back to 0, not 1
        {0, 1, {0, 0, 0}},
        {10, 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("endFrame " + std::to_string(c.endFrame) + ", speed " + std::to_string(c.speed));
        Scene3D scene = frameScene(c.endFrame);
        scene.setSpeed(c.speed);
        EXPECT_EQ(framesShown(scene, int(c.shown.size())), c.shown);
    }
}

TEST(SceneAnimation, DirectorsJumpPastTheEndFallsBackToTheStart)
{
    Scene3D scene = frameScene(10);
    for (int i = 0; i < 10; ++i) scene.advanceFrame();
    ASSERT_EQ(scene.currentFrame, 10.0f);
    scene.currentFrame += 2.0f;  // no wrap until the next step
    scene.advanceFrame();
    EXPECT_EQ(scene.currentFrame, 0.0f);
    EXPECT_EQ(scene.cameras[0].eye[0], 0.0f);
}

TEST(SceneAnimation, RotationAccumulatesThroughFallBacksScaleIsAbsolute)
{
    for (std::int32_t last : {0, 3, 10}) {
        SCOPED_TRACE("endFrame " + std::to_string(last));
        Scene3D scene = frameScene(last);
        SceneObject& object = addTriangle(scene, "spin", {0, 0, 0});
        object.hasRotationTrack = 1;
        object.hasScaleTrack = 1;
        object.keys.assign(std::size_t(last) + 1, SceneKey{});
        for (SceneKey& key : object.keys) {
            key.rotation = {0, 5, 0};
            key.scale = {2, 3, 4};
        }
        for (int i = 0; i < 100; ++i) scene.advanceFrame();
        EXPECT_EQ(scene.objects[0].rotation, (std::array<float, 3>{0, 500, 0}));
        EXPECT_EQ(scene.objects[0].scale, (std::array<float, 3>{2, 3, 4}));
        // Rewinding the clock keeps the accumulated rotation.
        scene.currentFrame = 0.0f;
        scene.advanceFrame();
        EXPECT_EQ(scene.objects[0].rotation[1], 505.0f);
    }
}

TEST(SceneAnimation, PositionKeysPointMirrorTheVertices)
{
    Scene3D scene = frameScene(2);
    SceneObject& object = scene.addObject("mirror");
    object.position = {1, 0, 0};
    object.vertices = {SceneVertex{2, 0, 0}, SceneVertex{1, 3, -1}};
    object.finishMesh();
    object.hasPositionTrack = 1;
    object.keys.assign(3, SceneKey{});
    object.keys[1].position = {1, 0, 0};
    object.keys[2].position = {10, 20, 30};
    scene.advanceFrame();
    const SceneObject& o = scene.objects[0];
    EXPECT_EQ(o.position, (std::array<float, 3>{1, 0, 0}));
    EXPECT_EQ(o.vertices[0].x, 0.0f);
    EXPECT_EQ(o.vertices[0].y, 0.0f);
    EXPECT_EQ(o.vertices[1].x, 1.0f);
    EXPECT_EQ(o.vertices[1].y, -3.0f);
    EXPECT_EQ(o.vertices[1].z, 1.0f);
    scene.advanceFrame();
    EXPECT_EQ(o.position, (std::array<float, 3>{10, 20, 30}));
    EXPECT_EQ(o.vertices[0].x, 9.0f);
    EXPECT_EQ(o.vertices[1].y, 17.0f);
    EXPECT_EQ(o.vertices[1].z, 31.0f);
}

TEST(SceneAnimation, OnlyCamerasWithAnEyeTrackMove)
{
    Scene3D scene = frameScene(3);
    SceneCamera& targetOnly = scene.addCamera("Camera02");
    targetOnly.eye = {5, 5, 5};
    targetOnly.target = {1, 1, 1};
    targetOnly.hasTargetTrack = 1;
    targetOnly.targetKeys.assign(4, SceneKey{});
    for (SceneKey& key : targetOnly.targetKeys) key.position = {9, 9, 9};
    SceneCamera& both = scene.cameras[0];
    both.hasTargetTrack = 1;
    both.targetKeys.assign(4, SceneKey{});
    both.targetKeys[2].position = {0, 7, 0};
    scene.advanceFrame();
    scene.advanceFrame();
    EXPECT_EQ(scene.cameras[1].eye, (std::array<float, 3>{5, 5, 5}));
    EXPECT_EQ(scene.cameras[1].target, (std::array<float, 3>{1, 1, 1}));
    EXPECT_EQ(scene.cameras[0].eye[0], 2.0f);
    EXPECT_EQ(scene.cameras[0].target, (std::array<float, 3>{0, 7, 0}));
}

TEST(SceneAnimation, LightsWithATrackStepTheirFlares)
{
    Scene3D scene = frameScene(1);
    SceneLight& keyed = scene.addLight();
    keyed.hasTrack = 1;
    keyed.keys.assign(2, SceneKey{});
    keyed.keys[1].position = {3, 4, 5};
    keyed.flareSize1Max = 40;
    keyed.flareSize1 = 39.8f;
    keyed.flareSize2Max = 100;
    keyed.flareSize2 = 50;
    SceneLight& still = scene.addLight();
    still.position = {1, 1, 1};
    scene.advanceFrame();
    const SceneLight& l = scene.lights[0];
    EXPECT_EQ(l.position, (std::array<float, 3>{3, 4, 5}));
    EXPECT_EQ(l.flareAngle1, 5.0f);
    EXPECT_EQ(l.flareAngle2, -3.8f);
    EXPECT_EQ(l.flareAngle3, -4.0f);
    EXPECT_EQ(l.flareSize1, 40.3f);
    EXPECT_EQ(l.flareSize1Growing, 0);  // 40.3 > 40
    EXPECT_EQ(l.flareSize2, 49.5f);
    EXPECT_EQ(scene.lights[1].flareAngle1, 0.0f);
    EXPECT_EQ(scene.lights[1].position, (std::array<float, 3>{1, 1, 1}));
}

TEST(SceneAnimation, FlareCyclesRunAsTheyShould)
{
    SceneLight light;
    light.setDefaults(0);
    light.flareSize1Max = 60;
    light.flareSize1 = 30;
    light.flareSize2Max = 100;
    light.flareSize2 = 50;
    std::vector<float> angle3;
    for (int step = 1; step <= 127; ++step) {
        light.update({0, 0, 0});
        angle3.push_back(light.flareAngle3);
        if (step == 72) {
            EXPECT_EQ(light.flareAngle1, 360.0f);  // never wrapped
        }
        if (step == 81) {
            EXPECT_EQ(light.flareSize2, 9.5f);
            EXPECT_EQ(light.flareSize2Growing, 1);
        }
    }
    EXPECT_EQ(light.flareSize2, 101.5f);
    EXPECT_EQ(light.flareSize2Growing, 0);
    // 0, -4, ..., -92, -88, ..., 92, 88, ...: a period of 92 steps.
    EXPECT_EQ(angle3[22], -92.0f);
    EXPECT_EQ(angle3[23], -88.0f);
    EXPECT_EQ(angle3[68], 92.0f);
    EXPECT_EQ(angle3[69], 88.0f);
    EXPECT_EQ(angle3[22 + 92], -92.0f);
}
