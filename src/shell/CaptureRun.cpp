#include "shell/CaptureRun.h"

#include "capture/CaptureOutput.h"
#include "capture/CapturePieces.h"
#include "capture/CapturePlan.h"
#include "capture/CaptureProgress.h"
#include "capture/ParallelCapture.h"
#include "capture/CaptureJoin.h"
#include "director/DemoTrace.h"
#include "timeline/DemoFiles.h"
#include "platform/DataFile.h"
#include "platform/DisplayWindow.h"
#include "platform/FileLock.h"
#include "platform/MessageBox.h"
#include "platform/Mp3Stream.h"
#include "platform/MusicOutput.h"
#include "platform/OutputFile.h"
#include "platform/ProgramPath.h"
#include "platform/StopSignal.h"
#include "shell/CommandLine.h"
#include "image/Supersample.h"
#include "shell/DemoFrames.h"
#include "shell/ScriptChapters.h"
#include "shell/DemoHandOff.h"
#include "shell/PlayerDisplay.h"
#include "shell/PlayerOptions.h"
#include "shell/ShellState.h"
#include "viewer/PictureCuts.h"
#include "viewer/ReferenceTimeline.h"
#include "viewer/ScenePreview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {
// A scene has no sound: its video gets silence of the same length at this rate.
constexpr int kSceneSampleRate = 44100;

// The frames a capture draws: drawFrom to last, the ones before keepFrom for the trail only;
// keepFrom..last are kept. What comes before drawFrom has been run without drawing.
struct FrameSpan {
    long long drawFrom = 0;
    long long keepFrom = 0;
    long long last = 0;
};

// How a run of frames ended.
struct FramesEnd {
    bool ok = true;
    bool interrupted = false;  // by a stop signal
};

// One scene's animation as a capture draws it: frame n shows it after n x 60 / fps steps.
class SceneFrames {
public:
    SceneFrames(ScenePreview& preview, const FrameRate& fps, long long first)
        : preview(preview), fps(fps), first(first),
          silence(std::size_t(kSceneSampleRate * fps.den / fps.num + 1) * 2, 0)
    {
    }

    // The silence of the frames kept up to frame n.
    const std::int16_t* soundTo(long long frame, std::size_t& count)
    {
        const long long until = std::max(0LL, frame - first) * kSceneSampleRate * fps.den / fps.num;
        count = std::size_t(until - samples) * 2;
        samples = until;
        return silence.data();
    }

    bool draw(long long frame)
    {
        const long long due = frame * ScenePreview::stepsPerSecond * fps.den / fps.num;
        for (; steps < due; ++steps) preview.tick();
        preview.render();
        return false;
    }

    void leave() {}

private:
    ScenePreview& preview;
    FrameRate fps;
    long long first;
    std::vector<std::int16_t> silence;
    long long steps = 0;
    long long samples = 0;
};

// The sound up to frame n, written when `keep`; false when the output failed.
template <typename Frames>
bool writeSound(Frames& frames, long long frame, bool keep, CaptureOutput& output)
{
    std::size_t count = 0;
    const std::int16_t* samples = frames.soundTo(frame, count);
    return !keep || count == 0 || output.writeAudio(samples, count / 2);
}

// The one frame loop of every capture: runs the span's frames of `frames`, reads back and
// hands on the kept ones with their sound, until the last frame, the end of what is drawn,
// a failed output or a stop signal.
template <typename Frames>
FramesEnd runFrames(DisplayWindow& window, Frames& frames, CaptureOutput& output, const FrameSpan& span,
                    CaptureProgress& progress, Supersample& supersample, int factor)
{
    FramesEnd end;
    long long frame = span.drawFrom;
    for (;; ++frame) {
        if (end.ok && !writeSound(frames, frame, frame - 1 >= span.keepFrom, output)) end.ok = false;
        const bool ended = frames.draw(frame);
        if (frame >= span.keepFrom) {
            // Read back straight into the capture's slot, as RGBA: no copy on this thread. A
            // supersampled picture is read whole and filtered down into it.
            std::uint8_t* rgba = output.nextFrame();
            if (rgba && factor > 1) {
                window.picture().readPictureRgba(supersample.large());
                supersample.filter(rgba);
            } else if (rgba) {
                window.picture().readPictureRgba(rgba);
            }
            if (!rgba || !output.writeFrame(long(frame))) end.ok = false;
        }
        progress.frameDone(output.framesWritten(), frame);
        if (!end.ok || ended || frame >= span.last) break;
        if (pendingStopSignal()) {
            end.interrupted = true;
            break;
        }
    }
    if (frame >= span.keepFrom && end.ok && !writeSound(frames, frame + 1, true, output)) end.ok = false;
    frames.leave();
    return end;
}

// Completes the output after the frames and says how the capture ended. A piece is all or
// nothing: one stopped early is of no use to the join. Returns the exit code.
int finishOutput(CaptureOutput& output, CaptureProgress& progress, const FramesEnd& end, bool piece,
                 long long pieceFrames, const std::string& shownPath)
{
    // What could not be removed is named, so that nobody takes it for a finished file.
    auto left = [&] { return output.leftovers().empty() ? std::string() : "; cannot remove " + output.leftovers(); };
    if (piece && end.interrupted) {
        output.abandon();
        progress.clear();
        if (!output.leftovers().empty()) std::fprintf(stderr, "durvo: stopped by a signal%s\n", left().c_str());
        return 128 + pendingStopSignal();
    }
    const bool closed = output.close();
    progress.clear();
    if (output.abandoned()) {
        std::fprintf(stderr, "durvo: %s%s\n", output.error().c_str(), left().c_str());
        return 128 + pendingStopSignal();
    }
    if (!end.ok || !closed) {
        std::fprintf(stderr, "durvo: the capture failed: %s%s\n", output.error().c_str(), left().c_str());
        return pendingStopSignal() ? 128 + pendingStopSignal() : 2;
    }
    if (!output.leftovers().empty()) std::fprintf(stderr, "durvo: warning:%s\n", left().c_str() + 1);
    if (piece && output.framesWritten() != pieceFrames) {
        std::fprintf(stderr, "durvo: the piece ended after %ld of its %lld frames\n", output.framesWritten(),
                     pieceFrames);
        return 2;
    }
    progress.finish(output.framesWritten(), shownPath, end.interrupted);
    // A stop signal, even one that came too late to shorten the capture, ends as signals do.
    return pendingStopSignal() ? 128 + pendingStopSignal() : 0;
}

// Whether the picture drawn for --supersample fits what the GL driver and memory take.
bool supersampleFits(const CapturePlan& plan, std::string& problem)
{
    const long long w = (long long)plan.width * plan.supersample;
    const long long h = (long long)plan.height * plan.supersample;
    if (w <= kMaxCaptureSide && h <= kMaxCaptureSide && w * h <= kMaxCapturePixels) return true;
    problem = "--supersample " + std::to_string(plan.supersample) + " would draw " + std::to_string(w) + "x" +
              std::to_string(h) + ": at most 8192 pixels a side and 8192x4320 in all";
    return false;
}

// The first and last frame that --from and --to ask for at fps; last is at most `end`.
void requestedFrames(const PlayerOptions& options, const FrameRate& fps, long long end, long long& first,
                     long long& last)
{
    first = options.from > 0 ? std::llround(std::floor(options.from * fps.perSecond() + 1e-9)) : 0;
    last = end;
    if (options.to >= 0) last = std::min(last, std::llround(std::ceil(options.to * fps.perSecond() - 1e-9)) - 1);
    last = std::max(last, first);
}

// The music's length before anything is loaded, for checking the range asked for; false
// when the file cannot be decoded (the demo then runs on a stand-in length known after
// loading).
bool probeMusic(std::uint32_t& length, std::uint32_t& bytesPerSecond)
{
    Mp3Stream probe;
    std::string reason;
    if (!probe.open(DemoFiles::path(DemoFiles::File::Music), reason)) return false;
    length = probe.lengthBytes();
    bytesPerSecond = std::uint32_t(probe.sampleRate()) * 4;
    return true;
}

// One line saying why the range cannot be captured, or "" when it can.
std::string rangeProblem(const PlayerOptions& options, std::uint32_t length, std::uint32_t bytesPerSecond,
                         const FrameRate& fps)
{
    if (bytesPerSecond == 0) return "";
    const double musicSeconds = double(length) / bytesPerSecond;
    const double from = options.from;
    const double to = options.to;
    char text[200];
    if (from > 0 && from >= musicSeconds) {
        std::snprintf(text, sizeof text, "--from %g is past the end of the music (%.2f s)", from, musicSeconds);
        return text;
    }
    if (to >= 0 && to <= from) {
        if (to == 0) return "--to 0 leaves nothing to capture";
        std::snprintf(text, sizeof text, "--to %g is not after --from %g: nothing to capture", to, from);
        return text;
    }
    if (to >= 0 && to > musicSeconds + 1.0 / fps.perSecond()) {
        std::snprintf(text, sizeof text,
                      "--to %g is past the end of the music (%.2f s); leave --to out to capture to the end", to,
                      musicSeconds);
        return text;
    }
    return "";
}

int refuse(const std::string& problem, DisplayWindow* open)
{
    std::fprintf(stderr, "durvo: %s\n", problem.c_str());
    if (open) {
        releaseDemo();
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
    const std::string self = programPath();
    return self.empty() ? std::string("durvo") : self;
}

// "" when a video's name and the files written beside it are free or regular files; else
// one line on what stands there. A capture never replaces a device, a FIFO, a folder or a
// link (a rename over it would swap out a device node or turn a link into a file).
std::string outputNamesProblem(const CapturePlan& plan)
{
    if (!plan.video) return "";
    std::vector<std::string> names = {plan.path,
                                      plan.path + ".part",
                                      plan.path + ".lock",
                                      plan.path + ".video.nut",
                                      plan.path + ".audio.m4a",
                                      plan.path + ".audio.mka",
                                      plan.path + ".audio.wav",
                                      plan.path + ".metadata.ffmeta"};
    for (const std::string& name : names) {
        if (const char* what = outputFileProblem(name.c_str())) {
            return "cannot capture to " + plan.path + ": " + (name == plan.path ? "it" : name) + " is " + what +
                   "; name another file";
        }
    }
    return "";
}

// Takes the lock a capture holds on its output (making a folder of frames first); "" when
// it is this run's, else one line: another capture writes there, or the place takes no files.
std::string lockOutput(const CapturePlan& plan, FileLock& lock)
{
    std::string problem;
    if (!plan.video && !makeCaptureFolder(plan.path, problem)) return problem;
    if (lock.acquire(captureLockPath(plan), problem)) return "";
    const std::string shown = plan.video ? plan.path : plan.path + "/";
    return lock.busy() ? shown + " is being written by another capture (" + problem +
                             "); wait for it to end, or capture to another name"
                       : "cannot write " + shown + ": " + problem;
}

// Everything about the demo's capture that can be checked before the demo loads or draws:
// the plan, the range against the music, what stands under the output's name, and the lock
// on the output (on its piece, for a piece), held by `lock` for the whole run. "" when all
// is well.
std::string planDemoCapture(const PlayerOptions& options, const FrameRate& fps, CapturePlan& plan, FileLock& lock)
{
    const PieceOptions& pieces = options.pieces;
    std::string problem;
    int width = 0;
    int height = 0;
    pictureSizeOf(options, width, height);
    if (!planCapture(options.capturePath, width, height, fps, !options.mute, options.encoder, plan, problem))
        return problem;
    if (width != screenWidth || height != screenHeight) {
        plan.modeWidth = screenWidth;
        plan.modeHeight = screenHeight;
    }
    plan.supersample = options.supersample;
    if (!supersampleFits(plan, problem)) return problem;
    std::uint32_t probedLength = 0;
    std::uint32_t probedRate = 0;
    if (!pieces.piece() && !pieces.join() && probeMusic(probedLength, probedRate))
        problem = rangeProblem(options, probedLength, probedRate, fps);
    if (problem.empty()) problem = outputNamesProblem(plan);
    if (!problem.empty()) return problem;
    plan.build = programBuild();
    if (!pieces.piece()) {
        // One capture at a time writes an output and its temporaries; printing the pieces
        // writes nothing.
        if (pieces.printPieces) return "";
        return lockOutput(plan, lock);
    }
    // A piece that reports to the capture that started it is of no use without it.
    if (pieces.progressLines) stopWithParent();
    plan.piece = true;
    plan.sound = false;
    plan.pieceFirst = pieces.pieceFirst;
    plan.pieceLast = pieces.pieceLast;
    const std::string folder = piecesFolder(plan);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder))
        return "cannot make the folder " + folder + ": " +
               (error ? error.message() : std::string("a file of that name is in the way"));
    const CapturePiece piece{pieces.pieceFirst, pieces.pieceLast};
    // One run at a time draws a piece: a second one (an array task run twice, a rerun while
    // the first still runs) is refused before it writes anything.
    if (!lock.acquire(folder + "/" + pieceLockName(piece), problem)) {
        const std::string name = folder + "/" + pieceStem(piece);
        return lock.busy() ? "the piece " + name + " is being drawn by another run (" + problem + "); wait for it to end"
                           : "cannot write " + name + ": " + problem;
    }
    if (plan.video) plan.pieceVideo = folder + "/" + pieceVideoName(piece);
    return "";
}

// The trace lines of the frames before `first`, which no piece writes: the timeline runs
// them without drawing, giving the lines one process writes.
void traceFramesBefore(ReferenceTimeline& timeline, const FrameRate& fps, long long first)
{
    timeline.seek(-1);
    for (long long frame = 0; frame < first; ++frame) {
        timeline.advanceTo(long(captureReferenceFrame(frame, fps)), false);
        traceFrame(timeline.report(), TraceNotes{});
    }
}

// The frames the capture keeps, once the demo is loaded: --from and --to, or the piece or
// join named. "" when they fit the music.
std::string demoFrames(const PlayerOptions& options, ReferenceTimeline& timeline, const FrameRate& fps, long long& first,
                       long long& last)
{
    // The frame that finds the end of the music is the last one drawn.
    long long musicLast = 0;
    while (captureReferenceFrame(musicLast, fps) < timeline.lastFrame()) ++musicLast;
    const PieceOptions& pieces = options.pieces;
    if (!pieces.piece() && !pieces.join()) {
        requestedFrames(options, fps, musicLast, first, last);
        return "";
    }
    first = pieces.piece() ? pieces.pieceFirst : pieces.joinFirst;
    last = pieces.piece() ? pieces.pieceLast : pieces.joinLast;
    if (last <= musicLast) return "";
    char text[160];
    std::snprintf(text, sizeof text, "%s %lld-%lld goes past the end of the music: its last frame at %s fps is %lld",
                  pieces.piece() ? "--segment" : "--join", first, last, fps.text().c_str(), musicLast);
    return text;
}

// The length of frames first..last and the chapters of the script's sections in them, for the
// video file's metadata. Without escena/actions.txt (or with one that does not parse) the
// file has no chapters.
void describeCapture(CapturePlan& plan, long long first, long long last, int sampleRate)
{
    const double from = double(first) * plan.fps.den / plan.fps.num;
    plan.seconds = double(last - first + 1) * plan.fps.den / plan.fps.num;
    std::string text;
    if (std::FILE* file = openDataFile(DemoFiles::path(DemoFiles::File::MarksText))) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() < (1u << 24);)
            text.append(buffer, n);
        std::fclose(file);
    }
    plan.chapters = ScriptChapters::fromScript(text, sampleRate, from, from + plan.seconds);
}

// A capture in pieces, or the join of pieces made elsewhere. Returns the exit code, or -1
// when the range makes one piece only, which this process then draws itself.
int runPieces(const PlayerOptions& options, const CapturePlan& plan, ReferenceTimeline& timeline, long long first,
              long long last, int jobs)
{
    const PieceOptions& pieces = options.pieces;
    PieceRun run;
    run.plan = plan;
    run.options = options.encoder;
    run.dataFolder = workingFolder();
    run.program = thisProgram();
    run.hashesPath = options.frameHashesPath;
    run.tracePath = options.traceFile;
    run.build = plan.build;
    run.progressLines = pieces.progressLines;
    run.first = first;
    run.last = last;
    run.sampleRate = MusicOutput::instance().sampleRate();
    ParallelCapture capture(run);
    if (pieces.join()) {
        if (!run.tracePath.empty()) traceFramesBefore(timeline, plan.fps, first);
        return capture.join();
    }
    const std::vector<CapturePiece> split =
        splitCapture(first, last, findPieceStarts(timeline, demoDirector, first, last, plan.fps), jobs,
                     pieceReplayCost(plan.width * plan.supersample, plan.height * plan.supersample));
    if (pieces.printPieces) {
        capture.printCommands(split, stdout, stderr);
        return 0;
    }
    if (split.size() <= 1) return -1;
    if (!run.tracePath.empty()) traceFramesBefore(timeline, plan.fps, first);
    return capture.run(split, jobs);
}

// Lets the output's lock go, naming its file when it cannot be removed.
int releaseLock(FileLock& lock, int code)
{
    const std::string name = lock.path();
    if (!lock.release()) std::fprintf(stderr, "durvo: cannot remove %s: %s\n", name.c_str(), std::strerror(errno));
    return code;
}

// Where a capture's trace goes: the file written while drawing, and for a piece the name it
// is kept under beside the piece.
struct PieceTrace {
    std::string file;
    std::string kept;
};

// The frames first..last of the demo drawn in this process into the capture's output: the
// whole capture, a range too short to cut, or one piece of a capture in pieces.
int captureFrames(DisplayWindow& window, const PlayerOptions& options, const CapturePlan& plan,
                  ReferenceTimeline& timeline, const FrameRate& fps, long long first, long long last, int jobs,
                  const PieceTrace& trace)
{
    const PieceOptions& pieces = options.pieces;
    const std::string& traceFile = trace.file;
    CaptureOutput output;
    const std::string hashes =
        pieces.piece() ? piecesFolder(plan) + "/" + pieceHashesName({first, last}) : options.frameHashesPath;
    if (!output.open(plan, MusicOutput::instance().sampleRate(), hashes)) {
        timeline.leave();
        if (pieces.piece()) std::remove(traceFile.c_str());
        return refuse(output.error(), &window);
    }
    if (pieces.piece()) output.keepWithPiece(traceFile, trace.kept);
    FrameSpan span{0, first, last};
    if (first > 0 && (pieces.piece() || (jobs > 1 && options.traceFile.empty()))) {
        // A piece, or a range too short to cut, starts from what one process leaves at its
        // first frame (--jobs 1, the reference, and a trace, which lists every frame, draw
        // every frame from the start). The picture
        // is remade from the last frame that covers everything before it: the director runs
        // to it without drawing, and it is drawn (not kept) for the trail. The frames before
        // leave nothing in GL that a later frame's picture depends on: the meshes are drawn
        // from arrays, and what is drawn in immediate mode is quads, which come out the same
        // wherever Mesa's vertex store wraps them.
        span.drawFrom = std::max(0LL, latestCoveringFrame(timeline, demoDirector, first, fps));
        timeline.seek(span.drawFrom > 0 ? long(captureReferenceFrame(span.drawFrom - 1, fps)) : -1);
    }
    if (pieces.piece()) traceFromFrame(long(first), long(span.drawFrom));
    DemoFrames frames(timeline, fps, !plan.piece);
    CaptureProgress progress(first, last - first + 1, pieces.progressLines);
    Supersample supersample;
    supersample.reserve(plan.width, plan.height, plan.supersample);
    const FramesEnd end = runFrames(window, frames, output, span, progress, supersample, plan.supersample);
    return finishOutput(output, progress, end, plan.piece, last - first + 1,
                        plan.piece && plan.video ? plan.pieceVideo : options.capturePath);
}

// runCapture's work, with the lock it holds on its output (or its piece).
int captureDemo(const PlayerOptions& options, FileLock& lock)
{
    MessageBox::setMode(MessageBox::Mode::Stderr);
    if (screenWidth <= 0 || screenHeight <= 0) {
        screenWidth = 800;
        screenHeight = 600;
    }
    const FrameRate fps = options.fps;
    loopEnabled = false;
    soundEnabled = true;
    const PieceOptions& pieces = options.pieces;
    // A write past the file size limit fails and is reported like any write error, here and
    // in the encoders, which inherit this.
    failWritesPastSizeLimit();

    CapturePlan plan;
    std::string problem = planDemoCapture(options, fps, plan, lock);
    if (!problem.empty()) return refuse(problem, nullptr);
    // Pieces by default: their frames are those of one process, so the cores decide only
    // the speed.
    const bool autoJobs = pieces.jobs == kAutoJobs || pieces.jobs == 0;
    const int jobs = autoJobs ? defaultCaptureJobs(plan.width * plan.supersample, plan.height * plan.supersample)
                              : std::max(pieces.jobs, 1);
    const bool frameRange = pieces.piece() || pieces.join();
    const bool inPieces = !frameRange && (jobs > 1 || pieces.printPieces);

    // A piece writes the trace lines of its own frames beside them, for the join.
    const CapturePiece piece{pieces.pieceFirst, pieces.pieceLast};
    const std::string pieceTrace = pieces.piece() ? piecesFolder(plan) + "/" + pieceTraceName(piece) : "";
    const std::string traceFile = pieces.piece() ? runTemporary(pieceTrace) : options.traceFile;
    DisplayWindow window;
    if (!openTimelineDemo(window, plan.width * plan.supersample, plan.height * plan.supersample, options.mute,
                          traceFile)) {
        if (pieces.piece()) std::remove(traceFile.c_str());
        return 2;  // the reason is already on standard error
    }
    if (pendingStopSignal()) {
        // Ended while loading: nothing was captured, so nothing is written.
        releaseDemo();
        window.close();
        if (pieces.piece()) std::remove(traceFile.c_str());
        return 128 + pendingStopSignal();
    }
    MusicOutput& music = MusicOutput::instance();
    // A music file that could not be decoded has a stand-in length, known only now.
    if (!frameRange) problem = rangeProblem(options, music.streamLength(music.currentStream()), music.bytesPerSecond(), fps);
    if (!problem.empty()) return refuse(problem, &window);

    ReferenceTimeline timeline;
    timeline.attach(demoDirector, music.bytesPerSecond());
    long long first = 0;
    long long last = 0;
    problem = demoFrames(options, timeline, fps, first, last);
    if (!problem.empty()) {
        timeline.leave();
        return refuse(problem, &window);
    }
    if (plan.video && !pieces.piece()) describeCapture(plan, first, last, music.sampleRate());
    if (inPieces || pieces.join()) {
        const int code = runPieces(options, plan, timeline, first, last, jobs);
        if (code >= 0) {
            timeline.leave();
            releaseDemo();
            window.close();
            return code;
        }
        timeline.seek(-1);
    }

    const int code = captureFrames(window, options, plan, timeline, fps, first, last, jobs,
                                   {traceFile, pieceTrace});
    window.close();
    return code;
}

// runSceneCapture's work, with the lock it holds on its output.
int captureScene(ScenePreview& preview, const PlayerOptions& options, int width, int height, FileLock& lock)
{
    const FrameRate fps = options.fps;
    failWritesPastSizeLimit();
    CapturePlan plan;
    std::string problem;
    if (!planCapture(options.capturePath, width, height, fps, !options.mute, options.encoder, plan, problem) ||
        !(problem = outputNamesProblem(plan)).empty() || !(problem = lockOutput(plan, lock)).empty()) {
        std::fprintf(stderr, "durvo: %s\n", problem.c_str());
        return 2;
    }
    DisplayWindow display;
    plan.supersample = options.supersample;
    if (!supersampleFits(plan, problem)) {
        std::fprintf(stderr, "durvo: %s\n", problem.c_str());
        return 2;
    }
    if (!openCapturePicture(display, width * plan.supersample, height * plan.supersample)) return 2;
    if (!preview.setUp(width * plan.supersample, height * plan.supersample, options.scene, problem)) {
        std::fprintf(stderr, "durvo: %s\n", problem.c_str());
        display.close();
        return 2;
    }
    CaptureOutput output;
    if (!output.open(plan, kSceneSampleRate, options.frameHashesPath)) {
        std::fprintf(stderr, "durvo: %s\n", output.error().c_str());
        display.close();
        return 2;
    }
    // By default one whole loop of the animation.
    const double loopSeconds = double(preview.model().endFrame + 1) / ScenePreview::stepsPerSecond;
    FrameSpan span;
    requestedFrames(options, fps, std::llround(std::ceil(loopSeconds * fps.perSecond())) - 1, span.keepFrom, span.last);
    if (options.to >= 0)
        span.last = std::max(span.keepFrom, std::llround(std::ceil(options.to * fps.perSecond() - 1e-9)) - 1);
    SceneFrames frames(preview, fps, span.keepFrom);
    CaptureProgress progress(span.keepFrom, span.last - span.keepFrom + 1, options.pieces.progressLines);
    Supersample supersample;
    supersample.reserve(width, height, plan.supersample);
    const FramesEnd end = runFrames(display, frames, output, span, progress, supersample, plan.supersample);
    const int code = finishOutput(output, progress, end, false, 0, options.capturePath);
    display.close();
    return code;
}
}

int runCapture(const PlayerOptions& options)
{
    FileLock lock;
    return releaseLock(lock, captureDemo(options, lock));
}

int runSceneCapture(ScenePreview& preview, const PlayerOptions& options, int width, int height)
{
    FileLock lock;
    return releaseLock(lock, captureScene(preview, options, width, height, lock));
}
