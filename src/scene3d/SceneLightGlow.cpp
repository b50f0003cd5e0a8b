#include "scene3d/SceneLight.h"

#include "platform/Gl.h"
#include "scene3d/SceneObject.h"

#include <cmath>

void SceneLight::setGlowRadius(float radius) { glowRadius = radius; }

void SceneLight::setGlowIntensity(float intensity) { glowIntensity = intensity; }

void SceneLight::applyVertexGlow(SceneObject* objects, std::uint32_t count)
{
    if (useGlLight)
        return;
    // Copies in registers: the vertex colours written below cannot alias them.
    const float px = position[0], py = position[1], pz = position[2];
    const float cr = color[0], cg = color[1], cb = color[2];
    const float radius = glowRadius;
    const float intensity = glowIntensity;
    for (std::uint32_t i = 0; i < count; ++i) {
        SceneObject& object = objects[i];
        if (object.shaderType != 100)
            continue;
        SceneVertex* v = object.vertices.data();
        SceneVertex* const end = v + object.vertices.size();
        for (; v != end; ++v) {
            const float dx = px - v->x;
            const float dy = py - v->y;
            const float dz = pz - v->z;
            // The summed axis distances first: most vertices stop here, before the root.
            // The 2.1 is part of the result, not only a speed-up.
            if (!(std::fabs(dx) + std::fabs(dy) + std::fabs(dz) - 2.1f < radius))
                continue;
            const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (!(dist < radius))
                continue;
            const float k = (1.0f - dist / radius) * intensity;
            v->r += k * cr;
            v->g += k * cg;
            v->b += k * cb;
        }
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
