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
    // written. tracePath: the trace file the pieces' traces are added to, in order ("" for
    // none); build: the program's build, which every piece must have been made by.
    bool open(const CapturePlan& plan, int sampleRate, const std::string& hashesPath, const std::string& tracePath = "",
              const std::string& build = "");
    bool writeAudio(const std::int16_t* samples, std::size_t sampleFrames);
    // Joins the complete pieces in the parts folder that make first..last, in order. A stop
    // signal meanwhile stops ffmpeg; stopped() then says so.
    bool finish(long long first, long long last);
    // Removes the join's temporaries; with removePieces the parts folder too, also after a
    // failed open.
    void abandon(bool removePieces);
    bool stopped() const { return signalled; }

    const std::string& error() const { return message; }
    // What could not be removed, with the system's reason; "" when nothing is left.
    const std::string& leftovers() const { return leftBehind; }

    // The complete pieces (their hashes written) in `parts` that make first..last, in order;
    // false with `problem` naming the first frame no piece starts at.
    static bool findPieces(const std::string& parts, long long first, long long last,
                           std::vector<CapturePiece>& pieces, std::string& problem);
    // The same, taking only pieces whose record says they were made with `plan`'s settings
    // by `build` and hold all their frames (and their trace, with needTrace); false with
    // `problem` naming the first frame no such piece starts at, or the piece that starts
    // there and why it is refused.
    static bool findTrustedPieces(const std::string& parts, const CapturePlan& plan, const std::string& build,
                                  long long first, long long last, bool needTrace, std::vector<CapturePiece>& pieces,
                                  std::string& problem);
    // Why the complete piece in `parts` cannot be taken for `plan`; "" when it can.
    static std::string pieceProblem(const std::string& parts, const CapturePiece& piece, const CapturePlan& plan,
                                    const std::string& build, bool needTrace);

private:
    bool fail(const std::string& text);

    CapturePlan plan;
    std::string parts;
    std::string audioTemp;
    std::string audioFinal;
    std::string outputTemp;
    std::string listFile;
    std::string tracePath;
    std::string build;
    std::string leftBehind;
    WavWriter wav;
    ProcessPipe muxer;
    std::FILE* hashes = nullptr;
    bool opened = false;
    bool signalled = false;
    std::string message;
};
