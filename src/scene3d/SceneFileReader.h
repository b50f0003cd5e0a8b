#pragma once

#include "scene3d/SceneKey.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Little-endian reads from an open scene file, each checked against the bytes left. The
// first failure sticks: later reads return 0 and the first reason is kept, with the
// offset where it happened and the record being read.
class SceneFileReader {
public:
    explicit SceneFileReader(std::FILE* file);
    virtual ~SceneFileReader();

    bool ok() const { return good; }
    const std::string& error() const { return reason; }
    // Marks the file damaged with a reason; the record and the offset (the current
    // position unless `at` is given) are added.
    void fail(const std::string& what, long at = -1);
    // The record being read, for messages ("object 2 \"brain_a\"").
    void setRecord(const std::string& record) { where = record; }
    const std::string& record() const { return where; }

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    float f32();
    std::array<float, 3> triple();
    // n raw bytes into out (fails unless n bytes are left).
    bool bytes(void* out, std::size_t n, const char* what);
    // Fails unless n bytes are left.
    bool need(std::uint64_t n, const char* what);
    // Reads a name field (signed length, one skipped byte, text) into a field of
    // fieldSize chars, zero-terminated; longer or negative lengths fail.
    void name(char* field, int fieldSize, const char* what);

    // Memory guard for the key arrays, whose size the file does not back: counts n keys
    // against the scene's budget and fails once it is spent.
    bool takeKeys(std::uint64_t n);
    void setKeyBudget(std::uint64_t keys) { keyBudget = keys; }

    long tell() const;
    bool seek(long offset);
    long size() const { return fileSize; }
    long left() const;
    std::FILE* stream() { return file; }
    bool atEnd() const;  // the end-of-file indicator
    // Reads up to n bytes for the text search, without the checks; sets the end-of-file
    // indicator when the end is reached.
    std::size_t rawRead(void* out, std::size_t n);

private:
    std::FILE* file;
    long fileSize = 0;
    bool good = true;
    std::string reason;
    std::string where;
    std::uint64_t keyBudget = ~std::uint64_t(0);
};

// Little-endian values inside a block read with bytes().
inline std::uint16_t sceneU16At(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
inline std::uint32_t sceneU32At(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
float sceneF32At(const std::uint8_t* p);

// A camera or light track: endFrame + 1 keys, of which the file stores trackKeyCount
// positions (then as many second triples when withSecondTriple). The frames after them
// repeat the last stored key, or `loaded` as position when none is stored.
bool readSceneTrack(SceneFileReader& file, std::vector<SceneKey>& keys, std::uint32_t trackKeyCount,
                    std::int32_t endFrame, bool withSecondTriple, const std::array<float, 3>& loaded, const char* what);
