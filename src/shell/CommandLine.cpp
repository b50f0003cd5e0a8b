#include "shell/CommandLine.h"

#include "director/DemoDirector.h"
#include "shell/CapturePlan.h"
#include "shell/CaptureSegments.h"
#include "shell/DemoDataSearch.h"
#include "shell/SetupDialog.h"
#include "shell/ShellState.h"
#include "shell/Version.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// A handler returns nullptr when the value is good, else what is wrong with it.
using OptionHandler = const char* (*)(const char* value, std::FILE* err);

struct OptionEntry {
    const char* name;
    const char* valueName;  // nullptr: the option takes no value
    const char* help;
    OptionHandler handler;
};

bool parseInt(const char* text, long low, long high, int& result)
{
    if (!text || !*text) return false;
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (errno || *end || value < low || value > high) return false;
    result = static_cast<int>(value);
    return true;
}

bool parseSeconds(const char* text, double& result)
{
    if (!text || !*text) return false;
    errno = 0;
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (errno || *end || !(value >= 0.0) || value > 1e7) return false;
    result = value;
    return true;
}

// What the options of the player's views say, handed out with the outcome.
ViewerOptions parsedViewer;

const char* setResolution(const char* value, std::FILE*)
{
    int width = 0;
    int height = 0;
    if (!parseResolution(value, width, height)) return "expects WIDTHxHEIGHT, for example 800x600";
    screenWidth = width;
    screenHeight = height;
    resolutionChoice = -1;
    for (int i = 0; i < 6; ++i) {
        if (kResolutionModes[i].width == width && kResolutionModes[i].height == height) resolutionChoice = i;
    }
    return nullptr;
}

// A size that is none of the six modes: said once the whole line is known to be good, so that
// a bad line gives one line only. The frame pacing has a table for each of the six widths.
void warnAboutSize(std::FILE* err)
{
    if (resolutionChoice >= 0 || screenWidth <= 0) return;
    const bool paced = DemoDirector::resolutionIndexFor(screenWidth) >= 0;
    const bool dialogShown = !dialogSkipped && capturePath.empty();
    if (paced && !dialogShown) return;
    std::fprintf(err, "durvo: %s%dx%d is not one of the six modes of the dialog%s%s\n", paced ? "" : "warning: ",
                 screenWidth, screenHeight, paced ? "" : "; the frame pacing has no table for its width",
                 dialogShown ? "; the dialog keeps it unless a mode is picked there" : "");
}

const char* setNoDialog(const char*, std::FILE*)
{
    dialogSkipped = true;
    unattended = true;
    return nullptr;
}
const char* setWindow(const char*, std::FILE*)
{
    fullScreenRequest = false;
    return nullptr;
}
const char* setLoop(const char*, std::FILE*)
{
    loopEnabled = true;
    return nullptr;
}
const char* setData(const char* value, std::FILE*)
{
    if (!*value) return "expects a folder";
    dataFolder = value;
    return nullptr;
}
const char* setNoVsync(const char*, std::FILE*)
{
    vsyncRequested = false;
    return nullptr;
}
const char* setModeSwitch(const char*, std::FILE*)
{
    modeSwitchRequested = true;
    return nullptr;
}
const char* setMute(const char*, std::FILE*)
{
    muteRequested = true;
    return nullptr;
}
const char* setTrace(const char* value, std::FILE*)
{
    if (!*value) return "expects a file name";
    traceFile = value;
    return nullptr;
}
const char* setCapture(const char* value, std::FILE*)
{
    if (!*value) return "expects a file or folder name";
    capturePath = value;
    return nullptr;
}
const char* setFps(const char* value, std::FILE*)
{
    return parseInt(value, 1, 1000, captureFps) ? nullptr : "expects a whole number of frames per second, 1 to 1000";
}
const char* setFrom(const char* value, std::FILE*)
{
    return parseSeconds(value, captureFrom) ? nullptr : "expects seconds, 0 or more";
}
const char* setTo(const char* value, std::FILE*)
{
    return parseSeconds(value, captureTo) ? nullptr : "expects seconds, 0 or more";
}
const char* setCodec(const char* value, std::FILE*)
{
    std::string codec = value;
    if (codec != "h264" && codec != "ffv1" && codec != "vp9") return "expects h264, ffv1 or vp9";
    captureOptions().codec = codec;
    return nullptr;
}
const char* setCrf(const char* value, std::FILE*)
{
    return parseInt(value, 0, 63, captureOptions().crf) ? nullptr : "expects a whole number, 0 to 51 (h264) or 63 (vp9)";
}
const char* setPreset(const char* value, std::FILE*)
{
    if (!*value) return "expects an x264 preset such as veryfast or medium";
    captureOptions().preset = value;
    return nullptr;
}
const char* setFrameHashes(const char* value, std::FILE*)
{
    if (!*value) return "expects a file name";
    frameHashesPath = value;
    return nullptr;
}
const char* setJobs(const char* value, std::FILE*)
{
    if (std::strcmp(value, "auto") == 0) {
        parallelCaptureOptions().jobs = kAutoJobs;
        return nullptr;
    }
    return parseInt(value, 1, 1024, parallelCaptureOptions().jobs) ? nullptr
                                                                   : "expects auto or a whole number of processes, 1 to 1024";
}
const char* setSegment(const char* value, std::FILE*)
{
    ParallelCaptureOptions& parallel = parallelCaptureOptions();
    return parseFrameRange(value, parallel.segmentFirst, parallel.segmentLast) ? nullptr
                                                                               : "expects FIRST-LAST, frame numbers";
}
const char* setJoin(const char* value, std::FILE*)
{
    ParallelCaptureOptions& parallel = parallelCaptureOptions();
    return parseFrameRange(value, parallel.joinFirst, parallel.joinLast) ? nullptr : "expects FIRST-LAST, frame numbers";
}
const char* setPrintSegments(const char*, std::FILE*)
{
    parallelCaptureOptions().printSegments = true;
    return nullptr;
}
const char* setProgressLines(const char*, std::FILE*)
{
    parallelCaptureOptions().progressLines = true;
    return nullptr;
}

// The options of a capture in pieces, as a whole: one line on what does not go together.
const char* parallelCaptureProblem()
{
    const ParallelCaptureOptions& parallel = parallelCaptureOptions();
    const bool any = parallel.jobs != 0 || parallel.segment() || parallel.join() || parallel.printSegments ||
                     parallel.progressLines;
    if (any && capturePath.empty()) return "--jobs, --segment, --join and --print-segments are for --capture";
    if (parallel.segment() && parallel.join()) return "--segment draws one piece and --join joins them: one at a time";
    if ((parallel.segment() || parallel.join()) && (captureFrom > 0 || captureTo >= 0))
        return "--segment and --join name their frames: leave --from and --to out";
    if ((parallel.segment() || parallel.join()) && (parallel.printSegments || parallel.jobs != 0))
        return "--jobs and --print-segments plan the pieces; --segment and --join run one part of the plan";
    if (parallel.segment() && !frameHashesPath.empty())
        return "a piece writes its hashes beside its frames; --frame-hashes goes with --join";
    return nullptr;
}

const char* setPacing(const char* value, std::FILE*)
{
    if (std::strcmp(value, "clock") == 0) {
        parsedViewer.pacing = Pacing::Clock;
    } else if (std::strcmp(value, "music") == 0) {
        parsedViewer.pacing = Pacing::Music;
    } else {
        return "expects clock or music";
    }
    return nullptr;
}
const char* setWatch(const char*, std::FILE*)
{
    parsedViewer.watch = true;
    return nullptr;
}

const char* setScene(const char* value, std::FILE*)
{
    if (!*value) return "expects a scene file";
    scenePreviewRequest().path = value;
    return nullptr;
}

// OBJECT=N for the render attribute of the keyword.
const char* setAttribute(const char* keyword, const char* value)
{
    const char* equals = std::strrchr(value, '=');
    SceneAttribute attribute;
    if (!equals || equals == value) return "expects OBJECT=N";
    attribute.object.assign(value, equals);
    int number = 0;
    if (!parseInt(equals + 1, -2147483647L - 1, 2147483647L, number)) return "expects OBJECT=N with a whole number N";
    attribute.keyword = keyword;
    attribute.value = number;
    scenePreviewRequest().attributes.push_back(attribute);
    return nullptr;
}
const char* setRenderType(const char* value, std::FILE*) { return setAttribute("RENDER_TYPE", value); }
const char* setFillerType(const char* value, std::FILE*) { return setAttribute("FILLER_TYPE", value); }
const char* setShaderType(const char* value, std::FILE*) { return setAttribute("SHADER_TYPE", value); }
const char* setTranspType(const char* value, std::FILE*) { return setAttribute("TRANSP_TYPE", value); }
const char* setHiddenType(const char* value, std::FILE*) { return setAttribute("HIDDEN_TYPE", value); }

const OptionEntry kOptions[] = {
    {"--help", nullptr, "this text", nullptr},
    {"--version", nullptr, "the version", nullptr},
    {"--no-dialog", nullptr, "no setup dialog: the choices come from these options", setNoDialog},
    {"--resolution", "WxH", "picture size: 800x600 (default), 640x480, 320x200, 720x576, 512x384, 400x300;\n"
                          "                       the dialog starts from it, and keeps another size unless a mode is picked", setResolution},
    {"--window", nullptr, "play in a window instead of full screen", setWindow},
    {"--loop", nullptr, "start over when the music ends", setLoop},
    {"--data", "DIR", "the folder that holds escena/ (see below for where durvo looks without it)", setData},
    {"--no-vsync", nullptr, "do not wait for the display's refresh when presenting", setNoVsync},
    {"--mode-switch", nullptr, "full screen changes the display mode instead of scaling the picture", setModeSwitch},
    {"--mute", nullptr, "no sound; the demo keeps the music's timing (a capture then has no sound track)", setMute},
    {"--trace", "FILE", "write one line per frame about the demo's state to FILE", setTrace},
    {"--capture", "OUT", "render offline to a video file (.mp4, .mov, .mkv, .webm) or, for a name ending\n"
                         "                       in / or an existing folder, PNG frames and audio.wav", setCapture},
    {"--codec", "NAME", "video codec of a capture: h264 (default; .mp4 .mov .mkv), ffv1 (lossless,\n"
                        "                       .mkv), vp9 (.webm, the default there, or .mkv)", setCodec},
    {"--crf", "N", "quality of h264 (default 18, 0 lossless, to 51) or vp9 (default 32, to 63)", setCrf},
    {"--preset", "NAME", "x264 speed preset of h264 (default veryfast)", setPreset},
    {"--pacing", "clock|music", "what paces the animation while playing. clock (default): the frame\n"
                                "                       clock, as the demo always did; the steps per second follow the frame\n"
                                "                       rate and the picture size (Xvfb, llvmpipe, --no-vsync: 55 steps/s at\n"
                                "                       320x200, 30 at 800x600). music: one frame of the 60 fps reference\n"
                                "                       timeline per 1/60 s of music, on any display (60 steps/s at both)", setPacing},
    {"--watch", nullptr, "reload what changes in escena/ while playing, then go on at the same time", setWatch},
    {"--fps", "N", "frames per second of a capture (default 60); any rate shows the 60 fps timeline", setFps},
    {"--from", "S", "start at S seconds (a capture records from there)", setFrom},
    {"--to", "S", "end at S seconds; with --loop, play S..T again and again", setTo},
    {"--frame-hashes", "FILE", "write one hash per captured frame to FILE", setFrameHashes},
    {"--jobs", "N|auto", "a capture drawn by N processes at once, in pieces cut where the white flash\n"
                    "                       covers the picture, joined without encoding again, the frames those of\n"
                    "                       one process; auto (the default): one per core as memory allows; 1: one\n"
                    "                       process, which keeps what it captured when stopped", setJobs},
    {"--print-segments", nullptr, "print the pieces' command lines and the join's, one a line, to run\n"
                                  "                       elsewhere (GNU parallel, a batch array job); see the README", setPrintSegments},
    {"--segment", "A-B", "draw frames A to B only, into OUT.parts beside OUT, for --join", setSegment},
    {"--join", "A-B", "join the pieces of frames A to B in OUT.parts into OUT, with the sound", setJoin},
    {"--progress-lines", nullptr, "progress as plain lines on standard error, for a program that reads them", setProgressLines},
    {"--scene", "FILE", "show one scene file alone, its animation looping at 60 steps a second\n"
                      "                       (C or 1-9 camera, Space pause, Left/Right step, F1 overlay); --capture works", setScene},
    {"--render-type", "OBJ=N", "with --scene: the RENDER_TYPE of the objects named OBJ (1 points, 2 lines, 3 triangles)", setRenderType},
    {"--filler-type", "OBJ=N", "with --scene: their FILLER_TYPE (20 textured, 30 sphere-mapped)", setFillerType},
    {"--shader-type", "OBJ=N", "with --scene: their SHADER_TYPE (100 glows)", setShaderType},
    {"--transp-type", "OBJ=N", "with --scene: their TRANSP_TYPE (302 additive)", setTranspType},
    {"--hidden-type", "OBJ=N", "with --scene: their HIDDEN_TYPE (1 hidden)", setHiddenType},
};

void printHelp(std::FILE* out)
{
    std::fprintf(out,
                 "usage: durvo [OPTIONS]\n\n"
                 "DURVO_GL 3D Engine: plays the demo in a folder escena/.\n"
                 "Without options the setup dialog comes first.\n\n");
    for (const OptionEntry& o : kOptions) {
        std::string left = o.name;
        if (o.valueName) left += std::string(" ") + o.valueName;
        // Two spaces at least after the option: help2man, which makes the manual page of
        // this text, tells an option from its description by that.
        std::fprintf(out, "  %-20s%s%s\n", left.c_str(), left.size() >= 20 ? "  " : " ", o.help);
    }
    std::fprintf(out, "\n%s", DemoDataSearch::helpText());
    std::fprintf(out,
                 "\nKeys while playing: Escape ends, Alt+Enter or F11 switches between full screen and a window,\n"
                 "Space pauses, Left/Right seek 1 s (with Shift 0.1 s), Down/Up 10 s, Page Up/Page Down go to\n"
                 "the previous/next script mark, Home to the start, . steps one frame while paused, [ and ] set\n"
                 "the start and end of a section loop, \\ clears it, F1 shows the overlay.\n"
                 "DURVO_UNATTENDED=1 in the environment writes message boxes to standard error.\n");
}
}

const ViewerOptions& parsedViewerOptions()
{
    return parsedViewer;
}

ScenePreviewRequest& scenePreviewRequest()
{
    static ScenePreviewRequest request;
    return request;
}

bool parseResolution(const char* text, int& width, int& height)
{
    if (!text) return false;
    const char* x = std::strchr(text, 'x');
    if (!x) x = std::strchr(text, 'X');
    if (!x) return false;
    std::string left(text, x);
    return parseInt(left.c_str(), 1, 16384, width) && parseInt(x + 1, 1, 16384, height);
}

CommandLineOutcome parseCommandLine(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    parsedViewer = ViewerOptions{};
    parallelCaptureOptions() = ParallelCaptureOptions{};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string inlineValue;
        bool hasInlineValue = false;
        std::size_t equals = arg.find('=');
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            inlineValue = arg.substr(equals + 1);
            arg.resize(equals);
            hasInlineValue = true;
        }
        if (arg == "-h") arg = "--help";
        const OptionEntry* entry = nullptr;
        for (const OptionEntry& o : kOptions) {
            if (arg == o.name) entry = &o;
        }
        if (!entry) {
            std::fprintf(err, "durvo: unknown option '%s' (see durvo --help)\n", argv[i]);
            return {false, 2};
        }
        if (!entry->valueName && hasInlineValue) {
            std::fprintf(err, "durvo: %s takes no value\n", entry->name);
            return {false, 2};
        }
        if (arg == "--help") {
            printHelp(out);
            return {false, 0};
        }
        if (arg == "--version") {
            std::fprintf(out, "durvo %s\n", durvoVersion());
            return {false, 0};
        }
        const char* value = "";
        if (entry->valueName) {
            if (hasInlineValue) {
                value = argv[i] + (equals + 1);
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                std::fprintf(err, "durvo: %s needs a value %s\n", entry->name, entry->valueName);
                return {false, 2};
            }
        }
        if (const char* problem = entry->handler(value, err)) {
            std::fprintf(err, "durvo: %s '%s': %s\n", entry->name, value, problem);
            return {false, 2};
        }
    }
    if (!scenePreviewRequest().attributes.empty() && scenePreviewRequest().path.empty()) {
        std::fprintf(err, "durvo: the object attributes (--render-type and the like) need --scene FILE\n");
        return {false, 2};
    }
    if (captureTo >= 0 && captureTo < captureFrom) {
        std::fprintf(err, "durvo: --to %g comes before --from %g\n", captureTo, captureFrom);
        return {false, 2};
    }
    if (const char* problem = parallelCaptureProblem()) {
        std::fprintf(err, "durvo: %s\n", problem);
        return {false, 2};
    }
    warnAboutSize(err);
    return {true, 0};
}
