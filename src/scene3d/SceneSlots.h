#pragma once

#include <string>

// The demo's three scene slots, told by name or by their file's name, and the field of view
// the demo draws each at: what a tool or a preview that shows a file as its slot needs.
class SceneSlots {
public:
    enum class Slot { none, prova, brain, canuto };

    static constexpr float provaFieldOfView = 90.0f;  // the loader's, which the set-up keeps
    static constexpr float brainFieldOfView = 45.0f;
    static constexpr float canutoFieldOfView = 120.0f;

    // "prova", "brain" or "canuto"; none for any other word.
    static Slot named(const std::string& name);
    // By the file's name ("brain.h3d", "escena/brain.h3d"); none for a name no slot has.
    static Slot ofFile(const std::string& sceneFile);
    // The slot's field of view; 90, the loader's, for none.
    static float fieldOfView(Slot slot);
    static float fieldOfViewFor(const std::string& sceneFile) { return fieldOfView(ofFile(sceneFile)); }
};
