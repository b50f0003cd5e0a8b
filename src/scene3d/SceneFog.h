#pragma once

// The scene's linear fog. The colour is set by enable(); the distances go straight to GL
// and are not kept.
class SceneFog {
public:
    SceneFog() = default;
    virtual ~SceneFog() = default;

    // Enables GL_FOG; colour 0.3, 0.3, 0.5, sent with alpha 0.0.
    void enable();
    // Linear mode with the given start and end (world units).
    void setRange(float start, float end);

    float red = 0;
    float green = 0;
    float blue = 0;
};
