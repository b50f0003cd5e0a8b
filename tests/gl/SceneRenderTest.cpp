#include "timeline/DemoFiles.h"
#include "scene3d/FlareImages.h"
#include "scene3d/Scene3D.h"
#include "scene3d/SceneWriter.h"
#include "support/GlTestContext.h"
#include "support/TestFiles.h"
#include "support/TestJpeg.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <random>
#include <vector>

namespace {
using Point = std::array<float, 3>;
using Rgb = std::array<int, 3>;

constexpr int side = 64;

// The world x (or y) on the plane z = 0 that lands on the centre of pixel column (row) i,
// seen by a camera 10 units in front of the plane with a 90-degree field of view.
float centreOf(int i) { return (float(i) + 0.5f - side / 2) * 10.0f / (side / 2); }

bool lit(const Rgb& p) { return p[0] + p[1] + p[2] > 60; }

// A small scene built through the model, with white textures everywhere so that each
// fragment shows the vertex colour (times alpha 0.4 over what is below it).
class SceneRender : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        const GLubyte whitePixel[3] = {255, 255, 255};
        glGenTextures(1, &white);
        glBindTexture(GL_TEXTURE_2D, white);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, 3, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, whitePixel);
        scene.beginBuild(0, 0);
        scene.lightsEnabled = 0;  // keep the vertex colours the tests give
    }

    void addCamera(Point eye, Point target, float roll = 0.0f)
    {
        SceneCamera& camera = scene.addCamera("Camera");
        camera.eye = eye;
        camera.target = target;
        camera.roll = roll;
    }

    // One object of the given triangles (three corners each, counter-clockwise seen from
    // +z), every vertex in the given colour.
    SceneObject& addMesh(const char* name, const std::vector<Point>& corners, Point colour = {1, 1, 1})
    {
        SceneObject& object = scene.addObject(name);
        for (std::size_t i = 0; i < corners.size(); ++i) {
            SceneVertex v;
            v.x = corners[i][0];
            v.y = corners[i][1];
            v.z = corners[i][2];
            object.vertices.push_back(v);
            if (i % 3 == 2) {
                SceneFace f;
                f.a = std::uint32_t(i - 2);
                f.b = std::uint32_t(i - 1);
                f.c = std::uint32_t(i);
                f.nz = 1.0f;
                object.faces.push_back(f);
            }
        }
        object.finishMesh();
        for (SceneVertex& v : object.vertices) {
            v.r = colour[0];
            v.g = colour[1];
            v.b = colour[2];
        }
        return object;
    }

    // Set-up as the director does it, then the textures a real upload would give.
    void ready()
    {
        scene.setupView(side, side);
        scene.materialTextures.fill(white);
        scene.flareTextures.fill(white);
    }

    void frame(std::uint8_t camera = 0)
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene.renderFrame(camera);
    }

    std::array<GLfloat, 16> matrix(GLenum which)
    {
        std::array<GLfloat, 16> m{};
        glGetFloatv(which, m.data());
        return m;
    }

    // The far plane of the current perspective projection.
    double farPlane()
    {
        auto m = matrix(GL_PROJECTION_MATRIX);
        return double(m[14]) / (double(m[10]) + 1.0);
    }

    int litCount()
    {
        auto rgb = readAll();
        int count = 0;
        for (std::size_t i = 0; i < rgb.size(); i += 3)
            count += lit({rgb[i], rgb[i + 1], rgb[i + 2]});
        return count;
    }

    GLuint white = 0;
    Scene3D scene;
};

void expectNear(const Rgb& got, const Rgb& want, int tolerance = 2)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << "channel " << i;
}

// A triangle covering pixels 32..47 (left and bottom) of a 64 x 64 picture from camera 0.
const std::vector<Point> cornerTriangle = {{0, 0, 0}, {5, 0, 0}, {0, 5, 0}};

TEST_F(SceneRender, TriangleLandsOnItsPixelsThroughEachCamera)
{
    addCamera({0, 0, 10}, {0, 0, 0});
    addCamera({5, 0, 10}, {5, 0, 0});  // 5 units to the right: the picture moves 16 pixels left
    addMesh("tri", cornerTriangle);
    ready();
    struct Case {
        std::uint8_t camera;
        int litX, darkX;
    };
    for (Case c : {Case{0, 34, 18}, Case{1, 18, 34}}) {
        SCOPED_TRACE(int(c.camera));
        frame(c.camera);
        // White at alpha 0.4, with the slightest fog at distance 10.
        expectNear(pixel(c.litX, 34), {102, 102, 102});
        EXPECT_FALSE(lit(pixel(c.darkX, 34)));
        EXPECT_FALSE(lit(pixel(c.litX, 30)));
        EXPECT_FALSE(lit(pixel(c.litX + 14, 34 + 14)));  // beyond the slanted edge
    }
}

TEST_F(SceneRender, CameraPastTheLastOrNoCameraDrawsNothingAndLeavesTheState)
{
    addCamera({0, 0, 10}, {0, 0, 0});
    addMesh("tri", cornerTriangle);
    ready();
    glTranslatef(1, 2, 3);
    auto modelview = matrix(GL_MODELVIEW_MATRIX);
    auto projection = matrix(GL_PROJECTION_MATRIX);
    frame(1);
    EXPECT_EQ(litCount(), 0);
    EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), modelview);
    EXPECT_EQ(matrix(GL_PROJECTION_MATRIX), projection);

    // A scene whose file could not be read: no cameras, nothing else either.
    Scene3D empty;
    empty.setupView(side, side);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    empty.renderFrame(0);
    EXPECT_EQ(litCount(), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(SceneRender, FarPlaneComesFromCameraZeroWhicheverCameraRenders)
{
    addCamera({0, 0, 0}, {1.5f, 1.5f, 1.5f});  // each square 2.25 counts as 2: reach sqrt(6)
    addCamera({0, 0, 20}, {0, 0, 0});
    addMesh("tri", cornerTriangle);
    ready();
    EXPECT_NEAR(farPlane(), 4.0 * std::sqrt(6.0), 1e-3);
    for (std::uint8_t camera : {0, 1}) {
        frame(camera);
        EXPECT_NEAR(farPlane(), 6.0 * std::sqrt(6.0), 1e-3);
    }
    // Camera 1 is 20 units away, beyond the far plane of about 14.7: nothing shows.
    EXPECT_EQ(litCount(), 0);
}

TEST_F(SceneRender, FieldOfViewAndAspectShapeTheFramesProjection)
{
    openPicture(80, 40);
    addCamera({0, 0, 10}, {0, 0, 0});
    scene.setFieldOfView(45.0f);
    scene.setupView(80, 40);
    // The start projection keeps 90 degrees whatever the field of view.
    EXPECT_NEAR(matrix(GL_PROJECTION_MATRIX)[5], 1.0, 1e-6);
    EXPECT_NEAR(matrix(GL_PROJECTION_MATRIX)[0], 0.5, 1e-6);
    scene.renderFrame(0);
    const double focal = 1.0 / std::tan(std::numbers::pi / 8);
    EXPECT_NEAR(matrix(GL_PROJECTION_MATRIX)[5], focal, 1e-5);
    EXPECT_NEAR(matrix(GL_PROJECTION_MATRIX)[0], focal / 2, 1e-5);
}

TEST_F(SceneRender, RenderTypeChoosesThePrimitive)
{
    // Two faces whose corners sit on pixel centres; the strip joins the last corner of the
    // first face (40, 46) to the first corner of the second (20, 46) along row 46.
    auto at = [](int x, int y) { return Point{centreOf(x), centreOf(y), 0}; };
    addCamera({0, 0, 10}, {0, 0, 0});
    ready();
    struct Case {
        std::int32_t renderType;
        int vertexLit, joinLit, insideLit;  // -1: not looked at
        int points;                         // lit pixels in all, -1: not counted
    };
    const Case cases[] = {
        {1, 1, 0, 0, 6}, {2, 1, 1, 0, -1}, {3, -1, 0, 1, -1}, {10, -1, 0, 1, -1},
        {30, -1, 0, 1, -1}, {0, 0, 0, 0, 0}, {4, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.renderType);
        scene.objects.clear();
        scene.objectCount = 0;
        SceneObject& object =
            addMesh("two", {at(40, 36), at(50, 36), at(40, 46), at(20, 46), at(10, 36), at(20, 36)});
        object.setAttribute("RENDER_TYPE", c.renderType);
        frame();
        if (c.vertexLit >= 0) {
            EXPECT_EQ(lit(pixel(50, 36)), bool(c.vertexLit));
        }
        EXPECT_EQ(lit(pixel(30, 46)), bool(c.joinLit));
        EXPECT_EQ(lit(pixel(43, 39)), bool(c.insideLit));
        if (c.points >= 0) {
            EXPECT_EQ(litCount(), c.points);
        }
    }
}

TEST_F(SceneRender, FillerTypeDecidesTheCornerColours)
{
    addCamera({0, 0, 10}, {0, 0, 0});
    ready();
    enum Colouring { firstCorner, eachCorner, nothing };
    struct Case {
        std::int32_t filler, transparency;
        Colouring colouring;
    };
    const Case cases[] = {
        {20, 301, firstCorner},
        {30, 301, firstCorner},
        {40, 302, eachCorner},
        {40, 301, nothing},  // another filler without 302: the faces are skipped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filler);
        scene.objects.clear();
        scene.objectCount = 0;
        // Corners a red at (0, 0), b green at (9, 0), c blue at (0, 9).
        SceneObject& object = addMesh("rgb", {{0, 0, 0}, {9, 0, 0}, {0, 9, 0}}, {0, 0, 0});
        object.vertices[0].r = 1;
        object.vertices[1].g = 1;
        object.vertices[2].b = 1;
        object.setAttribute("FILLER_TYPE", c.filler);
        object.setAttribute("TRANSP_TYPE", c.transparency);
        frame();
        for (auto [x, y] : {std::array<int, 2>{33, 33}, {55, 34}, {34, 55}}) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            // The corner weights at the pixel's centre.
            const double b = (x + 0.5 - 32) / 3.2 / 9, cWeight = (y + 0.5 - 32) / 3.2 / 9;
            const double a = 1 - b - cWeight;
            Rgb want = {0, 0, 0};
            if (c.colouring == firstCorner)
                want = {102, 0, 0};
            if (c.colouring == eachCorner)
                want = {int(std::lround(102 * a)), int(std::lround(102 * b)), int(std::lround(102 * cWeight))};
            expectNear(pixel(x, y), want, 3);
        }
    }
}

TEST_F(SceneRender, TransparencyAndHiddenAttributesCarryOverToLaterObjects)
{
    // Object A covers the left half of the picture behind object B, which covers the middle;
    // both in grey 0.5 over a background of 0.25.
    addCamera({0, 0, 10}, {0, 0, 0});
    ready();
    struct Case {
        std::int32_t aTransparency, aHidden, bTransparency;
        int aOnly, overlap;
    };
    // 0.4 x 0.5 = 51 from each object; normal blending keeps 0.6 of what lies below, additive
    // keeps all of it. Background 64.
    const Case cases[] = {
        {301, 0, 301, 89, 105},
        {302, 0, 301, 115, 166},  // A makes B additive too
        {301, 0, 302, 89, 140},
        {302, 1, 301, 64, 115},  // hidden, yet its blend function stays for B
        {301, 1, 301, 64, 89},
        {301, 256, 301, 89, 105},  // the low 8 bits of 256: visible
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.aTransparency << " " << c.aHidden << " " << c.bTransparency);
        scene.objects.clear();
        scene.objectCount = 0;
        addMesh("a", {{-10, -10, -1}, {0, -10, -1}, {0, 10, -1}, {-10, -10, -1}, {0, 10, -1}, {-10, 10, -1}},
                {0.5f, 0.5f, 0.5f});
        addMesh("b", {{-5, -10, 0}, {5, -10, 0}, {5, 10, 0}, {-5, -10, 0}, {5, 10, 0}, {-5, 10, 0}},
                {0.5f, 0.5f, 0.5f});
        scene.setObjectAttribute("a", "TRANSP_TYPE", c.aTransparency);
        scene.setObjectAttribute("a", "HIDDEN_TYPE", c.aHidden);
        scene.setObjectAttribute("b", "TRANSP_TYPE", c.bTransparency);
        for (int frameNumber = 0; frameNumber < 2; ++frameNumber) {  // the same in every frame
            glClearColor(0.25f, 0.25f, 0.25f, 0);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            scene.renderFrame(0);
            EXPECT_NEAR(pixel(4, 32)[0], c.aOnly, 2);
            EXPECT_NEAR(pixel(26, 32)[0], c.overlap, 2);
        }
    }
}

TEST_F(SceneRender, FogTurnsDistantObjectsToTheFogColour)
{
    struct Case {
        float distance;
        Rgb want;
    };
    // Linear fog from 0.1 to 3000 towards (0.3, 0.3, 0.5), then alpha 0.4 over black.
    const Case cases[] = {{2000, {54, 54, 68}}, {3500, {31, 31, 51}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        scene.beginBuild(0, 0);
        scene.lightsEnabled = 0;
        addCamera({0, 0, c.distance}, {0, 0, 0});
        addMesh("far", {{-c.distance, -c.distance, 0}, {c.distance, -c.distance, 0}, {0, c.distance, 0}});
        ready();
        frame();
        expectNear(pixel(32, 32), c.want);
    }
}

TEST_F(SceneRender, CameraRollTurnsThePicture)
{
    struct Case {
        float roll;
        int x, y;
    };
    for (Case c : {Case{0, 51, 32}, Case{90, 32, 51}, Case{180, 12, 32}, Case{-90, 32, 12}}) {
        SCOPED_TRACE(c.roll);
        scene.beginBuild(0, 0);
        scene.lightsEnabled = 0;
        addCamera({0, 0, 10}, {0, 0, 0}, c.roll);
        addMesh("right", {{4, -1, 0}, {8, -1, 0}, {6, 2, 0}});  // around (6, 0): pixel (51, 32)
        ready();
        frame();
        EXPECT_TRUE(lit(pixel(c.x, c.y)));
        EXPECT_FALSE(lit(pixel(side - 1 - c.x, side - 1 - c.y)));
    }
}

TEST_F(SceneRender, FlareQuadsAddTheLightColourAtTheLightsPlace)
{
    addCamera({0, 0, 10}, {0, 0, 0});
    SceneLight& light = scene.addLight();
    light.color = {0.25f, 0.5f, 0.0f};
    light.flareSize1 = 2.0f;  // 2 / 10 x 32 = 6.4 pixels from the centre
    light.flareSize2 = 1.0f;  // layers 2 and 3: 3.2 pixels
    ready();
    scene.lightsEnabled = 1;
    glClearColor(0.0f, 0.0f, 0.25f, 0);
    frame();
    // Three layers at the centre, one between 3.2 and 6.4 pixels, none beyond; on top of
    // the background's blue.
    expectNear(pixel(32, 32), {191, 255, 64});
    expectNear(pixel(37, 32), {64, 128, 64});
    expectNear(pixel(39, 32), {0, 0, 64});
    // Layer 1 covers pixel centres 26 ... 37 on each axis.
    int covered = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            covered += pixel(x, y)[1] > 0;
    EXPECT_EQ(covered, 12 * 12);
    EXPECT_FLOAT_EQ(scene.lights[0].eyePosition[2], -10.0f);

    // flareOn 0: no quads, but the eye-space position is still worked out.
    scene.lights[0].flareOn = 0;
    scene.lights[0].position = {1, 2, 3};
    glClearColor(0, 0, 0, 0);
    frame();
    EXPECT_EQ(litCount(), 0);
    EXPECT_FLOAT_EQ(scene.lights[0].eyePosition[0], 1.0f);
    EXPECT_FLOAT_EQ(scene.lights[0].eyePosition[1], 2.0f);
    EXPECT_FLOAT_EQ(scene.lights[0].eyePosition[2], -7.0f);
}

TEST_F(SceneRender, MeshInFrontHidesTheFlare)
{
    addCamera({0, 0, 10}, {0, 0, 0});
    addMesh("front", {{-10, -10, 1}, {0, -10, 1}, {0, 10, 1}, {-10, -10, 1}, {0, 10, 1}, {-10, 10, 1}});
    SceneLight& light = scene.addLight();
    light.color = {1, 1, 1};
    light.flareSize1 = 2.0f;
    light.glowRadius = 0.0f;  // no glow: the mesh keeps the grey of the reset
    ready();
    scene.lightsEnabled = 1;
    frame();
    expectNear(pixel(28, 32), {51, 51, 51});  // the left half of the flare lies behind the mesh
    expectNear(pixel(36, 32), {255, 255, 255});
}

TEST_F(SceneRender, VertexGlowColoursThePixels)
{
    // Light at the origin, radius 100, intensity 1, red; the triangle's first corner at
    // (50, 50, 0) gains red 1 - sqrt(5000) / 100.
    addCamera({50, 50, 10}, {50, 50, 0});
    addMesh("lit", {{50, 50, 0}, {55, 50, 0}, {50, 55, 0}});
    SceneLight& light = scene.addLight();
    light.color = {1, 0, 0};
    light.setGlowRadius(100);
    light.setGlowIntensity(1);
    light.flareOn = 0;
    ready();
    scene.lightsEnabled = 1;
    frame();
    expectNear(pixel(34, 34), {81, 51, 51});
    EXPECT_NEAR(scene.objects[0].vertices[0].r, 0.7929f, 1e-4);
}

TEST_F(SceneRender, SetupViewSetsTheStateTheFramesRelyOn)
{
    addCamera({0, 0, 0}, {3, 4, 0});  // reach 5
    ready();
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], side);
    EXPECT_EQ(viewport[3], side);
    EXPECT_EQ(scene.viewportWidth, side);
    EXPECT_NEAR(farPlane(), 20.0, 1e-3);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    GLint value = 0;
    glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &value);
    EXPECT_EQ(value, GL_SPHERE_MAP);
    glGetTexGeniv(GL_T, GL_TEXTURE_GEN_MODE, &value);
    EXPECT_EQ(value, GL_SPHERE_MAP);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &value);
    EXPECT_EQ(value, 1);
    glGetIntegerv(GL_FOG_MODE, &value);
    EXPECT_EQ(value, GL_LINEAR);
    GLfloat fog[4] = {};
    glGetFloatv(GL_FOG_START, fog);
    EXPECT_FLOAT_EQ(fog[0], 0.1f);
    glGetFloatv(GL_FOG_END, fog);
    EXPECT_FLOAT_EQ(fog[0], 3000.0f);
    glGetFloatv(GL_FOG_COLOR, fog);
    EXPECT_FLOAT_EQ(fog[0], 0.3f);
    EXPECT_FLOAT_EQ(fog[1], 0.3f);
    EXPECT_FLOAT_EQ(fog[2], 0.5f);
    EXPECT_FLOAT_EQ(fog[3], 0.0f);
    glGetIntegerv(GL_MATRIX_MODE, &value);
    EXPECT_EQ(value, GL_MODELVIEW);
}

TEST_F(SceneRender, FrameLeavesTheStateLaterPassesRelyOn)
{
    for (std::uint8_t useGlLight : {0, 1}) {
        SCOPED_TRACE(int(useGlLight));
        scene.beginBuild(0, 0);
        addCamera({0, 0, 10}, {0, 0, 0});
        addMesh("shiny", cornerTriangle).fillerType = 30;
        scene.addLight().useGlLight = useGlLight;
        ready();
        glDisable(GL_LIGHTING);
        glTranslatef(1, 2, 3);
        auto modelview = matrix(GL_MODELVIEW_MATRIX);
        frame();
        GLint value = 0;
        glGetIntegerv(GL_MATRIX_MODE, &value);
        EXPECT_EQ(value, GL_MODELVIEW);
        EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), modelview);
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        glGetIntegerv(GL_BLEND_DST, &value);
        EXPECT_EQ(value, GL_ONE);
        GLboolean depthWrites = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
        EXPECT_TRUE(depthWrites);
        EXPECT_TRUE(glIsEnabled(GL_FOG));
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));
        // Lighting as the glow pass left it: on when a light drives a GL light.
        EXPECT_EQ(bool(glIsEnabled(GL_LIGHTING)), bool(useGlLight));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(SceneRender, SphereMapFillerPreparesTheMaterialOfEveryObjectOfThatName)
{
    addCamera({0, 0, 10}, {0, 0, 0});
    addMesh("m_trans", cornerTriangle);
    addMesh("other", cornerTriangle);
    addMesh("m_trans", cornerTriangle);
    ready();
    GLuint textures[2] = {};
    glGenTextures(2, textures);
    for (GLuint texture : textures) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    }
    scene.materialTextures[0] = textures[0];
    scene.materialTextures[1] = textures[1];
    scene.objects[1].materialIndex = 1;
    auto minFilterOf = [](GLuint texture) {
        glBindTexture(GL_TEXTURE_2D, texture);
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
        return value;
    };

    scene.setObjectAttribute("m_trans", "FILLER_TYPE", 20);  // the attribute only
    EXPECT_EQ(minFilterOf(textures[0]), GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    scene.setObjectAttribute("nobody", "FILLER_TYPE", 30);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));

    scene.setObjectAttribute("m_trans", "FILLER_TYPE", 30);
    EXPECT_EQ(scene.objects[0].fillerType, 30);
    EXPECT_EQ(scene.objects[1].fillerType, 20);
    EXPECT_EQ(scene.objects[2].fillerType, 30);
    EXPECT_EQ(minFilterOf(textures[0]), GL_LINEAR);
    EXPECT_EQ(minFilterOf(textures[1]), GL_LINEAR_MIPMAP_NEAREST);
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(value, GL_REPEAT);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_T));
    // Generation stays on until the mesh pass's first sphere-mapped object is drawn.
    frame();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
}

TEST_F(SceneRender, WrittenSceneLoadsAndShowsItsMaterialAndTheFlaresInLayerOrder)
{
    // The whole way the demo goes: file, loading, view, textures, frame. Flare layer 1 takes
    // raw3 (blue here), layer 2 raw2 (green), layer 3 raw1 (red).
    TestDir dir;
    std::filesystem::create_directories(dir.file("escena"));
    writeBytes(dir.file("escena/raw3.dat"), encodeJpeg(makeSolidImage(16, 16, 0, 0, 250)));
    writeBytes(dir.file("escena/raw2.dat"), encodeJpeg(makeSolidImage(16, 16, 0, 250, 0)));
    writeBytes(dir.file("escena/raw1.dat"), encodeJpeg(makeSolidImage(16, 16, 250, 0, 0)));
    addCamera({0, 0, 10}, {0, 0, 0});
    scene.addMaterial(encodeJpeg(makeSolidImage(16, 16, 200, 100, 50)));
    addMesh("tri", {{-8, -3, 0}, {-2, -3, 0}, {-5, 3, 0}});  // around pixel (16, 32)
    scene.addLight().position = {5, 0, 0};                    // pixel (48, 32)
    ASSERT_TRUE(SceneWriter::writeFile(scene, dir.file("scene.h3d")));

    Scene3D loaded;
    loaded.loadH3D(dir.file("scene.h3d").c_str());
    ASSERT_EQ(loaded.loadStatus, 0) << loaded.loadError;
    const auto home = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    loaded.setupView(side, side);
    FlareImages flares(DemoFiles::flarePaths());
    loaded.createTextures(flares);
    std::filesystem::current_path(home);
    SceneLight& light = loaded.light(0);
    light.color = {1, 1, 1};
    light.flareSize1 = 2.0f;  // 6.4 pixels
    light.flareSize2 = 1.0f;  // 3.2 pixels
    light.setGlowRadius(1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    loaded.renderFrame(0);
    // Grey 0.5 from the glow pass's reset, times the texel, at alpha 0.4.
    expectNear(pixel(16, 32), {40, 20, 10}, 3);
    expectNear(pixel(48, 32), {250, 250, 250}, 6);
    expectNear(pixel(53, 32), {0, 0, 250}, 6);
}

// The corners of an object as the renderer's table lists the calls, every value for every
// corner, in immediate mode: what the renderer, which draws them from arrays, must draw pixel
// for pixel, leaving the same current values.
void drawPerCorner(const SceneObject& o, GLenum primitive)
{
    const bool skipped = o.fillerType != 20 && o.fillerType != 30 && o.transparencyType != 302;
    glBegin(primitive);
    for (std::size_t i = 0; i < o.faces.size() && !skipped; ++i) {
        const SceneFace& f = o.faces[i];
        const SceneVertex* c[3] = {&o.vertices[f.a], &o.vertices[f.b], &o.vertices[f.c]};
        const std::uint32_t t[3] = {o.faceTexA[i], o.faceTexB[i], o.faceTexC[i]};
        if (o.transparencyType == 302 && o.fillerType != 20 && o.fillerType != 30)
            glNormal3f(f.nx, f.ny, f.nz);
        for (int k = 0; k < 3; ++k) {
            if (o.fillerType == 20) {
                glColor4f(c[0]->r, c[0]->g, c[0]->b, 0.4f);
                glNormal3f(f.nx, f.ny, f.nz);
                if (o.textured())
                    glTexCoord2f(o.texU[t[k]], o.texV[t[k]]);
            } else if (o.fillerType == 30) {
                glColor4f(c[0]->r, c[0]->g, c[0]->b, 0.4f);
                if (k < 2)
                    glNormal3f(c[k]->nx, c[k]->ny, c[k]->nz);
                else
                    glNormal3f(f.nx, f.ny, f.nz);
            } else {
                if (o.textured())
                    glTexCoord2f(o.texU[t[k]], o.texV[t[k]]);
                glColor4f(c[k]->r, c[k]->g, c[k]->b, 0.4f);
            }
            glVertex3f(c[k]->x, c[k]->y, c[k]->z);
        }
    }
    glEnd();
}

std::array<GLfloat, 12> currentValues()
{
    std::array<GLfloat, 12> values{};
    glGetFloatv(GL_CURRENT_COLOR, &values[0]);
    glGetFloatv(GL_CURRENT_NORMAL, &values[4]);
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, &values[7]);
    return values;
}

TEST_F(SceneRender, ArrayDrawGivesThePixelsAndCurrentValuesOfPerCornerCalls)
{
    addCamera({0, 0, 12}, {0, 0, 0});
    std::mt19937 random(11);
    std::uniform_real_distribution<float> across(-9.0f, 9.0f), deep(-3.0f, 3.0f), shade(0.0f, 1.3f), unit(-1.0f, 1.0f);
    SceneObject& mesh = scene.addObject("mesh");
    for (int i = 0; i < 90; ++i) {
        SceneVertex v;
        v.x = across(random);
        v.y = across(random);
        v.z = deep(random);
        mesh.vertices.push_back(v);
        mesh.texU.push_back(shade(random));
        mesh.texV.push_back(shade(random));
    }
    for (int i = 0; i < 60; ++i) {
        SceneFace f;
        f.a = std::uint32_t(random() % 90);
        f.b = std::uint32_t(random() % 90);
        f.c = std::uint32_t(random() % 90);
        f.nx = unit(random);
        f.ny = unit(random);
        f.nz = 1.0f;
        mesh.faces.push_back(f);
    }
    mesh.finishMesh();
    for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
        mesh.faceTexA[i] = std::uint32_t(random() % 90);
        mesh.faceTexB[i] = std::uint32_t(random() % 90);
        mesh.faceTexC[i] = std::uint32_t(random() % 90);
    }
    for (SceneVertex& v : mesh.vertices) {
        v.r = shade(random);
        v.g = shade(random);
        v.b = shade(random);
    }
    // Runs of equal colours and normals, as the glow's grey and flat parts of a mesh give.
    for (std::size_t i = 0; i < mesh.vertices.size(); i += 2)
        mesh.vertices[i].r = mesh.vertices[i].g = mesh.vertices[i].b = 0.5f;
    for (std::size_t i = 0; i < 20; ++i)
        mesh.faces[i].nx = mesh.faces[i].ny = 0.0f;
    ready();
    // A texture whose texels differ, so that every texture coordinate shows.
    std::vector<GLubyte> checker(16 * 16 * 3);
    for (std::size_t i = 0; i < checker.size(); ++i)
        checker[i] = GLubyte((i * 37) % 251);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, 16, 16, 0, GL_RGB, GL_UNSIGNED_BYTE, checker.data());
    frame();  // the projection of the frame; the modelview is set below as the frame sets it

    const std::vector<float> allTexU = mesh.texU, allTexV = mesh.texV;
    // Lit, so that the normals show too (a light that a scene's useGlLight switches on).
    glEnable(GL_LIGHT0);
    for (int pass = 0; pass < 4; ++pass) {
        const bool textured = pass < 2, lit = pass % 2 == 1;
        mesh.texU = textured ? allTexU : std::vector<float>();
        mesh.texV = textured ? allTexV : std::vector<float>();
        if (lit)
            glEnable(GL_LIGHTING);
        else
            glDisable(GL_LIGHTING);
        for (std::int32_t render : {1, 2, 3}) {
            for (std::int32_t filler : {20, 30, 40}) {
                for (std::int32_t transparency : {301, 302}) {
                    SCOPED_TRACE("textured " + std::to_string(textured) + ", lit " + std::to_string(lit) + ", render " + std::to_string(render) +
                                 ", filler " + std::to_string(filler) + ", transparency " + std::to_string(transparency));
                    mesh.renderType = render;
                    mesh.fillerType = filler;
                    mesh.transparencyType = transparency;
                    std::vector<std::uint8_t> pictures[2];
                    std::array<GLfloat, 12> after[2];
                    for (int way = 0; way < 2; ++way) {
                        // A known current state before the draw, as the pass before leaves one.
                        glColor4f(0.3f, 0.2f, 0.1f, 1.0f);
                        glNormal3f(0.0f, 1.0f, 0.0f);
                        glTexCoord2f(0.5f, 0.25f);
                        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                        glLoadIdentity();
                        gluLookAt(0, 0, 12, 0, 0, 0, 0, 1, 0);
                        glEnable(GL_BLEND);
                        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                        glBindTexture(GL_TEXTURE_2D, textured ? texture : 0);
                        if (filler == 30) {
                            glEnable(GL_TEXTURE_GEN_S);
                            glEnable(GL_TEXTURE_GEN_T);
                        }
                        if (way == 0) {
                            mesh.draw();
                        } else {
                            if (transparency == 302)
                                glBlendFunc(GL_SRC_ALPHA, GL_ONE);
                            drawPerCorner(mesh, render == 1 ? GL_POINTS : render == 2 ? GL_LINE_STRIP : GL_TRIANGLES);
                        }
                        glDisable(GL_TEXTURE_GEN_S);
                        glDisable(GL_TEXTURE_GEN_T);
                        after[way] = currentValues();
                        pictures[way] = readAll();
                    }
                    for (GLenum array : {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY})
                        EXPECT_FALSE(glIsEnabled(array)) << "client array " << array << " left on";
                    EXPECT_TRUE(pictures[0] == pictures[1]) << "the pictures differ";
                    EXPECT_EQ(after[0], after[1]);
                    if (filler != 40 || transparency == 302) {
                        int shown = 0;
                        for (std::size_t i = 0; i < pictures[0].size(); i += 3)
                            shown += pictures[0][i] + pictures[0][i + 1] + pictures[0][i + 2] > 30;
                        EXPECT_GT(shown, 20);
                    }
                }
            }
        }
    }
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(SceneRender, ObjectsWithoutTextureCoordinatesDrawInTheirVertexColour)
{
    addCamera({0, 0, 10}, {0, 0, 0});
    addMesh("textured", cornerTriangle);
    SceneObject& bare = addMesh("bare", {{-5, -5, 0}, {0, -5, 0}, {-5, 0, 0}});  // pixels 16..31
    bare.texU.clear();
    bare.texV.clear();
    ready();
    const GLubyte redPixel[3] = {255, 0, 0};
    GLuint red = 0;
    glGenTextures(1, &red);
    glBindTexture(GL_TEXTURE_2D, red);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, redPixel);
    scene.materialTextures.fill(red);
    frame();
    expectNear(pixel(34, 34), {102, 0, 0});
    expectNear(pixel(18, 18), {102, 102, 102});

    // A scene without materials, from its file: every object is drawn untextured.
    Scene3D plain;
    plain.beginBuild(0, 0);
    SceneCamera& camera = plain.addCamera("Camera01");
    camera.eye = {0, 0, 10};
    SceneObject& object = plain.addObject("tri");
    object.vertices = {SceneVertex{0, 0, 0}, SceneVertex{5, 0, 0}, SceneVertex{0, 5, 0}};
    object.faces = {SceneFace{0, 1, 2, 0, 0, 1}};
    object.finishMesh();
    TestDir dir;
    ASSERT_TRUE(SceneWriter::writeFile(plain, dir.file("plain.h3d")));
    Scene3D loaded;
    loaded.loadH3D(dir.file("plain.h3d").c_str());
    ASSERT_EQ(loaded.loadStatus, 0) << loaded.loadError;
    ASSERT_EQ(loaded.materialCount, 0u);
    loaded.setupView(side, side);
    loaded.lightsEnabled = 0;
    loaded.objects[0].resetGlowColours();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    loaded.renderFrame(0);
    expectNear(pixel(34, 34), {51, 51, 51});
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
}
