#include "scene3d/SceneCamera.h"

#include "scene3d/SceneFileReader.h"

#include <cstring>
#include <string>

SceneCamera::~SceneCamera() = default;

void SceneCamera::setName(const char* text)
{
    std::strncpy(name, text ? text : "", sizeof name - 1);
    name[sizeof name - 1] = 0;
}

void SceneCamera::read(SceneFileReader& file, std::uint32_t trackKeyCount, std::int32_t endFrame)
{
    file.name(name, sizeof name, "the camera name");
    if (!file.ok()) return;
    file.setRecord(file.record() + " \"" + name + "\"");
    eye = file.triple();
    file.f32();
    file.f32();
    // In double precision, in this order, then stored as a float: 1.0 becomes 153.2567.
    double value = file.f32();
    roll = float(value * (-120.0) * (-1.277139208173691));
    target = file.triple();

    hasEyeTrack = 0;
    if (file.u8() == 1 && file.ok()) {
        hasEyeTrack = 1;
        if (!readSceneTrack(file, eyeKeys, trackKeyCount, endFrame, true, eye, "the eye track")) return;
    }
    hasTargetTrack = 0;
    if (file.u8() == 1 && file.ok()) {
        hasTargetTrack = 1;
        readSceneTrack(file, targetKeys, trackKeyCount, endFrame, false, target, "the target track");
    }
}

void SceneCamera::applyKeys(std::int32_t frame)
{
    if (frame < 0) return;
    std::size_t i = std::size_t(frame);
    if (hasEyeTrack == 1 && i < eyeKeys.size()) eye = eyeKeys[i].position;
    if (hasTargetTrack == 1 && i < targetKeys.size()) target = targetKeys[i].position;
}
