#pragma once

// The field of view the demo draws each of its three scene slots at: what a tool or a
// preview that shows a file as its slot needs to know (DemoFiles tells the slot by the
// file's name).
class SceneSlots {
public:
    static constexpr float provaFieldOfView = 90.0f;  // the loader's, which the set-up keeps
    static constexpr float brainFieldOfView = 45.0f;
    static constexpr float canutoFieldOfView = 120.0f;
};
