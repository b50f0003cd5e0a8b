#include "capture/ParallelCapture.h"

#include "platform/StopSignal.h"
#include "platform/MusicOutput.h"
#include "platform/ProcessPipe.h"
#include "platform/ProgramPath.h"
#include "capture/CaptureJoin.h"
#include "capture/CaptureProgress.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

// A piece's process: its command line, its pipe, what it said of its progress.
struct PieceProcess {
    CapturePiece piece;
    ProcessPipe process;
    long written = 0;
    bool started = false;
    bool ended = false;
};

namespace {
// The pieces' processes, not started, the longest first, so that the last to start are the
// short ones.
std::vector<std::unique_ptr<PieceProcess>> longestFirst(const std::vector<CapturePiece>& pieces)
{
    std::vector<std::unique_ptr<PieceProcess>> processes;
    for (const CapturePiece& piece : pieces) {
        processes.push_back(std::make_unique<PieceProcess>());
        processes.back()->piece = piece;
    }
    std::stable_sort(processes.begin(), processes.end(),
                     [](const auto& a, const auto& b) { return a->piece.frames() > b->piece.frames(); });
    return processes;
}

// Mesa's rasterizer starts a thread per core in every process, and x264 more than one per
// core; the pieces share the cores among them instead (the pixels are the same with any
// number of threads). Returns the cores of one piece.
int shareCores(int jobs, std::size_t pieces)
{
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));
    const int running = std::max(1, std::min(jobs, int(pieces)));
    const int share = std::max(1, cores / running);
    if (!std::getenv("LP_NUM_THREADS")) setEnvironmentVariable("LP_NUM_THREADS", std::to_string(share).c_str());
    return share;
}

// Takes what each started piece said of its progress and whether it ended. Returns the
// frames all pieces have written; `running` counts those still drawing, and `failure` gets
// the first that failed (unless a stop signal ended it).
long lookAtPieces(std::vector<std::unique_ptr<PieceProcess>>& processes, int& running, bool& allEnded,
                  std::string& failure)
{
    long done = 0;
    running = 0;
    allEnded = true;
    for (auto& p : processes) {
        if (p->started && !p->ended) {
            int exitCode = -1;
            long said = 0;
            const std::string lastLine = p->process.lastOutputLine();
            if (CaptureProgress::parsePlainLine(lastLine, said)) p->written = said;
            const std::string name =
                "the piece of frames " + std::to_string(p->piece.first) + "-" + std::to_string(p->piece.last);
            if (p->process.poll(exitCode)) {
                p->ended = true;
                if (exitCode == 0) {
                    p->written = long(p->piece.frames());
                } else if (failure.empty() && !pendingStopSignal()) {
                    // A piece killed says nothing of it: its last line is only its progress.
                    const int signal = p->process.endSignal();
                    failure = signal ? name + " was killed by " + ProcessPipe::signalName(signal) + " (its last words: " +
                                           (lastLine.empty() ? std::string("none") : lastLine) + ")"
                                     : name + " failed: " + lastLine;
                }
            } else {
                ++running;
                // A piece reports at least twice a second while it runs and ends a stalled
                // encoder of its own after kStallSeconds: one silent for twice that is stuck.
                const double idle = p->process.idleSeconds();
                if (idle >= 2 * ProcessPipe::kStallSeconds && failure.empty()) {
                    failure = name + " stalls: it has done nothing for " + std::to_string(int(idle)) + " s (stopped?)";
                }
            }
        }
        done += p->written;
        allEnded = allEnded && p->ended;
    }
    return done;
}

// "; cannot remove X (reason)" for what the join left behind, "" when nothing.
std::string leftoversNote(const CaptureJoin& output)
{
    return output.leftovers().empty() ? "" : "; cannot remove " + output.leftovers();
}

// Every piece is asked to stop and clean up after itself; one that has not within ten
// seconds is ended.
void stopPieces(std::vector<std::unique_ptr<PieceProcess>>& processes)
{
    for (auto& p : processes) {
        if (p->started && !p->ended) p->process.interrupt();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (auto& p : processes) {
        if (!p->started || p->ended) continue;
        int exitCode = -1;
        while (!p->process.poll(exitCode) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        p->process.stop();
        p->ended = true;
    }
}
}

ParallelCapture::ParallelCapture(const PieceRun& run) : work(run) {}

ParallelCapture::~ParallelCapture() = default;

std::vector<std::string> ParallelCapture::pieceArguments(const CapturePiece& piece) const
{
    std::vector<std::string> a = captureSharedArguments(work.dataFolder, work.plan, work.options);
    a.push_back("--segment");
    a.push_back(std::to_string(piece.first) + "-" + std::to_string(piece.last));
    return a;
}

std::vector<std::string> ParallelCapture::joinArguments() const
{
    std::vector<std::string> a = captureSharedArguments(work.dataFolder, work.plan, work.options);
    a.push_back("--join");
    a.push_back(std::to_string(work.first) + "-" + std::to_string(work.last));
    if (!work.hashesPath.empty()) {
        a.push_back("--frame-hashes");
        a.push_back(work.hashesPath);
    }
    if (!work.tracePath.empty()) {
        a.push_back("--trace");
        a.push_back(work.tracePath);
    }
    return a;
}

void ParallelCapture::printCommands(const std::vector<CapturePiece>& pieces, std::FILE* out, std::FILE* notes) const
{
    // What a run before left in the parts folder: pieces the join would refuse, and
    // temporaries of runs that stopped (or still run).
    const std::string parts = piecesFolder(work.plan);
    std::string stale;
    int unfinished = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(parts, error)) {
        const std::string file = entry.path().filename().string();
        CapturePiece piece;
        if (file.size() > 5 && file.compare(file.size() - 5, 5, ".part") == 0) {
            ++unfinished;
        } else if (parsePieceHashesName(file, piece)) {
            const std::string why = CaptureJoin::pieceProblem(parts, piece, work.plan, work.build, false);
            if (!why.empty()) stale += (stale.empty() ? "" : "; ") + pieceStem(piece) + " " + why;
        }
    }
    if (!stale.empty() || unfinished > 0) {
        std::fprintf(notes, "durvo: %s holds %s%s%s%s; the join refuses such pieces: run their lines again, or remove them\n",
                     parts.c_str(), stale.empty() ? "" : "pieces that do not fit these lines (", stale.c_str(),
                     stale.empty() ? "" : ")",
                     unfinished > 0 ? ((stale.empty() ? "" : " and ") + std::to_string(unfinished) +
                                       " unfinished files (*.part) of runs that stopped or still run")
                                          .c_str()
                                    : "");
    }

    for (const CapturePiece& piece : pieces) {
        std::vector<std::string> words = {work.program};
        for (const std::string& a : pieceArguments(piece)) words.push_back(a);
        std::fprintf(out, "%s\n", shellCommandLine(words).c_str());
    }
    std::vector<std::string> words = {work.program};
    for (const std::string& a : joinArguments()) words.push_back(a);
    std::fprintf(out, "%s\n", shellCommandLine(words).c_str());
    std::fflush(out);
}

bool ParallelCapture::writeSound(CaptureJoin& output, long long frames)
{
    MusicOutput& music = MusicOutput::instance();
    const unsigned bytesPerSecond = music.bytesPerSecond();
    const FrameRate fps = work.plan.fps;
    // The same steps as a capture in one process: frame n's sound runs from its position to
    // the next frame's, kept from the first frame on.
    auto playTo = [&](unsigned long long target, bool keep) {
        if (target <= soundPosition) return;
        music.advance(std::uint32_t(target - soundPosition));
        soundPosition = target;
        std::size_t count = 0;
        const std::int16_t* samples = music.playedSamples(count);
        if (keep && !soundFailed && !output.writeAudio(samples, count / 2)) soundFailed = true;
    };
    for (long long i = 0; i < frames && soundFrame <= work.last + 1; ++i, ++soundFrame) {
        playTo(captureFramePosition(soundFrame, bytesPerSecond, fps), soundFrame - 1 >= work.first);
    }
    return soundFrame > work.last + 1 || soundFailed;
}

bool ParallelCapture::startPieces(std::vector<std::unique_ptr<PieceProcess>>& processes, int jobs, int& running,
                                  std::string& failure)
{
    for (auto& p : processes) {
        if (running >= jobs) break;
        if (p->started) continue;
        std::vector<std::string> arguments = pieceArguments(p->piece);
        arguments.push_back("--progress-lines");
        p->started = true;
        // This very program, even when its file was replaced while it runs.
        if (!p->process.start(programToStartAgain(), arguments)) {
            p->ended = true;
            failure = p->process.error();
            return false;
        }
        ++running;
    }
    return true;
}

std::string ParallelCapture::drawPieces(std::vector<std::unique_ptr<PieceProcess>>& processes, int jobs,
                                        CaptureJoin& output, CaptureProgress& progress)
{
    std::string failure;
    bool soundDone = false;
    for (;;) {
        int running = 0;
        bool allEnded = true;
        const long done = lookAtPieces(processes, running, allEnded, failure);
        if (!failure.empty() || pendingStopSignal()) break;
        const int before = running;
        if (!startPieces(processes, jobs, running, failure)) break;
        if (running > before) allEnded = false;
        if (!soundDone) {
            // About ten seconds of sound between two looks at the pieces.
            soundDone = writeSound(output, 600);
            if (soundFailed && failure.empty()) failure = output.error();
        }
        progress.frameDone(done, work.first + done, running);
        if (allEnded && soundDone) break;
        if (soundDone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return failure;
}

int ParallelCapture::run(const std::vector<CapturePiece>& pieces, int jobs)
{
    const std::string parts = piecesFolder(work.plan);
    std::error_code error;
    if (std::filesystem::exists(parts, error)) {
        std::fprintf(stderr,
                     "durvo: %s is in the way: the pieces of another capture? Join them with --join, or remove it\n",
                     parts.c_str());
        return 2;
    }
    std::filesystem::create_directories(parts, error);
    if (error) {
        std::fprintf(stderr, "durvo: cannot make the folder %s: %s\n", parts.c_str(), error.message().c_str());
        return 2;
    }
    CaptureJoin output;
    if (!output.open(work.plan, work.sampleRate, work.hashesPath, work.tracePath, work.build)) {
        // The folder may have stopped taking changes since the pieces' folder was made: what
        // could not be removed is named, as after a failed join.
        output.abandon(true);
        std::fprintf(stderr, "durvo: %s%s\n", output.error().c_str(), leftoversNote(output).c_str());
        return 2;
    }
    // A second signal must not end this process before the pieces and temporaries are gone.
    holdRepeatedStopSignals(true);
    std::vector<std::unique_ptr<PieceProcess>> processes = longestFirst(pieces);
    if (jobs < 1) jobs = 1;
    const int share = shareCores(jobs, processes.size());
    if (work.plan.video && work.options.encoderThreads == 0) work.options.encoderThreads = share;
    const long long total = work.last - work.first + 1;
    CaptureProgress progress(work.first, total, work.progressLines);
    const std::string failure = drawPieces(processes, jobs, output, progress);

    if (!failure.empty() || pendingStopSignal()) {
        stopPieces(processes);
        output.abandon(true);
        progress.clear();
        holdRepeatedStopSignals(false);
        const std::string left = leftoversNote(output);
        if (!failure.empty()) {
            std::fprintf(stderr, "durvo: %s%s\n", failure.c_str(), left.c_str());
            return 2;
        }
        std::fprintf(stderr, "durvo: stopped by a signal: the pieces and temporary files were removed%s\n", left.c_str());
        return 128 + pendingStopSignal();
    }

    const bool joined = output.finish(work.first, work.last);
    if (!joined) output.abandon(true);
    progress.clear();
    holdRepeatedStopSignals(false);
    if (!joined) {
        std::fprintf(stderr, "durvo: %s%s\n", output.error().c_str(), leftoversNote(output).c_str());
        return output.stopped() ? 128 + pendingStopSignal() : 2;
    }
    if (!output.leftovers().empty()) std::fprintf(stderr, "durvo: warning:%s\n", leftoversNote(output).c_str() + 1);
    progress.finish(long(total), work.plan.video ? work.plan.path : work.plan.path + "/", false);
    return pendingStopSignal() ? 128 + pendingStopSignal() : 0;
}

int ParallelCapture::join()
{
    CaptureJoin output;
    std::vector<CapturePiece> pieces;
    std::string problem;
    // Refused before the sound is written when a piece is missing or not to be trusted.
    if (!CaptureJoin::findTrustedPieces(piecesFolder(work.plan), work.plan, work.build, work.first, work.last,
                                        !work.tracePath.empty(), pieces, problem)) {
        std::fprintf(stderr, "durvo: %s\n", problem.c_str());
        return 2;
    }
    if (!output.open(work.plan, work.sampleRate, work.hashesPath, work.tracePath, work.build)) {
        std::fprintf(stderr, "durvo: %s\n", output.error().c_str());
        return 2;
    }
    holdRepeatedStopSignals(true);
    while (!writeSound(output, 600)) {
        if (pendingStopSignal()) break;
    }
    bool joined = !soundFailed && !pendingStopSignal() && output.finish(work.first, work.last);
    // The pieces were made elsewhere: they stay for another try when the join fails.
    if (!joined) output.abandon(false);
    holdRepeatedStopSignals(false);
    if (pendingStopSignal()) {
        std::fprintf(stderr, "durvo: stopped by a signal: the join's temporary files were removed%s\n",
                     leftoversNote(output).c_str());
        return 128 + pendingStopSignal();
    }
    if (!joined) {
        std::fprintf(stderr, "durvo: %s%s\n", output.error().c_str(), leftoversNote(output).c_str());
        return 2;
    }
    std::fprintf(stderr, "capture: %lld frames joined into %s\n", work.last - work.first + 1,
                 work.plan.video ? work.plan.path.c_str() : (work.plan.path + "/").c_str());
    return 0;
}
