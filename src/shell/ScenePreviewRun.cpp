#include "shell/ScenePreviewRun.h"

#include "platform/DisplayWindow.h"
#include "platform/PerformanceCounter.h"
#include "shell/CaptureOutput.h"
#include "shell/CapturePlan.h"
#include "shell/ShellState.h"
#include "viewer/ViewerOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {
constexpr int kVkEnter = 13;
constexpr int kVkAlt = 18;
constexpr int kVkEscape = 27;
constexpr int kVkF1 = 0x70;
constexpr int kVkF11 = 122;
constexpr int kSampleRate = 44100;

int captureScene(ScenePreview& preview, const ScenePreviewRequest& request, int width, int height)
{
    const int fps = captureFps > 0 ? captureFps : 60;
    // A scene has no sound: the video gets silence of the same length.
    CapturePlan plan;
    std::string refused;
    if (!planCapture(capturePath, width, height, fps, true, captureOptions(), plan, refused)) {
        std::fprintf(stderr, "durvo: %s\n", refused.c_str());
        return 2;
    }
    DisplayWindow display;
    DisplaySettings settings;
    settings.kind = DisplayKind::Offscreen;
    settings.width = width;
    settings.height = height;
    settings.window.colourDepth = 24;
    if (!display.open(settings)) return 2;
    std::string why;
    if (!preview.setUp(width, height, request.attributes, why)) {
        std::fprintf(stderr, "durvo: %s\n", why.c_str());
        display.close();
        return 2;
    }
    CaptureOutput output;
    if (!output.open(plan, kSampleRate, frameHashesPath)) {
        std::fprintf(stderr, "durvo: %s\n", output.error().c_str());
        display.close();
        return 2;
    }
    // Frame n shows the animation after n x 60 / fps steps; by default one whole loop.
    const double loopSeconds = double(preview.model().endFrame + 1) / ScenePreview::stepsPerSecond;
    const long long firstFrame = captureFrom > 0 ? std::llround(std::floor(captureFrom * fps + 1e-9)) : 0;
    long long lastFrame = captureTo >= 0 ? std::llround(std::ceil(captureTo * fps - 1e-9)) - 1
                                         : std::llround(std::ceil(loopSeconds * fps)) - 1;
    lastFrame = std::max(lastFrame, firstFrame);
    std::vector<std::int16_t> silence(std::size_t(kSampleRate / fps + 1) * 2, 0);
    long long steps = 0, samples = 0;
    bool ok = true, interrupted = false;
    long long frame = 0;
    for (; frame <= lastFrame; ++frame) {
        long long due = frame * ScenePreview::stepsPerSecond / fps;
        for (; steps < due; ++steps) preview.tick();
        preview.render();
        if (frame >= firstFrame) {
            // Read back straight into the capture's slot: no copy on this thread.
            std::uint8_t* rgb = output.nextFrame();
            if (rgb) display.picture().readPicture(rgb);
            if (!rgb || !output.writeFrame(long(frame))) ok = false;
            long long until = (frame + 1 - firstFrame) * kSampleRate / fps;
            if (ok && !output.writeAudio(silence.data(), std::size_t(until - samples))) ok = false;
            samples = until;
        }
        if (!ok) break;
        if (DisplayWindow::pendingSignal()) {
            interrupted = true;
            break;
        }
    }
    bool closed = output.close();
    display.close();
    if (!ok || !closed) {
        std::fprintf(stderr, "durvo: the capture failed: %s\n", output.error().c_str());
        return 2;
    }
    std::fprintf(stderr, "durvo: %ld frames of the scene written to %s\n", output.framesWritten(), capturePath.c_str());
    return interrupted ? 128 + DisplayWindow::pendingSignal() : 0;
}

int showScene(ScenePreview& preview, const ScenePreviewRequest& request, int width, int height)
{
    DisplayWindow display;
    DisplaySettings settings;
    settings.kind = DisplayKind::Window;
    settings.width = width;
    settings.height = height;
    static std::string title;
    title = "DURVO_GL 3D Engine - " + request.path;
    settings.window.title = title.c_str();
    settings.window.fullScreen = fullScreenRequest && dialogSkipped;
    settings.window.modeSwitch = modeSwitchRequested;
    settings.window.vsync = vsyncRequested;
    settings.window.colourDepth = 24;
    if (!display.open(settings)) return 2;
    std::string why;
    if (!preview.setUp(width, height, request.attributes, why)) {
        std::fprintf(stderr, "durvo: %s\n", why.c_str());
        display.close();
        return 2;
    }
    // F1: the viewer's overlay, with the scene's frames as its timeline (60 to a second).
    ViewerOverlay overlay;
    bool overlayReady = overlay.init();
    OverlayState state{};
    char counts[160];
    const Scene3D& scene = preview.model();
    std::snprintf(counts, sizeof counts, "%u objects, %u materials, %u cameras, %u lights, frames 0-%d", scene.objectCount,
                  scene.materialCount, scene.cameraCount, scene.lightCount, scene.endFrame);
    state.length = std::uint32_t(scene.endFrame + 1);
    state.bytesPerSecond = ScenePreview::stepsPerSecond;
    state.lastMark = -1;
    state.lastEvent = -1;
    state.pacing = "60 steps/s";
    state.looping = true;
    state.message = counts;
    OverlayHook hook;
    hook.overlay = &overlay;
    hook.state = &state;
    if (overlayReady) display.setDrawOver(drawOverlayHook, &hook);

    PerformanceCounter& counter = PerformanceCounter::instance();
    counter.useSystem();
    const std::int64_t frequency = counter.frequency();
    const std::int64_t start = counter.read();
    std::int64_t rateStart = start;
    int rateFrames = 0;
    long long steps = 0;
    bool altDown = false;
    for (;;) {
        WindowMessage message;
        if (display.peekMessage(message)) {
            if (message.kind == WindowMessage::Kind::Quit || message.kind == WindowMessage::Kind::Close) break;
            if (message.kind == WindowMessage::Kind::KeyUp && message.wParam == kVkAlt) altDown = false;
            if (message.kind != WindowMessage::Kind::KeyDown) continue;
            int key = message.wParam & 0xFF;
            if (key == kVkAlt) altDown = true;
            if (key == kVkEscape) break;
            if (key == kVkF11 || (key == kVkEnter && altDown)) display.toggleFullScreen();
            if (key == kVkF1) hook.visible = !hook.visible;
            preview.key(key);
            continue;
        }
        if (DisplayWindow::pendingSignal()) break;
        // Steps at the reference rate by the clock; a long stall does not race to catch up.
        long long due = (counter.read() - start) * ScenePreview::stepsPerSecond / std::max<std::int64_t>(1, frequency);
        if (due - steps > 6) steps = due - 6;
        for (; steps < due; ++steps) preview.tick();
        preview.render();
        state.position = std::uint32_t(scene.currentFrame);
        state.step = int(scene.currentFrame);
        state.activeCamera = preview.camera();
        state.paused = preview.paused();
        ++rateFrames;
        std::int64_t now = counter.read();
        if (now - rateStart >= frequency) {
            state.framesPerSecond = float(double(rateFrames) * double(frequency) / double(now - rateStart));
            rateStart = now;
            rateFrames = 0;
        }
        display.present();
    }
    display.setDrawOver(nullptr, nullptr);
    if (overlayReady) overlay.releaseTextures();
    display.close();
    return DisplayWindow::pendingSignal() ? 128 + DisplayWindow::pendingSignal() : 0;
}
}

int runScenePreview(const ScenePreviewRequest& request)
{
    static ScenePreview preview;
    std::string why;
    if (!preview.load(request.path, why)) {
        std::fprintf(stderr, "durvo: %s\n", why.c_str());
        return 2;
    }
    int width = screenWidth > 0 ? screenWidth : 800;
    int height = screenHeight > 0 ? screenHeight : 600;
    return capturePath.empty() ? showScene(preview, request, width, height) : captureScene(preview, request, width, height);
}
