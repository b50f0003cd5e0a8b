#pragma once

#include "image/PngWriter.h"

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ProcessPipe;

// The stages of a capture after the drawing. The main thread hands over each frame it read
// back; a pool of workers hashes it and turns it into the encoder's pixels (or compresses
// and writes it as a PNG file); one writer thread then passes the frames on in their order:
// to the encoder's pipe, and their hashes to the hash file. Between the stages is a fixed
// ring of frame slots, so memory stays flat however far one stage falls behind, and
// nothing is allocated per frame.
class CapturePipeline {
public:
    enum class Work { Yuv420, Gbrp, Png };

    virtual ~CapturePipeline();

    // encoder: the pipe for Yuv420 and Gbrp; folder: where Png frames go. hashes may be null.
    void start(Work work, int width, int height, int workers, ProcessPipe* encoder, const std::string& folder,
               std::FILE* hashes);
    // The next slot's picture, to be read back into straight from OpenGL as RGBA (rows bottom
    // first, packed, slotPixelBytes a pixel; the alpha is ignored); waits while the slot is
    // still in use. Null once a stage has failed; error()
    // then says why. fillSlot hands it over.
    std::uint8_t* nextSlot();
    // Hands over the picture nextSlot() gave; false once a stage has failed.
    bool fillSlot(long frameNumber);
    // nextSlot, a copy of the RGB frame (OpenGL's rows, bottom first), then fillSlot.
    bool submit(const std::uint8_t* rgbBottomUp, long frameNumber);
    // True once every frame handed over has been passed on (or a stage failed); waits at
    // most the given time.
    bool waitUntilWritten(int milliseconds);
    // Ends the threads once every frame is passed on; false when a stage failed.
    bool finish();
    // Frames passed on so far, in order.
    long framesWritten();
    std::string error();

    // Bytes a pixel of a slot: OpenGL reads RGBA with the least work (llvmpipe keeps four
    // bytes a pixel; RGB costs it a repacking pass), and the workers skip the alpha.
    static constexpr int slotPixelBytes = 4;

    // Bytes of memory one slot holds.
    static std::size_t slotBytes(Work work, int width, int height);

    // FNV-1a over the picture's bytes, top row first (from the offset 1469598103934665603,
    // not the published one: recorded frame hashes depend on it, so it stays).
    static std::uint64_t frameHash(const std::uint8_t* rgbTopDown, std::size_t bytes);
    // The same hash of a picture kept bottom row first, as OpenGL reads it, of pixelBytes a
    // pixel: of RGBA only the RGB bytes count, so the hash is that of the RGB picture.
    static std::uint64_t frameHashBottomUp(const std::uint8_t* bottomUp, int width, int height, int pixelBytes = 3);

private:
    enum class State { Free, Filled, Working, Done };
    struct Slot {
        State state = State::Free;
        long frameNumber = 0;
        std::uint64_t hash = 0;
        bool ok = true;
        std::string failure;
        std::vector<std::uint8_t> pixels;  // RGBA, bottom row first, as read back
        std::vector<std::uint8_t> converted;
    };

    void workerLoop(int index);
    void writerLoop();
    bool convert(Slot& slot, int worker);
    void failLocked(const std::string& text);

    Work kind = Work::Yuv420;
    int frameWidth = 0;
    int frameHeight = 0;
    ProcessPipe* pipe = nullptr;
    std::string folderPath;
    std::FILE* hashFile = nullptr;

    std::vector<Slot> slots;
    std::unique_ptr<PngWriter[]> pngWriters;
    std::vector<std::vector<char>> names;
    std::vector<std::vector<char>> partNames;
    std::vector<std::thread> workers;
    std::thread writer;

    // Everything below, and every slot's state, is under mutex.
    std::mutex mutex;
    // Each thread waits on its own signal, so that a change wakes only the threads it concerns.
    std::condition_variable slotFreed;       // the main thread, and waitUntilWritten
    std::condition_variable frameFilled;     // the workers
    std::condition_variable frameConverted;  // the writer
    std::vector<int> ready;  // filled slots in the order they were handed over
    std::size_t readyFirst = 0;
    std::size_t readyCount = 0;
    long submitted = 0;
    bool slotLent = false;  // nextSlot() gave the slot of frame `submitted` out
    long written = 0;    // slots passed on, in order
    long delivered = 0;  // of those, the frames that reached their file
    bool stopping = false;
    bool running = false;
    std::string failure;
};
