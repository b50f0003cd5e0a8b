// The scene renderer's costs against their floors:
// - the vertex glow in ns per vertex and light, against a loop that only reads the same
//   vertex positions (the memory floor);
// - Scene3D::renderFrame of a 20,000-triangle scene at 800 x 600 on the offscreen context,
//   against the same triangles sent in one bare glBegin/glEnd, and against renderFrame's
//   own GL calls replayed from arrays with every corner worked out beforehand (the GL side of
//   the same picture: what our code could at best come down to).
#include "platform/Gl.h"
#include "platform/GlSurface.h"
#include "scene3d/Scene3D.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {
constexpr int glowVertices = 60000;
constexpr int glowLights = 4;

// Vertices spread through a 400 x 400 x 50 box, the lights inside it with the default
// radius of 120: about a sixth of the vertex-light pairs pass the quick test. In mesh order
// neighbours in memory are neighbours in space, as in a modelled mesh; shuffled, the
// quick test's outcome is unpredictable from one vertex to the next.
struct GlowScene {
    std::vector<SceneObject> objects;
    std::vector<SceneLight> lights;

    explicit GlowScene(bool shuffled)
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> across(-200.0f, 200.0f), deep(-25.0f, 25.0f);
        objects.resize(1);
        SceneObject& object = objects[0];
        object.setDefaultAttributes();
        object.vertices.resize(glowVertices);
        constexpr int row = 245;
        for (int i = 0; i < glowVertices; ++i) {
            SceneVertex& v = object.vertices[i];
            v.x = -200.0f + 400.0f * float(i % row) / row;
            v.y = -200.0f + 400.0f * float(i / row) / row;
            v.z = deep(random);
        }
        if (shuffled)
            std::shuffle(object.vertices.begin(), object.vertices.end(), random);
        object.finishMesh();
        lights.resize(glowLights);
        for (int i = 0; i < glowLights; ++i) {
            lights[i].setDefaults(std::uint32_t(i));
            lights[i].position = {across(random) / 2, across(random) / 2, 0.0f};
            lights[i].color = {1.0f, 0.5f, 0.25f};
        }
    }

    double quickTestShare() const
    {
        double passed = 0;
        for (const SceneLight& light : lights)
            for (const SceneVertex& v : objects[0].vertices)
                passed += std::fabs(light.position[0] - v.x) + std::fabs(light.position[1] - v.y) +
                              std::fabs(light.position[2] - v.z) - 2.1f <
                          light.glowRadius;
        return passed / (double(lights.size()) * double(objects[0].vertices.size()));
    }
};

// Seconds per vertex and light (printed with an SI prefix: 1.3n is 1.3 ns).
void perVertexAndLight(benchmark::State& state, double pairsPerIteration)
{
    state.counters["per_vertex_light"] = benchmark::Counter(
        pairsPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_VertexGlow(benchmark::State& state)
{
    GlowScene scene(state.range(0) != 0);
    for (auto _ : state) {
        for (SceneLight& light : scene.lights)
            light.applyVertexGlow(scene.objects.data(), std::uint32_t(scene.objects.size()));
        benchmark::ClobberMemory();
    }
    perVertexAndLight(state, double(glowVertices) * glowLights);
    state.counters["quick_test_passed"] = scene.quickTestShare();
}
BENCHMARK(BM_VertexGlow)->ArgName("shuffled")->Arg(0)->Arg(1);

// The floor: one pass per light that reads the positions and nothing else.
void BM_VertexPositionsReadOnly(benchmark::State& state)
{
    GlowScene scene(false);
    for (auto _ : state) {
        for (int light = 0; light < glowLights; ++light) {
            const SceneVertex* v = scene.objects[0].vertices.data();
            const SceneVertex* end = v + scene.objects[0].vertices.size();
            // Four sums, so that the additions do not wait on each other and the loop runs
            // at the speed of the loads.
            float sum0 = 0.0f, sum1 = 0.0f, sum2 = 0.0f, sum3 = 0.0f;
            for (; end - v >= 4; v += 4) {
                sum0 += v[0].x + v[0].y + v[0].z;
                sum1 += v[1].x + v[1].y + v[1].z;
                sum2 += v[2].x + v[2].y + v[2].z;
                sum3 += v[3].x + v[3].y + v[3].z;
            }
            for (; v != end; ++v)
                sum0 += v->x + v->y + v->z;
            benchmark::DoNotOptimize(sum0 + sum1 + sum2 + sum3);
        }
    }
    perVertexAndLight(state, double(glowVertices) * glowLights);
}
BENCHMARK(BM_VertexPositionsReadOnly);

constexpr int pictureWidth = 800;
constexpr int pictureHeight = 600;
constexpr int gridSide = 100;  // 100 x 100 quads: 20,000 triangles

GlSurface& surface()
{
    static GlSurface picture;
    if (!picture.isOpen() && !picture.openOffscreen(pictureWidth, pictureHeight))
        std::fprintf(stderr, "bench_render: no offscreen OpenGL context\n");
    return picture;
}

GLuint checkerTexture(int side)
{
    std::vector<GLubyte> pixels(std::size_t(side) * side * 3);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            for (int c = 0; c < 3; ++c)
                pixels[(std::size_t(y) * side + x) * 3 + c] = ((x / 8 + y / 8) % 2) ? 230 : 90;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, side, side, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return texture;
}

// A rippled grid filling most of the picture, four lights with flares, one material.
void buildFrameScene(Scene3D& scene)
{
    scene.beginBuild(0, 0);
    SceneCamera& camera = scene.addCamera("Camera01");
    camera.eye = {0.0f, 0.0f, 220.0f};
    camera.target = {0.0f, 0.0f, 0.0f};
    SceneObject& grid = scene.addObject("grid");
    const float cell = 400.0f / gridSide;
    for (int y = 0; y <= gridSide; ++y)
        for (int x = 0; x <= gridSide; ++x) {
            SceneVertex v;
            v.x = -200.0f + cell * x;
            v.y = -150.0f + cell * 0.75f * y;
            v.z = 10.0f * float((x + y) % 7) / 7.0f;
            grid.vertices.push_back(v);
            grid.texU.push_back(float(x) / gridSide);
            grid.texV.push_back(float(y) / gridSide);
        }
    auto at = [](int x, int y) { return std::uint32_t(y * (gridSide + 1) + x); };
    for (int y = 0; y < gridSide; ++y)
        for (int x = 0; x < gridSide; ++x) {
            for (auto [a, b, c] : {std::array<std::uint32_t, 3>{at(x, y), at(x + 1, y), at(x + 1, y + 1)},
                                   std::array<std::uint32_t, 3>{at(x, y), at(x + 1, y + 1), at(x, y + 1)}}) {
                SceneFace face;
                face.a = a;
                face.b = b;
                face.c = c;
                face.nz = 1.0f;
                grid.faces.push_back(face);
            }
        }
    grid.finishMesh();
    for (std::size_t i = 0; i < grid.faces.size(); ++i) {
        grid.faceTexA[i] = grid.faces[i].a;
        grid.faceTexB[i] = grid.faces[i].b;
        grid.faceTexC[i] = grid.faces[i].c;
    }
    for (int i = 0; i < 4; ++i) {
        SceneLight& light = scene.addLight();
        light.position = {-120.0f + 80.0f * i, 40.0f * (i % 2), 20.0f};
        light.color = {1.0f, 0.6f, 0.3f};
        light.flareSize1 = 30.0f;
        light.flareSize2 = 40.0f;
    }
}

// The benchmark's scene as renderFrame draws it: viewed, with its material and flare pictures.
void buildTexturedFrameScene(Scene3D& scene)
{
    buildFrameScene(scene);
    scene.setupView(pictureWidth, pictureHeight);
    scene.materialTextures.fill(checkerTexture(256));
    scene.flareTextures.fill(checkerTexture(64));
}

void BM_RenderFrame(benchmark::State& state)
{
    if (!surface().isOpen()) {
        state.SkipWithError("no offscreen OpenGL context");
        return;
    }
    Scene3D scene;
    buildTexturedFrameScene(scene);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene.renderFrame(0);
        glFinish();
    }
    state.counters["triangles"] = double(scene.objects[0].faceCount);
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMillisecond);

// The GL calls of renderFrame for the scene of BM_RenderFrame, replayed: the same state
// changes and the same array draw of the same corners, with none of the work of working
// them out (glow, lookups, filling the corners). What is left is the GL side of the same
// picture, so that renderFrame against it is the cost of our own code.
void replayFrame(Scene3D& scene, const std::vector<SceneCornerMoving>& moving, const std::vector<SceneCornerFixed>& fixed)
{
    const SceneCamera& camera = scene.cameras[0];
    glPushMatrix();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    scene.applyCameraProjection();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(camera.roll, 0.0f, 0.0f, 1.0f);
    gluLookAt(camera.eye[0], camera.eye[1], camera.eye[2], camera.target[0], camera.target[1],
              camera.target[2], 0.0, 1.0, 0.0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, scene.materialTextures[0]);
    glPushMatrix();
    glVertexPointer(3, GL_FLOAT, sizeof(SceneCornerMoving), &moving[0].x);
    glColorPointer(4, GL_FLOAT, sizeof(SceneCornerMoving), &moving[0].r);
    glNormalPointer(GL_FLOAT, sizeof(SceneCornerFixed), &fixed[0].nx);
    glTexCoordPointer(2, GL_FLOAT, sizeof(SceneCornerFixed), &fixed[0].u);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(moving.size()));
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glColor4f(moving.back().r, moving.back().g, moving.back().b, moving.back().a);
    glNormal3f(fixed.back().nx, fixed.back().ny, fixed.back().nz);
    glTexCoord2f(fixed.back().u, fixed.back().v);
    glPopMatrix();
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glPushAttrib(GL_LIGHTING_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_FOG);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    for (SceneLight& light : scene.lights) {
        for (int layer = 1; layer <= 3; ++layer) {
            glBindTexture(GL_TEXTURE_2D, scene.flareTextures[layer - 1]);
            light.drawFlare(layer);
        }
    }
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glEnable(GL_FOG);
    glPopAttrib();
    glEnable(GL_CULL_FACE);
    glPopMatrix();
}

std::vector<std::uint8_t> readPicture()
{
    std::vector<std::uint8_t> pixels(std::size_t(pictureWidth) * pictureHeight * 4);
    glReadPixels(0, 0, pictureWidth, pictureHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

void BM_RenderFrameCallsReplayed(benchmark::State& state)
{
    if (!surface().isOpen()) {
        state.SkipWithError("no offscreen OpenGL context");
        return;
    }
    Scene3D scene;
    buildTexturedFrameScene(scene);
    // The lights stand still: the glow of one frame is the glow of every frame.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene.renderFrame(0);
    const std::vector<std::uint8_t> rendered = readPicture();
    // The corners as that frame filled them.
    const std::vector<SceneCornerMoving> moving = scene.objects[0].cornersMoving;
    const std::vector<SceneCornerFixed> fixed = scene.objects[0].cornersFixed;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    replayFrame(scene, moving, fixed);
    if (readPicture() != rendered) {
        state.SkipWithError("the replayed calls draw another picture than renderFrame");
        return;
    }
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        replayFrame(scene, moving, fixed);
        glFinish();
    }
}
BENCHMARK(BM_RenderFrameCallsReplayed)->Unit(benchmark::kMillisecond);

// The floor: the same triangles, positions only, one glBegin/glEnd, through the same view.
void BM_BareTriangles(benchmark::State& state)
{
    if (!surface().isOpen()) {
        state.SkipWithError("no offscreen OpenGL context");
        return;
    }
    Scene3D scene;
    buildFrameScene(scene);
    scene.setupView(pictureWidth, pictureHeight);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_FOG);
    glDisable(GL_BLEND);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    scene.applyCameraProjection();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const SceneCamera& camera = scene.cameras[0];
    gluLookAt(camera.eye[0], camera.eye[1], camera.eye[2], camera.target[0], camera.target[1],
              camera.target[2], 0.0, 1.0, 0.0);
    const SceneObject& grid = scene.objects[0];
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glBegin(GL_TRIANGLES);
        for (const SceneFace& f : grid.faces) {
            const SceneVertex& a = grid.vertices[f.a];
            const SceneVertex& b = grid.vertices[f.b];
            const SceneVertex& c = grid.vertices[f.c];
            glVertex3f(a.x, a.y, a.z);
            glVertex3f(b.x, b.y, b.z);
            glVertex3f(c.x, c.y, c.z);
        }
        glEnd();
        glFinish();
    }
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_FOG);
}
BENCHMARK(BM_BareTriangles)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
