#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// File work shared by the tool's commands: whole files read through the player's own rule
// (regular files only, never blocking), output replaced atomically, and the music measured
// the way the player measures it.
class ToolFiles {
public:
    virtual ~ToolFiles();

    // False, with the reason, when the file cannot be read or is larger than maxBytes.
    static bool readAll(const std::string& path, std::string& bytes, std::size_t maxBytes, std::string& why);
    // Writes a temporary file beside path and renames it over path, so that path holds either
    // its old bytes or all of the new ones (AtomicOutput: only a missing path or a regular file
    // is replaced). False, with the reason, leaving path untouched.
    static bool writeAtomically(const std::string& path, const std::uint8_t* data, std::size_t size,
                                std::string& why);
    // Sample rate and length in bytes of decoded 16-bit stereo PCM, from the player's decoder.
    static bool measureMusic(const std::string& path, int& sampleRate, std::uint32_t& lengthBytes, std::string& why);
};
