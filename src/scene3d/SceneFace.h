#pragma once

#include <cstdint>

// One triangle: vertex indices (checked against the object's vertices at loading) and the
// face normal from the file. A plain record.
struct SceneFace {
    std::uint32_t a = 0, b = 0, c = 0;
    float nx = 0, ny = 0, nz = 0;
};
