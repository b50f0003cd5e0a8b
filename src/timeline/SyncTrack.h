#pragma once

#include <cstdint>
#include <vector>

// One keyed track of the sync editor: keys on whole rows, each with a value and the way it
// goes on to the next key. The value at a row (fractions of a row allowed) is a pure
// function of the keys: before the first key and after the last, the edge key's value;
// between keys at rows r0 < r1, with t = (row - r0) / (r1 - r0),
//   step    v0
//   linear  v0 + (v1 - v0) t
//   smooth  v0 + (v1 - v0) t^2 (3 - 2t)
//   ramp    v0 + (v1 - v0) t^2
// A track holds at most maxKeys keys, so an editor cannot make it grow without bound.
class SyncTrack {
public:
    enum class Interpolation : std::uint8_t { Step = 0, Linear = 1, Smooth = 2, Ramp = 3 };
    static constexpr std::size_t maxKeys = 65536;

    struct Key {
        std::uint32_t row = 0;
        float value = 0;
        Interpolation interpolation = Interpolation::Step;
    };

    // Puts a key on its row, replacing the one there. False when the track is full.
    bool setKey(const Key& key);
    // Removes the key on the row; false (and nothing changes) when the row has none.
    bool deleteKey(std::uint32_t row);
    void clear() { keyList.clear(); }

    bool empty() const { return keyList.empty(); }
    const std::vector<Key>& keys() const { return keyList; }
    // The key on a row, or null.
    const Key* keyAt(std::uint32_t row) const;
    // The value at a row; 0 for a track without keys (which callers treat as "no value").
    float valueAt(double row) const;

    // The name of an interpolation as files write it, and back (false for an unknown word).
    static const char* interpolationName(Interpolation interpolation);
    static bool interpolationByName(const char* name, Interpolation& out);

private:
    std::vector<Key> keyList;  // ascending rows, one key a row
};
