#pragma once

#include "scene3d/SceneKey.h"

#include <array>
#include <cstdint>
#include <vector>

class CRandom;
class SceneFileReader;
class SceneObject;

// A point light: vertex glow on nearby vertices, an optional GL light, and a three-layer
// flare.
class SceneLight {
public:
    SceneLight() = default;
    virtual ~SceneLight();

    // Reads one light record (light number `number`, 0-based) and sets the defaults. Keys
    // trackKeyCount ... endFrame hold a copy of the last stored key (of the loaded
    // position when the file stores none). The flare state is drawn separately, by
    // initFlareState, once the whole file has been read.
    void read(SceneFileReader& file, std::uint32_t number, std::uint32_t trackKeyCount, std::int32_t endFrame);
    // The flare state of a freshly loaded light: four draws of the generator, in the
    // order flareSize1Max, flareSize1, flareSize2Max, flareSize2.
    void initFlareState(CRandom& random);
    // Defaults of a loaded light (glow, flags, GL light name) without the flare state.
    void setDefaults(std::uint32_t number);

    // One frame's key: update() with the position of key `frame`.
    void applyKeys(std::int32_t frame);
    // One animation step: position, the GL light when used, the flare angles and sizes.
    void update(const std::array<float, 3>& keyPosition);

    void setGlowRadius(float radius);
    void setGlowIntensity(float intensity);
    // Adds this light's glow to the vertex colours of every object whose shaderType is 100.
    void applyVertexGlow(SceneObject* objects, std::uint32_t count);
    // Draws flare layer 1, 2 or 3 with the texture the caller has bound; layer 1 also
    // computes eyePosition from the current modelview matrix.
    void drawFlare(int layer);

    // The fields its frames change, each handed to visit(field) in one fixed order; Self is
    // this class, const or not. The director's snapshot takes and restores them through it.
    template <class Self, class Visit> static void visitFrameState(Self& self, Visit& visit)
    {
        visit(self.position);
        visit(self.eyePosition);
        visit(self.flareAngle1);
        visit(self.flareSize1);
        visit(self.flareAngle2);
        visit(self.flareAngle3);
        visit(self.flareSize2);
        visit(self.flareSize1Growing);
        visit(self.flareSwingUp);
        visit(self.flareSize2Growing);
    }

    std::uint8_t flareOn = 0;
    std::uint32_t glLight = 0;  // GL_LIGHT0 + the light's number
    std::uint8_t useGlLight = 0;
    std::uint8_t glowEnabled = 0;
    std::array<float, 3> color{};
    std::array<float, 3> position{};
    std::array<float, 3> eyePosition{};
    float glowIntensity = 0;
    float glowRadius = 0;

    // Flare state.
    float flareAngle1 = 0;
    std::int32_t flareSize1Max = 0;
    float flareSize1 = 0;
    std::uint8_t flareSize1Growing = 0;
    float flareAngle2 = 0;
    float flareAngle3 = 0;
    std::uint8_t flareSwingUp = 0;
    std::int32_t flareSize2Max = 0;
    float flareSize2 = 0;
    std::uint8_t flareSize2Growing = 0;

    std::vector<SceneKey> keys;  // endFrame + 1 when hasTrack is 1; position only
    std::uint32_t hasTrack = 0;  // the track flag byte of the file; only 1 counts
};
