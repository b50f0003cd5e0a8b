#pragma once

#include "support/TestFiles.h"

#include <array>
#include <cstring>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// 3DS chunks written by hand: assimp's exporter writes no cameras.
class Chunk {
public:
    explicit Chunk(std::uint16_t id) { out.u16(id).u32(0); }
    Chunk& f32(float v) { out.f32(v); return *this; }
    Chunk& u16(std::uint16_t v) { out.u16(v); return *this; }
    Chunk& u32(std::uint32_t v) { out.u32(v); return *this; }
    Chunk& text(const std::string& s) { out.text(s).u8(0); return *this; }
    Chunk& add(const Chunk& child) { out.bytes(child.bytes()); return *this; }
    std::vector<std::uint8_t> bytes() const
    {
        std::vector<std::uint8_t> b = out.data;
        std::uint32_t n = std::uint32_t(b.size());
        std::memcpy(&b[2], &n, 4);
        return b;
    }

private:
    ByteWriter out;
};

Chunk positionTrack(std::uint16_t id, const std::vector<std::pair<std::uint32_t, std::array<float, 3>>>& keys, int values = 3);
Chunk nodeHeader(const std::string& name);
Chunk cameraObject(const std::string& name, float bank);

// A box face (two triangles) and camera "Camera01" at (0, -100, 20) (z up) looking at the
// origin with `bank` degrees of roll; with `moving`, the eye and the target move over 30
// frames (one second of the 3DS keyframer). With `strayCamera`, the camera's keyframer node
// holds another camera object between its header and its track (the reader once kept a
// pointer to the first camera across that second one's arrival).
std::vector<std::uint8_t> make3ds(float bank, bool moving, bool strayCamera = false);
