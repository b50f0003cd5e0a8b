#include "scene3d/SceneLight.h"

#include "platform/Gl.h"
#include "scene3d/SceneObject.h"

#include <bit>
#include <cmath>
#include <cstddef>

void SceneLight::setGlowRadius(float radius) { glowRadius = radius; }

void SceneLight::setGlowIntensity(float intensity) { glowIntensity = intensity; }

namespace {
// The light's values in one local record: the vertex colours written in the loop cannot
// alias them, so they stay in registers.
struct GlowSource {
    float px, py, pz;
    float cr, cg, cb;
    float radius, intensity;
};

// The cheap test that spares most vertices the square root. Its 2.1 is part of the
// result: a vertex whose summed axis distances reach radius + 2.1 gets nothing, even
// inside the radius.
inline bool passesQuickTest(const SceneVertex& v, const GlowSource& light)
{
    const float dx = light.px - v.x;
    const float dy = light.py - v.y;
    const float dz = light.pz - v.z;
    return std::fabs(dx) + std::fabs(dy) + std::fabs(dz) - 2.1f < light.radius;
}

inline void addGlow(SceneVertex& v, const GlowSource& light)
{
    const float dx = light.px - v.x;
    const float dy = light.py - v.y;
    const float dz = light.pz - v.z;
    const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(dist < light.radius))
        return;
    const float k = (1.0f - dist / light.radius) * light.intensity;
    v.r += k * light.cr;
    v.g += k * light.cg;
    v.b += k * light.cb;
}
}

void SceneLight::applyVertexGlow(SceneObject* objects, std::uint32_t count)
{
    if (useGlLight)
        return;
    const GlowSource light = {position[0], position[1], position[2], color[0],     color[1],
                              color[2],    glowRadius,  glowIntensity};
    constexpr std::size_t block = 8;
    for (std::uint32_t i = 0; i < count; ++i) {
        SceneObject& object = objects[i];
        if (object.shaderType != 100)
            continue;
        SceneVertex* v = object.vertices.data();
        SceneVertex* const end = v + object.vertices.size();
        // The quick test of a block of vertices goes into a mask without branches, so that
        // vertices in no particular order cost no mispredicted jumps; only the vertices that
        // pass it take the root.
        for (; end - v >= std::ptrdiff_t(block); v += block) {
            unsigned passed = 0;
            for (std::size_t j = 0; j < block; ++j)
                passed |= unsigned(passesQuickTest(v[j], light)) << j;
            for (; passed != 0; passed &= passed - 1)
                addGlow(v[std::countr_zero(passed)], light);
        }
        for (; v != end; ++v)
            if (passesQuickTest(*v, light))
                addGlow(*v, light);
    }
}

namespace {
// A camera-facing square of half-size s in the plane z = 0 of the current matrix.
void drawFlareQuad(const std::array<float, 3>& color, float s)
{
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 1.0f);
    glColor4f(color[0], color[1], color[2], 1.0f);
    glVertex2f(-s, s);
    glTexCoord2f(1.0f, 1.0f);
    glColor4f(color[0], color[1], color[2], 1.0f);
    glVertex2f(s, s);
    glTexCoord2f(1.0f, 0.0f);
    glColor4f(color[0], color[1], color[2], 1.0f);
    glVertex2f(s, -s);
    glTexCoord2f(0.0f, 0.0f);
    glColor4f(color[0], color[1], color[2], 1.0f);
    glVertex2f(-s, -s);
    glEnd();
}
}

void SceneLight::drawFlare(int layer)
{
    if (layer == 1) {
        glPushMatrix();
        GLfloat m[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        glLoadIdentity();
        // Layers 2 and 3 of this frame reuse the eye-space position.
        const float x = position[0], y = position[1], z = position[2];
        eyePosition[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
        eyePosition[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
        eyePosition[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
        if (flareOn) {
            glTranslatef(eyePosition[0], eyePosition[1], eyePosition[2]);
            glRotatef(flareAngle1, 0.0f, 0.0f, 1.0f);
            drawFlareQuad(color, flareSize1);
        }
        glPopMatrix();
        return;
    }
    if (layer != 2 && layer != 3)
        return;
    if (!flareOn)
        return;
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(eyePosition[0], eyePosition[1], eyePosition[2]);
    glRotatef(layer == 2 ? flareAngle2 : flareAngle3, 0.0f, 0.0f, 1.0f);
    drawFlareQuad(color, flareSize2);
    glPopMatrix();
}
