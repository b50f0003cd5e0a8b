#pragma once

#include "capture/CapturePlan.h"
#include "capture/CapturePieces.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class CaptureJoin;
class CaptureProgress;
struct PieceProcess;

// What a capture in pieces knows once the demo is loaded and the range checked.
struct PieceRun {
    CapturePlan plan;
    CaptureOptions options;
    std::string dataFolder;  // absolute: the pieces run from anywhere
    std::string program;     // this program, for the pieces' command lines
    std::string hashesPath;  // --frame-hashes, "" for none
    std::string tracePath;   // --trace, "" for none: the pieces' traces are added to it
    std::string build;       // programBuild(): the pieces must be of this build
    bool progressLines = false;
    long long first = 0;
    long long last = 0;
    int sampleRate = 44100;
};

// A capture in pieces, one process each: the pieces' command lines (--print-segments), the
// run of them here, a number at once, with their progress summed on one line, and the join.
// A failed piece stops the others; a stop signal stops them all; either way every piece and
// temporary is removed and nothing is left under the output's name.
class ParallelCapture {
public:
    explicit ParallelCapture(const PieceRun& run);
    virtual ~ParallelCapture();

    // One line per piece, then the join's, each a command line a POSIX shell runs as it is.
    // Pieces already in the parts folder that the join would refuse, and unfinished files
    // there, are named in one line on `notes`.
    void printCommands(const std::vector<CapturePiece>& pieces, std::FILE* out, std::FILE* notes) const;
    // Runs the pieces, `jobs` at a time, writes the sound meanwhile, then joins them.
    // Returns the exit code.
    int run(const std::vector<CapturePiece>& pieces, int jobs);
    // --join: the sound, and the pieces other processes made. Returns the exit code.
    int join();

    std::vector<std::string> pieceArguments(const CapturePiece& piece) const;
    std::vector<std::string> joinArguments() const;

private:
    // Starts pieces not yet started while fewer than `jobs` run; false with `failure` when
    // one cannot be started.
    bool startPieces(std::vector<std::unique_ptr<PieceProcess>>& processes, int jobs, int& running,
                     std::string& failure);
    // Runs the pieces and writes the sound meanwhile, until all are done, one failed (said in
    // the line returned) or a stop signal came.
    std::string drawPieces(std::vector<std::unique_ptr<PieceProcess>>& processes, int jobs, CaptureJoin& output,
                           CaptureProgress& progress);
    // Writes the sound of up to `frames` more frames; true once all of it is written.
    bool writeSound(CaptureJoin& output, long long frames);

    long long soundFrame = 0;
    unsigned long long soundPosition = 0;
    bool soundFailed = false;

    PieceRun work;
};
