#include "scene3d/SceneCamera.h"

#include "scene3d/SceneFileReader.h"

#include <cmath>
#include <cstring>
#include <string>

SceneCamera::~SceneCamera() = default;

void SceneCamera::setName(const char* text)
{
    std::strncpy(name, text ? text : "", sizeof name - 1);
    name[sizeof name - 1] = 0;
}

float SceneCamera::rollFromFileValue(float value)
{
    // In double precision, in this order, then stored as a float: 1.0 becomes 153.2567.
    return float(double(value) * (-120.0) * (-1.277139208173691));
}

void SceneCamera::setRoll(float degrees)
{
    float value = float(double(degrees) / 153.25670498084293);
    // The nearest of the neighbouring file values; the scale of 153 leaves gaps between
    // the rolls a file can hold.
    float best = value;
    float bestError = std::fabs(rollFromFileValue(value) - degrees);
    float down = value, up = value;
    for (int step = 0; step < 4; ++step) {
        down = std::nextafter(down, -INFINITY);
        up = std::nextafter(up, INFINITY);
        for (float candidate : {down, up}) {
            float error = std::fabs(rollFromFileValue(candidate) - degrees);
            if (error < bestError) {
                best = candidate;
                bestError = error;
            }
        }
    }
    rollFileValue = best;
    roll = rollFromFileValue(best);
}

void SceneCamera::read(SceneFileReader& file, std::uint32_t trackKeyCount, std::int32_t endFrame)
{
    file.name(name, sizeof name, "the camera name");
    if (!file.ok()) return;
    file.setRecord(file.record() + " \"" + name + "\"");
    eye = file.triple();
    file.f32();
    file.f32();
    rollFileValue = file.f32();
    roll = rollFromFileValue(rollFileValue);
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
