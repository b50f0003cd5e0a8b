#pragma once

// One corner of a face as the mesh pass hands it to GL from arrays, in two records. What
// changes from frame to frame: the position and the colour, in the order of a vertex's own
// fields, so that both are one copy of six floats; the alpha is fixed.
struct SceneCornerMoving {
    float x = 0, y = 0, z = 0;
    float r = 0, g = 0, b = 0, a = 0;
};

// What stays while the object is drawn the same way: texture coordinate and normal.
struct SceneCornerFixed {
    float u = 0, v = 0;
    float nx = 0, ny = 0, nz = 0;
};
