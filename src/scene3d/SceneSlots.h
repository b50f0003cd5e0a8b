#pragma once

#include <string>

// The demo's three scene slots, told by their file's name, and the field of view the demo
// draws each at: what a tool or a preview that shows a file as its slot needs to know.
class SceneSlots {
public:
    static constexpr float provaFieldOfView = 90.0f;  // the loader's, which the set-up keeps
    static constexpr float brainFieldOfView = 45.0f;
    static constexpr float canutoFieldOfView = 120.0f;

    // By the file's name ("brain.h3d", "escena/brain.h3d"); 90 for a name no slot has.
    static float fieldOfViewFor(const std::string& sceneFile);
};
