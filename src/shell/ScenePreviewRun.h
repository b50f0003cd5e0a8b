#pragma once

struct PlayerOptions;

// `durvo --scene FILE`: the preview in a window, or with --capture offscreen into a video or
// a folder of PNG frames (one loop of the animation unless --to says otherwise), on a
// virtual clock so that every run makes the same frames. Returns the exit code.
int runScenePreview(const PlayerOptions& options);
