#pragma once

#include <string>

class DisplayWindow;
struct PlayerOptions;

// The two ways the player opens its display, each written once: a window on the screen (the
// demo, the scene preview) and the offscreen picture a capture reads back (the demo, a
// scene, the capture benchmark). Each returns false with the reason on standard error.

// A window of width x height titled `title`; full screen when asked, with the options'
// vsync and display-mode switch.
bool openPlayerWindow(DisplayWindow& display, const char* title, int width, int height, bool fullScreen,
                      int colourDepth, const PlayerOptions& options);

// The hidden offscreen picture of width x height, in full colour: an archive copy keeps it,
// the 16-bit picture is for displays that want one.
bool openCapturePicture(DisplayWindow& display, int width, int height);

// The demo as a capture draws it: the reference timeline's virtual counter (set-up
// calibrates on it) and the virtual music driver (also when muted: the virtual clock is
// what makes the frames), the offscreen picture, then the demo loaded into it (silent with
// `mute`, the trace into traceFile unless it is ""). A stop signal may have cut the loading
// short: the caller asks pendingStopSignal().
bool openTimelineDemo(DisplayWindow& display, int width, int height, bool mute, const std::string& traceFile);
