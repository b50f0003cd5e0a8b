#include "shell/CommandLine.h"

#include "platform/ConfigFile.h"
#include "scene3d/SceneSlots.h"
#include "shell/DemoDataSearch.h"
#include "viewer/ViewerKeys.h"
#include "shell/SetupDialog.h"
#include "shell/ShellState.h"
#include "shell/Version.h"
#include "timeline/RowGrid.h"
#include "viewer/EditorLink.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {
// A handler returns nullptr when the value is good, else what is wrong with it.
using OptionHandler = const char* (*)(const char* value, PlayerOptions& options);

constexpr unsigned kPlay = unsigned(PlayerRun::Play);
constexpr unsigned kCapture = unsigned(PlayerRun::Capture);
constexpr unsigned kScene = unsigned(PlayerRun::Scene);
constexpr unsigned kSceneCapture = unsigned(PlayerRun::SceneCapture);
constexpr unsigned kEveryRun = kPlay | kCapture | kScene | kSceneCapture;
constexpr unsigned kCaptures = kCapture | kSceneCapture;
constexpr unsigned kWindows = kPlay | kScene;

struct OptionEntry {
    const char* name;
    const char* valueName;  // nullptr: the option takes no value
    const char* help;
    OptionHandler handler;
    unsigned runs;  // the PlayerRun values that take it; any other run refuses it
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

const char* setResolution(const char* value, PlayerOptions& o)
{
    if (!parseResolution(value, o.width, o.height)) return "expects WIDTHxHEIGHT, for example 800x600";
    return nullptr;
}

const char* setMode(const char* value, PlayerOptions& o)
{
    if (!parseResolution(value, o.modeWidth, o.modeHeight) || resolutionModeOf(o.modeWidth, o.modeHeight) < 0)
        return "expects one of the six modes: 800x600, 640x480, 320x200, 720x576, 512x384, 400x300";
    return nullptr;
}

const char* setNoDialog(const char*, PlayerOptions& o)
{
    o.noDialog = true;
    return nullptr;
}
const char* setWindow(const char*, PlayerOptions& o)
{
    o.window = true;
    return nullptr;
}
const char* setLoop(const char*, PlayerOptions& o)
{
    o.loop = true;
    return nullptr;
}
const char* setData(const char* value, PlayerOptions& o)
{
    if (!*value) return "expects a folder";
    o.dataFolder = value;
    return nullptr;
}
const char* setNoVsync(const char*, PlayerOptions& o)
{
    o.vsync = false;
    return nullptr;
}
const char* setModeSwitch(const char*, PlayerOptions& o)
{
    o.modeSwitch = true;
    return nullptr;
}
const char* setSharp(const char*, PlayerOptions& o)
{
    o.sharp = true;
    return nullptr;
}
const char* setMute(const char*, PlayerOptions& o)
{
    o.mute = true;
    return nullptr;
}
const char* setTrace(const char* value, PlayerOptions& o)
{
    if (!*value) return "expects a file name";
    o.traceFile = value;
    return nullptr;
}
const char* setCapture(const char* value, PlayerOptions& o)
{
    if (!*value) return "expects a file or folder name";
    o.capturePath = value;
    return nullptr;
}
const char* setFps(const char* value, PlayerOptions& o)
{
    return FrameRate::parse(value, o.fps) ? nullptr
                                          : "expects frames per second, 1 to 1000, whole or as N/D (60000/1001)";
}
const char* setSupersample(const char* value, PlayerOptions& o)
{
    return parseInt(value, 1, 4, o.supersample) ? nullptr : "expects 1 to 4: the picture drawn at N times its size";
}
const char* setFrom(const char* value, PlayerOptions& o)
{
    return parseSeconds(value, o.from) ? nullptr : "expects seconds, 0 or more";
}
const char* setTo(const char* value, PlayerOptions& o)
{
    return parseSeconds(value, o.to) ? nullptr : "expects seconds, 0 or more";
}
const char* setCodec(const char* value, PlayerOptions& o)
{
    std::string codec = value;
    if (codec != "h264" && codec != "ffv1" && codec != "vp9" && codec != "prores")
        return "expects h264, ffv1, vp9 or prores";
    o.encoder.codec = codec;
    return nullptr;
}
const char* setCrf(const char* value, PlayerOptions& o)
{
    return parseInt(value, 0, 63, o.encoder.crf) ? nullptr : "expects a whole number, 0 to 51 (h264) or 63 (vp9)";
}
const char* setPreset(const char* value, PlayerOptions& o)
{
    if (!*value) return "expects an x264 preset such as veryfast or medium";
    o.encoder.preset = value;
    return nullptr;
}
const char* setAudioCodec(const char* value, PlayerOptions& o)
{
    const std::string codec = value;
    if (codec != "aac" && codec != "flac" && codec != "pcm" && codec != "opus") return "expects aac, flac, pcm or opus";
    o.encoder.audioCodec = codec;
    return nullptr;
}
const char* setPixelFormat(const char* value, PlayerOptions& o)
{
    if (!*value) return "expects a pixel format such as yuv444p or yuv420p10le";
    o.encoder.pixelFormat = value;
    return nullptr;
}
const char* setTitle(const char* value, PlayerOptions& o)
{
    o.encoder.title = value;
    return nullptr;
}
const char* setArtist(const char* value, PlayerOptions& o)
{
    o.encoder.artist = value;
    return nullptr;
}
const char* setEncoderThreads(const char* value, PlayerOptions& o)
{
    return parseInt(value, 1, 256, o.encoder.encoderThreads) ? nullptr : "expects a whole number of threads, 1 to 256";
}
const char* setFrameHashes(const char* value, PlayerOptions& o)
{
    if (!*value) return "expects a file name";
    o.frameHashesPath = value;
    return nullptr;
}
const char* setJobs(const char* value, PlayerOptions& o)
{
    if (std::strcmp(value, "auto") == 0) {
        o.pieces.jobs = kAutoJobs;
        return nullptr;
    }
    return parseInt(value, 1, 1024, o.pieces.jobs) ? nullptr : "expects auto or a whole number of processes, 1 to 1024";
}
const char* setPiece(const char* value, PlayerOptions& o)
{
    return parseFrameRange(value, o.pieces.pieceFirst, o.pieces.pieceLast) ? nullptr : "expects FIRST-LAST, frame numbers";
}
const char* setJoin(const char* value, PlayerOptions& o)
{
    return parseFrameRange(value, o.pieces.joinFirst, o.pieces.joinLast) ? nullptr : "expects FIRST-LAST, frame numbers";
}
const char* setPrintPieces(const char*, PlayerOptions& o)
{
    o.pieces.printPieces = true;
    return nullptr;
}
const char* setProgressLines(const char*, PlayerOptions& o)
{
    o.pieces.progressLines = true;
    return nullptr;
}

// The options of a capture in pieces, as a whole: one line on what does not go together.
const char* piecesProblem(const PlayerOptions& o)
{
    const PieceOptions& pieces = o.pieces;
    if (pieces.piece() && pieces.join()) return "--segment draws one piece and --join joins them: one at a time";
    if ((pieces.piece() || pieces.join()) && (o.from > 0 || o.to >= 0))
        return "--segment and --join name their frames: leave --from and --to out";
    if ((pieces.piece() || pieces.join()) && (pieces.printPieces || pieces.jobs != 0))
        return "--jobs and --print-segments plan the pieces; --segment and --join run one part of the plan";
    if (pieces.piece() && !o.frameHashesPath.empty())
        return "a piece writes its hashes beside its frames; --frame-hashes goes with --join";
    if (pieces.piece() && !o.traceFile.empty())
        return "a piece writes its trace beside its frames; --trace goes with --join";
    return nullptr;
}

const char* setPacing(const char* value, PlayerOptions& o)
{
    if (std::strcmp(value, "clock") == 0) {
        o.viewer.pacing = Pacing::Clock;
    } else if (std::strcmp(value, "music") == 0) {
        o.viewer.pacing = Pacing::Music;
    } else {
        return "expects clock or music";
    }
    return nullptr;
}
const char* setWatch(const char*, PlayerOptions& o)
{
    o.viewer.watch = true;
    return nullptr;
}

const char* setSync(const char* value, PlayerOptions& o)
{
    static std::string why;
    if (!EditorLink::parseAddress(value, o.viewer.syncHost, o.viewer.syncPort, why)) return why.c_str();
    o.viewer.sync = true;
    return nullptr;
}
const char* setRowsPerBeat(const char* value, PlayerOptions& o)
{
    if (!parseInt(value, 1, RowGrid::maxRowsPerBeat, o.viewer.rowsPerBeat)) return "expects a whole number from 1 to 1000";
    return nullptr;
}

const char* setScene(const char* value, PlayerOptions& o)
{
    if (!*value) return "expects a scene file";
    o.scene.path = value;
    return nullptr;
}

const char* setSlot(const char* value, PlayerOptions& o)
{
    if (SceneSlots::named(value) == SceneSlots::Slot::none) return "expects prova, brain or canuto";
    o.scene.slot = value;
    return nullptr;
}

// OBJECT=N for the render attribute of the keyword, N one of the values the renderer tells
// apart (`choices`, which the message lists).
const char* setAttribute(const char* keyword, std::initializer_list<int> values, const char* choices, const char* value,
                         PlayerOptions& o)
{
    const char* equals = std::strrchr(value, '=');
    SceneAttribute attribute;
    if (!equals || equals == value) return "expects OBJECT=N";
    attribute.object.assign(value, equals);
    int number = 0;
    if (!parseInt(equals + 1, -2147483647L - 1, 2147483647L, number) ||
        std::find(values.begin(), values.end(), number) == values.end())
        return choices;
    attribute.keyword = keyword;
    attribute.value = number;
    o.scene.attributes.push_back(attribute);
    return nullptr;
}
const char* setRenderType(const char* value, PlayerOptions& o)
{
    return setAttribute("RENDER_TYPE", {1, 2, 3, 10, 30}, "expects OBJECT=N with N 1, 2, 3, 10 or 30", value, o);
}
const char* setFillerType(const char* value, PlayerOptions& o)
{
    return setAttribute("FILLER_TYPE", {20, 30}, "expects OBJECT=N with N 20 or 30", value, o);
}
const char* setShaderType(const char* value, PlayerOptions& o)
{
    return setAttribute("SHADER_TYPE", {0, 100}, "expects OBJECT=N with N 100 or 0", value, o);
}
const char* setTranspType(const char* value, PlayerOptions& o)
{
    return setAttribute("TRANSP_TYPE", {301, 302}, "expects OBJECT=N with N 301 or 302", value, o);
}
const char* setHiddenType(const char* value, PlayerOptions& o)
{
    return setAttribute("HIDDEN_TYPE", {0, 1}, "expects OBJECT=N with N 0 or 1", value, o);
}

const OptionEntry kOptions[] = {
    {"--help", nullptr, "this text", nullptr, kEveryRun},
    {"--version", nullptr, "the version", nullptr, kEveryRun},
    {"--no-dialog", nullptr, "no setup dialog: the choices come from these options", setNoDialog, kEveryRun},
    {"--resolution", "WxH", "picture size; one of the six modes (800x600, 640x480, 320x200, 720x576,\n"
                          "                       512x384, 400x300) is also the mode. Any other size shows the mode's demo\n"
                          "                       as large as its aspect fits, centred with black bars, drawn sharp", setResolution, kEveryRun},
    {"--mode", "WxH", "the demo's mode, one of the six (default 800x600, or --resolution's): it decides\n"
                      "                       every 2D position and speed and the frame pacing; the dialog starts from it", setMode, kPlay | kCapture},
    {"--window", nullptr, "play in a window instead of full screen", setWindow, kWindows},
    {"--loop", nullptr, "start over when the music ends", setLoop, kPlay},
    {"--data", "DIR", "the folder that holds escena/ (see below for where durvo looks without it)", setData, kEveryRun},
    {"--no-vsync", nullptr, "do not wait for the display's refresh when presenting", setNoVsync, kWindows},
    {"--mode-switch", nullptr, "full screen changes the display mode instead of scaling the picture", setModeSwitch, kWindows},
    {"--sharp", nullptr, "full screen draws the mode's demo at the display's own size, centred, as a\n"
                         "                       capture at that size does, instead of the mode's picture scaled", setSharp, kPlay},
    {"--mute", nullptr, "no sound; the demo keeps the music's timing (a capture then has no sound track)", setMute, kEveryRun},
    {"--trace", "FILE", "write one line per frame about the demo's state to FILE", setTrace, kPlay | kCapture},
    {"--capture", "OUT", "render offline to a video file (.mp4, .mov, .mkv, .webm) or, for a name ending\n"
                         "                       in / or an existing folder, PNG frames and audio.wav", setCapture, kEveryRun},
    {"--codec", "NAME", "video codec of a capture: h264 (default; .mp4 .mov .mkv), ffv1 (lossless,\n"
                        "                       .mkv), vp9 (.webm, the default there, or .mkv), prores (.mov)", setCodec, kCaptures},
    {"--audio-codec", "NAME", "sound of a capture: aac (default with h264), flac (lossless, .mkv; default\n"
                              "                       with ffv1), pcm (.mkv .mov; default with prores), opus (.webm .mkv)", setAudioCodec, kCaptures},
    {"--pix-fmt", "NAME", "pixels of a capture: yuv420p (default), yuv444p, yuv420p10le, yuv444p10le\n"
                          "                       (h264, vp9); yuv422p10le (default), yuv444p10le (prores)", setPixelFormat, kCaptures},
    {"--title", "TEXT", "the video file's title (default DURVO_GL)", setTitle, kCaptures},
    {"--artist", "TEXT", "the video file's artist (default DURVO)", setArtist, kCaptures},
    {"--crf", "N", "quality of h264 (default 18, 0 lossless, to 51) or vp9 (default 32, to 63)", setCrf, kCaptures},
    {"--preset", "NAME", "x264 speed preset of h264 (default veryfast)", setPreset, kCaptures},
    {"--encoder-threads", "N", "threads of the video encoder (default: the encoder's choice in one process;\n"
                               "                       in pieces, the cores shared among the pieces that run at once)", setEncoderThreads, kCaptures},
    {"--pacing", "clock|music", "what paces the animation while playing. clock (default): the frame\n"
                                "                       clock, as the demo always did; the steps per second follow the frame\n"
                                "                       rate and the picture size (Xvfb, llvmpipe, --no-vsync: 55 steps/s at\n"
                                "                       320x200, 30 at 800x600). music: one frame of the 60 fps reference\n"
                                "                       timeline per 1/60 s of music: what a 60 fps capture of the mode shows,\n"
                                "                       on any display (the chrome scene's steps still follow the mode)", setPacing, kPlay},
    {"--watch", nullptr, "reload what changes in escena/ while playing, then go on at the same time", setWatch, kPlay},
    {"--sync", "[HOST:]PORT", "link to a sync editor on this machine (default 127.0.0.1:1338): its rows\n"
                              "                       seek, its keys time the marks and key the picture, its save writes\n"
                              "                       escena/; tried again each second while the demo plays without it", setSync, kPlay},
    {"--rows-per-beat", "N", "with --sync: the editor's rows a beat of the script's grid (default 8)", setRowsPerBeat, kPlay},
    {"--fps", "N|N/D", "frames per second of a capture (default 60), also as a fraction: 60000/1001,\n"
                       "                       30000/1001; any rate shows the 60 fps timeline", setFps, kCaptures},
    {"--supersample", "N", "a capture drawn at N times its size (2 to 4) and filtered down, in linear\n"
                           "                       light: smoother edges and lines", setSupersample, kCaptures},
    {"--from", "S", "start at S seconds (a capture records from there)", setFrom, kPlay | kCaptures},
    {"--to", "S", "end at S seconds; with --loop, play S..T again and again", setTo, kPlay | kCaptures},
    {"--frame-hashes", "FILE", "write one hash per captured frame to FILE", setFrameHashes, kCaptures},
    {"--jobs", "N|auto", "a capture drawn by N processes at once, in pieces cut where the white flash\n"
                    "                       covers the picture, joined without encoding again, the frames those of\n"
                    "                       one process; auto (the default): one per core as memory allows; 1: one\n"
                    "                       process, which keeps what it captured when stopped", setJobs, kCapture},
    {"--print-segments", nullptr, "print the pieces' command lines and the join's, one a line, to run\n"
                                  "                       elsewhere (GNU parallel, a batch array job); see the README", setPrintPieces, kCapture},
    {"--segment", "A-B", "draw frames A to B only, into OUT.parts beside OUT, for --join", setPiece, kCapture},
    {"--join", "A-B", "join the pieces of frames A to B in OUT.parts into OUT, with the sound", setJoin, kCapture},
    {"--progress-lines", nullptr, "progress as plain lines on standard error, for a program that reads them", setProgressLines, kCaptures},
    {"--scene", "FILE", "show one scene file alone, its animation looping at 60 steps a second\n"
                      "                       (C or 0-9 camera, Space pause, Left/Right step, F1 overlay); --capture works", setScene, kEveryRun},
    {"--as", "SLOT", "with --scene: show the file as the demo's slot prova, brain or canuto shows its\n"
                     "                       scene (field of view, attributes, lights); by default the slot of the\n"
                     "                       file's name (brain.h3d, ...), for another name none (90 degrees)", setSlot, kScene | kSceneCapture},
    {"--render-type", "OBJ=N", "with --scene: the RENDER_TYPE of the objects named OBJ (1 points, 2 lines, 3, 10\n"
                               "                       or 30 triangles)", setRenderType, kScene | kSceneCapture},
    {"--filler-type", "OBJ=N", "with --scene: their FILLER_TYPE (20 textured, 30 sphere-mapped)", setFillerType, kScene | kSceneCapture},
    {"--shader-type", "OBJ=N", "with --scene: their SHADER_TYPE (100 glows, 0 not)", setShaderType, kScene | kSceneCapture},
    {"--transp-type", "OBJ=N", "with --scene: their TRANSP_TYPE (301 blended, 302 additive)", setTranspType, kScene | kSceneCapture},
    {"--hidden-type", "OBJ=N", "with --scene: their HIDDEN_TYPE (1 hidden, 0 shown)", setHiddenType, kScene | kSceneCapture},
};

std::string runsPhrase(unsigned runs);

// The options that only some runs take, grouped by those runs.
void printRunsOfOptions(std::FILE* out)
{
    std::fprintf(out, "\nNot every run takes every option; the others refuse it (exit code 2):\n");
    std::vector<unsigned> groups;
    for (const OptionEntry& o : kOptions) {
        if (o.runs != kEveryRun && std::find(groups.begin(), groups.end(), o.runs) == groups.end())
            groups.push_back(o.runs);
    }
    for (unsigned runs : groups) {
        std::string names;
        for (const OptionEntry& o : kOptions) {
            if (o.runs == runs) names += std::string(names.empty() ? "" : " ") + o.name;
        }
        // Two spaces after the runs, as after an option, for help2man.
        std::fprintf(out, "  for %s:  %s\n", runsPhrase(runs).c_str(), names.c_str());
    }
}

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
    printRunsOfOptions(out);
    std::fprintf(out, "\n%s", DemoDataSearch::helpText());
    // The key table the player's key help draws, so the two never differ.
    std::fprintf(out, "\nKeys while playing (? or h shows them over the demo):\n");
    printKeyTable(out);
    std::fprintf(out,
                 "\nThe setup dialog starts from the choices of the last GO, kept in\n"
                 "%s; runs with --no-dialog,\n"
                 "--resolution, --mode, --window or --loop leave that file as it is.\n"
                 "DURVO_UNATTENDED=1 in the environment writes message boxes to standard error.\n",
                 ConfigFile::folderHelp());
}
}

const char* playerRunName(PlayerRun run)
{
    switch (run) {
    case PlayerRun::Play: return "playing the demo";
    case PlayerRun::Capture: return "a capture";
    case PlayerRun::Scene: return "the scene preview";
    case PlayerRun::SceneCapture: return "a capture of a scene";
    }
    return "";
}

bool optionTakenBy(const char* name, PlayerRun run)
{
    for (const OptionEntry& o : kOptions) {
        if (std::strcmp(o.name, name) == 0) return (o.runs & unsigned(run)) != 0;
    }
    return false;
}

namespace {
// The runs an option is for, as a phrase: "a capture and a capture of a scene".
std::string runsPhrase(unsigned runs)
{
    std::string phrase;
    const PlayerRun all[] = {PlayerRun::Play, PlayerRun::Capture, PlayerRun::Scene, PlayerRun::SceneCapture};
    int left = 0;
    for (PlayerRun r : all) left += (runs & unsigned(r)) ? 1 : 0;
    for (PlayerRun r : all) {
        if (!(runs & unsigned(r))) continue;
        if (!phrase.empty()) phrase += left == 1 ? " and " : ", ";
        phrase += playerRunName(r);
        --left;
    }
    return phrase;
}

// The first option given that the run cannot honour, said in one line; false when none.
bool refuseForRun(const std::vector<const OptionEntry*>& given, PlayerRun run, std::FILE* err)
{
    for (const OptionEntry* entry : given) {
        if (entry->runs & unsigned(run)) continue;
        std::fprintf(err, "durvo: %s does nothing in %s: it is for %s\n", entry->name, playerRunName(run),
                     runsPhrase(entry->runs).c_str());
        return true;
    }
    return false;
}
}

int resolutionModeOf(int width, int height)
{
    for (int i = 0; i < 6; ++i) {
        if (kResolutionModes[i].width == width && kResolutionModes[i].height == height) return i;
    }
    return -1;
}

void applyStartUpOptions(const PlayerOptions& options)
{
    int w = options.modeWidth;
    int h = options.modeHeight;
    if (w <= 0 && options.width > 0) {
        const bool isMode = resolutionModeOf(options.width, options.height) >= 0;
        w = isMode ? options.width : 800;
        h = isMode ? options.height : 600;
    }
    if (w > 0 && h > 0) {
        screenWidth = w;
        screenHeight = h;
        resolutionChoice = resolutionModeOf(w, h);
    }
    if (options.window) fullScreenRequest = false;
    if (options.loop) loopEnabled = true;
}

void pictureSizeOf(const PlayerOptions& options, int& width, int& height)
{
    const bool ownSize = options.width > 0 && options.height > 0 &&
                         (options.modeWidth > 0 || resolutionModeOf(options.width, options.height) < 0);
    width = ownSize ? options.width : screenWidth;
    height = ownSize ? options.height : screenHeight;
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

// Options that each parse but do not go together, or not with this run: one line on err.
static bool refusedTogether(const std::vector<const OptionEntry*>& given, const PlayerOptions& options,
                            std::FILE* err)
{
    if ((!options.scene.attributes.empty() || !options.scene.slot.empty()) && options.scene.path.empty()) {
        std::fprintf(err, "durvo: --as and the object attributes (--render-type and the like) need --scene FILE\n");
        return true;
    }
    if (options.viewer.sync && options.run() == PlayerRun::Capture) {
        std::fprintf(err, "durvo: --sync does nothing in a capture: a capture runs from the demo's files alone, "
                          "so that it is the same on every run\n");
        return true;
    }
    if (refuseForRun(given, options.run(), err)) return true;
    if (options.viewer.rowsPerBeat > 0 && !options.viewer.sync) {
        std::fprintf(err, "durvo: --rows-per-beat counts the sync editor's rows: it goes with --sync\n");
        return true;
    }
    if (options.to >= 0 && options.to < options.from) {
        std::fprintf(err, "durvo: --to %g comes before --from %g\n", options.to, options.from);
        return true;
    }
    if (options.sharp && (options.window || options.modeSwitch)) {
        std::fprintf(err, "durvo: --sharp draws at the display's size in full screen: leave out %s\n",
                     options.window ? "--window" : "--mode-switch");
        return true;
    }
    if (const char* problem = piecesProblem(options)) {
        std::fprintf(err, "durvo: %s\n", problem);
        return true;
    }
    return false;
}

CommandLineOutcome parseCommandLine(int argc, const char* const* argv, std::FILE* out, std::FILE* err,
                                    PlayerOptions& options)
{
    options = PlayerOptions{};
    std::vector<const OptionEntry*> given;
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
        if (const char* problem = entry->handler(value, options)) {
            std::fprintf(err, "durvo: %s '%s': %s\n", entry->name, value, problem);
            return {false, 2};
        }
        given.push_back(entry);
    }
    if (refusedTogether(given, options, err)) return {false, 2};
    return {true, 0};
}
