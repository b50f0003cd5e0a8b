// JpegDecoder::decode against libjpeg-turbo's djpeg program on the same 1024 x 1024 image,
// in megapixels per second. djpeg runs as its own process per decode, writing its PPM to
// /dev/null; its start-up is measured apart on an 8 x 8 image, so the closing lines give the
// ratio decoder / djpeg both with and without that start-up.
#include "image/JpegDecoder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <jpeglib.h>

extern char** environ;

namespace {
constexpr int side = 1024;
constexpr double megapixels = double(side) * side / 1e6;

std::string imagePath;
std::string tinyPath;
double decoderRate = 0;
double djpegRate = 0;
double djpegStartSeconds = 0;

// A photo-like picture: smooth gradients with fine detail, so the entropy decoder has work.
bool writeImage(const std::string& path, int size)
{
    std::vector<JSAMPLE> row(size * 3);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = size;
    info.image_height = size;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    unsigned noise = 12345;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            noise = noise * 1103515245u + 12345u;
            int grain = int((noise >> 16) & 31) - 16;
            double wave = 60 * std::sin(x * 0.02) * std::cos(y * 0.013);
            row[x * 3 + 0] = JSAMPLE(std::clamp(int(x / 4 + wave) + grain, 0, 255));
            row[x * 3 + 1] = JSAMPLE(std::clamp(int(y / 4 - wave) + grain, 0, 255));
            row[x * 3 + 2] = JSAMPLE(std::clamp(int(128 + wave * 1.5) + grain / 2, 0, 255));
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_JpegDecoderDecode(benchmark::State& state)
{
    JpegDecoder decoder;
    decoder.readHeaderFile(imagePath.c_str());
    if (decoder.width() != side || decoder.height() != side) {
        state.SkipWithError("test image did not probe as 1024 x 1024");
        return;
    }
    std::vector<std::uint8_t> pixels(std::size_t(side) * side * 3);
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::FILE* file = std::fopen(imagePath.c_str(), "rb");
        decoder.decode(file, pixels.data());
        std::fclose(file);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    double seconds = secondsSince(start);
    decoderRate = double(state.iterations()) * megapixels / seconds;
    state.counters["MP/s"] = benchmark::Counter(double(state.iterations()) * megapixels, benchmark::Counter::kIsRate);
}

// Runs djpeg on the image once per iteration; returns the seconds per run, or 0 on failure.
double runDjpeg(benchmark::State& state, const std::string& image)
{
    char program[] = "djpeg";
    char outfileOption[] = "-outfile";
    char devNull[] = "/dev/null";
    std::vector<char> path(image.begin(), image.end());
    path.push_back('\0');
    char* arguments[] = {program, outfileOption, devNull, path.data(), nullptr};
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        pid_t child = 0;
        if (posix_spawnp(&child, "djpeg", nullptr, nullptr, arguments, environ) != 0) {
            state.SkipWithError("djpeg could not be started (package libjpeg-turbo-progs)");
            return 0;
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("djpeg failed");
            return 0;
        }
    }
    return secondsSince(start) / double(state.iterations());
}

void BM_Djpeg(benchmark::State& state)
{
    double seconds = runDjpeg(state, imagePath);
    if (seconds <= 0) return;
    djpegRate = megapixels / seconds;
    state.counters["MP/s"] = benchmark::Counter(double(state.iterations()) * megapixels, benchmark::Counter::kIsRate);
}

// djpeg on an 8 x 8 image: what one run costs besides decoding.
void BM_DjpegStartUp(benchmark::State& state)
{
    djpegStartSeconds = runDjpeg(state, tinyPath);
}

BENCHMARK(BM_JpegDecoderDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Djpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DjpegStartUp)->Unit(benchmark::kMillisecond)->UseRealTime();
}

int main(int argc, char** argv)
{
    imagePath = "/tmp/durvo_bench_jpeg_" + std::to_string(getpid()) + ".jpg";
    tinyPath = "/tmp/durvo_bench_jpeg_" + std::to_string(getpid()) + "_tiny.jpg";
    if (!writeImage(imagePath, side) || !writeImage(tinyPath, 8)) {
        std::fprintf(stderr, "bench_jpeg: cannot write the test images in /tmp\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(imagePath.c_str());
    std::remove(tinyPath.c_str());
    if (decoderRate > 0 && djpegRate > 0) {
        std::printf("JpegDecoder::decode %.1f MP/s, djpeg %.1f MP/s: ratio %.2f\n", decoderRate, djpegRate,
                    decoderRate / djpegRate);
        double decodeSeconds = megapixels / djpegRate - djpegStartSeconds;
        if (djpegStartSeconds > 0 && decodeSeconds > 0) {
            double netRate = megapixels / decodeSeconds;
            std::printf("djpeg without its start-up %.1f MP/s: ratio %.2f\n", netRate, decoderRate / netRate);
        }
    }
    return 0;
}
