#include "scene3d/SceneFileReader.h"

#include "scene3d/Scene3D.h"

#include <cstring>
#include <vector>

SceneFileReader::SceneFileReader(std::FILE* stream) : file(stream)
{
    if (!file || std::fseek(file, 0, SEEK_END) != 0) {
        fileSize = 0;
    } else {
        fileSize = std::ftell(file);
        if (fileSize < 0) fileSize = 0;
    }
    if (file) std::fseek(file, 0, SEEK_SET);
}

SceneFileReader::~SceneFileReader() = default;

void SceneFileReader::fail(const std::string& what, long at)
{
    if (!good) return;
    good = false;
    reason = where.empty() ? what : where + ": " + what;
    reason += " (at byte " + std::to_string(at >= 0 ? at : tell()) + ")";
}

long SceneFileReader::tell() const
{
    long at = file ? std::ftell(file) : -1;
    return at < 0 ? 0 : at;
}

long SceneFileReader::left() const
{
    long at = tell();
    return at >= fileSize ? 0 : fileSize - at;
}

bool SceneFileReader::seek(long offset)
{
    if (!good) return false;
    if (offset < 0 || offset > fileSize || std::fseek(file, offset, SEEK_SET) != 0) {
        fail("seek to byte " + std::to_string(offset) + " outside the file of " + std::to_string(fileSize) + " bytes");
        return false;
    }
    return true;
}

bool SceneFileReader::atEnd() const { return file && std::feof(file); }

bool SceneFileReader::need(std::uint64_t n, const char* what)
{
    if (!good) return false;
    if (n > std::uint64_t(left())) {
        fail(std::string("the file ends inside ") + what + ": " + std::to_string(n) + " bytes needed, " +
             std::to_string(left()) + " left");
        return false;
    }
    return true;
}

std::uint8_t SceneFileReader::u8()
{
    if (!need(1, "a value")) return 0;
    std::uint8_t b = 0;
    if (std::fread(&b, 1, 1, file) != 1) fail("read error");
    return good ? b : 0;
}

std::uint16_t SceneFileReader::u16()
{
    if (!need(2, "a value")) return 0;
    std::uint8_t b[2] = {};
    if (std::fread(b, 1, 2, file) != 2) fail("read error");
    return good ? std::uint16_t(b[0] | (b[1] << 8)) : 0;
}

std::uint32_t SceneFileReader::u32()
{
    if (!need(4, "a value")) return 0;
    std::uint8_t b[4] = {};
    if (std::fread(b, 1, 4, file) != 4) fail("read error");
    if (!good) return 0;
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

float SceneFileReader::f32()
{
    std::uint32_t bits = u32();
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

void SceneFileReader::name(char* field, int fieldSize, const char* what)
{
    std::int8_t length = std::int8_t(u8());
    u8();
    if (!good) return;
    if (length < 0 || length > fieldSize - 1) {
        fail(std::string(what) + " of " + std::to_string(int(length)) + " characters does not fit its field of " +
             std::to_string(fieldSize - 1));
        return;
    }
    if (!need(std::uint64_t(length), what)) return;
    if (length > 0 && std::fread(field, 1, std::size_t(length), file) != std::size_t(length)) fail("read error");
    field[good ? length : 0] = 0;
}

bool SceneFileReader::bytes(void* out, std::size_t n, const char* what)
{
    if (!need(n, what)) return false;
    if (n > 0 && std::fread(out, 1, n, file) != n) fail("read error");
    return good;
}

std::size_t SceneFileReader::rawRead(void* out, std::size_t n)
{
    return std::fread(out, 1, n, file);
}

bool SceneFileReader::takeKeys(std::uint64_t n)
{
    if (!good) return false;
    if (n > keyBudget) {
        fail("the tracks of the scene need more than the " + std::to_string(Scene3D::maxSceneKeys) + " keys a scene may hold");
        return false;
    }
    keyBudget -= n;
    return true;
}

float sceneF32At(const std::uint8_t* p)
{
    std::uint32_t bits = sceneU32At(p);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

std::array<float, 3> SceneFileReader::triple()
{
    std::array<float, 3> value;
    value[0] = f32();
    value[1] = f32();
    value[2] = f32();
    return value;
}

// A camera or light track: endFrame + 1 keys, of which the file stores trackKeyCount;
// the frames after them repeat the last stored key (or `loaded` when none is stored), so
// that the clock, which visits every frame up to endFrame, never lands on an empty key.
bool readSceneTrack(SceneFileReader& file, std::vector<SceneKey>& keys, std::uint32_t trackKeyCount,
               std::int32_t endFrame, bool withSecondTriple, const std::array<float, 3>& loaded, const char* what)
{
    std::uint64_t frames = std::uint64_t(endFrame) + 1;
    std::uint64_t stored = trackKeyCount < frames ? trackKeyCount : frames;
    if (!file.need(stored * 12 * (withSecondTriple ? 2 : 1), what)) return false;
    if (!file.takeKeys(frames)) return false;
    keys.assign(frames, SceneKey{});
    for (std::uint64_t k = 0; k < stored; ++k) keys[k].position = file.triple();
    if (withSecondTriple) {
        for (std::uint64_t k = 0; k < stored; ++k) keys[k].rotation = file.triple();
    }
    if (!file.ok()) return false;
    SceneKey last;
    if (stored > 0) {
        last = keys[stored - 1];
    } else {
        last.position = loaded;
    }
    for (std::uint64_t k = stored; k < frames; ++k) keys[k] = last;
    return true;
}
