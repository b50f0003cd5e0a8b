/*
 * Streams 16-bit stereo samples into a WAV file whose length is unknown until the end. open writes
 * a 44-byte header with a data size of zero, write appends samples and counts their bytes, and
 * close goes back to put the real size in the header. The first failure sticks: until the next
 * open, write adds nothing to the file and close leaves the header as it is.
 */
#include "capture/WavWriter.h"

#include <cerrno>
#include <cstring>

namespace {
void putU16(std::uint8_t* out, std::uint16_t v)
{
    out[0] = std::uint8_t(v);
    out[1] = std::uint8_t(v >> 8);
}

void putU32(std::uint8_t* out, std::uint32_t v)
{
    putU16(out, std::uint16_t(v));
    putU16(out + 2, std::uint16_t(v >> 16));
}

void header(std::uint8_t* out, int sampleRate, std::uint32_t dataBytes)
{
    const char* riff = "RIFF\0\0\0\0WAVEfmt ";
    // Copied by index because the text holds zero bytes; the four at offset 4 are overwritten
    // next.
    for (int i = 0; i < 16; ++i) out[i] = std::uint8_t(riff[i]);
    putU32(out + 4, 36 + dataBytes);
    putU32(out + 16, 16);
    putU16(out + 20, 1);  // PCM
    putU16(out + 22, 2);  // stereo
    putU32(out + 24, std::uint32_t(sampleRate));
    putU32(out + 28, std::uint32_t(sampleRate) * 4);
    putU16(out + 32, 4);
    putU16(out + 34, 16);
    out[36] = 'd';
    out[37] = 'a';
    out[38] = 't';
    out[39] = 'a';
    putU32(out + 40, dataBytes);
}
}

WavWriter::~WavWriter() { close(); }

bool WavWriter::fail(int reason)
{
    // The first failure keeps its message; an errno of 0 is reported as EIO.
    if (message.empty()) message = "cannot write " + path + ": " + std::strerror(reason ? reason : EIO);
    ok = false;
    return false;
}

bool WavWriter::open(const std::string& filePath, int sampleRate)
{
    close();
    path = filePath;
    message.clear();
    ok = true;
    file = std::fopen(path.c_str(), "wb");
    if (!file) return fail(errno);
    written = 0;
    std::uint8_t head[44];
    header(head, sampleRate, 0);
    if (std::fwrite(head, 1, 44, file) != 44) return fail(errno);
    headerRate = sampleRate;
    return ok;
}

bool WavWriter::write(const std::int16_t* samples, std::size_t sampleFrames)
{
    if (!file) return false;
    // The file is little-endian, as is every machine this runs on.
    std::size_t bytes = sampleFrames * 4;
    if (ok && bytes && std::fwrite(samples, 1, bytes, file) != bytes) fail(errno);
    written += bytes;
    return ok;
}

bool WavWriter::close()
{
    if (!file) return ok;
    std::uint8_t head[44];
    // Capped so that the 36 added in header still fits 32 bits: 0xFFFFFFD0 + 36 is 0xFFFFFFF4.
    std::uint32_t size = written > 0xFFFFFFD0u ? 0xFFFFFFD0u : std::uint32_t(written);
    header(head, headerRate, size);
    if (ok && (std::fflush(file) != 0 || std::fseek(file, 0, SEEK_SET) != 0 || std::fwrite(head, 1, 44, file) != 44))
        fail(errno);
    // Buffered data may reach the disk only here, so a failed fclose counts as a failed write.
    if (std::fclose(file) != 0 && ok) fail(errno);
    file = nullptr;
    return ok;
}
