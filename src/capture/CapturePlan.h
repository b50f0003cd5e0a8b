#pragma once

#include "platform/FrameRate.h"

#include <string>
#include <vector>

// What the command line asks of a capture's encoder, beyond the frames themselves.
struct CaptureOptions {
    std::string codec;   // "" takes the container's default
    int crf = -1;        // -1 takes the codec's default
    std::string preset;  // "" takes the default (H.264 only)
    std::string audioCodec;   // "" takes the video codec's companion
    std::string pixelFormat;  // "" takes the codec's default
    std::string title;        // the file's metadata; "" for the defaults
    std::string artist;
    int encoderThreads = 0;  // 0: the encoder's own choice
};

enum class CaptureCodec { Png, H264, Ffv1, Vp9, ProRes };
enum class SoundCodec { Aac, Flac, Pcm, Opus };

// A stretch of the capture named in its file's chapters, from the script's sections.
struct CaptureChapter {
    std::string title;
    double start = 0.0;  // seconds from the capture's first frame
};

// The largest picture a capture makes: every frame in flight holds a few copies of it.
constexpr int kMaxCaptureSide = 8192;
constexpr long long kMaxCapturePixels = 8192LL * 4320;

// What a capture will make, decided and checked before anything is drawn.
struct CapturePlan {
    bool video = false;
    // The video file, or the folder without a trailing slash.
    std::string path;
    std::string extension;  // "mp4", "mov", "mkv", "webm"; "" for a folder
    CaptureCodec codec = CaptureCodec::Png;
    SoundCodec soundCodec = SoundCodec::Aac;
    // What the encoder writes (ffmpeg's name); the player hands over yuv420p itself and
    // planar RGB for every other format, which ffmpeg converts.
    std::string pixelFormat;
    std::string title;
    std::string artist;
    std::vector<CaptureChapter> chapters;
    double seconds = 0.0;  // the capture's length, where the last chapter ends
    int crf = 0;
    std::string preset;
    int encoderThreads = 0;  // 0: the encoder's own choice
    bool sound = true;
    int width = 0;
    int height = 0;
    // The demo's mode drawn into the picture when it is not the picture's own size; 0 x 0
    // otherwise.
    int modeWidth = 0;
    int modeHeight = 0;
    int supersample = 1;  // the picture is drawn at this many times the size, filtered down
    FrameRate fps;
    // A piece of a parallel capture: no sound, its hashes renamed into place once complete,
    // and for a video its encoded frames in pieceVideo, without the join into the container.
    // Its frames and the build that draws it go into the record written beside it.
    bool piece = false;
    std::string pieceVideo;
    long long pieceFirst = -1;
    long long pieceLast = -1;
    std::string build;
};

// Fills plan from the output name, size, rate and options; on a request that cannot be
// met, false with error holding one line. A name ending in '/' or naming an existing folder
// is a folder of PNG frames; otherwise its extension picks the container.
bool planCapture(const std::string& output, int width, int height, const FrameRate& fps, bool sound, const CaptureOptions& options,
                 CapturePlan& plan, std::string& error);

const char* captureCodecName(CaptureCodec codec);
const char* soundCodecName(SoundCodec codec);
// Whether the player converts the frames to yuv420p itself (else it sends planar RGB).
bool playerConvertsToYuv420(const CapturePlan& plan);
// The chapters and tags as ffmpeg's metadata file reads them (";FFMETADATA1").
std::string captureMetadata(const CapturePlan& plan);
// The ticks a second of an MP4 or MOV video track at fps: a frame is a whole number of them.
int videoTimescale(const FrameRate& fps);

// Creates the temporary beside a video's final name (name + ".part", or with ownRun a name of
// this run's own), which also shows at once whether the folder takes files; "" with error
// set (the real cause) when it does not. A link under the temporary's name is not followed.
std::string claimCaptureTemporary(const std::string& name, std::string& error, bool ownRun = false);
// A temporary of this run's own beside `name`: two runs, even on two machines, never share one.
std::string runTemporary(const std::string& name);
// Makes a frames folder when it is missing; false with error set when it cannot be had.
bool makeCaptureFolder(const std::string& folder, std::string& error);

// ffmpeg's arguments: encode the raw frames on standard input into videoFile.
std::vector<std::string> encoderArguments(const CapturePlan& plan, const std::string& videoFile);
// ffmpeg's arguments: encode the sound on standard input (16-bit stereo at sampleRate) into
// audioFile with the plan's sound codec, so that it is encoded while the frames are drawn.
std::vector<std::string> soundEncoderArguments(const CapturePlan& plan, int sampleRate, const std::string& audioFile);
// ffmpeg's arguments: join the encoded video and the sound (when audioFile is not empty)
// into outputFile, in the plan's container, without encoding the video again; the sound too
// is only copied when soundEncoded (a file soundEncoderArguments made).
std::vector<std::string> muxArguments(const CapturePlan& plan, const std::string& videoFile,
                                      const std::string& audioFile, const std::string& outputFile,
                                      bool soundEncoded = false, const std::string& metadataFile = "");
// The same join for a video made of pieces: the encoded pieces named in listFile (ffmpeg's
// concat list), one after the other, without encoding them again.
std::vector<std::string> concatArguments(const CapturePlan& plan, const std::string& listFile,
                                         const std::string& audioFile, const std::string& outputFile,
                                         const std::string& metadataFile = "");
// Writes captureMetadata(plan) into file; false with error set when it cannot.
bool writeCaptureMetadata(const CapturePlan& plan, const std::string& file, std::string& error);
