#pragma once

#include "layers2d/LayerSet.h"
#include "overlays/DarkenOverlay.h"
#include "overlays/FlashOverlay.h"
#include "overlays/WaveTable.h"
#include "scene3d/Scene3D.h"
#include "scene3d/SceneSlots.h"
#include "timeline/FrameClock.h"
#include "timeline/MusicPlayer.h"
#include "timeline/RowGrid.h"
#include "timeline/ScriptMarks.h"
#include "timeline/TrackTable.h"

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
    // The picture's tracks of a demo folder's escena/ (tracks.txt, on the rows of the grid of
    // actions.txt). A missing file keys nothing; a damaged one keys nothing and says why on
    // standard error, one line each.
    void loadTracks(const char* escena);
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

    // Gives back every texture name the set-up made (scenes, flares, layer sets, flashes),
    // before the set-up runs again: it makes them all anew.
    void releaseTextures();

    // Every field its frames change, and nothing it loaded, each handed to visit(field) in
    // one fixed order: the marks' progress and flags, the frame clock, the choreography
    // values, the scenes' clocks, speeds, render attributes and keyed state, the flashes, the
    // wave phases and the logo layers' placement. Self is DemoDirector, const or not; a view
    // that jumps in the timeline takes and restores the director through it. A field a frame
    // changes and this list leaves out fails the snapshot's test.
    template <class Self, class Visit> static void visitFrameState(Self& self, Visit& visit)
    {
        MusicPlayer::visitFrameState(self.music, visit);
        ScriptMarks::visitFrameState(self.marks, visit);
        FrameClock::visitFrameState(self.clock, visit);
        visit(self.activeCamera);
        visit(self.activeScene);
        visit(self.logoScrollOn);
        visit(self.logoPulseOn);
        visit(self.logoGrowOn);
        visit(self.logoLayer1WaveOn);
        visit(self.logoLayer2WaveOn);
        visit(self.logoLayer3WaveOn);
        visit(self.scrollOffset);
        visit(self.pulseAlpha);
        visit(self.pulseRising);
        visit(self.growScale);
        Scene3D::visitFrameState(self.sceneProva, visit);
        Scene3D::visitFrameState(self.sceneBrain, visit);
        Scene3D::visitFrameState(self.sceneCanuto, visit);
        FlashOverlay::visitFrameState(self.flashWhite, visit);
        FlashOverlay::visitFrameState(self.flashGauss, visit);
        WaveTable::visitFrameState(self.flashWave, visit);
        WaveTable::visitFrameState(self.logoWaves, visit);
        WaveTable::visitFrameState(self.pulseWave, visit);
        LayerSet::visitFrameState(self.logosSet, visit);
        LayerSet::visitFrameState(self.logoxSet, visit);
    }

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

    // The sync editor's tracks and the rows they are keyed on. The picture's tracks override
    // a few values while a frame is drawn, at the music position of that frame, and put them
    // back after: the demo's state never holds them. Without keys the picture is as built.
    TrackTable tracks;
    RowGrid trackRows;

private:
    // The parts of the set-up, in its order; false when a stop signal gave up the rest.
    bool setUpFlashes(int w, int h);
    bool setUpLogos(int w, int h);
    void setUpScenes(int w, int h);
    // What the picture's tracks replaced for the drawing of one frame.
    struct PictureKept {
        float fieldOfView[3];
        float flashWhiteAlpha, flashGaussAlpha, veilAlpha;
        bool fog;
    };
    void keyPicture(PictureKept& kept, int& camera);
    void restorePicture(const PictureKept& kept);
    std::vector<float> keptGlowRadii;

    Scene3D* activeSceneObject();
    void actOnMarkEvents();
    void restartTimeline();
};
