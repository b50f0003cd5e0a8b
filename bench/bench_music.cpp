// Music output: open-and-scan and full decode of a three-minute MP3 as multiples of real
// time, and how far the device path's position lags the PCM handed to the device.
#include "platform/Mp3Stream.h"
#include "platform/MusicOutput.h"
#include "capture/WavWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
constexpr int rate = 44100;
constexpr double seconds = 180.0;

// The fixture's folder, removed when the program ends.
struct BenchFolder {
    std::string path;
    std::string mp3;
    virtual ~BenchFolder()
    {
        if (!mp3.empty()) std::remove(mp3.c_str());
        if (!path.empty()) rmdir(path.c_str());
    }
};

// A three-minute stereo piece (two drifting tones under a beat) encoded by lame once.
const std::string& threeMinuteMp3()
{
    static BenchFolder folderOwner;
    std::string& path = folderOwner.mp3;
    if (!path.empty()) return path;
    char folder[] = "/tmp/durvo-bench-music-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    folderOwner.path = folder;
    const std::string wav = std::string(folder) + "/music.wav";
    path = std::string(folder) + "/music.mp3";
    const std::uint32_t frames = std::uint32_t(seconds * rate);
    WavWriter writer;
    if (!writer.open(wav, rate)) std::abort();
    std::vector<std::int16_t> block;
    block.reserve(2 * rate);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double beat = std::exp(-8.0 * std::fmod(t, 0.5));
        const double left = 0.3 * std::sin(2 * M_PI * (220 + 3 * t) * t) + 0.3 * beat * std::sin(2 * M_PI * 60 * t);
        const double right = 0.3 * std::sin(2 * M_PI * (330 - t) * t) + 0.3 * beat * std::sin(2 * M_PI * 60 * t);
        block.push_back(std::int16_t(left * 32767));
        block.push_back(std::int16_t(right * 32767));
        if (block.size() == block.capacity() || i + 1 == frames) {
            writer.write(block.data(), block.size() / 2);
            block.clear();
        }
    }
    if (!writer.close()) std::abort();
    const std::string command = "lame --quiet -b 192 '" + wav + "' '" + path + "'";
    if (std::system(command.c_str()) != 0) std::abort();
    std::remove(wav.c_str());
    return path;
}

// How many times faster than the music plays: seconds of music per second of wall time.
double realTimeMultiple(std::chrono::steady_clock::time_point begin, benchmark::IterationCount iterations)
{
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return spent > 0 ? seconds * double(iterations) / spent : 0.0;
}

void BM_OpenAndScan(benchmark::State& state)
{
    const std::string& path = threeMinuteMp3();
    std::string reason;
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        Mp3Stream stream;
        if (!stream.open(path.c_str(), reason)) state.SkipWithError(reason.c_str());
        benchmark::DoNotOptimize(stream.lengthBytes());
    }
    state.counters["x_realtime"] = realTimeMultiple(begin, state.iterations());
}
BENCHMARK(BM_OpenAndScan)->Unit(benchmark::kMillisecond);

void BM_OpenScanAndDecode(benchmark::State& state)
{
    const std::string& path = threeMinuteMp3();
    std::string reason;
    std::vector<std::uint8_t> buffer(4096 * 4);
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        Mp3Stream stream;
        if (!stream.open(path.c_str(), reason)) state.SkipWithError(reason.c_str());
        while (stream.read(buffer.data(), buffer.size()) > 0) benchmark::ClobberMemory();
    }
    state.counters["x_realtime"] = realTimeMultiple(begin, state.iterations());
}
BENCHMARK(BM_OpenScanAndDecode)->Unit(benchmark::kMillisecond);

// The device path through SDL: SDL_AUDIODRIVER as set, else the disk driver into
// /dev/null, which paces itself like a device. Samples the lag every millisecond for two
// seconds of playback.
void BM_DeviceLatency(benchmark::State& state)
{
    if (!std::getenv("SDL_AUDIODRIVER")) {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    }
    const std::string& path = threeMinuteMp3();
    double sum = 0.0;
    double worst = 0.0;
    long samples = 0;
    for (auto _ : state) {
        MusicOutput out;
        out.setDriver(MusicOutput::Driver::Device);
        out.init();
        const MusicOutput::Handle stream = out.createStream(path.c_str());
        if (out.activeDriver() != MusicOutput::Driver::Device) {
            state.SkipWithError("no sound device");
            break;
        }
        out.start();
        out.play(stream);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        while (std::chrono::steady_clock::now() < end) {
            const double heard = out.position(stream);
            const double handed = out.bytesHandedToDevice();
            const double lagMs = (handed - heard) * 1000.0 / out.bytesPerSecond();
            sum += lagMs;
            if (lagMs > worst) worst = lagMs;
            ++samples;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        out.shutdown();
    }
    state.counters["lag_ms_mean"] = samples ? sum / samples : 0.0;
    state.counters["lag_ms_max"] = worst;
}
BENCHMARK(BM_DeviceLatency)->Iterations(1)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
