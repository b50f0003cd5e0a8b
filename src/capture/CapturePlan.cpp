#include "capture/CapturePlan.h"

#include "platform/ProgramPath.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {
struct Container {
    const char* extension;
    CaptureCodec defaultCodec;
    CaptureCodec codecs[3];
    int codecCount;
};

// The containers ffmpeg writes well for keeping, each with the codecs that fit it.
const Container kContainers[] = {
    {"mp4", CaptureCodec::H264, {CaptureCodec::H264}, 1},
    {"mov", CaptureCodec::H264, {CaptureCodec::H264}, 1},
    {"mkv", CaptureCodec::H264, {CaptureCodec::H264, CaptureCodec::Ffv1, CaptureCodec::Vp9}, 3},
    {"webm", CaptureCodec::Vp9, {CaptureCodec::Vp9}, 1},
};

const char* const kPresets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                "medium",    "slow",      "slower",   "veryslow"};

// Chosen from measured speed and size (README, "Capturing to video").
constexpr int kH264Crf = 18;
constexpr const char* kH264Preset = "veryfast";
constexpr int kVp9Crf = 32;

std::string lowerExtension(const std::string& path)
{
    std::size_t slash = path.find_last_of(pathSeparators());
    std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return extension;
}

const Container* findContainer(const std::string& extension)
{
    for (const Container& c : kContainers) {
        if (extension == c.extension) return &c;
    }
    return nullptr;
}

bool parseCodec(const std::string& name, CaptureCodec& codec)
{
    for (CaptureCodec c : {CaptureCodec::H264, CaptureCodec::Ffv1, CaptureCodec::Vp9}) {
        if (name == captureCodecName(c)) {
            codec = c;
            return true;
        }
    }
    return false;
}

std::string withoutTrailingSlashes(const std::string& path)
{
    std::string out = path;
    while (out.size() > 1 && isPathSeparator(out.back())) out.pop_back();
    return out;
}

// ffmpeg reads a leading '-' as an option and "name:" as a protocol; "file:" makes every
// path a plain file.
std::string ffmpegFile(const std::string& path) { return "file:" + path; }

void addColourTags(std::vector<std::string>& arguments)
{
    for (const char* a : {"-color_range", "tv", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc",
                          "bt709"}) {
        arguments.push_back(a);
    }
}
}

const char* captureCodecName(CaptureCodec codec)
{
    switch (codec) {
    case CaptureCodec::Png: return "png";
    case CaptureCodec::H264: return "h264";
    case CaptureCodec::Ffv1: return "ffv1";
    case CaptureCodec::Vp9: return "vp9";
    }
    return "";
}

namespace {
// The codec the options name, or the container's own, when it goes in the container and
// fits the picture's size.
bool chooseCodec(const Container& container, const CaptureOptions& options, CapturePlan& plan, std::string& error)
{
    plan.codec = container.defaultCodec;
    if (!options.codec.empty() && !parseCodec(options.codec, plan.codec)) {
        error = "--codec '" + options.codec + "': expects h264, ffv1 or vp9";
        return false;
    }
    bool fits = false;
    for (int i = 0; i < container.codecCount; ++i) fits = fits || container.codecs[i] == plan.codec;
    if (!fits) {
        std::string list;
        for (int i = 0; i < container.codecCount; ++i) {
            list += std::string(list.empty() ? "" : ", ") + captureCodecName(container.codecs[i]);
        }
        error = std::string("--codec ") + captureCodecName(plan.codec) + " does not go in ." + plan.extension +
                " (it takes " + list + "; .mkv takes h264, ffv1 and vp9)";
        return false;
    }
    if (plan.codec != CaptureCodec::Ffv1 && (plan.width % 2 || plan.height % 2)) {
        error = std::string("--codec ") + captureCodecName(plan.codec) + " needs an even width and height, not " +
                std::to_string(plan.width) + "x" + std::to_string(plan.height) + " (ffv1 in .mkv takes any size)";
        return false;
    }
    return true;
}

// The codec's quality and speed: its defaults, then --crf and --preset where they apply.
bool chooseQuality(const CaptureOptions& options, CapturePlan& plan, std::string& error)
{
    switch (plan.codec) {
    case CaptureCodec::H264:
        plan.crf = kH264Crf;
        plan.preset = kH264Preset;
        if (options.crf > 51) {
            error = "--crf for h264 is 0 (lossless) to 51";
            return false;
        }
        break;
    case CaptureCodec::Vp9:
        plan.crf = kVp9Crf;
        if (options.crf > 63) {
            error = "--crf for vp9 is 0 to 63";
            return false;
        }
        break;
    case CaptureCodec::Ffv1:
    case CaptureCodec::Png:
        if (options.crf >= 0) {
            error = "--crf is for h264 and vp9; ffv1 is lossless";
            return false;
        }
        break;
    }
    if (options.crf >= 0) plan.crf = options.crf;
    if (options.preset.empty()) return true;
    bool known = false;
    for (const char* p : kPresets) known = known || options.preset == p;
    if (plan.codec != CaptureCodec::H264) {
        error = "--preset is for h264";
        return false;
    }
    if (!known) {
        error = "--preset '" + options.preset +
                "': expects ultrafast, superfast, veryfast, faster, fast, medium, slow, slower or veryslow";
        return false;
    }
    plan.preset = options.preset;
    return true;
}
}

bool planCapture(const std::string& output, int width, int height, const FrameRate& fps, bool sound, const CaptureOptions& options,
                 CapturePlan& plan, std::string& error)
{
    plan = CapturePlan();
    plan.width = width;
    plan.height = height;
    plan.fps = fps;
    plan.sound = sound;
    if (output.empty()) {
        error = "--capture needs a file or folder name";
        return false;
    }
    std::error_code ignored;
    const bool folder = isPathSeparator(output.back()) || std::filesystem::is_directory(output, ignored);
    if (width > kMaxCaptureSide || height > kMaxCaptureSide || (long long)width * height > kMaxCapturePixels) {
        error = "a capture of " + std::to_string(width) + "x" + std::to_string(height) +
                " is too large: at most 8192 pixels a side and 8192x4320 pixels in all";
        return false;
    }
    if (folder) {
        plan.path = withoutTrailingSlashes(output);
        if (!options.codec.empty() || options.crf >= 0 || !options.preset.empty()) {
            error = "--codec, --crf and --preset are for video files; a folder holds PNG frames";
            return false;
        }
        return true;
    }

    plan.video = true;
    plan.path = output;
    plan.extension = lowerExtension(output);
    const Container* container = findContainer(plan.extension);
    if (!container) {
        error = "cannot tell what to make of '" + output +
                "': name a video file ending in .mp4, .mkv, .mov or .webm, or a folder for PNG frames "
                "ending in '/'";
        return false;
    }
    return chooseCodec(*container, options, plan, error) && chooseQuality(options, plan, error);
}

std::vector<std::string> encoderArguments(const CapturePlan& plan, const std::string& videoFile)
{
    const bool planar = plan.codec == CaptureCodec::Ffv1;
    std::vector<std::string> a = {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "rawvideo",
                                  "-pix_fmt", planar ? "gbrp" : "yuv420p"};
    // The frames come converted and tagged, so ffmpeg passes them to the encoder unscaled.
    if (!planar) addColourTags(a);
    for (const std::string& s : {std::string("-s"), std::to_string(plan.width) + "x" + std::to_string(plan.height),
                                 std::string("-r"), plan.fps.text(), std::string("-i"), std::string("pipe:0")}) {
        a.push_back(s);
    }
    switch (plan.codec) {
    case CaptureCodec::H264:
        for (const std::string& s : {std::string("-c:v"), std::string("libx264"), std::string("-preset"), plan.preset,
                                     std::string("-crf"), std::to_string(plan.crf), std::string("-pix_fmt"),
                                     std::string("yuv420p")}) {
            a.push_back(s);
        }
        addColourTags(a);
        break;
    case CaptureCodec::Vp9:
        for (const std::string& s :
             {std::string("-c:v"), std::string("libvpx-vp9"), std::string("-crf"), std::to_string(plan.crf),
              std::string("-b:v"), std::string("0"), std::string("-deadline"), std::string("realtime"),
              std::string("-cpu-used"), std::string("8"), std::string("-row-mt"), std::string("1"),
              std::string("-pix_fmt"), std::string("yuv420p")}) {
            a.push_back(s);
        }
        addColourTags(a);
        break;
    case CaptureCodec::Ffv1:
        for (const char* s : {"-c:v", "ffv1", "-level", "3", "-g", "1", "-slices", "16", "-slicecrc", "1", "-pix_fmt",
                              "gbrp"}) {
            a.push_back(s);
        }
        break;
    case CaptureCodec::Png:
        break;
    }
    // NUT keeps the frame rate as the time base, so every timestamp is a whole frame and
    // pieces join without rounding; the encoder's first picture stays at time 0 (x264's
    // reordering gives it a negative decoding time), so the sound starts with it.
    for (const char* s : {"-avoid_negative_ts", "disabled", "-f", "nut"}) a.push_back(s);
    a.push_back(ffmpegFile(videoFile));
    return a;
}

namespace {
// The sound codec that fits the plan's container, with its settings.
void addSoundCodec(const CapturePlan& plan, std::vector<std::string>& a)
{
    switch (plan.codec) {
    case CaptureCodec::Ffv1:
        a.push_back("flac");
        break;
    case CaptureCodec::Vp9:
        for (const char* s : {"libopus", "-b:a", "160k"}) a.push_back(s);
        break;
    default:
        for (const char* s : {"aac", "-b:a", "192k"}) a.push_back(s);
        break;
    }
}

// The join of a video input (its arguments up to and with -i) and the sound.
std::vector<std::string> joinWithSound(const CapturePlan& plan, const std::vector<std::string>& videoInput,
                                       const std::string& audioFile, const std::string& outputFile,
                                       bool soundEncoded)
{
    std::vector<std::string> a = {"-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    a.insert(a.end(), videoInput.begin(), videoInput.end());
    if (!audioFile.empty()) {
        a.push_back("-i");
        a.push_back(ffmpegFile(audioFile));
    }
    for (const char* s : {"-map", "0:v:0", "-c:v", "copy"}) a.push_back(s);
    if (!audioFile.empty()) {
        for (const char* s : {"-map", "1:a:0", "-c:a"}) a.push_back(s);
        if (soundEncoded) {
            a.push_back("copy");
        } else {
            addSoundCodec(plan, a);
        }
    }
    if (plan.extension == "mp4" || plan.extension == "mov") {
        // The index goes first, so that the file plays while it is still being fetched.
        a.push_back("-movflags");
        a.push_back("+faststart");
        // A time scale that counts whole frames: every frame lasts the same, exactly.
        a.push_back("-video_track_timescale");
        a.push_back(std::to_string(videoTimescale(plan.fps)));
    }
    if (plan.extension == "mkv" || plan.extension == "webm") {
        // The video's first frame at 0 ms, the sound's encoder priming before it, as MP4's
        // edit list has them, rather than both moved later by the priming.
        a.push_back("-avoid_negative_ts");
        a.push_back("disabled");
    }
    const std::string format = plan.extension == "mkv" ? "matroska" : plan.extension;
    a.push_back("-f");
    a.push_back(format);
    a.push_back(ffmpegFile(outputFile));
    return a;
}
}

std::vector<std::string> soundEncoderArguments(const CapturePlan& plan, int sampleRate, const std::string& audioFile)
{
    std::vector<std::string> a = {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "s16le", "-ar",
                                  std::to_string(sampleRate), "-ac", "2", "-i", "pipe:0", "-c:a"};
    addSoundCodec(plan, a);
    // AAC goes into MP4, which keeps the encoder's priming, so that the join's copy still
    // starts the sound with the first frame; Matroska holds FLAC and Opus as they are.
    a.push_back("-f");
    a.push_back(plan.codec == CaptureCodec::Ffv1 || plan.codec == CaptureCodec::Vp9 ? "matroska" : "mp4");
    a.push_back(ffmpegFile(audioFile));
    return a;
}

std::vector<std::string> muxArguments(const CapturePlan& plan, const std::string& videoFile,
                                      const std::string& audioFile, const std::string& outputFile, bool soundEncoded)
{
    return joinWithSound(plan, {"-i", ffmpegFile(videoFile)}, audioFile, outputFile, soundEncoded);
}

std::vector<std::string> concatArguments(const CapturePlan& plan, const std::string& listFile,
                                         const std::string& audioFile, const std::string& outputFile)
{
    // The list names the pieces by plain names beside it; each piece starts on a key frame.
    return joinWithSound(plan, {"-f", "concat", "-safe", "1", "-i", ffmpegFile(listFile)}, audioFile, outputFile,
                         false);
}

int videoTimescale(const FrameRate& fps)
{
    // A multiple of the rate's numerator, so that a frame is den x (scale / num) ticks; at
    // least 10000 ticks a second, as players expect.
    const int num = fps.valid() ? fps.num : 60;
    return num * ((10000 + num - 1) / num);
}

std::string claimCaptureTemporary(const std::string& name, std::string& error)
{
    const std::string temporary = name + ".part";
    std::FILE* probe = std::fopen(temporary.c_str(), "wb");
    if (!probe) {
        error = "cannot write " + name + ": " + std::strerror(errno);
        return "";
    }
    std::fclose(probe);
    return temporary;
}

bool makeCaptureFolder(const std::string& folder, std::string& error)
{
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (std::filesystem::is_directory(folder)) return true;
    error = "cannot make the folder " + folder + ": " +
            (made ? made.message() : std::string("a file of that name is in the way"));
    return false;
}
