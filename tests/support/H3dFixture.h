#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// H3D files written byte by byte, for the reader's quirks and for damaged files. Every
// knob defaults to a small valid scene: one object "tri" (one triangle), one material, one
// camera "Camera01" without tracks, one light without track, endFrame 2, trackKeyCount 3.
struct H3dFixture {
    std::uint16_t objectCount = 1, cameraCount = 1, materialCount = 1, lightCount = 1;
    std::uint16_t trackKeyCount = 3, endFrame = 2;

    std::string objectName = "tri";
    int objectNameLength = -1000;  // as written; -1000: the name's own length
    std::array<std::uint8_t, 6> trackFlags{};  // two bytes per flag: position, rotation, scale
    std::array<float, 3> pivot{1, 2, 3};
    std::vector<std::array<float, 3>> vertices{{0, 2, 5}, {1, 0, 0}, {0, 1, 0}};
    std::vector<std::array<std::uint16_t, 3>> faces{{0, 1, 2}};
    std::uint16_t texCoordCount = 3;
    std::vector<std::array<std::uint16_t, 3>> faceTex{{0, 1, 2}};
    std::uint16_t materialIndex = 0;

    std::vector<std::vector<std::uint8_t>> images;  // default: one 16 x 8 solid JPEG
    int materialNameLength = 4;                     // name "mat0" cut or padded to this
    std::size_t gapAfterMaterials = 0;              // zero bytes before the first camera

    std::string cameraName = "Camera01";
    int cameraNameLength = -1000;
    float rollValue = 0.0f;
    std::uint8_t eyeFlag = 0, targetFlag = 0;

    std::array<float, 3> lightPosition{7, 8, 9};
    std::uint8_t lightFlag = 0;

    std::vector<std::uint8_t> bytes() const;
};
