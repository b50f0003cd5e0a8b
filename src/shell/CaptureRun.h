#pragma once

class ScenePreview;
struct PlayerOptions;

// Renders the demo offline, frame by frame, into a video file or a folder of PNG frames:
// the same start-up, director and renderer as a viewer's run, headless, on the virtual
// performance counter and the virtual music driver, so that the same build makes the same
// frames on every machine. In one process, or in pieces (PieceOptions). Returns the exit
// code.
int runCapture(const PlayerOptions& options);

// Renders one loaded scene's animation offline the same way (one loop of it unless --to
// says otherwise), with silence for its sound. Returns the exit code.
int runSceneCapture(ScenePreview& preview, const PlayerOptions& options, int width, int height);
