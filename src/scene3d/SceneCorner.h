#pragma once

// One corner of a face as the mesh pass hands it to GL from arrays: texture coordinate,
// colour, normal and position, in the order of GL's interleaved T2F_C4F_N3F_V3F layout.
// A plain record.
struct SceneCorner {
    float u = 0, v = 0;
    float r = 0, g = 0, b = 0, a = 0;
    float nx = 0, ny = 0, nz = 0;
    float x = 0, y = 0, z = 0;
};
