#include "shell/Shell.h"

#include "timeline/DemoFiles.h"
#include "platform/DialogBox.h"
#include "platform/DialogManager.h"
#include "platform/DisplayWindow.h"
#include "platform/StopSignal.h"
#include "platform/MessageBox.h"
#include "platform/Mp3Stream.h"
#include "platform/SdlVideo.h"
#include "platform/MusicOutput.h"
#include "shell/CaptureRun.h"
#include "shell/CommandLine.h"
#include "shell/DemoDataSearch.h"
#include "shell/DemoHandOff.h"
#include "shell/ScenePreviewRun.h"
#include "shell/SetupDialog.h"
#include "shell/PlayerDisplay.h"
#include "shell/PlayerOptions.h"
#include "shell/RememberedChoices.h"
#include "shell/ShellState.h"
#include "viewer/ReferenceTimeline.h"
#include "viewer/LiveReload.h"
#include "viewer/SyncSession.h"
#include "viewer/Transport.h"
#include "viewer/ViewerKeys.h"
#include "viewer/ViewerOverlay.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {
constexpr int kVkAlt = 18;
constexpr int kVkEscape = 27;
constexpr int kVkShift = 16;
constexpr int kVkControl = 17;

// The player's transport while the demo plays in a window; none in tests that drive the
// loop with the plain frame routine.
Transport* transport = nullptr;
// The overlay over the window (F1), when a font was found.
OverlayHook overlayHook;
OverlayState overlayState{};
// --watch: what changes in escena/ is loaded again while the demo plays.
LiveReload* liveReload = nullptr;
// --sync: the link to a sync editor, and the timeline it seeks.
SyncSession* syncSession = nullptr;
ReferenceTimeline* syncTimeline = nullptr;

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
ReferenceTimeline* liveTimeline = nullptr;

// An Escape press seen since the loop last looked. A press and its release can both wait in
// the queue behind a slow frame; the loop takes one message per pass, so without this the
// release would clear keyDown before any empty-queue pass saw the press.
bool escapePressed = false;

bool environmentUnattended()
{
    const char* value = std::getenv("DURVO_UNATTENDED");
    return value && std::strcmp(value, "1") == 0;
}
}

namespace {
// The overlay and the key help take clicks: in full screen the pointer shows while either does.
void showOverOverlay(DisplayWindow& display)
{
    display.wantPointer(overlayHook.visible || overlayHook.keyHelp);
}

// A key of the key table: what the shell does itself (ending, full screen, the overlay, the
// key help), the rest for the transport. Escape while the key help shows only hides it.
void keyAction(DisplayWindow& display, int key)
{
    const KeyModifiers modifiers{keyDown[kVkShift] != 0, keyDown[kVkControl] != 0, keyDown[kVkAlt] != 0};
    const ViewerAction action = viewerAction(key, modifiers);
    if (overlayHook.keyHelp && (key == kVkEscape || action == ViewerAction::KeyHelp)) {
        overlayHook.keyHelp = false;
        showOverOverlay(display);
        return;
    }
    keyDown[key & 0xFF] = 1;
    switch (action) {
    case ViewerAction::Quit:
        escapePressed = true;
        break;
    case ViewerAction::FullScreen:
        display.toggleFullScreen();
        break;
    case ViewerAction::Overlay:
        if (overlayHook.overlay) overlayHook.visible = !overlayHook.visible;
        showOverOverlay(display);
        break;
    case ViewerAction::KeyHelp:
        if (overlayHook.overlay) overlayHook.keyHelp = true;
        showOverOverlay(display);
        break;
    default:
        if (transport) transport->perform(action);
        break;
    }
}
}

void windowProcedure(DisplayWindow& display, const WindowMessage& message)
{
    switch (message.kind) {
    case WindowMessage::Kind::Activate:
        windowActive = message.wParam == 0;
        break;
    case WindowMessage::Kind::Close:
        display.postQuitMessage(0);
        break;
    case WindowMessage::Kind::KeyDown:
        keyAction(display, message.wParam);
        break;
    case WindowMessage::Kind::KeyUp:
        keyDown[message.wParam & 0xFF] = 0;
        break;
    case WindowMessage::Kind::MouseDown: {
        int w = 0;
        int h = 0;
        display.picture().windowSize(w, h);
        std::uint32_t position = 0;
        if (transport && overlayHook.visible &&
            overlayHook.overlay->hitBar(message.x, message.y, w, h, overlayState.length, position))
            transport->seekToPosition(position);
        else if (message.wParam >= 2 && message.wParam % 2 == 0)
            display.toggleFullScreen();  // each second click of a run, as quick clicks go on counting
        break;
    }
    case WindowMessage::Kind::MouseWheel:
        if (transport) transport->wheel(message.wParam, keyDown[kVkControl] != 0);
        break;
    case WindowMessage::Kind::Quit:
        break;
    }
}

namespace {
// A start the music never reaches is refused before the dialog or any window: the demo
// would end at once and say nothing.
bool startWithinMusic(double from)
{
    if (from <= 0) return true;
    Mp3Stream probe;
    std::string reason;
    if (!probe.open(DemoFiles::path(DemoFiles::File::Music), reason) || probe.sampleRate() <= 0) return true;
    const double seconds = double(probe.lengthBytes()) / (double(probe.sampleRate()) * 4.0);
    if (from < seconds) return true;
    std::fprintf(stderr, "durvo: --from %g is past the end of the music (%.2f s)\n", from, seconds);
    return false;
}
}

int runMainLoop(DisplayWindow& display)
{
    int exitCode = 0;
    escapePressed = false;
    while (!quitRequested) {
        WindowMessage message;
        if (display.peekMessage(message)) {
            if (message.kind == WindowMessage::Kind::Quit) {
                quitRequested = 1;
                exitCode = message.wParam;
                break;
            }
            windowProcedure(display, message);
        } else {
            if (windowActive) {
                if (transport) {
                    // A reload sets the scenes up again, which puts the viewport on the mode's size.
                    if (liveReload && liveReload->poll(demoDirector, *liveTimeline, *transport, MusicOutput::instance()))
                        display.picture().bindPicture();
                    const double now = steadySeconds();
                    if (syncSession) syncSession->frame(demoDirector, *syncTimeline, *transport, now);
                    if (transport->frame()) quitRequested = 1;
                    if (syncSession) syncSession->shown(demoDirector, *transport);
                    traceFrame(transport->report(), transport->notes());
                    transport->fillOverlay(overlayState, liveReload ? liveReload->message() : nullptr);
                    if (syncSession) overlayState.sync = syncSession->status(now);
                } else {
                    frameRoutine();
                }
            }
            if (keyDown[kVkEscape] || escapePressed) {
                quitRequested = 1;
                break;
            }
            display.present();
            // A held picture needs no more than the display's rate; without vsync the loop
            // would spin a core redrawing it.
            if (transport && transport->isPaused()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return exitCode;
}

namespace {
// Changes to the data folder found; false (the reason on standard error) when that fails.
bool enterDataFolder(const DemoDataSearch& search)
{
    if (search.found() == "." || chdir(search.found().c_str()) == 0) return true;
    std::fprintf(stderr, "durvo: cannot change to the data folder '%s': %s\n", search.found().c_str(),
                 std::strerror(errno));
    return false;
}

// Names the user gave, made absolute before the working folder changes: they are where the
// user stood, not in the data folder.
void keepWhereTheUserStood(std::initializer_list<std::string*> paths)
{
    std::error_code ignored;
    for (std::string* path : paths) {
        if (!path->empty()) *path = std::filesystem::absolute(*path, ignored).string();
    }
}

// `--scene FILE`: the scene is taken where the user stood; the flares come from the demo's
// escena/.
int runScene(PlayerOptions& options)
{
    keepWhereTheUserStood({&options.scene.path, &options.capturePath, &options.frameHashesPath});
    DemoDataSearch flares;
    if (flares.run(options.dataFolder, DemoDataSearch::processEnvironment()) && !enterDataFolder(flares)) return 2;
    if (!flares.run(".", DemoDataSearch::processEnvironment()))
        std::fprintf(stderr, "durvo: no escena/ found: the flares are drawn blank (see --data)\n");
    return runScenePreview(options);
}

// The setup dialog, unless the command line said --no-dialog; then the mode chosen. Returns
// -1 to go on, else the exit code.
int chooseStartUp(const PlayerOptions& options)
{
    if (!options.noDialog) {
        RememberedChoices remembered;
        remembered.recall(options);
        DialogManager dialog(setupDialogTemplate(), setupDialogProcedure);
        int result = dialog.run();
        if (pendingStopSignal()) return 128 + pendingStopSignal();
        if (result < 0) return 2;  // the reason is already on standard error
        if (result == 0) return 0;
        remembered.remember();
        applyResolutionChoice();
    } else if (screenWidth <= 0 || screenHeight <= 0) {
        applyResolutionChoice();
    }
    return -1;
}

// The demo in its window: transport, live reload and overlay around the main loop.
int playDemo(const PlayerOptions& options)
{
    DisplayWindow display;
    int width = 0;
    int height = 0;
    pictureSizeOf(options, width, height);
    if (!openPlayerWindow(display, "DURVO_GL 3D Engine", width, height, fullScreenRequest, colorDepth, options))
        return 2;  // the reason is already on standard error
    loadDemo(display, options.mute, options.traceFile);
    MusicOutput& music = MusicOutput::instance();
    static ReferenceTimeline timeline;
    timeline.attach(demoDirector, music.bytesPerSecond());
    static Transport player;
    player.begin(demoDirector, timeline, music, options.viewer.pacing, options.from, options.to, loopEnabled);
    transport = &player;
    static LiveReload reload;
    if (options.viewer.watch) {
        if (reload.open(DemoFiles::folder)) {
            liveReload = &reload;
            liveTimeline = &timeline;
        } else {
            std::fprintf(stderr, "durvo: cannot watch escena/; playing without live reload\n");
        }
    }
    static SyncSession sync;
    if (options.viewer.sync) {
        const int rows = options.viewer.rowsPerBeat > 0 ? options.viewer.rowsPerBeat : RowGrid::defaultRowsPerBeat;
        sync.open(options.viewer.syncHost, options.viewer.syncPort, rows, DemoFiles::folder);
        syncSession = &sync;
        syncTimeline = &timeline;
        std::fprintf(stderr, "durvo: linking to the sync editor at %s:%u, rows of %d a beat\n",
                     options.viewer.syncHost.c_str(), unsigned(options.viewer.syncPort), rows);
    }
    static ViewerOverlay overlay;
    if (overlay.init()) {
        overlayHook.overlay = &overlay;
        overlayHook.state = &overlayState;
        player.fillOverlay(overlayState, nullptr);
        display.setDrawOver(drawOverlayHook, &overlayHook);
    }
    int exitCode = runMainLoop(display);
    transport = nullptr;
    liveReload = nullptr;
    syncSession = nullptr;
    sync.close();
    display.setDrawOver(nullptr, nullptr);
    if (overlayHook.overlay) overlay.releaseTextures();
    overlayHook = OverlayHook{};
    timeline.leave();
    releaseDemo();
    display.close();
    return exitCode;
}
}

int runShell(int argc, const char* const* argv)
{
    DisplayWindow::installSignalHandlers();
    MessageBox::setScreenBox(showDialogBox);
    prepareStartUpChoices();
    PlayerOptions options;
    CommandLineOutcome outcome = parseCommandLine(argc, argv, stdout, stderr, options);
    if (!outcome.run) return outcome.exitCode;
    applyStartUpOptions(options);
    // Nothing waits for a person without the dialog, in a capture, or when the environment
    // says so.
    if (options.noDialog || !options.capturePath.empty() || environmentUnattended())
        MessageBox::setMode(MessageBox::Mode::Stderr);
    if (!options.scene.path.empty()) return runScene(options);
    DemoDataSearch search;
    if (!search.run(options.dataFolder, DemoDataSearch::processEnvironment())) {
        demoDataPresent(search.lookedIn());
        return 2;
    }
    if (search.found() != ".") keepWhereTheUserStood({&options.capturePath, &options.traceFile, &options.frameHashesPath});
    if (!enterDataFolder(search)) return 2;
    if (!demoDataPresent()) return 2;
    if (!options.capturePath.empty()) return runCapture(options);
    if (!startWithinMusic(options.from)) return 2;
    const int chosen = chooseStartUp(options);
    if (chosen >= 0) return chosen;
    return playDemo(options);
}
