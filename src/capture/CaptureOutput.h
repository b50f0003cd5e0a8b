#pragma once

#include "platform/ProcessPipe.h"
#include "capture/CapturePipeline.h"
#include "capture/CapturePlan.h"
#include "capture/WavWriter.h"

#include <cstdint>
#include <cstdio>
#include <string>

// Where a capture goes (see CapturePlan). A video: the frames, converted to the encoder's
// pixels on worker threads, are piped to ffmpeg, which encodes them into a temporary file
// beside the output while a second ffmpeg encodes the sound into another; closing joins the
// two (copying both) into a third temporary, renamed to the output's name once complete. A folder: numbered PNG
// frames compressed by a pool of workers, and audio.wav. Whatever fails, no partial file is
// left under a final name and the temporaries are removed; error() says why, in one line,
// with the system's reason. A piece of a parallel capture (plan.pieceVideo) is only its
// encoded video and its hashes, each renamed into place once complete.
class CaptureOutput {
public:
    virtual ~CaptureOutput();

    // hashesPath: where one hash per frame goes ("" for none).
    bool open(const CapturePlan& plan, int sampleRate, const std::string& hashesPath = "");

    // rgb: the picture as OpenGL reads it, bottom row first; frameNumber names the PNG.
    bool writeFrame(const std::uint8_t* rgbBottomUp, long frameNumber);
    // Where the next frame is to be read back to, as OpenGL reads it as RGBA (width x height
    // x 4, bottom row first), so that it needs no copy; null once the capture has failed.
    // writeFrame(frameNumber) then hands it on.
    std::uint8_t* nextFrame();
    bool writeFrame(long frameNumber);
    bool writeAudio(const std::int16_t* samples, std::size_t sampleFrames);
    // Completes the output. A second stop signal while this runs abandons it instead
    // (abandoned() then says so): ffmpeg is stopped and every temporary removed.
    bool close();
    bool abandoned() const { return gaveUp; }
    // Gives the output up: ffmpeg is stopped and every temporary removed.
    void abandon();

    const std::string& error() const { return message; }
    // The temporaries that could not be removed, with the system's reason; "" when none.
    const std::string& leftovers() const { return leftBehind; }
    const std::string& path() const { return plan.path; }
    // A piece's file written beside it (its trace): renamed to `final` with the piece,
    // before its record and hashes, and removed with its temporaries when it fails.
    void keepWithPiece(const std::string& temporary, const std::string& final);
    long framesWritten() { return pipeline.framesWritten(); }

    // FNV-1a over the picture's bytes, top row first.
    static std::uint64_t frameHash(const std::uint8_t* rgbTopDown, std::size_t bytes)
    {
        return CapturePipeline::frameHash(rgbTopDown, bytes);
    }
    // How many workers convert or compress frames.
    static int workerCount(CaptureCodec codec);

private:
    // The output's temporaries and final names (a video's, after finding ffmpeg; a folder,
    // made when missing); false with error() when the place takes no files.
    bool claimFiles();
    bool openHashes(const std::string& hashesPath);
    // After the frames: the video's encoder and the sound's end, then (but for a piece) their
    // join and the rename into place. Returns ok, false once something failed; a second
    // signal meanwhile sets gaveUp.
    bool finishVideo(bool ok);
    // A piece's trace, record and hashes, in that order, once its video is in place.
    bool finishPiece();
    bool fail(const std::string& text);
    // Waits for the program to end; false on a second stop signal. One that stalls (see
    // ProcessPipe) is ended, and the failure names it as `what`.
    bool waitFor(ProcessPipe& program, int& exitCode, const char* what);
    void removeTemporaries();

    CapturePlan plan;
    std::string videoTemp;
    std::string audioTemp;
    std::string outputTemp;
    std::string metadataTemp;
    std::string audioFinal;
    std::string hashesTemp;
    std::string hashesFinal;
    std::string companionTemp;
    std::string companionFinal;
    std::string recordTemp;
    std::string leftBehind;
    std::string ffmpegPath;
    bool opened = false;
    bool gaveUp = false;
    CapturePipeline pipeline;
    WavWriter wav;
    ProcessPipe encoder;
    ProcessPipe soundEncoder;
    ProcessPipe muxer;
    std::FILE* hashes = nullptr;
    std::string message;
};
