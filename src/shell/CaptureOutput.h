#pragma once

#include "image/PngWriter.h"
#include "platform/ProcessPipe.h"
#include "shell/WavWriter.h"

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Where a capture goes. A path ending in .mp4 or .mkv is a video: raw frames are piped to
// ffmpeg (H.264, yuv420p) while the sound is kept in a WAV beside it, and closing muxes the
// two (AAC). Any other path is a folder of numbered PNG frames and audio.wav.
// Every buffer is sized at open; writing a frame allocates nothing. PNG frames are compressed
// on a writer thread of their own while the next frame is drawn.
class CaptureOutput {
public:
    enum class Kind { Video, Folder };

    virtual ~CaptureOutput();

    static bool isVideoPath(const std::string& path);

    // On failure, error() says why in one line.
    bool open(const std::string& path, int width, int height, int fps, int sampleRate);
    bool setHashFile(const std::string& path);

    // rgb: the picture as OpenGL reads it, bottom row first; frameNumber names the PNG.
    bool writeFrame(const std::uint8_t* rgbBottomUp, long frameNumber);
    bool writeAudio(const std::int16_t* samples, std::size_t sampleFrames);
    // Completes the file; after a failure the partial file is left with error() set.
    bool close();

    const std::string& error() const { return message; }
    const std::string& path() const { return target; }
    long framesWritten() const { return frames; }
    Kind kind() const { return outputKind; }

    // FNV-1a over the picture's bytes, top row first.
    static std::uint64_t frameHash(const std::uint8_t* rgbTopDown, std::size_t bytes);

private:
    bool fail(const std::string& text);
    void startPngWriter();
    void pngWriterLoop();
    bool handToPngWriter(long frameNumber);
    bool stopPngWriter();

    Kind outputKind = Kind::Folder;
    std::string target;
    std::string videoTemp;
    std::string audioPath;
    std::string ffmpegPath;
    std::string logPath;
    int frameWidth = 0;
    int frameHeight = 0;
    int frameRate = 60;
    long frames = 0;
    bool opened = false;
    std::vector<std::uint8_t> topDown;
    std::vector<char> nameBuffer;
    PngWriter png;
    // The writer thread's share: the frame waiting for it, the one it writes, and why it
    // failed. pending, pendingNumber, hasPending, stopping and pngFailure are under pngMutex.
    std::thread pngThread;
    std::mutex pngMutex;
    std::condition_variable pngWake;
    std::vector<std::uint8_t> pending;
    std::vector<std::uint8_t> working;
    long pendingNumber = 0;
    bool hasPending = false;
    bool stopping = false;
    std::string pngFailure;
    WavWriter wav;
    ProcessPipe encoder;
    std::FILE* hashes = nullptr;
    std::string message;
};
