#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// A 16-bit stereo PCM WAV file written as the samples come; the sizes in its header are
// filled in when it is closed.
class WavWriter {
public:
    virtual ~WavWriter();

    bool open(const std::string& path, int sampleRate);
    bool write(const std::int16_t* samples, std::size_t sampleFrames);
    bool close();
    std::uint64_t dataBytes() const { return written; }
    // Why the last failure happened (the system's own words), "" when nothing failed.
    const std::string& error() const { return message; }

private:
    std::FILE* file = nullptr;
    std::uint64_t written = 0;
    bool ok = true;
    int headerRate = 44100;
    std::string path;
    std::string message;
    bool fail(int reason);
};
