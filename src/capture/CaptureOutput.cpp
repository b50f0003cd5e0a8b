/*
 * Writes a capture as it is drawn, either to a video through ffmpeg or to a folder of PNG frames,
 * whole or as one piece for a later join. After open, frames go through the pipeline's workers and
 * sound goes to its own encoder or a WAV; close drains both, checks each stage and renames the
 * results. Files are made under temporary names, and a name is cleared once its file is in place,
 * so removeTemporaries can run after success and failure alike. The first failure stays in the
 * message and decides what close returns; a repeated stop signal sets gaveUp, which skips the
 * remaining steps.
 */
#include "capture/CaptureOutput.h"

#include "capture/CapturePieces.h"
#include "platform/FileReplace.h"
#include "platform/StopSignal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

CaptureOutput::~CaptureOutput()
{
    abandon();
    // open can fail after the hash file was opened but before the capture counts as open; abandon
    // then returns at once and the file is closed here.
    if (hashes) std::fclose(hashes);
}

void CaptureOutput::abandon()
{
    if (!opened) return;
    // Recorded first, so that it stands unless an earlier failure already gave the reason.
    fail("the capture was not completed");
    // The encoders are stopped before the pipeline is finished: a writer blocked on the encoder's
    // full pipe is freed only when the encoder ends. The hash file is closed after that, because
    // the pipeline was given it too.
    encoder.stop();
    soundEncoder.stop();
    pipeline.finish();
    wav.close();
    if (hashes) std::fclose(hashes);
    hashes = nullptr;
    removeTemporaries();
    opened = false;
    holdRepeatedStopSignals(false);
}

int CaptureOutput::workerCount(CaptureCodec codec)
{
    const int cores = int(std::thread::hardware_concurrency());
    // PNG compression is the slowest stage at every size; a conversion to the encoder's pixels
    // takes a few milliseconds a frame, well below the drawing's time.
    if (codec == CaptureCodec::Png) return cores / 2 < 2 ? 2 : (cores / 2 > 8 ? 8 : cores / 2);
    return 3;
}

bool CaptureOutput::fail(const std::string& text)
{
    // close also reads an empty message as "nothing has failed so far", so each failure has to
    // pass through here.
    if (message.empty()) message = text;
    return false;
}

void CaptureOutput::removeTemporaries()
{
    // A video piece has the same name in videoTemp and outputTemp; the second removal then meets
    // ENOENT, which counts as gone.
    for (const std::string& file : {videoTemp, audioTemp, outputTemp, hashesTemp, companionTemp, recordTemp, metadataTemp}) {
        if (file.empty() || std::remove(file.c_str()) == 0 || errno == ENOENT) continue;
        // Said, so that nobody takes it for a finished file or wonders where the space went.
        leftBehind += (leftBehind.empty() ? "" : ", ") + file + " (" + std::strerror(errno) + ")";
    }
    videoTemp.clear();
    audioTemp.clear();
    outputTemp.clear();
    hashesTemp.clear();
    companionTemp.clear();
    recordTemp.clear();
    metadataTemp.clear();
}

// Only notes the names: finishPiece does the rename, and any other ending deletes the temporary.
// open does not reset the names, so this may be called before it, provided no earlier capture is
// still open.
void CaptureOutput::keepWithPiece(const std::string& temporary, const std::string& final)
{
    companionTemp = temporary;
    companionFinal = final;
}

bool CaptureOutput::claimFiles()
{
    if (!plan.video) {
        std::string problem;
        if (!makeCaptureFolder(plan.path, problem)) return fail(problem);
        if (plan.sound) {
            audioFinal = plan.path + "/audio.wav";
            audioTemp = audioFinal + ".part";
        }
        return true;
    }
    ffmpegPath = ProcessPipe::findProgram("ffmpeg");
    if (ffmpegPath.empty()) {
        return fail("ffmpeg is not installed, so no video file can be made; capture to a folder instead "
                    "(--capture DIR/ writes PNG frames and audio.wav)");
    }
    // The final name is written only by the rename of a complete file; this temporary also
    // shows at once whether the folder takes files.
    std::string problem;
    // A piece's temporaries are of this run alone: the same piece may be drawn twice at once.
    outputTemp = claimCaptureTemporary(plan.piece ? plan.pieceVideo : plan.path, problem, plan.piece);
    if (outputTemp.empty()) return fail(problem);
    // A piece is encoded straight into its temporary: it is joined later, with the others.
    videoTemp = plan.piece ? outputTemp : plan.path + ".video.nut";
    if (plan.sound) audioTemp = plan.path + (plan.soundCodec == SoundCodec::Aac ? ".audio.m4a" : ".audio.mka");
    return true;
}

// Outside a piece the hashes are written straight under their own name; hashesTemp stays empty, so
// removeTemporaries does not touch them.
bool CaptureOutput::openHashes(const std::string& hashesPath)
{
    // A piece's hashes say that it is complete: they too get their name only then.
    if (plan.piece) {
        hashesFinal = hashesPath;
        hashesTemp = runTemporary(hashesPath);
    }
    const std::string& hashesFile = plan.piece ? hashesTemp : hashesPath;
    hashes = std::fopen(hashesFile.c_str(), "w");
    if (!hashes) return fail("cannot write " + hashesFile + ": " + std::strerror(errno));
    return true;
}

// Starts the stages one by one, and each failure undoes the stages before it, since abandon does
// nothing until `opened` is set. The pipeline comes last because it is handed the running encoder
// and the open hash file.
bool CaptureOutput::open(const CapturePlan& request, int sampleRate, const std::string& hashesPath)
{
    // An earlier capture is completed, not thrown away, before its names are overwritten.
    if (opened) close();
    plan = request;
    message.clear();
    leftBehind.clear();
    gaveUp = false;
    videoTemp.clear();
    audioTemp.clear();
    metadataTemp.clear();
    outputTemp.clear();
    audioFinal.clear();
    hashesTemp.clear();
    hashesFinal.clear();
    recordTemp.clear();
    const bool piece = plan.piece;
    // The sound runs across all the pieces, so CaptureJoin writes it once and a piece carries
    // none.
    if (piece) plan.sound = false;
    if (piece && plan.video && plan.pieceVideo.empty()) return fail("a piece of a video capture needs its file name");
    if (plan.width <= 0 || plan.height <= 0 || !plan.fps.valid()) return fail("the capture needs a positive size and frame rate");
    if (!claimFiles()) return false;
    // A video's sound is encoded by its own ffmpeg while the frames are drawn, so that the
    // join at the end only copies it; a folder keeps it as a WAV.
    if (!audioTemp.empty() && !plan.video && !wav.open(audioTemp, sampleRate)) {
        fail(wav.error());
        removeTemporaries();
        return false;
    }
    soundEncoder.setBackgroundWork(true);
    if (!audioTemp.empty() && plan.video &&
        !soundEncoder.start(ffmpegPath, soundEncoderArguments(plan, sampleRate, audioTemp))) {
        fail(soundEncoder.error());
        removeTemporaries();
        return false;
    }
    if (!hashesPath.empty() && !openHashes(hashesPath)) {
        wav.close();
        soundEncoder.stop();
        removeTemporaries();
        return false;
    }
    encoder.setBackgroundWork(true);
    if (plan.video && !encoder.start(ffmpegPath, encoderArguments(plan, videoTemp))) {
        fail(encoder.error());
        wav.close();
        soundEncoder.stop();
        removeTemporaries();
        return false;
    }
    CapturePipeline::Work work = CapturePipeline::Work::Png;
    // The pixel work follows what the encoder is to receive; a folder has no encoder, so its
    // workers make PNG files.
    if (plan.video) work = playerConvertsToYuv420(plan) ? CapturePipeline::Work::Yuv420 : CapturePipeline::Work::Gbrp;
    pipeline.start(work, plan.width, plan.height, workerCount(plan.codec), plan.video ? &encoder : nullptr, plan.path,
                   hashes);
    opened = true;
    // Paired with the call with false in close and abandon; waitFor and close act on a repeated
    // signal in between.
    holdRepeatedStopSignals(true);
    return true;
}

bool CaptureOutput::writeFrame(const std::uint8_t* rgbBottomUp, long frameNumber)
{
    if (!opened) return false;
    if (!pipeline.submit(rgbBottomUp, frameNumber)) return fail(pipeline.error());
    return true;
}

// First half of drawing straight into the pipeline's memory: the caller fills the buffer, then
// passes it on with writeFrame(frameNumber). Null means no open capture or a failed pipeline, and
// only the second leaves a message.
std::uint8_t* CaptureOutput::nextFrame()
{
    if (!opened) return nullptr;
    std::uint8_t* rgb = pipeline.nextSlot();
    if (!rgb) fail(pipeline.error());
    return rgb;
}

bool CaptureOutput::writeFrame(long frameNumber)
{
    if (!opened) return false;
    if (!pipeline.fillSlot(frameNumber)) return fail(pipeline.error());
    return true;
}

bool CaptureOutput::writeAudio(const std::int16_t* samples, std::size_t sampleFrames)
{
    if (!opened) return false;
    if (audioTemp.empty()) return true;
    if (plan.video) {
        // Two channels of 16-bit samples make 4 bytes per sample frame: 1024 sample frames are
        // 4096 bytes.
        if (!soundEncoder.write(samples, sampleFrames * 2 * sizeof(std::int16_t)))
            return fail("ffmpeg encoding the sound stopped taking it: " + soundEncoder.writeFailure());
        return true;
    }
    if (!wav.write(samples, sampleFrames)) return fail(wav.error());
    return true;
}

// False means only that a repeated stop signal arrived, with the program still running for close
// to stop. A stall returns true with exit code -1 and its message already set, so the caller's own
// text about the failed exit does not replace it.
bool CaptureOutput::waitFor(ProcessPipe& program, int& exitCode, const char* what)
{
    while (!program.poll(exitCode)) {
        if (repeatedStopSignal()) return false;
        const double idle = program.idleSeconds();
        if (ProcessPipe::stalled(idle)) {
            char text[200];
            std::snprintf(text, sizeof text, "ffmpeg %s stalls: it has done nothing for %.0f s (stopped?), so it was ended",
                          what, idle);
            fail(text);
            program.stop();
            exitCode = -1;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Waits for the encoders even when `ok` comes in false, so that they end in order; only the
// joining and the renames depend on it. Returns the verdict so far, while giving up is told
// through gaveUp.
bool CaptureOutput::finishVideo(bool ok)
{
    const bool piece = plan.piece;
    int exitCode = -1;
    // The end of its input is what tells ffmpeg to write out the frames it still holds and exit.
    encoder.closeInput();
    if (!waitFor(encoder, exitCode, "encoding the video")) {
        gaveUp = true;
    } else if (exitCode != 0 && ok) {
        ok = fail("ffmpeg failed to encode the video: " + encoder.lastOutputLine());
    }
    if (ok && !gaveUp && piece) {
        if (!renameOver(outputTemp, plan.pieceVideo)) {
            ok = fail("cannot write " + plan.pieceVideo + ": " + std::strerror(errno));
        } else {
            // Both names meant the one file that has just become the piece; neither may be left
            // for removal.
            outputTemp.clear();
            videoTemp.clear();
        }
    }
    if (!audioTemp.empty() && !gaveUp) {
        if (!waitFor(soundEncoder, exitCode, "encoding the sound")) {
            gaveUp = true;
        } else if (exitCode != 0 && ok) {
            ok = fail("ffmpeg failed to encode the sound: " + soundEncoder.lastOutputLine());
        }
    }
    // The join needs both encoded files complete, so it starts only after both encoders have ended
    // well. A piece skips it, its picture being already in place.
    if (ok && !gaveUp && !piece) {
        metadataTemp = plan.path + ".metadata.ffmeta";
        std::string problem;
        if (!writeCaptureMetadata(plan, metadataTemp, problem)) {
            ok = fail(problem);
        } else if (!muxer.start(ffmpegPath, muxArguments(plan, videoTemp, audioTemp, outputTemp, true, metadataTemp))) {
            ok = fail(muxer.error());
        } else if (!waitFor(muxer, exitCode, "joining the picture and the sound")) {
            gaveUp = true;
        } else if (exitCode != 0) {
            ok = fail("ffmpeg failed to write " + plan.path + ": " + muxer.lastOutputLine());
        }
    }
    if (ok && !gaveUp && !piece && !renameOver(outputTemp, plan.path)) {
        ok = fail("cannot write " + plan.path + ": " + std::strerror(errno));
    }
    // videoTemp, audioTemp and metadataTemp stay set on purpose: for a whole video they were only
    // input to the join, and close removes them.
    if (ok && !gaveUp) outputTemp.clear();
    return ok;
}

// Puts a piece's files in place in the order that makes it count: companion, record, then hashes.
// CaptureJoin looks for pieces by the names of their hash files, so a run that breaks off earlier
// leaves nothing it would take for a piece.
bool CaptureOutput::finishPiece()
{
    auto place = [&](std::string& temporary, const std::string& final) {
        // An empty name means there is nothing to place, such as no companion or no hashes, and
        // counts as success.
        if (temporary.empty()) return true;
        if (!renameOver(temporary, final)) return fail("cannot write " + final + ": " + std::strerror(errno));
        temporary.clear();
        return true;
    };
    if (!place(companionTemp, companionFinal)) return false;
    const CapturePiece piece{plan.pieceFirst, plan.pieceLast};
    PieceRecord record = pieceRecordFor(plan, piece, plan.build);
    record.frames = framesWritten();
    if (plan.video) {
        std::error_code error;
        // Measured on the final file, which finishVideo has already renamed;
        // CaptureJoin::pieceProblem compares this size before it accepts the piece.
        const auto bytes = std::filesystem::file_size(plan.pieceVideo, error);
        if (error) return fail("cannot read " + plan.pieceVideo + ": " + error.message());
        record.videoBytes = (long long)bytes;
    }
    const std::string recordFinal = piecesFolder(plan) + "/" + pieceRecordName(piece);
    recordTemp = runTemporary(recordFinal);
    {
        std::ofstream out(recordTemp, std::ios::trunc);
        out << pieceRecordText(record);
        out.close();
        if (!out) return fail("cannot write " + recordFinal + ": " + std::strerror(errno));
    }
    // The hashes come last: a piece with its hashes in place is complete.
    return place(recordTemp, recordFinal) && place(hashesTemp, hashesFinal);
}

bool CaptureOutput::close()
{
    // A second close, or one after a failed open, repeats the verdict instead of doing the work
    // again.
    if (!opened) return message.empty();
    opened = false;
    bool ok = message.empty();
    // The frames in flight are passed on first; a second signal meanwhile stops the encoder,
    // which also frees a writer waiting on its pipe.
    while (!pipeline.waitUntilWritten(50)) {
        if (plan.video && repeatedStopSignal()) break;
    }
    if (plan.video && repeatedStopSignal()) {
        gaveUp = true;
        encoder.stop();
        soundEncoder.stop();
    }
    // Called after giving up as well, so that the pipeline is done with the encoder and the hash
    // file before they are dealt with below.
    if (!pipeline.finish()) ok = fail(pipeline.error());
    if (!audioTemp.empty() && !plan.video && !wav.close()) ok = fail(wav.error());
    // The sound has kept up with the frames: it ends while the video's encoder empties.
    if (!audioTemp.empty() && plan.video) soundEncoder.closeInput();
    if (hashes) {
        if (std::fflush(hashes) != 0 || std::ferror(hashes)) ok = fail(std::string("cannot write the frame hashes: ") + std::strerror(errno));
        std::fclose(hashes);
        hashes = nullptr;
    }
    // finishVideo comes before finishPiece, which needs the video under its final name to measure
    // it.
    if (plan.video && !gaveUp) ok = finishVideo(ok);
    if (ok && !gaveUp && plan.piece) ok = finishPiece();
    if (!plan.video && ok && !gaveUp && !audioTemp.empty()) {
        if (!renameOver(audioTemp, audioFinal)) {
            ok = fail("cannot write " + audioFinal + ": " + std::strerror(errno));
        } else {
            audioTemp.clear();
        }
    }
    if (gaveUp) {
        encoder.stop();
        soundEncoder.stop();
        muxer.stop();
        ok = false;
        // Assigned directly because fail would keep an earlier text, for instance a pipeline error
        // that only followed from stopping the encoder.
        message = "stopped by a second signal: ffmpeg was ended and the unfinished " + plan.path +
                  " and its temporary files were removed";
    }
    // Needed after success too: it clears away the join's inputs, while finished files are spared
    // because their names were emptied at the rename.
    removeTemporaries();
    holdRepeatedStopSignals(false);
    return ok;
}
