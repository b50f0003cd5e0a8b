#include "scene3d/SceneFileReader.h"

#include "scene3d/Scene3D.h"

#include <cstring>
#include <vector>

SceneFileReader::SceneFileReader(std::FILE* file)
{
    if (!file) return;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        fail("the file cannot be read to its end", 0);
        return;
    }
    if (std::uint64_t(size) > maxFileBytes) {
        fail("the file of " + std::to_string(size) + " bytes is larger than the " + std::to_string(maxFileBytes) +
                 " bytes a scene file may have",
             0);
        return;
    }
    // Not zeroed first: every byte the reader hands out was read.
    held.reset(new std::uint8_t[std::size_t(size) + 1]);
    // A file that shrank meanwhile is read as far as it goes.
    length = size > 0 ? std::fread(held.get(), 1, std::size_t(size), file) : 0;
    start = held.get();
}

SceneFileReader::SceneFileReader(const std::uint8_t* bytes, std::size_t size)
    : start(bytes), length(bytes ? size : 0)
{
}

SceneFileReader::~SceneFileReader() = default;

void SceneFileReader::fail(const std::string& what, long offset)
{
    if (!good) return;
    good = false;
    reason = where.empty() ? what : where + ": " + what;
    reason += " (at byte " + std::to_string(offset >= 0 ? offset : tell()) + ")";
}

void SceneFileReader::note(const std::string& what) { remarks.push_back(where.empty() ? what : where + ": " + what); }

bool SceneFileReader::seek(long offset)
{
    if (!good) return false;
    if (offset < 0 || std::size_t(offset) > length) {
        fail("seek to byte " + std::to_string(offset) + " outside the file of " + std::to_string(length) + " bytes");
        return false;
    }
    at = std::size_t(offset);
    return true;
}

bool SceneFileReader::need(std::uint64_t n, const char* what)
{
    if (!good) return false;
    if (n > std::uint64_t(length - at)) {
        fail(std::string("the file ends inside ") + what + ": " + std::to_string(n) + " bytes needed, " +
             std::to_string(left()) + " left");
        return false;
    }
    return true;
}

const std::uint8_t* SceneFileReader::take(std::uint64_t n, const char* what)
{
    if (!need(n, what)) return nullptr;
    const std::uint8_t* p = start + at;
    at += std::size_t(n);
    return p;
}

std::uint8_t SceneFileReader::u8()
{
    const std::uint8_t* p = take(1, "a value");
    return p ? p[0] : 0;
}

std::uint16_t SceneFileReader::u16()
{
    const std::uint8_t* p = take(2, "a value");
    return p ? sceneU16At(p) : 0;
}

std::uint32_t SceneFileReader::u32()
{
    const std::uint8_t* p = take(4, "a value");
    return p ? sceneU32At(p) : 0;
}

float SceneFileReader::f32()
{
    std::uint32_t bits = u32();
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

std::array<float, 3> SceneFileReader::triple()
{
    const std::uint8_t* p = take(12, "a value");
    return p ? sceneTripleAt(p) : std::array<float, 3>{};
}

void SceneFileReader::name(char* field, int fieldSize, const char* what)
{
    std::int8_t nameLength = std::int8_t(u8());
    u8();
    if (!good) return;
    if (nameLength < 0 || nameLength > fieldSize - 1) {
        fail(std::string(what) + " of " + std::to_string(int(nameLength)) + " characters does not fit its field of " +
             std::to_string(fieldSize - 1));
        return;
    }
    const std::uint8_t* text = take(std::uint64_t(nameLength), what);
    if (!text) return;
    if (nameLength > 0) std::memcpy(field, text, std::size_t(nameLength));
    field[nameLength] = 0;
}

bool SceneFileReader::bytes(void* out, std::size_t n, const char* what)
{
    const std::uint8_t* p = take(n, what);
    if (!p) return false;
    if (n > 0) std::memcpy(out, p, n);
    return true;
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

// A camera or light track: endFrame + 1 keys, of which the file stores trackKeyCount;
// the frames after them repeat the last stored key (or `loaded` when none is stored), so
// that the clock, which visits every frame up to endFrame, never lands on an empty key.
// Each run of triples is taken as one block.
bool readSceneTrack(SceneFileReader& file, std::vector<SceneKey>& keys, std::uint32_t trackKeyCount,
                    std::int32_t endFrame, bool withSecondTriple, const std::array<float, 3>& loaded, const char* what)
{
    std::uint64_t frames = std::uint64_t(endFrame) + 1;
    std::uint64_t stored = trackKeyCount < frames ? trackKeyCount : frames;
    if (!file.need(stored * 12 * (withSecondTriple ? 2 : 1), what)) return false;
    if (!file.takeKeys(frames)) return false;
    const std::uint8_t* positions = file.take(stored * 12, what);
    const std::uint8_t* seconds = withSecondTriple ? file.take(stored * 12, what) : nullptr;
    if (!positions || (withSecondTriple && !seconds)) return false;
    // Filled in one go, then each stored triple written in a plain loop: growing the array
    // key by key, or making each key whole and copying it in, costs two to four times as much.
    keys.clear();
    keys.reserve(frames);
    keys.assign(stored, SceneKey{});
    SceneKey* const key = keys.data();
    for (std::uint64_t k = 0; k < stored; ++k) key[k].position = sceneTripleAt(positions + k * 12);
    if (seconds)
        for (std::uint64_t k = 0; k < stored; ++k) key[k].rotation = sceneTripleAt(seconds + k * 12);
    SceneKey last;
    if (stored > 0) {
        last = keys.back();
    } else {
        last.position = loaded;
    }
    keys.resize(frames, last);
    return true;
}
