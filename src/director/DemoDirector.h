#pragma once

#include "layers2d/LayerSet.h"
#include "overlays/DarkenOverlay.h"
#include "overlays/FlashOverlay.h"
#include "overlays/WaveTable.h"
#include "scene3d/Scene3D.h"
#include "scene3d/SceneSlots.h"
#include "timeline/FrameClock.h"
#include "timeline/MusicPlayer.h"
#include "timeline/ScriptMarks.h"

#include <cstdint>

// What the last frame did, for the trace of demo makers: written by handleEvents and update,
// read by nothing in the demo itself. A plain record.
struct DirectorFrameReport {
    std::uint32_t position = 0; // music position handed to the marks
    bool markFired = false;
    int markIndex = -1;         // index of the mark that fired, -1 when none did
    int markEvent = -1;         // that mark's event number
    bool stepTaken = false;     // the frame clock let an animation step through
};

// The whole demo: its music, marks, pacing, three scenes, flashes, veil, logo sets and the
// choreography values the script events switch. One process-wide object; members are
// declared in construction order and start zeroed, since the object is statically allocated.
class DemoDirector {
public:
    DemoDirector();
    virtual ~DemoDirector();

    void loadScriptMarks(const char* path);
    // Builds every effect for a screen of width x height pixels; needs the current GL context.
    void setup(int width, int height);
    void enableTrail();
    void startMusic(const char* path);
    void setLoop(bool loop);
    void stopMusic();

    // Per frame, in this order.
    void handleEvents();
    bool checkMusicEnd();
    void update();
    void render();
    // One whole frame in that order; true when the music has ended (without loop). The frame
    // that finds the end is still updated and drawn.
    bool runFrame();

    // The music length used when the music cannot be opened: the last mark plus ten seconds
    // of 44.1 kHz 16-bit stereo, so the script still plays out and the run ends by itself.
    std::uint32_t fallbackMusicLength() const;

    // The screen widths the frame clock has a calibration for; -1 for any other width.
    static int resolutionIndexFor(int width);
    // What the set-up does to the scene of a slot once its textures are made: the objects'
    // render attributes, the lights' glow and the field of view. The scene preview shows a
    // file as a slot shows it with the same.
    static void setUpSlot(SceneSlots::Slot slot, Scene3D& scene);

    MusicPlayer music;
    ScriptMarks marks;
    int setupWidth = 0;
    int setupHeight = 0;
    bool trailOn = false;
    FrameClock clock;
    Scene3D sceneProva;
    Scene3D sceneBrain;
    Scene3D sceneCanuto;
    int activeCamera = 0;
    int activeScene = 0;
    bool logoScrollOn = false;
    bool logoPulseOn = false;
    bool logoGrowOn = false;
    bool logoLayer1WaveOn = false;
    bool logoLayer3WaveOn = false;
    bool logoLayer2WaveOn = false;
    FlashOverlay flashWhite;
    FlashOverlay flashGauss;
    WaveTable flashWave;
    WaveTable logoWaves;
    DarkenOverlay veil;
    LayerSet logosSet;
    LayerSet logoxSet;
    int scrollOffset = 0;
    float pulseAlpha = 0.0f;
    bool pulseRising = false;
    float growScale = 0.0f;
    WaveTable pulseWave;

    DirectorFrameReport lastFrame;

private:
    Scene3D* activeSceneObject();
    void actOnMarkEvents();
    void restartTimeline();
};
