#include "shell/CaptureRun.h"

#include "platform/DisplayWindow.h"
#include "platform/Mp3Stream.h"
#include "platform/MessageBox.h"
#include "platform/MusicOutput.h"
#include "platform/PerformanceCounter.h"
#include "platform/StopSignal.h"
#include "shell/CaptureOutput.h"
#include "shell/CapturePlan.h"
#include "shell/CaptureProgress.h"
#include "shell/CaptureSegments.h"
#include "shell/ParallelCapture.h"
#include "shell/DemoHandOff.h"
#include "shell/ShellState.h"
#include "director/DemoTrace.h"
#include "viewer/ReferenceTimeline.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <climits>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {
// The music's length before anything is loaded, for checking the range asked for; 0 when
// the file cannot be decoded (the demo then runs on a stand-in length known after loading).
bool probeMusic(std::uint32_t& length, std::uint32_t& bytesPerSecond)
{
    Mp3Stream probe;
    std::string reason;
    if (!probe.open("escena/ozone.mp3", reason)) return false;
    length = probe.lengthBytes();
    bytesPerSecond = std::uint32_t(probe.sampleRate()) * 4;
    return true;
}

// One line saying why the range cannot be captured, or "" when it can.
std::string rangeProblem(std::uint32_t length, std::uint32_t bytesPerSecond, int fps)
{
    if (bytesPerSecond == 0) return "";
    const double musicSeconds = double(length) / bytesPerSecond;
    char text[200];
    if (captureFrom > 0 && captureFrom >= musicSeconds) {
        std::snprintf(text, sizeof text, "--from %g is past the end of the music (%.2f s)", captureFrom, musicSeconds);
        return text;
    }
    if (captureTo >= 0 && captureTo <= captureFrom) {
        if (captureTo == 0) return "--to 0 leaves nothing to capture";
        std::snprintf(text, sizeof text, "--to %g is not after --from %g: nothing to capture", captureTo, captureFrom);
        return text;
    }
    if (captureTo >= 0 && captureTo > musicSeconds + 1.0 / fps) {
        std::snprintf(text, sizeof text,
                      "--to %g is past the end of the music (%.2f s); leave --to out to capture to the end", captureTo,
                      musicSeconds);
        return text;
    }
    return "";
}
}

unsigned long long captureFramePosition(long long frame, unsigned bytesPerSecond, int fps)
{
    if (frame <= 0 || fps <= 0) return 0;
    unsigned long long bytes = (unsigned long long)frame * bytesPerSecond / (unsigned long long)fps;
    return bytes / 4 * 4;
}

namespace {
// Runs frames 0..last of the timeline, keeping keepFrom..last and, with sound, the sound from
// keepFrom on. Frames before drawFrom reach no pixel; the frames from drawFrom on are drawn,
// those before keepFrom for the trail only. Returns the exit code.
int drawFrames(DisplayWindow& window, ReferenceTimeline& timeline, CaptureOutput& output, const CapturePlan& plan, long long drawFrom,
               long long keepFrom, long long last, bool sound, bool piece)
{
    const int fps = plan.fps;
    MusicOutput& music = MusicOutput::instance();
    const unsigned bytesPerSecond = music.bytesPerSecond();
    CaptureProgress progress(keepFrom, last - keepFrom + 1, parallelCaptureOptions().progressLines);
    unsigned long long position = 0;
    long long frame = 0;
    bool ok = true;
    bool interrupted = false;
    // The sound of frame n is what plays from its position to the next frame's.
    auto playTo = [&](unsigned long long target, bool keep) {
        if (!sound || target <= position) return;
        music.advance(std::uint32_t(target - position));
        position = target;
        std::size_t count = 0;
        const std::int16_t* samples = music.playedSamples(count);
        if (keep && ok && !output.writeAudio(samples, count / 2)) ok = false;
    };
    window.picture().discardDrawing(drawFrom > 0);
    for (;; ++frame) {
        if (frame == drawFrom) window.picture().discardDrawing(false);
        playTo(captureFramePosition(frame, bytesPerSecond, fps), frame - 1 >= keepFrom);
        if (timeline.advanceTo(long(captureReferenceFrame(frame, fps)), true) == 0) timeline.redraw();
        if (timeline.endFound()) quitRequested = 1;
        traceFrame(timeline.report(), TraceNotes{});
        if (frame >= keepFrom) {
            // Read back straight into the capture's slot: no copy on this thread.
            std::uint8_t* rgb = output.nextFrame();
            if (rgb) window.picture().readPicture(rgb);
            if (!rgb || !output.writeFrame(long(frame))) ok = false;
        }
        progress.frameDone(output.framesWritten(), frame);
        if (!ok || quitRequested || frame >= last) break;
        if (DisplayWindow::pendingSignal()) {
            interrupted = true;
            break;
        }
    }
    if (frame >= keepFrom) playTo(captureFramePosition(frame + 1, bytesPerSecond, fps), true);

    timeline.leave();
    closingStep();
    // A piece is all or nothing: one stopped early is of no use to the join.
    if (piece && interrupted) {
        output.abandon();
        progress.clear();
        return 128 + DisplayWindow::pendingSignal();
    }
    bool closed = output.close();
    progress.clear();
    if (output.abandoned()) {
        std::fprintf(stderr, "durvo: %s\n", output.error().c_str());
        return 128 + DisplayWindow::pendingSignal();
    }
    if (!ok || !closed) {
        std::fprintf(stderr, "durvo: the capture failed: %s\n", output.error().c_str());
        return 2;
    }
    if (piece && output.framesWritten() != last - keepFrom + 1) {
        std::fprintf(stderr, "durvo: the piece ended after %ld of its %lld frames\n", output.framesWritten(),
                     last - keepFrom + 1);
        return 2;
    }
    progress.finish(output.framesWritten(), piece && plan.video ? plan.pieceVideo : capturePath, interrupted);
    // A stop signal, even one that came too late to shorten the capture, ends as signals do.
    return DisplayWindow::pendingSignal() ? 128 + DisplayWindow::pendingSignal() : 0;
}

int refuse(const std::string& problem, DisplayWindow* open)
{
    std::fprintf(stderr, "durvo: %s\n", problem.c_str());
    if (open) {
        closingStep();
        open->close();
    }
    return 2;
}

// The folder the demo is read from, for the command lines of the pieces.
std::string workingFolder()
{
    std::error_code ignored;
    return std::filesystem::current_path(ignored).string();
}

std::string thisProgram()
{
    std::error_code ignored;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ignored);
    return self.empty() ? std::string("durvo") : self.string();
}
}

int runCapture()
{
    unattended = true;
    MessageBox::setMode(MessageBox::Mode::Stderr);
    if (screenWidth <= 0 || screenHeight <= 0) {
        screenWidth = 800;
        screenHeight = 600;
    }
    const int fps = captureFps > 0 ? captureFps : 60;
    loopEnabled = false;
    soundEnabled = true;
    const ParallelCaptureOptions& parallel = parallelCaptureOptions();

    // Everything that can be checked is checked before the demo loads or draws.
    CapturePlan plan;
    std::string problem;
    if (!planCapture(capturePath, screenWidth, screenHeight, fps, !muteRequested, captureOptions(), plan, problem))
        return refuse(problem, nullptr);
    const bool frameRange = parallel.segment() || parallel.join();
    std::uint32_t probedLength = 0;
    std::uint32_t probedRate = 0;
    if (!frameRange && probeMusic(probedLength, probedRate)) problem = rangeProblem(probedLength, probedRate, fps);
    if (!problem.empty()) return refuse(problem, nullptr);
    // Pieces by default: their frames are those of one process, so the cores decide only
    // the speed.
    const bool autoJobs = parallel.jobs == kAutoJobs || parallel.jobs == 0;
    const int jobs = autoJobs ? defaultCaptureJobs(plan.width, plan.height) : std::max(parallel.jobs, 1);
    const bool inPieces = !frameRange && (jobs > 1 || parallel.printSegments);
    if (parallel.segment()) {
        // A piece that reports to the capture that started it is of no use without it.
        if (parallel.progressLines) stopWithParent();
        plan.piece = true;
        plan.sound = false;
        const CaptureSegment piece{parallel.segmentFirst, parallel.segmentLast};
        const std::string parts = capturePartsFolder(plan);
        std::error_code error;
        std::filesystem::create_directories(parts, error);
        if (!std::filesystem::is_directory(parts))
            return refuse("cannot make the folder " + parts + ": " +
                              (error ? error.message() : std::string("a file of that name is in the way")),
                          nullptr);
        if (plan.video) plan.pieceVideo = parts + "/" + segmentVideoName(piece);
    }

    // The reference timeline's counter from the start: set-up calibrates on it.
    PerformanceCounter& counter = PerformanceCounter::instance();
    counter.useVirtual(ReferenceTimeline::countsPerSecond, ReferenceTimeline::countsPerCalibrationReading);
    MusicOutput& music = MusicOutput::instance();
    // Also with --mute: the virtual clock is what makes the frames; the sound is left out.
    music.setDriver(MusicOutput::Driver::Virtual);

    DisplayWindow window;
    DisplaySettings settings;
    settings.kind = DisplayKind::Offscreen;
    settings.width = screenWidth;
    settings.height = screenHeight;
    // An archive copy keeps full colour; the 16-bit picture is for displays that want it.
    settings.window.colourDepth = 24;
    if (!window.open(settings)) return 2;  // the reason is already on standard error

    startUpSecondHalf(window);
    if (DisplayWindow::pendingSignal()) {
        // Ended while loading: nothing was captured, so nothing is written.
        closingStep();
        window.close();
        return 128 + DisplayWindow::pendingSignal();
    }
    counter.setStepPerRead(0);

    const unsigned bytesPerSecond = music.bytesPerSecond();
    const std::uint32_t musicLength = music.streamLength(music.currentStream());
    // A music file that could not be decoded has a stand-in length, known only now.
    if (!frameRange) problem = rangeProblem(musicLength, bytesPerSecond, fps);
    if (!problem.empty()) return refuse(problem, &window);

    // Frame n of the capture shows the reference state at n / fps seconds: the nearest
    // reference frame, drawn once (frames in between run without drawing).
    ReferenceTimeline timeline;
    timeline.attach(demoDirector, music.bytesPerSecond());
    // The frame that finds the end of the music is the last one drawn.
    long long musicLast = 0;
    while (captureReferenceFrame(musicLast, fps) < timeline.lastFrame()) ++musicLast;
    long long firstFrame = captureFrom > 0 ? std::llround(std::floor(captureFrom * fps + 1e-9)) : 0;
    long long lastFrame = musicLast;
    if (captureTo >= 0) lastFrame = std::min(lastFrame, std::llround(std::ceil(captureTo * fps - 1e-9)) - 1);
    if (lastFrame < firstFrame) lastFrame = firstFrame;
    if (frameRange) {
        firstFrame = parallel.segment() ? parallel.segmentFirst : parallel.joinFirst;
        lastFrame = parallel.segment() ? parallel.segmentLast : parallel.joinLast;
        if (lastFrame > musicLast) {
            char text[160];
            std::snprintf(text, sizeof text, "%s %lld-%lld goes past the end of the music: its last frame at %d fps is %lld",
                          parallel.segment() ? "--segment" : "--join", firstFrame, lastFrame, fps, musicLast);
            timeline.leave();
            return refuse(text, &window);
        }
    }

    if (inPieces || parallel.join()) {
        PieceRun run;
        run.plan = plan;
        run.options = captureOptions();
        run.dataFolder = workingFolder();
        run.program = thisProgram();
        run.hashesPath = frameHashesPath;
        run.first = firstFrame;
        run.last = lastFrame;
        run.sampleRate = music.sampleRate();
        ParallelCapture pieces(run);
        int code = 0;
        if (parallel.join()) {
            code = pieces.join();
        } else {
            const std::vector<CaptureSegment> segments =
                splitCapture(firstFrame, lastFrame, findPieceStarts(timeline, demoDirector, firstFrame, lastFrame, fps), jobs,
                             pieceReplayCost(plan.width, plan.height));
            if (parallel.printSegments) {
                pieces.printCommands(segments, stdout);
                timeline.leave();
                closingStep();
                window.close();
                return 0;
            }
            // One piece is drawn here, as one process draws.
            code = segments.size() > 1 ? pieces.run(segments, jobs) : -1;
        }
        if (code >= 0) {
            timeline.leave();
            closingStep();
            window.close();
            return code;
        }
        timeline.seek(-1);
    }

    CaptureOutput output;
    const std::string hashes = parallel.segment() ? capturePartsFolder(plan) + "/" +
                                                        segmentHashesName({firstFrame, lastFrame})
                                                  : frameHashesPath;
    if (!output.open(plan, music.sampleRate(), hashes)) {
        timeline.leave();
        return refuse(output.error(), &window);
    }
    long long drawFrom = 0;
    if (parallel.segment() && firstFrame > 0) {
        // A piece starts from what one process leaves at its first frame. The picture is
        // remade from the last frame that covers everything before it; every frame before
        // that one still runs through GL, reaching no pixel, so that the context (where
        // Mesa's vertex store cuts line strips) is the one a single process has there.
        const long long cover = latestCoveringFrame(timeline, demoDirector, firstFrame, fps);
        drawFrom = cover >= 0 ? cover : 0;
        timeline.seek(-1);
    }
    const int code = drawFrames(window, timeline, output, plan, drawFrom, firstFrame, lastFrame, !plan.piece, plan.piece);
    window.close();
    return code;
}
