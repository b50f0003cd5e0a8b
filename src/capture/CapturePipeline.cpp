/*
 * Passes frames from the calling thread through a pool of workers to one writer thread, over a
 * ring of slots. A slot's state goes Free, Filled, Working, Done and back to Free, and in each
 * state one thread at a time has its buffers, so converting and writing need no mutex. Workers may
 * finish out of order; the writer restores the order by waiting for the next slot in turn. The
 * first failure recorded stops new frames, and those already queued drain undelivered. Calls run
 * start, then nextSlot and fillSlot in pairs (or submit), then finish.
 */
#include "capture/CapturePipeline.h"

#include "image/VideoPixels.h"
#include "platform/BackgroundWork.h"
#include "platform/FileReplace.h"
#include "platform/StopSignal.h"
#include "platform/ProcessPipe.h"

#include <cerrno>
#include <chrono>
#include <cstring>

CapturePipeline::~CapturePipeline() { finish(); }

// Must match the buffers start() gives each slot. At 1920x1080 the RGBA picture is 8294400 bytes,
// and Gbrp adds 6220800 for its three planes, 14515200 in all; Png adds nothing here.
std::size_t CapturePipeline::slotBytes(Work work, int width, int height)
{
    const std::size_t read = std::size_t(width) * height * slotPixelBytes;
    switch (work) {
    case Work::Yuv420: return read + yuv420Bytes(width, height);
    case Work::Gbrp: return read + std::size_t(width) * height * 3;
    case Work::Png: return read;
    }
    return read;
}

namespace {
constexpr std::uint64_t kFnvOffset = 1469598103934665603ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// Takes the running hash and returns it, so a picture can be hashed in pieces: hashing A and then
// B from A's result equals hashing A and B joined. The product wraps modulo 2^64, which unsigned
// arithmetic defines.
std::uint64_t fnv1a(std::uint64_t hash, const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        hash *= kFnvPrime;
    }
    return hash;
}
}

std::uint64_t CapturePipeline::frameHash(const std::uint8_t* rgbTopDown, std::size_t bytes)
{
    return fnv1a(kFnvOffset, rgbTopDown, bytes);
}

std::uint64_t CapturePipeline::frameHashBottomUp(const std::uint8_t* bottomUp, int width, int height, int pixelBytes)
{
    // The hash runs on from row to row, so taking the rows last to first gives the hash of
    // the picture top row first without turning it over.
    const std::size_t rowBytes = std::size_t(width) * pixelBytes;
    std::uint64_t hash = kFnvOffset;
    for (int y = height - 1; y >= 0; --y) {
        const std::uint8_t* row = bottomUp + std::size_t(y) * rowBytes;
        // Packed RGB rows go in whole. Wider pixels go in one at a time, three bytes each, which
        // feeds the hash the same bytes in the same order.
        if (pixelBytes == 3) {
            hash = fnv1a(hash, row, rowBytes);
            continue;
        }
        for (int x = 0; x < width; ++x) hash = fnv1a(hash, row + std::size_t(x) * pixelBytes, 3);
    }
    return hash;
}

void CapturePipeline::start(Work work, int width, int height, int workerCount, ProcessPipe* encoder,
                            const std::string& folder, std::FILE* hashes)
{
    // The threads of an earlier run use the fields set below, so they must have ended first. That
    // run's failure text is lost once it is cleared further down.
    finish();
    kind = work;
    frameWidth = width;
    frameHeight = height;
    pipe = encoder;
    folderPath = folder;
    hashFile = hashes;
    // Without a worker no slot would ever reach Done, and nextSlot would wait as soon as the ring
    // was full.
    if (workerCount < 1) workerCount = 1;
    // Enough slots that every worker has a frame while the main thread fills the next and the
    // writer passes the last one on.
    const std::size_t slotCount = std::size_t(workerCount) + 3;
    const std::size_t rgbBytes = std::size_t(width) * height * 3;
    // New slots start out Free. The vector keeps its size while the threads run, so references to
    // slots stay valid outside the mutex.
    slots = std::vector<Slot>(slotCount);
    for (Slot& slot : slots) {
        slot.pixels.assign(std::size_t(width) * height * slotPixelBytes, 0);
        if (work == Work::Yuv420) slot.converted.assign(yuv420Bytes(width, height), 0);
        if (work == Work::Gbrp) slot.converted.assign(rgbBytes, 0);
        // The failure text is sized now so that failing allocates as little as it can.
        slot.failure.reserve(256);
    }
    pngWriters.reset(work == Work::Png ? new PngWriter[std::size_t(workerCount)] : nullptr);
    // Each worker has its own name buffers and PngWriter, so they need no lock. The longest name
    // adds "/frame_" (7), a 64-bit long (20), ".png" (4) and the closing zero, 32 characters;
    // ".part" makes that 37.
    names.assign(std::size_t(workerCount), std::vector<char>(folder.size() + 40, 0));
    partNames.assign(std::size_t(workerCount), std::vector<char>(folder.size() + 48, 0));
    if (work == Work::Png) {
        for (int i = 0; i < workerCount; ++i) pngWriters[std::size_t(i)].reserve(width, height);
    }
    ready.assign(slotCount, 0);
    readyFirst = readyCount = 0;
    submitted = written = delivered = 0;
    slotLent = false;
    stopping = false;
    failure.clear();
    running = true;
    // The threads start last, since they read the fields above at once.
    for (int i = 0; i < workerCount; ++i) workers.emplace_back(&CapturePipeline::workerLoop, this, i);
    writer = std::thread(&CapturePipeline::writerLoop, this);
}

// The caller holds the mutex. Only the first text is kept, as later failures may merely follow
// from it.
void CapturePipeline::failLocked(const std::string& text)
{
    if (failure.empty()) failure = text;
}

std::uint8_t* CapturePipeline::nextSlot()
{
    std::unique_lock<std::mutex> lock(mutex);
    if (!running) return nullptr;
    // With 4 workers the ring has 7 slots, so the tenth frame (submitted is 9) gets slot 2, once
    // the writer has freed it from the third.
    Slot& slot = slots[std::size_t(submitted) % slots.size()];
    // An encoder that stops reading must not hold the main thread for ever: a second stop
    // signal gives up waiting.
    while (!slotFreed.wait_for(lock, std::chrono::milliseconds(50),
                             [&] { return slot.state == State::Free || !failure.empty(); })) {
        if (repeatedStopSignal()) failLocked("stopped by a second signal");
    }
    if (!failure.empty()) return nullptr;
    // Only this thread hands slots over, so the slot stays free until fillSlot.
    slotLent = true;
    return slot.pixels.data();
}

bool CapturePipeline::fillSlot(long frameNumber)
{
    std::unique_lock<std::mutex> lock(mutex);
    if (!running || !slotLent) return false;
    // Cleared even when a failure refuses the frame, so each fillSlot needs its own nextSlot.
    slotLent = false;
    if (!failure.empty()) return false;
    const std::size_t index = std::size_t(submitted) % slots.size();
    Slot& slot = slots[index];
    slot.frameNumber = frameNumber;
    slot.state = State::Filled;
    // The queue has one entry for each slot and a slot is queued at most once, so it cannot
    // overflow.
    ready[(readyFirst + readyCount) % ready.size()] = int(index);
    ++readyCount;
    ++submitted;
    lock.unlock();
    // One worker is enough to take the frame; the writer waits on the workers, not on this.
    frameFilled.notify_one();
    return true;
}

bool CapturePipeline::submit(const std::uint8_t* rgbBottomUp, long frameNumber)
{
    std::uint8_t* rgba = nextSlot();
    if (!rgba) return false;
    const std::size_t pixels = std::size_t(frameWidth) * frameHeight;
    for (std::size_t i = 0; i < pixels; ++i) std::memcpy(rgba + i * slotPixelBytes, rgbBottomUp + i * 3, 3);
    return fillSlot(frameNumber);
}

bool CapturePipeline::convert(Slot& slot, int worker)
{
    if (hashFile) slot.hash = frameHashBottomUp(slot.pixels.data(), frameWidth, frameHeight, slotPixelBytes);
    // The slot holds the rows as OpenGL read them, bottom first: its top row is its last.
    const std::ptrdiff_t rowBytes = std::ptrdiff_t(frameWidth) * slotPixelBytes;
    // Starting at the last stored row and stepping by a negative row size gives the converters the
    // picture top row first, without a copy. At 1920x1080 a row is 7680 bytes and the top one
    // starts at 1079 x 7680 = 8286720.
    const std::uint8_t* topRow = slot.pixels.data() + (frameHeight - 1) * rowBytes;
    switch (kind) {
    case Work::Yuv420:
        rgbToYuv420Bt709(topRow, frameWidth, frameHeight, -rowBytes, slot.converted.data(), slotPixelBytes);
        return true;
    case Work::Gbrp:
        rgbToGbrp(topRow, frameWidth, frameHeight, -rowBytes, slot.converted.data(), slotPixelBytes);
        return true;
    case Work::Png: {
        PngWriter& png = pngWriters[std::size_t(worker)];
        char* part = partNames[std::size_t(worker)].data();
        char* name = names[std::size_t(worker)].data();
        // Written under a temporary name and renamed when complete, so that a frame file is
        // never a partial one.
        std::snprintf(name, names[std::size_t(worker)].size(), "%s/frame_%06ld.png", folderPath.c_str(),
                      slot.frameNumber);
        std::snprintf(part, partNames[std::size_t(worker)].size(), "%s.part", name);
        if (!png.compress(topRow, frameWidth, frameHeight, -rowBytes, slotPixelBytes) || !png.writeFile(part)) {
            std::remove(part);
            slot.failure = png.error();
            return false;
        }
        if (!renameOver(part, name)) {
            // The text is built before the remove below, which may change errno.
            slot.failure = std::string("cannot write ") + name + ": " + std::strerror(errno);
            std::remove(part);
            return false;
        }
        return true;
    }
    }
    return true;
}

void CapturePipeline::workerLoop(int index)
{
    // Waking a worker with a frame must not take the core from the drawing thread.
    runAsBackgroundWork();
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex);
        frameFilled.wait(lock, [this] { return readyCount > 0 || stopping; });
        // Reached with an empty queue only when stopping, so frames handed over before finish()
        // are still taken.
        if (readyCount == 0) return;
        Slot& slot = slots[std::size_t(ready[readyFirst])];
        readyFirst = (readyFirst + 1) % ready.size();
        --readyCount;
        slot.state = State::Working;
        const bool skip = !failure.empty();
        lock.unlock();
        // After a failure the frame is passed along unconverted. Its ok stays true, but the writer
        // sees the pipeline's failure and does not deliver it. A failed conversion stays in the
        // slot for the writer to report in frame order.
        slot.ok = skip || convert(slot, index);
        lock.lock();
        // Set under the mutex, so that the writer, on seeing Done, also sees the converted bytes
        // and the hash.
        slot.state = State::Done;
        lock.unlock();
        frameConverted.notify_one();
    }
}

void CapturePipeline::writerLoop()
{
    runAsBackgroundWork();
    char line[24];
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex);
        Slot* slot = nullptr;
        // Looks only at the oldest frame not yet passed on: if frame 6 is Done while 5 is still
        // Working, the writer waits for 5.
        frameConverted.wait(lock, [&] {
            if (written < submitted) {
                slot = &slots[std::size_t(written) % slots.size()];
                if (slot->state == State::Done) return true;
            }
            return stopping && written == submitted;
        });
        if (written == submitted) return;
        bool ok = failure.empty();
        if (ok && !slot->ok) {
            failLocked(slot->failure);
            ok = false;
        }
        // The pipe can block for long, so it is written without the mutex, leaving other threads
        // free to hand over and convert frames. The slot is not reused before it is set to Free.
        lock.unlock();
        if (ok && pipe && !pipe->write(slot->converted.data(), slot->converted.size())) {
            lock.lock();
            failLocked("ffmpeg encoding the video stopped taking frames: " + pipe->writeFailure());
            lock.unlock();
            ok = false;
        }
        if (ok && hashFile) {
            std::snprintf(line, sizeof line, "%016llx\n", static_cast<unsigned long long>(slot->hash));
            if (std::fputs(line, hashFile) < 0) {
                lock.lock();
                failLocked(std::string("cannot write the frame hashes: ") + std::strerror(errno));
                lock.unlock();
                ok = false;
            }
        }
        lock.lock();
        // Done after a failure too: written must catch up with submitted, or this loop would never
        // end and finish() would hang in join.
        slot->state = State::Free;
        ++written;
        if (ok) ++delivered;
        lock.unlock();
        slotFreed.notify_all();
    }
}

// With nothing handed over it returns true at once. A failure also gives true, so error() tells
// the two apart.
bool CapturePipeline::waitUntilWritten(int milliseconds)
{
    std::unique_lock<std::mutex> lock(mutex);
    return slotFreed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                            [this] { return written == submitted || !failure.empty(); });
}

bool CapturePipeline::finish()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!running) return failure.empty();
        // Set under the mutex, so that no thread can test its condition, miss the change and then
        // sleep through the signals below. The mutex is released before the joins because the
        // threads need it to drain.
        stopping = true;
    }
    frameFilled.notify_all();
    frameConverted.notify_all();
    for (std::thread& t : workers) t.join();
    workers.clear();
    if (writer.joinable()) writer.join();
    std::lock_guard<std::mutex> lock(mutex);
    running = false;
    return failure.empty();
}

long CapturePipeline::framesWritten()
{
    std::lock_guard<std::mutex> lock(mutex);
    // Stays behind written after a failure: if the sixth of 7 frames fails, written reaches 7 and
    // delivered stays 5.
    return delivered;
}

std::string CapturePipeline::error()
{
    std::lock_guard<std::mutex> lock(mutex);
    return failure;
}
