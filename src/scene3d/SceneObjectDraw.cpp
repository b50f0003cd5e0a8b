#include "scene3d/SceneObject.h"

#include "platform/Gl.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {
// Every corner of a mesh is sent with this alpha: the mesh pass blends it over the picture.
constexpr GLfloat cornerAlpha = 0.4f;

// How the corners of a face are made up, by filler and transparency type.
enum class Filling { flat, sphereMapped, smooth, none };

Filling fillingOf(std::int32_t fillerType, std::int32_t transparencyType)
{
    if (fillerType == 20) return Filling::flat;
    if (fillerType == 30) return Filling::sphereMapped;
    if (transparencyType == 302) return Filling::smooth;
    return Filling::none;
}

static_assert(offsetof(SceneVertex, r) == 3 * sizeof(float) && offsetof(SceneCornerMoving, r) == 3 * sizeof(float) &&
                  offsetof(SceneVertex, b) == 5 * sizeof(float) && offsetof(SceneCornerMoving, b) == 5 * sizeof(float),
              "a vertex's position and colour are copied to a corner as six floats");
static_assert(offsetof(SceneVertex, ny) == offsetof(SceneVertex, nx) + 4 &&
                  offsetof(SceneVertex, nz) == offsetof(SceneVertex, nx) + 8,
              "a vertex normal is read as three floats");
static_assert(offsetof(SceneFace, ny) == offsetof(SceneFace, nx) + 4 && offsetof(SceneFace, nz) == offsetof(SceneFace, nx) + 8,
              "a face normal is read as three floats");

// Position and colour of v.
inline void setPositionAndColour(SceneCornerMoving& corner, const SceneVertex& v)
{
    std::memcpy(&corner.x, &v.x, 6 * sizeof(float));
}

// The position of v, the colour of another vertex.
inline void setPosition(SceneCornerMoving& corner, const SceneVertex& v, const SceneVertex& colour)
{
    std::memcpy(&corner.x, &v.x, 3 * sizeof(float));
    std::memcpy(&corner.r, &colour.r, 3 * sizeof(float));
}

inline void setNormal(SceneCornerFixed& corner, const float* n) { std::memcpy(&corner.nx, n, 3 * sizeof(float)); }

// What one mesh draw reads, as plain pointers.
struct MeshArrays {
    const SceneVertex* v;
    const SceneFace* faces;
    std::size_t faceCount;
    const float* u;
    const float* t;
    const std::uint32_t* texA;
    const std::uint32_t* texB;
    const std::uint32_t* texC;
};

// Every frame: positions, and the colour of the first corner at all three (flat and
// sphere-mapped) or each corner's own (smooth).
void fillMoving(const MeshArrays& m, Filling filling, SceneCornerMoving* corner)
{
    if (filling == Filling::smooth) {
        for (std::size_t i = 0; i < m.faceCount; ++i, corner += 3) {
            const SceneFace& f = m.faces[i];
            setPositionAndColour(corner[0], m.v[f.a]);
            setPositionAndColour(corner[1], m.v[f.b]);
            setPositionAndColour(corner[2], m.v[f.c]);
        }
        return;
    }
    for (std::size_t i = 0; i < m.faceCount; ++i, corner += 3) {
        const SceneFace& f = m.faces[i];
        const SceneVertex& a = m.v[f.a];
        setPositionAndColour(corner[0], a);
        setPosition(corner[1], m.v[f.b], a);
        setPosition(corner[2], m.v[f.c], a);
    }
}

// When the way of drawing changes: texture coordinates (none for sphere mapping, which
// generates them) and normals: the face normal at every corner, or, sphere-mapped, the
// normals of vertices a and b and the face normal at c.
void fillFixed(const MeshArrays& m, Filling filling, bool withTexture, SceneCornerFixed* corner)
{
    for (std::size_t i = 0; i < m.faceCount; ++i, corner += 3) {
        const SceneFace& f = m.faces[i];
        if (filling == Filling::sphereMapped) {
            setNormal(corner[0], &m.v[f.a].nx);
            setNormal(corner[1], &m.v[f.b].nx);
        } else {
            setNormal(corner[0], &f.nx);
            setNormal(corner[1], &f.nx);
        }
        setNormal(corner[2], &f.nx);
        if (withTexture) {
            corner[0].u = m.u[m.texA[i]];
            corner[0].v = m.t[m.texA[i]];
            corner[1].u = m.u[m.texB[i]];
            corner[1].v = m.t[m.texB[i]];
            corner[2].u = m.u[m.texC[i]];
            corner[2].v = m.t[m.texC[i]];
        }
    }
}

// One array draw of the corners, the client arrays switched off after it.
void drawCorners(GLenum primitive, const SceneCornerMoving* moving, const SceneCornerFixed* fixed, std::size_t count,
                 bool withTexture)
{
    glVertexPointer(3, GL_FLOAT, sizeof(SceneCornerMoving), &moving->x);
    glColorPointer(4, GL_FLOAT, sizeof(SceneCornerMoving), &moving->r);
    glNormalPointer(GL_FLOAT, sizeof(SceneCornerFixed), &fixed->nx);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    if (withTexture) {
        glTexCoordPointer(2, GL_FLOAT, sizeof(SceneCornerFixed), &fixed->u);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glDrawArrays(primitive, 0, GLsizei(count));
    if (withTexture)
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    // What the last corner sent stays current, as after one call per value and corner: GL
    // leaves the current values undefined after an array draw.
    const SceneCornerMoving& last = moving[count - 1];
    const SceneCornerFixed& lastFixed = fixed[count - 1];
    glColor4f(last.r, last.g, last.b, last.a);
    glNormal3f(lastFixed.nx, lastFixed.ny, lastFixed.nz);
    if (withTexture)
        glTexCoord2f(lastFixed.u, lastFixed.v);
}
}

// The corners of the faces are written to arrays, three per face, and drawn in one
// glDrawArrays: the same vertices with the same values as one call per value and corner,
// at a fraction of the driver's cost. A line strip drawn this way is one piece whatever was
// drawn before it, where Mesa's immediate mode cut it where its vertex store filled.
void SceneObject::draw()
{
    glPushMatrix();
    if (hasRotationTrack == 1) {
        // About the world origin, not about the object's position.
        glRotatef(rotation[0], 1.0f, 0.0f, 0.0f);
        glRotatef(rotation[1], 0.0f, 1.0f, 0.0f);
        glRotatef(rotation[2], 0.0f, 0.0f, 1.0f);
    }
    if (hasScaleTrack == 1)
        glScalef(scale[0], scale[1], scale[2]);
    if (transparencyType == 302) {
        // Not restored afterwards: every later object of the pass is drawn additively too.
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    }
    if (hidden != 0) {
        glPopMatrix();
        return;
    }
    GLenum primitive = GL_TRIANGLES;
    switch (renderType) {
    case 1:
        primitive = GL_POINTS;
        break;
    case 2:
        primitive = GL_LINE_STRIP;
        break;
    case 3:
    case 10:
    case 30:
        primitive = GL_TRIANGLES;
        break;
    default:
        glPopMatrix();
        return;
    }
    const Filling filling = fillingOf(fillerType, transparencyType);
    if (filling == Filling::none || faces.empty()) {
        // Faces that send nothing: an empty primitive, which draws nothing.
        glPopMatrix();
        return;
    }

    const std::size_t count = faces.size() * 3;
    if (cornersMoving.size() != count) {
        cornersMoving.assign(count, SceneCornerMoving{0, 0, 0, 0, 0, 0, cornerAlpha});
        cornersFixed.assign(count, SceneCornerFixed{});
        cornerLayout = -1;
    }
    const MeshArrays mesh = {vertices.data(), faces.data(),   faces.size(),    texU.data(),
                             texV.data(),     faceTexA.data(), faceTexB.data(), faceTexC.data()};
    // Without texture coordinates the object is drawn untextured (the mesh pass has bound
    // no image): none are sent. Sphere mapping generates its own.
    const bool withTexture = filling != Filling::sphereMapped && textured();
    const std::int32_t layout = std::int32_t(filling) * 2 + (withTexture ? 1 : 0);
    if (layout != cornerLayout) {
        fillFixed(mesh, filling, withTexture, cornersFixed.data());
        cornerLayout = layout;
    }
    fillMoving(mesh, filling, cornersMoving.data());

    drawCorners(primitive, cornersMoving.data(), cornersFixed.data(), count, withTexture);
    glPopMatrix();
}

void SceneObject::setAttribute(const char* keyword, std::int32_t value)
{
    if (keyword == nullptr)
        return;
    if (std::strcmp(keyword, "FILLER_TYPE") == 0)
        fillerType = value;
    else if (std::strcmp(keyword, "HIDDEN_TYPE") == 0)
        hidden = static_cast<std::uint8_t>(value);  // the low 8 bits: 256 shows the object
    else if (std::strcmp(keyword, "RENDER_TYPE") == 0)
        renderType = value;
    else if (std::strcmp(keyword, "SHADER_TYPE") == 0)
        shaderType = value;
    else if (std::strcmp(keyword, "TRANSP_TYPE") == 0)
        transparencyType = value;
}

void SceneObject::resetGlowColours()
{
    for (SceneVertex& v : vertices) {
        v.r = 0.5f;
        v.g = 0.5f;
        v.b = 0.5f;
    }
}
