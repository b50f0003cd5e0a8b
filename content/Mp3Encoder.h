#pragma once

#include <cstdint>
#include <vector>

// Encodes 16-bit stereo PCM at 44.1 kHz to a constant 192 kbit/s MP3 with libmp3lame. The
// stream starts with LAME's Info frame, which records the encoder delay and padding, so a
// gapless decoder (mpg123) gives back exactly the samples that went in.
class Mp3Encoder {
public:
    Mp3Encoder();
    virtual ~Mp3Encoder();

    // Interleaved left/right samples; an empty result means the encoder failed.
    std::vector<std::uint8_t> encode(const std::vector<std::int16_t>& interleaved);
};
