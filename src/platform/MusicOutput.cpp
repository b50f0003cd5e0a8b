#include "platform/MusicOutput.h"

#include "platform/DataFile.h"

#include <SDL.h>
#ifndef _WIN32
#include <dlfcn.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
constexpr int fallbackRate = 44100;
// Sample frames per device callback: about 23 ms at 44.1 kHz.
constexpr int deviceFrames = 1024;
// A device whose thread has not asked for data this long is gone; the clock takes over.
constexpr std::int64_t stallNanoseconds = 1000000000;

#ifndef _WIN32
void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
#endif

// alsa-lib writes a page of its own diagnostics on standard error when the machine has no
// sound card; the output reports the missing device in one line of its own instead. The
// library is the one SDL loaded, so nothing is linked for this.
void quietAlsa()
{
#ifndef _WIN32
    const char* driver = SDL_GetCurrentAudioDriver();
    if (!driver || std::strcmp(driver, "alsa") != 0) return;
    void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (!library) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(library, "snd_lib_error_set_handler"))) set(&ignoreAlsaMessage);
    dlclose(library);
#endif
}

std::int64_t nowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Whole sample frames of PCM played in `nanoseconds` at `bytesPerSecond`.
std::uint64_t bytesIn(std::int64_t nanoseconds, std::uint32_t bytesPerSecond)
{
    if (nanoseconds <= 0) return 0;
    const std::uint64_t frames = std::uint64_t(nanoseconds) * (bytesPerSecond / 4) / 1000000000u;
    return frames * 4;
}

// The shortest time in which bytesIn counts `bytes` at `bytesPerSecond`.
std::int64_t nanosecondsFor(std::uint32_t bytes, std::uint32_t bytesPerSecond)
{
    const std::uint64_t rate = bytesPerSecond / 4;
    if (rate == 0) return 0;
    return std::int64_t((std::uint64_t(bytes / 4) * 1000000000u + rate - 1) / rate);
}
}

MusicOutput::MusicOutput() = default;

MusicOutput::~MusicOutput()
{
    // The audio thread must stop before the decoder it reads goes away.
    closeDevice();
}

MusicOutput& MusicOutput::instance()
{
    static MusicOutput output;
    return output;
}

void MusicOutput::setDriver(Driver driver)
{
    requested = driver;
}

void MusicOutput::setFallbackLength(std::uint32_t bytes)
{
    fallbackLength = bytes & ~3u;
}

void MusicOutput::init()
{
    if (initialised) return;
    initialised = true;
    active = requested;
    switch (requested) {
    case Driver::Device:
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            audioSubsystem = true;
            quietAlsa();
        } else {
            useSilent(SDL_GetError());
        }
        break;
    case Driver::Silent:
        useSilent(nullptr);
        break;
    case Driver::Virtual:
        break;
    }
}

void MusicOutput::useSilent(const char* why)
{
    active = Driver::Silent;
    if (why) deviceFailed = true;
    if (silentNoticeShown) return;
    silentNoticeShown = true;
    if (why) {
        std::fprintf(stderr, "durvo: no sound device (%s); the music plays silently\n", *why ? why : "unknown error");
    } else {
        std::fprintf(stderr, "durvo: sound off; the music plays silently\n");
    }
}

MusicOutput::Handle MusicOutput::createStream(const char* path)
{
    if (!initialised) return 0;
    freeStream(stream);
    active = requested;
    if (requested == Driver::Device && !audioSubsystem) active = Driver::Silent;

    std::string reason;
    if (music.open(path ? path : "", reason)) {
        rate = music.sampleRate();
        length = music.lengthBytes();
        if (active == Driver::Device && !openDevice()) useSilent(SDL_GetError());
    } else {
        reportDataFile(path, (reason + "; the demo runs without music").c_str());
        rate = fallbackRate;
        length = fallbackLength;
        if (active == Driver::Device) active = Driver::Silent;
    }
    if (active == Driver::Virtual && played.empty()) played.resize(std::size_t(rate) * 2);
    stream = nextHandle++;
    if (nextHandle == 0) nextHandle = 1;
    playing = false;
    paused = false;
    rewindPass();
    return stream;
}

MusicOutput::Handle MusicOutput::createSilentStream(std::uint32_t bytes, int sampleRate)
{
    if (!initialised) return 0;
    freeStream(stream);
    music.close();
    active = requested == Driver::Device ? Driver::Silent : requested;
    rate = sampleRate > 0 ? sampleRate : fallbackRate;
    length = bytes & ~3u;
    if (active == Driver::Virtual && played.empty()) played.resize(std::size_t(rate) * 2);
    stream = nextHandle++;
    if (nextHandle == 0) nextHandle = 1;
    playing = false;
    paused = false;
    rewindPass();
    return stream;
}

void MusicOutput::seek(Handle handle, std::uint32_t to)
{
    if (handle == 0 || handle != stream) return;
    to &= ~3u;
    if (to > length) to = length;
    switch (active) {
    case Driver::Device:
        if (!device) {
            reported = to;
            return;
        }
        SDL_LockAudioDevice(device);
        // What the device still holds of the old place is dropped from the count: the
        // position is the new place until the device takes its first samples from there.
        music.seekTo(to);
        handed = to;
        chunkStart = to;
        chunkBytes = 0;
        chunkTime = 0;
        reported = to;
        playing = to < length;
        SDL_UnlockAudioDevice(device);
        break;
    case Driver::Silent:
        reported = to;
        passStart = nowNanoseconds() - nanosecondsFor(to, bytesPerSecond());
        playing = true;
        break;
    case Driver::Virtual:
        if (music.isOpen()) music.seekTo(to);
        virtualPosition = to;
        playing = true;
        break;
    }
}

void MusicOutput::setVolume(int percent)
{
    percent = std::clamp(percent, 0, 100);
    if (device) SDL_LockAudioDevice(device);
    gainPercent = percent;
    if (device) SDL_UnlockAudioDevice(device);
}

void MusicOutput::setPaused(Handle handle, bool pause)
{
    if (handle == 0 || handle != stream || pause == paused) return;
    switch (active) {
    case Driver::Device:
        if (pause) {
            devicePosition();
            paused = true;
            if (device) SDL_PauseAudioDevice(device, 1);
            deviceRunning = false;
        } else {
            paused = false;
            // Plays on from exactly what was heard: the rest of the chunk the device held
            // when it stopped is decoded again.
            seek(handle, reported);
            start();
        }
        break;
    case Driver::Silent:
        if (pause) {
            silentPosition();
            paused = true;
        } else {
            paused = false;
            passStart = nowNanoseconds() - nanosecondsFor(reported, bytesPerSecond());
        }
        break;
    case Driver::Virtual:
        paused = pause;
        break;
    }
}

bool MusicOutput::openDevice()
{
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = deviceFrames;
    want.callback = &MusicOutput::audioCallback;
    want.userdata = this;
    // No allowed changes: SDL converts to the device's own format behind the callback.
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    deviceRunning = false;
    chunkTime = 0;
    return device != 0;
}

void MusicOutput::closeDevice()
{
    if (device) SDL_CloseAudioDevice(device);
    device = 0;
    deviceRunning = false;
}

void MusicOutput::start()
{
    if (active == Driver::Device && device && !deviceRunning && !paused) {
        SDL_PauseAudioDevice(device, 0);
        deviceRunning = true;
    }
}

std::uint32_t MusicOutput::streamLength(Handle handle) const
{
    return handle != 0 && handle == stream ? length : 0;
}

void MusicOutput::rewindPass()
{
    music.rewind();
    handed = 0;
    chunkStart = 0;
    chunkBytes = 0;
    reported = 0;
    virtualPosition = 0;
}

void MusicOutput::play(Handle handle)
{
    if (handle == 0 || handle != stream) return;
    switch (active) {
    case Driver::Device:
        if (!device) return;
        SDL_LockAudioDevice(device);
        // An ended stream starts again from 0: one handed over in full, and also one whose
        // position the clock carried to the end while the device stopped asking for data.
        if ((!playing && handed == length) || reported == length) {
            rewindPass();
            // A device that has stopped still runs the new pass on the clock, from now on.
            if (chunkTime > 0) chunkTime = nowNanoseconds();
        }
        playing = true;
        SDL_UnlockAudioDevice(device);
        start();
        break;
    case Driver::Silent:
        if (!playing || silentPosition() == length) {
            rewindPass();
            passStart = nowNanoseconds();
        }
        playing = true;
        break;
    case Driver::Virtual:
        if (playing && virtualPosition == length) rewindPass();
        playing = true;
        break;
    }
}

std::uint32_t MusicOutput::position(Handle handle)
{
    if (handle == 0 || handle != stream) return 0;
    switch (active) {
    case Driver::Device:
        return devicePosition();
    case Driver::Silent:
        return silentPosition();
    case Driver::Virtual:
        return virtualPosition;
    }
    return 0;
}

std::uint32_t MusicOutput::devicePosition()
{
    if (!device || paused) return reported;
    SDL_LockAudioDevice(device);
    const std::int64_t elapsed = chunkTime > 0 ? nowNanoseconds() - chunkTime : 0;
    const std::uint64_t elapsedBytes = bytesIn(elapsed, bytesPerSecond());
    // The device holds the last chunk it took and plays it from the moment it took it.
    std::uint64_t heard = chunkStart + std::min<std::uint64_t>(chunkBytes, elapsedBytes);
    if (deviceRunning && playing && chunkTime > 0 && elapsed > stallNanoseconds)
        heard = std::min<std::uint64_t>(length, chunkStart + elapsedBytes);
    if (heard > reported) reported = std::uint32_t(heard);
    const std::uint32_t result = reported;
    SDL_UnlockAudioDevice(device);
    return result;
}

std::uint32_t MusicOutput::silentPosition()
{
    if (!playing || paused) return reported;
    const std::uint64_t heard = std::min<std::uint64_t>(length, bytesIn(nowNanoseconds() - passStart, bytesPerSecond()));
    if (heard > reported) reported = std::uint32_t(heard);
    return reported;
}

void MusicOutput::audioCallback(void* self, std::uint8_t* out, int bytes)
{
    static_cast<MusicOutput*>(self)->fillDevice(out, bytes);
}

// Runs on SDL's audio thread with the device lock held.
void MusicOutput::fillDevice(std::uint8_t* out, int bytes)
{
    const std::size_t size = bytes > 0 ? std::size_t(bytes) & ~std::size_t(3) : 0;
    std::size_t taken = 0;
    if (playing) {
        taken = music.read(out, size);
        handed += std::uint32_t(taken);
        if (handed >= length) playing = false;
    }
    if (std::size_t(bytes) > taken) std::memset(out + taken, 0, std::size_t(bytes) - taken);
    if (gainPercent < 100) {
        // 16-bit samples in the machine's order, as the device was opened for.
        auto* samples = reinterpret_cast<std::int16_t*>(out);
        for (std::size_t i = 0; i < taken / 2; ++i) samples[i] = std::int16_t(samples[i] * gainPercent / 100);
    }
    chunkStart = handed - std::uint32_t(taken);
    chunkBytes = std::uint32_t(taken);
    chunkTime = nowNanoseconds();
}

void MusicOutput::freeStream(Handle handle)
{
    if (handle == 0 || handle != stream) return;
    closeDevice();
    music.close();
    stream = 0;
    playing = false;
    paused = false;
    length = 0;
    rewindPass();
}

void MusicOutput::shutdown()
{
    freeStream(stream);
    if (audioSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioSubsystem = false;
    initialised = false;
    silentNoticeShown = false;
    deviceFailed = false;
    active = requested;
}

int MusicOutput::sampleRate() const
{
    return rate;
}

std::uint32_t MusicOutput::bytesPerSecond() const
{
    return std::uint32_t(rate) * 4;
}

void MusicOutput::advance(std::uint32_t bytes)
{
    const std::uint32_t size = bytes & ~3u;
    const std::size_t values = size / 2;
    playedCount = 0;
    if (size == 0) return;
    // Grows only when a longer step than any before is asked for.
    if (played.size() < values) played.resize(values);
    auto* out = reinterpret_cast<std::uint8_t*>(played.data());
    std::uint32_t taken = 0;
    if (active == Driver::Virtual && stream && playing && !paused) {
        taken = std::min(size, length - virtualPosition);
        if (music.isOpen()) {
            music.read(out, taken);
        } else {
            std::memset(out, 0, taken);
        }
        virtualPosition += taken;
    }
    std::memset(out + taken, 0, size - taken);
    playedCount = values;
}

const std::int16_t* MusicOutput::playedSamples(std::size_t& count) const
{
    count = playedCount;
    return played.data();
}

std::uint32_t MusicOutput::bytesHandedToDevice()
{
    if (!device) return 0;
    SDL_LockAudioDevice(device);
    const std::uint32_t result = handed;
    SDL_UnlockAudioDevice(device);
    return result;
}
