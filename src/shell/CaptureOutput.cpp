#include "shell/CaptureOutput.h"

#include <cstring>
#include <filesystem>

namespace {
bool endsWith(const std::string& text, const char* suffix)
{
    std::size_t n = std::strlen(suffix);
    if (text.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = text[text.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

// ffmpeg reads a leading '-' as an option and "name:" as a protocol; "file:" makes every
// path a plain file.
std::string ffmpegFile(const std::string& path) { return "file:" + path; }
}

CaptureOutput::~CaptureOutput() { close(); }

bool CaptureOutput::isVideoPath(const std::string& path) { return endsWith(path, ".mp4") || endsWith(path, ".mkv"); }

bool CaptureOutput::fail(const std::string& text)
{
    message = text;
    return false;
}

bool CaptureOutput::open(const std::string& path, int width, int height, int fps, int sampleRate)
{
    close();
    message.clear();
    target = path;
    frameWidth = width;
    frameHeight = height;
    frameRate = fps;
    frames = 0;
    if (width <= 0 || height <= 0 || fps <= 0) return fail("the capture needs a positive size and frame rate");
    topDown.assign(std::size_t(width) * height * 3, 0);
    nameBuffer.assign(path.size() + 32, 0);
    std::error_code error;
    if (isVideoPath(path)) {
        outputKind = Kind::Video;
        ffmpegPath = ProcessPipe::findProgram("ffmpeg");
        if (ffmpegPath.empty()) {
            return fail("ffmpeg is not installed, so no video file can be made; capture to a folder instead "
                        "(--capture DIR writes PNG frames and audio.wav)");
        }
        std::filesystem::path parent = std::filesystem::path(path).parent_path();
        if (!parent.empty() && !std::filesystem::is_directory(parent, error)) {
            return fail("the folder of " + path + " does not exist");
        }
        videoTemp = path + ".video.mkv";
        audioPath = path + ".audio.wav";
        logPath = path + ".ffmpeg.log";
        std::string size = std::to_string(width) + "x" + std::to_string(height);
        std::vector<std::string> arguments = {
            "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
            "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", size, "-r", std::to_string(fps), "-i", "pipe:0",
            "-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p",
            ffmpegFile(videoTemp)};
        if (!encoder.start(ffmpegPath, arguments, logPath)) return fail("ffmpeg could not be started");
    } else {
        outputKind = Kind::Folder;
        std::filesystem::create_directories(path, error);
        if (!std::filesystem::is_directory(path, error)) return fail("cannot make the folder " + path);
        audioPath = path + "/audio.wav";
        png.reserve(width, height);
        startPngWriter();
    }
    if (!wav.open(audioPath, sampleRate)) {
        encoder.finish();
        stopPngWriter();
        return fail("cannot write " + audioPath);
    }
    opened = true;
    return true;
}

bool CaptureOutput::setHashFile(const std::string& path)
{
    if (hashes) std::fclose(hashes);
    hashes = std::fopen(path.c_str(), "w");
    if (!hashes) return fail("cannot write " + path);
    return true;
}

std::uint64_t CaptureOutput::frameHash(const std::uint8_t* rgbTopDown, std::size_t bytes)
{
    std::uint64_t hash = 1469598103934665603ull;
    for (std::size_t i = 0; i < bytes; ++i) {
        hash ^= rgbTopDown[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

bool CaptureOutput::writeFrame(const std::uint8_t* rgbBottomUp, long frameNumber)
{
    if (!opened) return false;
    std::size_t rowBytes = std::size_t(frameWidth) * 3;
    for (int y = 0; y < frameHeight; ++y) {
        std::memcpy(&topDown[std::size_t(y) * rowBytes], rgbBottomUp + std::size_t(frameHeight - 1 - y) * rowBytes,
                    rowBytes);
    }
    if (hashes) {
        std::fprintf(hashes, "%016llx\n", static_cast<unsigned long long>(frameHash(topDown.data(), topDown.size())));
    }
    bool ok = true;
    if (outputKind == Kind::Video) {
        ok = encoder.write(topDown.data(), topDown.size());
        if (!ok) fail("ffmpeg stopped taking frames (see " + logPath + ")");
    } else {
        ok = handToPngWriter(frameNumber);
    }
    if (ok) ++frames;
    return ok;
}

bool CaptureOutput::writeAudio(const std::int16_t* samples, std::size_t sampleFrames)
{
    if (!opened) return false;
    if (!wav.write(samples, sampleFrames)) return fail("cannot write " + audioPath);
    return true;
}

bool CaptureOutput::close()
{
    if (hashes) {
        std::fclose(hashes);
        hashes = nullptr;
    }
    if (!opened) return message.empty();
    opened = false;
    if (outputKind == Kind::Folder) stopPngWriter();
    bool ok = message.empty();
    if (!wav.close()) ok = fail("cannot write " + audioPath);
    if (outputKind == Kind::Video) {
        int videoExit = encoder.finish();
        if (videoExit != 0) return fail("ffmpeg failed to encode the video (see " + logPath + ")");
        std::vector<std::string> arguments = {"-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                              "-i", ffmpegFile(videoTemp), "-i", ffmpegFile(audioPath),
                                              "-map", "0:v:0", "-map", "1:a:0",
                                              "-c:v", "copy", "-c:a", "aac", "-b:a", "192k",
                                              ffmpegFile(target)};
        ProcessPipe muxer;
        if (!muxer.start(ffmpegPath, arguments, logPath) || muxer.finish() != 0) {
            return fail("ffmpeg failed to add the sound track (see " + logPath + ")");
        }
        std::error_code error;
        std::filesystem::remove(videoTemp, error);
        std::filesystem::remove(audioPath, error);
        std::filesystem::remove(logPath, error);
    }
    return ok;
}

void CaptureOutput::startPngWriter()
{
    pending.assign(topDown.size(), 0);
    working.assign(topDown.size(), 0);
    hasPending = false;
    stopping = false;
    pngFailure.clear();
    pngThread = std::thread(&CaptureOutput::pngWriterLoop, this);
}

void CaptureOutput::pngWriterLoop()
{
    for (;;) {
        long number = 0;
        {
            std::unique_lock<std::mutex> lock(pngMutex);
            pngWake.wait(lock, [this] { return hasPending || stopping; });
            if (!hasPending) return;
            working.swap(pending);
            number = pendingNumber;
            hasPending = false;
        }
        pngWake.notify_all();
        std::snprintf(nameBuffer.data(), nameBuffer.size(), "%s/frame_%06ld.png", target.c_str(), number);
        if (!png.write(nameBuffer.data(), working.data(), frameWidth, frameHeight)) {
            std::lock_guard<std::mutex> lock(pngMutex);
            if (pngFailure.empty()) pngFailure = std::string("cannot write ") + nameBuffer.data();
        }
    }
}

bool CaptureOutput::handToPngWriter(long frameNumber)
{
    std::unique_lock<std::mutex> lock(pngMutex);
    pngWake.wait(lock, [this] { return !hasPending; });
    if (!pngFailure.empty()) return fail(pngFailure);
    // The frame becomes the writer's; topDown gets back a buffer the writer is done with.
    topDown.swap(pending);
    pendingNumber = frameNumber;
    hasPending = true;
    lock.unlock();
    pngWake.notify_all();
    return true;
}

bool CaptureOutput::stopPngWriter()
{
    if (!pngThread.joinable()) return true;
    {
        std::unique_lock<std::mutex> lock(pngMutex);
        pngWake.wait(lock, [this] { return !hasPending; });
        stopping = true;
    }
    pngWake.notify_all();
    pngThread.join();
    if (!pngFailure.empty()) return fail(pngFailure);
    return true;
}
