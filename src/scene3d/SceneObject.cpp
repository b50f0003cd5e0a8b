#include "scene3d/SceneObject.h"

#include "scene3d/SceneFileReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

SceneObject::~SceneObject() = default;

void SceneObject::setDefaultAttributes()
{
    renderType = 3;
    fillerType = 20;
    shaderType = 100;
    transparencyType = 301;
    hidden = 0;
}

void SceneObject::setName(const char* text)
{
    std::strncpy(name, text ? text : "", sizeof name - 1);
    name[sizeof name - 1] = 0;
}

namespace {
// The parts of an object record after its name, flags and pivot, each false when the file
// failed (it then holds the reason).

bool readVertices(SceneFileReader& file, SceneObject& object, std::uint32_t v)
{
    const std::uint8_t* block = file.take(std::uint64_t(v) * 12, "the vertices");
    if (!block) return false;
    object.vertexCount = v;
    // Filled in one go, then written in a plain loop (growing the arrays vertex by vertex
    // costs twice as much).
    SceneVertex loadedColour;
    loadedColour.r = loadedColour.g = loadedColour.b = 0.1f;
    object.vertices.assign(v, loadedColour);
    object.offsets.assign(v, {});
    SceneVertex* const vertex = object.vertices.data();
    std::array<float, 3>* const offset = object.offsets.data();
    const float px = object.position[0], py = object.position[1], pz = object.position[2];
    for (std::uint32_t i = 0; i < v; ++i) {
        const float x = sceneF32At(&block[i * 12]);
        const float y = sceneF32At(&block[i * 12 + 4]);
        const float z = sceneF32At(&block[i * 12 + 8]);
        vertex[i].x = x;
        vertex[i].y = y;
        vertex[i].z = z;
        offset[i] = {px - x, py - y, pz - z};
    }
    return true;
}

bool readFaces(SceneFileReader& file, SceneObject& object, std::uint32_t f)
{
    const std::uint8_t* block = file.take(std::uint64_t(f) * 8, "the faces");
    if (!block) return false;
    const std::uint32_t v = object.vertexCount;
    object.faceCount = f;
    object.faces.assign(f, SceneFace{});
    for (std::uint32_t i = 0; i < f; ++i) {
        const std::uint8_t* p = &block[i * 8];
        SceneFace& face = object.faces[i];
        face.a = sceneU16At(p);
        face.b = sceneU16At(p + 2);
        face.c = sceneU16At(p + 4);
        std::uint32_t worst = std::max(face.a, std::max(face.b, face.c));
        if (worst >= v) {
            file.fail("face " + std::to_string(i) + " uses vertex " + std::to_string(worst) + " of " +
                      std::to_string(v) + " vertices");
            return false;
        }
    }
    return true;
}

// The coordinates, then each face's three indices into them.
bool readTextureCoordinates(SceneFileReader& file, SceneObject& object)
{
    const std::uint32_t f = object.faceCount;
    std::uint32_t t = file.u16();
    if (!file.ok()) return false;
    const std::uint8_t* block = file.take(std::uint64_t(t) * 8, "the texture coordinates");
    if (!block) return false;
    object.texU.resize(t);
    object.texV.resize(t);
    for (std::uint32_t k = 0; k < t; ++k) {
        object.texU[k] = sceneF32At(&block[k * 8]);
        object.texV[k] = sceneF32At(&block[k * 8 + 4]);
    }

    block = file.take(std::uint64_t(f) * 6, "the texture coordinate indices");
    if (!block) return false;
    object.faceTexA.assign(f, 0);
    object.faceTexB.assign(f, 0);
    object.faceTexC.assign(f, 0);
    // Without texture coordinates the indices have nothing to point at: the object is drawn
    // untextured and they are kept as 0.
    for (std::uint32_t i = 0; i < f && t > 0; ++i) {
        const std::uint8_t* p = &block[i * 6];
        object.faceTexA[i] = sceneU16At(p);
        object.faceTexB[i] = sceneU16At(p + 2);
        object.faceTexC[i] = sceneU16At(p + 4);
        std::uint32_t worst = std::max(object.faceTexA[i], std::max(object.faceTexB[i], object.faceTexC[i]));
        if (worst >= t) {
            file.fail("face " + std::to_string(i) + " uses texture coordinate " + std::to_string(worst) + " of " +
                      std::to_string(t));
            return false;
        }
    }
    return true;
}

bool readFaceNormals(SceneFileReader& file, SceneObject& object)
{
    const std::uint32_t f = object.faceCount;
    const std::uint8_t* block = file.take(std::uint64_t(f) * 12, "the face normals");
    if (!block) return false;
    for (std::uint32_t i = 0; i < f; ++i) {
        object.faces[i].nx = sceneF32At(&block[i * 12]);
        object.faces[i].ny = sceneF32At(&block[i * 12 + 4]);
        object.faces[i].nz = sceneF32At(&block[i * 12 + 8]);
    }
    return true;
}

// One block of endFrame + 1 keys per track the flags name.
bool readTracks(SceneFileReader& file, SceneObject& object, std::int32_t endFrame)
{
    std::uint64_t frames = std::uint64_t(endFrame) + 1;
    const std::int32_t flags[3] = {object.hasPositionTrack, object.hasRotationTrack, object.hasScaleTrack};
    int tracks = (flags[0] == 1) + (flags[1] == 1) + (flags[2] == 1);
    if (tracks == 0) return true;
    if (!file.need(frames * 12 * std::uint64_t(tracks), "the tracks")) return false;
    object.keys.assign(frames, SceneKey{});
    std::array<float, 3> SceneKey::*triples[3] = {&SceneKey::position, &SceneKey::rotation, &SceneKey::scale};
    for (int track = 0; track < 3; ++track) {
        if (flags[track] != 1) continue;
        const std::uint8_t* block = file.take(frames * 12, "the tracks");
        if (!block) return false;
        for (std::uint64_t k = 0; k < frames; ++k) object.keys[k].*triples[track] = sceneTripleAt(&block[k * 12]);
    }
    return true;
}
}

void SceneObject::read(SceneFileReader& file, std::int32_t endFrame, std::uint32_t materialCount)
{
    setDefaultAttributes();
    file.name(name, sizeof name, "the object name");
    if (!file.ok()) return;
    file.setRecord(file.record() + " \"" + name + "\"");

    // A track flag is two bytes; only the first counts, as a signed byte.
    hasPositionTrack = std::int8_t(file.u8());
    file.u8();
    hasRotationTrack = std::int8_t(file.u8());
    file.u8();
    hasScaleTrack = std::int8_t(file.u8());
    file.u8();

    position[0] = file.f32();
    position[1] = file.f32();
    position[2] = file.f32();
    rotation = {0.0f, 0.0f, 0.0f};
    scale = {1.0f, 1.0f, 1.0f};
    std::uint32_t v = file.u16();
    std::uint32_t f = file.u16();
    if (!file.ok()) return;
    if (!readVertices(file, *this, v) || !readFaces(file, *this, f) || !readTextureCoordinates(file, *this) ||
        !readFaceNormals(file, *this))
        return;

    materialIndex = file.u16();
    if (!file.ok()) return;
    // In a scene without materials every object is drawn untextured, whatever its index.
    if (materialCount > 0 && materialIndex >= materialCount) {
        file.fail("material " + std::to_string(materialIndex) + " of " + std::to_string(materialCount) + " materials");
        return;
    }
    if (!readTracks(file, *this, endFrame)) return;
    computeVertexNormals();
}

namespace {
// A vertex's normal from the sum of its face normals: unit length, or none.
void setUnitNormal(SceneVertex& vertex, float nx, float ny, float nz)
{
    float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (length > 0.0f && length <= std::numeric_limits<float>::max()) {
        float inverse = 1.0f / length;
        vertex.nx = nx * inverse;
        vertex.ny = ny * inverse;
        vertex.nz = nz * inverse;
    } else {
        // No faces, opposite faces or unusable normals: no direction.
        vertex.nx = vertex.ny = vertex.nz = 0.0f;
    }
}
}

void SceneObject::computeVertexNormals()
{
    const std::size_t count = vertices.size();
    SceneVertex* const v = vertices.data();
#if defined(__SSE2__)
    // The three sums of a vertex in one register, added face by face in face order: the
    // same single-precision additions as one axis at a time, a third of the loads and stores.
    struct alignas(16) Sum {
        float n[4];
    };
    std::vector<Sum> sum(count, Sum{});
    const auto add = [&sum](std::uint32_t corner, __m128 n) {
        _mm_store_ps(sum[corner].n, _mm_add_ps(_mm_load_ps(sum[corner].n), n));
    };
    for (const SceneFace& face : faces) {
        if (face.a >= count || face.b >= count || face.c >= count) continue;
        const __m128 n = _mm_setr_ps(face.nx, face.ny, face.nz, 0.0f);
        add(face.a, n);
        add(face.b, n);
        add(face.c, n);
    }
    for (std::size_t i = 0; i < count; ++i) setUnitNormal(v[i], sum[i].n[0], sum[i].n[1], sum[i].n[2]);
#else
    for (std::size_t i = 0; i < count; ++i) v[i].nx = v[i].ny = v[i].nz = 0.0f;
    for (const SceneFace& face : faces) {
        if (face.a >= count || face.b >= count || face.c >= count) continue;
        // Held here: the sums written below cannot change them.
        const float nx = face.nx, ny = face.ny, nz = face.nz;
        for (std::uint32_t corner : {face.a, face.b, face.c}) {
            v[corner].nx += nx;
            v[corner].ny += ny;
            v[corner].nz += nz;
        }
    }
    for (std::size_t i = 0; i < count; ++i) setUnitNormal(v[i], v[i].nx, v[i].ny, v[i].nz);
#endif
}

void SceneObject::finishMesh()
{
    vertexCount = std::uint32_t(vertices.size());
    faceCount = std::uint32_t(faces.size());
    offsets.resize(vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        SceneVertex& vertex = vertices[i];
        vertex.r = vertex.g = vertex.b = 0.1f;
        offsets[i] = {position[0] - vertex.x, position[1] - vertex.y, position[2] - vertex.z};
    }
    if (texU.empty() && !faces.empty()) {
        texU.assign(1, 0.0f);
        texV.assign(1, 0.0f);
    }
    texV.resize(texU.size());
    faceTexA.resize(faces.size());
    faceTexB.resize(faces.size());
    faceTexC.resize(faces.size());
    computeVertexNormals();
}

void SceneObject::applyKeys(std::int32_t frame)
{
    if (frame < 0 || std::size_t(frame) >= keys.size()) return;
    const SceneKey& key = keys[std::size_t(frame)];
    if (hasPositionTrack == 1) placeAt(key.position);
    if (hasRotationTrack == 1) {
        rotation[0] += key.rotation[0];
        rotation[1] += key.rotation[1];
        rotation[2] += key.rotation[2];
    }
    if (hasScaleTrack == 1) scale = key.scale;
}

void SceneObject::placeAt(const std::array<float, 3>& p)
{
    position = p;
    for (std::size_t i = 0; i < vertices.size() && i < offsets.size(); ++i) {
        vertices[i].x = p[0] + offsets[i][0];
        vertices[i].y = p[1] + offsets[i][1];
        vertices[i].z = p[2] + offsets[i][2];
    }
}
