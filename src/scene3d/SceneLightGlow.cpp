#include "scene3d/SceneLight.h"

#include "platform/Gl.h"
#include "scene3d/SceneObject.h"

#include <cmath>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
namespace {
static_assert(offsetof(SceneVertex, y) == offsetof(SceneVertex, x) + 4 &&
                  offsetof(SceneVertex, z) == offsetof(SceneVertex, x) + 8 &&
                  offsetof(SceneVertex, r) == offsetof(SceneVertex, x) + 12 &&
                  offsetof(SceneVertex, g) == offsetof(SceneVertex, r) + 4 &&
                  offsetof(SceneVertex, b) == offsetof(SceneVertex, r) + 8 &&
                  offsetof(SceneVertex, a) == offsetof(SceneVertex, r) + 12,
              "the glow loads x, y, z and r, g, b, a of a vertex as four floats each");

// Four vertices at a time, with the very operations of the one-vertex path (SSE's float
// arithmetic, square root and division are those of single floats), so the colours come out
// bit for bit the same. A group in which no vertex passes the quick test costs no root; in a
// modelled mesh neighbours in memory are neighbours in space, so groups mostly pass or fail
// together. Returns the first vertex left over.
SceneVertex* glowFours(SceneVertex* v, SceneVertex* const end, const GlowSource& light)
{
    const __m128 px = _mm_set1_ps(light.px), py = _mm_set1_ps(light.py), pz = _mm_set1_ps(light.pz);
    const __m128 cr = _mm_set1_ps(light.cr), cg = _mm_set1_ps(light.cg), cb = _mm_set1_ps(light.cb);
    const __m128 radius = _mm_set1_ps(light.radius), intensity = _mm_set1_ps(light.intensity);
    const __m128 slack = _mm_set1_ps(2.1f), one = _mm_set1_ps(1.0f);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    for (; end - v >= 4; v += 4) {
        __m128 x = _mm_loadu_ps(&v[0].x), y = _mm_loadu_ps(&v[1].x);
        __m128 z = _mm_loadu_ps(&v[2].x), unused = _mm_loadu_ps(&v[3].x);
        _MM_TRANSPOSE4_PS(x, y, z, unused);
        const __m128 dx = _mm_sub_ps(px, x), dy = _mm_sub_ps(py, y), dz = _mm_sub_ps(pz, z);
        const __m128 summed = _mm_add_ps(_mm_add_ps(_mm_and_ps(dx, magnitude), _mm_and_ps(dy, magnitude)),
                                         _mm_and_ps(dz, magnitude));
        __m128 pass = _mm_cmplt_ps(_mm_sub_ps(summed, slack), radius);
        if (_mm_movemask_ps(pass) == 0)
            continue;
        const __m128 dist =
            _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz)));
        pass = _mm_and_ps(pass, _mm_cmplt_ps(dist, radius));
        const __m128 k = _mm_mul_ps(_mm_sub_ps(one, _mm_div_ps(dist, radius)), intensity);
        __m128 r = _mm_loadu_ps(&v[0].r), g = _mm_loadu_ps(&v[1].r);
        __m128 b = _mm_loadu_ps(&v[2].r), a = _mm_loadu_ps(&v[3].r);
        _MM_TRANSPOSE4_PS(r, g, b, a);
        // Vertices that get nothing keep their colour bits exactly.
        r = _mm_or_ps(_mm_and_ps(pass, _mm_add_ps(r, _mm_mul_ps(k, cr))), _mm_andnot_ps(pass, r));
        g = _mm_or_ps(_mm_and_ps(pass, _mm_add_ps(g, _mm_mul_ps(k, cg))), _mm_andnot_ps(pass, g));
        b = _mm_or_ps(_mm_and_ps(pass, _mm_add_ps(b, _mm_mul_ps(k, cb))), _mm_andnot_ps(pass, b));
        _MM_TRANSPOSE4_PS(r, g, b, a);
        _mm_storeu_ps(&v[0].r, r);
        _mm_storeu_ps(&v[1].r, g);
        _mm_storeu_ps(&v[2].r, b);
        _mm_storeu_ps(&v[3].r, a);
    }
    return v;
}
}
#endif

void SceneLight::applyVertexGlow(SceneObject* objects, std::uint32_t count)
{
    if (useGlLight)
        return;
    const GlowSource light = {position[0], position[1], position[2], color[0],     color[1],
                              color[2],    glowRadius,  glowIntensity};
    for (std::uint32_t i = 0; i < count; ++i) {
        SceneObject& object = objects[i];
        if (object.shaderType != 100)
            continue;
        SceneVertex* v = object.vertices.data();
        SceneVertex* const end = v + object.vertices.size();
#if defined(__SSE2__)
        v = glowFours(v, end, light);
#endif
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
