#pragma once

// The engine's one way to OpenGL 1.1 and GLU: drawing code includes this and nothing else.
#include <GL/gl.h>
#include <GL/glu.h>
