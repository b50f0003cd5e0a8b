#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class Scene3D;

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
    // Loads a scene file for a command: only a regular file, damage said on standard error
    // (the loader's lines, never a dialog). False when it did not load (exit code 2).
    static bool loadScene(const char* command, const char* path, Scene3D& scene);
    // Writes a scene to path whole: beside it under a temporary name, read back with the
    // player's reader, then renamed over it. False with the one-line reason.
    static bool writeScene(const Scene3D& scene, const std::string& path, std::string& why);
    // Sample rate and length in bytes of decoded 16-bit stereo PCM, from the player's decoder.
    static bool measureMusic(const std::string& path, int& sampleRate, std::uint32_t& lengthBytes, std::string& why);
};
