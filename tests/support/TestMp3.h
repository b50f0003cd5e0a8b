#pragma once

#include <cstdint>
#include <string>
#include <vector>

// MP3 fixtures made at test time: a tone of known length written as a WAV file, encoded by
// the `lame` program. The tone is a rising sweep on the left (and on a mono file's one
// channel) and a falling one on the right, so that a decoded copy lines up with it only at
// the right offset and with its channels the right way round.
std::vector<std::int16_t> makeSweep(int rate, int channels, std::uint32_t frames);
void writeWav(const std::string& path, int rate, int channels, const std::vector<std::int16_t>& samples);
// Encodes with `lame --quiet OPTIONS`; true when lame made the file.
bool encodeMp3(const std::string& wavPath, const std::string& mp3Path, const std::string& lameOptions);
// The sweep as an MP3 file; its WAV lies beside it.
bool makeSweepMp3(const std::string& mp3Path, int rate, int channels, std::uint32_t frames,
                  const std::string& lameOptions = "");

// Signal-to-noise ratio in dB of `decoded` (interleaved stereo) against the sweep it came
// from (interleaved with `channels` channels; a mono original stands for both channels).
double stereoSnrDb(const std::vector<std::int16_t>& original, int channels, const std::vector<std::int16_t>& decoded);
