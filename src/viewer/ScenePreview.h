#pragma once

#include "scene3d/Scene3D.h"

#include <cstdint>
#include <string>
#include <vector>

// One render attribute given on the command line (--render-type OBJECT=N and the like),
// set on the objects of that name as the director's events would. A plain record.
struct SceneAttribute {
    std::string object;
    std::string keyword;  // "RENDER_TYPE", "FILLER_TYPE", "SHADER_TYPE", "TRANSP_TYPE", "HIDDEN_TYPE"
    std::int32_t value = 0;
};

// What `durvo --scene FILE` asks for. A plain record filled by the command line.
struct ScenePreviewRequest {
    std::string path;  // empty: no preview, the demo plays
    std::string slot;  // --as: prova, brain or canuto; empty: the slot the file's name gives
    std::vector<SceneAttribute> attributes;
};

// One scene alone with the engine's own renderer (fog, glow, flares): its animation
// stepped at the player's reference rate and looping, one of its cameras chosen by key.
// It is set up as the demo's slot of the request sets its scene up (field of view, render
// attributes, lights), then with the request's own attributes.
// Keys: C the next camera, 0 to 9 a camera by its number (from 0, as the overlay and
// `durvo-tool h3d` count them), Space pause, Left and Right one step back or on (pausing).
class ScenePreview {
public:
    static constexpr int stepsPerSecond = 60;
    // Virtual-key codes of the keys it answers.
    static constexpr int keySpace = 32, keyLeft = 37, keyRight = 39, keyC = 'C';

    ScenePreview();
    virtual ~ScenePreview();

    // Reads the scene file; false with the reason when it cannot be loaded.
    bool load(const std::string& path, std::string& why);
    // With the GL context current: the view for the picture size, the textures (the flares
    // from escena/ in the working folder), the slot's set-up, then the attributes. False
    // with the reason when an attribute names no object of the scene.
    bool setUp(int width, int height, const ScenePreviewRequest& request, std::string& why);

    // A key press; true when it was one of the preview's.
    bool key(int virtualKey);
    // One animation step, unless paused.
    void tick();
    void stepForward();
    void stepBack();
    // Clears the picture and draws the scene through the chosen camera.
    void render();

    const Scene3D& model() const { return scene; }
    std::uint8_t camera() const { return cameraIndex; }
    bool paused() const { return isPaused; }

private:
    Scene3D scene;
    std::uint8_t cameraIndex = 0;
    bool isPaused = false;
};
