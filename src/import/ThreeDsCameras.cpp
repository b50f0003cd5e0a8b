#include "import/ThreeDsCameras.h"

#include <cstdio>
#include <cstring>

namespace {
enum : std::uint16_t {
    mainChunk = 0x4D4D,
    editorChunk = 0x3D3D,
    namedObject = 0x4000,
    cameraChunk = 0x4700,
    keyframer = 0xB000,
    segment = 0xB008,
    cameraNode = 0xB003,
    targetNode = 0xB004,
    nodeHeader = 0xB010,
    positionTrack = 0xB020,
    rollTrack = 0xB024,
};

std::uint32_t le16(const std::uint8_t* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
std::uint32_t le32(const std::uint8_t* p) { return le16(p) | le16(p + 2) << 16; }
float f32(const std::uint8_t* p)
{
    std::uint32_t bits = le32(p);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}
constexpr std::size_t maxFileSize = 512u << 20;
constexpr int maxDepth = 16;
}

ThreeDsCameras::~ThreeDsCameras() = default;

bool ThreeDsCameras::read(const std::string& path)
{
    cameras.clear();
    lastFrame = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    // The main chunk spans the whole file: that tells a 3DS file by its first six bytes.
    std::uint8_t head[6];
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    if (size < 6 || std::size_t(size) > maxFileSize || std::fread(head, 1, 6, file) != 6 || le16(head) != mainChunk ||
        le32(head + 2) < 6 || le32(head + 2) > std::uint32_t(size)) {
        std::fclose(file);
        return false;
    }
    std::vector<std::uint8_t> data(head, head + 6);
    std::uint8_t buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) data.insert(data.end(), buffer, buffer + got);
    std::fclose(file);
    return parse(data.data(), data.size());
}

bool ThreeDsCameras::parse(const std::uint8_t* data, std::size_t size)
{
    cameras.clear();
    lastFrame = 0;
    if (!data || size < 6 || le16(data) != mainChunk) return false;
    walk(data, size, 0, noCamera, 0);
    return true;
}

std::size_t ThreeDsCameras::cameraNamed(const std::string& name) const
{
    for (std::size_t k = 0; k < cameras.size(); ++k) {
        if (cameras[k].name == name) return k;
    }
    return noCamera;
}

// A node's camera is held by its index: a camera chunk met later inside the node grows the
// vector and would leave a pointer dangling.
void ThreeDsCameras::walk(const std::uint8_t* data, std::size_t size, int depth, std::size_t node, int nodeKind)
{
    if (depth > maxDepth) return;
    std::size_t at = 0;
    while (at + 6 <= size) {
        std::uint32_t id = le16(data + at), length = le32(data + at + 2);
        if (length < 6 || length > size - at) return;
        const std::uint8_t* body = data + at + 6;
        std::size_t bodySize = length - 6;
        switch (id) {
        case mainChunk:
        case editorChunk:
        case keyframer:
            walk(body, bodySize, depth + 1, noCamera, 0);
            break;
        case namedObject: {
            std::size_t nameEnd = 0;
            while (nameEnd < bodySize && body[nameEnd]) ++nameEnd;
            if (nameEnd >= bodySize) break;
            std::string name(reinterpret_cast<const char*>(body), nameEnd);
            // A camera is a named object with a camera chunk inside.
            std::size_t inner = nameEnd + 1;
            while (inner + 6 <= bodySize) {
                std::uint32_t innerId = le16(body + inner), innerLength = le32(body + inner + 2);
                if (innerLength < 6 || innerLength > bodySize - inner) break;
                if (innerId == cameraChunk && innerLength >= 6 + 32) {
                    Camera camera;
                    camera.name = name;
                    const std::uint8_t* p = body + inner + 6;
                    for (int i = 0; i < 3; ++i) camera.position[i] = f32(p + 4 * i);
                    for (int i = 0; i < 3; ++i) camera.target[i] = f32(p + 12 + 4 * i);
                    camera.bank = f32(p + 24);
                    cameras.push_back(camera);
                }
                inner += innerLength;
            }
            break;
        }
        case segment:
            if (bodySize >= 8) lastFrame = std::max(lastFrame, le32(body + 4));
            break;
        case cameraNode:
        case targetNode:
            walk(body, bodySize, depth + 1, noCamera, int(id));
            break;
        case nodeHeader:
            break;
        case positionTrack:
        case rollTrack:
            if (node < cameras.size()) {
                Camera& camera = cameras[node];
                Track& track = id == rollTrack ? camera.rollTrack
                               : nodeKind == targetNode ? camera.targetTrack
                                                        : camera.eyeTrack;
                if (id != rollTrack || nodeKind == cameraNode) readTrack(body, bodySize, track, id == rollTrack ? 1 : 3);
            }
            break;
        default:
            break;
        }
        // Inside a node the header names the camera the tracks that follow belong to.
        if (id == nodeHeader && nodeKind) {
            std::size_t nameEnd = 0;
            while (nameEnd < bodySize && body[nameEnd]) ++nameEnd;
            if (nameEnd < bodySize) node = cameraNamed(std::string(reinterpret_cast<const char*>(body), nameEnd));
        }
        at += length;
    }
}

void ThreeDsCameras::readTrack(const std::uint8_t* data, std::size_t size, Track& track, int values)
{
    if (size < 14) return;
    std::uint32_t count = le32(data + 10);
    std::size_t at = 14;
    track.frames.clear();
    track.values.clear();
    for (std::uint32_t k = 0; k < count; ++k) {
        if (at + 6 > size) return;
        std::uint32_t frame = le32(data + at);
        std::uint32_t flags = le16(data + at + 4);
        at += 6;
        for (int bit = 0; bit < 5; ++bit) {
            if (flags & (1u << bit)) at += 4;
        }
        if (at + 4 * std::size_t(values) > size) return;
        std::array<float, 3> value{};
        for (int i = 0; i < values; ++i) value[i] = f32(data + at + 4 * i);
        at += 4 * std::size_t(values);
        track.frames.push_back(frame);
        track.values.push_back(value);
        lastFrame = std::max(lastFrame, frame);
    }
}

std::array<float, 3> ThreeDsCameras::sample(const Track& track, double frame, const std::array<float, 3>& otherwise)
{
    if (track.frames.empty()) return otherwise;
    if (frame <= track.frames.front()) return track.values.front();
    for (std::size_t k = 1; k < track.frames.size(); ++k) {
        if (frame <= track.frames[k]) {
            double span = double(track.frames[k]) - double(track.frames[k - 1]);
            double t = span > 0 ? (frame - track.frames[k - 1]) / span : 1.0;
            std::array<float, 3> out;
            for (int i = 0; i < 3; ++i)
                out[i] = float(track.values[k - 1][i] + (track.values[k][i] - track.values[k - 1][i]) * t);
            return out;
        }
    }
    return track.values.back();
}
