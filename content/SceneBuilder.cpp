#include "SceneBuilder.h"

#include "Pictures.h"
#include "scene3d/Scene3D.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace scenes {

namespace {

constexpr float pi = 3.14159265358979f;
constexpr float twoPi = 2.0f * pi;

struct Vec {
    float x = 0, y = 0, z = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec normalise(Vec a)
{
    const float l = std::sqrt(dot(a, a));
    return l > 0 ? a * (1.0f / l) : Vec{0, 1, 0};
}
std::array<float, 3> arr(Vec v) { return {v.x, v.y, v.z}; }

// A grid surface P(u, v), u and v in 0..1, with (nu + 1) × (nv + 1) vertices so that the
// texture does not wrap back across a seam. Faces run counter-clockwise around the normal
// (Pu × Pv), or the other way with flip, so culling keeps the side the viewer sees.
void gridSurface(SceneObject& object, int nu, int nv, float repeatU, float repeatV, bool flip,
                 const std::function<Vec(float, float)>& surface)
{
    object.vertices.clear();
    object.faces.clear();
    object.texU.clear();
    object.texV.clear();
    for (int j = 0; j <= nv; ++j) {
        for (int i = 0; i <= nu; ++i) {
            const float u = float(i) / float(nu);
            const float v = float(j) / float(nv);
            const Vec p = surface(u, v);
            SceneVertex vertex;
            vertex.x = p.x;
            vertex.y = p.y;
            vertex.z = p.z;
            object.vertices.push_back(vertex);
            object.texU.push_back(u * repeatU);
            object.texV.push_back(v * repeatV);
        }
    }
    const auto index = [nu](int i, int j) { return std::uint32_t(j * (nu + 1) + i); };
    const auto addFace = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        if (flip) std::swap(b, c);
        const SceneVertex& va = object.vertices[a];
        const SceneVertex& vb = object.vertices[b];
        const SceneVertex& vc = object.vertices[c];
        const Vec n = normalise(cross(Vec{vb.x - va.x, vb.y - va.y, vb.z - va.z}, Vec{vc.x - va.x, vc.y - va.y, vc.z - va.z}));
        SceneFace face;
        face.a = a;
        face.b = b;
        face.c = c;
        face.nx = n.x;
        face.ny = n.y;
        face.nz = n.z;
        object.faces.push_back(face);
        object.faceTexA.push_back(a);
        object.faceTexB.push_back(b);
        object.faceTexC.push_back(c);
    };
    object.faceTexA.clear();
    object.faceTexB.clear();
    object.faceTexC.clear();
    for (int j = 0; j < nv; ++j) {
        for (int i = 0; i < nu; ++i) {
            addFace(index(i, j), index(i + 1, j), index(i + 1, j + 1));
            addFace(index(i, j), index(i + 1, j + 1), index(i, j + 1));
        }
    }
    object.finishMesh();
}

// A constant rotation per step plus a gentle sway whose per-step deltas sum to zero over
// the loop, so the accumulated angle drifts steadily and never jumps.
void rotationTrack(SceneObject& object, int frames, Vec perStep, Vec swayDegrees, int swayCycles)
{
    object.hasRotationTrack = 1;
    object.keys.assign(std::size_t(frames), SceneKey{});
    for (int k = 0; k < frames; ++k) {
        const float a0 = twoPi * float(swayCycles) * float(k - 1) / float(frames);
        const float a1 = twoPi * float(swayCycles) * float(k) / float(frames);
        const float d = std::sin(a1) - std::sin(a0);
        object.keys[std::size_t(k)].rotation = {perStep.x + swayDegrees.x * d, perStep.y + swayDegrees.y * d,
                                                perStep.z + swayDegrees.z * d};
        object.keys[std::size_t(k)].scale = {1.0f, 1.0f, 1.0f};
    }
}

using Path = std::function<Vec(float)>;

// A camera whose eye and target follow paths over the loop (t in 0..1).
void addCamera(Scene3D& scene, const char* name, int frames, const Path& eye, const Path& target, float roll)
{
    SceneCamera& camera = scene.addCamera(name);
    camera.hasEyeTrack = 1;
    camera.hasTargetTrack = 1;
    camera.eyeKeys.assign(std::size_t(frames), SceneKey{});
    camera.targetKeys.assign(std::size_t(frames), SceneKey{});
    for (int k = 0; k < frames; ++k) {
        const float t = float(k) / float(frames);
        camera.eyeKeys[std::size_t(k)].position = arr(eye(t));
        camera.targetKeys[std::size_t(k)].position = arr(target(t));
    }
    camera.eye = camera.eyeKeys[0].position;
    camera.target = camera.targetKeys[0].position;
    camera.setRoll(roll);
}

void addLight(Scene3D& scene, int frames, Vec colour, const Path& path)
{
    SceneLight& light = scene.addLight();
    light.color = arr(colour);
    light.hasTrack = 1;
    light.keys.assign(std::size_t(frames), SceneKey{});
    for (int k = 0; k < frames; ++k) light.keys[std::size_t(k)].position = arr(path(float(k) / float(frames)));
    light.position = light.keys[0].position;
}

Vec orbit(float t, float cycles, float phase, float radius, float height, float tilt)
{
    const float a = twoPi * (cycles * t + phase);
    return {radius * std::cos(a), height + radius * tilt * std::sin(a * 2.0f), radius * std::sin(a)};
}

// Folds of the brain's surface: two crossing ridge systems, bent into each other.
float folds(float theta, float phi)
{
    const float ridges = std::sin(9.0f * theta + 2.5f * std::sin(5.0f * phi + 1.3f));
    const float cross = std::sin(7.0f * phi + 2.0f * std::sin(4.0f * theta));
    return 0.6f * ridges * cross + 0.4f * std::sin(13.0f * theta + 11.0f * phi) * ridges;
}

}  // namespace

void buildBrain(Scene3D& scene)
{
    // Large against the flares, whose sizes are fixed in world units.
    constexpr float brainScale = 1.8f;
    const int frames = 1920;  // 32 seconds at sixty steps
    scene.beginBuild(frames - 1, std::uint32_t(frames));
    scene.addMaterial(pictures::brainTexture());

    // The hemispheres: ellipsoids beside the midline, flattened on their inner side and
    // folded along their normals.
    for (int side = 0; side < 2; ++side) {
        const float sign = side == 0 ? -1.0f : 1.0f;
        SceneObject& hemisphere = scene.addObject(side == 0 ? "brain_a" : "brain_b");
        hemisphere.materialIndex = 0;
        gridSurface(hemisphere, 48, 32, 2.0f, 1.0f, false, [sign](float u, float v) {
            const float phi = twoPi * u;
            const float theta = pi * v;
            Vec d{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
            if (d.x * sign < 0) d.x *= 0.35f;
            const float r = 1.0f + 0.09f * folds(theta + (sign > 0 ? 0.4f : 0.0f), phi) * std::sin(theta);
            return Vec{sign * 62.0f + d.x * 64.0f * r, 10.0f + d.y * 84.0f * r, d.z * 124.0f * r} * brainScale;
        });
        rotationTrack(hemisphere, frames, {0.0f, 0.1875f, 0.0f}, {9.0f, 0.0f, 4.0f}, 2);
    }
    // Cerebellum and stem under the back of the hemispheres.
    SceneObject& cerebellum = scene.addObject("brain_c");
    cerebellum.materialIndex = 0;
    gridSurface(cerebellum, 36, 24, 3.0f, 1.0f, false, [](float u, float v) {
        const float phi = twoPi * u;
        const float theta = pi * v;
        const Vec d{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
        const float r = 1.0f + 0.06f * std::sin(14.0f * theta) * std::sin(theta);
        Vec p{d.x * 70.0f * r, -58.0f + d.y * 36.0f * r, -86.0f + d.z * 46.0f * r};
        // The stem hangs from the lower middle.
        const float lower = std::max(0.0f, -d.y);
        const float stem = std::exp(-(d.x * d.x + (d.z - 0.4f) * (d.z - 0.4f)) * 6.0f) * lower;
        p.y -= stem * 70.0f;
        p.x *= 1.0f - stem * 0.6f;
        return p * brainScale;
    });
    rotationTrack(cerebellum, frames, {0.0f, 0.1875f, 0.0f}, {9.0f, 0.0f, 4.0f}, 2);

    const auto centre = [](float) { return Vec{0.0f, 0.0f, 0.0f}; };
    addCamera(scene, "Camera01", frames,
              [](float t) { return orbit(t, 1.0f, 0.25f, 800.0f, 160.0f, 0.25f); }, centre, 0.0f);
    addCamera(scene, "Camera02", frames,
              [](float t) { return orbit(t, -2.0f, 0.1f, 520.0f, -70.0f + 110.0f * std::sin(twoPi * t * 3.0f), 0.0f); },
              [](float t) { return Vec{0.0f, 36.0f * std::sin(twoPi * t * 5.0f), 0.0f}; }, 0.0f);
    addCamera(scene, "Camera03", frames,
              [](float t) {
                  const float a = twoPi * t * 3.0f;
                  return Vec{380.0f * std::sin(a), 300.0f + 50.0f * std::cos(a * 2.0f), 300.0f * std::cos(a)};
              },
              [](float t) { return Vec{70.0f * std::sin(twoPi * t * 6.0f), 20.0f, 0.0f}; }, -12.0f);

    // Five lights on crossing orbits just above the surface.
    const Vec colours[5] = {{0.35f, 0.85f, 1.0f}, {1.0f, 0.25f, 0.65f}, {0.45f, 0.25f, 0.95f},
                            {1.0f, 0.7f, 0.3f}, {0.4f, 0.95f, 0.9f}};
    for (int i = 0; i < 5; ++i) {
        const float cycles = float(i % 2 == 0 ? 1 + i : -(1 + i));
        const float tiltAngle = 0.5f + 0.7f * float(i);
        addLight(scene, frames, colours[i], [=](float t) {
            const float a = twoPi * (cycles * t + 0.2f * float(i));
            const float radius = 270.0f + 20.0f * float(i % 3);
            const Vec flat{radius * std::cos(a), 0.0f, radius * std::sin(a) * 1.2f};
            return Vec{flat.x, flat.z * std::sin(tiltAngle) * 0.7f + 18.0f, flat.z * std::cos(tiltAngle)};
        });
    }
}

void buildCanuto(Scene3D& scene)
{
    const int frames = 2400;  // one lap of the knot in forty seconds at sixty steps
    scene.beginBuild(frames - 1, std::uint32_t(frames));
    scene.addMaterial(pictures::tubeTexture());

    // A (2, 3) torus knot, lying flat and winding up and down.
    const Path knot = [](float t) {
        const float a = twoPi * t;
        const float ring = 620.0f + 240.0f * std::cos(3.0f * a);
        return Vec{ring * std::cos(2.0f * a), 240.0f * std::sin(3.0f * a), ring * std::sin(2.0f * a)};
    };
    const auto tangent = [&knot](float t) { return normalise(knot(t + 0.0005f) - knot(t - 0.0005f)); };

    // Frames carried along the knot without twisting, the closing mismatch spread evenly.
    const int rings = 240;
    std::vector<Vec> normals(std::size_t(rings) + 1);
    Vec n = normalise(cross(tangent(0.0f), Vec{0.0f, 1.0f, 0.0f}));
    for (int i = 0; i <= rings; ++i) {
        const Vec t = tangent(float(i) / float(rings));
        n = normalise(n - t * dot(n, t));
        normals[std::size_t(i)] = n;
    }
    const Vec t0 = tangent(0.0f);
    const Vec endN = normals[std::size_t(rings)];
    const float mismatch = std::atan2(dot(cross(normals[0], endN), t0), dot(normals[0], endN));
    const float radius = 26.0f;
    SceneObject& tube = scene.addObject("tube");
    tube.materialIndex = 0;
    gridSurface(tube, rings, 16, 60.0f, 2.0f, false, [&](float u, float v) {
        const int i = int(std::lround(u * float(rings)));
        const Vec t = tangent(u);
        Vec nn = normals[std::size_t(i)];
        const float twist = -mismatch * u;
        Vec bb = cross(t, nn);
        const Vec rn = nn * std::cos(twist) + bb * std::sin(twist);
        bb = cross(t, rn);
        const float a = twoPi * v;
        const float wobble = 1.0f + 0.12f * std::sin(a * 3.0f + u * 90.0f);
        return knot(u) + (rn * std::cos(a) + bb * std::sin(a)) * (radius * wobble);
    });

    // Camera 0 flies along the centre line looking straight ahead; its target lies far out
    // along the tangent, which also gives the scene its depth range.
    const float reach = 460.0f;
    addCamera(scene, "Camera01", frames, knot, [&](float t) { return knot(t) + tangent(t) * reach; }, 0.0f);
    addCamera(scene, "Camera02", frames, [&](float t) { return knot(t + 0.045f); },
              [&](float t) { return knot(t + 0.045f) - tangent(t + 0.045f) * reach; }, 28.0f);
    addCamera(scene, "Camera03", frames,
              [](float t) {
                  const float a = twoPi * t;
                  return Vec{420.0f * std::cos(a), 560.0f, 420.0f * std::sin(a)};
              },
              [&](float t) { return knot(t) * 0.5f; }, 0.0f);

    // Light 0 travels just ahead of camera 0; four coloured lights drift slowly the other way.
    addLight(scene, frames, {0.75f, 0.9f, 1.0f}, [&](float t) { return knot(t + 0.012f); });
    const Vec colours[4] = {{1.0f, 0.25f, 0.65f}, {1.0f, 0.7f, 0.3f}, {0.45f, 0.25f, 0.95f}, {0.3f, 0.9f, 1.0f}};
    for (int i = 0; i < 4; ++i)
        addLight(scene, frames, colours[i] * 0.8f, [&, i](float t) { return knot(0.25f * float(i) + 0.1f - t); });
}

void buildProva(Scene3D& scene)
{
    const int frames = 1440;  // twenty-four seconds at sixty steps
    scene.beginBuild(frames - 1, std::uint32_t(frames));
    scene.addMaterial(pictures::chromeTexture());
    scene.addMaterial(pictures::floorTexture());

    // A torus whose five-lobed cross-section turns three times around the ring.
    SceneObject& chrome = scene.addObject("m_trans");
    chrome.materialIndex = 0;
    gridSurface(chrome, 96, 24, 1.0f, 1.0f, true, [](float u, float v) {
        const float beta = twoPi * u;
        const float alpha = twoPi * v;
        const float r = 34.0f * (1.0f + 0.28f * std::cos(5.0f * alpha + 3.0f * beta));
        const float ring = 92.0f + r * std::cos(alpha);
        return Vec{ring * std::cos(beta), r * std::sin(alpha), ring * std::sin(beta)};
    });
    rotationTrack(chrome, frames, {0.25f, 0.5f, 0.125f}, {0.0f, 0.0f, 20.0f}, 1);

    // A round floor, finer near the middle where the big glows fall; its texture fades out
    // towards the rim.
    SceneObject& floor = scene.addObject("floor");
    floor.materialIndex = 1;
    gridSurface(floor, 72, 34, 18.0f, 1.0f, false, [](float u, float v) {
        const float a = twoPi * u;
        const float r = 900.0f * v * v;
        const float dip = 30.0f * std::exp(-r * r / 200000.0f);
        return Vec{r * std::cos(a), -170.0f - dip, r * std::sin(a)};
    });

    const auto centre = [](float) { return Vec{0.0f, 0.0f, 0.0f}; };
    addCamera(scene, "Camera01", frames,
              [](float t) { return orbit(t, 1.0f, 0.0f, 340.0f, 110.0f + 50.0f * std::sin(twoPi * t * 2.0f), 0.0f); },
              centre, 0.0f);
    addCamera(scene, "Camera02", frames, [](float t) { return orbit(t, -2.0f, 0.3f, 230.0f, -60.0f, 0.0f); },
              [](float) { return Vec{0.0f, 20.0f, 0.0f}; }, 10.0f);
    addCamera(scene, "Camera03", frames,
              [](float t) { return Vec{120.0f * std::sin(twoPi * t * 2.0f), 480.0f, 160.0f * std::cos(twoPi * t * 2.0f)}; },
              centre, 0.0f);

    // Eight lights: five small ones circling close, the two big glows (5, 6) sweeping over
    // the floor, and one high above.
    const Vec colours[8] = {{0.3f, 0.9f, 1.0f},  {1.0f, 0.25f, 0.65f}, {0.5f, 0.3f, 1.0f},  {1.0f, 0.7f, 0.3f},
                            {0.8f, 0.9f, 1.0f},  {0.55f, 0.2f, 0.5f},  {0.15f, 0.4f, 0.6f}, {0.6f, 0.4f, 1.0f}};
    for (int i = 0; i < 5; ++i) {
        addLight(scene, frames, colours[i], [i](float t) {
            const float cycles = float((i % 2 == 0) ? 2 + i : -(2 + i));
            return orbit(t, cycles, 0.2f * float(i), 150.0f + 12.0f * float(i), 30.0f * float(i - 2), 0.4f);
        });
    }
    addLight(scene, frames, colours[5], [](float t) { return orbit(t, 1.0f, 0.0f, 260.0f, -120.0f, 0.0f); });
    addLight(scene, frames, colours[6], [](float t) { return orbit(t, -1.0f, 0.5f, 240.0f, -110.0f, 0.0f); });
    addLight(scene, frames, colours[7], [](float t) { return orbit(t, 3.0f, 0.0f, 60.0f, 170.0f, 0.0f); });
}

}  // namespace scenes
