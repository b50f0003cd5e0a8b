#include "director/DemoDirector.h"

#include "timeline/DemoFiles.h"
#include "platform/Gl.h"
#include "platform/StopSignal.h"
#include "scene3d/FlareImages.h"
#include "timeline/TracksText.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Bytes of decoded 44.1 kHz 16-bit stereo per second: the unit of the script marks.
constexpr std::uint32_t kMarkBytesPerSecond = 176400;

} // namespace

DemoDirector::DemoDirector() { marks.clear(); }

DemoDirector::~DemoDirector() = default;

void DemoDirector::loadScriptMarks(const char* path)
{
    marks.clear();
    marks.load(path);
}

void DemoDirector::loadTracks(const char* escena)
{
    std::vector<std::string> problems;
    TracksText::loadDemo(escena, tracks, trackRows, problems);
    for (const std::string& problem : problems) std::fprintf(stderr, "durvo: %s\n", problem.c_str());
}

int DemoDirector::resolutionIndexFor(int width)
{
    switch (width) {
    case 800: return 0;
    case 640: return 1;
    case 720: return 2;
    case 512: return 3;
    case 400: return 4;
    case 320: return 5;
    default: return -1;
    }
}

void DemoDirector::setup(int width, int height)
{
    const int w = width;
    const int h = height;

    trailOn = false;
    activeCamera = 0;
    activeScene = 0;
    logoScrollOn = false;
    logoPulseOn = false;
    logoLayer1WaveOn = false;
    logoLayer2WaveOn = false;
    logoLayer3WaveOn = false;
    pulseRising = false;
    scrollOffset = w;
    pulseAlpha = 0.0f;
    growScale = 1.5f;
    setupWidth = w;
    setupHeight = h;

    // Widths the table has no entry for get no calibration: the threshold stays 0 and a step
    // is due in every measured frame. Their time base is still started, since a clock that
    // never had one divides by a zero frequency and would never let a step through.
    const int index = resolutionIndexFor(w);
    if (index >= 0)
        clock.calibrate(static_cast<std::int8_t>(index));
    else
        clock.startTimeBase();

    // Before each file a stop signal gives up the rest of the set-up: the process is ending.
    if (!setUpFlashes(w, h) || !setUpLogos(w, h))
        return;
    setUpScenes(w, h);
}

bool DemoDirector::setUpFlashes(int w, int h)
{
    flashWhite.setScreenSize(w, h);
    flashWhite.setColour(1.0f, 1.0f, 1.0f);
    flashWhite.setScreenSize(w, h);
    flashWhite.setColour(1.0f, 1.0f, 1.0f);
    flashWhite.setFallRate(0.08f);
    flashWhite.setRiseRate(0.16f);

    flashGauss.setScreenSize(w, h);
    flashGauss.setColour(0.7f, 0.7f, 0.7f);
    flashGauss.setScreenSize(w, h);
    flashGauss.setColour(0.7f, 0.7f, 0.9f);
    if (pendingStopSignal())
        return false;
    flashGauss.loadTexture(DemoFiles::path(DemoFiles::File::Gauss));
    flashGauss.setRect(0, 0, 2 * w, 2 * h);
    flashGauss.setFallRate(0.05f);
    flashGauss.setRiseRate(0.08f);

    flashWave.build(-22, 37, 0, 2);
    flashWave.setIncrement(27);

    veil.init(w, h);
    veil.setAlpha(0.4f);
    return true;
}

bool DemoDirector::setUpLogos(int w, int h)
{
    if (pendingStopSignal())
        return false;
    logosSet.init(w, h);
    logosSet.loadH2D(DemoFiles::path(DemoFiles::File::Logos));
    logosSet.setAlpha(1.0f, 0);
    for (int layer = 0; layer <= 5; ++layer)
        logosSet.setSize(w / 2, h / 2, layer);
    logosSet.setPosition(13, h / 4, 0);
    for (int layer = 1; layer <= 5; ++layer)
        logosSet.cloneLayer(layer, 0, layer * (w / 2), 0);

    if (pendingStopSignal())
        return false;
    logoxSet.init(w, h);
    logoxSet.loadH2D(DemoFiles::path(DemoFiles::File::Logox));

    pulseWave.build(10, -20, 0, 2);
    pulseWave.setIncrement(17);

    logoWaves.setIncrement(10);
    logoWaves.build(0, 37, 0, 2);
    logoWaves.build(0, -27, 1, 2);
    logoWaves.build(0, -37, 2, 2);

    logoxSet.setAlpha(0.0f, 0);
    logoxSet.setSize(w / 2, h / 2, 0);
    logoxSet.setPosition(w / 2 - w / 3, h / 4, 0);
    logoxSet.moveBy(1, 1, 0);
    logoxSet.layers[0].visible = true;
    const int wordX[4] = {0, 0, w / 3, 2 * (w / 3)};
    for (int layer = 1; layer <= 3; ++layer) {
        logoxSet.setAlpha(1.0f, layer);
        logoxSet.setSize(w / 3, h / 2, layer);
        logoxSet.setPosition(wordX[layer], h / 4, layer);
        logoxSet.moveBy(1, 1, layer);
        logoxSet.layers[layer].visible = false;
    }
    return true;
}

void DemoDirector::setUpScenes(int w, int h)
{
    // The three scenes upload the same flare pictures, decoded once; freed when set-up ends.
    FlareImages flares(DemoFiles::flarePaths());
    // A scene with fewer lights than the ones named here gets no call for the missing ones.
    if (pendingStopSignal())
        return;
    sceneProva.loadH3D(DemoFiles::path(DemoFiles::File::Prova));
    if (sceneProva.lightCount > 5)
        sceneProva.light(5).setGlowRadius(300.0f);
    if (sceneProva.lightCount > 6)
        sceneProva.light(6).setGlowRadius(270.0f);
    if (sceneProva.lightCount > 5)
        sceneProva.light(5).setGlowIntensity(3.0f);
    if (sceneProva.lightCount > 6)
        sceneProva.light(6).setGlowIntensity(2.5f);
    sceneProva.setupView(w, h);
    sceneProva.createTextures(flares);
    setUpSlot(SceneSlots::Slot::prova, sceneProva);

    if (pendingStopSignal())
        return;
    sceneBrain.loadH3D(DemoFiles::path(DemoFiles::File::Brain));
    sceneBrain.setupView(w, h);
    sceneBrain.createTextures(flares);
    setUpSlot(SceneSlots::Slot::brain, sceneBrain);

    if (pendingStopSignal())
        return;
    sceneCanuto.loadH3D(DemoFiles::path(DemoFiles::File::Canuto));
    sceneCanuto.setupView(w, h);
    sceneCanuto.createTextures(flares);
    setUpSlot(SceneSlots::Slot::canuto, sceneCanuto);
}

void DemoDirector::setUpSlot(SceneSlots::Slot slot, Scene3D& scene)
{
    if (slot == SceneSlots::Slot::prova) {
        scene.setObjectAttribute("m_trans", "FILLER_TYPE", 30);
    } else if (slot == SceneSlots::Slot::brain) {
        scene.setObjectAttribute("brain_a", "RENDER_TYPE", 2);
        scene.setObjectAttribute("brain_b", "RENDER_TYPE", 2);
        scene.setObjectAttribute("brain_c", "RENDER_TYPE", 2);
        scene.setFieldOfView(SceneSlots::brainFieldOfView);
    } else if (slot == SceneSlots::Slot::canuto) {
        if (scene.lightCount > 0) {
            SceneLight& light = scene.light(0);
            light.flareOn = 1;
            light.setGlowRadius(30.0f);
            light.setGlowIntensity(1.2f);
        }
        scene.setFieldOfView(SceneSlots::canutoFieldOfView);
    }
}

void DemoDirector::releaseTextures()
{
    for (Scene3D* scene : {&sceneProva, &sceneBrain, &sceneCanuto}) scene->releaseTextures();
    logosSet.releaseTextures();
    logoxSet.releaseTextures();
    flashWhite.releaseTexture();
    flashGauss.releaseTexture();
}

void DemoDirector::enableTrail() { trailOn = true; }

std::uint32_t DemoDirector::fallbackMusicLength() const
{
    const std::uint64_t last = marks.markCount() > 0 ? marks.markPosition(marks.markCount() - 1) : 0;
    const std::uint64_t length = last + 10ull * kMarkBytesPerSecond;
    return length > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(length);
}

void DemoDirector::startMusic(const char* path)
{
    music.setFallbackLength(fallbackMusicLength());
    music.startStream(path);
}

void DemoDirector::setLoop(bool loop) { music.loopOn = loop; }

void DemoDirector::stopMusic() { music.release(); }

void DemoDirector::handleEvents()
{
    const std::uint32_t position = music.position();
    lastFrame.position = position;
    lastFrame.markFired = marks.advance(position);
    lastFrame.markIndex = -1;
    lastFrame.markEvent = -1;
    if (lastFrame.markFired) {
        lastFrame.markIndex = marks.nextMark() - 1;
        lastFrame.markEvent = marks.markEvent(lastFrame.markIndex);
        actOnMarkEvents();
    }

    if (marks.isSet(18)) {
        sceneCanuto.setSpeed(2);
        marks.reset(18);
    }
    if (marks.isSet(19)) {
        sceneCanuto.setSpeed(1);
        marks.reset(19);
    }
}

// The events in their test order: where two effects meet in one frame, event 5 clears event
// 3 only after 3 has acted, and 3, 15, 16, 17 stay raised to act again on later mark frames.
void DemoDirector::actOnMarkEvents()
{
    for (int camera = 0; camera <= 2; ++camera) {
        if (marks.isSet(camera)) {
            activeCamera = camera;
            marks.reset(0);
            marks.reset(1);
            marks.reset(2);
        }
    }
    if (marks.isSet(3))
        sceneProva.currentFrame += 2.0f;
    if (marks.isSet(5)) {
        marks.reset(3);
        marks.reset(5);
    }
    if (marks.isSet(4)) {
        flashWhite.trigger();
        marks.reset(4);
    }
    if (marks.isSet(6)) {
        activeScene = 0;
        clock.useCalibratedThreshold();
        marks.reset(6);
    }
    if (marks.isSet(7)) {
        activeScene = 1;
        logoScrollOn = false;
        clock.useCalibratedThreshold();
        marks.reset(7);
    }
    if (marks.isSet(8)) {
        activeScene = 2;
        clock.useFixedThreshold(100);
        marks.reset(8);
    }
    if (marks.isSet(9)) {
        logoScrollOn = true;
        logoxSet.layers[0].visible = false;
        marks.reset(9);
    }
    if (marks.isSet(10)) {
        sceneBrain.setObjectAttribute("brain_a", "RENDER_TYPE", 2);
        sceneBrain.setObjectAttribute("brain_b", "RENDER_TYPE", 2);
        sceneBrain.setObjectAttribute("brain_c", "RENDER_TYPE", 2);
        marks.reset(10);
    }
    if (marks.isSet(11)) {
        sceneBrain.setObjectAttribute("brain_a", "RENDER_TYPE", 2);
        sceneBrain.setObjectAttribute("brain_b", "RENDER_TYPE", 2);
        sceneBrain.setObjectAttribute("brain_c", "RENDER_TYPE", 3);
        marks.reset(11);
    }
    if (marks.isSet(12)) {
        logoPulseOn = true;
        marks.reset(12);
    }
    if (marks.isSet(13)) {
        logoGrowOn = true;
        marks.reset(13);
    }
    if (marks.isSet(14)) {
        flashGauss.trigger();
        marks.reset(14);
    }
    if (marks.isSet(15)) {
        logoxSet.layers[0].visible = false;
        logoxSet.layers[1].visible = true;
        logoLayer1WaveOn = true;
    }
    if (marks.isSet(16)) {
        logoxSet.layers[2].visible = true;
        logoLayer2WaveOn = true;
    }
    if (marks.isSet(17)) {
        logoxSet.layers[3].visible = true;
        logoLayer3WaveOn = true;
    }
}

bool DemoDirector::checkMusicEnd()
{
    const bool ended = music.checkEnd();
    if (!music.restarted)
        return ended;
    restartTimeline();
    return false;
}

// The next pass starts like the first, except for what keeps running across the restart:
// the pulse, the clock's mode, running flashes, scene speeds and render attributes.
void DemoDirector::restartTimeline()
{
    marks.rewind();

    activeCamera = 0;
    activeScene = 0;
    logoScrollOn = false;
    logoGrowOn = false;
    logoLayer1WaveOn = false;
    logoLayer2WaveOn = false;
    logoLayer3WaveOn = false;

    logoxSet.layers[0].visible = true;
    logoxSet.layers[1].visible = false;
    logoxSet.layers[2].visible = false;
    logoxSet.layers[3].visible = false;

    growScale = 1.5f;

    logosSet.setPosition(13, setupHeight / 4, 0);
    logosSet.moveBy(1, 1, 0);

    scrollOffset = setupWidth - 4;
    logosSet.moveGroupBy(0, scrollOffset + 400, setupHeight / 4);

    logoxSet.setScale(1.0f, 1.0f, 0);

    sceneProva.currentFrame = 0.0f;
    sceneBrain.currentFrame = 0.0f;
    sceneCanuto.currentFrame = 0.0f;

    music.restarted = false;
}

Scene3D* DemoDirector::activeSceneObject()
{
    switch (activeScene) {
    case 0: return &sceneBrain;
    case 1: return &sceneCanuto;
    case 2: return &sceneProva;
    default: return nullptr;
    }
}

void DemoDirector::update()
{
    lastFrame.stepTaken = clock.stepDue();
    if (!lastFrame.stepTaken)
        return;

    if (Scene3D* scene = activeSceneObject())
        scene->advanceFrame();

    if (logoScrollOn) {
        scrollOffset -= 7;
        logosSet.moveGroupBy(0, scrollOffset, 0);
    }

    int x = 0;
    int y = 0;
    if (logoPulseOn) {
        if (pulseRising)
            pulseAlpha += 0.006f;
        else
            pulseAlpha -= 0.02f;
        if (pulseAlpha > 1.0f) {
            pulseRising = false;
            pulseAlpha = 1.0f;
        }
        if (pulseAlpha < 0.0f) {
            pulseRising = true;
            pulseAlpha = 0.0f;
        }
        logoxSet.setAlpha(pulseAlpha, 0);
        pulseWave.next(0, &x, &y);
        logoxSet.moveBy(x, y, 0);
        if (logoGrowOn) {
            growScale += 0.03f;
            logoxSet.setScale(growScale, 1.0f, 0);
        }
    }
    if (logoLayer1WaveOn) {
        logoWaves.next(0, &x, &y);
        logoxSet.moveBy(x, y, 1);
    }
    if (logoLayer2WaveOn) {
        logoWaves.next(1, &x, &y);
        logoxSet.moveBy(x, y, 2);
    }
    if (logoLayer3WaveOn) {
        logoWaves.next(2, &x, &y);
        logoxSet.moveBy(x, y, 3);
    }

    flashWhite.update();
    flashWave.next(0, &x, &y);
    flashGauss.height += y;
    flashGauss.width += x;
    flashGauss.update();
}

// Each keyed value takes the place of the built one for this drawing only.
void DemoDirector::keyPicture(PictureKept& kept, int& camera)
{
    const std::uint32_t at = lastFrame.position;
    float value = 0;
    Scene3D* scenes[3] = {&sceneBrain, &sceneCanuto, &sceneProva};
    const TrackTable::Picture fields[3] = {TrackTable::BrainFieldOfView, TrackTable::CanutoFieldOfView,
                                           TrackTable::ProvaFieldOfView};
    for (int i = 0; i < 3; ++i) {
        kept.fieldOfView[i] = scenes[i]->fieldOfView;
        if (tracks.pictureValue(fields[i], trackRows, at, value)) scenes[i]->fieldOfView = value;
    }
    if (tracks.pictureValue(TrackTable::CameraOverride, trackRows, at, value))
        camera = std::isfinite(value) && value > 0 ? int(std::fmin(std::floor(value + 0.5f), 255.0f)) : 0;
    kept.flashWhiteAlpha = flashWhite.alpha;
    kept.flashGaussAlpha = flashGauss.alpha;
    kept.veilAlpha = veil.alpha;
    if (tracks.pictureValue(TrackTable::WhiteFlashStrength, trackRows, at, value)) flashWhite.alpha *= value;
    if (tracks.pictureValue(TrackTable::GlowFlashStrength, trackRows, at, value)) flashGauss.alpha *= value;
    if (tracks.pictureValue(TrackTable::TrailDarkening, trackRows, at, value)) veil.alpha = value;
    if (Scene3D* scene = activeSceneObject(); scene && tracks.pictureValue(TrackTable::GlowSize, trackRows, at, value)) {
        keptGlowRadii.resize(scene->lights.size());
        for (std::size_t i = 0; i < scene->lights.size(); ++i) {
            keptGlowRadii[i] = scene->lights[i].glowRadius;
            scene->lights[i].glowRadius *= value;
        }
    } else {
        keptGlowRadii.clear();
    }
    float near = 0.1f;
    float far = 3000.0f;
    const bool nearKeyed = tracks.pictureValue(TrackTable::FogNear, trackRows, at, near);
    const bool farKeyed = tracks.pictureValue(TrackTable::FogFar, trackRows, at, far);
    kept.fog = nearKeyed || farKeyed;
    if (kept.fog) sceneBrain.fog.setRange(near, far);
}

void DemoDirector::restorePicture(const PictureKept& kept)
{
    Scene3D* scenes[3] = {&sceneBrain, &sceneCanuto, &sceneProva};
    for (int i = 0; i < 3; ++i) scenes[i]->fieldOfView = kept.fieldOfView[i];
    flashWhite.alpha = kept.flashWhiteAlpha;
    flashGauss.alpha = kept.flashGaussAlpha;
    veil.alpha = kept.veilAlpha;
    if (Scene3D* scene = activeSceneObject(); scene && !keptGlowRadii.empty()) {
        for (std::size_t i = 0; i < scene->lights.size() && i < keptGlowRadii.size(); ++i)
            scene->lights[i].glowRadius = keptGlowRadii[i];
    }
    // The range every scene's set-up leaves in GL.
    if (kept.fog) sceneBrain.fog.setRange(0.1f, 3000.0f);
}

void DemoDirector::render()
{
    PictureKept kept{};
    int camera = activeCamera;
    const bool keyed = !tracks.pictureEmpty();
    if (keyed) keyPicture(kept, camera);

    if (trailOn) {
        glClear(GL_DEPTH_BUFFER_BIT);
        veil.draw();
    } else {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    if (Scene3D* scene = activeSceneObject())
        scene->renderFrame(static_cast<std::uint8_t>(camera));

    if (logoScrollOn)
        logosSet.draw();
    if (logoPulseOn)
        logoxSet.draw();

    flashGauss.draw();
    flashWhite.draw();

    if (keyed) restorePicture(kept);
    clock.tick();
}

bool DemoDirector::runFrame()
{
    handleEvents();
    const bool ended = checkMusicEnd();
    update();
    render();
    return ended;
}
