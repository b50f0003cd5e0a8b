#include "shell/ScenePreviewRun.h"

#include "platform/DisplayWindow.h"
#include "platform/StopSignal.h"
#include "platform/PerformanceCounter.h"
#include "shell/CaptureRun.h"
#include "shell/PlayerDisplay.h"
#include "shell/PlayerOptions.h"
#include "viewer/ViewerKeys.h"
#include "viewer/ViewerOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {
constexpr int kVkAlt = 18;

// The overlay's view of a scene: its frames as the timeline (60 to a second), and as its
// message the file's name, as the user wrote it (UTF-8 as it comes), then its counts.
void describeScene(const Scene3D& scene, const std::string& path, char* text, std::size_t size, OverlayState& state)
{
    const std::string name = std::filesystem::path(path).filename().string();
    std::snprintf(text, size, "%s: %u objects, %u materials, %u cameras, %u lights, frames 0-%d", name.c_str(),
                  scene.objectCount, scene.materialCount, scene.cameraCount, scene.lightCount, scene.endFrame);
    state.length = std::uint32_t(scene.endFrame + 1);
    state.bytesPerSecond = ScenePreview::stepsPerSecond;
    state.lastMark = -1;
    state.lastEvent = -1;
    state.pacing = "60 steps/s";
    state.looping = true;
    state.message = text;
}

int showScene(ScenePreview& preview, const PlayerOptions& options, int width, int height)
{
    DisplayWindow display;
    // The window may keep the title's address while it is open.
    static std::string title;
    title = "DURVO_GL 3D Engine - " + options.scene.path;
    // Full screen only when asked for on a command line without the dialog.
    if (!openPlayerWindow(display, title.c_str(), width, height, options.noDialog && !options.window, 24, options))
        return 2;
    std::string why;
    if (!preview.setUp(width, height, options.scene, why)) {
        std::fprintf(stderr, "durvo: %s\n", why.c_str());
        display.close();
        return 2;
    }
    // F1: the viewer's overlay, with the scene's frames as its timeline (60 to a second).
    ViewerOverlay overlay;
    bool overlayReady = overlay.init();
    OverlayState state{};
    char counts[512];
    const Scene3D& scene = preview.model();
    describeScene(scene, options.scene.path, counts, sizeof counts, state);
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
            // Ending, full screen and the overlay as the player's key table has them.
            const ViewerAction action = viewerAction(key, {false, false, altDown});
            if (action == ViewerAction::Quit) break;
            if (action == ViewerAction::FullScreen) display.toggleFullScreen();
            if (action == ViewerAction::Overlay) hook.visible = !hook.visible;
            preview.key(key);
            continue;
        }
        if (pendingStopSignal()) break;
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
    return pendingStopSignal() ? 128 + pendingStopSignal() : 0;
}
}

int runScenePreview(const PlayerOptions& options)
{
    static ScenePreview preview;
    std::string why;
    if (!preview.load(options.scene.path, why)) {
        std::fprintf(stderr, "durvo: %s\n", why.c_str());
        return 2;
    }
    const int width = options.width > 0 ? options.width : 800;
    const int height = options.height > 0 ? options.height : 600;
    return options.capturePath.empty() ? showScene(preview, options, width, height)
                                       : runSceneCapture(preview, options, width, height);
}
