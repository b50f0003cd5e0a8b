#include "tools/ToolFiles.h"

#include "platform/DataFile.h"
#include "platform/MessageBox.h"
#include "platform/Mp3Stream.h"
#include "scene3d/Scene3D.h"
#include "scene3d/SceneWriter.h"
#include "tools/ToolOutput.h"

#include <cstdio>

ToolFiles::~ToolFiles() = default;

bool ToolFiles::readAll(const std::string& path, std::string& bytes, std::size_t maxBytes, std::string& why)
{
    const char* reason = nullptr;
    std::FILE* file = openDataFile(path.c_str(), &reason);
    if (!file) {
        why = reason ? reason : "cannot be read";
        return false;
    }
    bytes.clear();
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        if (bytes.size() + got > maxBytes) {
            std::fclose(file);
            why = "larger than " + std::to_string(maxBytes) + " bytes";
            return false;
        }
        bytes.append(buffer, got);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) why = "read error";
    return !failed;
}

bool ToolFiles::writeAtomically(const std::string& path, const std::uint8_t* data, std::size_t size, std::string& why)
{
    AtomicOutput out(path);
    return out.write(data, size, why) && out.commit(why);
}

bool ToolFiles::measureMusic(const std::string& path, int& sampleRate, std::uint32_t& lengthBytes, std::string& why)
{
    if (!isRegularFile(path.c_str())) {
        const char* reason = nullptr;
        std::FILE* file = openDataFile(path.c_str(), &reason);
        if (file) std::fclose(file);
        why = reason ? reason : "not a regular file";
        return false;
    }
    Mp3Stream stream;
    if (!stream.open(path.c_str(), why)) return false;
    sampleRate = stream.sampleRate();
    lengthBytes = stream.lengthBytes();
    return true;
}

bool ToolFiles::loadScene(const char* command, const char* path, Scene3D& scene)
{
    const char* reason = nullptr;
    std::FILE* file = openDataFile(path, &reason);
    if (!file) {
        std::fprintf(stderr, "durvo-tool %s: cannot open %s: %s\n", command, path, reason);
        return false;
    }
    MessageBox::setMode(MessageBox::Mode::Stderr);
    scene.loadH3DStream(file, path);
    std::fclose(file);
    return scene.loadStatus == 0;
}

bool ToolFiles::writeScene(const Scene3D& scene, const std::string& path, std::string& why)
{
    if (const char* problem = AtomicOutput::refusal(path)) {
        why = "cannot write " + path + ": " + problem;
        return false;
    }
    std::vector<std::uint8_t> bytes = SceneWriter::toBytes(scene, &why);
    if (bytes.empty()) {
        why = "the scene does not fit the format: " + why;
        return false;
    }
    MessageBox::setMode(MessageBox::Mode::Stderr);
    AtomicOutput out(path);
    if (!out.write(bytes.data(), bytes.size(), why)) {
        why = "cannot write " + path + ": " + why;
        return false;
    }
    static Scene3D check;
    check.loadH3D(out.temporaryPath().c_str());
    if (check.loadStatus != 0) {
        why = "the written scene does not read back: " + check.loadError;
        return false;
    }
    if (!out.commit(why)) {
        why = "cannot write " + path + ": " + why;
        return false;
    }
    return true;
}
