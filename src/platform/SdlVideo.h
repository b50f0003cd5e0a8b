#pragma once

// Starts SDL's video on a real display for a window of the platform layer. False, with one
// line on standard error naming what for, when there is none: no X or Wayland display in
// the environment, or only SDL's offscreen or dummy drivers came up.
bool startDisplayVideo(const char* purpose);

