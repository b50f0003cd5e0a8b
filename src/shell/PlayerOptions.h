#pragma once

#include "capture/CapturePieces.h"
#include "capture/CapturePlan.h"
#include "viewer/ScenePreview.h"
#include "viewer/ViewerOptions.h"

#include "platform/FrameRate.h"

#include <string>

// What a run of the player is, decided by the command line: --capture and --scene pick it.
enum class PlayerRun : unsigned {
    Play = 1,          // the demo in a window, after the setup dialog unless --no-dialog
    Capture = 2,       // the demo rendered offline (--capture)
    Scene = 4,         // one scene file in a window (--scene)
    SceneCapture = 8,  // one scene file rendered offline (--scene with --capture)
};

// The player's command line, parsed once into one record and handed to the run. A new parse
// starts from a fresh record, so nothing of an earlier command line is left behind.
struct PlayerOptions {
    // The picture and the window (--resolution). 0 x 0: the mode's size.
    int width = 0;
    int height = 0;
    // The demo's mode (--mode), one of the dialog's six; 0 x 0: --resolution when it is one
    // of them, else the dialog's choice, or 800 x 600 without it.
    int modeWidth = 0;
    int modeHeight = 0;
    bool noDialog = false;  // --no-dialog: the choices come from the command line
    bool window = false;    // --window
    bool loop = false;      // --loop
    bool vsync = true;      // false with --no-vsync
    bool modeSwitch = false;  // --mode-switch: change the display mode for full screen
    bool sharp = false;       // --sharp: full screen draws at the display's own size
    bool mute = false;        // --mute: the music plays silently, the timeline runs
    std::string dataFolder;   // --data DIR, empty for the working folder
    std::string traceFile;    // --trace FILE

    // What a capture makes, and the range a capture or the player runs.
    std::string capturePath;  // --capture OUT; empty: nothing is captured
    FrameRate fps;  // --fps N or N/D
    int supersample = 1;  // --supersample N
    double from = 0.0;
    double to = -1.0;  // negative: to the end
    std::string frameHashesPath;
    CaptureOptions encoder;  // --codec, --crf, --preset
    PieceOptions pieces;     // --jobs, --segment, --join, --print-segments, --progress-lines

    ViewerOptions viewer;       // --pacing, --watch
    ScenePreviewRequest scene;  // --scene and the object attributes

    PlayerRun run() const
    {
        if (!scene.path.empty()) return capturePath.empty() ? PlayerRun::Scene : PlayerRun::SceneCapture;
        return capturePath.empty() ? PlayerRun::Play : PlayerRun::Capture;
    }
};
