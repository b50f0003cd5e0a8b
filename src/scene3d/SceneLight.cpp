#include "scene3d/SceneLight.h"

#include "platform/CRandom.h"
#include "platform/Gl.h"
#include "scene3d/SceneFileReader.h"

SceneLight::~SceneLight() = default;

void SceneLight::setDefaults(std::uint32_t number)
{
    glowIntensity = 1.2f;
    glowRadius = 120.0f;
    flareAngle1 = 0.0f;
    flareSize1Growing = 1;
    flareAngle2 = 0.0f;
    flareAngle3 = 0.0f;
    flareSwingUp = 0;
    flareSize2Growing = 0;
    glLight = GL_LIGHT0 + number;
    flareOn = 1;
    useGlLight = 0;
    glowEnabled = 1;
}

void SceneLight::initFlareState(CRandom& random)
{
    flareSize1Max = 40 + random.next() % 50;
    flareSize1 = float(random.next() % flareSize1Max + 21);
    flareSize2Max = 70 + random.next() % 50;
    flareSize2 = float(random.next() % flareSize2Max);
}

void SceneLight::read(SceneFileReader& file, std::uint32_t number, std::uint32_t trackKeyCount, std::int32_t endFrame)
{
    position = file.triple();
    color = file.triple();
    setDefaults(number);
    hasTrack = file.u8();
    if (file.ok() && hasTrack == 1) readSceneTrack(file, keys, trackKeyCount, endFrame, false, position, "the light track");
}

void SceneLight::applyKeys(std::int32_t frame)
{
    if (frame < 0 || std::size_t(frame) >= keys.size()) return;
    update(keys[std::size_t(frame)].position);
}

void SceneLight::update(const std::array<float, 3>& keyPosition)
{
    position = keyPosition;
    if (useGlLight == 1) {
        // A positional light (w = 1): the key is a point in the scene.
        const GLfloat lightPosition[4] = {keyPosition[0], keyPosition[1], keyPosition[2], 1.0f};
        glEnable(GLenum(glLight));
        glLightfv(GLenum(glLight), GL_POSITION, lightPosition);
    }
    flareAngle1 += 5.0f;

    if (flareSwingUp) {
        flareAngle3 += 4.0f;
    } else {
        flareAngle3 -= 4.0f;
    }
    if (flareAngle3 > 90.0f) flareSwingUp = 0;
    if (flareAngle3 < -90.0f) flareSwingUp = 1;

    if (flareSize1Growing == 1) {
        flareSize1 += 0.5f;
    } else {
        flareSize1 -= 2.0f;
    }
    if (flareSize1 > float(flareSize1Max)) flareSize1Growing = 0;
    if (flareSize1 < 20.0f) flareSize1Growing = 1;

    flareAngle2 -= 3.8f;

    if (flareSize2Growing == 1) {
        flareSize2 += 2.0f;
    } else {
        flareSize2 -= 0.5f;
    }
    if (flareSize2 > float(flareSize2Max)) flareSize2Growing = 0;
    if (flareSize2 < 10.0f) flareSize2Growing = 1;
}
