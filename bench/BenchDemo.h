#pragma once

class DemoDirector;
class GlSurface;
class MusicOutput;

// The build's demo set up as the reference timeline's benchmarks use it: in the data folder
// named by argv[1] (default: the working folder), on an offscreen picture of 800 x 600, the
// music on the virtual driver, the trail on. Tracks are loaded when asked for. False, with
// the reason on standard error, when a step fails.
bool openBenchDemo(const char* program, int argc, char** argv, GlSurface& surface, MusicOutput& output,
                   DemoDirector& director, bool withTracks);
