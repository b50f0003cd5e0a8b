#pragma once

// One mesh vertex, fields in the order of the scene model. A plain record.
struct SceneVertex {
    float x = 0, y = 0, z = 0;     // position from the file; moved by position keys
    float r = 0, g = 0, b = 0;     // colour: 0.1 after loading, rewritten by the glow pass
    float a = 0;                   // not set by loading
    float nx = 0, ny = 0, nz = 0;  // normalised sum of the adjacent face normals
};
