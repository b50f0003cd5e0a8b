#include "scene3d/SceneObject.h"

#include "platform/Gl.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {
// Every corner of a mesh is sent with this alpha: the mesh pass blends it over the picture.
constexpr GLfloat cornerAlpha = 0.4f;

// The colour and normal last sent inside the primitive: a value equal to it, bit for bit, is
// current already and is not sent again. Nothing is current yet at the start.
class CurrentValues {
public:
    void colour(const SceneVertex& v)
    {
        if (haveColour && same(&v.r, lastColour))
            return;
        std::memcpy(lastColour, &v.r, sizeof lastColour);
        haveColour = true;
        glColor4f(v.r, v.g, v.b, cornerAlpha);
    }
    void normal(const float* n)
    {
        if (haveNormal && same(n, lastNormal))
            return;
        std::memcpy(lastNormal, n, sizeof lastNormal);
        haveNormal = true;
        glNormal3fv(n);
    }

private:
    // Three floats compared as their bits: -0 differs from 0, and a NaN equals itself.
    static bool same(const float* a, const float* b) { return std::memcmp(a, b, 3 * sizeof(float)) == 0; }

    float lastColour[3] = {};
    float lastNormal[3] = {};
    bool haveColour = false;
    bool haveNormal = false;
};

static_assert(offsetof(SceneVertex, g) == offsetof(SceneVertex, r) + 4 &&
                  offsetof(SceneVertex, b) == offsetof(SceneVertex, r) + 8 &&
                  offsetof(SceneVertex, ny) == offsetof(SceneVertex, nx) + 4 &&
                  offsetof(SceneVertex, nz) == offsetof(SceneVertex, nx) + 8,
              "a vertex's colour and normal are compared and sent as three floats each");
static_assert(offsetof(SceneFace, ny) == offsetof(SceneFace, nx) + 4 && offsetof(SceneFace, nz) == offsetof(SceneFace, nx) + 8,
              "a face normal is sent as three floats");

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

// Three values, not a pointer: Mesa's glVertex3fv costs it more than the pointer saves here.
void sendPosition(const SceneVertex& v) { glVertex3f(v.x, v.y, v.z); }

// Flat: the colour of the first corner and the face normal everywhere.
template <bool withTexture>
void drawFlat(const MeshArrays& m)
{
    CurrentValues current;
    for (std::size_t i = 0; i < m.faceCount; ++i) {
        const SceneFace& f = m.faces[i];
        const SceneVertex& a = m.v[f.a];
        current.colour(a);
        current.normal(&f.nx);
        if constexpr (withTexture)
            glTexCoord2f(m.u[m.texA[i]], m.t[m.texA[i]]);
        sendPosition(a);
        if constexpr (withTexture)
            glTexCoord2f(m.u[m.texB[i]], m.t[m.texB[i]]);
        sendPosition(m.v[f.b]);
        if constexpr (withTexture)
            glTexCoord2f(m.u[m.texC[i]], m.t[m.texC[i]]);
        sendPosition(m.v[f.c]);
    }
}

// Sphere-mapped: texture coordinates come from the normals, which differ per corner (the
// third corner takes the face normal).
void drawSphereMapped(const MeshArrays& m)
{
    CurrentValues current;
    for (std::size_t i = 0; i < m.faceCount; ++i) {
        const SceneFace& f = m.faces[i];
        const SceneVertex& a = m.v[f.a];
        const SceneVertex& b = m.v[f.b];
        current.colour(a);
        current.normal(&a.nx);
        sendPosition(a);
        current.normal(&b.nx);
        sendPosition(b);
        current.normal(&f.nx);
        sendPosition(m.v[f.c]);
    }
}

// Smooth colours, for the additive objects only.
template <bool withTexture>
void drawSmooth(const MeshArrays& m)
{
    CurrentValues current;
    for (std::size_t i = 0; i < m.faceCount; ++i) {
        const SceneFace& f = m.faces[i];
        current.normal(&f.nx);
        const SceneVertex* corners[3] = {&m.v[f.a], &m.v[f.b], &m.v[f.c]};
        const std::uint32_t* tex[3] = {m.texA, m.texB, m.texC};
        for (int k = 0; k < 3; ++k) {
            if constexpr (withTexture)
                glTexCoord2f(m.u[tex[k][i]], m.t[tex[k][i]]);
            current.colour(*corners[k]);
            sendPosition(*corners[k]);
        }
    }
}
}

// The meshes stay in immediate mode. Mesa's immediate mode keeps one vertex store for every
// glBegin/glEnd of the frame and breaks a long line strip into pieces where that store fills;
// the join of two pieces can show one more pixel. Drawing any mesh from vertex arrays moves
// where the store fills, and so the joins of the brain's line strips: one pixel of the demo
// changed. A colour or normal equal to the one a corner before it sent (the first corner's
// colour and the face normal within a face, often the same grey or normal from face to face)
// is not sent again: the current value carries it, so every vertex gets the same values as
// with one call per value and corner.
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

    const MeshArrays mesh = {vertices.data(), faces.data(),   faces.size(),    texU.data(),
                             texV.data(),     faceTexA.data(), faceTexB.data(), faceTexC.data()};
    // Without texture coordinates the object is drawn untextured (the mesh pass has bound
    // no image): none are sent.
    const bool withTexture = textured();
    glBegin(primitive);
    if (fillerType == 20) {
        if (withTexture)
            drawFlat<true>(mesh);
        else
            drawFlat<false>(mesh);
    } else if (fillerType == 30) {
        drawSphereMapped(mesh);
    } else if (transparencyType == 302) {
        if (withTexture)
            drawSmooth<true>(mesh);
        else
            drawSmooth<false>(mesh);
    }
    glEnd();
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
