#include "capture/CapturePlan.h"

#include "platform/FileLock.h"
#include "platform/OutputFile.h"
#include "platform/ProgramPath.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {
struct Container {
    const char* extension;
    CaptureCodec defaultCodec;
    CaptureCodec codecs[3];
    int codecCount;
    SoundCodec sounds[4];
    int soundCount;
};

// The containers ffmpeg writes well for keeping, each with the codecs that fit it.
const Container kContainers[] = {
    {"mp4", CaptureCodec::H264, {CaptureCodec::H264}, 1, {SoundCodec::Aac}, 1},
    {"mov", CaptureCodec::H264, {CaptureCodec::H264, CaptureCodec::ProRes}, 2, {SoundCodec::Aac, SoundCodec::Pcm}, 2},
    {"mkv", CaptureCodec::H264, {CaptureCodec::H264, CaptureCodec::Ffv1, CaptureCodec::Vp9}, 3,
     {SoundCodec::Aac, SoundCodec::Flac, SoundCodec::Pcm, SoundCodec::Opus}, 4},
    {"webm", CaptureCodec::Vp9, {CaptureCodec::Vp9}, 1, {SoundCodec::Opus}, 1},
};

struct CodecFormats {
    CaptureCodec codec;
    SoundCodec sound;           // its companion when --audio-codec is not given
    const char* pixelFormats[4];  // the first is the default
};

// What each encoder takes, of what is worth keeping from 8-bit RGB frames.
const CodecFormats kCodecFormats[] = {
    {CaptureCodec::H264, SoundCodec::Aac, {"yuv420p", "yuv444p", "yuv420p10le", "yuv444p10le"}},
    {CaptureCodec::Vp9, SoundCodec::Opus, {"yuv420p", "yuv444p", "yuv420p10le", "yuv444p10le"}},
    {CaptureCodec::Ffv1, SoundCodec::Flac, {"gbrp"}},
    {CaptureCodec::ProRes, SoundCodec::Pcm, {"yuv422p10le", "yuv444p10le"}},
};

const CodecFormats* formatsOf(CaptureCodec codec)
{
    for (const CodecFormats& f : kCodecFormats) {
        if (f.codec == codec) return &f;
    }
    return nullptr;
}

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
    for (CaptureCodec c : {CaptureCodec::H264, CaptureCodec::Ffv1, CaptureCodec::Vp9, CaptureCodec::ProRes}) {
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
    case CaptureCodec::ProRes: return "prores";
    }
    return "";
}

const char* soundCodecName(SoundCodec codec)
{
    switch (codec) {
    case SoundCodec::Aac: return "aac";
    case SoundCodec::Flac: return "flac";
    case SoundCodec::Pcm: return "pcm";
    case SoundCodec::Opus: return "opus";
    }
    return "";
}

bool playerConvertsToYuv420(const CapturePlan& plan) { return plan.pixelFormat == "yuv420p"; }

namespace {
// The codec the options name, or the container's own, when it goes in the container and
// fits the picture's size.
bool chooseCodec(const Container& container, const CaptureOptions& options, CapturePlan& plan, std::string& error)
{
    plan.codec = container.defaultCodec;
    if (!options.codec.empty() && !parseCodec(options.codec, plan.codec)) {
        error = "--codec '" + options.codec + "': expects h264, ffv1, vp9 or prores";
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
                " (it takes " + list + "; .mkv takes h264, ffv1 and vp9, .mov h264 and prores)";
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
    case CaptureCodec::ProRes:
    case CaptureCodec::Png:
        if (options.crf >= 0) {
            error = "--crf is for h264 and vp9; ffv1 is lossless and prores has its own quality";
            return false;
        }
        break;
    }
    if (options.crf >= 0) plan.crf = options.crf;
    plan.encoderThreads = options.encoderThreads;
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

namespace {
// The sound and pixel formats: the codec's companions, or those asked for where the
// container and the encoder take them.
bool chooseFormats(const Container& container, const CaptureOptions& options, CapturePlan& plan, std::string& error)
{
    const CodecFormats& formats = *formatsOf(plan.codec);
    plan.soundCodec = formats.sound;
    if (!options.audioCodec.empty()) {
        bool known = false;
        for (SoundCodec c : {SoundCodec::Aac, SoundCodec::Flac, SoundCodec::Pcm, SoundCodec::Opus}) {
            if (options.audioCodec == soundCodecName(c)) plan.soundCodec = c, known = true;
        }
        if (!known) {
            error = "--audio-codec '" + options.audioCodec + "': expects aac, flac, pcm or opus";
            return false;
        }
    }
    bool fits = false;
    std::string list;
    for (int i = 0; i < container.soundCount; ++i) {
        fits = fits || container.sounds[i] == plan.soundCodec;
        list += std::string(list.empty() ? "" : ", ") + soundCodecName(container.sounds[i]);
    }
    if (!fits) {
        error = std::string("--audio-codec ") + soundCodecName(plan.soundCodec) + " does not go in ." +
                plan.extension + " (it takes " + list + "; .mkv takes aac, flac, pcm and opus)";
        return false;
    }
    plan.pixelFormat = formats.pixelFormats[0];
    if (options.pixelFormat.empty()) return true;
    std::string taken;
    for (const char* f : formats.pixelFormats) {
        if (!f) break;
        if (options.pixelFormat == f) plan.pixelFormat = f;
        taken += std::string(taken.empty() ? "" : ", ") + f;
    }
    if (plan.pixelFormat != options.pixelFormat) {
        error = "--pix-fmt '" + options.pixelFormat + "': " + captureCodecName(plan.codec) + " takes " + taken;
        return false;
    }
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
        if (!options.codec.empty() || options.crf >= 0 || !options.preset.empty() || options.encoderThreads > 0 ||
            !options.audioCodec.empty() || !options.pixelFormat.empty() || !options.title.empty() ||
            !options.artist.empty()) {
            error = "--codec, --crf, --preset, --encoder-threads, --audio-codec, --pix-fmt, --title and --artist are "
                    "for video files; a folder holds PNG frames and audio.wav";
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
    plan.title = options.title.empty() ? "DURVO_GL" : options.title;
    plan.artist = options.artist.empty() ? "DURVO" : options.artist;
    return chooseCodec(*container, options, plan, error) && chooseQuality(options, plan, error) &&
           chooseFormats(*container, options, plan, error);
}

std::vector<std::string> encoderArguments(const CapturePlan& plan, const std::string& videoFile)
{
    const bool yuv420 = playerConvertsToYuv420(plan);
    const bool rgbOut = plan.codec == CaptureCodec::Ffv1;
    std::vector<std::string> a = {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "rawvideo",
                                  "-pix_fmt", yuv420 ? "yuv420p" : "gbrp"};
    // The frames come converted and tagged, so ffmpeg passes them to the encoder unscaled.
    if (yuv420) addColourTags(a);
    for (const std::string& s : {std::string("-s"), std::to_string(plan.width) + "x" + std::to_string(plan.height),
                                 std::string("-r"), plan.fps.text(), std::string("-i"), std::string("pipe:0")}) {
        a.push_back(s);
    }
    if (!yuv420 && !rgbOut) {
        // From RGB to the studio-range BT.709 the tags say, every chroma sample computed.
        a.push_back("-vf");
        a.push_back("scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+full_chroma_int");
    }
    switch (plan.codec) {
    case CaptureCodec::H264:
        for (const std::string& s : {std::string("-c:v"), std::string("libx264"), std::string("-preset"), plan.preset,
                                     std::string("-crf"), std::to_string(plan.crf)}) {
            a.push_back(s);
        }
        break;
    case CaptureCodec::Vp9:
        for (const std::string& s :
             {std::string("-c:v"), std::string("libvpx-vp9"), std::string("-crf"), std::to_string(plan.crf),
              std::string("-b:v"), std::string("0"), std::string("-deadline"), std::string("realtime"),
              std::string("-cpu-used"), std::string("8"), std::string("-row-mt"), std::string("1")}) {
            a.push_back(s);
        }
        break;
    case CaptureCodec::ProRes:
        // 422 HQ, or 4444 for the full chroma.
        for (const char* s : {"-c:v", "prores_ks", "-vendor", "apl0", "-profile:v"}) a.push_back(s);
        a.push_back(plan.pixelFormat == "yuv444p10le" ? "4" : "3");
        break;
    case CaptureCodec::Ffv1:
        for (const char* s : {"-c:v", "ffv1", "-level", "3", "-g", "1", "-slices", "16", "-slicecrc", "1"}) {
            a.push_back(s);
        }
        break;
    case CaptureCodec::Png:
        break;
    }
    if (plan.encoderThreads > 0) {
        a.push_back("-threads");
        a.push_back(std::to_string(plan.encoderThreads));
    }
    a.push_back("-pix_fmt");
    a.push_back(plan.pixelFormat);
    if (!rgbOut) addColourTags(a);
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
    switch (plan.soundCodec) {
    case SoundCodec::Flac:
        a.push_back("flac");
        break;
    case SoundCodec::Pcm:
        a.push_back("pcm_s16le");
        break;
    case SoundCodec::Opus:
        for (const char* s : {"libopus", "-b:a", "160k"}) a.push_back(s);
        break;
    case SoundCodec::Aac:
        for (const char* s : {"aac", "-b:a", "192k"}) a.push_back(s);
        break;
    }
}

// The join of a video input (its arguments up to and with -i) and the sound.
std::vector<std::string> joinWithSound(const CapturePlan& plan, const std::vector<std::string>& videoInput,
                                       const std::string& audioFile, const std::string& outputFile,
                                       bool soundEncoded, const std::string& metadataFile)
{
    std::vector<std::string> a = {"-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    a.insert(a.end(), videoInput.begin(), videoInput.end());
    if (!audioFile.empty()) {
        a.push_back("-i");
        a.push_back(ffmpegFile(audioFile));
    }
    if (!metadataFile.empty()) {
        // The title, the artist and the chapters, from the last input.
        const std::string input = audioFile.empty() ? "1" : "2";
        for (const std::string& s : {std::string("-f"), std::string("ffmetadata"), std::string("-i"),
                                     ffmpegFile(metadataFile), std::string("-map_metadata"), input,
                                     std::string("-map_chapters"), input}) {
            a.push_back(s);
        }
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
    a.push_back(plan.soundCodec == SoundCodec::Aac ? "mp4" : "matroska");
    a.push_back(ffmpegFile(audioFile));
    return a;
}

std::vector<std::string> muxArguments(const CapturePlan& plan, const std::string& videoFile,
                                      const std::string& audioFile, const std::string& outputFile, bool soundEncoded,
                                      const std::string& metadataFile)
{
    return joinWithSound(plan, {"-i", ffmpegFile(videoFile)}, audioFile, outputFile, soundEncoded, metadataFile);
}

std::vector<std::string> concatArguments(const CapturePlan& plan, const std::string& listFile,
                                         const std::string& audioFile, const std::string& outputFile,
                                         const std::string& metadataFile)
{
    // The list names the pieces by plain names beside it; each piece starts on a key frame.
    return joinWithSound(plan, {"-f", "concat", "-safe", "1", "-i", ffmpegFile(listFile)}, audioFile, outputFile,
                         false, metadataFile);
}

namespace {
// A value of ffmpeg's metadata file: '=', ';', '#', '\\' and line ends escaped.
std::string metadataValue(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '=' || c == ';' || c == '#' || c == '\\' || c == '\n') out += '\\';
        if (c != '\r') out += c;
    }
    return out;
}
}

std::string captureMetadata(const CapturePlan& plan)
{
    std::string text = ";FFMETADATA1\ntitle=" + metadataValue(plan.title) + "\nartist=" + metadataValue(plan.artist) + "\n";
    // Milliseconds; each chapter ends where the next begins, the last with the capture.
    for (std::size_t i = 0; i < plan.chapters.size(); ++i) {
        const long long start = std::llround(plan.chapters[i].start * 1000.0);
        const long long end =
            std::llround((i + 1 < plan.chapters.size() ? plan.chapters[i + 1].start : plan.seconds) * 1000.0);
        if (end <= start) continue;
        text += "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + std::to_string(start) + "\nEND=" + std::to_string(end) +
                "\ntitle=" + metadataValue(plan.chapters[i].title) + "\n";
    }
    return text;
}

bool writeCaptureMetadata(const CapturePlan& plan, const std::string& file, std::string& error)
{
    std::FILE* out = std::fopen(file.c_str(), "wb");
    const std::string text = captureMetadata(plan);
    const bool ok = out && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    const int reason = errno;
    if (out && std::fclose(out) != 0 && ok) {
        error = "cannot write " + file + ": " + std::strerror(errno);
        return false;
    }
    if (!ok) error = "cannot write " + file + ": " + std::strerror(reason ? reason : EIO);
    return ok;
}

int videoTimescale(const FrameRate& fps)
{
    // A multiple of the rate's numerator, so that a frame is den x (scale / num) ticks; at
    // least 10000 ticks a second, as players expect.
    const int num = fps.valid() ? fps.num : 60;
    return num * ((10000 + num - 1) / num);
}

std::string runTemporary(const std::string& name) { return name + "." + thisRunTag() + ".part"; }

std::string claimCaptureTemporary(const std::string& name, std::string& error, bool ownRun)
{
    const std::string temporary = ownRun ? runTemporary(name) : name + ".part";
    // The temporary is a plain file of ours: a link, FIFO or device under its name is refused.
    if (const char* what = outputFileProblem(temporary.c_str())) {
        error = "cannot write " + name + ": " + temporary + " is " + what;
        return "";
    }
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
