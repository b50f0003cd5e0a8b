#include "layers2d/ScreenSpace.h"

#include "platform/Gl.h"

ScreenSpace::~ScreenSpace() = default;

void ScreenSpace::begin(int width, int height)
{
    glPushMatrix();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, double(width), 0.0, double(height), -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}
