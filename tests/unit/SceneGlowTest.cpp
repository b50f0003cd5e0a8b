#include "scene3d/Scene3D.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {
using Point = std::array<float, 3>;

// One object of single vertices (no faces are needed for the glow), grey as the reset
// leaves it.
SceneObject glowObject(const std::vector<Point>& points, std::int32_t shaderType = 100)
{
    SceneObject object;
    object.setDefaultAttributes();
    for (const Point& p : points) {
        SceneVertex v;
        v.x = p[0];
        v.y = p[1];
        v.z = p[2];
        object.vertices.push_back(v);
    }
    object.finishMesh();
    object.shaderType = shaderType;
    object.resetGlowColours();
    return object;
}

SceneLight redLight(Point position, float radius = 100, float intensity = 1)
{
    SceneLight light;
    light.setDefaults(0);
    light.position = position;
    light.color = {1, 0, 0};
    light.setGlowRadius(radius);
    light.setGlowIntensity(intensity);
    return light;
}

TEST(VertexGlow, FadesWithDistanceBehindTheSummedAxisTest)
{
    struct Case {
        Point vertex;
        float red;
    };
    const Case cases[] = {
        {{0, 0, 0}, 1.5f},                                           // the full intensity
        {{50, 50, 0}, 0.5f + (1 - std::sqrt(5000.0f) / 100)},        // about 0.7929
        {{70, 70, 0}, 0.5f},        // 137.9 fails the quick test though 98.99 is inside
        {{100, 0, 0}, 0.5f},        // exactly at the radius
        {{0, 0, -99}, 0.5f + 0.01f},
    };
    std::vector<Point> points;
    for (const Case& c : cases)
        points.push_back(c.vertex);
    SceneObject object = glowObject(points);
    SceneLight light = redLight({0, 0, 0});
    light.applyVertexGlow(&object, 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(object.vertices[i].r, cases[i].red, 1e-5);
        EXPECT_FLOAT_EQ(object.vertices[i].g, 0.5f);
        EXPECT_FLOAT_EQ(object.vertices[i].b, 0.5f);
    }
    EXPECT_NEAR(object.vertices[1].r, 0.7929f, 1e-4);
}

TEST(VertexGlow, LightsAddUpOnGlowObjectsOnly)
{
    SceneObject objects[2] = {glowObject({{50, 50, 0}}), glowObject({{50, 50, 0}}, 101)};
    SceneLight first = redLight({0, 0, 0});
    SceneLight second = redLight({100, 50, 0}, 100, 2);
    second.color = {0, 0.5f, 1};
    SceneLight glLit = redLight({50, 50, 0});
    glLit.useGlLight = 1;  // drives a GL light instead of adding glow
    for (SceneLight* light : {&first, &second, &glLit})
        light->applyVertexGlow(objects, 2);
    const float k1 = 1 - std::sqrt(5000.0f) / 100;
    const float k2 = (1 - 50.0f / 100) * 2;
    EXPECT_NEAR(objects[0].vertices[0].r, 0.5f + k1, 1e-5);
    EXPECT_NEAR(objects[0].vertices[0].g, 0.5f + k2 * 0.5f, 1e-5);
    EXPECT_NEAR(objects[0].vertices[0].b, 0.5f + k2, 1e-5);
    for (float channel : {objects[1].vertices[0].r, objects[1].vertices[0].g, objects[1].vertices[0].b})
        EXPECT_FLOAT_EQ(channel, 0.5f);

    // The next frame starts from grey again.
    objects[0].resetGlowColours();
    EXPECT_FLOAT_EQ(objects[0].vertices[0].r, 0.5f);
}

TEST(VertexGlow, LongObjectsGetTheColoursOfTheOneVertexArithmetic)
{
    // The same vertices once as one long object and once as objects of a single vertex,
    // which take the plain one-vertex path: the colours must agree bit for bit.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> across(-150.0f, 150.0f);
    std::vector<Point> points(1003);
    for (Point& p : points)
        p = {across(random), across(random), across(random) / 4};
    points[0] = {0, 0, 0};       // at a light
    points[1] = {100, 0, 0};     // at its radius
    points[2] = {70, 70, 0};     // inside the radius, outside the quick test
    points[3] = {-0.0f, 0, 0};
    std::vector<SceneObject> whole = {glowObject(points)};
    std::vector<SceneObject> single;
    for (const Point& p : points)
        single.push_back(glowObject({p}));
    std::vector<SceneLight> lights = {redLight({0, 0, 0}), redLight({60, -30, 10}, 120, 1.2f),
                                      redLight({-90, 40, 0}, 300, 3)};
    lights[1].color = {0.3f, 0.9f, 0.1f};
    lights[2].color = {0.2f, 0.4f, 1.0f};
    for (SceneLight& light : lights) {
        light.applyVertexGlow(whole.data(), 1);
        light.applyVertexGlow(single.data(), std::uint32_t(single.size()));
    }
    int glowing = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const SceneVertex& got = whole[0].vertices[i];
        const SceneVertex& want = single[i].vertices[0];
        ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "vertex " << i;
        glowing += got.r != 0.5f;
    }
    EXPECT_GT(glowing, 100);
    EXPECT_LT(glowing, 1000);
}

TEST(VertexGlow, ZeroRadiusGivesNothing)
{
    SceneObject object = glowObject({{0, 0, 0}});
    SceneLight light = redLight({0, 0, 0}, 0);
    light.applyVertexGlow(&object, 1);
    EXPECT_FLOAT_EQ(object.vertices[0].r, 0.5f);
}

TEST(RenderAttributes, KeywordsSetTheirField)
{
    struct Case {
        const char* keyword;
        std::int32_t value;
        std::int32_t renderType, fillerType, shaderType, transparencyType, hidden;
    };
    const Case cases[] = {
        {"RENDER_TYPE", 2, 2, 20, 100, 301, 0},
        {"FILLER_TYPE", 30, 3, 30, 100, 301, 0},
        {"SHADER_TYPE", 101, 3, 20, 101, 301, 0},
        {"TRANSP_TYPE", 302, 3, 20, 100, 302, 0},
        {"HIDDEN_TYPE", 1, 3, 20, 100, 301, 1},
        {"HIDDEN_TYPE", 256, 3, 20, 100, 301, 0},  // the low 8 bits
        {"HIDDEN_TYPE", 257, 3, 20, 100, 301, 1},
        {"render_type", 2, 3, 20, 100, 301, 0},  // exact, case-sensitive
        {"RENDER_TYPE ", 2, 3, 20, 100, 301, 0},
        {"COLOR_TYPE", 2, 3, 20, 100, 301, 0},
        {nullptr, 2, 3, 20, 100, 301, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.keyword ? c.keyword : "null") << " " << c.value);
        SceneObject object;
        object.setDefaultAttributes();
        object.setAttribute(c.keyword, c.value);
        EXPECT_EQ(object.renderType, c.renderType);
        EXPECT_EQ(object.fillerType, c.fillerType);
        EXPECT_EQ(object.shaderType, c.shaderType);
        EXPECT_EQ(object.transparencyType, c.transparencyType);
        EXPECT_EQ(object.hidden, c.hidden);
    }
}

TEST(RenderAttributes, SceneSetsEveryObjectOfTheName)
{
    Scene3D scene;
    scene.beginBuild(0, 0);
    scene.addObject("brain_a");
    scene.addObject("brain_b");
    scene.addObject("brain_a");
    scene.setObjectAttribute("brain_a", "RENDER_TYPE", 2);
    scene.setObjectAttribute("Brain_b", "RENDER_TYPE", 1);  // no such object
    EXPECT_EQ(scene.objects[0].renderType, 2);
    EXPECT_EQ(scene.objects[1].renderType, 3);
    EXPECT_EQ(scene.objects[2].renderType, 2);
}

TEST(CameraReach, TruncatesEachSquareOfCameraZero)
{
    struct Case {
        Point difference;
        double reach;
    };
    const Case cases[] = {
        {{3, 4, 0}, 5.0},
        {{-3, 0, -4}, 5.0},
        {{1.5f, 1.5f, 1.5f}, std::sqrt(6.0)},  // each 2.25 counts as 2
        {{0.9f, -0.9f, 0.5f}, 0.0},
        {{1e30f, 0, 0}, std::sqrt(2147483647.0)},  // saturates instead of overflowing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.difference[0] << " " << c.difference[1]);
        Scene3D scene;
        scene.beginBuild(0, 0);
        SceneCamera& first = scene.addCamera("Camera01");
        first.eye = {10, 20, 30};
        first.target = {10 + c.difference[0], 20 + c.difference[1], 30 + c.difference[2]};
        scene.addCamera("Camera02").target = {100, 100, 100};  // never counts
        EXPECT_NEAR(scene.cameraReach(), c.reach, 1e-9);
    }
    Scene3D empty;
    EXPECT_EQ(empty.cameraReach(), 0.0);
}

TEST(SceneLights, AskingForALightTheSceneLacksIsHarmless)
{
    Scene3D scene;
    scene.beginBuild(0, 0);
    scene.addLight();
    scene.addLight();
    EXPECT_EQ(&scene.light(1), &scene.lights[1]);
    scene.light(1).setGlowRadius(270);
    EXPECT_FLOAT_EQ(scene.lights[1].glowRadius, 270);
    // A scene whose file could not be read has no lights; the director tunes light 5 anyway.
    Scene3D empty;
    empty.light(5).setGlowRadius(300);
    empty.light(5).setGlowIntensity(3);
    EXPECT_EQ(empty.lightCount, 0u);
    EXPECT_FLOAT_EQ(empty.light(5).glowRadius, 0.0f);
}

TEST(FlareAnimation, SizesTurnAtTheirLimitsAndAnglesNeverWrap)
{
    SceneLight light;
    light.setDefaults(0);
    light.flareSize2 = 50;
    light.flareSize2Max = 100;
    light.flareSize2Growing = 0;
    light.flareSize1 = 30;
    light.flareSize1Max = 40;
    int step = 0;
    auto stepTo = [&](int target) {
        for (; step < target; ++step)
            light.update({1, 2, 3});
    };
    stepTo(23);
    EXPECT_FLOAT_EQ(light.flareAngle3, -92.0f);
    EXPECT_EQ(light.flareSwingUp, 1);
    stepTo(72);
    EXPECT_FLOAT_EQ(light.flareAngle1, 360.0f);
    stepTo(81);
    EXPECT_FLOAT_EQ(light.flareSize2, 9.5f);
    EXPECT_EQ(light.flareSize2Growing, 1);
    stepTo(81 + 45);
    EXPECT_EQ(light.flareSize2Growing, 1);
    stepTo(81 + 46);
    EXPECT_FLOAT_EQ(light.flareSize2, 101.5f);
    EXPECT_EQ(light.flareSize2Growing, 0);
    EXPECT_EQ(light.position, (Point{1, 2, 3}));
}
}
