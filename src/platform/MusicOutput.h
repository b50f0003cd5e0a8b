#pragma once

#include "platform/Mp3Stream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The music output: one MP3 file played as a stream. Positions and lengths are bytes of
// the decoded 16-bit stereo PCM at the file's own rate (sample frames x 4), the unit of the
// script marks. The position is what the listener hears: it starts at 0 when the stream
// plays, never decreases, and equals the length exactly once the stream has played to its
// end, where it stays; playing an ended stream again starts it from 0.
//
// Three drivers behind the one interface, chosen by setDriver before init:
// - Device: the sound device through SDL audio, decoded on the audio thread. When no device
//   opens, the output says so in one line on standard error and runs Silent instead.
// - Silent: no sound; the position follows the wall clock at the stream's byte rate.
// - Virtual: for capture; the position moves only by advance(), and the PCM that advance
//   "played" is handed out by playedSamples for the sound track.
// A file that is missing or not an MP3 is reported in one line on standard error; the stream
// then plays silence (Silent, or Virtual when that was asked for) for the fallback length at
// 44.1 kHz, so that a timeline driven by it still runs and ends.
//
// All operations are called from one thread (the main thread); only the Device driver runs
// a thread of its own (SDL's audio thread), which shares the stream under SDL's device lock.
class MusicOutput {
public:
    enum class Driver { Device, Silent, Virtual };
    using Handle = std::uint32_t;

    MusicOutput();
    virtual ~MusicOutput();

    // The output the demo plays its music through.
    static MusicOutput& instance();

    void setDriver(Driver driver);
    Driver requestedDriver() const { return requested; }
    // The driver that runs after init and createStream (Silent when the device failed).
    Driver activeDriver() const { return active; }
    // Length in bytes of the silent stream that stands in for a file that cannot be played.
    void setFallbackLength(std::uint32_t bytes);

    void init();
    // Opens and scans the file; 0 only without init. One stream at a time: a new one frees
    // the previous.
    Handle createStream(const char* path);
    // A stream of silence of `bytes` at `sampleRate`, no file: the clock of a timeline that
    // needs positions but no sound. 0 only without init.
    Handle createSilentStream(std::uint32_t bytes, int sampleRate);
    void start();
    std::uint32_t streamLength(Handle stream) const;
    // The stream created last, 0 when there is none.
    Handle currentStream() const { return stream; }
    // Plays the stream; one that has ended starts again from 0, one that plays goes on.
    void play(Handle stream);
    std::uint32_t position(Handle stream);
    // Moves the stream to `position` (whole sample frames, at most the length), on every
    // driver: the device plays from there sample-exactly, the silent clock counts from there,
    // the virtual position is set. A stream that had ended plays again unless paused.
    void seek(Handle stream, std::uint32_t position);
    // Pausing holds the position (the device stops asking for samples); resuming plays on
    // from exactly the held position.
    void setPaused(Handle stream, bool paused);
    bool isPaused() const { return paused; }
    // The sound device's loudness in percent (0-100; 100 plays the samples as decoded). Only
    // what the device plays changes: positions, the virtual driver's samples and so a
    // capture's sound track never do.
    void setVolume(int percent);
    int volume() const { return gainPercent; }
    // True when the device was asked for and none opened, so the music plays silently.
    bool deviceMissing() const { return requested == Driver::Device && active == Driver::Silent && deviceFailed; }
    void freeStream(Handle stream);
    void shutdown();

    int sampleRate() const;
    std::uint32_t bytesPerSecond() const;
    // True when a real file is decoded (not the fallback silence).
    bool hasMusic() const { return music.isOpen(); }

    // Virtual driver: moves the position by `bytes` (whole sample frames) and keeps the PCM
    // played meanwhile: the stream's samples while it plays, silence otherwise.
    void advance(std::uint32_t bytes);
    // Interleaved left/right samples of the last advance; count is the number of int16 values.
    const std::int16_t* playedSamples(std::size_t& count) const;

    // Device driver: PCM bytes of the current pass handed to the device so far.
    std::uint32_t bytesHandedToDevice();

private:
    static void audioCallback(void* self, std::uint8_t* out, int bytes);
    void fillDevice(std::uint8_t* out, int bytes);
    void useSilent(const char* why);
    bool openDevice();
    void closeDevice();
    void rewindPass();
    std::uint32_t devicePosition();
    std::uint32_t silentPosition();

    Driver requested = Driver::Device;
    Driver active = Driver::Device;
    std::uint32_t fallbackLength = 0;
    bool initialised = false;
    bool audioSubsystem = false;
    bool silentNoticeShown = false;
    bool deviceFailed = false;
    // Shared with the audio thread under the device lock.
    int gainPercent = 100;
    Handle stream = 0;
    Handle nextHandle = 1;
    Mp3Stream music;
    int rate = 44100;
    std::uint32_t length = 0;

    // The current pass, shared with the audio thread under the device lock.
    std::uint32_t device = 0;
    bool deviceRunning = false;
    bool playing = false;
    bool paused = false;
    std::uint32_t handed = 0;
    std::uint32_t chunkStart = 0;
    std::uint32_t chunkBytes = 0;
    std::int64_t chunkTime = 0;
    std::uint32_t reported = 0;

    // Silent driver: the clock reading at which the pass began.
    std::int64_t passStart = 0;

    // Virtual driver.
    std::uint32_t virtualPosition = 0;
    std::vector<std::int16_t> played;
    std::size_t playedCount = 0;
};
