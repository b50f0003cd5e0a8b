#pragma once

#include "platform/FrameRate.h"

#include "capture/CapturePlan.h"

#include <string>
#include <vector>

// A capture in pieces: the timeline is cut after frames whose picture covers everything
// before it (see PictureCuts), and each piece is drawn by a process of its own, here or on
// other machines. A piece is a plain command line (`--segment FIRST-LAST`, capture frames at
// the capture's rate) that writes into a folder beside the output, OUT.parts; `--join
// FIRST-LAST` then joins the pieces without encoding them again and writes the sound once.
// What the command line asks of it, part of the options record.
constexpr int kAutoJobs = -1;

struct PieceOptions {
    // Processes at once; 0 (not asked for) and kAutoJobs: what this machine allows.
    int jobs = 0;
    long long pieceFirst = -1;  // --segment: the piece this process draws
    long long pieceLast = -1;
    long long joinFirst = -1;  // --join: the whole range the pieces make
    long long joinLast = -1;
    bool printPieces = false;    // --print-segments
    bool progressLines = false;  // progress as plain lines, for the process that started this one

    bool piece() const { return pieceFirst >= 0; }
    bool join() const { return joinFirst >= 0; }
};

// The processes a capture runs at once by default: one per core, as far as memory allows a
// player and its encoder each (about 0.4 GB at 800 x 600, growing with the picture).
int defaultCaptureJobs(int width, int height);

// "FIRST-LAST", whole frame numbers with FIRST <= LAST.
bool parseFrameRange(const char* text, long long& first, long long& last);

// The music position of capture frame n at fps: n x bytesPerSecond / fps, whole 4-byte
// sample frames. The sound of frame n is what plays from its position to the next frame's.
unsigned long long captureFramePosition(long long frame, unsigned bytesPerSecond, const FrameRate& fps);

struct CapturePiece {
    long long first = 0;
    long long last = 0;
    long long frames() const { return last - first + 1; }
};

// Splits first..last into at most `pieces` runs of frames, each starting at first or at one
// of `starts` (frames that follow a frame covering the picture), so that the piece that costs
// most costs as little as it can. A piece draws its frames and first runs every frame before
// its start without drawing, each at `replayCost` of a drawn frame: later pieces are shorter.
std::vector<CapturePiece> splitCapture(long long first, long long last, const std::vector<long long>& starts,
                                         int pieces, double replayCost);
// What running a frame without drawing costs against drawing and encoding it, at this size.
double pieceReplayCost(int width, int height);

// Where the pieces of a capture go: beside the output, named after it.
std::string piecesFolder(const CapturePlan& plan);
// A piece's files in that folder: its encoded video (for a video file) and its frame hashes.
std::string pieceVideoName(const CapturePiece& piece);
// How long a piece plays, in seconds with six decimals, for the join's list.
std::string pieceSeconds(const CapturePiece& piece, const FrameRate& fps);
std::string pieceHashesName(const CapturePiece& piece);
// The range of a piece's hash file name; false for any other name.
bool parsePieceHashesName(const std::string& name, CapturePiece& piece);
// "frames-FIRST-LAST", the name of a piece without the kind of file.
std::string pieceStem(const CapturePiece& piece);
// A piece's trace lines (frames A to B only), its record, and the lock of the run drawing it.
std::string pieceTraceName(const CapturePiece& piece);
std::string pieceRecordName(const CapturePiece& piece);
std::string pieceLockName(const CapturePiece& piece);

// The lock a capture holds on its output for its whole run: beside a video file, inside a
// folder of frames.
std::string captureLockPath(const CapturePlan& plan);

// How a piece was made, written beside it once it is complete, last before its hashes: the
// join takes a piece only when it was made with the join's own settings and holds all of
// its frames.
struct PieceRecord {
    CapturePiece piece;
    long long frames = 0;  // frames it holds
    int width = 0;
    int height = 0;
    int modeWidth = 0;  // the demo's mode drawn into the picture; 0 x 0: the picture's own
    int modeHeight = 0;
    int supersample = 1;
    std::string fps;  // as --fps takes it: "60", "60000/1001"
    std::string codec;
    std::string pixelFormat;
    int crf = 0;
    std::string preset;
    std::string build;
    long long videoBytes = -1;  // its encoded video's size; -1 for a folder's piece
};
// The record a piece of `plan` made by `build` has (videoBytes unknown).
PieceRecord pieceRecordFor(const CapturePlan& plan, const CapturePiece& piece, const std::string& build);
std::string pieceRecordText(const PieceRecord& record);
bool parsePieceRecord(const std::string& text, PieceRecord& record);
// What of `found` differs from `wanted`, as "made at 640x480, not 800x600"; "" when they
// agree (the video's size is not compared).
std::string pieceRecordDifference(const PieceRecord& found, const PieceRecord& wanted);

// This program's build, to tell pieces drawn by another: a hash of its executable file.
std::string programBuild();

// The arguments every process of one capture shares: the data, the picture, the encoder
// and the output (absolute paths).
std::vector<std::string> captureSharedArguments(const std::string& dataFolder, const CapturePlan& plan,
                                                const CaptureOptions& options);

// A command line a POSIX shell reads back as exactly these words.
std::string shellCommandLine(const std::vector<std::string>& words);
