#pragma once

// The engine's one way to OpenGL 1.1 and GLU: drawing code includes this and nothing else.
#ifdef _WIN32
// The Windows GL headers want only these three words from <windows.h>; defining them here
// keeps the rest of it (near, far, MessageBox...) out of the engine's code.
#ifndef APIENTRY
#define APIENTRY __stdcall
#endif
#ifndef WINGDIAPI
#define WINGDIAPI __declspec(dllimport)
#endif
#ifndef CALLBACK
#define CALLBACK __stdcall
#endif
#endif
#include <GL/gl.h>
#include <GL/glu.h>
