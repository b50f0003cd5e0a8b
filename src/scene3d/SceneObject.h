#pragma once

#include "scene3d/SceneCorner.h"
#include "scene3d/SceneFace.h"
#include "scene3d/SceneKey.h"
#include "scene3d/SceneVertex.h"

#include <array>
#include <cstdint>
#include <vector>

class SceneFileReader;

// One triangle mesh with its keys and render attributes.
class SceneObject {
public:
    SceneObject() = default;
    virtual ~SceneObject();

    // Reads one object record. materialCount bounds the material index.
    void read(SceneFileReader& file, std::int32_t endFrame, std::uint32_t materialCount);
    // The render attributes every object starts with.
    void setDefaultAttributes();

    // One frame's keys: position (placeAt), rotation (added), scale (set).
    void applyKeys(std::int32_t frame);
    // Moves the object to p and every vertex to p + its offset.
    void placeAt(const std::array<float, 3>& p);

    // Renderer.
    void draw();
    // Sets the attribute named by the keyword ("RENDER_TYPE", "FILLER_TYPE", "SHADER_TYPE",
    // "TRANSP_TYPE", "HIDDEN_TYPE"); an unknown keyword changes nothing.
    void setAttribute(const char* keyword, std::int32_t value);
    // Every vertex colour to 0.5, 0.5, 0.5.
    void resetGlowColours();
    // False for an object whose faces have no texture coordinates: it is drawn untextured.
    bool textured() const { return faces.empty() || !texU.empty(); }

    // Builders: the name, cut to 11 characters.
    void setName(const char* text);
    // Builders: after filling position, vertices and faces, derives what loading derives:
    // the counts, offsets, vertex colours 0.1 and vertex normals.
    void finishMesh();
    // Vertex normals: the normalised sum of the face normals of the faces using the vertex.
    void computeVertexNormals();

    // The fields its frames change, each handed to visit(field) in one fixed order; Self is
    // this class, const or not. The director's snapshot takes and restores them through it.
    // Of the vertices, their positions.
    template <class Self, class Visit> static void visitFrameState(Self& self, Visit& visit)
    {
        visit(self.position);
        visit(self.rotation);
        visit(self.scale);
        visit(self.renderType);
        visit(self.fillerType);
        visit(self.shaderType);
        visit(self.transparencyType);
        visit(self.hidden);
        for (auto& vertex : self.vertices) {
            visit(vertex.x);
            visit(vertex.y);
            visit(vertex.z);
        }
    }

    char name[12] = {};
    std::uint32_t vertexCount = 0;
    std::uint32_t faceCount = 0;
    std::array<float, 3> position{};  // pivot; the position track overwrites it
    std::array<float, 3> rotation{};  // degrees; the rotation track adds to it
    std::array<float, 3> scale{1.0f, 1.0f, 1.0f};
    std::vector<SceneVertex> vertices;
    std::vector<std::array<float, 3>> offsets;  // pivot - loaded vertex, per vertex
    std::vector<SceneFace> faces;
    std::int32_t renderType = 0;
    std::int32_t fillerType = 0;
    std::int32_t shaderType = 0;
    std::int32_t transparencyType = 0;
    std::uint8_t hidden = 0;
    std::uint32_t materialIndex = 0;
    std::vector<float> texU;
    std::vector<float> texV;
    std::vector<std::uint32_t> faceTexA;
    std::vector<std::uint32_t> faceTexB;
    std::vector<std::uint32_t> faceTexC;
    std::vector<SceneKey> keys;  // endFrame + 1 when any track is present
    std::int32_t hasPositionTrack = 0;
    std::int32_t hasRotationTrack = 0;
    std::int32_t hasScaleTrack = 0;

    // The corners draw() hands to GL, three per face; sized at the first draw and kept, so
    // that drawing allocates nothing. The moving part is refilled in every frame, the fixed
    // part when the way the object is drawn changes (cornerLayout): texture coordinates and
    // normals do not change after loading.
    std::vector<SceneCornerMoving> cornersMoving;
    std::vector<SceneCornerFixed> cornersFixed;
    std::int32_t cornerLayout = -1;
};
