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

CaptureJoin::~CaptureJoin() { abandon(false); }

bool CaptureJoin::fail(const std::string& text)
{
    if (message.empty()) message = text;
    return false;
}

bool CaptureJoin::open(const CapturePlan& request, int sampleRate, const std::string& hashesPath)
{
    abandon(false);
    plan = request;
    message.clear();
    signalled = false;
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
    if (audioTemp.empty()) return true;
    if (!wav.write(samples, sampleFrames)) return fail(wav.error());
    return true;
}

bool CaptureJoin::findPieces(const std::string& folder, long long first, long long last,
                             std::vector<CapturePiece>& pieces, std::string& problem)
{
    pieces.clear();
    std::vector<CapturePiece> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        CapturePiece piece;
        if (parsePieceHashesName(entry.path().filename().string(), piece)) found.push_back(piece);
    }
    if (error) {
        problem = "cannot read " + folder + ": " + error.message();
        return false;
    }
    // From the first frame on, each piece taken is the longest that starts where the last
    // ended, so that pieces of another split left in the folder do no harm.
    long long next = first;
    while (next <= last) {
        const CapturePiece* best = nullptr;
        for (const CapturePiece& piece : found) {
            if (piece.first == next && piece.last <= last && (!best || piece.last > best->last)) best = &piece;
        }
        if (!best) {
            problem = "no complete piece in " + folder + " starts at frame " + std::to_string(next) +
                      " (run its --segment line first)";
            return false;
        }
        pieces.push_back(*best);
        next = best->last + 1;
    }
    return true;
}

bool CaptureJoin::finish(long long first, long long last)
{
    if (!opened) return fail("the join was not opened");
    std::vector<CapturePiece> pieces;
    std::string problem;
    if (!findPieces(parts, first, last, pieces, problem)) return fail(problem);

    // Every piece holds one hash per frame, and for a video its encoded frames.
    std::vector<std::string> lines;
    lines.reserve(std::size_t(last - first + 1));
    for (const CapturePiece& piece : pieces) {
        const std::string name = parts + "/" + pieceHashesName(piece);
        std::ifstream in(name);
        long long count = 0;
        for (std::string line; std::getline(in, line); ++count) lines.push_back(line);
        if (count != piece.frames()) {
            return fail(name + " holds " + std::to_string(count) + " hashes for its " + std::to_string(piece.frames()) +
                        " frames");
        }
        if (plan.video && !std::filesystem::is_regular_file(parts + "/" + pieceVideoName(piece)))
            return fail("the piece " + parts + "/" + pieceVideoName(piece) + " is missing");
    }
    if (!audioTemp.empty() && !wav.close()) return fail(wav.error());

    if (plan.video) {
        listFile = parts + "/pieces.ffconcat";
        {
            std::ofstream list(listFile, std::ios::trunc);
            list << "ffconcat version 1.0\n";
            // Each piece lasts exactly its frames: the next one starts on the frame after its
            // last, not where a rounded duration would put it.
            for (const CapturePiece& piece : pieces)
                list << "file '" << pieceVideoName(piece) << "'\nduration " << pieceSeconds(piece, plan.fps) << "\n";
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
            if (pendingStopSignal()) {
                muxer.stop();
                signalled = true;
                return fail("stopped by a signal: ffmpeg was ended and the unfinished " + plan.path + " removed");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (exitCode != 0) return fail("ffmpeg failed to join the pieces into " + plan.path + ": " + muxer.lastOutputLine());
        if (!renameOver(outputTemp, plan.path))
            return fail("cannot write " + plan.path + ": " + std::strerror(errno));
        outputTemp.clear();
    } else if (!audioTemp.empty()) {
        if (!renameOver(audioTemp, audioFinal))
            return fail("cannot write " + audioFinal + ": " + std::strerror(errno));
        audioTemp.clear();
    }
    if (hashes) {
        for (const std::string& line : lines) {
            std::fputs(line.c_str(), hashes);
            std::fputc('\n', hashes);
        }
        const bool written = std::fflush(hashes) == 0 && !std::ferror(hashes);
        std::fclose(hashes);
        hashes = nullptr;
        if (!written) return fail(std::string("cannot write the frame hashes: ") + std::strerror(errno));
    }
    abandon(true);
    return true;
}

void CaptureJoin::abandon(bool removePieces)
{
    if (!opened) return;
    opened = false;
    muxer.stop();
    wav.close();
    if (hashes) std::fclose(hashes);
    hashes = nullptr;
    for (const std::string& file : {audioTemp, outputTemp, listFile}) {
        if (!file.empty()) std::remove(file.c_str());
    }
    audioTemp.clear();
    outputTemp.clear();
    listFile.clear();
    std::error_code ignored;
    if (removePieces) std::filesystem::remove_all(parts, ignored);
}
