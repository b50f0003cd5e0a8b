#pragma once

// The set-up every 2D pass starts with: push the model-view matrix, make the projection one
// unit per pixel with the origin at the bottom-left (glOrtho 0, width, 0, height, -1, 1),
// then select the model-view matrix again and load the identity. The pass pops the matrix
// itself when it is done; the projection stays orthographic.
class ScreenSpace {
public:
    virtual ~ScreenSpace();

    static void begin(int width, int height);
};
