#pragma once

#include "platform/ProcessPipe.h"
#include "capture/CapturePlan.h"
#include "capture/CapturePieces.h"
#include "capture/WavWriter.h"

#include <cstdio>
#include <string>
#include <vector>

// The end of a capture in pieces: the sound, written once, and the pieces joined into the
// output. A video's pieces are joined by ffmpeg's concat demuxer without encoding them
// again, with the sound, into OUT.part, renamed to OUT once complete; a folder's pieces
// already wrote their frames into it, and audio.wav is renamed into place. The frame hashes
// are the pieces' hashes in order. On success the parts folder is removed; on failure the
// join's own temporaries are, and error() says why in one line.
class CaptureJoin {
public:
    virtual ~CaptureJoin();

    // The sound's temporary and the hash file; false with error() when either cannot be
    // written.
    bool open(const CapturePlan& plan, int sampleRate, const std::string& hashesPath);
    bool writeAudio(const std::int16_t* samples, std::size_t sampleFrames);
    // Joins the complete pieces in the parts folder that make first..last, in order. A stop
    // signal meanwhile stops ffmpeg; stopped() then says so.
    bool finish(long long first, long long last);
    // Removes the join's temporaries; with removePieces the parts folder too.
    void abandon(bool removePieces);
    bool stopped() const { return signalled; }

    const std::string& error() const { return message; }

    // The complete pieces (their hashes written) in `parts` that make first..last, in order;
    // false with `problem` naming the first frame no piece starts at.
    static bool findPieces(const std::string& parts, long long first, long long last,
                           std::vector<CapturePiece>& pieces, std::string& problem);

private:
    bool fail(const std::string& text);

    CapturePlan plan;
    std::string parts;
    std::string audioTemp;
    std::string audioFinal;
    std::string outputTemp;
    std::string listFile;
    WavWriter wav;
    ProcessPipe muxer;
    std::FILE* hashes = nullptr;
    bool opened = false;
    bool signalled = false;
    std::string message;
};
