#include "support/TestMp3.h"

#include "support/TestFiles.h"

#include <cmath>
#include <cstdlib>

std::vector<std::int16_t> makeSweep(int rate, int channels, std::uint32_t frames)
{
    std::vector<std::int16_t> samples(std::size_t(frames) * channels);
    const double seconds = double(frames) / rate;
    double phaseUp = 0.0;
    double phaseDown = 0.0;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double along = seconds > 0 ? t / seconds : 0.0;
        phaseUp += 2.0 * M_PI * (200.0 + 1800.0 * along) / rate;
        phaseDown += 2.0 * M_PI * (2100.0 - 1700.0 * along) / rate;
        samples[std::size_t(i) * channels] = std::int16_t(std::lround(9000.0 * std::sin(phaseUp)));
        if (channels == 2) samples[std::size_t(i) * 2 + 1] = std::int16_t(std::lround(9000.0 * std::sin(phaseDown)));
    }
    return samples;
}

void writeWav(const std::string& path, int rate, int channels, const std::vector<std::int16_t>& samples)
{
    const std::uint32_t dataBytes = std::uint32_t(samples.size() * 2);
    ByteWriter w;
    w.text("RIFF").u32(36 + dataBytes).text("WAVE");
    w.text("fmt ").u32(16).u16(1).u16(std::uint16_t(channels)).u32(std::uint32_t(rate));
    w.u32(std::uint32_t(rate * channels * 2)).u16(std::uint16_t(channels * 2)).u16(16);
    w.text("data").u32(dataBytes);
    for (std::int16_t s : samples) w.u16(std::uint16_t(s));
    writeBytes(path, w.data);
}

bool encodeMp3(const std::string& wavPath, const std::string& mp3Path, const std::string& lameOptions)
{
    const std::string command = "lame --quiet " + lameOptions + " '" + wavPath + "' '" + mp3Path + "' 2>&1";
    return runCommand(command).exitCode == 0 && !readBytes(mp3Path).empty();
}

bool makeSweepMp3(const std::string& mp3Path, int rate, int channels, std::uint32_t frames, const std::string& lameOptions)
{
    const std::string wavPath = mp3Path + ".wav";
    writeWav(wavPath, rate, channels, makeSweep(rate, channels, frames));
    return encodeMp3(wavPath, mp3Path, lameOptions);
}

double stereoSnrDb(const std::vector<std::int16_t>& original, int channels, const std::vector<std::int16_t>& decoded)
{
    const std::size_t frames = original.size() / channels;
    if (decoded.size() != frames * 2) return -100.0;
    double signal = 0.0;
    double noise = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < 2; ++c) {
            const double want = original[i * channels + (channels == 2 ? c : 0)];
            const double got = decoded[i * 2 + c];
            signal += want * want;
            noise += (got - want) * (got - want);
        }
    }
    if (noise <= 0.0) return 100.0;
    return 10.0 * std::log10(signal / noise);
}
