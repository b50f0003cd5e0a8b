#pragma once

#include "scene3d/SceneKey.h"

#include <array>
#include <cstdint>
#include <vector>

class SceneFileReader;

class SceneCamera {
public:
    SceneCamera() = default;
    virtual ~SceneCamera();

    // Reads one camera record. Keys trackKeyCount ... endFrame of a track hold a copy of
    // the last stored key (of the loaded eye or target when the file stores none).
    void read(SceneFileReader& file, std::uint32_t trackKeyCount, std::int32_t endFrame);
    // One frame's keys: eye from the eye track, target from the target track.
    void applyKeys(std::int32_t frame);

    // Builders: the name, cut to 23 characters.
    void setName(const char* text);
    // The roll the reader makes of a file value: value x (-120.0) x (-1/0.783), in double
    // precision, stored as a float.
    static float rollFromFileValue(float value);
    // Builders: sets rollFileValue to the file value nearest to `degrees` and roll to what
    // the reader makes of it.
    void setRoll(float degrees);

    // The fields its frames change, each handed to visit(field) in one fixed order; Self is
    // this class, const or not. The director's snapshot takes and restores them through it.
    template <class Self, class Visit> static void visitFrameState(Self& self, Visit& visit)
    {
        visit(self.eye);
        visit(self.target);
        visit(self.roll);
    }

    char name[24] = {};
    std::array<float, 3> eye{};
    std::array<float, 3> target{};  // up is +y
    float roll = 0;                 // degrees about the line of sight
    std::vector<SceneKey> eyeKeys;     // endFrame + 1 when hasEyeTrack; rotation: kept, unused
    std::vector<SceneKey> targetKeys;  // endFrame + 1 when hasTargetTrack
    std::uint8_t hasEyeTrack = 0;
    std::uint8_t hasTargetTrack = 0;

    // The roll value as it stood in the file, so that the scene writer writes it back
    // unchanged (not every float is a possible roll).
    float rollFileValue = 0;
};
