#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A small demo of our own for director and end-to-end tests: the escena/ folder the player
// reads, written with the engine's scene and layer writers into a test folder.
struct FixtureMark {
    std::uint32_t position;
    std::int32_t event;
};

// Bytes of decoded 44.1 kHz 16-bit stereo per second, the unit of the marks.
constexpr std::uint32_t kFixtureBytesPerSecond = 176400;

struct DemoFixtureOptions {
    bool layerFiles = true;   // load.h2d, logos.h2d, logox.h2d
    bool glowPicture = true;  // gauss.h2d
    bool sceneFiles = true;   // brain.h3d, canuto.h3d, prova.h3d and the flare pictures
    int provaLights = 7;      // lights in prova.h3d (the director tunes lights 5 and 6)
    int canutoLights = 1;     // light 0 gets the flare
    std::int32_t endFrame = 40;
};

// Writes root/escena/ with every file except the music and the marks.
void writeDemoFixture(const std::string& root, const DemoFixtureOptions& options = {});
// Writes the marks file root/escena/actions.bin.
void writeFixtureMarks(const std::string& root, const std::vector<FixtureMark>& marks);
// A stereo 44.1 kHz tone of the given length, encoded by the lame program; false when lame
// failed.
bool writeToneMp3(const std::string& path, double seconds);
