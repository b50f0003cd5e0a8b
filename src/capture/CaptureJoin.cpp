/*
 * Joins the finished pieces of a capture and cleans up after the attempt. The calls run in order:
 * open claims the temporaries and the hash file, writeAudio fills the sound, and finish chooses
 * the pieces, produces the output and then writes trace and hashes. A piece is accepted only after
 * its record, hash count, video size and, if wanted, trace have been compared with the plan. The
 * temporaries' names are the shared state: a name is cleared once its file is renamed into place,
 * and abandon deletes whatever is still named, on success as on failure.
 */
#include "capture/CaptureJoin.h"

#include "platform/FileReplace.h"
#include "platform/StopSignal.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

// The pieces are kept: a join given up halfway can be tried again without drawing them anew.
CaptureJoin::~CaptureJoin() { abandon(false); }

// Keeps the first failure, since later ones are often its consequences. The constant false lets a
// caller report and leave in one statement.
bool CaptureJoin::fail(const std::string& text)
{
    if (message.empty()) message = text;
    return false;
}

bool CaptureJoin::open(const CapturePlan& request, int sampleRate, const std::string& hashesPath,
                       const std::string& trace, const std::string& programBuild)
{
    // An earlier join still open loses its temporaries here, while the members still hold their
    // names; its pieces stay.
    abandon(false);
    plan = request;
    tracePath = trace;
    build = programBuild;
    leftBehind.clear();
    message.clear();
    signalled = false;
    // Set before the first step that can fail, because abandon(true) finds the folder through this
    // member even when open returned false.
    parts = piecesFolder(plan);
    if (plan.video) {
        // The folder must take the output before any piece is waited for.
        std::string problem;
        outputTemp = claimCaptureTemporary(plan.path, problem);
        if (outputTemp.empty()) return fail(problem);
        if (plan.sound) audioTemp = plan.path + ".audio.wav";
    } else {
        std::string problem;
        if (!makeCaptureFolder(plan.path, problem)) return fail(problem);
        if (plan.sound) {
            audioFinal = plan.path + "/audio.wav";
            audioTemp = audioFinal + ".part";
        }
    }
    // Must come before the sound and hash files are opened: abandon removes temporaries only while
    // this is true, so a failure below would otherwise leave them on the disk.
    opened = true;
    if (!audioTemp.empty() && !wav.open(audioTemp, sampleRate)) {
        fail(wav.error());
        abandon(false);
        return false;
    }
    if (!hashesPath.empty()) {
        hashes = std::fopen(hashesPath.c_str(), "w");
        if (!hashes) {
            fail("cannot write " + hashesPath + ": " + std::strerror(errno));
            abandon(false);
            return false;
        }
    }
    return true;
}

bool CaptureJoin::writeAudio(const std::int16_t* samples, std::size_t sampleFrames)
{
    if (!opened) return false;
    // No temporary means a plan without sound; the samples are dropped and the call still
    // succeeds, so the caller need not ask.
    if (audioTemp.empty()) return true;
    if (!wav.write(samples, sampleFrames)) return fail(wav.error());
    return true;
}

namespace {
// The complete pieces (their hashes in place) in `folder`; false with `problem` when it
// cannot be read.
bool completePieces(const std::string& folder, std::vector<CapturePiece>& found, std::string& problem)
{
    found.clear();
    std::error_code error;
    // With an error code given, a folder that cannot be read yields the end iterator instead of an
    // exception: the loop is skipped and the code is tested after it.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        CapturePiece piece;
        if (parsePieceHashesName(entry.path().filename().string(), piece)) found.push_back(piece);
    }
    if (error) problem = "cannot read " + folder + ": " + error.message();
    return !error;
}
}

namespace {
// Gives -1 when reading breaks off. A file that cannot be opened counts 0, because a failed open
// sets failbit and not badbit; neither value matches a piece that has frames.
long long countLines(const std::string& path)
{
    std::ifstream in(path);
    long long count = 0;
    for (std::string line; std::getline(in, line);) ++count;
    return in.bad() ? -1 : count;
}

// A missing file gives an empty text here; pieceProblem leaves it to the parser to turn that down.
std::string readText(const std::string& path)
{
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text;
}
}

// Returns the first objection, as words that follow the piece's name in choosePieces' message. The
// record is compared before the files are counted, so a piece made with other settings is reported
// as that and not as incomplete.
std::string CaptureJoin::pieceProblem(const std::string& parts, const CapturePiece& piece, const CapturePlan& plan,
                                      const std::string& build, bool needTrace)
{
    PieceRecord record;
    if (!parsePieceRecord(readText(parts + "/" + pieceRecordName(piece)), record))
        return "has no readable record of how it was made (" + pieceRecordName(piece) + ")";
    const std::string difference = pieceRecordDifference(record, pieceRecordFor(plan, piece, build));
    if (!difference.empty()) return difference;
    const long long hashes = countLines(parts + "/" + pieceHashesName(piece));
    if (hashes != piece.frames())
        return "incomplete: it holds " + std::to_string(hashes) + " hashes for its " + std::to_string(piece.frames()) +
               " frames";
    if (plan.video) {
        std::error_code error;
        const auto bytes = std::filesystem::file_size(parts + "/" + pieceVideoName(piece), error);
        if (error) return "its video " + pieceVideoName(piece) + " is missing";
        // The record holds the size CaptureOutput::finishPiece measured once the video had its
        // final name, so a file replaced or cut short later shows here without being decoded.
        if ((long long)bytes != record.videoBytes)
            return "its video changed since it was made (" + std::to_string(bytes) + " bytes, its record says " +
                   std::to_string(record.videoBytes) + ")";
    }
    if (needTrace && countLines(parts + "/" + pieceTraceName(piece)) != piece.frames())
        return "its trace " + pieceTraceName(piece) + " is missing or incomplete";
    return "";
}

namespace {
// From the first frame on, each piece taken is the longest that starts where the last ended
// and that `why` finds nothing against (it returns "" or what is wrong with the piece), so
// that good pieces of another split do no harm and bad ones are named only when nothing
// else starts there.
template <typename Why>
bool choosePieces(const std::string& folder, long long first, long long last, Why why, std::vector<CapturePiece>& pieces,
                  std::string& problem)
{
    pieces.clear();
    std::vector<CapturePiece> found;
    if (!completePieces(folder, found, problem)) return false;
    long long next = first;
    while (next <= last) {
        // Example for frames 0 to 299 with pieces 0-99, 0-149, 100-199 and 150-299: at 0 the piece
        // 0-149 beats 0-99, next becomes 150, and 150-299 ends the search. 100-199 is never
        // examined, as nothing chosen ends at 99. The pointer stays valid because `found` does not
        // change during the search.
        const CapturePiece* best = nullptr;
        std::string refused;
        for (const CapturePiece& piece : found) {
            // These comparisons come before `why`, which may read several files for each piece. A
            // piece reaching past `last` is passed over, since pieces are taken whole.
            if (piece.first != next || piece.last > last || (best && piece.last <= best->last)) continue;
            const std::string wrong = why(piece);
            if (wrong.empty()) {
                best = &piece;
            } else if (refused.empty()) {
                // Only the first refusal at this frame is kept, and it is used only if no other
                // piece starting here is accepted.
                refused = "the piece " + folder + "/" + pieceStem(piece) + " " + wrong;
            }
        }
        if (!best) {
            problem = !refused.empty() ? refused + ": run its --segment line again"
                                       : "no complete piece in " + folder + " starts at frame " + std::to_string(next) +
                                             " (run its --segment line first)";
            return false;
        }
        pieces.push_back(*best);
        // Piece ends are inclusive, so the next piece must start one frame later: no frame is
        // missing or doubled.
        next = best->last + 1;
    }
    return true;
}
}

bool CaptureJoin::findPieces(const std::string& folder, long long first, long long last,
                             std::vector<CapturePiece>& pieces, std::string& problem)
{
    // With a check that objects to nothing, the name of the hash file alone decides.
    return choosePieces(folder, first, last, [](const CapturePiece&) { return std::string(); }, pieces, problem);
}

bool CaptureJoin::findTrustedPieces(const std::string& folder, const CapturePlan& plan, const std::string& build,
                                    long long first, long long last, bool needTrace, std::vector<CapturePiece>& pieces,
                                    std::string& problem)
{
    auto why = [&](const CapturePiece& piece) { return pieceProblem(folder, piece, plan, build, needTrace); };
    return choosePieces(folder, first, last, why, pieces, problem);
}

// A failure returns with the join still open; the temporaries then go with abandon, which the
// destructor calls at the latest. The pieces are chosen before anything is written, so a missing
// one leaves the output untouched.
bool CaptureJoin::finish(long long first, long long last)
{
    if (!opened) return fail("the join was not opened");
    std::vector<CapturePiece> pieces;
    std::string problem;
    if (!findTrustedPieces(parts, plan, build, first, last, !tracePath.empty(), pieces, problem)) return fail(problem);

    // Every piece holds one hash per frame, and for a video its encoded frames.
    std::vector<std::string> lines;
    // The hashes wait in memory until the output has its final name and only then go into the hash
    // file.
    lines.reserve(std::size_t(last - first + 1));
    for (const CapturePiece& piece : pieces) {
        std::ifstream in(parts + "/" + pieceHashesName(piece));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    // The WAV has to be complete on the disk before ffmpeg reads it or it gets its final name.
    if (!audioTemp.empty() && !wav.close()) return fail(wav.error());

    if (plan.video) {
        // Kept in a member so that abandon can delete it. ffmpeg resolves the names in the list
        // relative to the list's own folder, which is why they are written without a path.
        listFile = parts + "/pieces.ffconcat";
        {
            std::ofstream list(listFile, std::ios::trunc);
            list << "ffconcat version 1.0\n";
            // Each piece lasts exactly its frames: the next one starts on the frame after its
            // last, not where a rounded duration would put it.
            for (const CapturePiece& piece : pieces)
                list << "file '" << pieceVideoName(piece) << "'\nduration " << pieceSeconds(piece, plan.fps) << "\n";
            // Closing flushes the buffer, so a full disk may show only now; the stream is tested
            // afterwards for that reason.
            list.close();
            if (!list) return fail("cannot write " + listFile + ": " + std::strerror(errno));
        }
        const std::string ffmpeg = ProcessPipe::findProgram("ffmpeg");
        if (ffmpeg.empty()) return fail("ffmpeg is not installed, so the pieces cannot be joined");
        // The title, the artist and the chapters, beside the list (both go with the folder).
        const std::string metadata = parts + "/metadata.ffmeta";
        std::string problem;
        if (!writeCaptureMetadata(plan, metadata, problem)) return fail(problem);
        if (!muxer.start(ffmpeg, concatArguments(plan, listFile, audioTemp, outputTemp, metadata))) return fail(muxer.error());
        int exitCode = -1;
        while (!muxer.poll(exitCode)) {
            // Checked at each turn, about every 10 ms, so a stop does not have to wait for ffmpeg
            // to end by itself.
            if (pendingStopSignal()) {
                muxer.stop();
                signalled = true;
                return fail("stopped by a signal: ffmpeg was ended and the unfinished " + plan.path + " removed");
            }
            if (ProcessPipe::stalled(muxer.idleSeconds())) {
                muxer.stop();
                return fail("ffmpeg joining the pieces stalls: it has done nothing for " +
                            std::to_string(ProcessPipe::kStallSeconds) + " s (stopped?), so it was ended");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (exitCode != 0) return fail("ffmpeg failed to join the pieces into " + plan.path + ": " + muxer.lastOutputLine());
        if (!renameOver(outputTemp, plan.path))
            return fail("cannot write " + plan.path + ": " + std::strerror(errno));
        // The temporary has become the output. Had the rename failed, the name would still be set
        // and abandon would delete the file.
        outputTemp.clear();
    } else if (!audioTemp.empty()) {
        if (!renameOver(audioTemp, audioFinal))
            return fail("cannot write " + audioFinal + ": " + std::strerror(errno));
        audioTemp.clear();
    }
    if (!tracePath.empty()) {
        // After the lines the capture wrote of the frames before the first piece.
        std::ofstream trace(tracePath, std::ios::app);
        // Inserting a stream buffer that yields no characters sets failbit, so a trace that has
        // vanished since the check is caught by the test after close.
        for (const CapturePiece& piece : pieces) trace << std::ifstream(parts + "/" + pieceTraceName(piece)).rdbuf();
        trace.close();
        if (!trace) return fail("cannot write the trace to " + tracePath + ": " + std::strerror(errno));
    }
    if (hashes) {
        for (const std::string& line : lines) {
            std::fputs(line.c_str(), hashes);
            std::fputc('\n', hashes);
        }
        // Failed fputs calls leave the stream's error flag set, so one test after the flush covers
        // all the lines.
        const bool written = std::fflush(hashes) == 0 && !std::ferror(hashes);
        std::fclose(hashes);
        hashes = nullptr;
        if (!written) return fail(std::string("cannot write the frame hashes: ") + std::strerror(errno));
    }
    // For a video this also deletes the separate sound file, which is now contained in the output,
    // and the list.
    abandon(true);
    return true;
}

void CaptureJoin::abandon(bool removePieces)
{
    if (opened) {
        opened = false;
        // ffmpeg is ended and the files are closed before they are deleted, so nothing goes on
        // writing to them.
        muxer.stop();
        wav.close();
        if (hashes) std::fclose(hashes);
        hashes = nullptr;
        for (const std::string& file : {audioTemp, outputTemp, listFile}) {
            // A file that was never created or is already gone counts as removed; other failures
            // are collected for leftovers().
            if (file.empty() || std::remove(file.c_str()) == 0 || errno == ENOENT) continue;
            leftBehind += (leftBehind.empty() ? "" : ", ") + file + " (" + std::strerror(errno) + ")";
        }
        audioTemp.clear();
        outputTemp.clear();
        listFile.clear();
    }
    // Also after a failed open, whose temporaries are already gone: the pieces' folder was
    // made before it.
    std::error_code error;
    // remove_all reports failure as the largest uintmax_t. A folder that does not exist gives 0
    // and is no error.
    if (removePieces && !parts.empty() && std::filesystem::remove_all(parts, error) == static_cast<std::uintmax_t>(-1))
        leftBehind += (leftBehind.empty() ? "" : ", ") + parts + " (" + error.message() + ")";
}
