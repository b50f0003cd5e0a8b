#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The cameras of a 3DS file as the file states them. The general model reader keeps only
// the direction a 3DS camera looks in, drops its target track and leaves keyframed
// cameras without a direction at all; these come from the file's own chunks instead.
// Coordinates are as stored (z up); frames are the file's keyframer frames.
class ThreeDsCameras {
public:
    struct Track {
        std::vector<std::uint32_t> frames;
        std::vector<std::array<float, 3>> values;  // roll tracks use the first value only
    };
    struct Camera {
        std::string name;
        std::array<float, 3> position{};
        std::array<float, 3> target{};
        float bank = 0;  // roll in degrees
        Track eyeTrack;
        Track targetTrack;
        Track rollTrack;
    };

    virtual ~ThreeDsCameras();

    // Reads the cameras of a 3DS file; false when it is not one (nothing is kept then).
    bool read(const std::string& path);
    // The same from the file's bytes.
    bool parse(const std::uint8_t* data, std::size_t size);

    // Value of a track at a (fractional) frame, linear between keys, held outside them.
    static std::array<float, 3> sample(const Track& track, double frame, const std::array<float, 3>& otherwise);

    std::vector<Camera> cameras;
    std::uint32_t lastFrame = 0;  // end of the keyframer segment, or the last key

private:
    static constexpr std::size_t noCamera = std::size_t(-1);
    void walk(const std::uint8_t* data, std::size_t size, int depth, std::size_t node, int nodeKind);
    void readTrack(const std::uint8_t* data, std::size_t size, Track& track, int values);
    std::size_t cameraNamed(const std::string& name) const;
};
