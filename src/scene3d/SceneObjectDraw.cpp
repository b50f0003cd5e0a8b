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

inline void setColour(SceneCorner& corner, const SceneVertex& v)
{
    corner.r = v.r;
    corner.g = v.g;
    corner.b = v.b;
    corner.a = cornerAlpha;
}

inline void setNormal(SceneCorner& corner, const float* n)
{
    corner.nx = n[0];
    corner.ny = n[1];
    corner.nz = n[2];
}

inline void setPosition(SceneCorner& corner, const SceneVertex& v)
{
    corner.x = v.x;
    corner.y = v.y;
    corner.z = v.z;
}

static_assert(offsetof(SceneVertex, ny) == offsetof(SceneVertex, nx) + 4 &&
                  offsetof(SceneVertex, nz) == offsetof(SceneVertex, nx) + 8,
              "a vertex normal is read as three floats");
static_assert(offsetof(SceneFace, ny) == offsetof(SceneFace, nx) + 4 && offsetof(SceneFace, nz) == offsetof(SceneFace, nx) + 8,
              "a face normal is read as three floats");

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

template <bool withTexture>
inline void setTexture(SceneCorner* corner, const MeshArrays& m, std::size_t i)
{
    if constexpr (withTexture) {
        corner[0].u = m.u[m.texA[i]];
        corner[0].v = m.t[m.texA[i]];
        corner[1].u = m.u[m.texB[i]];
        corner[1].v = m.t[m.texB[i]];
        corner[2].u = m.u[m.texC[i]];
        corner[2].v = m.t[m.texC[i]];
    }
}

// Flat: the colour of the first corner and the face normal everywhere.
template <bool withTexture>
void fillFlat(const MeshArrays& m, SceneCorner* corner)
{
    for (std::size_t i = 0; i < m.faceCount; ++i, corner += 3) {
        const SceneFace& f = m.faces[i];
        const SceneVertex& a = m.v[f.a];
        for (int k = 0; k < 3; ++k) {
            setColour(corner[k], a);
            setNormal(corner[k], &f.nx);
        }
        setTexture<withTexture>(corner, m, i);
        setPosition(corner[0], a);
        setPosition(corner[1], m.v[f.b]);
        setPosition(corner[2], m.v[f.c]);
    }
}

// Sphere-mapped: texture coordinates come from the normals, which differ per corner (the
// third corner takes the face normal).
void fillSphereMapped(const MeshArrays& m, SceneCorner* corner)
{
    for (std::size_t i = 0; i < m.faceCount; ++i, corner += 3) {
        const SceneFace& f = m.faces[i];
        const SceneVertex& a = m.v[f.a];
        const SceneVertex& b = m.v[f.b];
        for (int k = 0; k < 3; ++k)
            setColour(corner[k], a);
        setNormal(corner[0], &a.nx);
        setNormal(corner[1], &b.nx);
        setNormal(corner[2], &f.nx);
        setPosition(corner[0], a);
        setPosition(corner[1], b);
        setPosition(corner[2], m.v[f.c]);
    }
}

// Smooth colours, for the additive objects only.
template <bool withTexture>
void fillSmooth(const MeshArrays& m, SceneCorner* corner)
{
    for (std::size_t i = 0; i < m.faceCount; ++i, corner += 3) {
        const SceneFace& f = m.faces[i];
        const SceneVertex* v[3] = {&m.v[f.a], &m.v[f.b], &m.v[f.c]};
        for (int k = 0; k < 3; ++k) {
            setColour(corner[k], *v[k]);
            setNormal(corner[k], &f.nx);
            setPosition(corner[k], *v[k]);
        }
        setTexture<withTexture>(corner, m, i);
    }
}
}

// The corners of a face are written to one interleaved array, three per face, and drawn in
// one glDrawArrays: the same vertices with the same values as one call per value and corner,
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
    if (corners.size() != count)
        corners.resize(count);
    const MeshArrays mesh = {vertices.data(), faces.data(),   faces.size(),    texU.data(),
                             texV.data(),     faceTexA.data(), faceTexB.data(), faceTexC.data()};
    // Without texture coordinates the object is drawn untextured (the mesh pass has bound
    // no image): none are sent. Sphere mapping generates its own.
    const bool withTexture = filling != Filling::sphereMapped && textured();
    SceneCorner* all = corners.data();
    if (filling == Filling::flat)
        withTexture ? fillFlat<true>(mesh, all) : fillFlat<false>(mesh, all);
    else if (filling == Filling::sphereMapped)
        fillSphereMapped(mesh, all);
    else
        withTexture ? fillSmooth<true>(mesh, all) : fillSmooth<false>(mesh, all);

    const GLsizei stride = sizeof(SceneCorner);
    glVertexPointer(3, GL_FLOAT, stride, &all->x);
    glColorPointer(4, GL_FLOAT, stride, &all->r);
    glNormalPointer(GL_FLOAT, stride, &all->nx);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    if (withTexture) {
        glTexCoordPointer(2, GL_FLOAT, stride, &all->u);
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
    const SceneCorner& last = all[count - 1];
    glColor4f(last.r, last.g, last.b, last.a);
    glNormal3f(last.nx, last.ny, last.nz);
    if (withTexture)
        glTexCoord2f(last.u, last.v);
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
