#include "viewer/ScenePreview.h"

#include "director/DemoDirector.h"
#include "timeline/DemoFiles.h"
#include "platform/DataFile.h"
#include "platform/Gl.h"
#include "platform/MessageBox.h"
#include "scene3d/FlareImages.h"

#include <cstring>

ScenePreview::ScenePreview() = default;

ScenePreview::~ScenePreview() = default;

bool ScenePreview::load(const std::string& path, std::string& why)
{
    // Only a regular file: a FIFO or a device named on the command line would block here.
    const char* reason = nullptr;
    std::FILE* file = openDataFile(path.c_str(), &reason);
    if (!file) {
        why = "cannot show " + path + ": " + (reason ? reason : "cannot open it");
        return false;
    }
    scene.loadH3DStream(file, path.c_str());
    std::fclose(file);
    if (scene.loadStatus != 0) {
        why = "cannot show " + path + ": " + scene.loadError;
        return false;
    }
    // The loaded vertices of a keyed object are its offsets, not a picture of it: the
    // preview starts on frame 0's keys (rotation keys add up from the first step on).
    for (SceneObject& object : scene.objects) {
        if (object.keys.empty()) continue;
        if (object.hasPositionTrack == 1) object.placeAt(object.keys[0].position);
        if (object.hasScaleTrack == 1) object.scale = object.keys[0].scale;
    }
    for (SceneCamera& camera : scene.cameras) {
        if (camera.hasEyeTrack == 1) camera.applyKeys(0);
    }
    for (SceneLight& light : scene.lights) {
        if (light.hasTrack == 1 && !light.keys.empty()) light.position = light.keys[0].position;
    }
    return true;
}

bool ScenePreview::setUp(int width, int height, const ScenePreviewRequest& request, std::string& why)
{
    scene.setupView(width, height);
    FlareImages flares(DemoFiles::flarePaths());
    scene.createTextures(flares);
    DemoDirector::setUpSlot(request.slot.empty() ? SceneSlots::ofFile(request.path) : SceneSlots::named(request.slot), scene);
    for (const SceneAttribute& attribute : request.attributes) {
        bool found = false;
        for (const SceneObject& object : scene.objects) found = found || attribute.object == object.name;
        if (!found) {
            why = "the scene has no object named \"" + attribute.object + "\"";
            return false;
        }
        scene.setObjectAttribute(attribute.object.c_str(), attribute.keyword.c_str(), attribute.value);
    }
    return true;
}

bool ScenePreview::key(int virtualKey)
{
    if (virtualKey == keyC) {
        if (scene.cameraCount) cameraIndex = std::uint8_t((cameraIndex + 1u) % scene.cameraCount);
    } else if (virtualKey >= '0' && virtualKey <= '9') {
        unsigned wanted = unsigned(virtualKey - '0');
        if (wanted < scene.cameraCount) cameraIndex = std::uint8_t(wanted);
    } else if (virtualKey == keySpace) {
        isPaused = !isPaused;
    } else if (virtualKey == keyRight) {
        stepForward();
    } else if (virtualKey == keyLeft) {
        stepBack();
    } else {
        return false;
    }
    return true;
}

void ScenePreview::tick()
{
    if (!isPaused) scene.advanceFrame();
}

void ScenePreview::stepForward()
{
    isPaused = true;
    scene.advanceFrame();
}

void ScenePreview::stepBack()
{
    // The engine only steps forward, adding each frame's rotation: going back takes the
    // shown frame's rotation away again and puts everything else at the previous frame.
    isPaused = true;
    std::int32_t frame = std::int32_t(scene.currentFrame);
    std::int32_t previous = frame - 1 < scene.startFrame ? scene.endFrame : frame - 1;
    for (SceneObject& object : scene.objects) {
        if (object.keys.size() <= std::size_t(std::max(frame, previous))) continue;
        if (object.hasRotationTrack == 1) {
            for (int a = 0; a < 3; ++a) object.rotation[a] -= object.keys[std::size_t(frame)].rotation[a];
        }
        if (object.hasPositionTrack == 1) object.placeAt(object.keys[std::size_t(previous)].position);
        if (object.hasScaleTrack == 1) object.scale = object.keys[std::size_t(previous)].scale;
    }
    for (SceneCamera& camera : scene.cameras) {
        if (camera.hasEyeTrack == 1) camera.applyKeys(previous);
    }
    for (SceneLight& light : scene.lights) {
        if (light.hasTrack == 1 && std::size_t(previous) < light.keys.size()) light.position = light.keys[std::size_t(previous)].position;
    }
    scene.currentFrame = float(previous);
}

void ScenePreview::render()
{
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    if (scene.cameraCount) scene.renderFrame(cameraIndex);
}
